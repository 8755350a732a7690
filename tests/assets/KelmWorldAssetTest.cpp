// The world asset manager: texture names and what they make, lookups by key,
// unloading by name, refresh, the child objects, and the kinds other layers
// register (their passes in order, clean-up).
#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/TextureLoader.h"
#include "assets/world/KelmWorldAsset.h"
#include "app/Globals.h"
#include "assets/loader/UrlRequest.h"
#include "assets/model/ModelRuntime.h"
#include "tests/assets/AssetTestHelpers.h"
#include "tests/assets/NullRenderDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace KelmEngine;
namespace fs = std::filesystem;

namespace
{
/** A kind that records the passes the world asset manager runs on it. */
class RecordingKind : public CAssetKindManagerOf<AssetManager<AssetEntity>>
{
public:
	// The base class is built before m_manager, so it may bind a reference to the manager but must
	// not use it during construction. The log is held by reference too and has to outlive the
	// kind.
	RecordingKind(std::string name, std::vector<std::string>& log)
		: CAssetKindManagerOf<AssetManager<AssetEntity>>(m_manager), m_name(std::move(name)), m_log(log)
	{
	}
	// Each pass adds the kind's name and the pass to the log. Kinds that share one log therefore
	// show their order relative to each other, not just that they were called.
	void InvalidateDeviceObjects() override { m_log.push_back(m_name + ".invalidate"); }
	void DeleteDeviceObjects() override { m_log.push_back(m_name + ".delete"); }
	void RendererRecreated() override { m_log.push_back(m_name + ".recreated"); }
	void RenderFrameMove() override { m_log.push_back(m_name + ".frame"); }
	void CloseAll() override { m_log.push_back(m_name + ".closeall"); }
	void Cleanup() override
	{
		// The line is logged before the inner manager is emptied, and the manager's real clean-up
		// still runs.
		m_log.push_back(m_name + ".cleanup");
		m_manager.Cleanup();
	}
	AssetManager<AssetEntity> m_manager;

private:
	std::string m_name;
	std::vector<std::string>& m_log;
};

/** Everything the clean-up and device passes call outside the kinds, as log lines. */
std::vector<std::string>* g_passLog = nullptr;

/** A model runtime whose providers' clean-up is logged. */
class RecordingRuntime : public IKelmXModelRuntime
{
public:
	// Writes through g_passLog, so that pointer must be set for as long as this runtime is
	// installed.
	bool CleanupAllProviders() override
	{
		g_passLog->push_back("providers");
		return true;
	}
};

/** An asset whose holders released it once too often. */
class OverReleasedAsset : public AssetEntity
{
public:
	using AssetEntity::AssetEntity;
	// Writes the count directly, which lets a test reach values such as -1 without unbalanced
	// release calls.
	void SetCount(int count) { m_refcount = count; }
};

/** A kind over a fixed list of assets that it does not hold. */
class ListKind : public RecordingKind
{
public:
	// Only raw pointers are stored, so the assets must outlive the kind.
	ListKind(std::vector<AssetEntity*> assets, std::vector<std::string>& log) : RecordingKind("list", log), m_assets(std::move(assets)) {}
	// This is how the listed assets reach the world's garbage collection and unloading; the
	// inherited m_manager stays empty.
	void ForEachAsset(const std::function<void(AssetEntity*)>& visit) override
	{
		for (AssetEntity* asset : m_assets)
			visit(asset);
	}

private:
	std::vector<AssetEntity*> m_assets;
};

// Makes a fresh world asset manager for each test and holds it by one reference. Kinds and hooks
// set through the class's static functions are not part of that object, so a test that sets them
// has to clear them itself.
class KelmWorldAssetTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_world = new CKelmWorldAsset();
		m_world->addref();
	}
	void TearDown() override
	{
		m_world->Release();
		// Releasing the test's reference must end the object and clear the singleton, or the next
		// test would start beside a stale one.
		EXPECT_EQ(nullptr, CKelmWorldAsset::GetSingleton());
	}
	CKelmWorldAsset* m_world = nullptr;
};

