/*
 * Carries out the engine's disk operations: finding, reading, saving, copying, moving and
 * deleting. A public method first makes a full name of its argument; for changes, CPathResolver
 * then turns that into an open folder plus a last name, and the system calls work on this pair.
 * Saves and byte copies go through CReplacingFile. The helpers in the unnamed namespace serve both
 * classes, which differ mainly in how they complete a relative name: the generic one uses the
 * working folder, the Linux one the writable folder with the assets as fallback for reading.
 * Folder paths are worked out at the first call and kept in members.
 */
#include "io/KelmFileUtils.h"
#include "io/FileUtils.h"
#include "io/PathResolver.h"
#include "io/ReadFile.h"
#include "io/ReplacingFile.h"
#include "util/Logger.h"
#include "util/Platform.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
		// Null means that GetInstance hands out its own desktop object. Only the pointer is
		// atomic; an object set here must outlive its users.
		std::atomic<CKelmFileUtils*> s_pInstance{ nullptr };

		std::string ToSlashes(std::string s)
		{
			std::replace(s.begin(), s.end(), '\\', '/');
			return s;
		}

		std::string WithTrailingSlash(std::string s)
		{
			// An empty path stays empty, since a slash added to it would name the root folder.
			if (!s.empty() && s.back() != '/' && s.back() != '\\')
				s += '/';
			return s;
		}

		/** the folder part of a path: everything before its last separator */
		std::string FolderPart(const std::string& path)
		{
			// "a/b.txt" gives "a" and "a/b/" gives "a/b", so a trailing slash makes the whole path
			// count as the folder. "b.txt" and "/b.txt" both give an empty string, which
			// MakeFoldersOf takes as nothing to make.
			size_t nPos = path.find_last_of("/\\");
			return nPos == std::string::npos ? std::string() : path.substr(0, nPos);
		}

		/** Makes every missing folder of the path's folder part, through the resolver (in
		* sandbox mode only beneath the writable folder). */
		bool MakeFoldersOf(const std::string& path)
		{
			const std::string folder = FolderPart(path);
			if (folder.empty())
				return true;
			WriteTarget target;
			// The resolver makes the folders on the way; the last one is left to the mkdirat
			// below.
			target.makeFolders = true;
			target.makesFile = false;
			BeneathLocation at;
			const int error = CPathResolver::LocateForWriting(folder, target, at);
			// EISDIR is taken to mean that the folder is already there.
			if (error == EISDIR)
				return true;
			if (error != 0)
				return false;
			// EEXIST is no failure yet, as another process may have made the folder in the
			// meantime. It is also what a plain file of that name gives, so the fstatat below
			// decides. With flags 0 it follows links, so a link to a folder passes.
			if (mkdirat(at.folder.Get(), at.name.c_str(), 0777) != 0 && errno != EEXIST)
				return false;
			struct stat st;
			return fstatat(at.folder.Get(), at.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
		}

		bool WriteWholeFile(const std::string& path, bool replace, const char* buffer, uint32_t nSize)
		{
			std::error_code ec;
			if (!replace && fs::exists(path, ec))
				return false;
			// A null buffer writes an empty file whatever nSize says.
			return CReplacingFile::WriteWholeFile(path, buffer, buffer != nullptr ? nSize : 0, false);
		}

		/** A removal's or a move's end: the entry itself (a link is taken as a link). */
		WriteTarget EntryItself(bool makesFile)
		{
			WriteTarget target;
			target.followLast = false;
			target.makesFile = makesFile;
			return target;
		}

		/** Copies the bytes of an open file through the one way files are written, so a copy
		* that fails (a read or write error) leaves the destination as it was. */
		bool CopyBytes(int from, const std::string& src, CReplacingFile& out)
		{
			std::vector<char> buffer(1 << 16);
			// After a failed Write nRead is still positive, so the read-error branch is passed
			// over and the result is that of Commit. Only a read error discards the output here.
			ssize_t nRead;
			while ((nRead = ::read(from, buffer.data(), buffer.size())) > 0)
			{
				if (!out.Write(buffer.data(), static_cast<size_t>(nRead)))
					break;
			}
			if (nRead < 0)
			{
				out.Discard();
				CLogger::GetSingleton().WriteFormated("error: could not copy %s: it could not be read\n", src.c_str());
				return false;
			}
			return out.Commit();
		}

		/** Copies a disk file, read through the resolver, over dest. */
		bool CopyOver(const std::string& src, const std::string& dest, bool override)
		{
			CFileDescriptor in = CPathResolver::OpenForReading(src, O_RDONLY);
			struct stat st;
			// The check is made on the open descriptor, so it describes the very file that is
			// copied. Folders, pipes and devices are refused.
			if (!in.IsOpen() || fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode))
				return false;
			std::error_code ec;
			const bool bExists = fs::exists(dest, ec);
			if (bExists && !override)
				return false;
			struct stat destStat;
			// The same device and inode mean that both names lead to one file, through a link for
			// example. There is nothing to copy then, and that counts as success even though
			// nothing is written.
			if (bExists && ::stat(dest.c_str(), &destStat) == 0 && destStat.st_dev == st.st_dev && destStat.st_ino == st.st_ino)
				return true;
			CReplacingFile out;
			if (!out.Open(dest, false))
				return false;
			return CopyBytes(in.Get(), src, out);
		}

		/** Removes the entry and, for a folder, everything in it, through open folders (a
		* link is removed, never followed); the number of entries removed. */
		uint32_t RemoveTreeAt(int folder, const std::string& name, int nDepth)
		{
			struct stat st;
			if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
				return 0;
			// Whatever is not a folder is unlinked at once, links included, because the fstatat
			// above did not follow them.
			if (!S_ISDIR(st.st_mode))
				return unlinkat(folder, name.c_str(), 0) == 0 ? 1u : 0u;
			// a tree deeper than any the engine makes is not walked to its end
			if (nDepth > 256)
				return 0;
			uint32_t nCount = 0;
			// O_NOFOLLOW makes the open fail if the folder was exchanged for a link after the
			// check. Each level holds its descriptor during the recursion, so the children are
			// reached through the open folder and not by path.
			const CFileDescriptor inner(openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
			std::vector<std::string> names;
			// All names are collected before the first removal, so that removing entries does not
			// disturb the listing.
			if (!inner.IsOpen() || ListFolderNames(inner.Get(), names) != 0)
				return 0;
			for (const std::string& child : names)
				nCount += RemoveTreeAt(inner.Get(), child, nDepth + 1);
			// This succeeds only on an empty folder: one child that could not be removed keeps all
			// folders above it, and they are not counted. A folder with two files and an empty
			// subfolder gives 2 + 1 + 1 = 4.
			if (unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0)
				++nCount;
			return nCount;
		}

		uint32_t RemoveAll(const std::string& path)
		{
			BeneathLocation at;
			if (CPathResolver::LocateForWriting(path, EntryItself(false), at) != 0)
				return 0;
			return RemoveTreeAt(at.folder.Get(), at.name, 0);
		}

		bool RemoveEntry(const std::string& path)
		{
			BeneathLocation at;
			if (CPathResolver::LocateForWriting(path, EntryItself(false), at) != 0)
				return false;
			if (unlinkat(at.folder.Get(), at.name.c_str(), 0) == 0)
				return true;
			// The first unlinkat refuses a folder, with EISDIR on Linux and EPERM by POSIX. The
			// second try with AT_REMOVEDIR removes it only if it is empty.
			return (errno == EISDIR || errno == EPERM) && unlinkat(at.folder.Get(), at.name.c_str(), AT_REMOVEDIR) == 0;
		}

		/** Moves an entry (a link moves as a link) through the folders the resolver reached;
		* across file systems a file is copied the one way files are written and then
		* removed. srcShown and destShown are the names for the log. */
		bool MoveEntry(const std::string& from, const std::string& to, const std::string& srcShown, const std::string& destShown)
		{
			BeneathLocation source, target;
			if (CPathResolver::LocateForWriting(from, EntryItself(false), source) != 0 ||
				CPathResolver::LocateForWriting(to, EntryItself(true), target) != 0)
				return false;
			struct stat st;
			if (fstatat(source.folder.Get(), source.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
			{
				CLogger::GetSingleton().WriteFormated("warning: cannot move %s: it does not exist\n", srcShown.c_str());
				return false;
			}
			struct stat existing;
			// Source and destination are already one file, as in a move onto itself, so success is
			// reported with nothing changed.
			if (fstatat(target.folder.Get(), target.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
				existing.st_dev == st.st_dev && existing.st_ino == st.st_ino)
				return true;
			// a rename replaces the destination in one step
			if (renameat(source.folder.Get(), source.name.c_str(), target.folder.Get(), target.name.c_str()) == 0)
				return true;
			// EXDEV means that the two folders lie on different file systems. Only regular files
			// are then copied; a folder or a link is refused.
			if (errno != EXDEV || !S_ISREG(st.st_mode))
			{
				CLogger::GetSingleton().WriteFormated("warning: cannot move %s to %s\n", srcShown.c_str(), destShown.c_str());
				return false;
			}
			CFileDescriptor in(openat(source.folder.Get(), source.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
			CReplacingFile out;
			// The order matters: the output is opened only once the source is, so an unreadable
			// source does not touch the destination. target is moved from here and must not be
			// used afterwards.
			if (!in.IsOpen() || !out.Open(std::move(target), to) || !CopyBytes(in.Get(), srcShown, out))
			{
				CLogger::GetSingleton().WriteFormated("warning: cannot move %s to %s\n", srcShown.c_str(), destShown.c_str());
				return false;
			}
			// the moved file keeps its access rights, as a rename keeps them
			if (CFileDescriptor moved = out.OpenTarget(O_RDONLY); moved.IsOpen())
				fchmod(moved.Get(), st.st_mode & 07777);
			// The source goes last, after the copy is committed, so a failure up to here leaves it
			// in place. If only this removal fails, the result is false although the copy exists.
			return unlinkat(source.folder.Get(), source.name.c_str(), 0) == 0;
		}

		/** Whether the path names anything, looked up through the resolver. */
		bool ExistsThroughResolver(const std::string& path)
		{
			if (!CPathResolver::IsConfined())
			{
				std::error_code ec;
				auto status = fs::status(path, ec);
				// fs::status follows links, so a link that leads nowhere counts as not existing.
				// The confined branch below reports an unresolved link as missing too.
				return !ec && status.type() != fs::file_type::not_found && status.type() != fs::file_type::none;
			}
			BeneathLocation at;
			if (CPathResolver::LocateForReading(path, true, at, false) != 0)
				return false;
			struct stat st;
			// An empty name stands for the located folder itself, which is asked for as ".".
			return fstatat(at.folder.Get(), at.name.empty() ? "." : at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(st.st_mode);
		}

		/** A relative name as the system takes it: beneath the working folder. */
		std::string AbsoluteName(const std::string& path)
		{
			if (path.empty() || path[0] == '/')
				return path;
			std::error_code ec;
			const fs::path full = fs::absolute(path, ec);
			return ec ? path : full.string();
		}

		std::string DocumentsFolder()
		{
			// An environment variable that is set but empty counts as unset. The order is
			// XDG_DOCUMENTS_DIR, HOME, the home folder of the user database, and at last /tmp,
			// which gets no "Documents" added.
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
		// The pointer is read once into a local, so a SetInstance(nullptr) between the test and
		// the return cannot make the result null.
		CKelmFileUtils* p = s_pInstance;
		if (p != nullptr)
			return p;
		// Built at the first call that needs it; C++ guarantees that this happens once even when
		// threads race.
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
		CFileDescriptor fd = CPathResolver::OpenForReading(filename, O_RDONLY);
		FILE* pFile = fd.IsOpen() ? fdopen(fd.Get(), "rb") : nullptr;
		if (pFile == nullptr)
			return data;
		// From here fclose closes the descriptor, so fd must let go of it or it would be closed
		// twice. If fdopen fails, fd still owns it and closes it.
		fd.Release();
		if (fseek(pFile, 0, SEEK_END) == 0)
		{
			long nSize = ftell(pFile);
			if (nSize >= 0 && fseek(pFile, 0, SEEK_SET) == 0)
			{
				char* pBuffer = new char[static_cast<size_t>(nSize) + 1];
				size_t nRead = fread(pBuffer, 1, static_cast<size_t>(nSize), pFile);
				pBuffer[nRead] = '\0';
				// The length is what fread delivered, without the added zero byte; it can be less
				// than nSize when the file shrinks meanwhile.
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
		// An empty member means "not worked out yet". GetInitialDirectory is virtual, so the
		// default follows a subclass that overrides it.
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
		return !filename.empty() && ExistsThroughResolver(filename);
	}

	IReadFile* CKelmFileUtils::OpenFileForRead(const std::string& filename)
	{
		return new CReadFile(filename);
	}

	bool CKelmFileUtils::MakeDirectoryFromFilePath(const std::string& filename)
	{
		return MakeFoldersOf(AbsoluteName(filename));
	}

	bool CKelmFileUtils::SaveBufferToFile(const std::string& filename, bool replace, const char* buffer, uint32_t nSize)
	{
		if (!MakeDirectoryFromFilePath(filename))
			return false;
		return WriteWholeFile(filename, replace, buffer, nSize);
	}

	bool CKelmFileUtils::Copy(const std::string& src, const std::string& dest, bool override)
	{
		return CopyOver(AbsoluteName(src), AbsoluteName(dest), override);
	}

	// Only renames, so a move to another file system fails with EXDEV. The log line is written on
	// success as well, with the system's message for code 0.
	bool CKelmFileUtils::Move(const std::string& src, const std::string& dest)
	{
		BeneathLocation source, target;
		int error = CPathResolver::LocateForWriting(AbsoluteName(src), EntryItself(false), source);
		if (error == 0)
			error = CPathResolver::LocateForWriting(AbsoluteName(dest), EntryItself(true), target);
		if (error == 0 && renameat(source.folder.Get(), source.name.c_str(), target.folder.Get(), target.name.c_str()) != 0)
			error = errno;
		CLogger::GetSingleton().WriteFormated("info (boost-fs): moved file/directory from %s to %s result message: %s\n",
			src.c_str(), dest.c_str(), std::generic_category().message(error).c_str());
		return error == 0;
	}

	bool CKelmFileUtils::Delete(const std::string& filename)
	{
		return RemoveEntry(AbsoluteName(filename));
	}

	uint32_t CKelmFileUtils::DeleteDirectory(const std::string& filename)
	{
		return RemoveAll(AbsoluteName(filename));
	}

	std::string CKelmFileUtils::GetFullPathForFilename(const std::string& filename)
	{
		std::error_code ec;
		fs::path full = fs::absolute(filename, ec);
		return ec ? filename : full.string();
	}

	const std::string& CKelmFileUtils::GetExternalStoragePath()
	{
		// The function returns a reference, so the empty string has to live beyond the call.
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
			// Falls back to the working folder when the executable's folder is unknown or has no
			// "assets" folder. The choice is kept, so a later change of the working folder has no
			// effect.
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
		// The parts are simply joined, so the writable folder has to end with a separator.
		return CFileUtils::GetWritablePath() + filename;
	}

	bool CKelmFileUtilsLinux::Exists(const std::string& filename)
	{
		if (filename.empty())
			return false;
		if (IsAbsolutePath(filename))
			return CKelmFileUtils::Exists(filename);
		// The qualified calls bypass virtual dispatch and reach the plain lookup. The writable
		// folder is asked first, as in OpenFileForRead, so a file there hides the asset of the
		// same name.
		return CKelmFileUtils::Exists(CFileUtils::GetWritablePath() + filename)
			|| CKelmFileUtils::Exists(GetAssetPath() + filename);
	}

	IReadFile* CKelmFileUtilsLinux::OpenFileForRead(const std::string& filename)
	{
		std::string fullPath = GetFullPathForFilename(filename);
		if (CKelmFileUtils::Exists(fullPath))
			return new CReadFileBoost(fullPath);
		// The asset path is used without a check of its own, so the stream may not be open;
		// GetDataFromFile tests isOpen before reading.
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
		// The name is passed on as given, since MakeDirectoryFromFilePath completes it itself in
		// the same way as the write below.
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
		// The names are passed twice: completed for the work, and as the caller gave them for the
		// log.
		return MoveEntry(GetFullPathForFilename(src), GetFullPathForFilename(dest), src, dest);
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
