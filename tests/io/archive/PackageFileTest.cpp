/*
 * Converts crafted zips into packages of version 1 and 2, reopens them with the same archive class
 * and checks that names, methods, sizes and bytes survive. Describe reduces an open archive to a
 * sorted list that can be compared directly, whichever format it came from. The fixture gives each
 * test its own folder, and the parameterized fixture on top of it takes a good package, cuts it or
 * changes one 32-bit field, and expects the open to be refused.
 */
#include "io/archive/ZipArchive.h"

#include "ArchiveTestUtil.h"
#include "io/FileHandle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

using namespace KelmEngine;
using namespace ArchiveTest;

namespace
{
struct EntryInfo
{
	std::string name;
	uint16_t method;
	uint32_t stored;
	uint32_t plain;
	std::string bytes;
	bool operator==(const EntryInfo& o) const
	{
		return name == o.name && method == o.method && stored == o.stored && plain == o.plain && bytes == o.bytes;
	}
};

std::vector<EntryInfo> Describe(CZipArchive& zip)
{
	std::vector<EntryInfo> out;
	for (int i = 0; i < zip.GetFileCount(); ++i)
	{
		const SZipFileEntry* e = zip.GetEntry(i);
		FileHandle h;
		// EXPECT is used because the ASSERT macros need a function that returns void. A failure
		// here is reported and the loop goes on.
		EXPECT_TRUE(zip.OpenFile(e->name, h));
		std::string bytes(zip.GetFileSize(h), '\0');
		uint32_t read = 0, time = 0;
		EXPECT_TRUE(zip.ReadFile(h, bytes.data(), static_cast<uint32_t>(bytes.size()), read, time)) << e->name;
		out.push_back({e->name, e->compressionMethod, e->compressedSize, e->uncompressedSize, bytes});
	}
	// Sorting by name makes the comparison independent of the order in which each format keeps its
	// table.
	std::sort(out.begin(), out.end(), [](const EntryInfo& a, const EntryInfo& b) { return a.name < b.name; });
	return out;
}

class PackageFileTest : public ::testing::Test
{
protected:
	void SetUp() override { m_dir = MakeTempDir("pkg"); }
	void TearDown() override { std::filesystem::remove_all(m_dir); }

