/*
 * Builds little-endian zip images byte by byte and gives the archive tests a scratch folder and a
 * view of the log. RawEntry and RawZipOptions carry the real content plus optional lies; BuildZip
 * writes the local headers with their data, then the central directory, then the end record,
 * through Put16 and Put32. LogCapture reads the singleton logger from the position noted at its
 * construction, so it has to be created before the action whose messages are wanted.
 * LogEnvironment points that logger at a file for the whole run.
 */
#pragma once
// Helpers of the archive tests: a per-test temporary folder, a log capture
// and a builder of zip files whose every field can be falsified.

#include "io/archive/ZipWriter.h"
#include "util/Logger.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ArchiveTest
{
inline std::string MakeTempDir(const std::string& tag)
{
	const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
	std::string suffix = info ? std::string(info->test_suite_name()) + "_" + info->name() : std::string("x");
	// Names of parameterized tests contain slashes, as in Packages/HostilePackageTest, which would
	// turn one folder into nested ones.
	for (char& c : suffix)
		if (c == '/')
			c = '_';
	const std::string name = "/tmp/kelm_ioarchive_" + std::to_string(getpid()) + "_" + tag + "_" + suffix;
	// Process ids can come round again, so leftovers under the same name are cleared before the
	// folder is made.
	std::filesystem::remove_all(name);
	std::filesystem::create_directories(name);
	return name + "/";
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
	std::filesystem::create_directories(std::filesystem::path(path).parent_path());
	std::ofstream f(path, std::ios::binary);
	f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path)
{
	// A path that cannot be opened gives an empty string, the same result as an empty file.
	std::ifstream f(path, std::ios::binary);
	std::stringstream ss;
	ss << f.rdbuf();
	return ss.str();
}

/// Text appended to the application log while the object lives.
class LogCapture
{
public:
	LogCapture() : m_start(KelmEngine::CLogger::GetSingleton().GetPos()) {}
	std::string Text() const
	{
		const char* s = KelmEngine::CLogger::GetSingleton().GetLog(m_start, -1);
		return s ? std::string(s) : std::string();
	}
	bool Contains(const std::string& needle) const { return Text().find(needle) != std::string::npos; }

private:
	int m_start;
};

/// Sets the log file of the test binary once.
class LogEnvironment : public ::testing::Environment
{
public:
	void SetUp() override
	{
		m_dir = "/tmp/kelm_ioarchive_log_" + std::to_string(getpid());
		std::filesystem::create_directories(m_dir);
		KelmEngine::CLogger::GetSingleton().SetLogFile(m_dir + "/log.txt");
		KelmEngine::CLogger::GetSingleton().SetForceFlush(true);
	}
	void TearDown() override
	{
		// The log is closed first so that the logger holds no open file in the folder being
		// deleted.
		KelmEngine::CLogger::GetSingleton().CloseLog();
		std::filesystem::remove_all(m_dir);
	}

private:
	std::string m_dir;
};

inline void Put16(std::string& s, uint32_t v)
{
	// Keeps the low 16 bits, low byte first: 0x12345 is written as 45 23.
	s.push_back(static_cast<char>(v & 0xFF));
	s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, uint32_t v)
{
	for (int k = 0; k < 4; ++k)
		s.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
inline void Patch32(std::string& s, size_t at, uint32_t v)
{
	// Overwrites four existing bytes without growing the string, so at + 4 must not exceed its
	// size.
	for (int k = 0; k < 4; ++k)
		s[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

/// One entry of a crafted zip; the overrides falsify what the headers say.
struct RawEntry
{
	std::string name;
	std::string data;
	bool deflate = false;
	int64_t crc = -1;           ///< CRC-32 written (-1: the true one)
	int64_t storedSize = -1;    ///< compressed size written
	int64_t plainSize = -1;     ///< uncompressed size written
	int64_t localOffset = -1;   ///< local header offset written
	uint16_t method = 0xFFFF;   ///< method written (0xFFFF: from `deflate`)
};

struct RawZipOptions
{
	std::string comment;
	std::string prefix;          ///< bytes placed before the archive
	int64_t entryCount = -1;     ///< count written into the end record
	int64_t cdOffset = -1;       ///< central directory offset written
	int64_t cdSize = -1;
};

inline std::string BuildZip(const std::vector<RawEntry>& entries, const RawZipOptions& opt = {})
{
	std::string out = opt.prefix;
	std::string cd;
	for (const RawEntry& e : entries)
	{
		std::string payload = e.data;
		if (e.deflate)
		{
			payload.clear();
			KelmEngine::CZipWriter::Compress(payload, e.data.data(), static_cast<uint32_t>(e.data.size()), -1);
		}
		// The checksum covers the plain data, not the deflated payload, as the zip format demands.
		const uint32_t crc = e.crc >= 0 ? static_cast<uint32_t>(e.crc)
			: static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
		const uint32_t csize = e.storedSize >= 0 ? static_cast<uint32_t>(e.storedSize) : static_cast<uint32_t>(payload.size());
		const uint32_t usize = e.plainSize >= 0 ? static_cast<uint32_t>(e.plainSize) : static_cast<uint32_t>(e.data.size());
		const uint16_t method = e.method != 0xFFFF ? e.method : (e.deflate ? 8 : 0);
		// Offsets count from the end of the prefix: behind a 100-byte prefix the first header sits
		// at byte 100 but is recorded as 0.
		const uint32_t local = static_cast<uint32_t>(out.size() - opt.prefix.size());
		std::string h;
		Put32(h, 0x04034B50);
		Put16(h, 20);
		Put16(h, 0);
		Put16(h, method);
		Put16(h, 0);
		Put16(h, 0);
		// A forged CRC, size or method goes into both headers alike, so the two copies agree;
		// localOffset changes the central directory alone.
		Put32(h, crc);
		Put32(h, csize);
		Put32(h, usize);
		Put16(h, static_cast<uint32_t>(e.name.size()));
		Put16(h, 0);
		out += h + e.name + payload;

		Put32(cd, 0x02014B50);
		Put16(cd, 20);
		Put16(cd, 20);
		Put16(cd, 0);
		Put16(cd, method);
		Put16(cd, 0);
		Put16(cd, 0);
		Put32(cd, crc);
		Put32(cd, csize);
		Put32(cd, usize);
		Put16(cd, static_cast<uint32_t>(e.name.size()));
		Put16(cd, 0);
		Put16(cd, 0);
		Put16(cd, 0);
		Put16(cd, 0);
		Put32(cd, 0);
		Put32(cd, e.localOffset >= 0 ? static_cast<uint32_t>(e.localOffset) : local);
		cd += e.name;
	}
	const uint32_t cdOffset = static_cast<uint32_t>(out.size() - opt.prefix.size());
	out += cd;
	// One count fills both the per-disk and the total field, each cut to 16 bits by Put16.
	const uint32_t count = opt.entryCount >= 0 ? static_cast<uint32_t>(opt.entryCount) : static_cast<uint32_t>(entries.size());
	Put32(out, 0x06054B50);
	Put16(out, 0);
	Put16(out, 0);
	Put16(out, count);
	Put16(out, count);
	Put32(out, opt.cdSize >= 0 ? static_cast<uint32_t>(opt.cdSize) : static_cast<uint32_t>(cd.size()));
	Put32(out, opt.cdOffset >= 0 ? static_cast<uint32_t>(opt.cdOffset) : cdOffset);
	Put16(out, static_cast<uint32_t>(opt.comment.size()));
	out += opt.comment;
	return out;
}
}
