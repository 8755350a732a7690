#pragma once
// Helpers of the file-layer tests: a unique temporary folder per test, small
// file writers, and a zip builder for archives with stored entries.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include "io/FileManager.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"

namespace KelmFileTest
{
	namespace fs = std::filesystem;

	/** a fresh folder under /tmp, removed with everything in it when the object dies */
	class TempFolder
	{
	public:
		TempFolder()
		{
			const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
			std::string name = std::string("kelm_io_") + std::to_string(getpid()) + "_" + (info ? info->name() : "env") + "_XXXXXX";
			for (char& c : name)
			{
				if (c == '/')
					c = '_';
			}
			std::string templ = "/tmp/" + name;
			std::vector<char> buf(templ.begin(), templ.end());
			buf.push_back('\0');
			char* dir = mkdtemp(buf.data());
			m_path = dir ? dir : "/tmp";
			m_path += '/';
		}
		~TempFolder()
		{
			std::error_code ec;
			if (m_path != "/tmp/")
				fs::remove_all(m_path, ec);
		}
		TempFolder(const TempFolder&) = delete;
		TempFolder& operator=(const TempFolder&) = delete;

		/** the folder, ending with '/' */
		const std::string& Path() const { return m_path; }
		std::string operator/(const std::string& name) const { return m_path + name; }

	private:
		std::string m_path;
	};

	inline void WriteFile(const std::string& path, const std::string& content)
	{
		fs::create_directories(fs::path(path).parent_path());
		std::ofstream out(path, std::ios::binary);
		out.write(content.data(), static_cast<std::streamsize>(content.size()));
	}

	inline std::string ReadFile(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}

	inline std::string FileText(KelmEngine::CKelmFile& file)
	{
		if (file.getBuffer() == nullptr)
			return std::string();
		return std::string(file.getBuffer(), static_cast<size_t>(file.getSize()));
	}

	/** raw deflate (no zlib header), as zip entries hold it */
	inline std::string RawDeflate(const std::string& text)
	{
		std::string out(compressBound(static_cast<uLong>(text.size())) + 64, '\0');
		z_stream zs{};
		deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
		zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
		zs.avail_in = static_cast<uInt>(text.size());
		zs.next_out = reinterpret_cast<Bytef*>(out.data());
		zs.avail_out = static_cast<uInt>(out.size());
		deflate(&zs, Z_FINISH);
		out.resize(zs.total_out);
		deflateEnd(&zs);
		return out;
	}

	/** writes a zip archive; entries are stored, or deflated when bDeflate is set */
	inline void WriteStoredZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries, bool bDeflate = false)
	{
		std::string out;
		auto u16 = [&out](uint32_t v) { out += static_cast<char>(v & 0xFF); out += static_cast<char>((v >> 8) & 0xFF); };
		auto u32 = [&](uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); };
		std::vector<uint32_t> offsets;
		const uint32_t dosTime = (12u << 11) | (30u << 5);                 // 12:30:00
		const uint32_t dosDate = ((2021u - 1980u) << 9) | (3u << 5) | 14u; // 2021-03-14
		const uint32_t method = bDeflate ? 8u : 0u;
		std::vector<std::string> stored;
		for (const auto& e : entries)
			stored.push_back(bDeflate ? RawDeflate(e.second) : e.second);
		for (size_t i = 0; i < entries.size(); ++i)
		{
			const auto& e = entries[i];
			offsets.push_back(static_cast<uint32_t>(out.size()));
			u32(0x04034B50); u16(20); u16(0); u16(method); u16(dosTime); u16(dosDate);
			u32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.second.data()), static_cast<uInt>(e.second.size()))));
			u32(static_cast<uint32_t>(stored[i].size())); u32(static_cast<uint32_t>(e.second.size()));
			u16(static_cast<uint32_t>(e.first.size())); u16(0);
			out += e.first;
			out += stored[i];
		}
		uint32_t cdStart = static_cast<uint32_t>(out.size());
		for (size_t i = 0; i < entries.size(); ++i)
		{
			const auto& e = entries[i];
			u32(0x02014B50); u16(20); u16(20); u16(0); u16(method); u16(dosTime); u16(dosDate);
			u32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(e.second.data()), static_cast<uInt>(e.second.size()))));
			u32(static_cast<uint32_t>(stored[i].size())); u32(static_cast<uint32_t>(e.second.size()));
			u16(static_cast<uint32_t>(e.first.size())); u16(0); u16(0); u16(0); u16(0); u32(0); u32(offsets[i]);
			out += e.first;
		}
		uint32_t cdSize = static_cast<uint32_t>(out.size()) - cdStart;
		u32(0x06054B50); u16(0); u16(0); u16(static_cast<uint32_t>(entries.size())); u16(static_cast<uint32_t>(entries.size()));
		u32(cdSize); u32(cdStart); u16(0);
		WriteFile(path, out);
	}

	/** the DOS date and time of the entries that WriteStoredZip writes */
	inline uint32_t StoredZipDosTime()
	{
		const uint32_t dosTime = (12u << 11) | (30u << 5);
		const uint32_t dosDate = ((2021u - 1980u) << 9) | (3u << 5) | 14u;
		return (dosDate << 16) | dosTime;
	}

	/** Every test runs with its own writable folder and a clean file layer: no development
	* folder, no search paths, no mounted archives, default class-wide settings. */
	class FileLayerTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			m_writable = std::make_unique<TempFolder>();
			KelmEngine::CFileUtils::SetWritablePath(m_writable->Path());
			ResetLayer();
		}
		void TearDown() override
		{
			ResetLayer();
			// park the writable folder somewhere that outlives this test's folder
			KelmEngine::CFileUtils::SetWritablePath("/tmp/");
			m_writable.reset();
		}
		static void ResetLayer()
		{
			using namespace KelmEngine;
			CFileUtils::SetDevDirectory("");
			CFileManager* pManager = CFileManager::GetInstance();
			pManager->ClearAllSearchPath();
			for (const auto& path : m_mounted)
				pManager->CloseArchive(path);
			m_mounted.clear();
			CKelmFile::SetDiskFilePriority(0);
			CKelmFile::SetExtractFileProperty(false);
		}

		/** mounts an archive and closes it when the test ends */
		bool Mount(const std::string& path, const std::string& rootDir = std::string())
		{
			m_mounted.push_back(path);
			return KelmEngine::CFileManager::GetInstance()->OpenArchiveEx(path, rootDir);
		}

		/** the test's writable folder followed by the name */
		std::string W(const std::string& name) const { return m_writable->Path() + name; }
		const std::string& Writable() const { return m_writable->Path(); }

		std::unique_ptr<TempFolder> m_writable;
		static inline std::vector<std::string> m_mounted;
	};
}