TEST_F(KelmWorldAssetTest, TextureNamesDecideTheSurface)
{
	// The asked type is only a starting point. The suffix _a032 turns type 1 into 2 and _a012
	// turns 3 into 2, while _a000 leaves 1 alone. Names ending in swf or flv become 7, even
	// without a dot. A web address starts in state 2 and keeps its asked type 4 despite _a012, yet
	// its flv ending still makes it 7.
	struct Case
	{
		std::string file;
		int askedType;
		std::string assetName;
		int type;
		int state;
	} cases[] = {
		{"Texture/water_a032.dds", 1, "Texture/water_a032.dds", 2, 0},
		{"Texture/clouds_a000.png", 1, "Texture/clouds_a000.png", 1, 0},
		{"Texture/clouds_a012.png", 3, "Texture/clouds_a012.png", 2, 0},
		{"_a012.png", 1, "_a012.png", 1, 0},   // 9 characters: never animated
		{"intro.swf", 1, "intro.swf", 7, 0},
		{"Texture/movieflv", 1, "Texture/movieflv", 7, 0},
		{"http://h/x_a012.png", 4, "http://h/x_a012.png", 4, 2},
		{"https://h/clip.flv", 1, "https://h/clip.flv", 7, 2},
		{"<html>http://page", 1, "<html>", 8, 0},
		{"<html>home#http://page", 1, "<html>home", 8, 0},
	};
	for (const Case& c : cases)
	{
		TextureEntity* texture = m_world->LoadTexture("", c.file, c.askedType);
		ASSERT_NE(nullptr, texture) << c.file;
		EXPECT_EQ(c.assetName, texture->GetKey()) << c.file;
		EXPECT_EQ(c.type, texture->GetSurfaceType()) << c.file;
		EXPECT_EQ(c.state, texture->GetState()) << c.file;
	}
	EXPECT_EQ("http://page", m_world->LoadTexture("", "<html>http://page", 1)->GetLocalFileName());
	// A name can yield no asset at all, so callers have to check for null.
	EXPECT_EQ(nullptr, m_world->LoadTexture("", "<body>", 1));

	// a second ask with another type finds the first asset unchanged; keys name it
	TextureEntity* first = m_world->LoadTexture("k1", "Texture/stone.png", 1);
	// The backslash becomes a slash before the lookup; otherwise one file would end up as two
	// assets.
	EXPECT_EQ(first, m_world->LoadTexture("k2", "Texture\\stone.png", 3));
	EXPECT_EQ(1, first->GetSurfaceType());
	EXPECT_EQ(first, m_world->GetTexture("k1"));
	EXPECT_EQ(first, m_world->GetTexture("k2"));
	EXPECT_EQ(nullptr, m_world->GetTexture("k3"));
}

TEST_F(KelmWorldAssetTest, FontsModelsAndDefaults)
{
	SpriteFontEntity* font = m_world->LoadGDIFont("sys", "System", 12, false);
	// The key joins the translated face name, the size and a style word, so the same face in
	// another size is a different asset.
	EXPECT_EQ(SpriteFontEntity::TranslateFontName("System") + ";12;norm", font->GetKey());
	EXPECT_EQ(font, m_world->GetFont("sys"));
	EXPECT_EQ("character/particles/LevelUp.x", m_world->LoadKelmXByID(5)->GetKey());
	// A negative id still yields an asset instead of null.
	EXPECT_EQ("character/particles/ring.x", m_world->LoadKelmXByID(-1)->GetKey());
	AssetEntity* remote = m_world->LoadKelmX("m", "http://host/model.x");
	EXPECT_EQ(AssetEntity::ASSET_STATE_REMOTE, remote->GetState());
	EXPECT_EQ(remote, m_world->GetKelmX("m"));

	TextureEntity* white = m_world->GetDefaultTexture(0);
	ASSERT_NE(nullptr, white);
	// The default texture is made once and then reused. It is also filed under its row number as
	// text, which is why GetTexture("0") finds it.
	EXPECT_EQ(white, m_world->GetDefaultTexture(0));
	EXPECT_EQ(white, m_world->GetTexture("0"));
	EXPECT_EQ("Texture/whitedot.png", white->GetKey());
}

