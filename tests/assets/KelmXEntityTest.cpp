/*
 * Checks how a KelmXEntity picks, builds, reloads and downloads its model levels, without real
 * model formats. Fixture files hold short text commands, and FixtureReaders turns them into
 * FixtureKelmXModel objects while recording which kind of reader was asked for. The test class
 * installs those readers as the global instance before a test and clears it afterwards, so assets
 * made by Load reach them. The two level choice tests need no files. The last test runs the async
 * loader against a file server and changes process-wide paths, which it puts back before its final
 * checks.
 */
#include "assets/loader/AsyncLoader.h"
#include "assets/manifest/AssetManifest.h"
#include "assets/model/KelmXEntity.h"
#include "assets/model/KelmXLoader.h"
#include "core/RefCounted.h"
#include "io/KelmFile.h"
#include "tests/assets/FixtureKelmXModel.h"
#include "tests/assets/ModelTestHelpers.h"
#include "tests/assets/AssetTestHelpers.h"
#include "tests/util/TempDir.h"
#include "util/MD5.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

using namespace KelmEngine;
using KelmTest::FixtureKelmXModel;

namespace
{
	/** Model files of the fixtures are text: "faces=N", "invalid", "throw" or "none". */
	int FixtureFaces(const std::string& text)
	{
		// The offset 6 is the length of "faces=", so "faces=12" gives 12. Text without that
		// prefix, such as "invalid", gives 0.
		return text.rfind("faces=", 0) == 0 ? std::atoi(text.c_str() + 6) : 0;
	}

	// Gives a caller three ways to fail: an exception, a null model, and a model object whose
	// valid flag is false. Searching with rfind at position 0 tests for a prefix, so text after
	// the keyword does not matter.
	std::shared_ptr<FixtureKelmXModel> FixtureModelOf(const std::string& text, bool bmax)
	{
		if (text.rfind("throw", 0) == 0)
			throw std::runtime_error("fixture reader refuses the file");
		if (text.rfind("none", 0) == 0)
			return nullptr;
		auto model = std::make_shared<FixtureKelmXModel>();
		model->valid = text.rfind("invalid", 0) != 0;
		model->faces = FixtureFaces(text);
		model->bmax = bmax;
		// The axes get different extents, so a check on one of them, such as z = 3, cannot pass
		// with the value of another.
		model->maxExtent = Vector3(1.f, 2.f, 3.f);
		return model;
	}

	/** Block-max reader double: the full model has the file's face count, a
	* budgeted one exactly the budget. */
	class FixtureBMaxReader : public IBMaxModelReader
	{
	public:
		void SetMergeCoplanerBlockFace(bool merge) override { m_merge = merge; }
		bool Load(const char* bytes, size_t size) override
		{
			// The text is kept so that one load can serve several parse calls at different
			// budgets. Load accepts whatever it is given, so "throw" and "none" take effect in the
			// parse calls.
			m_text.assign(bytes, size);
			return true;
		}
		KelmXModelPtr ParseKelmXModel() override { return FixtureModelOf(m_text, true); }
		KelmXModelPtr ParseKelmXModel(int budget) override
		{
			// Parsing the full text first keeps "throw" and "none" working for budgeted models
			// too. The count is then replaced by the budget, so Faces later shows which budgets
			// the entity asked for.
			auto model = FixtureModelOf(m_text, true);
			if (model)
				model->faces = budget;
			return model;
		}

	private:
		bool m_merge = true;
		std::string m_text;
	};

	class FixtureReaders : public IKelmXModelReaders
	{
	public:
		KelmXModelPtr ParseKelmXModel(const char* bytes, size_t size, const std::string&) override
		{
			kinds.push_back("x");
			return FixtureModelOf(std::string(bytes, size), false);
		}
		std::unique_ptr<IBMaxModelReader> CreateBMaxReader() override
		{
			kinds.push_back("bmax");
			return std::make_unique<FixtureBMaxReader>();
		}
		KelmXModelPtr ParseImportedModel(const char* bytes, size_t size, const std::string&, const std::string& ext) override
		{
			kinds.push_back(ext);
			return FixtureModelOf(std::string(bytes, size), false);
		}
		// Reader kinds in the order of the calls. A block-max file adds one entry when its reader
		// is created, not one for each parse. The list starts empty in each test because gtest
		// builds a new fixture object.
		std::vector<std::string> kinds;
	};

