// The script namespace KelmIO.
#include "KelmScriptBindings/KelmScriptingIO.h"

#include "KelmScriptBindings/KelmFileObject.h"
#include "KelmScriptBindings/KelmFileSystemWatcher.h"
#include "KelmScriptBindings/KelmScriptingEngine.h"
#include "KelmScriptBindings/KelmScriptingMovie.h"
#include "KelmScriptBindings/KelmScriptingXML.h"
#include "KelmScriptBindings/KelmSearchResult.h"
#include "KelmScriptBindings/KelmZipWriter.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/ScriptStateLocal.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "qel/runtime/QELHelper.h"
#include "io/FileManager.h"
#include "io/FileServices.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "io/KelmFileInfo.h"
#include "io/KelmFileUtils.h"
#include "io/PathReplaceables.h"
#include "io/PathResolver.h"
#include "io/SearchResult.h"
#include "io/archive/ZipWriter.h"
#include "io/watch/FileSystemWatcher.h"
#include "util/Logger.h"

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sys/stat.h>

using KelmEngine::CFileManager;
using KelmEngine::CFileUtils;
using KelmEngine::CKelmFile;
using KelmEngine::CLogger;

namespace KelmScripting
{
namespace
{
// Building a std::string from a null pointer is undefined, so null is turned into an empty text
// here.
std::string Text(const char* s)
{
	return s ? std::string(s) : std::string();
}

/** Keeps a native result in a buffer per function and thread. */
template <int Slot>
const char* Keep(std::string value)
{
	// Each Slot makes its own instance of the template and so its own buffer. Results of two
	// functions with different slots can be used side by side, while a second call with the same
	// slot on the same thread overwrites the first.
	thread_local std::string s_buffer;
	s_buffer = std::move(value);
	return s_buffer.c_str();
}

/** Where reading a relative path finds it on disk, as the file object does:
 * in the development folder first, then in the writable folder (where
 * relative writes go), else relative to the working folder. */
enum class DiskPlace { AsGiven, Development, Writable };
DiskPlace FindForRead(const std::string& name, std::string& found)
{
	// Preset, so a caller can use found even when the answer is AsGiven.
	found = name;
	if (name.empty() || KelmEngine::CKelmFileUtils::GetInstance()->IsAbsolutePath(name))
		return DiskPlace::AsGiven;
	const std::string& dev = CFileUtils::GetDevDirectory();
	// Directory and name are joined with no separator added, so the directory text has to bring
	// its own.
	if (!dev.empty() && CFileUtils::FileExistRaw(dev + name))
	{
		found = dev + name;
		return DiskPlace::Development;
	}
	// Reached only when the development folder lacks the file. For "temp/a.txt" found only in the
	// writable folder, found becomes that full path and the answer is Writable; if it is there
	// neither, the relative name stays.
	std::string writable = CFileUtils::GetWritableFullPathForFilename(name);
	if (!CFileUtils::FileExistRaw(writable))
		return DiskPlace::AsGiven;
	found = std::move(writable);
	return DiskPlace::Writable;
}

/** What a script state keeps for the older entries: the current file, whether it
 * holds what an opening entry opened (closing it when it holds nothing, never
 * opened or its open failed, is no success), the console line, and the result its
 * searches fill. One per state: states on threads of their own never share it. */
struct ScriptIOState
{
	CKelmFile currentFile;
	bool currentFileOpen = false;
	std::string consoleLine;
	KelmSearchResult::Owned searchResult;

