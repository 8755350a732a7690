#pragma once
#include <cstdint>
#include <cstddef>

namespace KelmEngine
{
	/** An owned byte buffer with a 64-bit size, in which the disk layer returns whole
	* files and embedded resources. Bytes are freed with array delete. A buffer handed
	* out by the resource table is borrowed: its receiver calls ReleaseOwnership before
	* the FileData dies. */
	class FileData
	{
	public:
		FileData() = default;
		FileData(const FileData& other);
		FileData(FileData&& other) noexcept;
		~FileData();

		FileData& operator=(const FileData& other);
		FileData& operator=(FileData&& other) noexcept;

		/** takes the other's bytes and leaves it empty */
		void move(FileData& other) noexcept;
		/** frees the held bytes and copies the given ones (a size of 0 leaves it empty) */
		void copy(const char* bytes, uint64_t size);
		/** frees the bytes */
		void Clear();

		bool isNull() const { return m_bytes == nullptr || m_size == 0; }
		char* GetBytes() const { return m_bytes; }
		uint64_t GetSize() const { return m_size; }

		/** takes over a buffer without freeing the one held */
		void SetOwnBuffer(char* bytes, uint64_t size)
		{
			m_bytes = bytes;
			m_size = size;
		}
		/** forgets the buffer without freeing it; the caller becomes its owner */
		void ReleaseOwnership()
		{
			m_bytes = nullptr;
			m_size = 0;
		}

		static const FileData Null;

	private:
		char* m_bytes = nullptr;
		uint64_t m_size = 0;
	};
}
