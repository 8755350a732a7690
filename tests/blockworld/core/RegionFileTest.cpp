/*
 * Saves regions to files, loads them into fresh worlds and compares both sides, then gives the
 * loader hand-made, cut and damaged files. The load state tells the outcome: 0 when nothing was
 * loaded, 1 after a good read, 2 after a refusal. A file is a 14-byte header followed by a body,
 * either raw with a 4-byte check value behind it or as a zlib stream. Several tests patch fixed
 * offsets of that layout, so a change of the format has to be carried through all of them. Others
 * cover the background loader, the fallback between two save folders and an exchange of files with
 * a Python script.
 */
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "tests/blockworld/core/TestBlockWorld.h"
#include "tests/qel/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>
#include <string>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <zlib.h>

using namespace KelmEngine;

namespace
{
	const uint32_t kStone = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID;

	// Each test gets an empty directory and a world rooted in it. Tests that load usually build a
	// second world on the same directory, so nothing they read can come from the first one's
	// memory.
	class RegionFileTest : public ::testing::Test
	{
	protected:
		// Members are already built here, so the templates can be registered by address.
		void SetUp() override
		{
			std::filesystem::create_directories(m_dir);
			m_world.RegisterBlockTemplate(&m_stone);
			m_world.RegisterBlockTemplate(&m_dirt);
		}
		void TearDown() override { std::filesystem::remove_all(m_dir); }

		std::string Path(const char* name) const { return (m_dir / name).string(); }
		// A file that cannot be opened yields an empty vector, not an error, so a missing file
		// shows up as a failed comparison.
		static std::vector<uint8_t> ReadAll(const std::string& path)
		{
			std::ifstream in(path, std::ios::binary);
			return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}
		// Replaces what the file held. The stream closes on return, so the bytes are on disk
		// before a loader opens the file.
		static void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
		{
			std::ofstream out(path, std::ios::binary);
			out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
		}
		// Gives all 32 * 32 = 1024 chunk columns the same stamp, which the file then holds as a
		// single run. The byte-exact tests depend on this.
		static void FillStamps(BlockRegion& region, uint16_t value)
		{
			for (uint16_t z = 0; z < 512; z += 16)
				for (uint16_t x = 0; x < 512; x += 16)
					region.SetChunkColumnTimeStamp(x, z, value);
		}

		// The process id keeps test processes that run at the same time out of each other's files.
		// It must stay declared before m_world, whose initializer reads it.
		std::filesystem::path m_dir = std::filesystem::temp_directory_path() / ("kelm_region_" + std::to_string(::getpid()));
		TestBlockWorld m_world{ m_dir.string() };
		BlockTemplate m_stone{ 1, kStone };
		BlockTemplate m_dirt{ 2, kStone };
	};

	TEST_F(RegionFileTest, SingleBlockRegionIsTheExpectedSmallFile)
	{
		BlockRegion& region = *m_world.CreateGetRegion(3, 5);
		FillStamps(region, 1);
		region.SetBlockTemplateByIndex(0, 0, 0, &m_stone);
		ASSERT_TRUE(region.SaveToFile(Path("r.raw")));
		EXPECT_FALSE(region.IsModified());
		// Bytes 0 to 3 are the id, 4 and 5 the version, 6 to 9 the raw size 0x22 = 34, and 10 to
		// 13 the stored size, 0 for a raw body. The body starts with the region number 3 * 65536 +
		// 5, low byte first. At 22 stands the stamp record, kind 6 with 3 bytes: stamp 1 and 0xFF
		// 0x07 = 1023, a run of 1024. At 27 is the material record, at 35 the chunk record, which
		// ends with cell 0 and template 1.
		const std::vector<uint8_t> expected = {
			0x64, 0x6F, 0x6C, 0x62, 0x00, 0x01, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
			0x05, 0x00, 0x03, 0x00, 0x04, 0x00, 0x00, 0x40, 0x06, 0x03, 0x01, 0xFF, 0x07,
			0x0A, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64,
			0x00, 0x00, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
			0x28, 0x6E, 0x01, 0xF3, // the body's Adler-32, after the body
		};
		EXPECT_EQ(ReadAll(Path("r.raw")), expected);
		// A successful save must not leave its temporary file beside the result.
		EXPECT_FALSE(std::filesystem::exists(Path("r.raw.tmp")));
	}