	std::string MakeZip(const std::vector<RawEntry>& entries, const char* name = "src.zip")
	{
		// The default name is overwritten by a second call in the same test; pass another name to
		// keep both zips.
		const std::string path = m_dir + name;
		WriteFile(path, BuildZip(entries));
		return path;
	}
	std::string m_dir;
};

uint32_t Le32At(const std::string& s, size_t at)
{
	// Each byte passes through uint8_t so that values above 0x7F are not sign-extended. The top
	// byte is widened to uint32_t first, since shifting an int by 24 could reach its sign bit.
	// Bytes 24 00 00 00 in hex give 36.
	return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
		(static_cast<uint8_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}
}

TEST_F(PackageFileTest, BothVersionsReadBackEqualToTheZip)
{
	// The names cover a nested path, one name that is the beginning of another (ab, abc), a folder
	// entry and data with zero bytes, whose length is passed because the literal would otherwise
	// end at its first zero.
	const std::string zipPath = MakeZip({{"script/Main.lua", std::string(4000, 'm'), true},
		{"tex/a.png", "PNGDATA"}, {"ab", "two"}, {"abc", "three", true}, {"dir/", ""}, {"x.bin", std::string("\0\1\0", 3)}});
	CZipArchive zip;
	ASSERT_TRUE(zip.Open(zipPath, 1));
	const auto expected = Describe(zip);
	ASSERT_EQ(expected.size(), 6u);

	for (int version : {1, 2})
	{
		const std::string pkgPath = m_dir + "out" + std::to_string(version) + ".pkg";
		ASSERT_TRUE(version == 1 ? zip.GeneratePkgFile(pkgPath.c_str()) : zip.GeneratePkgFile2(pkgPath.c_str()));
		const std::string bytes = ReadFile(pkgPath);
		EXPECT_EQ(bytes.substr(0, 4), ".pkg");
		EXPECT_EQ(Le32At(bytes, 4), static_cast<uint32_t>(version));
		// The field at 24 holds the title length: 24 + 4 + 36 = 64, which is where the version 1
		// count and the version 2 flag begin.
		EXPECT_EQ(Le32At(bytes, 24), 36u);

		CZipArchive pkg;
		ASSERT_TRUE(pkg.Open(pkgPath, 2)) << version;
		EXPECT_EQ(Describe(pkg), expected) << version;
		EXPECT_TRUE(pkg.DoesFileExist("SCRIPT/main.LUA"));
		// The memory reader of the first entry agrees with the table.
		std::string first;
		// Just the size is compared, and for version 2 alone; the contents were already checked
		// through Describe.
		if (version == 2)
		{
			ASSERT_TRUE(GetFirstFileData(bytes.data(), bytes.size(), first));
			const SZipFileEntry* e = pkg.GetEntry(0);
			ASSERT_NE(e, nullptr);
			EXPECT_EQ(first.size(), e->uncompressedSize);
		}
	}
}

TEST_F(PackageFileTest, Version2KeepsTheIgnoreCaseFlag)
{
	const std::string zipPath = MakeZip({{"Read.Me", "hi"}});
	for (bool ignoreCase : {true, false})
	{
		CZipArchive zip(ignoreCase);
		ASSERT_TRUE(zip.Open(zipPath, 1));
		const std::string pkgPath = m_dir + (ignoreCase ? "ic.pkg" : "cs.pkg");
		ASSERT_TRUE(zip.GeneratePkgFile2(pkgPath.c_str()));
		// Constructed with the opposite flag, so the expectations below hold only if Open takes
		// the flag from the package.
		CZipArchive pkg(!ignoreCase);
		ASSERT_TRUE(pkg.Open(pkgPath, 1));
		EXPECT_EQ(pkg.IsIgnoreCase(), ignoreCase);
		EXPECT_EQ(pkg.DoesFileExist("read.me"), ignoreCase);
		EXPECT_TRUE(pkg.DoesFileExist("Read.Me"));
	}
}

TEST_F(PackageFileTest, NameBlockIsCompressedFrom102400Bytes)
{
	for (uint32_t total : {102399u, 102400u})
	{
		std::vector<RawEntry> entries;
		uint32_t used = 0;
		int i = 0;
		while (used < total)
		{
			// Each name costs its length plus one terminator, and the lengths are chosen to hit
			// the total exactly. For 102400 that is 1024 names of 99 characters. For 102399 it is
			// 1022 such names, leaving 199 bytes, which split into names of 98 and 99. Halving the
			// rest keeps the last name long enough for its numbered prefix, so no two names
			// collide.
			const uint32_t room = total - used;
			uint32_t len;
			if (room >= 200)
				len = 99;
			else if (room > 100)
				len = room / 2 - 1;
			else
				len = room - 1;
			std::string name = "n" + std::to_string(i++) + "_";
			name.resize(len, 'x');
			entries.push_back({name, "d"});
			used += len + 1;
		}
		const std::string zipPath = MakeZip(entries, total == 102400u ? "big.zip" : "small.zip");
		CZipArchive zip;
		ASSERT_TRUE(zip.Open(zipPath, 1));
		const std::string pkgPath = m_dir + std::to_string(total) + ".pkg";
		ASSERT_TRUE(zip.GeneratePkgFile2(pkgPath.c_str()));
		const std::string bytes = ReadFile(pkgPath);
		EXPECT_EQ(Le32At(bytes, 69), total);
		// A packed size of 0 marks a name block stored plain; one byte more in total switches to
		// the compressed form.
		if (total < 102400u)
			EXPECT_EQ(Le32At(bytes, 73), 0u);
		else
			EXPECT_NE(Le32At(bytes, 73), 0u);
		CZipArchive pkg;
		ASSERT_TRUE(pkg.Open(pkgPath, 1));
		EXPECT_EQ(pkg.GetFileCount(), static_cast<int>(entries.size()));
		EXPECT_TRUE(pkg.DoesFileExist(entries.back().name));
	}
}

TEST_F(PackageFileTest, EmptyArchiveAndUnknownVersion)
{
	const std::string zipPath = MakeZip({});
	CZipArchive zip;
	ASSERT_TRUE(zip.Open(zipPath, 1));
	for (int version : {1, 2})
	{
		const std::string pkgPath = m_dir + "empty" + std::to_string(version) + ".pkg";
		ASSERT_TRUE(version == 1 ? zip.GeneratePkgFile(pkgPath.c_str()) : zip.GeneratePkgFile2(pkgPath.c_str()));
		CZipArchive pkg;
		ASSERT_TRUE(pkg.Open(pkgPath, 1));
		EXPECT_EQ(pkg.GetFileCount(), 0);
	}
	std::string bytes = ReadFile(m_dir + "empty2.pkg");
	// Changes the low byte of the version field at offset 4 from 2 to 3 and leaves the rest of a
	// valid package as it was.
	bytes[4] = 3;
	WriteFile(m_dir + "v3.pkg", bytes);
	LogCapture log;
	CZipArchive pkg;
	EXPECT_FALSE(pkg.Open(m_dir + "v3.pkg", 1));
	EXPECT_TRUE(log.Contains("KelmEngine PKG archiver file header is incorrect."));
}

TEST_F(PackageFileTest, UnwritableOutputFails)
{
	const std::string zipPath = MakeZip({{"a.txt", "a"}});
	// A regular file stands where the output path needs a folder, which makes the write fail even
	// for a user whom permissions do not stop.
	WriteFile(m_dir + "file", "x");
	CZipArchive zip;
	ASSERT_TRUE(zip.Open(zipPath, 1));
	EXPECT_FALSE(zip.GeneratePkgFile((m_dir + "file/out.pkg").c_str()));
	EXPECT_FALSE(zip.GeneratePkgFile2((m_dir + "file/out.pkg").c_str()));
}

// Damaged packages: made from a good one with one field falsified.
struct PkgDamage
{
	// Used directly as the gtest parameter name, so it may hold letters, digits and underscores
	// alone.
	const char* label;
	int version;
	size_t offset; ///< where to write (from the start; ~0 means: cut the file here)
	uint32_t value;
	// Non-zero cuts the package to this length and leaves offset and value unused; zero means that
	// value is patched in at offset.
	size_t cutTo;
};

class HostilePackageTest : public PackageFileTest, public ::testing::WithParamInterface<PkgDamage>
{
};

TEST_P(HostilePackageTest, IsRefusedOrReadFailsWithoutCrash)
{
	const PkgDamage& d = GetParam();
	// The offsets in the damage table depend on these names: 10 + 9 = 19 bytes with terminators,
	// so the version 2 entry table starts at 77 + 19 = 96. Renaming an entry moves the fields that
	// the cases aim at.
	const std::string zipPath = MakeZip({{"alpha.txt", std::string(300, 'a'), true}, {"beta.bin", "bbbb"}});
	CZipArchive zip;
	ASSERT_TRUE(zip.Open(zipPath, 1));
	const std::string good = m_dir + "good.pkg";
	ASSERT_TRUE(d.version == 1 ? zip.GeneratePkgFile(good.c_str()) : zip.GeneratePkgFile2(good.c_str()));
	std::string bytes = ReadFile(good);
	if (d.cutTo)
		bytes.resize(std::min(d.cutTo, bytes.size()));
	else
		Patch32(bytes, d.offset, d.value);
	WriteFile(m_dir + "bad.pkg", bytes);

	CZipArchive pkg;
	if (pkg.Open(m_dir + "bad.pkg", 1))
	{
		// Whatever opened must read correctly or fail cleanly.
		for (int i = 0; i < pkg.GetFileCount(); ++i)
		{
			const SZipFileEntry* e = pkg.GetEntry(i);
			FileHandle h;
			if (!pkg.OpenFile(e->name, h))
				continue;
			// The buffer is capped at 1 MiB so that a forged size cannot drive the allocation; the
			// extra byte keeps it non-empty for a zero size.
			std::vector<char> buf(std::min<uint32_t>(pkg.GetFileSize(h), 1u << 20) + 1);
			uint32_t read = 0, time = 0;
			pkg.ReadFile(h, buf.data(), static_cast<uint32_t>(buf.size() - 1), read, time);
		}
		// Reaching this point fails the test in any case; the reads above come first so that they
		// are exercised as well.
		ADD_FAILURE() << d.label << " opened";
	}
	std::string first;
	// The memory reader gets the same damaged bytes. Its result is not checked, it merely has to
	// return.
	GetFirstFileData(bytes.data(), bytes.size(), first);
}

// Offsets: v1 count at 64, first entry at 68; v2 flag 64, count 65, block 69, packed 73, names 77.
INSTANTIATE_TEST_SUITE_P(Packages, HostilePackageTest,
	::testing::Values(
		PkgDamage{"v1_truncated_table", 1, 0, 0, 80},
		PkgDamage{"v1_huge_count", 1, 64, 0x10000000u, 0},
		PkgDamage{"v1_huge_title", 1, 24, 0xFFFFFFF0u, 0},
		PkgDamage{"v1_long_first_name", 1, 68, 0x0000FFFFu, 0},
		PkgDamage{"v2_truncated", 2, 0, 0, 90},
		PkgDamage{"v2_huge_count", 2, 65, 0x10000000u, 0},
		PkgDamage{"v2_huge_block", 2, 69, 0x7FFFFFFFu, 0},
		PkgDamage{"v2_bad_packed_block", 2, 73, 5u, 0},
		PkgDamage{"v2_name_offset_outside", 2, 77 + 19 + 2, 0x00FFFFFFu, 0},
		PkgDamage{"v2_data_offset_outside", 2, 77 + 19 + 20, 0x7FFFFFFFu, 0}),
	[](const ::testing::TestParamInfo<PkgDamage>& info) { return std::string(info.param.label); });
