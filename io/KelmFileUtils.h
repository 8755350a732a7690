#pragma once
#include <string>
#include "io/FileData.h"

namespace KelmEngine
{
	class IReadFile;
	class CSearchResult;

	/** The platform file interface: every disk operation of the engine goes through its one
	* process-wide instance (GetInstance). This class is the generic implementation over the
	* standard library's file functions; CKelmFileUtilsLinux is the desktop one. */
	class CKelmFileUtils
	{
	public:
		virtual ~CKelmFileUtils() = default;

		/** the process-wide instance (the desktop implementation unless another was set) */
		static CKelmFileUtils* GetInstance();
		/** replaces the process-wide instance (not owned); null restores the desktop one */
		static void SetInstance(CKelmFileUtils* pInstance);

		/** the whole file in a new buffer of size+1 bytes whose last byte is zero; empty when it cannot be read */
		virtual FileData GetDataFromFile(const std::string& filename);
		/** true when the path holds a ':' anywhere or begins with '/' */
		virtual bool IsAbsolutePath(const std::string& path);
		virtual const std::string& GetWritablePath();
		/** the working folder at the first call */
		virtual const std::string& GetInitialDirectory();
		virtual bool Exists(const std::string& filename);
		/** a new read stream (the caller deletes it); it may be not open */
		virtual IReadFile* OpenFileForRead(const std::string& filename);
		/** writing streams are not offered: null */
		virtual void* OpenFileForWrite(const std::string& filename) { return nullptr; }
		/** makes every missing folder of the path's folder part */
		virtual bool MakeDirectoryFromFilePath(const std::string& filename);
		virtual bool SaveBufferToFile(const std::string& filename, bool replace, const char* buffer, uint32_t nSize);
		virtual bool Copy(const std::string& src, const std::string& dest, bool override);
		virtual bool Move(const std::string& src, const std::string& dest);
		/** removes a file or an empty folder */
		virtual bool Delete(const std::string& filename);
		/** removes a folder with everything in it; the number of entries removed */
		virtual uint32_t DeleteDirectory(const std::string& filename);
		virtual std::string GetFullPathForFilename(const std::string& filename);
		virtual const std::string& GetExternalStoragePath();
		/** adds nothing on the desktop */
		virtual void FindLocalFiles(CSearchResult& result, const std::string& sRootPath, const std::string& sFilePattern, int nSubLevel) {}

	protected:
		std::string m_sInitialDirectory;
		std::string m_sWritablePath;
	};

	/** The Linux desktop implementation. The writable folder defaults to the user's Documents
	* folder ($XDG_DOCUMENTS_DIR, else $HOME/Documents) followed by "/Ulmora/files/"; the
	* asset folder is the "assets" folder beside the executable when it exists, else the
	* working folder. Relative names are taken under the engine's writable folder (the one
	* CFileUtils holds, so a "writablepath" setting wins), then under the asset folder. */
	class CKelmFileUtilsLinux : public CKelmFileUtils
	{
	public:
		FileData GetDataFromFile(const std::string& filename) override;
		/** true when the first character is '/' or '\\' */
		bool IsAbsolutePath(const std::string& path) override;
		const std::string& GetWritablePath() override;
		const std::string& GetInitialDirectory() override;
		bool Exists(const std::string& filename) override;
		IReadFile* OpenFileForRead(const std::string& filename) override;
		bool MakeDirectoryFromFilePath(const std::string& filename) override;
		bool SaveBufferToFile(const std::string& filename, bool replace, const char* buffer, uint32_t nSize) override;
		bool Copy(const std::string& src, const std::string& dest, bool override) override;
		bool Move(const std::string& src, const std::string& dest) override;
		bool Delete(const std::string& filename) override;
		uint32_t DeleteDirectory(const std::string& filename) override;
		std::string GetFullPathForFilename(const std::string& filename) override;

		/** the asset folder, ending with '/' */
		const std::string& GetAssetPath();

	private:
		std::string m_sAssetPath;
	};
}