	TEST_F(RegionFileTest, GroupsAreWrittenAsRunsOrDeltas)
	{
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		FillStamps(region, 1);
		// Eleven neighbouring cells make one run, so the whole chunk fits in a single group.
		for (uint16_t x = 0; x <= 10; ++x)
			region.SetBlockTemplateByIndex(x, 0, 0, &m_stone);
		ASSERT_TRUE(region.SaveToFile(Path("runs.raw")));
		const std::vector<uint8_t> bytes = ReadAll(Path("runs.raw"));
		// chunk 0 with sub-records: one group, kind 1, template 1, 4 bytes FF FF 03 0A
		const std::vector<uint8_t> record = { 0x00, 0x00, 0x00, 0x40, 0x01, 0x01, 0x01, 0x04, 0xFF, 0xFF, 0x03, 0x0A };
		// the body's last record, before its 4-byte check value
		ASSERT_GE(bytes.size(), record.size() + 4);
		// Counted from the end of the file: 4 check bytes, then the 12 bytes of the record. This
		// holds only while the body is stored raw.
		EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.end() - 4 - static_cast<std::ptrdiff_t>(record.size())));

		TestBlockWorld other(m_dir.string());
		other.RegisterBlockTemplate(&m_stone);
		BlockRegion& back = *other.CreateGetRegion(0, 0);
		back.LoadFromFile(Path("runs.raw"));
		EXPECT_EQ(back.GetLoadState(), 1);
		// Cell 11 is read as well, to catch a run that is one too long.
		for (uint16_t x = 0; x <= 11; ++x)
			EXPECT_EQ(back.GetBlockTemplateIdByIndex(x, 0, 0), x <= 10 ? 1 : 0) << x;
	}

	// The last chunk record of a small file replaced by hand-made ones; the raw size field
	// follows the body. The files are of the form without a check value after a raw body, as
	// writers before it made them.
	TEST_F(RegionFileTest, HandMadeChunkRecords)
	{
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		FillStamps(region, 1);
		for (uint16_t x = 0; x <= 10; ++x)
			region.SetBlockTemplateByIndex(x, 0, 0, &m_stone);
		ASSERT_TRUE(region.SaveToFile(Path("runs.raw")));
		std::vector<uint8_t> prefix = ReadAll(Path("runs.raw"));
		// Removes the check value and the 12-byte chunk record, leaving header, stamps and
		// materials for each case to build on.
		prefix.resize(prefix.size() - 4 - 12);

		// The chunk header of the record that was cut off; its last byte is the group count, which
		// each case overwrites.
		const std::vector<uint8_t> header = { 0x00, 0x00, 0x00, 0x40, 0x01 };
		// a delta list of count indices, all of them 0 (its length taking two varint bytes)
		const auto DeltaList = [](uint32_t count) {
			std::vector<uint8_t> record = { 0x02, 0x01, static_cast<uint8_t>(0x80 | (count & 0x7F)), static_cast<uint8_t>(count >> 7) };
			record.resize(record.size() + count, 0x00);
			return record;
		};
		// groups and light have defaults, so rows with one sub-record and a dark chunk can leave
		// them out.
		struct Case
		{
			const char* name;
			std::vector<uint8_t> record; // after the chunk header and the group count
			int loadState;
			int blocks; // blocks of template 1 on row 0 of chunk 0 after a sound read
			uint8_t groups = 1; // the sub-records the record counts
			uint8_t light = 0;  // every light byte of chunk 0 after a sound read
		};
		// runs 0..10 of template 1, and 4096 light bytes of one value
		const std::vector<uint8_t> runs = { 0x01, 0x01, 0x04, 0xFF, 0xFF, 0x03, 0x0A };
		// Kind 8 with a 4-byte length of 0x1000 = 4096, one light byte for each cell.
		const auto Light = [](uint8_t value) {
			std::vector<uint8_t> record = { 0x08, 0x00, 0x10, 0x00, 0x00 };
			record.resize(record.size() + 4096, value);
			return record;
		};
		const auto Join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
			a.insert(a.end(), b.begin(), b.end());
			return a;
		};
		// A refused record has to leave row 0 empty. 0xF9 0x9F 0x00 is 4089 and starts a run at
		// 4090, which then passes 4095. In the wrapping case 4095 + 61439 + 2 = 65536 returns to
		// cell 0. Deltas add up: 0, 2, 2, 2, 2, 2 gives cells 0 to 10 in steps of two. 0x83 0x80
		// 0x04 is 65539, whose low 16 bits are 3. A list may have 4096 entries but not 4097, even
		// if they all name the same cell. Template 7 is not registered, so its cells stay empty
		// without failing the load.
		const Case cases[] = {
			{ "runs (0..10)", { 0x01, 0x01, 0x04, 0xFF, 0xFF, 0x03, 0x0A }, 1, 11 },
			{ "a long varint gap is still read", { 0x01, 0x01, 0x05, 0xFF, 0xFF, 0x83, 0x00, 0x0A }, 1, 11 },
			{ "run past 4095", { 0x01, 0x01, 0x04, 0xF9, 0x9F, 0x00, 0x0A }, 2, 0 },
			{ "runs wrapping round to repeat positions", { 0x01, 0x01, 0x0A, 0xFF, 0xFF, 0x03, 0xFF, 0x1F, 0xFF, 0xDF, 0x03, 0xFF, 0x1F }, 2, 0 },
			// 0..10, then a run whose length (2^32 - 11) wraps both sums the list is checked by
			{ "a run whose length wraps the checks", { 0x01, 0x01, 0x0A, 0xFF, 0xFF, 0x03, 0x0A, 0x00, 0xF5, 0xFF, 0xFF, 0xFF, 0x0F }, 2, 0 },
			{ "light length 5000", { 0x08, 0x88, 0x13, 0x00, 0x00 }, 2, 0 },
			{ "unknown kind 5", { 0x05, 0x01, 0x00 }, 2, 0 },
			{ "run section longer than the body", { 0x01, 0x01, 0x09, 0xFF, 0xFF, 0x03, 0x0A }, 2, 0 },
			{ "deltas (0, 2 .. 10)", { 0x02, 0x01, 0x06, 0x00, 0x02, 0x02, 0x02, 0x02, 0x02 }, 1, 6 },
			{ "a first delta above 16 bits keeps its low 16", { 0x02, 0x01, 0x03, 0x83, 0x80, 0x04 }, 1, 1 },
			{ "a long varint delta", { 0x02, 0x01, 0x03, 0x01, 0x82, 0x00 }, 1, 2 },
			{ "a delta past 4095", { 0x02, 0x01, 0x03, 0x01, 0xFF, 0x1F }, 2, 0 },
			{ "a varint cut by the list's end", { 0x02, 0x01, 0x02, 0x01, 0x82 }, 2, 0 },
			{ "4096 deltas, repeats counted", DeltaList(4096), 1, 1 },
			{ "4097 deltas", DeltaList(4097), 2, 0 },
			{ "a set of an unknown template, then runs", Join({ 0x02, 0x07, 0x01, 0x00 }, runs), 1, 11, 2 },
			{ "runs, then light", Join(runs, Light(0x2F)), 1, 11, 2, 0x2F },
			{ "light, then runs", Join(Light(0xE1), runs), 1, 11, 2, 0xE1 },
			{ "runs, then deltas of the same template", Join(runs, { 0x02, 0x01, 0x02, 0x0B, 0x04 }), 1, 13, 2 },
			{ "runs, then light cut short", Join(runs, { 0x08, 0x00, 0x10, 0x00, 0x00, 0x05 }), 2, 0, 2 },
		};
		for (const Case& c : cases)
		{
			std::vector<uint8_t> bytes = prefix;
			bytes.insert(bytes.end(), header.begin(), header.end());
			// At this point the last byte is the header's group count, so this has to run before
			// the record is appended.
			bytes.back() = c.groups;
			bytes.insert(bytes.end(), c.record.begin(), c.record.end());
			// The raw size excludes the 14 header bytes. It must match the new body, otherwise the
			// size check would refuse the file before the record is read.
			const uint32_t rawSize = static_cast<uint32_t>(bytes.size() - 14);
			std::memcpy(bytes.data() + 6, &rawSize, 4);
			// each body stored as it is and as a zlib stream
			std::vector<uint8_t> packed(compressBound(rawSize));
			uLongf packedSize = static_cast<uLongf>(packed.size());
			ASSERT_EQ(compress2(packed.data(), &packedSize, bytes.data() + 14, rawSize, Z_DEFAULT_COMPRESSION), Z_OK);
			std::vector<uint8_t> deflated(bytes.begin(), bytes.begin() + 14);
			const uint32_t storedSize = static_cast<uint32_t>(packedSize);
			// A nonzero stored size at offset 10 marks the body as a zlib stream; the raw size at
			// offset 6 is kept from the copied header.
			std::memcpy(deflated.data() + 10, &storedSize, 4);
			deflated.insert(deflated.end(), packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(packedSize));
			// Both forms must end the same way, whether the reader meets the record directly or
			// through inflate.
			for (const std::vector<uint8_t>* file : { &bytes, &deflated })
			{
				const std::string name = std::string(c.name) + (file == &bytes ? ", stored" : ", deflated");
				WriteAll(Path("hand.raw"), *file);
				TestBlockWorld other(m_dir.string());
				other.RegisterBlockTemplate(&m_stone);
				BlockRegion& back = *other.CreateGetRegion(0, 0);
				back.LoadFromFile(Path("hand.raw"));
				EXPECT_EQ(back.GetLoadState(), c.loadState) << name;
				int blocks = 0;
				// Row 0 is the 16 cells along x, which is all the run and delta cases place on
				// success.
				for (uint16_t x = 0; x < 16; ++x)
					blocks += back.GetBlockTemplateIdByIndex(x, 0, 0) == 1 ? 1 : 0;
				EXPECT_EQ(blocks, c.blocks) << name;
				// the rest of chunk 0 is empty, and its light what the record gave or dark
				BlockChunk* chunk = back.GetChunk(0, false);
				// Light and the other cells are compared only after a good load.
				if (c.loadState != 1 || !chunk)
					continue;
				int elsewhere = 0, otherLight = 0;
				for (uint16_t i = 0; i < 4096; ++i)
				{
					// Cells 0 to 15 were counted above; anything beyond them would be a stray
					// write.
					elsewhere += i >= 16 && chunk->GetBlock(i) ? 1 : 0;
					otherLight += chunk->GetLightData(i).m_value != c.light ? 1 : 0;
				}
				EXPECT_EQ(elsewhere, 0) << name;
				EXPECT_EQ(otherLight, 0) << name;
			}
		}
	}

	TEST_F(RegionFileTest, RoundTripKeepsEveryField)
	{
		// Light is left out of the file unless the saving world asks for it. The loading world
		// below never sets this and still gets the light back.
		m_world.SetSaveLightMap(true);
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		// 600 runs of stamps force the plain form
		for (uint16_t c = 0; c < 1024; ++c)
			region.SetChunkColumnTimeStamp(uint16_t((c % 32) * 16), uint16_t((c / 32) * 16), c < 600 ? uint16_t(c & 1) + 1 : 3);
		region.SetTag("terrain v2");
		// The height climbs with x up to 69 and z goes in steps of three, which spreads both
		// templates over several chunks and rows.
		for (uint16_t x = 0; x < 200; ++x)
			for (uint16_t z = 0; z < 40; z += 3)
				region.SetBlockTemplateByIndex(x, uint16_t(x % 70), z, (x + z) % 5 ? &m_stone : &m_dirt);
		// Does not fit in 16 bits, to pin down what the file keeps of it.
		region.SetBlockUserDataByIndex(5, 5, 0, 70000);
		region.SetBlockMaterial(5, 5, 0, 2, 77);
		region.SetBlockMaterial(6, 6, 0, 1, 78);
		BlockChunk* lit = region.GetChunk(0, false);
		ASSERT_NE(lit, nullptr);
		// The first value goes to the high four bits and the second to the low four: 9 and 4 make
		// 0x94.
		LightData light;
		light.LoadBrightness(9, 4);
		lit->SetLightData(17, light);
		ASSERT_TRUE(region.SaveToFile(Path("full.raw")));

		TestBlockWorld other(m_dir.string());
		other.RegisterBlockTemplate(&m_stone);
		other.RegisterBlockTemplate(&m_dirt);
		BlockRegion& back = *other.CreateGetRegion(0, 0);
		back.LoadFromFile(Path("full.raw"));
		ASSERT_EQ(back.GetLoadState(), 1);
		EXPECT_EQ(back.GetTag(), "terrain v2");
		// The first 600 columns alternate between 1 and 2 and the rest hold 3, so a shift by one
		// column would show.
		for (uint16_t c = 0; c < 1024; ++c)
			EXPECT_EQ(back.GetChunkColumnTimeStamp(uint16_t((c % 32) * 16), uint16_t((c / 32) * 16)), c < 600 ? (c & 1) + 1 : 3);
		// Every height and z is visited, including cells that were never set, so extra blocks are
		// found as well as lost ones.
		for (uint16_t x = 0; x < 200; ++x)
			for (uint16_t z = 0; z < 40; ++z)
				for (uint16_t y = 0; y < 70; ++y)
					ASSERT_EQ(back.GetBlockTemplateIdByIndex(x, y, z), region.GetBlockTemplateIdByIndex(x, y, z)) << x << "," << y << "," << z;
		// The file keeps 16 bits of block data: 70000 - 65536 = 4464.
		EXPECT_EQ(back.GetBlockUserDataByIndex(5, 5, 0), 4464u);
		EXPECT_EQ(back.GetBlockMaterial(5, 5, 0, 2), 77);
		EXPECT_EQ(back.GetBlockMaterial(6, 6, 0, 1), 78);
		EXPECT_EQ(back.GetChunk(0, false)->GetLightData(17).m_value, 0x94);
		// Column heights are not compared with a constant but with the saved region, so the loader
		// has to rebuild the same value.
		EXPECT_EQ(back.GetHighestBlock(60, 0).GetMaxSolidHeight(), region.GetHighestBlock(60, 0).GetMaxSolidHeight());
	}

	// A chunk emptied again is saved in the material list but, without light, with no record:
	// it loads back as an empty, dark chunk, and the chunks beside it as they were saved.
	TEST_F(RegionFileTest, EmptiedChunksLoadBackEmpty)
	{
		// Without light an emptied chunk has nothing to write but its place in the material list;
		// with light it has a light record too. Both ways must bring it back.
		for (const bool withLight : { false, true })
		{
			TestBlockWorld world(m_dir.string());
			world.RegisterBlockTemplate(&m_stone);
			world.SetSaveLightMap(withLight);
			BlockRegion& region = *world.CreateGetRegion(0, 0);
			FillStamps(region, 1);
			// Fills x 0 to 47, which is chunks 0, 1 and 2 of that row. Chunk 1 is emptied again
			// below, between two neighbours that keep their blocks.
			for (uint16_t x = 0; x < 48; ++x)
				region.SetBlockTemplateByIndex(x, 3, 0, &m_stone);
			region.SetBlockTemplateByIndex(100, 40, 100, &m_stone);
			// Placing and removing a lone block leaves a chunk that exists but holds nothing, far
			// from the others.
			region.SetBlockTemplateByIndex(100, 40, 100, nullptr);
			for (uint16_t x = 16; x < 32; ++x)
				region.SetBlockTemplateByIndex(x, 3, 0, nullptr);
			LightData light;
			light.LoadBrightness(7, 3);
			region.GetChunk(0, false)->SetLightData(5, light);
			ASSERT_TRUE(region.SaveToFile(Path("emptied.raw")));

			// loaded where another region's lit chunks were just freed
			{
				// This world dies at the end of the scope. Its freed chunks may be handed out
				// again to the loader, so light bytes that are not cleared would show up as
				// nonzero.
				TestBlockWorld lit(m_dir.string());
				lit.RegisterBlockTemplate(&m_stone);
				lit.SetSaveLightMap(true);
				BlockRegion& first = *lit.CreateGetRegion(0, 0);
				for (uint16_t c = 0; c < 8; ++c)
					for (uint16_t i = 0; i < 4096; ++i)
						first.GetChunk(c, true)->SetLightData(i, light);
			}
			TestBlockWorld other(m_dir.string());
			other.RegisterBlockTemplate(&m_stone);
			BlockRegion& back = *other.CreateGetRegion(0, 0);
			back.LoadFromFile(Path("emptied.raw"));
			ASSERT_EQ(back.GetLoadState(), 1) << withLight;
			// 32 * 32 columns with 16 rows make 16384 chunks. A chunk must exist after loading
			// exactly where it existed before saving.
			for (uint16_t c = 0; c < 16384; ++c)
				ASSERT_EQ(back.GetChunk(c, false) != nullptr, region.GetChunk(c, false) != nullptr) << withLight << " chunk " << c;
			// The two emptied chunks and one untouched neighbour, which must still have its 16
			// blocks. None of them was given light.
			for (const uint16_t c : { BlockRegion::ChunkIndex(16, 3, 0), BlockRegion::ChunkIndex(100, 40, 100), BlockRegion::ChunkIndex(32, 3, 0) })
			{
				BlockChunk* chunk = back.GetChunk(c, false);
				ASSERT_NE(chunk, nullptr) << withLight << " chunk " << c;
				int blocks = 0, lightBytes = 0;
				for (uint16_t i = 0; i < 4096; ++i)
				{
					blocks += chunk->GetBlock(i) ? 1 : 0;
					lightBytes += chunk->GetLightData(i).m_value != 0 ? 1 : 0;
				}
				EXPECT_EQ(blocks, c == BlockRegion::ChunkIndex(32, 3, 0) ? 16 : 0) << withLight << " chunk " << c;
				EXPECT_EQ(lightBytes, 0) << withLight << " chunk " << c;
			}
			// The one lit cell survives only if the saving world stored light; otherwise it reads
			// as dark.
			EXPECT_EQ(back.GetChunk(0, false)->GetLightData(5).m_value, withLight ? light.m_value : 0) << withLight;
		}
	}

	// Terrain over many chunks with light in every block (a body of many inflate pieces):
	// dense ground with scattered ore, layers and a see-through top, loaded back value by
	// value against the region that was saved: templates and records, light bytes, dirty
	// flags, column heights and stamps.
	TEST_F(RegionFileTest, LitTerrainRoundTripKeepsEveryBlockAndLightByte)
	{
		// Ore is rare and glass is see-through, which makes solid height and plain height differ
		// where glass is on top.
		BlockTemplate ore(3, kStone);
		BlockTemplate glass(4, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_TRANSPARENT);
		m_world.RegisterBlockTemplate(&ore);
		m_world.RegisterBlockTemplate(&glass);
		m_world.SetSaveLightMap(true);
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		FillStamps(region, 2);
		for (uint16_t z = 0; z < 96; ++z)
			for (uint16_t x = 0; x < 160; ++x)
			{
				// Between 20 and 30: a base of 20, up to 8 from the first remainder and up to 2
				// from the second. The surface is therefore always in row 1.
				const int height = 20 + (x * 7 + z * 13) % 9 + (x / 37 + z / 53) % 3;
				for (int y = 0; y <= height; ++y)
				{
					// From the top down: glass at every fifth x and dirt elsewhere, three more
					// cells of dirt, then stone with ore wherever the sum divides by 97.
					BlockTemplate* t = y == height ? (x % 5 ? &m_dirt : &glass) : y > height - 4 ? &m_dirt : (x * 31 + y * 17 + z * 7) % 97 == 0 ? &ore : &m_stone;
					region.SetBlockTemplateByIndex(x, static_cast<uint16_t>(y), z, t);
				}
			}
		// A fixed seed makes every run produce the same light. The unsigned arithmetic may wrap,
		// which is well defined.
		uint32_t seed = 99;
		for (uint16_t c = 0; c < 16384; ++c)
		{
			BlockChunk* chunk = region.GetChunk(c, false);
			for (uint16_t i = 0; chunk && i < 4096; ++i)
			{
				seed = seed * 1103515245u + 12345u;
				LightData light;
				// Uses the upper bits of the generator, because the low bits of such a sequence
				// repeat after a few steps. Cells with a block get 0 as their first value and
				// empty ones 15.
				light.LoadBrightness(static_cast<uint8_t>(chunk->GetBlockTemplate(i) ? 0 : 15), static_cast<uint8_t>((seed >> 16) % 16));
				chunk->SetLightData(i, light);
			}
		}
		ASSERT_TRUE(region.SaveToFile(Path("lit.raw")));
		// Guards against a trivially small file that would not exercise inflating in pieces.
		ASSERT_GT(ReadAll(Path("lit.raw")).size(), 1000u);

		TestBlockWorld other(m_dir.string());
		// The same template objects go into both worlds, so the pointers can be compared directly
		// later on.
		for (BlockTemplate* t : { &m_stone, &m_dirt, &ore, &glass })
			other.RegisterBlockTemplate(t);
		BlockRegion& back = *other.CreateGetRegion(0, 0);
		back.LoadFromFile(Path("lit.raw"));
		ASSERT_EQ(back.GetLoadState(), 1);
		int chunks = 0;
		for (uint16_t c = 0; c < 16384; ++c)
		{
			BlockChunk* saved = region.GetChunk(c, false);
			BlockChunk* loaded = back.GetChunk(c, false);
			ASSERT_EQ(saved != nullptr, loaded != nullptr) << "chunk " << c;
			if (!saved)
				continue;
			++chunks;
			// The first counts cells that hold a block, the second sums the instance counts of the
			// block records. They differ if the loader shares a record without counting its users.
			int instances[2] = { 0, 0 };
			for (uint16_t i = 0; i < 4096; ++i)
			{
				ASSERT_EQ(loaded->GetBlockTemplate(i), saved->GetBlockTemplate(i)) << "chunk " << c << " block " << i;
				ASSERT_EQ(loaded->GetLightData(i).m_value, saved->GetLightData(i).m_value) << "chunk " << c << " block " << i;
				instances[0] += loaded->GetBlock(i) ? 1 : 0;
			}
			for (int k = 0; k < loaded->GetBlockCount(); ++k)
				instances[1] += loaded->GetBlockByIndex(k).m_pTemplate ? loaded->GetBlockByIndex(k).m_instanceCount : 0;
			EXPECT_EQ(instances[0], instances[1]) << "chunk " << c;
			// After loading, this flag must be set and no other, so a loaded chunk does not look
			// edited.
			EXPECT_EQ(loaded->GetDirtyFlags(), static_cast<uint32_t>(BlockChunk::LIGHT_NOT_INITIALIZED)) << "chunk " << c;
		}
		// 160 / 16 = 10 columns by 96 / 16 = 6, each with rows 0 and 1, because the surface lies
		// between 20 and 30.
		EXPECT_EQ(chunks, 10 * 6 * 2);
		// Covers the whole region, so the bare columns outside the terrain must agree as well.
		for (uint16_t z = 0; z < 512; ++z)
			for (uint16_t x = 0; x < 512; ++x)
			{
				ASSERT_EQ(back.GetHighestBlock(x, z).GetMaxHeight(), region.GetHighestBlock(x, z).GetMaxHeight()) << x << "," << z;
				ASSERT_EQ(back.GetHighestBlock(x, z).GetMaxSolidHeight(), region.GetHighestBlock(x, z).GetMaxSolidHeight()) << x << "," << z;
			}
		for (uint16_t c = 0; c < 1024; ++c)
			EXPECT_EQ(back.GetChunkColumnTimeStamp(uint16_t((c % 32) * 16), uint16_t((c / 32) * 16)), 2);
	}

	TEST_F(RegionFileTest, FailedWriteKeepsEditsModified)
	{
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		region.SetBlockTemplateByIndex(1, 1, 1, &m_stone);
		// An ordinary file used as a folder name makes the save fail whatever rights the user has.
		WriteAll(Path("a_file"), { 1 });
		EXPECT_FALSE(region.SaveToFile(Path("a_file/r.raw")));
		// The edits exist only in memory now; clearing the flag after a failed write would let
		// them be lost.
		EXPECT_TRUE(region.IsModified());
		region.SetLocked(true);
		// A locked region refuses to save and must not even create the file.
		EXPECT_FALSE(region.SaveToFile(Path("locked.raw")));
		region.SetLocked(false);
		EXPECT_FALSE(std::filesystem::exists(Path("locked.raw")));
	}

	// Each row damages a sound file (overwriting bytes, or replacing a span and fixing the
	// raw size); the reader stops with load state 2, logs why and never crashes. Sizes that
	// the file cannot back are refused before anything is allocated for them.
	TEST_F(RegionFileTest, DamagedFilesAreRefused)
	{
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		FillStamps(region, 1);
		region.SetBlockTemplateByIndex(0, 0, 0, &m_stone);
		ASSERT_TRUE(region.SaveToFile(Path("sound.raw")));
		// the body's fields are damaged in the form without the check value after a raw body
		// (as writers before it made files), so the body reader meets every damage itself
		std::vector<uint8_t> sound = ReadAll(Path("sound.raw"));
		// The offsets in the table below count on this exact layout: 14 header bytes, 34 of body
		// and 4 of check value.
		ASSERT_EQ(sound.size(), 52u);
		sound.resize(48);

		// Logged for every refusal together with the path; some damages add a message of their
		// own.
		const std::string failed = "error: failed to load region file";
		const std::string badStamps = "error:invalid m_chunkTimestamp \n";
		const std::string badInflate = "failure decompressing compressed data";
		struct Case
		{
			const char* name;
			size_t offset;
			std::vector<uint8_t> bytes; // written over the sound file at offset
			std::string message;        // logged besides the failure message
			// SIZE_MAX means plain overwriting, which keeps the length. Any other value lets the
			// body grow or shrink, and the raw size is then corrected.
			size_t replaced = SIZE_MAX; // else: this many bytes at offset give way to bytes
		};
		// Offset 25 is the run length in the stamp record. 0xFF 0x06 is 895, so 896 stamps, and
		// 0xFE 0x07 is 1022, so 1023; the longer record adds one run of one to 1024. All three
		// miss the 1024 columns. Chunk 20000 is beyond 16383 and cell 5000 beyond 4095. The
		// six-byte varint overwrites five bytes, each with its high bit set, and runs on into the
		// 0x0A at offset 27.
		const Case cases[] = {
			{ "bad id", 0, { 'x' }, failed },
			{ "bad version", 4, { 0x02 }, failed },
			{ "raw size 0xFFFFFFFF stored raw", 6, { 0xFF, 0xFF, 0xFF, 0xFF }, failed },
			{ "raw size 0xFFFFFFFF compressed", 6, { 0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x00, 0x00, 0x00 }, failed },
			{ "stored size past the end", 10, { 0x00, 0x10, 0x00, 0x00 }, failed },
			{ "inflate error", 10, { 0x05, 0x00, 0x00, 0x00 }, badInflate },
			{ "stamp count 896", 26, { 0x06 }, badStamps },
			{ "1023 stamps", 25, { 0xFE }, badStamps },
			{ "1025 stamps", 23, { 0x05, 0x01, 0xFF, 0x07, 0x01, 0x00 }, badStamps, 4 },
			{ "chunk 20000", 36, { 0x20, 0x4E }, failed },
			{ "block index 5000", 44, { 0x88, 0x13 }, failed },
			{ "single count past the end", 40, { 0x09 }, failed },
			{ "six-byte varint", 22, { 0x86, 0x80, 0x80, 0x80, 0x80 }, failed },
			// materials: chunk 0, one group of material 5 claiming 1000 keys in a 14-byte record
			{ "material count past L", 28, { 0x0E, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x00 }, failed, 7 },
			{ "material group count past L", 31, { 0x01 }, failed },
			{ "material entry cut by L", 28, { 0x05 }, failed },
		};
		for (const Case& c : cases)
		{
			std::vector<uint8_t> bytes = sound;
			if (c.replaced == SIZE_MAX)
				std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<std::ptrdiff_t>(c.offset));
			else
			{
				const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(c.offset);
				// erase returns the position after the removed span, which is where the new bytes
				// belong; the iterator taken before is no longer valid by then.
				bytes.insert(bytes.erase(at, at + static_cast<std::ptrdiff_t>(c.replaced)), c.bytes.begin(), c.bytes.end());
				const uint32_t rawSize = static_cast<uint32_t>(bytes.size() - 14);
				std::memcpy(bytes.data() + 6, &rawSize, 4);
			}
			WriteAll(Path("bad.raw"), bytes);
			TestBlockWorld other(m_dir.string());
			other.RegisterBlockTemplate(&m_stone);
			BlockRegion& back = *other.CreateGetRegion(0, 0);
			QELTest::LogCapture log;
			back.LoadFromFile(Path("bad.raw"));
			EXPECT_EQ(back.GetLoadState(), 2) << c.name;
			EXPECT_TRUE(log.Contains(failed + " " + Path("bad.raw"))) << c.name << ": " << log.Text();
			// Rows without a special message repeat the general one, so for them this adds nothing
			// to the check above.
			EXPECT_TRUE(log.Contains(c.message)) << c.name << ": " << log.Text();
			// A refusal must not leave the region with blocks it had read before meeting the
			// damage.
			EXPECT_EQ(back.GetBlockTemplateIdByIndex(0, 0, 0), 0) << c.name;
		}
		// cut at every offset: never a crash; a cut inside the header or body is refused
		for (size_t cut = 0; cut < sound.size(); ++cut)
		{
			WriteAll(Path("cut.raw"), std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(cut)));
			TestBlockWorld other(m_dir.string());
			BlockRegion& back = *other.CreateGetRegion(0, 0);
			back.LoadFromFile(Path("cut.raw"));
			EXPECT_EQ(back.GetLoadState(), 2) << cut;
		}
	}

	// One bit flipped anywhere in a file the engine wrote, its body stored raw (with the check
	// value after it) or compressed: the file is refused, and kept beside the world under
	// another name before the region (made anew) can be saved over it; the log names the copy.
	TEST_F(RegionFileTest, AFlippedBitIsRefusedAndTheDamagedFileKept)
	{
		struct Case
		{
			const char* name;
			int blocks;     // of the saved region
			bool compressed; // the body the writer chose
			int bitStep;    // every how many bits of the file one is flipped
		};
		// 12 blocks stay small enough for a raw body and 300 do not. A step of 7 shares no factor
		// with 8, so over the file every bit position within a byte gets its turn.
		const Case cases[] = { { "raw body", 12, false, 1 }, { "compressed body", 300, true, 7 } };
		for (const Case& c : cases)
		{
			TestBlockWorld world(m_dir.string());
			world.RegisterBlockTemplate(&m_stone);
			BlockRegion& region = *world.CreateGetRegion(0, 0);
			FillStamps(region, 1);
			for (uint16_t i = 0; i < c.blocks; ++i)
				region.SetBlockTemplateByIndex(uint16_t(i * 3 % 512), uint16_t(i % 200), uint16_t(i * 7 % 512), &m_stone);
			ASSERT_TRUE(region.SaveToFile(Path("sound.raw")));
			const std::vector<uint8_t> sound = ReadAll(Path("sound.raw"));
			uint32_t storedSize = 0;
			std::memcpy(&storedSize, sound.data() + 10, 4);
			// Confirms that the writer chose the form the case is about; otherwise the loop would
			// test the wrong reader.
			ASSERT_EQ(storedSize != 0, c.compressed) << c.name;
			const std::string flipped = Path("flip.raw"), copy = flipped + ".damaged-1";
			// one world reads every flipped file, each into a region of its own
			TestBlockWorld other(m_dir.string());
			other.RegisterBlockTemplate(&m_stone);
			BlockRegion* last = nullptr;
			for (size_t bit = 0; bit < sound.size() * 8; bit += static_cast<size_t>(c.bitStep))
			{
				// Region (0, 0) has to go first, so that CreateGetRegion makes a new one; the
				// check for load state 0 below confirms it.
				if (last != nullptr)
					other.UnloadRegion(last, false);
				std::vector<uint8_t> bytes = sound;
				// Bit 13, for example, is bit 5 of byte 1.
				bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
				WriteAll(flipped, bytes);
				BlockRegion& back = *other.CreateGetRegion(0, 0);
				last = &back;
				ASSERT_EQ(back.GetLoadState(), 0) << c.name << ", bit " << bit;
				QELTest::LogCapture log;
				back.LoadFromFile(flipped);
				if (back.GetLoadState() == 1)
				{
					// the unused bits after the deflate data's last code carry nothing: a flip
					// there reads every block as saved
					int blocks = 0;
					for (uint16_t i = 0; i < c.blocks; ++i)
						blocks += back.GetBlockTemplateIdByIndex(uint16_t(i * 3 % 512), uint16_t(i % 200), uint16_t(i * 7 % 512)) == 1 ? 1 : 0;
					EXPECT_EQ(blocks, c.blocks) << c.name << ", bit " << bit;
					// A flip may go unnoticed only in the last byte of the deflate data. Four
					// bytes of Adler-32 end a zlib stream, so that byte is the fifth from the end.
					EXPECT_TRUE(c.compressed && bit / 8 == sound.size() - 5) << c.name << ", bit " << bit;
					continue;
				}
				ASSERT_EQ(back.GetLoadState(), 2) << c.name << ", bit " << bit;
				EXPECT_FALSE(std::filesystem::exists(flipped)) << c.name << ", bit " << bit;
				// The copy must hold the damaged bytes exactly as they were, and the original name
				// must be free again.
				ASSERT_EQ(ReadAll(copy), bytes) << c.name << ", bit " << bit;
				EXPECT_TRUE(log.Contains("error: the damaged region file " + flipped + " is kept as " + copy + "\n")) << log.Text();
				// Clears the name ending in -1, so the next damaged file can be expected under the
				// same name.
				std::filesystem::remove(copy);
			}
		}
	}

	// Stamps in fewer than 512 runs are written as run pairs (kind 6), else one varint each
	// (kind 5); both read back equal.
	TEST_F(RegionFileTest, StampFormFollowsTheRunCount)
	{
		struct Case
		{
			int runs;
			uint8_t kind;
		};
		// A pair takes a stamp and a length, so 512 pairs hold 1024 numbers, as many as one for
		// each column; from there on pairs gain nothing. The cases stand on both sides of that
		// limit.
		const Case cases[] = { { 1, 6 }, { 511, 6 }, { 512, 5 }, { 600, 5 } };
		for (const Case& c : cases)
		{
			TestBlockWorld world(m_dir.string());
			BlockRegion& region = *world.CreateGetRegion(0, 0);
			// runs - 1 alternating stamps, then one run of 3 to the end
			auto stamp = [&](int column) { return column < c.runs - 1 ? (column & 1) + 1 : 3; };
			for (int column = 0; column < 1024; ++column)
				region.SetChunkColumnTimeStamp(uint16_t((column % 32) * 16), uint16_t((column / 32) * 16), uint16_t(stamp(column)));
			region.SetBlockTemplateByIndex(0, 0, 0, &m_stone);
			ASSERT_TRUE(region.SaveToFile(Path("stamps.raw")));
			const std::vector<uint8_t> bytes = ReadAll(Path("stamps.raw"));
			uint32_t storedSize = 0;
			std::memcpy(&storedSize, bytes.data() + 10, 4);
			if (storedSize == 0)
				EXPECT_EQ(bytes[22], c.kind) << c.runs;
			else
			{
				std::vector<uint8_t> body(64);
				// The buffer is far smaller than the body, so uncompress is expected to stop with
				// an error after filling it. Its result is not looked at, since only byte 8 is
				// needed.
				uLongf length = body.size();
				// only the head of the body matters here
				uncompress(body.data(), &length, bytes.data() + 14, storedSize);
				EXPECT_EQ(body[8], c.kind) << c.runs;
			}
			// No template is registered here; the block in the file then has an unknown id, and
			// the load must still succeed.
			TestBlockWorld other(m_dir.string());
			BlockRegion& back = *other.CreateGetRegion(0, 0);
			back.LoadFromFile(Path("stamps.raw"));
			ASSERT_EQ(back.GetLoadState(), 1) << c.runs;
			for (int column = 0; column < 1024; ++column)
				ASSERT_EQ(back.GetChunkColumnTimeStamp(uint16_t((column % 32) * 16), uint16_t((column / 32) * 16)), stamp(column)) << c.runs << " " << column;
		}
	}

	// The single-block file's 34-byte body grown by a tag to exactly 1024 bytes stays raw; one
	// byte more is compressed.
	TEST_F(RegionFileTest, BodyOfOneKilobyteIsTheLargestStoredRaw)
	{
		struct Case
		{
			size_t tagLength; // record 9 takes 1 + 2 + tagLength bytes
			uint32_t rawSize;
			bool compressed;
		};
		// The tag record has one byte for its kind and two for its length, so 34 + 3 + 987 = 1024;
		// one more letter gives 1025.
		const Case cases[] = { { 987, 1024, false }, { 988, 1025, true } };
		for (const Case& c : cases)
		{
			TestBlockWorld world(m_dir.string());
			BlockRegion& region = *world.CreateGetRegion(0, 0);
			FillStamps(region, 1);
			region.SetBlockTemplateByIndex(0, 0, 0, &m_stone);
			region.SetTag(std::string(c.tagLength, 't'));
			ASSERT_TRUE(region.SaveToFile(Path("kilo.raw")));
			const std::vector<uint8_t> bytes = ReadAll(Path("kilo.raw"));
			uint32_t rawSize = 0, storedSize = 0;
			std::memcpy(&rawSize, bytes.data() + 6, 4);
			std::memcpy(&storedSize, bytes.data() + 10, 4);
			EXPECT_EQ(rawSize, c.rawSize) << c.tagLength;
			EXPECT_EQ(storedSize != 0, c.compressed) << c.tagLength;
			// Only a raw body is followed by the extra 4 check bytes; a zlib stream carries its
			// own checksum inside the stored size.
			EXPECT_EQ(bytes.size(), 14 + (c.compressed ? storedSize : rawSize + 4)) << c.tagLength;
			TestBlockWorld other(m_dir.string());
			other.RegisterBlockTemplate(&m_stone);
			BlockRegion& back = *other.CreateGetRegion(0, 0);
			back.LoadFromFile(Path("kilo.raw"));
			ASSERT_EQ(back.GetLoadState(), 1) << c.tagLength;
			EXPECT_EQ(back.GetTag(), std::string(c.tagLength, 't'));
			EXPECT_EQ(back.GetBlockTemplateIdByIndex(0, 0, 0), 1);
		}
	}

	TEST_F(RegionFileTest, BodiesAboveOneKilobyteAreCompressed)
	{
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		// The positions jump about in all three axes, so the blocks land in many chunks and the
		// body grows past 1024 bytes.
		for (uint16_t i = 0; i < 300; ++i)
			region.SetBlockTemplateByIndex(uint16_t(i * 3 % 512), uint16_t(i % 200), uint16_t(i * 7 % 512), &m_stone);
		ASSERT_TRUE(region.SaveToFile(Path("big.raw")));
		const std::vector<uint8_t> bytes = ReadAll(Path("big.raw"));
		uint32_t rawSize = 0, storedSize = 0;
		std::memcpy(&rawSize, bytes.data() + 6, 4);
		std::memcpy(&storedSize, bytes.data() + 10, 4);
		EXPECT_GT(rawSize, 1024u);
		// Nothing may follow the zlib stream, so header and stored size make up the whole file.
		EXPECT_EQ(storedSize + 14, bytes.size());
		TestBlockWorld other(m_dir.string());
		other.RegisterBlockTemplate(&m_stone);
		BlockRegion& back = *other.CreateGetRegion(0, 0);
		back.LoadFromFile(Path("big.raw"));
		EXPECT_EQ(back.GetLoadState(), 1);
		// The block placed for i = 1: x 3, y 1, z 7.
		EXPECT_EQ(back.GetBlockTemplateIdByIndex(3, 1, 7), 1);
	}
}