	class KelmXEntityTest : public ::testing::Test
	{
	protected:
		void SetUp() override { IKelmXModelReaders::SetInstance(&m_readers); }
		// Clears the global pointer while m_readers still exists, since the member is destroyed
		// after TearDown.
		void TearDown() override { IKelmXModelReaders::SetInstance(nullptr); }

		std::string Write(const std::string& name, const std::string& text)
		{
			// The temporary stream closes at the end of the statement, so the content is on disk
			// before the path is returned.
			std::ofstream(m_dir.file(name), std::ios::binary) << text;
			return m_dir.file(name);
		}
		// Writes the levels in the order given, which lets a test list the farther one first and
		// check the sorting. The bare file names work because the description lies in the same
		// folder as the model files.
		std::string Description(const std::string& name, const std::vector<std::pair<float, std::string>>& levels, int type = 0)
		{
			std::string text = "<mesh type=\"" + std::to_string(type) + "\">";
			for (const auto& level : levels)
				text += "<submesh loddist=\"" + std::to_string(level.first) + "\" filename=\"" + level.second + "\"/>";
			return Write(name, text + "</mesh>");
		}
		/** A new asset of the file, loaded on this thread. */
		ref_ptr<KelmXEntity> Load(const std::string& fileName)
		{
			ref_ptr<KelmXEntity> asset(new KelmXEntity(fileName));
			// The qualified name bypasses virtual dispatch, so the base class version runs here
			// and the model is then read by the serial call on this thread.
			asset->AssetEntity::InitDeviceObjects();
			asset->CreateModelFromFile_Serial();
			return asset;
		}
		static std::vector<float> Distances(KelmXEntity& asset)
		{
			std::vector<float> out;
			for (const MeshLOD& level : asset.GetLodLevels())
				out.push_back(level.squaredDistance);
			return out;
		}
		// A level without a model gives -1, which keeps it apart from a model with 0 faces.
		static std::vector<int> Faces(KelmXEntity& asset)
		{
			std::vector<int> out;
			for (const MeshLOD& level : asset.GetLodLevels())
				out.push_back(level.model ? level.model->GetPolyCount() : -1);
			return out;
		}

		FixtureReaders m_readers;
		KelmTest::TempDir m_dir;
	};
}

TEST(KelmXLevelChoice, ChoosesTheFirstLevelFartherThanTheCamera)
{
	KelmXEntity asset("m.x");
	// Without levels there is no index to give, so the result is -1. With a single level the index
	// is 0 even at 1000, far past its scaled limit of 60 * 3 = 180.
	EXPECT_EQ(-1, asset.GetLodIndex(10.f));
	asset.CreateMeshLODLevel(60.f, "b.x");
	EXPECT_EQ(0, asset.GetLodIndex(1000.f, 3.f));
	asset.CreateMeshLODLevel(90.f, "c.x");
	asset.CreateMeshLODLevel(30.f, "a.x");
	struct Case
	{
		float distance;
		float scale;
		int level;
	};
	// The limits are 30, 60 and 90 and the scale multiplies them, so scale 2 gives 60, 120 and
	// 180. A distance equal to a limit already belongs to the next level: 60 at scale 2 gives 1.
	// Past the last limit the last level stays in use, as 200 at scale 1 shows.
	const Case cases[] = {
		{29.9f, 1.f, 0}, {30.f, 1.f, 1}, {200.f, 1.f, 2}, {0.f, 1.f, 0},
		{59.9f, 2.f, 0}, {60.f, 2.f, 1}, {119.f, 2.f, 1}, {120.f, 2.f, 2}, {179.f, 2.f, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.distance << " at scale " << c.scale);
		EXPECT_EQ(c.level, asset.GetLodIndex(c.distance, c.scale));
		// The squared form must agree with the plain one: 119 squared is 14161, below (60 * 2)
		// squared = 14400, so both give level 1.
		EXPECT_EQ(c.level, asset.GetLodIndexSquaredDepth(c.distance * c.distance, c.scale));
	}
	// The name comes from the nearest level, although a.x was added last. Before levels exist,
	// GetFileName gives the asset's own name.
	EXPECT_EQ("a.x", asset.GetFileName());
}

