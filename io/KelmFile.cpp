/*
 * Gives reading and writing one object: a file opened for reading is loaded whole into m_buffer
 * from disk, search paths, archives or resources, while one opened for writing goes to disk
 * through m_pWriting or, under the name "<memory>", into a StringBuilder. OpenFile picks the
 * places and their order, OpenFileDirect does the opening, and the read, write and position
 * methods then act by m_bDiskFileOpened and m_bMemoryFile. Written disk data takes its target's
 * place only in close, whose result tells whether it landed. The whole-file helpers at the end are
 * built from these same steps.
 */
#include "io/KelmFile.h"
#include "io/FileManager.h"
#include "io/FileServices.h"
#include "io/FileUtils.h"
#include "io/PathSafety.h"
#include "io/ReplacingFile.h"
#include "io/archive/Archive.h"
#include "io/archive/ZipArchive.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <zlib.h>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KelmEngine
{
	// Zero or more makes DoesFileExist2 look on disk before the archives, a negative value after
	// them. OpenFile does not consult it.
	std::atomic<int> CKelmFile::m_nDiskFilePriority{0};
	bool CKelmFile::m_bExtractFileToDisk = false;
	std::string CKelmFile::m_strExtractRootPath = "_EXTRACT\\";

	namespace
	{
		std::string CanonicalPath(const char* s)
		{
			// strnlen stops at MAX_PATH_LENGTH, so a longer name is cut there and an unterminated
			// one is not read beyond it.
			std::string out(s, strnlen(s, MAX_PATH_LENGTH));
			std::replace(out.begin(), out.end(), '\\', '/');
			return out;
		}

		/** true when a path given for extraction would land outside the extract root */
		bool EscapesFolder(const std::string& path)
		{
			return path.empty() || path.find(':') != std::string::npos || IsUnsafeRelativeName(path);
		}
	}

	StringBuilder* ToStringBuilder(CKelmFile* pFile)
	{
		// The cast holds only while m_bMemoryFile is set, because a file being written to disk
		// keeps its FILE in the same handle.
		return pFile != nullptr ? static_cast<StringBuilder*>(pFile->GetHandlePtr()) : nullptr;
	}

	CKelmFile::CKelmFile() = default;

	CKelmFile::CKelmFile(const char* filename)
	{
		// A constructor cannot return the result, so callers find out through isEof, as CRC32 and
		// BackupFile do.
		OpenFile(filename, true, nullptr, false, SOURCE_DEFAULT);
	}

	CKelmFile::CKelmFile(const char* filename, const char* relativePath)
	{
		if (!OpenFile(filename, true, nullptr, false, SOURCE_DEFAULT) && relativePath != nullptr)
			OpenFile(filename, true, relativePath, false, SOURCE_DEFAULT);
	}

	CKelmFile::CKelmFile(char* buffer, int nBufferSize, bool bCopyBuffer)
	{
		m_curPos = 0;
		m_bEOF = (buffer == nullptr || nBufferSize <= 0);
		if (bCopyBuffer && buffer != nullptr && nBufferSize > 0)
		{
			// The extra byte holds a terminating NUL for callers that treat the buffer as text;
			// m_size does not count it.
			m_buffer = new char[static_cast<size_t>(nBufferSize) + 1];
			memcpy(m_buffer, buffer, static_cast<size_t>(nBufferSize));
			m_buffer[nBufferSize] = '\0';
			m_bOwnBuffer = true;
		}
		else
		{
			// The caller's memory is used in place, so it must outlive this object, and close will
			// not free it.
			m_buffer = buffer;
			m_bOwnBuffer = false;
		}
		m_size = (buffer != nullptr && nBufferSize > 0) ? static_cast<uint64_t>(nBufferSize) : 0;
	}

	CKelmFile::~CKelmFile()
	{
		// Destroying an object that is still writing commits the file but loses the result; a
		// caller that must know whether it landed calls close itself.
		close();
	}

	//
	// opening
	//

	bool CKelmFile::OpenFile(const char* filename, bool bReadyOnly, const char* relativePath, bool bUseCompressed, uint32_t dwWhereToOpen)
	{
		if (filename == nullptr || filename[0] == '\0')
		{
			m_bEOF = true;
			return false;
		}

		// a file opened for writing is the disk file the name gives: the sources are for reading,
		// and a write that failed is not tried again elsewhere
		if (!bReadyOnly)
			return OpenFileDirect(filename, bReadyOnly, relativePath, bUseCompressed, dwWhereToOpen);

		// the disk and the search paths always come before the archives
		if ((dwWhereToOpen & SOURCE_ARCHIVES) && (dwWhereToOpen & ~static_cast<uint32_t>(SOURCE_ARCHIVES)))
		{
			// Whether a name existed before this call decides if the second pass may add the
			// folder. With "a.txt" and relative path "maps/x.map" the first pass records
			// "maps/a.txt"; passing the relative path again would ask the archives for
			// "maps/maps/a.txt".
			bool bHadName = !m_filename.empty();
			if (OpenFile(filename, bReadyOnly, relativePath, bUseCompressed, dwWhereToOpen & ~static_cast<uint32_t>(SOURCE_ARCHIVES)))
				return true;
			if (!m_filename.empty())
			{
				// a name recorded by this call already holds the relative path's folder
				std::string recorded = m_filename;
				// The name is passed from a copy because OpenFileDirect may assign m_filename
				// while it still uses the pointer it was given.
				return OpenFile(recorded.c_str(), bReadyOnly, bHadName ? relativePath : nullptr, bUseCompressed, SOURCE_ARCHIVES);
			}
			return OpenFile(filename, bReadyOnly, relativePath, bUseCompressed, SOURCE_ARCHIVES);
		}

		if (dwWhereToOpen & SOURCE_SEARCH_PATHS)
		{
			dwWhereToOpen &= ~static_cast<uint32_t>(SOURCE_SEARCH_PATHS);
			if (relativePath == nullptr)
			{
				CFileManager* pManager = CFileManager::GetInstance();
				// Search paths apply only to names without a leading slash or backslash and
				// without a relative path; other names go on to the remaining places.
				if (pManager->HasSearchPaths() && filename[0] != '/' && filename[0] != '\\')
				{
					if (dwWhereToOpen != 0 && OpenFile(filename, bReadyOnly, nullptr, bUseCompressed, dwWhereToOpen))
						return true;
					auto pSearchPaths = pManager->GetSearchPathList();
					for (const auto& searchPath : *pSearchPaths)
					{
						std::string name = m_filename.empty() ? std::string(filename) : m_filename;
						if (OpenFile(name.c_str(), bReadyOnly, searchPath.first.c_str(), bUseCompressed, SOURCE_DISK))
							return true;
					}
					return false;
				}
			}
			if (dwWhereToOpen == 0)
				return false;
		}
		return OpenFileDirect(filename, bReadyOnly, relativePath, bUseCompressed, dwWhereToOpen);
	}

	bool CKelmFile::OpenFileDirect(const char* filename, bool bReadyOnly, const char* relativePath, bool bUseCompressed, uint32_t dwWhereToOpen)
	{
		// opening an object that still holds a file lets the old one go first (the name stays)
		if (m_buffer != nullptr || m_bDiskFileOpened || m_bMemoryFile)
			close();
		m_bOwnBuffer = true;

		std::string path = CanonicalPath(filename);
		if (relativePath != nullptr)
		{
			std::string dir = CanonicalPath(relativePath);
			// Only the folder part of relativePath counts: "maps/town.map" gives "maps/", and
			// "town.map" gives nothing. If the joined path would exceed MAX_PATH_LENGTH, the
			// folder is left off.
			size_t nSep = dir.find_last_of('/');
			dir = (nSep == std::string::npos) ? std::string() : dir.substr(0, nSep + 1);
			if (!dir.empty() && dir.size() + path.size() <= MAX_PATH_LENGTH)
				path = dir + path;
		}
		// The name outlives a failed attempt and close, and OpenFile uses it to carry the recorded
		// name from the disk pass to the archive pass.
		if (m_filename.empty())
			m_filename = path;
		{
			std::string replaced = m_filename;
			if (GetFileAssetServices()->ReplaceFile(replaced))
			{
				m_filename = replaced;
				path = replaced;
			}
		}

		if (!bReadyOnly)
		{
			m_bEOF = true;
			// This name never reaches the disk. The StringBuilder in the handle owns the bytes and
			// m_buffer will merely point into it, so m_bOwnBuffer is false to keep close from
			// freeing them twice.
			if (m_filename == "<memory>")
			{
				m_bOwnBuffer = false;
				m_bMemoryFile = true;
				m_handle.SetPointer(new StringBuilder());
				return true;
			}
			// written beside the target, which close replaces once every byte landed
			auto pWriting = std::make_unique<CReplacingFile>();
			if (!pWriting->Open(path, false))
			{
				m_bDiskFileOpened = false;
				return false;
			}
			if (pWriting->GetTargetPath() != path)
				CLogger::GetSingleton().WriteFormated("open file rename %s => %s\n", path.c_str(), pWriting->GetTargetPath().c_str());
			// The handle only borrows the FILE, which belongs to m_pWriting; it must be cleared
			// before m_pWriting is committed, discarded or reset.
			m_handle = FileHandle(pWriting->GetFile());
			m_pWriting = std::move(pWriting);
			m_bDiskFileOpened = true;
			return true;
		}

		m_curPos = 0;
		m_curBits = 0;
		m_nBitPos = 0;

		// An empty name, one that starts with ':' or one that ends in '/' is looked up as a
		// resource whatever places were asked for. The search ends here either way, with no fall
		// back to disk or archives.
		if ((dwWhereToOpen & SOURCE_RESOURCES) || m_filename.empty() || m_filename[0] == ':' || m_filename.back() == '/')
		{
			m_bEOF = true;
			if (CFileUtils::DoesResFileExist(path))
			{
				FileData data = CFileUtils::GetResDataFromFile(path);
				m_buffer = data.GetBytes();
				m_size = data.GetSize();
				data.ReleaseOwnership();
				m_bOwnBuffer = false;
				m_bEOF = false;
			}
			return !m_bEOF;
		}

		if (dwWhereToOpen & SOURCE_DISK)
		{
			FileData data = CFileUtils::GetDataFromFile(path);
			if (!data.isNull())
			{
				m_buffer = data.GetBytes();
				m_size = data.GetSize();
				// FileData gives up the bytes and this object frees them in close with delete[].
				// Without this call both would free the same memory.
				data.ReleaseOwnership();
				m_bOwnBuffer = true;
				m_bEOF = false;
			}
			else
			{
				m_bEOF = true;
			}
		}
		else if (dwWhereToOpen & SOURCE_ARCHIVES)
		{
			FileHandle handle;
			if (CFileManager::GetInstance()->OpenFile(path.c_str(), handle))
			{
				ReadFromArchiveHandle(handle, bUseCompressed, true);
			}
			else
			{
				m_bEOF = true;
				m_buffer = nullptr;
			}
		}
		else
		{
			m_bEOF = true;
		}

		// The copy on disk is a side effect: whether it is refused or fails, the file counts as
		// opened.
		if (m_bExtractFileToDisk && !m_bEOF)
		{
			if (EscapesFolder(path))
				CLogger::GetSingleton().WriteFormated("warning: %s is not extracted: it would land outside the extract folder\n", path.c_str());
			else
				ExtractFileToDisk(m_strExtractRootPath + path, false);
		}
		return !m_bEOF;
	}

	// Takes charge of an open archive handle and closes it on each way out, so callers must not
	// use it afterwards. Without bUseCompressed the entry arrives unpacked; with it the stored
	// bytes are kept as they are and Decompress can unpack them later. A failure leaves m_buffer
	// null and m_bEOF set.
	bool CKelmFile::ReadFromArchiveHandle(FileHandle& handle, bool bUseCompressed, bool bKeepTime)
	{
		CFileManager* pManager = CFileManager::GetInstance();
		m_curPos = 0;
		m_buffer = nullptr;
		m_bEOF = true;
		if (!bUseCompressed)
		{
			uint32_t nSize = pManager->GetFileSize(handle);
			char* pBuffer = new (std::nothrow) char[static_cast<size_t>(nSize) + 1];
			if (pBuffer == nullptr)
			{
				pManager->CloseFile(handle);
				CLogger::GetSingleton().WriteFormated("warning: no memory to read %s (%u bytes)\n", m_filename.c_str(), nSize);
				return false;
			}
			pBuffer[nSize] = '\0';
			uint32_t nBytesRead = 0;
			uint32_t nLastWriteTime = 0;
			bool bRead = pManager->ReadFile(handle, pBuffer, nSize, nBytesRead, nLastWriteTime);
			pManager->CloseFile(handle);
			if (!bRead)
			{
				delete[] pBuffer;
				return false;
			}
			m_buffer = pBuffer;
			m_bOwnBuffer = true;
			// The reported count is held to the size that was allocated, so later reads stay
			// inside the buffer.
			m_size = std::min(nBytesRead, nSize);
			if (bKeepTime)
				m_lastModifiedTime = nLastWriteTime;
			m_bEOF = false;
		}
		else
		{
			void* pBuffer = nullptr;
			uint32_t nStoredSize = 0;
			uint32_t nUncompressedSize = 0;
			bool bRead = pManager->ReadFileRaw(handle, pBuffer, nStoredSize, nUncompressedSize);
			pManager->CloseFile(handle);
			if (!bRead)
				return false;
			m_buffer = static_cast<char*>(pBuffer);
			m_bOwnBuffer = true;
			m_size = nStoredSize;
			m_uncompressed_size = nUncompressedSize;
			// An unpacked size of 0 marks bytes that need no unpacking, and Decompress then leaves
			// them alone.
			m_bIsCompressed = (nUncompressedSize != 0);
			m_bEOF = false;
		}
		return true;
	}

	// Reads from the given archive alone: no search, no name replacement, no extraction to disk,
	// and neither m_filename nor the modified time is set.
	bool CKelmFile::OpenFile(CArchive* pArchive, const char* filename, bool bUseCompressed)
	{
		if (m_buffer != nullptr || m_bDiskFileOpened || m_bMemoryFile)
			close();
		m_bEOF = true;
		if (pArchive == nullptr || filename == nullptr)
			return false;
		FileHandle handle;
		if (!pArchive->OpenFile(filename, handle))
		{
			m_buffer = nullptr;
			return false;
		}
		m_curBits = 0;
		m_nBitPos = 0;
		return ReadFromArchiveHandle(handle, bUseCompressed, false);
	}

	bool CKelmFile::CreateNewFile(const char* filename, bool bAutoMakeFilePath)
	{
		if (filename == nullptr)
			return false;
		std::string path = CanonicalPath(filename);
		// A failure here is only reported, since the open below decides whether the file can be
		// created.
		if (bAutoMakeFilePath && !CFileUtils::MakeDirectoryFromFilePath(path.c_str()))
			printf("create directory failed:%s\n", path.c_str());
		if (!OpenFile(path.c_str(), false, nullptr, false, SOURCE_DEFAULT))
			return false;
		SetFilePointer(0, 0);
		SetEndOfFile();
		SetFilePointer(0, 0);
		return true;
	}

	// Copies the target's present bytes into the file being written, so that later writes change
	// or extend them. Call it right after opening, because the bytes go in at the current
	// position. A memory file has no target and simply succeeds; any other object that is not
	// writing to disk gets false.
	bool CKelmFile::KeepReplacedContent()
	{
		if (!m_bDiskFileOpened || m_pWriting == nullptr)
			return m_bMemoryFile;
		if (ReadReplacedContent())
			return true;
		// a file that cannot be read whole is not replaced by one without its bytes
		m_handle.SetFile(nullptr);
		// Discarding here and clearing m_bDiskFileOpened below keep a later close from committing
		// a file that lacks the old content.
		m_pWriting->Discard();
		m_pWriting.reset();
		m_bDiskFileOpened = false;
		return false;
	}

	bool CKelmFile::ReadReplacedContent()
	{
		// the bytes are read through the folder the writer holds: the file it will replace
		CFileDescriptor target = m_pWriting->OpenTarget(O_RDONLY);
		// A target that does not exist yet has no bytes to keep, which counts as success.
		if (!target.IsOpen())
			return errno == ENOENT;
		struct stat st;
		if (fstat(target.Get(), &st) != 0)
			return false;
		if (!S_ISREG(st.st_mode))
			return true;
		std::string content;
		char chunk[1 << 16];
		ssize_t n;
		while ((n = ::read(target.Get(), chunk, sizeof(chunk))) > 0)
			content.append(chunk, static_cast<size_t>(n));
		// A length that differs from the one fstat gave means the file changed while it was read,
		// so the copy is refused. The INT32_MAX limit comes from write, which takes an int.
		if (n < 0 || content.size() != static_cast<uint64_t>(st.st_size) || content.size() > INT32_MAX)
			return false;
		return content.empty() || write(content.data(), static_cast<int>(content.size())) == static_cast<int>(content.size());
	}

	bool CKelmFile::close()
	{
		bool bLanded = true;
		if (m_bDiskFileOpened)
		{
			// The order matters: the borrowed FILE is dropped before Commit, the time is set once
			// the new file is in place, and m_pWriting goes last because SetModifiedTime still
			// needs it.
			m_handle.SetFile(nullptr);
			bLanded = m_pWriting != nullptr && m_pWriting->Commit();
			if (bLanded && m_bRestoreLastModifiedTimeAfterClose && m_lastModifiedTime != 0)
			{
				time_t t = 0;
				// The time is packed as in DOS, date in the high half and time in the low:
				// 0x58216000 splits into 0x5821 and 0x6000.
				dosdatetime2filetime(static_cast<uint16_t>(m_lastModifiedTime >> 16), static_cast<uint16_t>(m_lastModifiedTime & 0xFFFF), &t);
				m_pWriting->SetModifiedTime(t);
			}
			m_bRestoreLastModifiedTimeAfterClose = false;
			m_pWriting.reset();
		}
		else if (m_bMemoryFile)
		{
			delete ToStringBuilder(this);
			m_handle.SetPointer(nullptr);
		}
		if (m_bOwnBuffer)
			delete[] m_buffer;
		m_buffer = nullptr;
		m_curPos = 0;
		m_bEOF = true;
		m_bDiskFileOpened = false;
		m_bMemoryFile = false;
		return bLanded;
	}

	//
	// buffer and position
	//

	uint64_t CKelmFile::getSize()
	{
		if (m_bDiskFileOpened)
		{
			FILE* pFile = m_handle.GetFile();
			// The size is measured by moving to the end, so the old position is saved and put back
			// for the next write.
			long nPos = ftell(pFile);
			fseek(pFile, 0, SEEK_END);
			long nSize = ftell(pFile);
			fseek(pFile, nPos, SEEK_SET);
			return nSize < 0 ? 0 : static_cast<uint64_t>(nSize);
		}
		return m_size;
	}

	uint64_t CKelmFile::getPos()
	{
		if (m_bDiskFileOpened)
			return static_cast<uint64_t>(CFileUtils::GetFilePosition(m_handle));
		return m_curPos;
	}

	uint64_t CKelmFile::read(void* dest, uint64_t bytes)
	{
		if (m_bDiskFileOpened)
		{
			int nRead = CFileUtils::ReadBytes(m_handle, dest, static_cast<int>(std::min<uint64_t>(bytes, INT32_MAX)));
			m_curPos += nRead;
			return static_cast<uint64_t>(nRead);
		}
		if (m_bEOF)
			return 0;
		uint64_t nCopy = bytes;
		// Reaching the end exactly already sets m_bEOF: with size 10 and position 6, reading 4
		// bytes copies all 4 and the next read returns 0. Asking for 8 there also copies 4.
		if (m_curPos + bytes >= m_size)
		{
			m_bEOF = true;
			nCopy = (m_size > m_curPos) ? m_size - m_curPos : 0;
		}
		if (nCopy > 0 && m_buffer != nullptr)
			memcpy(dest, m_buffer + m_curPos, static_cast<size_t>(nCopy));
		else
			nCopy = 0;
		m_curPos += bytes;
		return nCopy;
	}

	// In a buffer this also sets or clears m_bEOF, so moving back inside lets reading resume. A
	// negative offset becomes a huge unsigned value, -1 being the largest of all, and therefore
	// counts as past the end.
	void CKelmFile::seek(int offset)
	{
		if (m_bDiskFileOpened)
			fseek(m_handle.GetFile(), offset, SEEK_SET);
		else
			m_bEOF = static_cast<uint64_t>(static_cast<int64_t>(offset)) >= m_size;
		m_curPos = static_cast<uint64_t>(static_cast<int64_t>(offset));
	}

	void CKelmFile::seekRelative(int offset)
	{
		if (m_bDiskFileOpened)
		{
			fseek(m_handle.GetFile(), offset, SEEK_CUR);
			m_curPos += static_cast<int64_t>(offset);
		}
		else
		{
			// Moving back beyond the start wraps around: position 4 and offset -6 give a huge
			// value, so m_bEOF is set and read copies nothing.
			m_curPos += static_cast<int64_t>(offset);
			m_bEOF = m_curPos >= m_size;
		}
	}

	// Serves files being written; a buffer loaded for reading ignores the call and is moved with
	// seek or seekRelative. A memory position may lie past the end, where the next write fills the
	// gap.
	void CKelmFile::SetFilePointer(int lDistanceToMove, int dwMoveMethod)
	{
		if (m_bDiskFileOpened)
		{
			CFileUtils::SetFilePointer(m_handle, lDistanceToMove, dwMoveMethod);
			if (dwMoveMethod == 0)
				m_curPos = static_cast<uint64_t>(static_cast<int64_t>(lDistanceToMove));
			else if (dwMoveMethod == 1)
				m_curPos += static_cast<int64_t>(lDistanceToMove);
			else if (dwMoveMethod == 2)
				m_curPos = static_cast<uint64_t>(CFileUtils::GetFilePosition(m_handle));
		}
		else if (m_bMemoryFile)
		{
			StringBuilder* pBuilder = ToStringBuilder(this);
			if (dwMoveMethod == 0)
				m_curPos = static_cast<uint64_t>(static_cast<int64_t>(lDistanceToMove));
			else if (dwMoveMethod == 1)
				m_curPos += static_cast<int64_t>(lDistanceToMove);
			else if (dwMoveMethod == 2)
				m_curPos = pBuilder->size() - static_cast<int64_t>(lDistanceToMove);
		}
	}

	bool CKelmFile::SetEndOfFile()
	{
		if (m_bDiskFileOpened)
			return CFileUtils::SetEndOfFile(m_handle);
		if (m_bMemoryFile)
		{
			StringBuilder* pBuilder = ToStringBuilder(this);
			if (m_curPos < pBuilder->size())
				pBuilder->remove(static_cast<int>(m_curPos));
			m_size = pBuilder->size();
			// The builder's storage may have changed, so the pointer is fetched again; an empty
			// builder is shown as null.
			m_buffer = (m_size > 0) ? const_cast<char*>(pBuilder->c_str()) : nullptr;
			m_bEOF = true;
		}
		return false;
	}

	//
	// writing
	//

	int CKelmFile::write(const void* src, int bytes)
	{
		if (src == nullptr || bytes <= 0)
			return 0;
		if (m_bDiskFileOpened)
		{
			// a failed write keeps the file from replacing its target at close
			if (!m_pWriting->Write(src, static_cast<size_t>(bytes)))
				return 0;
			m_curPos += bytes;
			return bytes;
		}
		if (m_bMemoryFile)
		{
			StringBuilder* pBuilder = ToStringBuilder(this);
			// a position past the end is padded with zero bytes; one past 2 GB is refused
			if (m_curPos > static_cast<uint64_t>(INT32_MAX) - static_cast<uint64_t>(bytes))
				return 0;
			// With size 3 and position 5 two zero bytes are added, after which the position equals
			// the size and the data is appended. A position inside the content overwrites instead.
			while (pBuilder->size() < m_curPos)
				pBuilder->append('\0');
			if (m_curPos == pBuilder->size())
				pBuilder->append(static_cast<const char*>(src), static_cast<uint64_t>(bytes));
			else
				pBuilder->WriteAt(static_cast<int>(m_curPos), static_cast<const char*>(src), static_cast<uint64_t>(bytes));
			m_curPos += bytes;
			m_size = pBuilder->size();
			// Growing the builder may move its storage, so a pointer taken from getBuffer before
			// this write must not be used after it.
			m_buffer = const_cast<char*>(pBuilder->c_str());
			return bytes;
		}
		return 0;
	}

	int CKelmFile::WriteString(const std::string& sText)
	{
		return write(sText.data(), static_cast<int>(sText.size()));
	}

	int CKelmFile::WriteString(const char* sText, int nSize)
	{
		if (sText == nullptr)
			return 0;
		// Zero or a negative size asks for the length to be measured, so sText must then end in
		// NUL.
		if (nSize <= 0)
			nSize = static_cast<int>(strlen(sText));
		return write(sText, nSize);
	}

	int CKelmFile::WriteFormated(const char* zFormat, ...)
	{
		char buf[1024];
		va_list args;
		va_start(args, zFormat);
		// vsnprintf stops at the buffer's size, so at most 1023 characters of the formatted text
		// are written.
		int n = vsnprintf(buf, sizeof(buf), zFormat, args);
		va_end(args);
		if (n < 0)
			return 0;
		return WriteString(buf);
	}

	//
	// last-modified time and compression
	//

	bool CKelmFile::SetLastModifiedTime(uint32_t lastWriteTime)
	{
		if (m_lastModifiedTime == lastWriteTime)
			return false;
		m_lastModifiedTime = lastWriteTime;
		return true;
	}

	bool CKelmFile::WriteLastModifiedTime(uint32_t lastWriteTime)
	{
		m_lastModifiedTime = lastWriteTime;
		if (lastWriteTime == 0 || !m_bDiskFileOpened)
			return false;
		time_t t = 0;
		dosdatetime2filetime(static_cast<uint16_t>(lastWriteTime >> 16), static_cast<uint16_t>(lastWriteTime & 0xFFFF), &t);
		bool bResult = CFileUtils::WriteLastModifiedTimeToDisk(m_handle, m_pWriting->GetTargetPath(), t);
		// Writes after this point and the replacement in close can change the time again, so close
		// sets it once more after the commit.
		if (bResult)
			m_bRestoreLastModifiedTimeAfterClose = true;
		return bResult;
	}

	bool CKelmFile::Decompress()
	{
		if (!m_bIsCompressed || m_uncompressed_size == 0 || m_bEOF)
			return true;
		m_bIsCompressed = false;
		char* pNew = new (std::nothrow) char[static_cast<size_t>(m_uncompressed_size) + 1];
		// CZipArchive takes 32-bit sizes, so larger ones are refused before the casts could
		// shorten them.
		if (pNew == nullptr || m_uncompressed_size > UINT32_MAX || m_size > UINT32_MAX
			|| !CZipArchive::Decompress(m_buffer, static_cast<uint32_t>(m_size), pNew, static_cast<uint32_t>(m_uncompressed_size)))
		{
			delete[] pNew;
			CLogger::GetSingleton().WriteFormated("warning: unable to Decompress file \n");
			return false;
		}
		pNew[m_uncompressed_size] = '\0';
		// The packed bytes are freed only after unpacking worked; until then m_buffer still holds
		// them.
		if (m_bOwnBuffer)
			delete[] m_buffer;
		m_buffer = pNew;
		m_bOwnBuffer = true;
		m_size = m_uncompressed_size;
		m_curPos = 0;
		m_curBits = 0;
		m_nBitPos = 0;
		return true;
	}

	//
	// existence
	//

	bool CKelmFile::DoesFileExist(const char* filename, bool bSearchZipFiles, bool bUseSearchPath)
	{
		if (filename == nullptr)
			return false;
		uint32_t dwWhere = SOURCE_DISK;
		if (bSearchZipFiles)
			dwWhere |= SOURCE_ARCHIVES;
		if (bUseSearchPath)
			dwWhere |= SOURCE_SEARCH_PATHS;
		return DoesFileExist2(filename, dwWhere) != 0;
	}

	// Returns the flag of the place where the file was found, or 0. SOURCE_SEARCH_PATHS is added
	// when a search path led to it, so a hit there gives SOURCE_DISK | SOURCE_SEARCH_PATHS. The
	// search bit is removed before the recursion, which therefore goes one level deep.
	uint32_t CKelmFile::DoesFileExist2(const char* filename, uint32_t dwWhereToSearch, std::string* pDiskFilePath)
	{
		if (filename == nullptr)
			return 0;
		if (dwWhereToSearch & SOURCE_SEARCH_PATHS)
		{
			dwWhereToSearch &= ~static_cast<uint32_t>(SOURCE_SEARCH_PATHS);
			CFileManager* pManager = CFileManager::GetInstance();
			if (pManager->HasSearchPaths() && filename[0] != '\\' && filename[0] != '/')
			{
				if (dwWhereToSearch != 0)
				{
					uint32_t nResult = DoesFileExist2(filename, dwWhereToSearch, pDiskFilePath);
					if (nResult != 0)
						return nResult;
				}
				auto pSearchPaths = pManager->GetSearchPathList();
				for (const auto& searchPath : *pSearchPaths)
				{
					// The two parts are joined as they stand, so a search path has to end in a
					// separator: "data/" and "a.txt" give "data/a.txt".
					std::string path = searchPath.first + filename;
					uint32_t nResult = DoesFileExist2(path.c_str(), SOURCE_DISK, pDiskFilePath);
					if (nResult != 0)
						return nResult | SOURCE_SEARCH_PATHS;
				}
				return 0;
			}
			if (dwWhereToSearch == 0)
				return 0;
		}

		std::string path = CanonicalPath(filename);
		bool bDisk = (dwWhereToSearch & SOURCE_DISK) != 0;
		bool bArchives = (dwWhereToSearch & SOURCE_ARCHIVES) != 0;
		if (bDisk && !bArchives)
		{
			if (CFileUtils::FileExist2(path, pDiskFilePath))
				return SOURCE_DISK;
		}
		else
		{
			if (bDisk && m_nDiskFilePriority >= 0 && CFileUtils::FileExist2(path, pDiskFilePath))
				return SOURCE_DISK;
			if (bArchives && CFileManager::GetInstance()->DoesFileExist(path.c_str()))
				return SOURCE_ARCHIVES;
			if (bDisk && m_nDiskFilePriority < 0 && CFileUtils::FileExist2(path, pDiskFilePath))
				return SOURCE_DISK;
		}
		if ((dwWhereToSearch & SOURCE_RESOURCES) && CFileUtils::DoesResFileExist(filename))
			return SOURCE_RESOURCES;
		return 0;
	}

	int CKelmFile::GetDiskFilePriority() { return m_nDiskFilePriority; }
	void CKelmFile::SetDiskFilePriority(int nPriority) { m_nDiskFilePriority = nPriority; }

	//
	// whole-file operations
	//

	uint32_t CKelmFile::CRC32(const char* filename)
	{
		CKelmFile file(filename);
		if (file.isEof())
			return 0;
		uLong crc = crc32(0L, Z_NULL, 0);
		const unsigned char* p = reinterpret_cast<const unsigned char*>(file.getBuffer());
		uint64_t nLeft = file.getSize();
		while (nLeft > 0)
		{
			// zlib takes the length as an unsigned int, so large buffers go in pieces of at most 1
			// GiB. The running value carries over: 2.5 GiB takes three calls and gives the same
			// sum as one pass.
			uInt nChunk = static_cast<uInt>(std::min<uint64_t>(nLeft, 1u << 30));
			crc = crc32(crc, p, nChunk);
			p += nChunk;
			nLeft -= nChunk;
		}
		return static_cast<uint32_t>(crc);
	}

	bool CKelmFile::BackupFile(const char* filename)
	{
		if (filename == nullptr)
			return false;
		CKelmFile file(filename);
		if (file.isEof())
			return false;
		CKelmFile backup;
		std::string backupName = std::string(filename) + ".bak";
		if (!backup.CreateNewFile(backupName.c_str(), true))
			return false;
		if (file.getBuffer() != nullptr && file.getSize() > 0)
			backup.write(file.getBuffer(), static_cast<int>(file.getSize()));
		// An earlier backup stays in place until this close replaces it, so the result here
		// decides whether the backup exists.
		return backup.close();
	}

	bool CKelmFile::UnzipMemToFile(const char* buffer, int nSize, const char* destFilename, bool bAutoMakeFilePath)
	{
		if (buffer == nullptr || nSize <= 0 || destFilename == nullptr)
			return false;
		CZipArchive archive;
		if (!archive.OpenMemFile(const_cast<char*>(buffer), static_cast<uint32_t>(nSize), false))
		{
			CLogger::GetSingleton().WriteFormated("warning: no file in the downloaded asset file %s\n", destFilename);
			return false;
		}
		int nCount = archive.GetFileCount();
		for (int i = 0; i < nCount; ++i)
		{
			const SZipFileEntry* pEntry = archive.GetEntry(i);
			// Entries without content, such as folders, are passed over. The first one with bytes
			// is written to destFilename, whatever its own name, and the function returns without
			// looking at the rest.
			if (pEntry == nullptr || pEntry->uncompressedSize == 0)
				continue;
			FileHandle handle;
			handle.SetIndex(i);
			handle.m_pArchive = &archive;
			uint32_t nEntrySize = archive.GetFileSize(handle);
			char* pData = new (std::nothrow) char[static_cast<size_t>(nEntrySize) + 1];
			if (pData == nullptr)
				return false;
			uint32_t nRead = 0;
			uint32_t nTime = 0;
			if (!archive.ReadFile(handle, pData, nEntrySize, nRead, nTime))
			{
				delete[] pData;
				return false;
			}
			CKelmFile file;
			// The file is created only after the entry was read, so a damaged archive leaves an
			// existing target as it was.
			if (!file.CreateNewFile(destFilename, bAutoMakeFilePath))
			{
				delete[] pData;
				CLogger::GetSingleton().WriteFormated("warning: failed creating file %s for saving cached asset file.\n", destFilename);
				return false;
			}
			file.write(pData, static_cast<int>(std::min(nRead, nEntrySize)));
			delete[] pData;
			return file.close();
		}
		CLogger::GetSingleton().WriteFormated("warning: no file in the downloaded asset file %s\n", destFilename);
		return false;
	}

	bool CKelmFile::ExtractFileToDisk(const std::string& filename, bool bReplace)
	{
		std::string path = filename;
		std::replace(path.begin(), path.end(), '\\', '/');
		return CFileUtils::SaveBufferToFile(path, bReplace, getBuffer(), static_cast<uint32_t>(getSize()));
	}

	// The switch is shared by all CKelmFile objects, and OpenFileDirect looks at it on each
	// successful read from disk or archives.
	void CKelmFile::SetExtractFileProperty(bool bExtractFile) { m_bExtractFileToDisk = bExtractFile; }
	bool CKelmFile::GetExtractFileProperty() { return m_bExtractFileToDisk; }
}
