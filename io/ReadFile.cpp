/*
 * Gives the archive reader two interchangeable streams, one over a disk file and one over a block
 * of memory. The disk stream measures its file once while opening, and its later calls go straight
 * to the C stream. The memory stream keeps start, end and current position in the source's
 * coordinates and subtracts the start whenever it touches the block. Both report a failed open
 * through isOpen, as the constructors return nothing.
 */
#include "io/ReadFile.h"
#include "io/KelmFile.h"
#include "io/PathResolver.h"

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** disk streams refuse files of this size or more */
		const long MAX_STREAM_FILE_SIZE = 1000000000L;
	}

	CReadFile::CReadFile(const std::string& fileName)
		: m_Filename(fileName)
	{
		openFile();
	}

	CReadFile::~CReadFile()
	{
		if (m_pFile != nullptr)
			fclose(m_pFile);
	}

	void CReadFile::openFile()
	{
		if (m_Filename.empty())
			return;
		std::string diskPath;
		// When the search finds nothing or gives no disk path, the name is tried as given, so the
		// resolver still has the last word on it.
		if (CKelmFile::DoesFileExist2(m_Filename.c_str(), SOURCE_DISK | SOURCE_SEARCH_PATHS, &diskPath) == 0 || diskPath.empty())
			diskPath = m_Filename;
		// opened through the resolver: in sandbox mode only beneath the allowed folders
		CFileDescriptor fd = CPathResolver::OpenForReading(diskPath, O_RDONLY);
		m_pFile = fd.IsOpen() ? fdopen(fd.Get(), "rb") : nullptr;
		if (m_pFile == nullptr)
			return;
		// Let go only after fdopen succeeded: from here fclose closes the descriptor, and two
		// owners would close it twice. On failure fd keeps it.
		fd.Release();
		if (fseek(m_pFile, 0, SEEK_END) != 0)
		{
			fclose(m_pFile);
			m_pFile = nullptr;
			return;
		}
		long nSize = ftell(m_pFile);
		if (nSize < 0 || nSize > MAX_STREAM_FILE_SIZE)
		{
			m_FileSize = 0;
			fclose(m_pFile);
			m_pFile = nullptr;
			return;
		}
		m_FileSize = static_cast<uint32_t>(nSize);
		// Measuring left the position at the end; without this the first read would return 0
		// bytes.
		fseek(m_pFile, 0, SEEK_SET);
	}

	uint32_t CReadFile::read(void* buffer, uint32_t sizeToRead)
	{
		if (m_pFile == nullptr)
			return 0;
		return static_cast<uint32_t>(fread(buffer, 1, sizeToRead, m_pFile));
	}

	bool CReadFile::seek(uint32_t finalPos, bool relativeMovement)
	{
		if (m_pFile == nullptr)
			return false;
		return fseek(m_pFile, static_cast<long>(finalPos), relativeMovement ? SEEK_CUR : SEEK_SET) == 0;
	}

	uint64_t CReadFile::getPos()
	{
		if (m_pFile == nullptr)
			return 0;
		long nPos = ftell(m_pFile);
		return nPos < 0 ? 0 : static_cast<uint64_t>(nPos);
	}

	//
	// memory stream
	//

	CMemReadFile::CMemReadFile() = default;

	CMemReadFile::CMemReadFile(IReadFile* pSourceFile, uint32_t size)
	{
		if (pSourceFile == nullptr)
			return;
		m_nStartPos = static_cast<int32_t>(pSourceFile->getPos());
		m_curPos = static_cast<uint32_t>(m_nStartPos);
		m_nEndPos = m_nStartPos + static_cast<int32_t>(size);
		// At least one byte is allocated, so an empty block still has a non-null buffer and counts
		// as open.
		m_buffer = new uint8_t[size > 0 ? size : 1];
		m_bOwnBuffer = true;
		// A short read empties the stream and leaves the source where the read ended; only a full
		// read puts its position back.
		if (pSourceFile->read(m_buffer, size) == size)
			pSourceFile->seek(static_cast<uint32_t>(m_nStartPos), false);
		else
			Unload();
	}

	CMemReadFile::CMemReadFile(uint8_t* buffer, uint32_t size, bool deleteWhenDone)
		: m_bOwnBuffer(deleteWhenDone)
	{
		if (buffer != nullptr)
		{
			m_buffer = buffer;
			m_nEndPos = static_cast<int32_t>(size);
		}
	}

	CMemReadFile::CMemReadFile(const char* filename)
	{
		CKelmFile file(filename);
		if (!file.isEof() && file.getBuffer() != nullptr)
		{
			m_buffer = reinterpret_cast<uint8_t*>(file.getBuffer());
			m_nEndPos = static_cast<int32_t>(file.getSize());
			m_bOwnBuffer = file.IsBufferOwner();
			// The flag is copied before ownership is given up, so the block has one owner: this
			// stream, which frees it in Unload.
			if (m_bOwnBuffer)
				file.GiveupBufferOwnership();
		}
	}

	CMemReadFile::~CMemReadFile()
	{
		Unload();
	}

	void CMemReadFile::Unload()
	{
		m_nStartPos = 0;
		m_nEndPos = 0;
		m_curPos = 0;
		if (m_bOwnBuffer)
			delete[] m_buffer;
		m_buffer = nullptr;
	}

	uint8_t* CMemReadFile::getBuffer()
	{
		// seek accepts positions before the block, so this is checked here. For a block of 50
		// bytes cut at 100, position 120 gives m_buffer + 20, while position 40 gives null.
		if (m_buffer == nullptr || static_cast<int64_t>(m_curPos) < m_nStartPos)
			return nullptr;
		return m_buffer + (m_curPos - static_cast<uint32_t>(m_nStartPos));
	}

	uint32_t CMemReadFile::read(void* buffer, uint32_t sizeToRead)
	{
		if (m_buffer == nullptr || static_cast<int64_t>(m_curPos) < m_nStartPos)
			return 0;
		// The sum is taken in 64 bits so that a huge sizeToRead cannot wrap past the test. A
		// refused read leaves the position unchanged.
		if (static_cast<int64_t>(m_curPos) + sizeToRead > m_nEndPos)
			return 0;
		memcpy(buffer, m_buffer + (m_curPos - static_cast<uint32_t>(m_nStartPos)), sizeToRead);
		m_curPos += sizeToRead;
		return sizeToRead;
	}

	bool CMemReadFile::seek(uint32_t finalPos, bool relativeMovement)
	{
		if (m_buffer == nullptr)
			return false;
		int64_t nNewPos = relativeMovement ? static_cast<int64_t>(m_curPos) + finalPos : static_cast<int64_t>(finalPos);
		// The end itself is a valid position, where only a read of 0 bytes succeeds.
		if (nNewPos > m_nEndPos)
			return false;
		m_curPos = static_cast<uint32_t>(nNewPos);
		return true;
	}
}