TEST(KelmXLevelChoice, NegativeDistancesSortByTheirSquareAndLevelsRenameAndCut)
{
	KelmXEntity asset("m.x");
	EXPECT_EQ("m.x", asset.GetFileName());
	asset.CreateMeshLODLevel(20.f, "b.x");
	// Only the square is stored, so -10 becomes 100 and sorts ahead of 400 and 900.
	asset.CreateMeshLODLevel(-10.f, "a.x");
	asset.CreateMeshLODLevel(30.f, "c.x");
	ASSERT_EQ(3u, asset.GetLodLevels().size());
	EXPECT_FLOAT_EQ(100.f, asset.GetLodLevels()[0].squaredDistance);
	EXPECT_EQ("a.x", asset.GetLodLevels()[0].fileName);

	auto model = std::make_shared<FixtureKelmXModel>();
	asset.GetLodLevels()[1].model = model;
	// An unchanged name keeps the loaded model, while a new name drops it, because the old model
	// no longer belongs to that file. Index 5 lies past the three levels and must be tolerated.
	asset.UpdateManualLodLevel(1, "b.x");
	EXPECT_EQ(model, asset.GetLodLevels()[1].model);
	asset.UpdateManualLodLevel(1, "d.x");
	EXPECT_EQ(nullptr, asset.GetLodLevels()[1].model);
	EXPECT_EQ("d.x", asset.GetLodLevels()[1].fileName);
	asset.UpdateManualLodLevel(5, "e.x");

	// Cuts the list down to its first level; a second call finds nothing more to remove.
	asset.RemoveLodLevels();
	EXPECT_EQ(1u, asset.GetLodLevels().size());
	asset.RemoveLodLevels();
	EXPECT_EQ(1u, asset.GetLodLevels().size());
}

TEST_F(KelmXEntityTest, BlockMaxLevelsFollowTheFaceCount)
{
	struct Case
	{
		const char* file;
		int faces;
		std::vector<float> distances;
		std::vector<int> levelFaces;
	};
	// Distances are squares of 30, 60, 90 and 120. With 5000 faces the generated levels ask for
	// 2000, 500 and 100; with 300 the two larger budgets fall away, and 100 keeps its distance of
	// 120. A model of 99 faces stays alone at distance 0. At exactly 2000 the middle budgets are
	// 996 and 494 instead.
	const Case cases[] = {
		{"big.bmax", 5000, {900.f, 3600.f, 8100.f, 14400.f}, {5000, 2000, 500, 100}},
		{"mid.bmax", 300, {900.f, 14400.f}, {300, 100}},
		{"small.bmax", 99, {0.f}, {99}},
		{"CAPS.BMAX", 2000, {900.f, 3600.f, 8100.f, 14400.f}, {2000, 996, 494, 100}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.file);
		ref_ptr<KelmXEntity> asset = Load(Write(c.file, "faces=" + std::to_string(c.faces)));
		EXPECT_TRUE(asset->IsLoaded());
		EXPECT_EQ(c.distances, Distances(*asset));
		EXPECT_EQ(c.levelFaces, Faces(*asset));
		EXPECT_EQ(34, asset->GetPrimaryTechniqueHandle());
	}
}

TEST_F(KelmXEntityTest, DescriptionsNameTheLevelsAndTheirReaders)
{
	const std::string near = Write("near.x", "faces=10");
	const std::string far = Write("far.fbx", "faces=5");
	const std::string block1 = Write("b1.bmax", "faces=5000");
	const std::string block2 = Write("b2.bmax", "faces=5000");
	Write("glb.glb", "faces=3");

	ref_ptr<KelmXEntity> plain = Load(Description("PLAIN.XML", {{50.f, "far.fbx"}, {20.f, "near.x"}}));
	EXPECT_EQ(std::vector<float>({400.f, 2500.f}), Distances(*plain));
	EXPECT_EQ(std::vector<int>({10, 5}), Faces(*plain));
	// The readers run in order of distance, not in the order of the description: the .x level at
	// 20 precedes the .fbx level at 50.
	EXPECT_EQ(std::vector<std::string>({"x", "fbx"}), m_readers.kinds);
	EXPECT_EQ(12, plain->GetPrimaryTechniqueHandle());
	EXPECT_EQ(near, plain->GetFileName());

	// only the last of two block-max levels gets generated levels, after it
	ref_ptr<KelmXEntity> blocks = Load(Description("blocks.xml", {{10.f, "b1.bmax"}, {20.f, "b2.bmax"}}));
	// The second block-max level keeps its described distance, 20 squared = 400, instead of the
	// 900 that a file loaded directly would get. The generated levels follow at 60, 90 and 120.
	EXPECT_EQ(std::vector<float>({100.f, 400.f, 3600.f, 8100.f, 14400.f}), Distances(*blocks));
	EXPECT_EQ(std::vector<int>({5000, 5000, 2000, 500, 100}), Faces(*blocks));

	// A description of type 1 loads without error but yields no levels, so validity alone does not
	// promise a model.
	ref_ptr<KelmXEntity> other = Load(Description("other.xml", {{10.f, "near.x"}}, 1));
	EXPECT_TRUE(other->IsValid());
	EXPECT_TRUE(other->GetLodLevels().empty());
	(void)far;
	(void)block1;
	(void)block2;
}

