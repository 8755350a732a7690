/*
 * Implements the buffer's ownership: copying allocates anew, while moving passes the pointer on
 * and empties the source.
 */
#include "io/FileData.h"

#include <cstring>

namespace KelmEngine
{
	const FileData FileData::Null;

	FileData::FileData(const FileData& other)
	{
		copy(other.m_bytes, other.m_size);
	}

	FileData::FileData(FileData&& other) noexcept
	{
		move(other);
	}

	FileData::~FileData()
	{
		Clear();
	}

	FileData& FileData::operator=(const FileData& other)
	{
		if (this != &other)
			copy(other.m_bytes, other.m_size);
		return *this;
	}

	FileData& FileData::operator=(FileData&& other) noexcept
	{
		if (this != &other)
		{
			// move overwrites the pointer without freeing, so the held bytes must go first.
			Clear();
			move(other);
		}
		return *this;
	}

	void FileData::move(FileData& other) noexcept
	{
		m_bytes = other.m_bytes;
		m_size = other.m_size;
		other.m_bytes = nullptr;
		other.m_size = 0;
	}

	void FileData::copy(const char* bytes, uint64_t size)
	{
		// Frees before it reads, so the given bytes must not lie in the held buffer.
		Clear();
		if (bytes != nullptr && size > 0)
		{
			m_bytes = new char[size];
			memcpy(m_bytes, bytes, size);
			m_size = size;
		}
	}

	void FileData::Clear()
	{
		delete[] m_bytes;
		m_bytes = nullptr;
		m_size = 0;
	}
}
