#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace KelmEngine
{
	/** Random-access read stream through which the archive reader reads an archive file.
	* Sizes and counts are 32-bit: archive files are kept below 1,000,000,000 bytes. */
	class IReadFile
	{
	public:
		virtual ~IReadFile() = default;
		/** reads up to sizeToRead bytes; returns the count read */
		virtual uint32_t read(void* buffer, uint32_t sizeToRead) = 0;
		/** relativeMovement false: to the position from the start; true: forward by it */
		virtual bool seek(uint32_t finalPos, bool relativeMovement = false) = 0;
		virtual uint32_t getSize() = 0;
		virtual bool isOpen() = 0;
		virtual uint64_t getPos() = 0;
		virtual const char* getFileName() = 0;
		/** the memory stream deletes itself; disk streams do nothing */
		virtual void release() {}
	};

	/** A disk file opened for binary reading. The name is sought on disk, under the
	* development folder and through the search paths; files of 1,000,000,000 bytes or
	* more are not opened. */
	class CReadFile : public IReadFile
	{
	public:
		explicit CReadFile(const std::string& fileName);
		~CReadFile() override;
		CReadFile(const CReadFile&) = delete;
		CReadFile& operator=(const CReadFile&) = delete;

		uint32_t read(void* buffer, uint32_t sizeToRead) override;
		bool seek(uint32_t finalPos, bool relativeMovement = false) override;
		uint32_t getSize() override { return m_FileSize; }
		bool isOpen() override { return m_pFile != nullptr; }
		uint64_t getPos() override;
		const char* getFileName() override { return m_Filename.c_str(); }

	protected:
		void openFile();

		std::string m_Filename;
		FILE* m_pFile = nullptr;
		uint32_t m_FileSize = 0;
	};

	/** The desktop platform's disk stream; behaves as CReadFile. */
	class CReadFileBoost : public CReadFile
	{
	public:
		explicit CReadFileBoost(const std::string& fileName) : CReadFile(fileName) {}
	};

	/** A read stream over a block of memory. Positions count in the coordinates of the
	* source the block was cut from: a block read from offset 100 of a stream starts at
	* position 100. Reads are all or nothing. */
	class CMemReadFile : public IReadFile
	{
	public:
		CMemReadFile();
		/** reads the next size bytes of source into an owned block and leaves the source's position as it was */
		CMemReadFile(IReadFile* pSourceFile, uint32_t size);
		/** a stream over the block; it frees the block with array delete when deleteWhenDone is true */
		CMemReadFile(uint8_t* buffer, uint32_t size, bool deleteWhenDone = true);
		/** the whole file of that name, found with the default search of CKelmFile */
		explicit CMemReadFile(const char* filename);
		~CMemReadFile() override;
		CMemReadFile(const CMemReadFile&) = delete;
		CMemReadFile& operator=(const CMemReadFile&) = delete;

		uint32_t read(void* buffer, uint32_t sizeToRead) override;
		bool seek(uint32_t finalPos, bool relativeMovement = false) override;
		uint32_t getSize() override { return static_cast<uint32_t>(m_nEndPos - m_nStartPos); }
		bool isOpen() override { return m_buffer != nullptr; }
		uint64_t getPos() override { return m_curPos; }
		const char* getFileName() override { return "MemReadFile"; }
		void release() override { delete this; }

		void Unload();
		/** the bytes at the current position, or null */
		uint8_t* getBuffer();

	private:
		int32_t m_nStartPos = 0;
		int32_t m_nEndPos = 0;
		uint32_t m_curPos = 0;
		uint8_t* m_buffer = nullptr;
		bool m_bOwnBuffer = true;
	};
}