TEST_F(KelmWorldAssetTest, UnloadByNameAndRefresh)
{
	TextureEntity* failed = m_world->LoadTexture("", "Texture/broken.png", 1);
	// Imitates a failed load whose file name was changed as well, so that unloading can be seen to
	// reset both the state and the name.
	failed->SetState(AssetEntity::ASSET_STATE_FAILED_TO_LOAD);
	failed->SetLocalFileName("elsewhere.png");
	EXPECT_FALSE(m_world->UnloadAssetByKeyName("Texture/broken.PNG")) << "extensions compare case-sensitively";
	EXPECT_TRUE(m_world->UnloadAssetByKeyName("Texture/broken.png"));
	EXPECT_EQ(AssetEntity::ASSET_STATE_NORMAL, failed->GetState());
	EXPECT_EQ("Texture/broken.png", failed->GetLocalFileName()) << "reads the file named by its key again";
	// Neither a name that was never loaded nor a known path with another extension counts as a
	// match.
	EXPECT_FALSE(m_world->UnloadAssetByKeyName("Texture/unknown.dds"));
	EXPECT_FALSE(m_world->UnloadAssetByKeyName("Texture/broken.tga"));

	// the mesh of a name goes first, a model only when no loaded mesh has it
	AssetEntity* mesh = m_world->LoadMesh("", "model/tree.x");
	AssetEntity* model = m_world->LoadKelmX("", "model/tree.x");
	// Only the model is initialised at first, so the mesh of the same name is passed over and the
	// model is unloaded. Once both are initialised, the next call takes the mesh and leaves the
	// model: one call unloads one asset.
	model->InitDeviceObjects();
	EXPECT_TRUE(m_world->UnloadAssetByKeyName("model/tree.x"));
	EXPECT_FALSE(model->IsInitialized());
	mesh->InitDeviceObjects();
	model->InitDeviceObjects();
	EXPECT_TRUE(m_world->UnloadAssetByKeyName("model/tree.x"));
	EXPECT_FALSE(mesh->IsInitialized());
	EXPECT_TRUE(model->IsInitialized());

	// Now a texture, a mesh and a model share one name. The mesh was unloaded above and has to
	// stay that way after the refresh.
	m_world->LoadTexture("", "model/tree.x", 1);
	EXPECT_TRUE(m_world->RefreshAsset("model/tree.x"));
	EXPECT_FALSE(mesh->IsInitialized()) << "the texture of the name is refreshed, not the mesh";
	EXPECT_FALSE(m_world->RefreshAsset("nothing.x"));
	EXPECT_FALSE(m_world->RefreshAsset(nullptr));
}

TEST_F(KelmWorldAssetTest, ChildObjectsByRowAndName)
{
	// Rows 0 to 10 are valid, and -1 and 11 give null. The texture manager in row 0 answers to two
	// names, and the manifest takes the last row.
	EXPECT_EQ(11, m_world->GetChildAttributeObjectCount());
	EXPECT_EQ(&TextureAssetManager::GetInstance(), m_world->GetChildAttributeObject(0));
	EXPECT_EQ(&TextureAssetManager::GetInstance(), m_world->GetChildAttributeObject("AssetManager"));
	EXPECT_EQ(&TextureAssetManager::GetInstance(), m_world->GetChildAttributeObject("TextureManager"));
	EXPECT_EQ(m_world->GetEffectManager().GetAttributeObject(), m_world->GetChildAttributeObject("EffectManager"));
	EXPECT_NE(nullptr, m_world->GetChildAttributeObject("CAssetManifest"));
	EXPECT_EQ(m_world->GetChildAttributeObject(10), m_world->GetChildAttributeObject("CAssetManifest"));
	EXPECT_EQ(nullptr, m_world->GetChildAttributeObject(11));
	EXPECT_EQ(nullptr, m_world->GetChildAttributeObject(-1));
}

