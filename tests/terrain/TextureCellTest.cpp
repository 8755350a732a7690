/*
 * Checks how texture layers share a cell's 255 units of mask, how a TextureSet drops and renumbers
 * textures together with the cells that use them, how masks are resampled and flipped, and how the
 * detail texture cache ages and evicts its entries. Cells hold layers that point at textures owned
 * elsewhere, so the set and the cells are handed over together whenever a texture goes. The cache
 * cases depend on the exact order of GetTexture and AdvanceFrame calls, since each one alters the
 * usage values compared later.
 */
#include "terrain/texture/TextureCell.h"

#include "app/TerrainSettings.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace KelmTerrain;

namespace
{
	/** masks of one pixel keep the arithmetic readable */
	class TextureCellTest : public ::testing::Test
	{
	protected:
		void SetUp() override { Settings::GetInstance().SetTextureMaskWidth(1); }
		void TearDown() override { Settings::GetInstance().SetTextureMaskWidth(128); }

		// The address of v is valid only during the call, so the Texture has to take its own copy
		// of the byte.
		static Texture* Pixel(uint8_t v) { return new Texture(&v, 1, 1, 1, 0, true, false, 1, 0); }
		static int Byte(const DetailTexture* layer) { return layer->GetMask() != nullptr ? layer->GetMask()->GetBuffer()[0] : -1; }
	};

	TEST_F(TextureCellTest, NormalizeMaskRescalesTheOtherLayers)
	{
		Texture ta, tb, tc;
		struct Case
		{
			const char* what;
			bool base;
			int baseMask; // -1: no mask
			std::vector<int> details;
			int index;
			float scale;
			int baseAfter;
			std::vector<int> detailsAfter;
			// Counts the layers that were filled up or scaled. It is 0 when the sum was already
			// 255 or when a single layer simply takes all of it.
			int result;
		};
		// The indexed layer keeps its byte and the others share the rest in proportion. In the
		// sixth row 255 - 100 = 155 is left for 200 + 55, so the base gets 200 * 155 / 255 = 121
		// and the first layer 33. Both are cut, not rounded, so the sum may end slightly under
		// 255, here 254.
		const Case cases[] = {
			{ "base without mask gets 155", true, -1, { 100 }, 0, 1.f, 155, { 100 }, 1 },
			{ "sum already full", true, 155, { 100 }, 0, 1.f, 155, { 100 }, 0 },
			{ "removed layer goes to the layer below", true, 0, { 0, 0 }, 1, 0.f, 0, { 255, 0 }, 0 },
			{ "removed layer goes to the base", true, 0, { 0 }, 0, 0.f, 255, { 0 }, 0 },
			{ "lone layer becomes full", false, -1, { 40 }, 0, 1.f, -1, { 255 }, 0 },
			{ "two layers share what is left", true, 200, { 55, 100 }, 1, 1.f, 121, { 33, 100 }, 2 },
			{ "layers without masks count as full and are given masks", true, -1, { -1, 0 }, 1, 0.f, 127, { 0, 0 }, 2 },
		};
		for (const Case& c : cases)
		{
			TextureCell cell;
			if (c.base)
			{
				cell.SetTexture(new Texture());
				if (c.baseMask >= 0)
					cell.GetDetailBase()->SetMask(Pixel(static_cast<uint8_t>(c.baseMask)));
			}
			Texture* textures[] = { &ta, &tb, &tc };
			for (size_t k = 0; k < c.details.size(); ++k)
				cell.AddDetail(new DetailTexture(textures[k], c.details[k] >= 0 ? Pixel(static_cast<uint8_t>(c.details[k])) : nullptr));
			EXPECT_EQ(cell.NormalizeMask(c.index, c.scale), c.result) << c.what;
			if (c.base)
			{
				EXPECT_EQ(Byte(cell.GetDetailBase()), c.baseAfter) << c.what;
			}
			for (size_t k = 0; k < c.details.size(); ++k)
				EXPECT_EQ(Byte(cell.GetDetail(static_cast<int>(k))), c.detailsAfter[k]) << c.what << " layer " << k;
		}
	}