namespace
{
	TEST_F(RegionFileTest, AsyncLoadAnswersEmptyUntilTheFrameAfterItsLoader)
	{
		{
			BlockRegion& region = *m_world.CreateGetRegion(0, 0);
			for (uint16_t x = 0; x < 100; ++x)
				region.SetBlockTemplateByIndex(x, 3, 4, &m_stone);
			region.SetBlockUserDataByIndex(7, 3, 4, 12);
			// An empty name selects the world's own last-save file, which the second world looks
			// for when it creates the region.
			ASSERT_TRUE(region.SaveToFile(std::string()));
		}
		TestBlockWorld other(m_dir.string());
		// Has to be set before the region is created, because creating it starts the load.
		other.SetUseAsyncLoadWorld(true);
		other.RegisterBlockTemplate(&m_stone);
		BlockRegion& back = *other.CreateGetRegion(0, 0);
		EXPECT_TRUE(back.IsLocked());
		// handed over to be set before the region unlocks, over what the file holds
		back.LoadBlockAsync(8, 3, 4, 1, 5);
		back.LoadBlockAsync(9, 3, 4, 0, 0);
		// reads and edits from the main thread while the loader runs
		for (int i = 0; i < 1000 && back.GetLoadState() == 0; ++i)
		{
			EXPECT_EQ(other.GetBlock(7, 3, 4), nullptr);
			EXPECT_EQ(back.GetBlockUserDataByIndex(7, 3, 4), 0u);
			// An edit during the lock is dropped, not queued; cell 200 must still be empty after
			// the unlock.
			back.SetBlockTemplateByIndex(200, 3, 4, &m_stone);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		// The loader is done, but its result stays hidden: the region remains locked and reads
		// empty until the world's next frame.
		ASSERT_EQ(back.GetLoadState(), 1);
		EXPECT_TRUE(back.IsLocked());
		EXPECT_EQ(back.GetBlockTemplateIdByIndex(7, 3, 4), 0);
		EXPECT_EQ(other.GetNumOfLockedBlockRegion(), 1);
		// Unlocks the region on the calling thread and makes the loaded blocks visible together
		// with the queued ones.
		other.OnFrameMove();
		EXPECT_FALSE(back.IsLocked());
		EXPECT_EQ(back.GetBlockTemplateIdByIndex(7, 3, 4), 1);
		EXPECT_EQ(back.GetBlockUserDataByIndex(7, 3, 4), 12u);
		EXPECT_EQ(back.GetBlockTemplateIdByIndex(200, 3, 4), 0);
		EXPECT_EQ(back.GetBlockUserDataByIndex(8, 3, 4), 5u);
		EXPECT_EQ(back.GetBlockTemplateIdByIndex(9, 3, 4), 0);
		EXPECT_EQ(back.GetBlockTemplateIdByIndex(10, 3, 4), 1);
		back.LoadBlockAsync(10, 3, 4, 0, 0); // unlocked: nothing
		EXPECT_EQ(back.GetBlockTemplateIdByIndex(10, 3, 4), 1);
		back.Load(); // at most once
		EXPECT_FALSE(back.IsLocked());
	}

	TEST_F(RegionFileTest, MissingFileLoadsEmptyInSyncMode)
	{
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		// In sync mode the load has already ended when the region is handed out. A missing file is
		// no failure: the state stays 0 and the region can be edited at once.
		EXPECT_FALSE(region.IsLocked());
		EXPECT_EQ(region.GetLoadState(), 0);
		region.SetBlockTemplateByIndex(1, 1, 1, &m_stone);
		EXPECT_EQ(region.GetBlockTemplateIdByIndex(1, 1, 1), 1);
	}

	// The last save is read first; a damaged or missing one falls back to the saved copy in
	// "blockWorld", which the next save never overwrites.
	TEST_F(RegionFileTest, DamagedLastSaveFallsBackToTheSavedCopy)
	{
		KelmTerrain::CWorldNameFactory names(m_dir.string());
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		region.SetBlockTemplateByIndex(5, 5, 5, &m_stone);
		// Passing false names the file in the saved folder; true names the last save, which is
		// tried first.
		ASSERT_TRUE(region.SaveToFile(names.GetBlockRegionFileName(0, 0, false)));
		struct Case
		{
			const char* name;
			std::vector<uint8_t> lastSave; // none: no last-save file
			int expected;
		};
		// The damaged bytes are a correct id and version followed by an impossible raw size and no
		// body.
		const Case cases[] = {
			{ "no last save", {}, 1 },
			{ "damaged last save", { 'd', 'o', 'l', 'b', 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }, 1 },
		};
		for (const Case& c : cases)
		{
			std::filesystem::remove_all(m_dir / "blockWorld.lastsave");
			if (!c.lastSave.empty())
			{
				std::filesystem::create_directories(m_dir / "blockWorld.lastsave");
				WriteAll(names.GetBlockRegionFileName(0, 0, true), c.lastSave);
			}
			TestBlockWorld other(m_dir.string());
			other.RegisterBlockTemplate(&m_stone);
			// Creating the region already loads it, so the fallback has taken place before the
			// next line reads the block.
			BlockRegion& back = *other.CreateGetRegion(0, 0);
			EXPECT_EQ(back.GetBlockTemplateIdByIndex(5, 5, 5), c.expected) << c.name;
			// a damaged last save is kept aside, so the next save does not replace it
			const std::string lastSave = names.GetBlockRegionFileName(0, 0, true);
			EXPECT_FALSE(std::filesystem::exists(lastSave)) << c.name;
			if (!c.lastSave.empty())
			{
				EXPECT_EQ(ReadAll(lastSave + ".damaged-1"), c.lastSave) << c.name;
			}
		}
	}

	// A damaged file that cannot be kept under another name (here the copy's name would be too
	// long for the folder) is never saved over: the region's save is refused and says why.
	TEST_F(RegionFileTest, ADamagedFileThatCannotBeKeptIsNotSavedOver)
	{
		// The name has 252 characters and is still legal where names may have 255; the suffix
		// .damaged-1 adds ten and goes over that limit.
		const std::string name = Path((std::string(248, 'r') + ".raw").c_str());
		const std::vector<uint8_t> damaged = { 'd', 'o', 'l', 'b', 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 };
		WriteAll(name, damaged);
		QELTest::LogCapture log;
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		region.LoadFromFile(name);
		EXPECT_EQ(region.GetLoadState(), 2);
		EXPECT_TRUE(log.Contains("could not be kept under another name (File name too long): it is not replaced\n")) << log.Text();
		region.SetBlockTemplateByIndex(1, 1, 1, &m_stone);
		// The damaged file may be the only trace of the old data, so saving to the same name has
		// to fail and leave both the file and the modified flag alone.
		EXPECT_FALSE(region.SaveToFile(name));
		EXPECT_TRUE(log.Contains("error: the region file " + name + " is damaged and could not be kept under another name: the region is not saved over it\n")) << log.Text();
		EXPECT_EQ(ReadAll(name), damaged);
		EXPECT_TRUE(region.IsModified());
		// another name takes the region
		EXPECT_TRUE(region.SaveToFile(Path("elsewhere.raw")));
	}

	TEST_F(RegionFileTest, SaveWithoutNameWritesTheLastSaveFile)
	{
		BlockRegion& region = *m_world.CreateGetRegion(0, 0);
		region.SetBlockTemplateByIndex(1, 1, 1, &m_stone);
		ASSERT_TRUE(region.SaveToFile(std::string()));
		// The file is named after the region's two coordinates.
		EXPECT_TRUE(std::filesystem::exists(m_dir / "blockWorld.lastsave" / "0_0.raw"));
	}
}

namespace
{
	/** Runs the independent python3 reader and writer of region files. */
	std::string RunRegionPeer(const std::string& verb, const std::string& path)
	{
		const std::string script = std::string(KELM_SOURCE_DIR) + "/tests/blockworld/core/region_file_peer.py";
		const std::string out = path + ".peer.txt";
		// Error output goes to the same file as normal output. The quotes allow spaces in the
		// paths.
		const std::string command = "/usr/bin/python3 '" + script + "' " + verb + " '" + path + "' > '" + out + "' 2>&1";
		const int status = std::system(command.c_str());
		std::ifstream in(out);
		std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		return status == 0 ? text : "failed: " + text;
	}