TEST_F(KelmWorldAssetTest, RegisteredKindsJoinThePassesInOrder)
{
	// Declared before the kinds because they keep a reference to it.
	std::vector<std::string> log;
	RecordingKind effects("effect", log), pools("pool", log), databases("db", log);
	CKelmWorldAsset::SetKindManager(AssetKindSlot::Effect, &effects);
	CKelmWorldAsset::SetKindManager(AssetKindSlot::VertexBufferPool, &pools);
	CKelmWorldAsset::SetKindManager(AssetKindSlot::Database, &databases);
	EXPECT_EQ(&effects.m_manager, m_world->GetChildAttributeObject("EffectManager"));
	int signals = 0;
	m_world->CleanupSignal.connect([&] { ++signals; });
	// The signal writes to the same log as the kinds, so its place after their recreation is
	// checked too.
	m_world->RendererRecreatedSignal.connect([&] { log.push_back("signal"); });

	EXPECT_EQ(0, m_world->InvalidateDeviceObjects());
	m_world->DeleteDeviceObjects();
	m_world->RendererRecreated();
	m_world->RenderFrameMove(0.f);
	AssetEntity* db = m_world->LoadDatabase("save", "Database\\Save.db");
	// Database names get the same slash form as texture names, and the asset is found again by its
	// key.
	EXPECT_EQ("Database/Save.db", db->GetKey());
	EXPECT_EQ(db, m_world->GetDatabase("save"));
	m_world->Cleanup();
	// Clean-up can be repeated: the second call runs every pass and fires the signal again, though
	// nothing was loaded in between.
	m_world->Cleanup();
	EXPECT_EQ(2, signals);
	// The order differs from pass to pass. Deletion takes effects before pools, recreation takes
	// pools before effects, and the frame pass starts with databases. Databases get no delete or
	// recreate call, and in clean-up they are closed before they are cleaned. The last four
	// entries come from the second clean-up.
	const std::vector<std::string> expected = {"effect.invalidate", "effect.delete", "pool.delete", "pool.recreated", "effect.recreated",
		"signal", "db.frame", "effect.frame", "pool.frame", "effect.cleanup", "pool.cleanup", "db.closeall", "db.cleanup",
		"effect.cleanup", "pool.cleanup", "db.closeall", "db.cleanup"};
	EXPECT_EQ(expected, log);
	// The slots are static and hold pointers to local kinds, so they must be emptied before those
	// kinds go out of scope.
	for (AssetKindSlot slot : {AssetKindSlot::Effect, AssetKindSlot::VertexBufferPool, AssetKindSlot::Database})
		CKelmWorldAsset::SetKindManager(slot, nullptr);
}