	TEST_F(TextureCellTest, OptimizeSetsAndGarbage)
	{
		Settings::GetInstance().SetTextureMaskWidth(2);
		const uint8_t zero[4] = { 0, 0, 0, 0 };
		const uint8_t some[4] = { 0, 0, 9, 0 };
		TextureSet set;
		for (int i = 0; i < 3; ++i)
			set.AddTexture(new Texture(static_cast<KelmEngine::TextureEntity*>(nullptr)));
		// Declared after the set, so the cells and their layers are destroyed before the textures
		// they point at.
		std::vector<std::unique_ptr<TextureCell>> cells;
		cells.push_back(std::make_unique<TextureCell>(0));
		cells.push_back(std::make_unique<TextureCell>(1));
		TextureCell* pointers[] = { cells[0].get(), cells[1].get() };
		auto mask = [](const uint8_t* bytes) { return new Texture(bytes, 2, 2, 2, 0, true, false, 1, 0); };
		cells[0]->AddDetail(new DetailTexture(set.GetTexture(1), mask(some)));
		cells[0]->AddDetail(new DetailTexture(set.GetTexture(0), mask(zero)));
		cells[0]->AddDetail(new DetailTexture(set.GetTexture(2), mask(some)));
		cells[1]->AddDetail(new DetailTexture(set.GetTexture(2), mask(some)));

		// The pointers are kept because indices shift once a texture is dropped; identity is what
		// shows that the right ones survived.
		Texture* second = set.GetTexture(1);
		Texture* third = set.GetTexture(2);
		set.GarbageCollect(pointers, 2);
		// the all-zero layer of texture 0 is optimised away, so texture 0 goes
		ASSERT_EQ(set.GetNumTextures(), 2);
		EXPECT_EQ(set.GetTexture(0), second);
		EXPECT_EQ(second->GetSharedIndex(), 0);
		EXPECT_EQ(third->GetSharedIndex(), 1);
		ASSERT_EQ(cells[0]->GetNumberOfDetails(), 2);
		EXPECT_EQ(cells[0]->GetDetail(1)->GetTexture(), third);

		// Removing a texture also takes its layers out of the cells given here, so cell 0 drops
		// from two layers to one.
		set.RemoveTexture(0, pointers, 2, true);
		ASSERT_EQ(set.GetNumTextures(), 1);
		EXPECT_EQ(third->GetSharedIndex(), 0);
		EXPECT_EQ(cells[0]->GetNumberOfDetails(), 1);
		EXPECT_EQ(cells[0]->GetDetail(0)->GetTexture(), third);

		// past the end: the set already wraps that (null) asset, so nothing is appended
		EXPECT_FALSE(set.ReplaceTexture(5, nullptr));
		EXPECT_EQ(set.GetNumTextures(), 1);
		EXPECT_FALSE(set.ReplaceTexture(-1, nullptr));
	}

	TEST_F(TextureCellTest, ResampleKeepsEverySecondPixel)
	{
		std::vector<uint8_t> bytes(256 * 256);
		// Neighbours in a row differ by 31. As 256 * 31 is 0 modulo 256, the i / 256 term is what
		// makes rows differ; without it a wrong row would go unnoticed.
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = static_cast<uint8_t>(i * 31 + i / 256);
		Texture mask(bytes.data(), 256, 256, 256, 0, true, false, 1, 0);
		mask.SetWidth(128);
		ASSERT_EQ(mask.GetWidth(), 128);
		ASSERT_EQ(mask.GetHeight(), 128);
		for (int row : { 0, 1, 77, 127 })
			for (int column : { 0, 5, 127 })
				EXPECT_EQ(mask.GetBuffer()[row * 128 + column], bytes[static_cast<size_t>(2 * row * 256 + 2 * column)]);

		const uint8_t rows[6] = { 1, 2, 3, 4, 5, 6 };
		Texture flip(rows, 3, 2, 3, 0, true, false, 1, 0);
		flip.FlipHorizontal();
		EXPECT_EQ(std::vector<uint8_t>(flip.GetBuffer(), flip.GetBuffer() + 6), (std::vector<uint8_t>{ 3, 2, 1, 6, 5, 4 }));
		// The second flip works on the result of the first: the two rows 3 2 1 and 6 5 4 trade
		// places.
		flip.FlipVertical();
		EXPECT_EQ(std::vector<uint8_t>(flip.GetBuffer(), flip.GetBuffer() + 6), (std::vector<uint8_t>{ 6, 5, 4, 3, 2, 1 }));
	}
}

