#pragma once
// The script namespace KelmIO: opening files as handles, whole-file
// operations, path arithmetic, path variables, search paths, file search, zip
// writing, directory watchers and the older current-file and console entries.
// Every entry is a static function that forwards to the file layer.

#include <cstdint>
#include <string>
#include <string_view>

struct lua_State;

namespace luabind
{
class object;
}

namespace KelmScripting
{
class KelmFileObject;
class KelmSearchResult;
class KelmZipWriter;
class KelmFileSystemWatcher;

/** Fills the engine library's registration slots that these entries own:
 * KelmXML (with the luaopen_luaxml opener), KelmBootStrapper, KelmEngine and
 * KelmIO. Call once at start-up, before the first runtime state starts. */
void InstallFileAndEngineScriptApiBlocks();

class KelmIO
{
public:
	/** Registers the namespace KelmIO with its four handle classes into L's globals. */
	static void RegisterNamespace(lua_State* L);

	/** Decodes an image file into width × height × 4 bytes of RGBA pixels that the
	 * caller frees with delete[]; false when the file is no image it can read. */
	using ImageFileDecoder = bool (*)(const char* path, int* width, int* height, unsigned char** pixels, int* bytesPerPixel);
	/** Installs the decoder behind open(path, "image") and openimage; nullptr restores
	 * the default, which decodes nothing. */
	static void SetImageFileDecoder(ImageFileDecoder decoder);
	/** Loads a replace file or a direct "source,target" pair into the file
	 * replace map; installed by the asset layer (nullptr: LoadReplaceFile warns). */
	using ReplaceFileLoader = void (*)(const char* fileNames, bool overwrite);
	static void SetReplaceFileLoader(ReplaceFileLoader loader);

	// ---- path tests -------------------------------------------------------
	/** The sandbox test of a path that an entry opens or reads (resolving). */
	static bool IsScriptPathAllowed(const char* path, bool log = true);
	/** The one test of every path that an entry writes, deletes, copies, moves,
	 * backs up, zips or makes: as above, and a relative name is also tested as
	 * the path under the writable folder where the write lands. */
	static bool IsScriptWritablePath(const char* path, bool log = true);
	/** Where a read of the name finds it on disk: a relative name in the
	 * development folder, else in the writable folder, else as given. */
	static std::string FindPathForRead(const std::string& path);

	// ---- opening ----------------------------------------------------------
	static KelmFileObject open(const luabind::object& path, const char* mode);
	static KelmFileObject openimage(const char* path, const char* mode);
	static KelmFileObject openimage2(const char* path, const char* mode, const luabind::object& info);
	static KelmFileObject OpenAssetFile(const char* path);
	static KelmFileObject OpenAssetFile2(const char* path, bool downloadIfNotUpToDate);

	// ---- asset files ------------------------------------------------------
	static bool DoesAssetFileExist(const char* path);
	static bool DoesAssetFileExist2(const char* path, bool searchZipFiles);
	static int CheckAssetFile(const char* path);
	static int SyncAssetFile_Async(const char* path, const char* callback);
	static void LoadReplaceFile(const char* fileNames, bool replaceExisting);

	// ---- whole files ------------------------------------------------------
	static bool CreateDirectory(const char* path);
	static bool CopyFile(const char* source, const char* destination, bool overwrite);
	static bool MoveFile(const char* source, const char* destination);
	static int DeleteFile(const char* pattern);
	static bool BackupFile(const char* path);
	static bool DoesFileExist(const char* path, bool searchZipFiles);
	static bool DoesFileExist_(const char* path);
	static uint32_t GetFileSize(const char* path);
	static bool GetFileInfo(const char* path, const luabind::object& info);
	static uint32_t CRC32(const char* path);
	static void SetDiskFilePriority(int priority);
	static int GetDiskFilePriority();
	static void UpdateMirrorFiles(const char* folder, bool flag);

	// ---- paths (results are new texts; a nil path gives "") ------------------
	static std::string GetCurDirectory(uint32_t index);
	static std::string GetWritablePath();
	static std::string GetParentDirectoryFromPath(const char* path, int levels);
	static std::string GetFileName(const char* path);
	static std::string GetFileExtension(const char* path);
	static std::string ChangeFileExtension(const char* path, const char* extension);
	static std::string GetAbsolutePath(const char* relativePath, const char* basePath);
	static std::string GetRelativePath(const char* absolutePath, const char* basePath);
	static std::string ToCanonicalFilePath(const char* path, bool backSlash);
	static std::string GetFileOriginalName(const char* path);
	static std::string AutoFindKelmEngineRootPath(const char* path);
	static std::string ConvertPathFromUTF8ToAnsci(const char* path);

	// ---- native forms: texts kept in one buffer per function and thread ----
	static const char* GetCurDirectory_(uint32_t index);
	static const char* GetParentDirectoryFromPath_(const char* path, int levels);
	static const char* AutoFindKelmEngineRootPath_(const char* path);
	static const char* ChangeFileExtension_(const char* path, const char* extension);
	static const char* GetFileExtension_(const char* path);
	static const char* GetAbsolutePath_(const char* relativePath, const char* basePath);
	static const char* GetRelativePath_(const char* absolutePath, const char* basePath);
	static const char* GetFileName_(const char* path);
	static const char* ToCanonicalFilePath__(const char* path, bool backSlash);

	// ---- path variables and search paths --------------------------------------
	static const char* DecodePath(const char* path);
	static const char* EncodePath(const char* path);
	static const char* EncodePath2(const char* path, const char* variableNames);
	static bool AddPathVariable(const char* name, const char* value);
	static bool AddSearchPath(const char* path);
	static bool AddSearchPath2(const char* path, int priority);
	static bool RemoveSearchPath(const char* path);
	static bool ClearAllSearchPath();

	// ---- search, zip, watchers ------------------------------------------------
	/** Searches into the calling state's result (every search of a state refills it). */
	static KelmSearchResult SearchFiles(lua_State* L, const char* rootPath, const char* pattern, const char* zipArchive,
		int subLevel, int maxCount, int from);
	static KelmSearchResult SearchFiles4(lua_State* L, const char* rootPath, const char* pattern, const char* zipArchive,
		int subLevel);
	static KelmZipWriter CreateZip(const char* fileName, const char* password);
	static KelmFileSystemWatcher GetFileSystemWatcher(const char* name);
	static void DeleteFileSystemWatcher(const char* name);

	// ---- the current file and the console (older entries) ------------------------
	// Each script state has its own current file and console line.
	static bool CreateNewFile(lua_State* L, const char* path);
	static bool OpenFileWrite(lua_State* L, const char* path);
	static bool OpenFile(lua_State* L, const char* path);
	/** false when the file it closes was written and could not replace its target */
	static bool CloseFile(lua_State* L);
	static void WriteString(lua_State* L, const char* text);
	static void write(lua_State* L, std::string_view text, int length);
	static const char* readline(lua_State* L);
	static const char* readline2(lua_State* L, const char* prompt);
};
} // namespace KelmScripting