/** The texture pair driven step by step, as the loader's threads would. */
TEST_F(KelmWorldAssetTest, DeletionAndCleanupReachTheSceneStateTheOceanAndTheProvidersInTheirPlace)
{
	std::vector<std::string> log;
	// The hooks below are lambdas without captures, so they can reach the local log only through
	// this global pointer.
	g_passLog = &log;
	RecordingKind textures("texture", log), models("kelmx", log), meshes("mesh", log), effects("effect", log), pools("pool", log);
	const std::pair<AssetKindSlot, RecordingKind*> kinds[] = {{AssetKindSlot::Texture, &textures}, {AssetKindSlot::KelmX, &models},
		{AssetKindSlot::Mesh, &meshes}, {AssetKindSlot::Effect, &effects}, {AssetKindSlot::VertexBufferPool, &pools}};
	for (const auto& kind : kinds)
		CKelmWorldAsset::SetKindManager(kind.first, kind.second);
	RecordingRuntime runtime;
	IKelmXModelRuntime::SetInstance(&runtime);
	CKelmWorldAsset::SetSceneStateDeviceObjectsDeleter([] { g_passLog->push_back("scenestate"); });
	CKelmWorldAsset::SetOceanCleanupHook([] { g_passLog->push_back("ocean"); });

	m_world->DeleteDeviceObjects();
	// The scene state goes after the effects and before the pools, which come last.
	const std::vector<std::string> deletion = {"texture.delete", "kelmx.delete", "mesh.delete", "effect.delete", "scenestate", "pool.delete"};
	EXPECT_EQ(deletion, log);
	log.clear();
	m_world->Cleanup();
	// Clean-up is not deletion replayed: textures go first there but come after the effects here.
	// The providers run before the models, and the ocean hook runs between meshes and effects.
	const std::vector<std::string> cleanup = {"providers", "kelmx.cleanup", "mesh.cleanup", "ocean", "effect.cleanup", "texture.cleanup",
		"pool.cleanup"};
	EXPECT_EQ(cleanup, log);

	// Hooks and runtime are removed before g_passLog becomes null, because they write through it.
	// The world itself is released later, in TearDown, when nothing local may still be registered.
	CKelmWorldAsset::SetSceneStateDeviceObjectsDeleter(nullptr);
	CKelmWorldAsset::SetOceanCleanupHook(nullptr);
	IKelmXModelRuntime::SetInstance(nullptr);
	for (const auto& kind : kinds)
		CKelmWorldAsset::SetKindManager(kind.first, nullptr);
	g_passLog = nullptr;
}

TEST_F(KelmWorldAssetTest, GarbageCollectionUnloadsOnlyUnheldAssetsAndResetsTheirCounts)
{
	// An asset with count 1 is kept with its count. At 0 or below it is unloaded and the count
	// ends at 0, so -1 is raised to 0 and later holders start from a correct value.
	struct Case
	{
		const char* name;
		int count;
		bool unloaded;
		int countAfter;
	} cases[] = {
		{"held by its manager", 1, false, 1},
		{"held by nobody", 0, true, 0},
		{"released once too often", -1, true, 0},
	};
	std::vector<std::unique_ptr<OverReleasedAsset>> assets;
	std::vector<AssetEntity*> listed;
	for (const Case& c : cases)
	{
		assets.push_back(std::make_unique<OverReleasedAsset>(c.name));
		// Initialised first, so that unloading shows up as IsInitialized turning false.
		assets.back()->InitDeviceObjects();
		assets.back()->SetCount(c.count);
		listed.push_back(assets.back().get());
	}
	std::vector<std::string> log;
	ListKind kind(listed, log);
	CKelmWorldAsset::SetKindManager(AssetKindSlot::Mesh, &kind);
	m_world->GarbageCollectAll();
	for (size_t i = 0; i < assets.size(); ++i)
	{
		EXPECT_EQ(!cases[i].unloaded, assets[i]->IsInitialized()) << cases[i].name;
		EXPECT_EQ(cases[i].countAfter, assets[i]->GetRefCount()) << cases[i].name;
	}
	// Unlike garbage collection, this ignores the count: the first asset still stands at 1 and is
	// unloaded all the same.
	m_world->UnloadAsset();
	EXPECT_FALSE(assets[0]->IsInitialized()) << "unloading takes every initialised asset";
	CKelmWorldAsset::SetKindManager(AssetKindSlot::Mesh, nullptr);
	// The first asset still counts 1 although nobody holds it, so the counts are set to 0 before
	// the unique pointers delete the assets.
	for (auto& asset : assets)
		asset->SetCount(0);
}

