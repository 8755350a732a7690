/*
 * Opens text files for writing and formats text into them. CreateNewFile asks the registered
 * factory, or the disk default without one, and the string and printf-style helpers all end in the
 * virtual Write of the writer it returned.
 */
#include "core/TextFileWriter.h"
#include "util/PathServices.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		ITextFileWriter::Factory g_factory = nullptr;

		class CDiskTextFileWriter : public ITextFileWriter
		{
		public:
			explicit CDiskTextFileWriter(FILE* pFile) : m_pFile(pFile) {}
			// The writer owns the handle and closes it unchecked, so it must be built on an open
			// file.
			~CDiskTextFileWriter() override { fclose(m_pFile); }
			bool Write(const void* pData, size_t nSize) override
			{
				return nSize == 0 || fwrite(pData, 1, nSize, m_pFile) == nSize;
			}

		private:
			FILE* m_pFile;
		};

		std::unique_ptr<ITextFileWriter> CreateDiskFile(const std::string& sFileName)
		{
			if (sFileName.empty())
				return nullptr;
			std::string sPath = sFileName;
			for (char& c : sPath)
			{
				if (c == '\\')
					c = '/';
			}
			IPathServices* pPaths = GetPathServices();
			// The two parts are joined without a separator, so the writable path has to end with
			// one.
			if (!pPaths->IsAbsolutePath(sPath))
				sPath = pPaths->GetWritablePath() + sPath;
			std::error_code ec;
			std::filesystem::path parent = std::filesystem::path(sPath).parent_path();
			// The error code keeps a failure from throwing; a missing folder then shows up as a
			// failed fopen and a null result.
			if (!parent.empty())
				std::filesystem::create_directories(parent, ec);
			FILE* pFile = fopen(sPath.c_str(), "wb");
			if (!pFile)
				return nullptr;
			return std::make_unique<CDiskTextFileWriter>(pFile);
		}
	}

	void ITextFileWriter::WriteString(const char* text)
	{
		if (text)
			Write(text, strlen(text));
	}

	void ITextFileWriter::WriteFormated(const char* zFormat, ...)
	{
		char buf[1024];
		va_list args;
		va_start(args, zFormat);
		int n = vsnprintf(buf, sizeof(buf), zFormat, args);
		va_end(args);
		if (n < 0)
			return;
		if ((size_t)n < sizeof(buf))
		{
			Write(buf, (size_t)n);
			return;
		}
		std::vector<char> big((size_t)n + 1);
		// The first vsnprintf used up the argument list, so it is started again. A result of 1023
		// characters still fits buf; 1024 needs this second pass with 1025 bytes.
		va_start(args, zFormat);
		vsnprintf(big.data(), big.size(), zFormat, args);
		va_end(args);
		Write(big.data(), (size_t)n);
	}

	std::unique_ptr<ITextFileWriter> ITextFileWriter::CreateNewFile(const std::string& sFileName)
	{
		if (g_factory)
			return g_factory(sFileName);
		return CreateDiskFile(sFileName);
	}

	void ITextFileWriter::SetFactory(Factory factory)
	{
		g_factory = factory;
	}
}