#include "terrain/texture/DetailTextureFactory.h"

#include <cmath>

namespace
{
	TEST(DetailTextureFactory, AnEmptyTableNamesNoTexture)
	{
		KelmTerrain::CDetailTextureFactory factory;
		EXPECT_EQ(factory.GetTextureIDAt(0.f, 0.f, 0), -1);
		// Cells are centred on multiples of 10, so four of them cover -5 to 35 on each axis. The
		// table holds no ids, so valid and refused positions alike answer -1.
		factory.Init(4, 10.f);
		EXPECT_EQ(factory.GetGridSize(), 4);
		struct Case
		{
			float x, z;
			short layer;
		};
		// inside (the nearest cells of (14.9, 5.1) and (-4.9, 0) are (1, 1) and (0, 0)), outside, bad layers, non-finite
		const Case cases[] = {{14.9f, 5.1f, 0}, {-4.9f, 0.f, 3}, {-5.1f, 0.f, 0}, {35.1f, 0.f, 0}, {0.f, 0.f, 4},
							  {0.f, 0.f, -1}, {NAN, 0.f, 0}, {INFINITY, 0.f, 0}, {1e30f, 1e30f, 0}};
		for (const Case& c : cases)
			EXPECT_EQ(factory.GetTextureIDAt(c.x, c.z, c.layer), -1) << c.x << "," << c.z << "," << c.layer;
		// without texture files no id has a texture, and ageing or dropping an empty cache is harmless
		EXPECT_EQ(factory.GetTexture(0), nullptr);
		EXPECT_EQ(factory.GetTexture(-1), nullptr);
		factory.AdvanceFrame();
		factory.DeleteOldestCacheItem();
		factory.UnloadTexture(0);
		EXPECT_EQ(factory.GetCacheSize(), 0);
		factory.Init(-3, 10.f);
		EXPECT_EQ(factory.GetTextureIDAt(0.f, 0.f, 0), -1);
	}
}

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"

#include <string>