// Supplies one small file per process and clears the global render device afterwards, because the
// tests point it at a device on their own stack.
class TextureWorkItemTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_file = fs::temp_directory_path() / ("kelm_texture_item_" + std::to_string(getpid()) + ".png");
		// The temporary stream closes at the end of this statement, so the bytes are written out
		// before a test loads the file.
		std::ofstream(m_file, std::ios::binary) << "file bytes";
	}
	void TearDown() override
	{
		CGlobals::SetRenderDevice(nullptr);
		fs::remove(m_file);
	}
	fs::path m_file;
};

// Stands in for the real upload by keeping the bytes and mip count it was given, which lets a test
// check what arrived without any graphics calls.
class UploadRecordingTexture : public TextureEntity
{
public:
	using TextureEntity::TextureEntity;
	int LoadFromMemory(const char* bytes, int64_t count, int mipLevels, PixelFormat, GLTexture2D**) override
	{
		uploaded.assign(bytes, bytes + count);
		mips = mipLevels;
		return 0;
	}
	std::string uploaded;
	int mips = 0;
};

TEST_F(TextureWorkItemTest, ReadsTheFileAndUploadsOnlyWithADevice)
{
	KelmTest::NullRenderDevice device;
	for (bool withDevice : {false, true})
	{
		ref_ptr<UploadRecordingTexture> texture(new UploadRecordingTexture("t"));
		texture->SetLocalFileName(m_file.string().c_str());
		CGlobals::SetRenderDevice(withDevice ? &device : nullptr);
		// The loader and the processor share one texture and are called in a fixed order: load,
		// decompress, process, lock, unlock, destroy. The upload happens in the unlock step, so
		// that is where a missing device shows as a failure. Destroy comes last, after the
		// processor has finished with the data.
		CTextureLoader loader(texture.get(), nullptr);
		CTextureProcessor processor(texture.get());
		EXPECT_STREQ(m_file.string().c_str(), loader.GetFileName());
		EXPECT_STREQ("t", loader.GetKeyName());
		ASSERT_EQ(0, loader.Load());
		void* data = nullptr;
		int size = 0;
		EXPECT_EQ(0, loader.Decompress(&data, &size));
		EXPECT_EQ(0, processor.Process(data, size));
		EXPECT_EQ(0, processor.LockDeviceObject());
		EXPECT_TRUE(texture->IsLocked());
		EXPECT_EQ(withDevice ? 0 : (int)ASYNC_E_FAIL, processor.UnLockDeviceObject());
		EXPECT_EQ(withDevice ? "file bytes" : "", texture->uploaded);
		EXPECT_FALSE(texture->IsLocked()) << "the lock ends whether or not the upload could run";
		if (withDevice)
		{
			EXPECT_EQ(-1, texture->mips) << "mip levels not set: all bits";
		}
		EXPECT_EQ(0, loader.Destroy());
	}
}

TEST_F(TextureWorkItemTest, MissingFilesFailAndOnlyWholeTexturesTakeState7)
{
	// Loading fails in every row and only the state differs. A sequence asked for one frame file
	// stays at 0, since a missing frame does not condemn the whole texture. Without a frame file
	// the sequence itself is missing, and it goes to 7 like a static texture.
	struct Case
	{
		int surfaceType;
		bool frameFile;
		int state;
	} cases[] = {{TextureEntity::StaticTexture, false, 7}, {TextureEntity::TextureSequence, true, 0},
		{TextureEntity::TextureSequence, false, 7}};
	for (const Case& c : cases)
	{
		ref_ptr<TextureEntity> texture(new TextureEntity("t"));
		texture->SetLocalFileName((m_file.string() + ".none").c_str());
		texture->SetSurfaceType(c.surfaceType);
		CTextureLoader loader(texture.get(), c.frameFile ? (m_file.string() + ".frame").c_str() : nullptr);
		EXPECT_EQ((int)ASYNC_E_FAIL, loader.Load());
		EXPECT_EQ(c.state, texture->GetState()) << c.surfaceType << c.frameFile;
		CTextureProcessor processor(texture.get());
		// Reporting the error through the processor makes the texture invalid in all rows,
		// including the one whose state was still 0 after loading.
		processor.SetResourceError();
		EXPECT_FALSE(texture->IsValid());
	}
}

