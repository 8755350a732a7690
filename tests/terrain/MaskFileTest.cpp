/*
 * Checks the mask file that stores a tile's texture names and, cell by cell, its texture layers
 * with their masks. The tests build a texture set and cells in memory, write them, read the bytes
 * into a second tile and compare. Others assemble bytes by hand for older record forms and for
 * damaged files, or exchange files with a Python script. The mask width comes from settings shared
 * by the process: the fixture sets 8 and puts 128 back, and the reader resizes masks to it.
 */
#include "terrain/texture/TerrainMaskFile.h"

#include "app/TerrainSettings.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "io/KelmFile.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/texture/TextureSet.h"
#include "util/Logger.h"

#include "tests/terrain/TerrainTestLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace KelmTerrain;
using KelmEngine::CKelmFile;

namespace
{
	using Bytes = std::vector<uint8_t>;

	// Writes the low byte first on any machine: 0x010000FF becomes FF 00 00 01.
	void PutWord(Bytes& out, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			out.push_back(static_cast<uint8_t>(v >> (8 * i)));
	}

	/** a tile's texture set and 64 cells, as a tile holds them */
	struct MaskTile
	{
		// Declared before the cells and so destroyed after them; the layers in the cells point to
		// textures of this set.
		TextureSet set;
		std::vector<std::unique_ptr<TextureCell>> cells;
		// The same cells in the same order, as the array of plain pointers that the reader and
		// writer take. The cells are allocated one by one, so the addresses stay valid while the
		// vector grows.
		std::vector<TextureCell*> pointers;

		explicit MaskTile(int count = 64)
		{
			for (int i = 0; i < count; ++i)
			{
				cells.push_back(std::make_unique<TextureCell>(i));
				pointers.push_back(cells.back().get());
			}
		}
		int Count() const { return static_cast<int>(pointers.size()); }

		// Writes to a file in memory and copies its bytes out before the file object goes away.
		Bytes Write() const
		{
			CKelmFile f;
			EXPECT_TRUE(f.OpenFile("<memory>", false));
			EXPECT_TRUE(WriteTerrainMaskFile(f, set, pointers.data(), Count()));
			return Bytes(reinterpret_cast<const uint8_t*>(f.getBuffer()), reinterpret_cast<const uint8_t*>(f.getBuffer()) + f.getSize());
		}

		// Reads into the set and cells this tile already has, so a test prepares them first, for
		// example with base textures. The name is what a warning mentions.
		bool Read(const Bytes& bytes, const char* name = "test.mask")
		{
			CKelmFile f(reinterpret_cast<char*>(const_cast<uint8_t*>(bytes.data())), static_cast<int>(bytes.size()), true);
			return ReadTerrainMaskFile(f, name, set, pointers.data(), Count());
		}
	};

	// Makes a w x w mask with the bytes seed + 7 * i, modulo 256. As 7 is odd, 256 bytes in a row
	// are all different, so a shifted or truncated mask does not compare equal. Different seeds
	// keep the layers apart.
	std::unique_ptr<Texture> Mask(int w, uint8_t seed)
	{
		Bytes bytes(static_cast<size_t>(w) * static_cast<size_t>(w));
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = static_cast<uint8_t>(seed + i * 7);
		return std::make_unique<Texture>(bytes.data(), w, w, w, 0, true, false, 1, 0);
	}

	Bytes MaskBytes(const DetailTexture* layer)
	{
		const Texture* mask = layer->GetMask();
		// A layer without a mask gives an empty list, which no real mask equals.
		if (mask == nullptr || mask->GetBuffer() == nullptr)
			return {};
		return Bytes(mask->GetBuffer(), mask->GetBuffer() + static_cast<size_t>(mask->GetWidth()) * mask->GetHeight());
	}