TEST_F(KelmXEntityTest, FailedLoadsClearValidityWithTheirLines)
{
	struct Case
	{
		const char* file;
		const char* content; // null: the file is not written
		const char* line;    // null: nothing logged
	};
	// A missing file, a null model and a reader's exception each have their own log line, and the
	// exception line differs between .x and .bmax files. An invalid model fails without a line.
	const Case cases[] = {
		{"missing.x", nullptr, "warning: KelmX model file not found "},
		{"none.x", "none", "warning: cannot load KelmX model file "},
		{"invalid.x", "invalid", nullptr},
		{"throw.x", "throw", "warn: LoadKelmXMesh error:fixture reader refuses the file"},
		{"throw.bmax", "throw", "warning: failed initialize KelmX model "},
		{"empty.xml", "<mesh/>", "failed loading mesh xml file: "},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.file);
		const std::string path = c.content ? Write(c.file, c.content) : m_dir.file(c.file);
		KelmTest::LogWatch log;
		ref_ptr<KelmXEntity> asset = Load(path);
		EXPECT_FALSE(asset->IsValid());
		EXPECT_FALSE(asset->IsLoaded());
		EXPECT_EQ(nullptr, asset->GetModel(0));
		const std::string text = log.Text();
		if (c.line)
			EXPECT_NE(std::string::npos, text.find(c.line)) << text;
		else
			EXPECT_EQ(std::string::npos, text.find("KelmX")) << text;
	}
}

TEST_F(KelmXEntityTest, WithoutReadersALevelGetsNoModel)
{
	IKelmXModelReaders::SetInstance(nullptr);
	KelmTest::LogWatch log;
	// With no readers installed the load ends like one whose reader returned null, with the same
	// warning followed by the path.
	ref_ptr<KelmXEntity> asset = Load(Write("plain.x", "faces=4"));
	EXPECT_FALSE(asset->IsValid());
	EXPECT_NE(std::string::npos, log.Text().find("warning: cannot load KelmX model file " + m_dir.file("plain.x")));
}

TEST_F(KelmXEntityTest, DeletingDeviceObjectsKeepsLevelsAndAReloadRegeneratesBlockMaxLevels)
{
	ref_ptr<KelmXEntity> asset = Load(Write("re.bmax", "faces=5000"));
	ASSERT_EQ(4u, asset->GetLodLevels().size());
	// Holding this pointer keeps the old model alive through the reload, so the new model cannot
	// reuse its address and the final comparison is meaningful.
	auto first = std::static_pointer_cast<FixtureKelmXModel>(asset->GetLodLevels()[0].model);
	EXPECT_EQ(1, first->deviceInits);

	asset->DeleteDeviceObjects();
	EXPECT_EQ(1, first->deviceDeletes);
	EXPECT_FALSE(asset->IsLoaded());
	EXPECT_EQ(-1, asset->GetPrimaryTechniqueHandle());
	EXPECT_EQ(4u, asset->GetLodLevels().size());

	asset->AssetEntity::InitDeviceObjects();
	asset->CreateModelFromFile_Serial();
	EXPECT_TRUE(asset->IsLoaded());
	// The generated levels must be replaced and not appended, so four levels stay four after the
	// second load.
	EXPECT_EQ(std::vector<float>({900.f, 3600.f, 8100.f, 14400.f}), Distances(*asset));
	EXPECT_EQ(std::vector<int>({5000, 2000, 500, 100}), Faces(*asset));
	EXPECT_EQ(34, asset->GetPrimaryTechniqueHandle());
	EXPECT_NE(first, asset->GetLodLevels()[0].model);
}