// Atomic because the callback that sets it may run on another thread than the test that reads it.
std::atomic<bool> g_slowDownloadEnded{false};
uint32_t MarkSlowDownloadEnded(int, CUrlProcessor*, CUrlProcessorUserData*)
{
	g_slowDownloadEnded = true;
	return 0;
}

// 1,000 small texture files load through queue 0 while the frame keeps going
// and a slow server holds a download on queue 2; stopping the loader ends the
// stalled transfer.
TEST_F(TextureWorkItemTest, ThousandFilesLoadWhileTheFrameRunsAndADownloadStalls)
{
	KelmAssetTests::UrlTestPeer peer(KelmAssetTests::UrlServerScript());
	// Without a listening server the slow download would fail at once instead of stalling, so the
	// test stops here.
	ASSERT_GT(peer.Port(), 0);
	KelmTest::NullRenderDevice device;
	CGlobals::SetRenderDevice(&device);
	CAsyncLoader& loader = CAsyncLoader::GetSingleton();
	loader.Start(2);
	const std::string slowUrl = peer.Base() + "/slow";
	auto* slow = new CUrlProcessor(slowUrl, "");
	slow->SetCallBack(&MarkSlowDownloadEnded, nullptr, false);
	ASSERT_EQ(0, loader.AddWorkItem(new CUrlLoader(slowUrl), slow, nullptr, nullptr, 2));

	const fs::path dir = m_file.parent_path() / ("kelm_thousand_" + std::to_string(getpid()));
	fs::create_directories(dir);
	std::vector<ref_ptr<UploadRecordingTexture>> textures;
	for (int i = 0; i < 1000; ++i)
	{
		const fs::path file = dir / (std::to_string(i) + ".png");
		std::ofstream(file, std::ios::binary) << "bytes of " << i;
		// The list keeps a reference to each texture, so the recorded bytes can still be read
		// after its work item is done.
		textures.emplace_back(new UploadRecordingTexture("t" + std::to_string(i)));
		textures.back()->SetLocalFileName(file.string().c_str());
		textures.back()->CreateTextureFromFile_Async(nullptr, nullptr, nullptr, nullptr);
	}
	int frames = 0;
	int uploaded = 0;
	const auto start = std::chrono::steady_clock::now();
	// The 60 second limit turns a stuck loader into a failed count below instead of a test that
	// hangs.
	while (uploaded < 1000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
	{
		// one frame: at most 100 device steps, never waiting for the loader
		loader.ProcessDeviceWorkItems(100, false);
		++frames;
		// Counted afresh each frame by looking for textures that have received bytes, so none is
		// counted twice.
		uploaded = 0;
		for (auto& t : textures)
			uploaded += t->uploaded.empty() ? 0 : 1;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	EXPECT_EQ(1000, uploaded);
	// With at most 100 device steps a frame, 1000 textures need at least 1000 / 100 = 10 frames.
	// Fewer would mean the limit was ignored.
	EXPECT_GE(frames, 10) << "the device queue drains 100 items a frame";
	EXPECT_EQ("bytes of 999", textures.back()->uploaded);
	// Has to be checked before Stop, which ends the transfer and could let the callback set the
	// flag.
	EXPECT_FALSE(g_slowDownloadEnded) << "the slow download is still under way";

	const auto stopStart = std::chrono::steady_clock::now();
	loader.Stop();
	EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(10));
	// The folder goes only after the loader has stopped, so no loading thread can still be reading
	// from it.
	fs::remove_all(dir);
}
} // namespace