	TEST_F(RegionFileTest, PythonPeerReadsEveryFieldTheEngineWrites)
	{
		m_world.SetSaveLightMap(true);
		BlockRegion& region = *m_world.CreateGetRegion(1, 2);
		// Only every seventh column gets a stamp, and c % 5 makes some of those 0.
		for (uint16_t c = 0; c < 1024; c += 7)
			region.SetChunkColumnTimeStamp(uint16_t((c % 32) * 16), uint16_t((c / 32) * 16), uint16_t(c % 5));
		region.SetTag("peer check");
		for (uint16_t x = 0; x < 40; ++x)
			for (uint16_t z = 0; z < 20; z += 3)
				region.SetBlockTemplateByIndex(x, uint16_t(x % 30), z, (x + z) % 5 ? &m_stone : &m_dirt);
		region.SetBlockUserDataByIndex(5, 5, 0, 70000);
		region.SetBlockMaterial(5, 5, 0, 2, 77);
		LightData light;
		light.LoadBrightness(9, 4);
		region.GetChunk(0, false)->SetLightData(17, light);
		ASSERT_TRUE(region.SaveToFile(Path("engine.raw")));

		// The expected lines come from the region in memory, in the text form the script prints.
		// Region (1, 2) has the number 1 * 65536 + 2 = 65538.
		std::vector<std::string> expected = { "region " + std::to_string(1 * 65536 + 2), "tag peer check" };
		for (uint16_t c = 0; c < 1024; ++c)
		{
			const int stamp = region.GetChunkColumnTimeStamp(uint16_t((c % 32) * 16), uint16_t((c / 32) * 16));
			// Columns with stamp 0 have no line in the script's output.
			if (stamp)
				expected.push_back("stamp " + std::to_string(c) + " " + std::to_string(stamp));
		}
		for (uint16_t index = 0; index < 16384; ++index)
		{
			BlockChunk* chunk = region.GetChunk(index, false);
			if (!chunk)
				continue;
			// One sum for each chunk stands for its 4096 light bytes, which keeps the text short.
			int lightSum = 0;
			for (uint16_t i = 0; i < 4096; ++i)
			{
				lightSum += chunk->GetLightData(i).m_value;
				Block* block = chunk->GetBlock(i);
				if (block && block->m_pTemplate)
					expected.push_back("block " + std::to_string(index) + " " + std::to_string(i) + " " + std::to_string(block->m_pTemplate->GetID()) + " " + std::to_string(block->m_blockData));
			}
			expected.push_back("light " + std::to_string(index) + " " + std::to_string(lightSum));
			// The key packs the cell index into the low 12 bits and the face above them: 0x2055 is
			// cell 0x55 on face 2.
			for (const auto& entry : chunk->GetFaceMaterials())
				expected.push_back("material " + std::to_string(index) + " " + std::to_string(entry.first & 0xFFF) + " " + std::to_string(entry.first >> 12) + " " + std::to_string(entry.second));
		}
		// Sorted as text, not by number, so the order in which records appear in the file does not
		// matter.
		std::sort(expected.begin(), expected.end());
		std::string expectedText;
		for (const std::string& line : expected)
			expectedText += line + "\n";
		EXPECT_EQ(RunRegionPeer("read", Path("engine.raw")), expectedText);
	}

