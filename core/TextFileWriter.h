#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace KelmEngine
{
	/** A text file open for writing, as the reflection's printers need it (the
	* attribute manual, object field listings). The file layer registers a
	* factory that opens files through the file object; until then files are
	* created on disk, relative names under the writable folder. */
	class ITextFileWriter
	{
	public:
		typedef std::unique_ptr<ITextFileWriter> (*Factory)(const std::string& sFileName);

		virtual ~ITextFileWriter() = default;

		/** Writes the bytes; false when they could not be written. */
		virtual bool Write(const void* pData, size_t nSize) = 0;

		void WriteString(const std::string& text) { Write(text.data(), text.size()); }
		void WriteString(const char* text);
		void WriteFormated(const char* zFormat, ...) __attribute__((format(printf, 2, 3)));

		/** Creates (or empties) the file, making its folders; null when it cannot be created. */
		static std::unique_ptr<ITextFileWriter> CreateNewFile(const std::string& sFileName);
		/** Registers the factory behind CreateNewFile; null restores the disk default. */
		static void SetFactory(Factory factory);
	};
}