TEST_F(KelmXEntityTest, QueriesReadTheFirstLevelModel)
{
	ref_ptr<KelmXEntity> asset = Load(Write("box.x", "faces=12"));
	EXPECT_EQ(12, asset->GetPolyCount());
	EXPECT_EQ("cnt:0;", asset->DumpTextureUsage());
	Vector3 lo, hi;
	ASSERT_TRUE(asset->GetBoundingBox(&lo, &hi));
	EXPECT_FLOAT_EQ(3.f, hi.z);
	EXPECT_EQ(nullptr, asset->GetModel(1));
	EXPECT_EQ(nullptr, asset->TryGetModel(-1));
	EXPECT_EQ(1, asset->GetChildAttributeObjectCount());
}

TEST_F(KelmXEntityTest, AListedModelIsDownloadedThenLoadedOnce)
{
	namespace fs = std::filesystem;
	const fs::path dir = m_dir.path();
	const fs::path oldCwd = fs::current_path();
	const std::string oldWritable = CKelmFile::GetWritablePath();
	fs::create_directories(dir / "served" / "model");
	const std::string bytes = "faces=7";
	std::ofstream(dir / "served" / "model" / "served.x", std::ios::binary) << bytes;
	setenv("KELM_FILES_DIR", (dir / "served").c_str(), 1);
	KelmAssetTests::UrlTestPeer peer(KelmAssetTests::UrlServerScript());
	// A fatal assertion returns from the test at once, so this one stands before the working
	// directory and writable path change.
	ASSERT_NE(0, peer.Port());
	fs::current_path(dir);
	CKelmFile::SetWritablePath(dir.string());
	AssetEntity::SetAssetServerUrl((peer.Base() + "/files/").c_str());
	CAssetManifest& manifest = CAssetManifest::GetSingleton();
	manifest.CleanUp();
	manifest.PrepareCacheFolders();
	MD5 md5;
	md5.feed(bytes);
	md5.finalize();
	// An entry is the path, the digest of the content and its byte count, joined by commas. Here
	// the count is 7, the length of "faces=7".
	manifest.AddEntry(("model/served.x," + md5.hex(true) + "," + std::to_string(bytes.size())).c_str());
	CAsyncLoader& loader = CAsyncLoader::GetSingleton();
	loader.Start(2);

	ref_ptr<KelmXEntity> asset(new KelmXEntity("model/served.x"));
	// The first request starts the load and returns null at once; the model arrives through the
	// loop below.
	EXPECT_EQ(nullptr, asset->GetModel(0));
	EXPECT_EQ(nullptr, asset->GetModel(0)) << "the second call queues nothing more";
	bool sawDownload = false;
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	// Ends on success, on a failed load or after 20 seconds, so a stuck download cannot hang the
	// test. The syncing state passes, so each turn samples it and sawDownload remembers it.
	while (!asset->IsLoaded() && asset->IsValid() && std::chrono::steady_clock::now() < until)
	{
		loader.ProcessDeviceWorkItems(100, false);
		sawDownload = sawDownload || asset->GetState() == AssetEntity::ASSET_STATE_SYNCING;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// Global state is restored ahead of the checks, because a failing ASSERT would otherwise skip
	// these lines and disturb later tests.
	loader.Stop();
	manifest.CleanUp();
	AssetEntity::SetAssetServerUrl("");
	CKelmFile::SetWritablePath(oldWritable);
	fs::current_path(oldCwd);

	EXPECT_TRUE(sawDownload);
	EXPECT_TRUE(asset->IsLoaded());
	EXPECT_EQ(AssetEntity::ASSET_STATE_NORMAL, asset->GetState());
	ASSERT_NE(nullptr, asset->GetModel(0));
	EXPECT_EQ(7, asset->GetModel(0)->GetPolyCount());
	EXPECT_EQ(std::vector<std::string>({"x"}), m_readers.kinds) << "read once, from the cache";
}
