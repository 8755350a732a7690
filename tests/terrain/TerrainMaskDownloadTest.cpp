// Where a tile reads its masks from: the local file when the asset manifest does not list
// it, the cache when it does, and otherwise one download whose completion reads them, never
// after the tile was cleaned up.
#include "terrain/tile/Terrain.h"

#include "app/TerrainSettings.h"
#include "assets/world/KelmWorldAsset.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/TerrainMaskFile.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "terrain/texture/TextureSet.h"
#include "tests/terrain/TerrainTestLog.h"
#include "tests/util/TempDir.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace KelmTerrain;
using KelmEngine::CKelmFile;

namespace
{
	/** a manifest entry whose download the test finishes by hand */
	struct FakeEntry : KelmEngine::IAssetFileEntry
	{
		std::string cacheFile;
		bool cached = false;
		int downloadsStarted = 0;
		SyncCallback pending;

		const std::string& GetLocalFileName() override { return cacheFile; }
		bool DoesFileExist() override { return cached; }
		bool SyncFile() override { return false; }
		bool SyncFile_Async(const SyncCallback& callback) override
		{
			++downloadsStarted;
			pending = callback;
			return true;
		}
	};

	struct FakeAssets : KelmEngine::IFileAssetServices
	{
		std::map<std::string, FakeEntry*> manifest;
		std::string log;

		bool ReplaceFile(std::string&) override { return false; }
		std::shared_ptr<KelmEngine::IAssetFileEntry> GetAssetFile(const std::string& name, bool, bool) override
		{
			// the entries belong to the test; the share does not own them
			const auto it = manifest.find(name);
			return it != manifest.end() ? std::shared_ptr<KelmEngine::IAssetFileEntry>(std::shared_ptr<KelmEngine::IAssetFileEntry>(), it->second) : nullptr;
		}
		void LoaderLog(const std::string& text) override { log += text; }
	};

	class TerrainMaskDownload : public testing::Test
	{
	protected:
		void SetUp() override
		{
			m_assets = new KelmEngine::CKelmWorldAsset();
			m_assets->addref();
			Settings::GetInstance().SetTextureMaskWidth(8);
			m_previous = KelmEngine::GetFileAssetServices();
			KelmEngine::SetFileAssetServices(&m_files);
			std::filesystem::create_directories(m_dir.path() + "config");
			GetMaskFile(m_maskFile, m_dir.path() + "config/t_0_0.config.txt");
		}
		void TearDown() override
		{
			KelmEngine::SetFileAssetServices(m_previous);
			Settings::GetInstance().SetTextureMaskWidth(128);
			m_assets->Release();
		}

		/** a 64-cell tile whose configuration lies in the test folder */
		void MakeTile(Terrain& tile) const
		{
			const std::vector<float> heights(33 * 33, 0.f);
			tile.SetAllElevations(heights.data(), 33, 33, 512.f, 1.f);
			tile.AllocateTextureCells(8, 8);
			tile.SetConfigFile(m_dir.path() + "config/t_0_0.config.txt");
		}

		/** a mask file whose cell 5 holds one detail layer per named texture */
		void WriteMaskFile(const std::string& path, std::initializer_list<const char*> textures) const
		{
			TextureSet set;
			std::vector<std::unique_ptr<TextureCell>> cells;
			std::vector<TextureCell*> pointers;
			for (int i = 0; i < 64; ++i)
			{
				cells.push_back(std::make_unique<TextureCell>(i));
				pointers.push_back(cells.back().get());
			}
			const std::vector<uint8_t> mask(64, 200);
			for (const char* name : textures)
			{
				set.AddTexture(new Texture(m_assets->LoadTexture("", name, 1)));
				cells[5]->AddDetail(new DetailTexture(set.GetTexture(set.GetNumTextures() - 1), new Texture(mask.data(), 8, 8, 8, 0, true, false, 1, 0)));
			}
			CKelmFile f;
			ASSERT_TRUE(f.OpenFile("<memory>", false));
			ASSERT_TRUE(WriteTerrainMaskFile(f, set, pointers.data(), 64));
			std::ofstream(path, std::ios::binary).write(f.getBuffer(), static_cast<std::streamsize>(f.getSize()));
		}

