#pragma once
#include <cstdint>
#include <cstdio>

namespace KelmEngine
{
	class CArchive;

	/** A file open on the disk, or an entry open inside an archive.
	* For a disk file the file field holds the C stream; for a memory file of CKelmFile it
	* holds the string builder; for an archive entry its low 32 bits hold the entry's index
	* in the archive's sorted table (-1, all 32 bits set, marks a closed handle). */
	struct FileHandle
	{
		FileHandle() = default;
		explicit FileHandle(FILE* pFile) : m_pVoidPtr(pFile) {}

		/** true when the file field is not null */
		bool IsValid() const { return m_pVoidPtr != nullptr; }

		FILE* GetFile() const { return static_cast<FILE*>(m_pVoidPtr); }
		void SetFile(FILE* pFile) { m_pVoidPtr = pFile; }

		void* GetPointer() const { return m_pVoidPtr; }
		void SetPointer(void* p) { m_pVoidPtr = p; }

		/** the archive entry index kept in the low 32 bits of the file field */
		int32_t GetIndex() const { return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(m_pVoidPtr))); }
		void SetIndex(int32_t index) { m_pVoidPtr = reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(index))); }

		void* m_pVoidPtr = nullptr;
		CArchive* m_pArchive = nullptr;
	};
}