	TEST_F(RegionFileTest, EngineLoadsAFileThePythonPeerWrote)
	{
		// The script prints nothing when it succeeds, so any output, even a warning, fails here.
		ASSERT_EQ(RunRegionPeer("write", Path("peer.raw")), "");
		// Declared before the world that registers them, so they are destroyed after it.
		BlockTemplate five{ 5, kStone }, six{ 6, kStone }, seven{ 7, kStone };
		TestBlockWorld other(m_dir.string());
		for (BlockTemplate* t : { &five, &six, &seven })
			other.RegisterBlockTemplate(t);
		BlockRegion& back = *other.CreateGetRegion(2, 3);
		back.LoadFromFile(Path("peer.raw"));
		ASSERT_EQ(back.GetLoadState(), 1);
		EXPECT_EQ(back.GetTag(), "peer tag");
		EXPECT_EQ(back.GetChunkColumnTimeStamp(0, 0), 4);
		// The last of the 1024 columns, 31 + 31 * 32 = 1023.
		EXPECT_EQ(back.GetChunkColumnTimeStamp(511, 511), 7);
		BlockChunk* chunk = back.GetChunk(1, false);
		ASSERT_NE(chunk, nullptr);
		for (uint16_t i = 0; i < 4096; ++i)
		{
			const BlockTemplate* t = chunk->GetBlockTemplate(i);
			const int id = t ? t->GetID() : 0;
			// Template 5 fills cells 0 to 99, template 6 sits at four scattered cells and template
			// 7 at the very last one; everything else must be empty.
			const int expected = i < 100 ? 5 : (i == 200 || i == 205 || i == 300 || i == 301) ? 6 : i == 4095 ? 7 : 0;
			ASSERT_EQ(id, expected) << i;
		}
		EXPECT_EQ(chunk->GetBlock(4095)->m_blockData, 12);
		// The highest chunk index a region can have, to test the upper end of the range.
		ASSERT_NE(back.GetChunk(16383, false), nullptr);
		EXPECT_EQ(back.GetChunk(16383, false)->GetBlockTemplate(17), &five);
	}
}

namespace
{
	TEST_F(RegionFileTest, DeleteAllBlocksFinishesAPendingLoadAndKeepsAScriptLock)
	{
		{
			BlockRegion& region = *m_world.CreateGetRegion(0, 0);
			region.SetBlockTemplateByIndex(7, 3, 4, &m_stone);
			ASSERT_TRUE(region.SaveToFile(std::string()));
		}
		TestBlockWorld other(m_dir.string());
		other.SetUseAsyncLoadWorld(true);
		other.RegisterBlockTemplate(&m_stone);
		BlockRegion& back = *other.CreateGetRegion(0, 0);
		ASSERT_TRUE(back.IsLocked());
		// the loader may still run: the load is finished first, then nothing is left
		back.DeleteAllBlocks();
		EXPECT_FALSE(back.IsLocked());
		EXPECT_EQ(back.GetLoadState(), 0);
		EXPECT_EQ(back.GetBlockTemplateIdByIndex(7, 3, 4), 0);
		EXPECT_EQ(back.GetChunkColumnTimeStamp(0, 0), 0);
		// The emptied region differs from its file and has to be saved again.
		EXPECT_TRUE(back.IsModified());

		back.SetBlockTemplateByIndex(1, 1, 1, &m_stone);
		back.SetLocked(true);
		// This lock was set by a caller, not by a load, so the deletion must do nothing and the
		// block is still there after unlocking.
		back.DeleteAllBlocks();
		back.SetLocked(false);
		EXPECT_EQ(back.GetBlockTemplateIdByIndex(1, 1, 1), 1);
	}
}