	class MaskFileTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_assets = new KelmEngine::CKelmWorldAsset();
			// The fixture holds one reference from here until TearDown releases it.
			m_assets->addref();
			Settings::GetInstance().SetTextureMaskWidth(8);
		}
		void TearDown() override
		{
			m_assets->Release();
			Settings::GetInstance().SetTextureMaskWidth(128);
		}

		/** a set of named detail textures as the world's assets give them */
		void AddTextures(TextureSet& set, std::initializer_list<const char*> names)
		{
			// The textures come from the world's assets, because the reload test compares texture
			// entities by pointer and needs a name to lead to the same entity in both sets.
			for (const char* name : names)
				set.AddTexture(new Texture(m_assets->LoadTexture("", name, 1)));
		}

		KelmEngine::CKelmWorldAsset* m_assets = nullptr;
	};

	TEST_F(MaskFileTest, NameBesideTheConfiguration)
	{
		struct Case
		{
			const char* config;
			const char* mask;
		};
		// With a directory in front, the file name is cut at its first dot. The last row has no
		// directory and keeps its whole name, with the ending added.
		const Case cases[] = {
			{ "worlds/w/config/w_0_0.config.txt", "worlds/w/config/w_0_0.mask" },
			{ "worlds\\w\\a.b.txt", "worlds\\w\\a.mask" },
			{ "a.b.c", "a.b.c.mask" },
		};
		for (const Case& c : cases)
		{
			std::string mask;
			GetMaskFile(mask, c.config);
			EXPECT_EQ(mask, c.mask);
		}
	}

	TEST_F(MaskFileTest, LayerRecords)
	{
		Settings::GetInstance().SetTextureMaskWidth(128);
		TextureSet set;
		AddTextures(set, { "Texture/t0.png", "Texture/t1.png", "Texture/t2.png", "Texture/t3.png" });
		// The layer takes over the mask, hence the release, while the texture remains the set's.
		DetailTexture layer(set.GetTexture(3), Mask(128, 1).release());
		CKelmFile out;
		ASSERT_TRUE(out.OpenFile("<memory>", false));
		ASSERT_TRUE(layer.WriteMask(out));
		// 8 header bytes and 128 x 128 = 16384 mask bytes, not compressed.
		ASSERT_EQ(out.getSize(), 16392u);
		const Bytes written(reinterpret_cast<const uint8_t*>(out.getBuffer()), reinterpret_cast<const uint8_t*>(out.getBuffer()) + out.getSize());
		// The first word is 0x01000003: the texture's index 3 in the set and a 1 in the top byte,
		// which older records lack. The second word is the mask width.
		EXPECT_EQ(Bytes(written.begin(), written.begin() + 8), (Bytes{ 3, 0, 0, 1, 128, 0, 0, 0 }));
		// The same bytes are read under two settings, once at the stored width and once at half of
		// it.
		for (int settingsWidth : { 128, 64 })
		{
			Settings::GetInstance().SetTextureMaskWidth(settingsWidth);
			CKelmFile in(reinterpret_cast<char*>(const_cast<uint8_t*>(written.data())), static_cast<int>(written.size()), true);
			// Starts without texture and mask, so both must come from the record. The cast chooses
			// the constructor that takes a texture as mask.
			DetailTexture back(nullptr, static_cast<Texture*>(nullptr));
			ASSERT_TRUE(back.ReadMask(in, &set));
			EXPECT_EQ(back.GetTexture(), set.GetTexture(3));
			ASSERT_NE(back.GetMask(), nullptr);
			EXPECT_EQ(back.GetMask()->GetWidth(), settingsWidth);
			if (settingsWidth == 128)
				EXPECT_EQ(MaskBytes(&back), MaskBytes(&layer));
			else // every second pixel of every second row
				EXPECT_EQ(MaskBytes(&back)[64 + 1], MaskBytes(&layer)[2 * 128 + 2]);
		}

		// a set texture's layer without a mask writes w x w zeros
		Settings::GetInstance().SetTextureMaskWidth(8);
		DetailTexture bare(set.GetTexture(1), static_cast<Texture*>(nullptr));
		CKelmFile zeros;
		ASSERT_TRUE(zeros.OpenFile("<memory>", false));
		ASSERT_TRUE(bare.WriteMask(zeros));
		// 8 header bytes and 8 x 8 zeros; the byte at 71 is the last one.
		ASSERT_EQ(zeros.getSize(), 72u);
		EXPECT_EQ(zeros.getBuffer()[71], 0);
	}

	// Covers the kinds of cell a tile can hold: a base without a mask, a base with one, two
	// layers, one layer, and empty cells in between. The last cell, 63, has a layer so that a
	// reader that loses its place would be noticed.
	TEST_F(MaskFileTest, SavedCellsReloadEqual)
	{
		MaskTile tile;
		AddTextures(tile.set, { "Texture/grass.png", "Texture/rock.png", "Texture/sand.png" });
		tile.cells[0]->SetTexture(new Texture());                   // base without a mask: fully opaque
		tile.cells[1]->SetTexture(new Texture());
		tile.cells[1]->GetDetailBase()->SetMask(Mask(8, 3).release()); // base with a raw mask
		tile.cells[2]->AddDetail(new DetailTexture(tile.set.GetTexture(2), Mask(8, 5).release()));
		tile.cells[2]->AddDetail(new DetailTexture(tile.set.GetTexture(0), Mask(8, 9).release()));
		tile.cells[63]->AddDetail(new DetailTexture(tile.set.GetTexture(1), Mask(8, 11).release()));
		const Bytes first = tile.Write();

		// the tile gives its cells their base texture before it reads the masks
		MaskTile again;
		// The bases must exist before reading. A base record that meets a cell without a base
		// becomes an ordinary detail layer instead.
		again.cells[0]->SetTexture(new Texture());
		again.cells[1]->SetTexture(new Texture());
		ASSERT_TRUE(again.Read(first));
		ASSERT_EQ(again.set.GetNumTextures(), 3);
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(again.set.GetTexture(i)->GetTextureEntity(), tile.set.GetTexture(i)->GetTextureEntity());
		EXPECT_NE(again.cells[0]->GetDetailBase(), nullptr);
		// The file stores a full mask of 255 for this base, yet reading brings back no mask, the
		// state it was saved from.
		EXPECT_EQ(again.cells[0]->GetDetailBase()->GetMask(), nullptr);
		EXPECT_EQ(MaskBytes(again.cells[1]->GetDetailBase()), MaskBytes(tile.cells[1]->GetDetailBase()));
		ASSERT_EQ(again.cells[2]->GetNumberOfDetails(), 2);
		// Layers keep their order: the indices 2 and 0 come back as they were added and are not
		// sorted.
		EXPECT_EQ(again.cells[2]->GetDetail(0)->GetTexture()->GetSharedIndex(), 2);
		EXPECT_EQ(again.cells[2]->GetDetail(1)->GetTexture()->GetSharedIndex(), 0);
		EXPECT_EQ(MaskBytes(again.cells[2]->GetDetail(1)), MaskBytes(tile.cells[2]->GetDetail(1)));
		// Writing the reloaded tile gives the same bytes, which also covers what the single checks
		// above leave out.
		EXPECT_EQ(again.Write(), first);

		// the base without a mask is the fill form with 255
		const Bytes baseRecord{ 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x01, 8, 0, 0, 0, 1, 0, 0, 0, 64, 0, 0, 0, 255 };
		EXPECT_NE(std::search(first.begin(), first.end(), baseRecord.begin(), baseRecord.end()), first.end());
	}

	TEST_F(MaskFileTest, OlderRecordsAndSharedIndex255)
	{
		MaskTile tile(2);
		std::vector<const char*> names(256, "Texture/x.png");
		TextureSet& set = tile.set;
		// 256 textures make 255 a real index, so it can be told from the base marker, whose low
		// bytes are FF too.
		for (int i = 0; i < 256; ++i)
			set.AddTexture(new Texture(m_assets->LoadTexture("", "Texture/n" + std::to_string(i) + ".png", 1)));
		Bytes file;
		PutWord(file, 0); // no textures listed; the set already holds 256
		PutWord(file, 2);
		// cell 0: an older record, texture 5 and a 256 x 256 mask that follows directly
		PutWord(file, 1);
		// No 1 in the top byte marks the older form: no width follows, and the mask is always 256
		// x 256.
		PutWord(file, 5);
		file.insert(file.end(), 256 * 256, 42);
		// cell 1: without base, a layer of shared index 255, then the older encoded base form
		PutWord(file, 2);
		// The current form with index 255. The marker of a base would be 0x01FFFFFF.
		PutWord(file, 0x010000FF);
		PutWord(file, 8);
		file.insert(file.end(), 64, 7);
		// The older marker of a base. It has no width word either; the encoded body follows, here
		// a fill of 65536 bytes with 9.
		PutWord(file, 0xFFFFFFFF);
		PutWord(file, 1);
		PutWord(file, 65536);
		file.push_back(9);
		ASSERT_TRUE(tile.Read(file));
		ASSERT_EQ(tile.cells[0]->GetNumberOfDetails(), 1);
		EXPECT_EQ(tile.cells[0]->GetDetail(0)->GetTexture(), set.GetTexture(5));
		EXPECT_EQ(tile.cells[0]->GetDetail(0)->GetMask()->GetWidth(), 8); // resized to the settings
		EXPECT_EQ(tile.cells[1]->GetDetailBase(), nullptr);
		// The base record counts as a second detail layer, because this cell had no base when it
		// was read.
		ASSERT_EQ(tile.cells[1]->GetNumberOfDetails(), 2);
		EXPECT_EQ(tile.cells[1]->GetDetail(0)->GetTexture(), set.GetTexture(255));
		EXPECT_EQ(MaskBytes(tile.cells[1]->GetDetail(0)), Bytes(64, 7));
		// Brought from 256 x 256 down to the 8 x 8 of the settings.
		EXPECT_EQ(MaskBytes(tile.cells[1]->GetDetail(1)).size(), 64u);
	}

	// Reading must fail with exactly one warning that names the file. The rows are made first and
	// then run through the same checks, each on a new tile.
	TEST_F(MaskFileTest, HostileFilesStopWithOneWarning)
	{
		MaskTile source(64);
		AddTextures(source.set, { "Texture/grass.png" });
		source.cells[0]->SetTexture(new Texture());
		source.cells[0]->GetDetailBase()->SetMask(Mask(8, 3).release());
		source.cells[5]->AddDetail(new DetailTexture(source.set.GetTexture(0), Mask(8, 5).release()));
		const Bytes good = source.Write();

		std::vector<std::pair<std::string, Bytes>> rows;
		// Cuts the good file at every length from 0 to one byte short, so no shorter part of it
		// may pass as complete.
		for (size_t cut = 0; cut < good.size(); ++cut)
			rows.emplace_back("cut at " + std::to_string(cut), Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)));
		auto withWord = [](std::initializer_list<uint32_t> words) {
			Bytes b;
			for (uint32_t w : words)
				PutWord(b, w);
			return b;
		};
		// The first word is the number of textures T, the second the number of cells C. After each
		// texture count come names, led by their length L. A width is called w.
		rows.emplace_back("T of 2^31-1", withWord({ 0x7FFFFFFF, 0, 0 }));
		rows.emplace_back("C of 2^31-1", withWord({ 0, 0x7FFFFFFF, 0 }));
		rows.emplace_back("L of -1", withWord({ 1, 0xFFFFFFFF, 0, 0 }));
		Bytes long512 = withWord({ 1, 512 });
		// All 512 bytes of the name are there, so the length itself is what gets refused.
		long512.insert(long512.end(), 512, 'a');
		rows.emplace_back("L of 512", long512);
		// No textures, 64 cells as the tile has, one layer in cell 0. The counts are right, so
		// reading gets as far as the width.
		Bytes width = withWord({ 0, 64, 1, 0x01000000, 0x7FFFFFFF });
		width.insert(width.end(), 100, 0);
		rows.emplace_back("w of 2^31-1", width);
		rows.emplace_back("negative w", withWord({ 0, 64, 1, 0x01000000, 0x80000000 }));
		rows.emplace_back("short raw body", withWord({ 0, 64, 1, 0x01FFFFFF, 8, 64, 64, 0 }));
		// The fill form is valid in itself, but 63 bytes do not make an 8 x 8 mask. The fill byte
		// is added in the next statement, since withWord writes only whole words.
		rows.emplace_back("decoded body not w x w", withWord({ 0, 64, 1, 0x01FFFFFF, 8, 1, 63 }) );
		rows.back().second.push_back(3);
		// Only 4 of the 65536 bytes that an older mask needs.
		rows.emplace_back("older mask cut", withWord({ 0, 64, 1, 5, 0 }));

		for (const auto& [what, bytes] : rows)
		{
			MaskTile tile(64);
			// a line between rows keeps the log from folding equal warnings
			KelmEngine::CLogger::GetSingleton().WriteFormated("mask row %s\n", what.c_str());
			// Taken after the row's own line, so that only output of the reader is searched.
			const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
			EXPECT_FALSE(tile.Read(bytes, "hostile.mask")) << what;
			const std::string log = KelmTerrainTest::LogSince(pos);
			EXPECT_NE(log.find("warning:"), std::string::npos) << what;
			EXPECT_NE(log.find("hostile.mask"), std::string::npos) << what;
			// Looks for a second warning from just behind the first one.
			EXPECT_EQ(log.find("warning:", log.find("warning:") + 1), std::string::npos) << what;
		}
		MaskTile fewer(63);
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		EXPECT_FALSE(fewer.Read(good));
		EXPECT_NE(KelmTerrainTest::LogSince(pos).find("texture cell count in the mask does not match"), std::string::npos);
		// The cell count is checked before layers are stored: cell 5 has a layer in the file but
		// gets none here.
		EXPECT_EQ(fewer.cells[5]->GetNumberOfDetails(), 0);
	}

	// Exchanges files with a separate script that knows the layout by itself, so an error made
	// alike in the writer and the reader here would still show. It needs /usr/bin/python3 and the
	// source directory from the build.
	TEST_F(MaskFileTest, PythonWritesAndParsesTheLayout)
	{
		const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kelm_mask_py_" + std::to_string(::getpid()));
		std::filesystem::create_directories(dir);
		const std::string script = std::string(KELM_SOURCE_DIR) + "/tests/terrain/mask_file_peer.py";
		const std::string fromPython = (dir / "python.mask").string();
		ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " write " + fromPython).c_str()), 0);
		std::ifstream in(fromPython, std::ios::binary);
		// The extra parentheses keep this from being parsed as a function declaration.
		const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

		MaskTile tile(4);
		// Only cell 0 gets a base. Cell 3 is left without one on purpose, as its record must then
		// become a detail layer.
		tile.cells[0]->SetTexture(new Texture());
		ASSERT_TRUE(tile.Read(bytes));
		ASSERT_EQ(tile.set.GetNumTextures(), 2);
		EXPECT_EQ(tile.set.GetTexture(1)->GetTextureEntity()->GetKey(), "Texture/rock.png");
		// cell 0: fill-form base of 17
		ASSERT_NE(tile.cells[0]->GetDetailBase(), nullptr);
		// Width 8 from the settings gives 64 bytes of the fill value.
		EXPECT_EQ(MaskBytes(tile.cells[0]->GetDetailBase()), Bytes(64, 17));
		// cell 1: raw detail of texture 1, bytes i
		ASSERT_EQ(tile.cells[1]->GetNumberOfDetails(), 1);
		EXPECT_EQ(tile.cells[1]->GetDetail(0)->GetTexture(), tile.set.GetTexture(1));
		EXPECT_EQ(MaskBytes(tile.cells[1]->GetDetail(0))[63], 63);
		// cell 2: older 0x00000005 record (no such texture: skipped) and older 0xFFFFFFFF base
		ASSERT_EQ(tile.cells[2]->GetNumberOfDetails(), 2);
		// The layer stays in the list with a null texture, so the layers after it keep their
		// positions.
		EXPECT_EQ(tile.cells[2]->GetDetail(0)->GetTexture(), nullptr);
		EXPECT_EQ(MaskBytes(tile.cells[2]->GetDetail(1)).size(), 64u);
		// cell 3: index 255 in a cell without base: a detail layer
		EXPECT_EQ(tile.cells[3]->GetDetailBase(), nullptr);
		ASSERT_EQ(tile.cells[3]->GetNumberOfDetails(), 1);

		const std::string fromEngine = (dir / "engine.mask").string();
		const Bytes written = tile.Write();
		std::ofstream(fromEngine, std::ios::binary).write(reinterpret_cast<const char*>(written.data()), static_cast<std::streamsize>(written.size()));
		// Expected and not asserted, so the directory is removed even if the script rejects the
		// file.
		EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " check " + fromEngine).c_str()), 0);
		std::filesystem::remove_all(dir);
	}
}