		static int Layers(const Terrain& tile) { return tile.GetTextureCell(5)->GetNumberOfDetails(); }

		KelmTest::TempDir m_dir;
		KelmEngine::CKelmWorldAsset* m_assets = nullptr;
		KelmEngine::IFileAssetServices* m_previous = nullptr;
		FakeAssets m_files;
		std::string m_maskFile;
	};

	TEST_F(TerrainMaskDownload, UnlistedMasksAreReadFromTheLocalFile)
	{
		WriteMaskFile(m_maskFile, { "Texture/grass.png" });
		Terrain tile;
		MakeTile(tile);
		EXPECT_TRUE(tile.LoadMaskFromDisk(true));
		EXPECT_EQ(Layers(tile), 1);
		EXPECT_EQ(m_files.log, "KelmFile.OpenAssetFile using local file:" + m_maskFile + "\n");
		EXPECT_FALSE(tile.HasMaskDownload());
	}

	TEST_F(TerrainMaskDownload, ListedMasksComeFromTheCache)
	{
		// the local file differs from the cached one: the cache wins
		WriteMaskFile(m_maskFile, { "Texture/grass.png" });
		FakeEntry entry;
		entry.cacheFile = m_dir.path() + "cached.mask";
		entry.cached = true;
		WriteMaskFile(entry.cacheFile, { "Texture/grass.png", "Texture/rock.png" });
		m_files.manifest[m_maskFile] = &entry;
		Terrain tile;
		MakeTile(tile);
		EXPECT_TRUE(tile.LoadMaskFromDisk(true));
		EXPECT_EQ(Layers(tile), 2);
		EXPECT_EQ(entry.downloadsStarted, 0);

		// a cache entry whose file is gone: a warning, nothing read
		entry.cacheFile = m_dir.path() + "gone.mask";
		Terrain other;
		MakeTile(other);
		const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
		EXPECT_FALSE(other.LoadMaskFromDisk(true));
		const std::string log = KelmTerrainTest::LogSince(pos);
		EXPECT_NE(log.find("warning: failed loading local mask file: " + m_maskFile), std::string::npos) << log;
		EXPECT_EQ(Layers(other), 0);
	}

	TEST_F(TerrainMaskDownload, OneDownloadReadsTheMasksWhenItCompletes)
	{
		FakeEntry entry;
		entry.cacheFile = m_dir.path() + "downloaded.mask";
		m_files.manifest[m_maskFile] = &entry;
		Terrain tile;
		MakeTile(tile);
		EXPECT_FALSE(tile.LoadMaskFromDisk(true));
		EXPECT_FALSE(tile.LoadMaskFromDisk(true));
		EXPECT_EQ(entry.downloadsStarted, 1) << "a second load joins the download under way";
		EXPECT_TRUE(tile.HasMaskDownload());
		EXPECT_EQ(Layers(tile), 0);

		// a failed download reads nothing; a successful one reads the cache file
		WriteMaskFile(entry.cacheFile, { "Texture/grass.png", "Texture/rock.png" });
		entry.pending(-1, &entry);
		EXPECT_EQ(Layers(tile), 0);
		entry.pending(0, &entry);
		EXPECT_EQ(Layers(tile), 2);
	}

	TEST_F(TerrainMaskDownload, ACompletionAfterCleanupReachesNothing)
	{
		FakeEntry entry;
		entry.cacheFile = m_dir.path() + "late.mask";
		m_files.manifest[m_maskFile] = &entry;
		Terrain tile;
		MakeTile(tile);
		EXPECT_FALSE(tile.LoadMaskFromDisk(true));
		ASSERT_EQ(entry.downloadsStarted, 1);
		tile.Cleanup();
		EXPECT_FALSE(tile.HasMaskDownload());
		// the tile is rebuilt before the late completion arrives: its cells stay empty
		MakeTile(tile);
		WriteMaskFile(entry.cacheFile, { "Texture/grass.png" });
		entry.pending(0, &entry);
		EXPECT_EQ(Layers(tile), 0);
		// the rebuilt tile starts a download of its own
		EXPECT_FALSE(tile.LoadMaskFromDisk(true));
		EXPECT_EQ(entry.downloadsStarted, 2);
	}
}
