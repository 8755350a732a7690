#include "io/KelmFileUtils.h"
#include "io/FileUtils.h"
#include "io/ReadFile.h"
#include "io/ReplacingFile.h"
#include "util/Logger.h"
#include "util/Platform.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace KelmEngine
{
	namespace
	{
		std::atomic<CKelmFileUtils*> s_pInstance{ nullptr };

		std::string ToSlashes(std::string s)
		{
			std::replace(s.begin(), s.end(), '\\', '/');
			return s;
		}

		std::string WithTrailingSlash(std::string s)
		{
			if (!s.empty() && s.back() != '/' && s.back() != '\\')
				s += '/';
			return s;
		}

		/** the folder part of a path: everything before its last separator */
		std::string FolderPart(const std::string& path)
		{
			size_t nPos = path.find_last_of("/\\");
			return nPos == std::string::npos ? std::string() : path.substr(0, nPos);
		}

		bool MakeFoldersOf(const std::string& path)
		{
			std::string folder = FolderPart(path);
			if (folder.empty())
				return true;
			std::error_code ec;
			if (fs::is_directory(folder, ec))
				return true;
			fs::create_directories(folder, ec);
			return !ec && fs::is_directory(folder, ec);
		}

		bool WriteWholeFile(const std::string& path, bool replace, const char* buffer, uint32_t nSize)
		{
			std::error_code ec;
			if (!replace && fs::exists(path, ec))
				return false;
			return CReplacingFile::WriteWholeFile(path, buffer, buffer != nullptr ? nSize : 0, false);
		}

		/** Copies a disk file through the one way files are written, so a copy that
		* fails (no source, a read or write error) leaves the destination as it was. */
		bool CopyOver(const std::string& src, const std::string& dest, bool override)
		{
			std::error_code ec;
			if (!fs::is_regular_file(src, ec))
				return false;
			const bool bExists = fs::exists(dest, ec);
			if (bExists && !override)
				return false;
			if (bExists && fs::equivalent(src, dest, ec))
				return true;
			std::unique_ptr<FILE, int (*)(FILE*)> in(fopen(src.c_str(), "rb"), &fclose);
			if (!in)
				return false;
			CReplacingFile out;
			if (!out.Open(dest, false))
				return false;
			std::vector<char> buffer(1 << 16);
			size_t nRead;
			while ((nRead = fread(buffer.data(), 1, buffer.size(), in.get())) > 0)
			{
				if (!out.Write(buffer.data(), nRead))
					break;
			}
			if (ferror(in.get()))
			{
				out.Discard();
				CLogger::GetSingleton().WriteFormated("error: could not copy %s: it could not be read\n", src.c_str());
				return false;
			}
			return out.Commit();
		}

		uint32_t RemoveAll(const std::string& path)
		{
			std::error_code ec;
			auto nCount = fs::remove_all(path, ec);
			if (ec || nCount == static_cast<std::uintmax_t>(-1))
				return 0;
			return static_cast<uint32_t>(nCount);
		}

		std::string DocumentsFolder()
		{
			const char* xdg = getenv("XDG_DOCUMENTS_DIR");
			if (xdg != nullptr && xdg[0] != '\0')
				return xdg;
			const char* home = getenv("HOME");
			if (home == nullptr || home[0] == '\0')
			{
				struct passwd* pw = getpwuid(getuid());
				home = (pw != nullptr) ? pw->pw_dir : nullptr;
			}
			if (home == nullptr)
				return "/tmp";
			return std::string(home) + "/Documents";
		}
	}

	CKelmFileUtils* CKelmFileUtils::GetInstance()
	{
		CKelmFileUtils* p = s_pInstance;
		if (p != nullptr)
			return p;
		static CKelmFileUtilsLinux s_desktop;
		return &s_desktop;
	}

	void CKelmFileUtils::SetInstance(CKelmFileUtils* pInstance)
	{
		s_pInstance = pInstance;
	}

	//
	// generic implementation
	//

	FileData CKelmFileUtils::GetDataFromFile(const std::string& filename)
	{
		FileData data;
		FILE* pFile = fopen(filename.c_str(), "rb");
		if (pFile == nullptr)
			return data;
		if (fseek(pFile, 0, SEEK_END) == 0)
		{
			long nSize = ftell(pFile);
			if (nSize >= 0 && fseek(pFile, 0, SEEK_SET) == 0)
			{
				char* pBuffer = new char[static_cast<size_t>(nSize) + 1];
				size_t nRead = fread(pBuffer, 1, static_cast<size_t>(nSize), pFile);
				pBuffer[nRead] = '\0';
				data.SetOwnBuffer(pBuffer, nRead);
			}
		}
		fclose(pFile);
		return data;
	}

	bool CKelmFileUtils::IsAbsolutePath(const std::string& path)
	{
		return path.find(':') != std::string::npos || (!path.empty() && path[0] == '/');
	}

	const std::string& CKelmFileUtils::GetWritablePath()
	{
		if (m_sWritablePath.empty())
			m_sWritablePath = WithTrailingSlash(ToSlashes(GetInitialDirectory()));
		return m_sWritablePath;
	}

	const std::string& CKelmFileUtils::GetInitialDirectory()
	{
		if (m_sInitialDirectory.empty())
		{
			std::error_code ec;
			m_sInitialDirectory = fs::current_path(ec).string();
		}
		return m_sInitialDirectory;
	}

	bool CKelmFileUtils::Exists(const std::string& filename)
	{
		if (filename.empty())
			return false;
		std::error_code ec;
		auto status = fs::status(filename, ec);
		return !ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
	}

	IReadFile* CKelmFileUtils::OpenFileForRead(const std::string& filename)
	{
		return new CReadFile(filename);
	}

	bool CKelmFileUtils::MakeDirectoryFromFilePath(const std::string& filename)
	{
		return MakeFoldersOf(filename);
	}

	bool CKelmFileUtils::SaveBufferToFile(const std::string& filename, bool replace, const char* buffer, uint32_t nSize)
	{
		if (!MakeDirectoryFromFilePath(filename))
			return false;
		return WriteWholeFile(filename, replace, buffer, nSize);
	}

	bool CKelmFileUtils::Copy(const std::string& src, const std::string& dest, bool override)
	{
		return CopyOver(src, dest, override);
	}

	bool CKelmFileUtils::Move(const std::string& src, const std::string& dest)
	{
		std::error_code ec;
		fs::rename(src, dest, ec);
		CLogger::GetSingleton().WriteFormated("info (boost-fs): moved file/directory from %s to %s result message: %s\n",
			src.c_str(), dest.c_str(), ec.message().c_str());
		return !ec;
	}

	bool CKelmFileUtils::Delete(const std::string& filename)
	{
		std::error_code ec;
		bool bRemoved = fs::remove(filename, ec);
		return bRemoved && !ec;
	}

	uint32_t CKelmFileUtils::DeleteDirectory(const std::string& filename)
	{
		return RemoveAll(filename);
	}

	std::string CKelmFileUtils::GetFullPathForFilename(const std::string& filename)
	{
		std::error_code ec;
		fs::path full = fs::absolute(filename, ec);
		return ec ? filename : full.string();
	}

	const std::string& CKelmFileUtils::GetExternalStoragePath()
	{
		static const std::string s_empty;
		return s_empty;
	}

	//
	// Linux desktop implementation
	//

	const std::string& CKelmFileUtilsLinux::GetAssetPath()
	{
		if (m_sAssetPath.empty())
		{
			std::error_code ec;
			std::string exe = GetExecutablePath();
			std::string folder = FolderPart(exe);
			if (!folder.empty() && fs::is_directory(folder + "/assets", ec))
				m_sAssetPath = folder + "/assets/";
			else
				m_sAssetPath = WithTrailingSlash(ToSlashes(fs::current_path(ec).string()));
		}
		return m_sAssetPath;
	}

	const std::string& CKelmFileUtilsLinux::GetInitialDirectory()
	{
		return GetAssetPath();
	}

	const std::string& CKelmFileUtilsLinux::GetWritablePath()
	{
		if (m_sWritablePath.empty())
			m_sWritablePath = WithTrailingSlash(ToSlashes(DocumentsFolder())) + "Ulmora/files/";
		return m_sWritablePath;
	}

	bool CKelmFileUtilsLinux::IsAbsolutePath(const std::string& path)
	{
		return !path.empty() && (path[0] == '/' || path[0] == '\\');
	}

	std::string CKelmFileUtilsLinux::GetFullPathForFilename(const std::string& filename)
	{
		if (IsAbsolutePath(filename))
			return filename;
		return CFileUtils::GetWritablePath() + filename;
	}

	bool CKelmFileUtilsLinux::Exists(const std::string& filename)
	{
		if (filename.empty())
			return false;
		if (IsAbsolutePath(filename))
			return CKelmFileUtils::Exists(filename);
		return CKelmFileUtils::Exists(CFileUtils::GetWritablePath() + filename)
			|| CKelmFileUtils::Exists(GetAssetPath() + filename);
	}

	IReadFile* CKelmFileUtilsLinux::OpenFileForRead(const std::string& filename)
	{
		std::string fullPath = GetFullPathForFilename(filename);
		if (CKelmFileUtils::Exists(fullPath))
			return new CReadFileBoost(fullPath);
		return new CReadFileBoost(GetAssetPath() + filename);
	}

	FileData CKelmFileUtilsLinux::GetDataFromFile(const std::string& filename)
	{
		FileData data;
		std::unique_ptr<IReadFile> pStream(OpenFileForRead(filename));
		if (pStream && pStream->isOpen())
		{
			uint32_t nSize = pStream->getSize();
			char* pBuffer = new char[static_cast<size_t>(nSize) + 1];
			uint32_t nRead = pStream->read(pBuffer, nSize);
			pBuffer[nRead] = '\0';
			data.SetOwnBuffer(pBuffer, nRead);
		}
		return data;
	}

	bool CKelmFileUtilsLinux::MakeDirectoryFromFilePath(const std::string& filename)
	{
		return MakeFoldersOf(GetFullPathForFilename(filename));
	}

	bool CKelmFileUtilsLinux::SaveBufferToFile(const std::string& filename, bool replace, const char* buffer, uint32_t nSize)
	{
		if (!MakeDirectoryFromFilePath(filename))
			return false;
		return WriteWholeFile(GetFullPathForFilename(filename), replace, buffer, nSize);
	}

	bool CKelmFileUtilsLinux::Copy(const std::string& src, const std::string& dest, bool override)
	{
		return CopyOver(GetFullPathForFilename(src), GetFullPathForFilename(dest), override);
	}

	bool CKelmFileUtilsLinux::Move(const std::string& src, const std::string& dest)
	{
		std::string from = GetFullPathForFilename(src);
		std::string to = GetFullPathForFilename(dest);
		std::error_code ec;
		if (!fs::exists(from, ec))
		{
			CLogger::GetSingleton().WriteFormated("warning: cannot move %s: it does not exist\n", src.c_str());
			return false;
		}
		if (fs::equivalent(from, to, ec))
			return true;
		// a rename replaces the destination in one step; across file systems the copy
		// is written the one way files are, so it replaces the destination only once whole
		fs::rename(from, to, ec);
		if (!ec)
			return true;
		if (fs::is_directory(from, ec) || !CopyOver(from, to, true))
		{
			CLogger::GetSingleton().WriteFormated("warning: cannot move %s to %s\n", src.c_str(), dest.c_str());
			return false;
		}
		// the moved file keeps its access rights, as a rename keeps them (a device written
		// through keeps its own)
		const fs::perms rights = fs::status(from, ec).permissions();
		if (!ec && fs::is_regular_file(fs::symlink_status(to, ec)))
			fs::permissions(to, rights, ec);
		return fs::remove(from, ec) && !ec;
	}

	bool CKelmFileUtilsLinux::Delete(const std::string& filename)
	{
		return CKelmFileUtils::Delete(GetFullPathForFilename(filename));
	}

	uint32_t CKelmFileUtilsLinux::DeleteDirectory(const std::string& filename)
	{
		return RemoveAll(GetFullPathForFilename(filename));
	}
}