namespace
{
	/** A factory over the world's texture assets, with one file name per id. */
	class DetailTextureCacheTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_assets = new KelmEngine::CKelmWorldAsset();
			m_assets->addref();
			std::vector<std::string> files;
			// 45 names are more than the 40 textures the cache holds, which lets the eviction test
			// overfill it.
			for (int i = 0; i < 45; ++i)
				files.push_back("Texture/detail" + std::to_string(i) + ".png");
			factory.SetTextureFileNames(files);
		}
		void TearDown() override
		{
			// The factory lets go of its cached textures before the assets they came from are
			// released.
			factory.cleanup();
			m_assets->Release();
		}

		KelmTerrain::CDetailTextureFactory factory;
		KelmEngine::CKelmWorldAsset* m_assets = nullptr;
	};

	TEST_F(DetailTextureCacheTest, UsedTexturesKeepBitThirtyOneAndDecayByHalvingThenByOne)
	{
		KelmEngine::TextureEntity* texture = factory.GetTexture(0);
		ASSERT_NE(texture, nullptr);
		EXPECT_EQ(texture->GetKey(), "Texture/detail0.png");
		EXPECT_EQ(factory.GetTexture(0), texture);
		EXPECT_EQ(factory.GetCacheSize(), 1);
		// Two uses in one frame leave the same value as one: the bit is set, not added.
		EXPECT_EQ(factory.GetUsage(0), 0x80000000u);
		// the register after the given number of frames, counted from its last use
		struct Step
		{
			int frames;
			uint32_t usage;
		};
		// A frame halves the value down to 0x8000, reached after 16 frames, and from there takes
		// off one at a time. It reaches 0 after 18 + 0x7FFE frames, the next step wraps to
		// 0xFFFFFFFF, and halving starts over.
		const Step steps[] = { { 1, 0x40000000u }, { 2, 0x20000000u }, { 15, 0x10000u }, { 16, 0x8000u }, { 17, 0x7FFFu }, { 18, 0x7FFEu },
			{ 18 + 0x7FFE, 0u }, { 19 + 0x7FFE, 0xFFFFFFFFu }, { 20 + 0x7FFE, 0x7FFFFFFFu } };
		int frames = 0;
		for (const Step& s : steps)
		{
			for (; frames < s.frames; ++frames)
				factory.AdvanceFrame();
			EXPECT_EQ(factory.GetUsage(0), s.usage) << s.frames << " frames";
		}
		// using it again sets bit 31 on what it had
		EXPECT_EQ(factory.GetTexture(0), texture);
		EXPECT_EQ(factory.GetUsage(0), 0xFFFFFFFFu);
		factory.AdvanceFrame();
		EXPECT_EQ(factory.GetUsage(0), 0x7FFFFFFFu);
		EXPECT_EQ(factory.GetCacheSize(), 1);
	}

	TEST_F(DetailTextureCacheTest, TheLeastUsedAgedEntryIsDroppedAndAFullCacheMakesRoom)
	{
		for (int id = 0; id < 3; ++id)
			ASSERT_NE(factory.GetTexture(id), nullptr);
		// one frame after use no entry is old enough to drop
		factory.AdvanceFrame();
		// After one frame each entry stands at 0x40000000. Entries become candidates below that
		// value, so a use in this frame or the previous one protects a texture.
		factory.DeleteOldestCacheItem();
		EXPECT_EQ(factory.GetCacheSize(), 3);
		// two frames: ids 0 and 2 tie at 0x20000000, id 1 was used again; the first in order goes
		factory.AdvanceFrame();
		factory.GetTexture(1);
		factory.DeleteOldestCacheItem();
		EXPECT_EQ(factory.GetCacheSize(), 2);
		EXPECT_EQ(factory.GetUsage(0), 0u);
		EXPECT_EQ(factory.GetUsage(1), 0xA0000000u);
		EXPECT_EQ(factory.GetUsage(2), 0x20000000u);

		// a full cache of 40 drops its least used aged entry before it loads another
		for (int id = 3; id < 41; ++id)
			factory.GetTexture(id);
		ASSERT_EQ(factory.GetCacheSize(), 40);
		// Two frames take id 1 from 0xA0000000 to 0x28000000 and id 2 from 0x20000000 to
		// 0x08000000. The loop after them sets bit 31 again on ids 3 to 40, leaving just those two
		// aged.
		factory.AdvanceFrame();
		factory.AdvanceFrame();
		for (int id = 3; id < 41; ++id)
			factory.GetTexture(id);
		// now only 1 (0x28000000) and 2 (0x08000000) are aged; 2 is the lesser
		ASSERT_NE(factory.GetTexture(41), nullptr);
		EXPECT_EQ(factory.GetCacheSize(), 40);
		EXPECT_EQ(factory.GetUsage(2), 0u);
		EXPECT_EQ(factory.GetUsage(1), 0x28000000u);
		EXPECT_EQ(factory.GetUsage(41), 0x80000000u);
		// with nothing aged, the cache grows past its size rather than drop a texture in use
		factory.GetTexture(1);
		ASSERT_NE(factory.GetTexture(42), nullptr);
		EXPECT_EQ(factory.GetCacheSize(), 41);
	}
}

namespace
{
	TEST(TerrainTexture, UnbindingKeepsAWrappedAsset)
	{
		auto* assets = new KelmEngine::CKelmWorldAsset();
		assets->addref();
		{
			KelmEngine::TextureEntity* asset = assets->LoadTexture("", "Texture/rock.png", 1);
			ASSERT_NE(asset, nullptr);
			// nothing could make a wrapped asset again: it stays for the next draw
			Texture wrapped(asset);
			wrapped.UnloadTexture();
			EXPECT_TRUE(wrapped.IsBound());
			EXPECT_EQ(wrapped.GetTextureEntity(), asset);
		}
		// The wrapper went out of scope with the inner block, so it no longer refers to the asset
		// when the assets are released.
		assets->Release();
	}
}