	/** A state that ends with its current file still open: the file is closed (a file
	 * being written lands whole or not at all), and a close that failed is said. */
	~ScriptIOState()
	{
		if (currentFileOpen && !currentFile.close())
			CLogger::GetSingleton().WriteFormated("error: the current file of a script state that ended could not be closed: what was written to it is lost\n");
	}
};

ScriptIOState& IOState(lua_State* L)
{
	return ScriptStateLocal<ScriptIOState>(L, "__kelm_io_state");
}

/** Opens a file object for writing; null when it cannot be opened. The file
 * layer's write mode starts the disk file empty, so with keepContent the bytes
 * of the file it replaces are written back first, read through the folder the
 * writer reached (the position is then at their end). */
std::shared_ptr<CKelmFile> OpenForWriting(const char* path, bool keepContent)
{
	auto file = std::make_shared<CKelmFile>();
	// The second argument is the read-only flag, so false asks for write access.
	if (!file->OpenFile(path, false))
		return nullptr;
	if (keepContent && !file->KeepReplacedContent())
	{
		CLogger::GetSingleton().WriteFormated("error: failed to keep the content of %s when opening it for writing\n", path);
		return nullptr;
	}
	return file;
}

// Stands in the decoder slot while none is installed, so the slot is never null and callers need
// no test before they call through it.
bool DecodeNoImage(const char*, int*, int*, unsigned char**, int*)
{
	return false;
}

KelmIO::ImageFileDecoder& ImageDecoder()
{
	static KelmIO::ImageFileDecoder decoder = &DecodeNoImage;
	return decoder;
}

/** Decodes an image file into the engine's image buffer: four 32-bit values
 * (0, width, height, bytes per pixel) followed by the pixels. */
std::shared_ptr<CKelmFile> DecodeImageFile(const char* path)
{
	int width = 0;
	int height = 0;
	int components = 0;
	unsigned char* pixels = nullptr;
	if (!ImageDecoder()(path, &width, &height, &pixels, &components) || pixels == nullptr)
		return nullptr;
	// The decoder hands over its pixels, and they are freed with delete[], so it must allocate
	// them with new[]. Ownership is taken before the size test, so a refused image is freed too.
	const std::unique_ptr<unsigned char[]> owned(pixels);
	// Computed in 64 bits because the product of three ints can exceed 32. Zero or negative sizes
	// are turned away on the next line, before the product is used.
	const uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * static_cast<uint64_t>(components);
	// The buffer's length is passed on as an int, so header and pixels together must fit one. A 4
	// by 2 image with 4 bytes per pixel has 32 pixel bytes and makes a buffer of 48.
	if (width <= 0 || height <= 0 || pixelBytes + 16 > INT32_MAX)
		return nullptr;
	std::string image(16 + static_cast<size_t>(pixelBytes), '\0');
	const int32_t header[4] = {0, width, height, components};
	std::memcpy(image.data(), header, sizeof(header));
	std::memcpy(image.data() + 16, pixels, static_cast<size_t>(pixelBytes));
	return std::make_shared<CKelmFile>(image.data(), static_cast<int>(image.size()), true);
}

// Shared by OpenFile and OpenFileWrite; entry serves only to name the caller in the warning.
bool OpenCurrentFile(lua_State* L, const char* entry, const char* path, bool readOnly)
{
	CLogger::GetSingleton().WriteFormated("warning: KelmIO::%s is absoleted. Use KelmIO.open() instead.\r\n", entry);
	// Tested before the old file is closed, so a refused path leaves the current file open and
	// usable.
	if (path == nullptr || !(readOnly ? KelmIO::IsScriptPathAllowed(path) : KelmIO::IsScriptWritablePath(path)))
		return false;
	ScriptIOState& io = IOState(L);
	// A state has one current file, so the old one is closed first, and it stays closed if the new
	// open fails. The flag then reads false, and CloseFile reports no success.
	io.currentFile.close();
	io.currentFileOpen = io.currentFile.OpenFile(path, readOnly);
	return io.currentFileOpen;
}

/** One line from the standard input, at most 511 characters, without its line break. */
const char* ReadConsoleLine(lua_State* L)
{
	char line[512];
	// Null at the end of input or on an error. A longer line is split over calls: 600 characters
	// arrive as 511 and then 89.
	if (std::fgets(line, sizeof(line), stdin) == nullptr)
		return nullptr;
	size_t n = std::strlen(line);
	// Takes off the line feed and a carriage return before it. A line that was cut at 511
	// characters ends in neither and stays whole.
	while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
		--n;
	// Kept in the state because the local array ends with this call; the next line read in the
	// same state overwrites it.
	std::string& kept = IOState(L).consoleLine;
	kept.assign(line, n);
	return kept.c_str();
}
} // namespace

void KelmIO::SetImageFileDecoder(ImageFileDecoder decoder)
{
	// Null puts the refusing default back instead of emptying the slot.
	ImageDecoder() = decoder != nullptr ? decoder : &DecodeNoImage;
}

//
// path tests
//

bool KelmIO::IsScriptPathAllowed(const char* path, bool log)
{
	// This is the test for reading as well, although the function it calls speaks of writing.
	// IsScriptWritablePath is the separate test for entries that change files.
	return path != nullptr && CKelmFile::IsWritablePath(path, log);
}

bool KelmIO::IsScriptWritablePath(const char* path, bool log)
{
	if (path == nullptr)
		return false;
	// Without confinement every non-null path passes, and the resolver is not consulted.
	if (!KelmEngine::CPathResolver::IsConfined())
		return true;
	// where the write lands, as the resolver walks it: beneath the writable folder, and
	// not a file a later start reads as the application's code (a missing folder on the
	// way is no refusal: nothing is there to reach)
	if (std::strlen(path) > KelmEngine::MAX_PATH_LENGTH)
		return false;
	KelmEngine::BeneathLocation at;
	KelmEngine::WriteTarget target;
	// Only the error code is used here; the located target is dropped, and the file layer opens
	// the path itself later.
	const int error = KelmEngine::CPathResolver::LocateForWriting(path, target, at, log);
	// A missing file or folder, a file in the place of a folder and an existing directory all
	// count as allowed, as entries that create, move or delete need them. Any other error from the
	// resolver is a refusal.
	return error == 0 || error == ENOENT || error == ENOTDIR || error == EISDIR;
}

// Gives the path FindForRead settles on, without saying which folder it came from.
std::string KelmIO::FindPathForRead(const std::string& path)
{
	std::string found;
	FindForRead(path, found);
	return found;
}

//
// opening
//

KelmFileObject KelmIO::open(const luabind::object& path, const char* mode)
{
	// Every refusal and every failed open below returns an empty handle, which a script detects
	// with IsValid. The type is tested strictly, so a number is not taken as a file name.
	if (path.type() != LUA_TSTRING || mode == nullptr)
		return KelmFileObject();
	lua_State* L = path.interpreter();
	path.push(L);
	// Read with its length and copied before the pop: in "buffer" mode the text is data and may
	// hold zero bytes, and after the pop Lua may free it.
	size_t length = 0;
	const char* bytes = lua_tolstring(L, -1, &length);
	const std::string name(bytes, length);
	lua_pop(L, 1);

	const std::string m(mode);
	// Here the first argument is the content itself and not a path, so this branch must stay ahead
	// of the path tests.
	if (m == "buffer")
		return KelmFileObject(std::make_shared<CKelmFile>(const_cast<char*>(name.data()), static_cast<int>(name.size()), true));
	if (m.empty())
		return KelmFileObject();
	// Only the first letters count: "a", "w" and "rw" write, and so does "wb". "r", "rb" and
	// "image" take the reading side and its milder path test.
	const bool writing = m[0] == 'a' || m[0] == 'w' || (m[0] == 'r' && m.size() > 1 && m[1] == 'w');
	if (writing ? !IsScriptWritablePath(name.c_str()) : !IsScriptPathAllowed(name.c_str()))
		return KelmFileObject();

	if (writing)
	{
		// Opening for writing empties the disk file, so "a" and "rw" ask for the old bytes to be
		// put back; "w" has no use for them.
		std::shared_ptr<CKelmFile> file = OpenForWriting(name.c_str(), m[0] != 'w');
		if (!file)
			return KelmFileObject();
		// The modes differ in where they leave the file: "a" goes on behind the kept content, "w"
		// cuts the file at position 0, and "rw" starts at 0 over the kept content.
		if (m[0] == 'a')
		{
			file->SetFilePointer(0, 2);
		}
		else if (m[0] == 'w')
		{
			file->SetFilePointer(0, 0);
			// Must follow the move to position 0, as the file is cut at the current position.
			file->SetEndOfFile();
			file->SetFilePointer(0, 0);
		}
		else
		{
			file->SetFilePointer(0, 0);
		}
		return KelmFileObject(std::move(file));
	}
	// Compared as a whole word, so it does not catch other modes that begin with 'i'; those fall
	// through to the empty handle at the end.
	if (m == "image")
		return KelmFileObject(DecodeImageFile(name.c_str()));
	if (m[0] == 'r')
	{
		auto file = std::make_shared<CKelmFile>();
		file->OpenAssetFile(name.c_str(), true);
		// The end-of-file flag decides, not the result of the open: a file with nothing to read
		// gives an empty handle.
		if (file->isEof())
			return KelmFileObject();
		return KelmFileObject(std::move(file));
	}
	return KelmFileObject();
}

KelmFileObject KelmIO::openimage(const char* path, const char* /*mode*/)
{
	if (path == nullptr || !IsScriptPathAllowed(path))
		return KelmFileObject();
	return KelmFileObject(DecodeImageFile(path));
}

KelmFileObject KelmIO::openimage2(const char* path, const char* /*mode*/, const luabind::object& /*info*/)
{
	// The extended decoder reports no image in this engine: nothing is opened
	// and the info table is left alone.
	if (path != nullptr)
		IsScriptPathAllowed(path);
	return KelmFileObject();
}

KelmFileObject KelmIO::OpenAssetFile(const char* path)
{
	// The short form asks for the download of a file that is out of date.
	return OpenAssetFile2(path, true);
}

KelmFileObject KelmIO::OpenAssetFile2(const char* path, bool downloadIfNotUpToDate)
{
	if (path == nullptr || !IsScriptPathAllowed(path))
		return KelmFileObject();
	auto file = std::make_shared<CKelmFile>();
	// Both tests are needed for a handle: the open must succeed and there must be something to
	// read.
	if (!file->OpenAssetFile(path, downloadIfNotUpToDate) || file->isEof())
		return KelmFileObject();
	return KelmFileObject(std::move(file));
}

//
// asset files
//

bool KelmIO::DoesAssetFileExist(const char* path)
{
	// The short form leaves the archives out of the search.
	return DoesAssetFileExist2(path, false);
}

bool KelmIO::DoesAssetFileExist2(const char* path, bool searchZipFiles)
{
	// in sandbox mode a path outside the allowed folders is not even answered
	return path != nullptr && IsScriptPathAllowed(path) && CKelmFile::DoesAssetFileExist2(path, searchZipFiles);
}

int KelmIO::CheckAssetFile(const char* path)
{
	// Answers with a code: -4 no such asset entry, -3 being downloaded, 1 on disk, -1 not on disk
	// with the retries used up, 0 not on disk but still open to a try. The download is tested
	// before the disk, so a file present during its own download gives -3.
	if (path == nullptr)
		return -4;
	const std::shared_ptr<KelmEngine::IAssetFileEntry> entry = KelmEngine::GetFileAssetServices()->GetAssetFile(path, true, false);
	if (entry == nullptr)
		return -4;
	if (entry->IsDownloading())
		return -3;
	if (entry->DoesFileExist())
		return 1;
	return entry->HasReachedMaxRetryCount() ? -1 : 0;
}

int KelmIO::SyncAssetFile_Async(const char* path, const char* callback)
{
	// Returns -2 for no entry, 1 for a file already on disk, 0 for a download that has started and
	// -1 for one that has not. With -2 or 1 the callback is never run, so the script must go on by
	// itself.
	if (path == nullptr)
		return -2;
	const std::shared_ptr<KelmEngine::IAssetFileEntry> entry = KelmEngine::GetFileAssetServices()->GetAssetFile(path, true, false);
	if (entry == nullptr)
		return -2;
	if (entry->DoesFileExist())
		return 1;
	// The script's callback runs as an activation of the main state when the download ends.
	CAssetScriptCallbackData done(Text(callback));
	// The lambda holds done by value, because the local is gone long before the download ends.
	const bool started = entry->SyncFile_Async([done](int result, KelmEngine::IAssetFileEntry*) { done(result); });
	return started ? 0 : -1;
}

namespace
{
// Null until a loader is set. It is atomic because LoadReplaceFile may run on a script thread
// while the pointer is being stored.
std::atomic<KelmIO::ReplaceFileLoader> s_replaceFileLoader{nullptr};
}

void KelmIO::SetReplaceFileLoader(ReplaceFileLoader loader) { s_replaceFileLoader.store(loader); }

void KelmIO::LoadReplaceFile(const char* fileNames, bool replaceExisting)
{
	if (fileNames == nullptr || !IsScriptPathAllowed(fileNames))
		return;
	// Loaded once into a local, so a loader taken away at the same moment cannot turn null between
	// the test and the call.
	if (ReplaceFileLoader loader = s_replaceFileLoader.load())
	{
		loader(fileNames, replaceExisting);
		return;
	}
	CLogger::GetSingleton().WriteFormated("warning: KelmIO.LoadReplaceFile: no file replacement lists are supported; %s not loaded\n", fileNames);
}

//
// whole files
//

bool KelmIO::CreateDirectory(const char* path)
{
	if (path == nullptr || !IsScriptWritablePath(path))
		return false;
	return CKelmFile::CreateDirectory(path);
}

bool KelmIO::CopyFile(const char* source, const char* destination, bool overwrite)
{
	if (source == nullptr || destination == nullptr)
		return false;
	// The source has to pass the write test too, which is stricter than the one for reading: in a
	// confined engine a script cannot copy in a file from outside the writable folder.
	if (!IsScriptWritablePath(destination) || !IsScriptWritablePath(source))
		return false;
	return CKelmFile::CopyFile(source, destination, overwrite);
}

bool KelmIO::MoveFile(const char* source, const char* destination)
{
	if (source == nullptr || destination == nullptr)
		return false;
	// A move changes both ends, so both must be writable. They are tested one by one so that the
	// log names the path that was refused.
	if (!IsScriptWritablePath(destination))
	{
		CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to move a file to %s which is not allowed\r\n", destination);
		return false;
	}
	if (!IsScriptWritablePath(source))
	{
		CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to move a file from %s which is not allowed\r\n", source);
		return false;
	}
	return CKelmFile::MoveFile(source, destination);
}

int KelmIO::DeleteFile(const char* pattern)
{
	// Null and refused patterns delete nothing and answer 0.
	if (pattern == nullptr || !IsScriptWritablePath(pattern))
		return 0;
	// the file layer touches only targets inside the writable folder and never the folder itself
	return CKelmFile::DeleteFile(pattern, true);
}

bool KelmIO::BackupFile(const char* path)
{
	// the file read passes the same test as the backup written beside it: a link that
	// leads outside is refused as CopyFile refuses it
	if (path == nullptr || !IsScriptWritablePath(path) || !IsScriptWritablePath((std::string(path) + ".bak").c_str()))
		return false;
	return CKelmFile::BackupFile(path);
}

bool KelmIO::DoesFileExist(const char* path, bool searchZipFiles)
{
	// Null is tested first, then the permission, and only then the disk. A refused path looks like
	// a missing file to the script.
	return path != nullptr && IsScriptPathAllowed(path) && CKelmFile::DoesFileExist(path, searchZipFiles);
}

bool KelmIO::DoesFileExist_(const char* path)
{
	return DoesFileExist(path, false);
}

uint32_t KelmIO::GetFileSize(const char* path)
{
	if (path == nullptr || !IsScriptPathAllowed(path))
		return 0;
	// Resolved as a read would resolve it, so the size belongs to the file a script would get,
	// with the development copy ahead of the writable one. A null or refused path gives 0.
	std::string disk;
	FindForRead(path, disk);
	return CKelmFile::GetFileSize(disk.c_str());
}

bool KelmIO::GetFileInfo(const char* path, const luabind::object& info)
{
	if (path == nullptr || !IsScriptPathAllowed(path))
		return false;
	// a file in the writable folder is found there; the file layer itself
	// looks in the development folder, the search paths and the archives
	std::string disk;
	const bool writable = FindForRead(path, disk) == DiskPlace::Writable;
	KelmEngine::CKelmFileInfo fileInfo;
	if (!CKelmFile::GetFileInfo(writable ? disk.c_str() : path, fileInfo, 7))
		return false;
	// The table is optional: with any other value the call only tells whether the file was found.
	// When nothing is found, the table is left as it was.
	if (info.type() == LUA_TTABLE)
	{
		info["size"] = static_cast<int32_t>(fileInfo.m_dwFileSize);
		// Stays empty for a mode other than the three tested here.
		const char* mode = "";
		if (fileInfo.m_mode == KelmEngine::CKelmFileInfo::ModeFile)
			mode = "file";
		else if (fileInfo.m_mode == KelmEngine::CKelmFileInfo::ModeFileInZip)
			mode = "fileinzip";
		else if (fileInfo.m_mode == KelmEngine::CKelmFileInfo::ModeDirectory)
			mode = "directory";
		info["mode"] = mode;
		info["modification"] = static_cast<double>(fileInfo.m_ftLastWriteTime);
		info["create"] = static_cast<double>(fileInfo.m_ftCreationTime);
		info["access"] = static_cast<double>(fileInfo.m_ftLastAccessTime);
		info["fullpath"] = fileInfo.m_sFullpath;
		info["attr"] = static_cast<double>(fileInfo.m_dwFileAttributes);
	}
	return true;
}

uint32_t KelmIO::CRC32(const char* path)
{
	// 0 stands for a null or refused path, so a script cannot take it as proof of a checksum.
	return path && IsScriptPathAllowed(path) ? CKelmFile::CRC32(path) : 0;
}

void KelmIO::SetDiskFilePriority(int priority)
{
	CKelmFile::SetDiskFilePriority(priority);
}

int KelmIO::GetDiskFilePriority()
{
	return CKelmFile::GetDiskFilePriority();
}

void KelmIO::UpdateMirrorFiles(const char*, bool) {}

//
// paths
//

std::string KelmIO::GetCurDirectory(uint32_t index)
{
	return CKelmFile::GetCurDirectory(index);
}

std::string KelmIO::GetWritablePath()
{
	return CKelmFile::GetWritablePath();
}

std::string KelmIO::GetParentDirectoryFromPath(const char* path, int levels)
{
	return path ? CKelmFile::GetParentDirectoryFromPath(path, levels) : std::string();
}

std::string KelmIO::GetFileName(const char* path)
{
	return path ? CKelmFile::GetFileName(path) : std::string();
}

std::string KelmIO::GetFileExtension(const char* path)
{
	return path ? CKelmFile::GetFileExtension(path) : std::string();
}

std::string KelmIO::ChangeFileExtension(const char* path, const char* extension)
{
	if (path == nullptr)
		return std::string();
	// Asked without logging, because the refusal is reported just below with a message of its own.
	if (!IsScriptPathAllowed(path, false))
	{
		CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to change file extension to a file %s which is not allowed\r\n", path);
		return std::string();
	}
	// Text turns a missing extension into an empty one.
	return CKelmFile::ChangeFileExtension(path, Text(extension));
}

std::string KelmIO::GetAbsolutePath(const char* relativePath, const char* basePath)
{
	// Both texts are needed; if either is null, the result is empty.
	if (relativePath == nullptr || basePath == nullptr)
		return std::string();
	return CKelmFile::GetAbsolutePath(relativePath, basePath);
}

std::string KelmIO::GetRelativePath(const char* absolutePath, const char* basePath)
{
	if (absolutePath == nullptr || basePath == nullptr)
		return std::string();
	return CKelmFile::GetRelativePath(absolutePath, basePath);
}

std::string KelmIO::ToCanonicalFilePath(const char* path, bool backSlash)
{
	std::string output;
	if (path != nullptr)
		CKelmFile::ToCanonicalFilePath(output, path, backSlash);
	return output;
}

std::string KelmIO::GetFileOriginalName(const char* path)
{
	return path ? CFileManager::GetInstance()->GetFileOriginalName(path) : std::string();
}

std::string KelmIO::AutoFindKelmEngineRootPath(const char* path)
{
	// the search climbs the folders above the path: in sandbox mode it starts only in an
	// allowed folder and answers only with one
	if (path == nullptr || !IsScriptPathAllowed(path))
		return std::string();
	const std::string found = CKelmFile::AutoFindKelmEngineRootPath(path);
	return found.empty() || IsScriptPathAllowed(found.c_str()) ? found : std::string();
}

// No conversion takes place: the text comes back byte for byte, and null becomes empty.
std::string KelmIO::ConvertPathFromUTF8ToAnsci(const char* path)
{
	return Text(path);
}

// The variants with a trailing underscore return a char pointer instead of a std::string, so Keep
// holds their text. Each has a slot number of its own, and 0 to 10 are taken; reusing one would
// let two functions overwrite each other's result.
const char* KelmIO::GetCurDirectory_(uint32_t index) { return Keep<0>(GetCurDirectory(index)); }
const char* KelmIO::GetParentDirectoryFromPath_(const char* path, int levels) { return Keep<1>(GetParentDirectoryFromPath(path, levels)); }
const char* KelmIO::AutoFindKelmEngineRootPath_(const char* path) { return Keep<2>(AutoFindKelmEngineRootPath(path)); }
const char* KelmIO::ChangeFileExtension_(const char* path, const char* extension)
{
	return Keep<3>(path ? CKelmFile::ChangeFileExtension(path, Text(extension)) : std::string());
}
const char* KelmIO::GetFileExtension_(const char* path) { return Keep<4>(GetFileExtension(path)); }
const char* KelmIO::GetAbsolutePath_(const char* relativePath, const char* basePath) { return Keep<5>(GetAbsolutePath(relativePath, basePath)); }
const char* KelmIO::GetRelativePath_(const char* absolutePath, const char* basePath) { return Keep<6>(GetRelativePath(absolutePath, basePath)); }
const char* KelmIO::GetFileName_(const char* path) { return Keep<7>(GetFileName(path)); }
const char* KelmIO::ToCanonicalFilePath__(const char* path, bool backSlash) { return Keep<8>(ToCanonicalFilePath(path, backSlash)); }

//
// path variables and search paths
//

const char* KelmIO::DecodePath(const char* path)
{
	// Null in gives null out, which differs from the std::string functions above, where null gives
	// an empty text.
	if (path == nullptr)
		return nullptr;
	std::string output;
	KelmEngine::CPathReplaceables::GetSingleton().DecodePath(output, path);
	return Keep<9>(std::move(output));
}

const char* KelmIO::EncodePath(const char* path)
{
	if (path == nullptr)
		return nullptr;
	std::string output;
	KelmEngine::CPathReplaceables::GetSingleton().EncodePath(output, path);
	return Keep<10>(std::move(output));
}

const char* KelmIO::EncodePath2(const char* path, const char* variableNames)
{
	// Without a list of variable names this is plain EncodePath.
	if (variableNames == nullptr)
		return EncodePath(path);
	if (path == nullptr)
		return nullptr;
	std::string output;
	KelmEngine::CPathReplaceables::GetSingleton().EncodePath(output, path, variableNames);
	// Shares its slot with EncodePath, so a call to either one replaces the text returned by the
	// other on this thread.
	return Keep<10>(std::move(output));
}

bool KelmIO::AddPathVariable(const char* name, const char* value)
{
	if (name == nullptr)
		return false;
	auto& replaceables = KelmEngine::CPathReplaceables::GetSingleton();
	// A missing value removes the variable, so this one entry serves both ways, and its result
	// then tells about the removal.
	if (value == nullptr)
		return replaceables.RemoveVariable(name, true);
	return replaceables.AddVariable(KelmEngine::CPathVariable(name, value, true, true), true);
}

bool KelmIO::AddSearchPath(const char* path)
{
	// 0 is the priority given when the script names none.
	return AddSearchPath2(path, 0);
}

bool KelmIO::AddSearchPath2(const char* path, int priority)
{
	// relative reads are sought in the search paths: in sandbox mode only allowed folders join
	if (path == nullptr || path[0] == '\0' || !IsScriptPathAllowed(path))
		return false;
	return CFileManager::GetInstance()->AddSearchPath(path, priority);
}

bool KelmIO::RemoveSearchPath(const char* path)
{
	return path != nullptr && CFileManager::GetInstance()->RemoveSearchPath(path);
}

bool KelmIO::ClearAllSearchPath()
{
	// The manager reports nothing back, so the result is true in every case.
	CFileManager::GetInstance()->ClearAllSearchPath();
	return true;
}

//
// search, zip, watchers
//

KelmSearchResult KelmIO::SearchFiles(lua_State* L, const char* rootPath, const char* pattern, const char* zipArchive,
	int subLevel, int maxCount, int from)
{
	if (rootPath == nullptr || pattern == nullptr || zipArchive == nullptr || !IsScriptPathAllowed(rootPath) ||
		!IsScriptPathAllowed((std::string(rootPath) + (rootPath[0] != '\0' ? "/" : "") + pattern).c_str()))
		return KelmSearchResult();
	// Each state has a single result object, which every search refills. A handle from an earlier
	// search therefore shows the newer results, so a script must finish with one search before it
	// starts the next.
	KelmSearchResult::Owned& result = IOState(L).searchResult;
	CFileManager::GetInstance()->SearchFiles(result, rootPath, pattern, zipArchive, subLevel, maxCount, from);
	return KelmSearchResult(&result);
}

KelmSearchResult KelmIO::SearchFiles4(lua_State* L, const char* rootPath, const char* pattern, const char* zipArchive,
	int subLevel)
{
	// The short form allows at most 5000 results, counted from the first.
	return SearchFiles(L, rootPath, pattern, zipArchive, subLevel, 5000, 0);
}

KelmZipWriter KelmIO::CreateZip(const char* fileName, const char* password)
{
	if (fileName == nullptr || !IsScriptWritablePath(fileName))
		return KelmZipWriter();
	return KelmZipWriter(KelmEngine::CZipWriter::CreateZip(fileName, password ? password : ""));
}

KelmFileSystemWatcher KelmIO::GetFileSystemWatcher(const char* name)
{
	if (name == nullptr)
		return KelmFileSystemWatcher();
	KelmEngine::CFileSystemWatcherService* service = KelmEngine::CFileSystemWatcherService::GetInstance();
	// Called on each request, so the service runs from the first watcher a script asks for.
	service->Start();
	// The handle holds the watcher weakly and does not keep it alive, so it can outlast a watcher
	// removed by DeleteFileSystemWatcher.
	return KelmFileSystemWatcher(boost::weak_ptr<KelmEngine::CFileSystemWatcher>(service->GetDirWatcher(name)));
}

void KelmIO::DeleteFileSystemWatcher(const char* name)
{
	if (name != nullptr)
		KelmEngine::CFileSystemWatcherService::GetInstance()->DeleteDirWatcher(name);
}

//
// the current file and the console
//

bool KelmIO::CreateNewFile(lua_State* L, const char* path)
{
	CLogger::GetSingleton().WriteFormated("warning: KelmIO::CreateNewFile is absoleted. Use KelmIO.open() instead.\r\n");
	// The same order as in OpenCurrentFile: a refused path returns before the current file is
	// closed.
	if (path == nullptr || !IsScriptWritablePath(path))
		return false;
	ScriptIOState& io = IOState(L);
	io.currentFile.close();
	io.currentFileOpen = io.currentFile.CreateNewFile(path);
	return io.currentFileOpen;
}

bool KelmIO::OpenFileWrite(lua_State* L, const char* path)
{
	return OpenCurrentFile(L, "OpenFileWrite", path, false);
}

bool KelmIO::OpenFile(lua_State* L, const char* path)
{
	return OpenCurrentFile(L, "OpenFile", path, true);
}

bool KelmIO::CloseFile(lua_State* L)
{
	ScriptIOState& io = IOState(L);
	// Remembered before it is cleared, so a second CloseFile returns false even if closing an
	// empty file object reports success. The flag is cleared also when the close fails, so the
	// state's destructor does not report the file again.
	const bool open = io.currentFileOpen;
	io.currentFileOpen = false;
	const bool closed = io.currentFile.close();
	return open && closed;
}

void KelmIO::WriteString(lua_State* L, const char* text)
{
	if (text == nullptr)
		return;
	// a file open for writing counts as open whatever its end-of-file flag says
	CKelmFile& file = IOState(L).currentFile;
	if (file.GetHandlePtr() != nullptr)
	{
		file.WriteString(text);
		return;
	}
	// With no current file the text goes to the console. The flush makes it show at once even
	// without a line break.
	std::fputs(text, stdout);
	std::fflush(stdout);
}

void KelmIO::write(lua_State* L, std::string_view text, int length)
{
	CKelmFile& file = IOState(L).currentFile;
	if (file.GetHandlePtr() != nullptr)
	{
		// The count is capped by the text: "abc" with length 10 writes 3 bytes, with 2 writes 2,
		// and with 0 or -1 writes nothing.
		if (length > 0)
			file.write(text.data(), static_cast<int>(std::min<size_t>(static_cast<size_t>(length), text.size())));
		return;
	}
	// The console gets the whole text and the length is not used. fwrite takes an explicit size
	// because a string_view need not end in a zero.
	std::fwrite(text.data(), 1, text.size(), stdout);
	std::fflush(stdout);
}

const char* KelmIO::readline(lua_State* L)
{
	ScriptIOState& io = IOState(L);
	CKelmFile& file = io.currentFile;
	// Lines come from the current file while it has any left; without a file, or at its end, the
	// call reads the standard input instead.
	if (file.getBuffer() != nullptr && !file.isEof())
	{
		char line[511];
		file.GetNextLine(line, sizeof(line));
		// The local array ends with this call, so the line is copied into the state. The pointer
		// is good until the next line is read there.
		io.consoleLine = line;
		return io.consoleLine.c_str();
	}
	return ReadConsoleLine(L);
}

const char* KelmIO::readline2(lua_State* L, const char* prompt)
{
	// This form always reads the console, even with a current file open. The prompt is flushed
	// because it usually has no line break and could otherwise stay in the buffer while the
	// program waits.
	if (prompt != nullptr && prompt[0] != '\0')
	{
		std::fputs(prompt, stdout);
		std::fflush(stdout);
	}
	return ReadConsoleLine(L);
}

//
// registration
//

void InstallFileAndEngineScriptApiBlocks()
{
	// Only hands over function pointers; no Lua state is touched here. Each RegisterNamespace gets
	// its state as an argument when its block is installed, so a new script namespace needs a line
	// here as well as its own function.
	SetLuaXmlOpener(&luaopen_luaxml);
	SetScriptApiBlock(ScriptApiBlock::KelmXML, &KelmXML::RegisterNamespace);
	SetScriptApiBlock(ScriptApiBlock::KelmBootStrapper, &KelmBootStrapper::RegisterNamespace);
	SetScriptApiBlock(ScriptApiBlock::KelmEngine, &CKelmEngine::RegisterNamespace);
	SetScriptApiBlock(ScriptApiBlock::KelmMovie, &KelmMovie::RegisterNamespace);
	SetScriptApiBlock(ScriptApiBlock::KelmIO, &KelmIO::RegisterNamespace);
	QEL::QELHelper::SetUserdataMessageWriter(&KelmFileObject::WriteMessageValue);
}

void KelmIO::RegisterNamespace(lua_State* L)
{
	using namespace luabind;
	// Entries registered twice under one name are overloads that luabind tells apart by their
	// arguments, such as SearchFiles with six or four. A leading lua_State* is filled in by
	// luabind and is not a script argument. The casts on GetText and WriteString choose one
	// overload, since the address alone would be ambiguous. The namespace is open to any thread,
	// which is why the current file, console line and search result are kept per state.
	module(L)
	[
		namespace_("KelmIO", any_thread)
		[
			class_<KelmSearchResult>("KelmSearchResult")
				.def(constructor<>())
				.def("IsValid", &KelmSearchResult::IsValid)
				.def("GetRootPath", &KelmSearchResult::GetRootPath)
				.def("GetNumOfResult", &KelmSearchResult::GetNumOfResult)
				.def("GetItem", &KelmSearchResult::GetItem)
				.def("GetItemData", &KelmSearchResult::GetItemData)
				.def("AddResult", &KelmSearchResult::AddResult)
				.def("Release", &KelmSearchResult::Release),
			class_<KelmFileObject>("KelmFileObject")
				.def(constructor<>())
				.def("IsValid", &KelmFileObject::IsValid)
				.def("close", &KelmFileObject::close)
				.def("GetFileSize", &KelmFileObject::GetFileSize)
				.def("getpos", &KelmFileObject::getpos)
				.def("seek", &KelmFileObject::seek)
				.def("seekRelative", &KelmFileObject::seekRelative)
				.def("SetFilePointer", &KelmFileObject::SetFilePointer)
				.def("SetEndOfFile", &KelmFileObject::SetEndOfFile)
				.def("GetText", static_cast<const char* (KelmFileObject::*)()>(&KelmFileObject::GetText))
				.def("GetText", static_cast<std::string_view (KelmFileObject::*)(int, int)>(&KelmFileObject::GetText))
				.def("readline", &KelmFileObject::readline)
				.def("ReadString", &KelmFileObject::ReadString)
				.def("ReadBytes", &KelmFileObject::ReadBytes)
				.def("WriteString", static_cast<void (KelmFileObject::*)(const char*)>(&KelmFileObject::WriteString))
				.def("WriteString", static_cast<void (KelmFileObject::*)(std::string_view, int)>(&KelmFileObject::WriteString))
				.def("write", &KelmFileObject::write)
				.def("writeline", &KelmFileObject::writeline)
				.def("WriteBytes", &KelmFileObject::WriteBytes)
				.def("WriteFloat", &KelmFileObject::WriteFloat)
				.def("ReadFloat", &KelmFileObject::ReadFloat)
				.def("WriteDouble", &KelmFileObject::WriteDouble)
				.def("ReadDouble", &KelmFileObject::ReadDouble)
				.def("WriteInt", &KelmFileObject::WriteInt)
				.def("ReadInt", &KelmFileObject::ReadInt)
				.def("WriteUInt", &KelmFileObject::WriteUInt)
				.def("ReadUInt", &KelmFileObject::ReadUInt)
				.def("WriteShort", &KelmFileObject::WriteShort)
				.def("ReadShort", &KelmFileObject::ReadShort)
				.def("WriteUShort", &KelmFileObject::WriteUShort)
				.def("ReadUShort", &KelmFileObject::ReadUShort)
				.def("WriteWord", &KelmFileObject::WriteWord)
				.def("ReadWord", &KelmFileObject::ReadWord)
				.def("WriteChar", &KelmFileObject::WriteChar)
				.def("ReadChar", &KelmFileObject::ReadChar)
				.def("WriteByte", &KelmFileObject::WriteByte)
				.def("ReadByte", &KelmFileObject::ReadByte)
				.def("SetSegment", &KelmFileObject::SetSegment)
				.def("GetBase64String", &KelmFileObject::GetBase64String),
			class_<KelmZipWriter>("KelmZipWriter")
				.def(constructor<>())
				.def("IsValid", &KelmZipWriter::IsValid)
				.def("ZipAdd", &KelmZipWriter::ZipAdd)
				.def("ZipAddData", &KelmZipWriter::ZipAddData)
				.def("ZipAddFolder", &KelmZipWriter::ZipAddFolder)
				.def("AddDirectory", &KelmZipWriter::AddDirectory)
				.def("close", &KelmZipWriter::close),
			class_<KelmFileSystemWatcher>("KelmFileSystemWatcher")
				.def(constructor<>())
				.def("AddDirectory", &KelmFileSystemWatcher::AddDirectory)
				.def("RemoveDirectory", &KelmFileSystemWatcher::RemoveDirectory)
				.def("AddCallback", &KelmFileSystemWatcher::AddCallback),

			def("open", &KelmIO::open),
			def("openimage", &KelmIO::openimage),
			def("openimage", &KelmIO::openimage2),
			def("OpenAssetFile", &KelmIO::OpenAssetFile),
			def("OpenAssetFile", &KelmIO::OpenAssetFile2),
			def("DoesAssetFileExist", &KelmIO::DoesAssetFileExist),
			def("DoesAssetFileExist", &KelmIO::DoesAssetFileExist2),
			def("CheckAssetFile", &KelmIO::CheckAssetFile),
			def("SyncAssetFile_Async", &KelmIO::SyncAssetFile_Async),
			def("LoadReplaceFile", &KelmIO::LoadReplaceFile),
			def("CreateDirectory", &KelmIO::CreateDirectory),
			def("CopyFile", &KelmIO::CopyFile),
			def("MoveFile", &KelmIO::MoveFile),
			def("DeleteFile", &KelmIO::DeleteFile),
			def("BackupFile", &KelmIO::BackupFile),
			def("DoesFileExist", &KelmIO::DoesFileExist),
			def("DoesFileExist", &KelmIO::DoesFileExist_),
			def("GetFileSize", &KelmIO::GetFileSize),
			def("GetFileInfo", &KelmIO::GetFileInfo),
			def("CRC32", &KelmIO::CRC32),
			def("SetDiskFilePriority", &KelmIO::SetDiskFilePriority),
			def("GetDiskFilePriority", &KelmIO::GetDiskFilePriority),
			def("UpdateMirrorFiles", &KelmIO::UpdateMirrorFiles),
			def("GetCurDirectory", &KelmIO::GetCurDirectory),
			def("GetWritablePath", &KelmIO::GetWritablePath),
			def("GetParentDirectoryFromPath", &KelmIO::GetParentDirectoryFromPath),
			def("GetFileName", &KelmIO::GetFileName),
			def("GetFileExtension", &KelmIO::GetFileExtension),
			def("ChangeFileExtension", &KelmIO::ChangeFileExtension),
			def("GetAbsolutePath", &KelmIO::GetAbsolutePath),
			def("GetRelativePath", &KelmIO::GetRelativePath),
			def("ToCanonicalFilePath", &KelmIO::ToCanonicalFilePath),
			def("GetFileOriginalName", &KelmIO::GetFileOriginalName),
			def("AutoFindKelmEngineRootPath", &KelmIO::AutoFindKelmEngineRootPath),
			def("ConvertPathFromUTF8ToAnsci", &KelmIO::ConvertPathFromUTF8ToAnsci),
			def("DecodePath", &KelmIO::DecodePath),
			def("EncodePath", &KelmIO::EncodePath),
			def("EncodePath", &KelmIO::EncodePath2),
			def("AddPathVariable", &KelmIO::AddPathVariable),
			def("AddSearchPath", &KelmIO::AddSearchPath),
			def("AddSearchPath2", &KelmIO::AddSearchPath2),
			def("RemoveSearchPath", &KelmIO::RemoveSearchPath),
			def("ClearAllSearchPath", &KelmIO::ClearAllSearchPath),
			def("SearchFiles", &KelmIO::SearchFiles),
			def("SearchFiles", &KelmIO::SearchFiles4),
			def("CreateZip", &KelmIO::CreateZip),
			def("GetFileSystemWatcher", &KelmIO::GetFileSystemWatcher),
			def("DeleteFileSystemWatcher", &KelmIO::DeleteFileSystemWatcher),
			def("CreateNewFile", &KelmIO::CreateNewFile),
			def("OpenFileWrite", &KelmIO::OpenFileWrite),
			def("OpenFile", &KelmIO::OpenFile),
			def("CloseFile", &KelmIO::CloseFile),
			def("WriteString", &KelmIO::WriteString),
			def("write", &KelmIO::write),
			def("readline", &KelmIO::readline),
			def("readline", &KelmIO::readline2)
		]
	];
}
} // namespace KelmScripting
