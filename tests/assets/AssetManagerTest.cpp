// The asset base (file names, URLs, refresh, release) and the per-kind
// manager (lookups by name and key, deletion, clean-up, passes).
#include "assets/AssetManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Records the calls it receives into a shared journal.
	std::vector<std::string>* g_pJournal = nullptr;

	// Does nothing while no journal is set, so an asset used outside a running test doesn't write
	// to a vector that is gone.
	void Note(const std::string& s)
	{
		if (g_pJournal)
			g_pJournal->push_back(s);
	}

	// Each override writes its name and the asset's key. Init and Delete then call the base so
	// that its own bookkeeping still happens; Restore and Invalidate only answer 0. The destructor
	// is recorded too, which lets a test see when an asset dies and not just that it was released.
	class RecordingAsset : public AssetEntity
	{
	public:
		explicit RecordingAsset(const std::string& key) : AssetEntity(key) {}
		~RecordingAsset() override { Note("~" + m_key); }
		int InitDeviceObjects() override { Note("init " + m_key); return AssetEntity::InitDeviceObjects(); }
		int RestoreDeviceObjects() override { Note("restore " + m_key); return 0; }
		int InvalidateDeviceObjects() override { Note("invalidate " + m_key); return 0; }
		int DeleteDeviceObjects() override { Note("delete " + m_key); return AssetEntity::DeleteDeviceObjects(); }
		void Cleanup() override { Note("cleanup " + m_key); }
	};

	typedef AssetManager<RecordingAsset> Manager;

	// The journal is a member and the global only points at it from SetUp to TearDown. Assets
	// local to a test body die before TearDown, so their destructors still write to the journal.
	class AssetTest : public ::testing::Test
	{
	protected:
		void SetUp() override { g_pJournal = &journal; }
		void TearDown() override { g_pJournal = nullptr; }
		std::vector<std::string> journal;
	};
}

TEST_F(AssetTest, LocalFileNameAndRemoteUrlFollowTheState)
{
	// Without a local name, state 0 falls back to the key while states 2 and 3 give an empty name.
	// The server address is put in front of the key in states 0 and 3; state 2 gives the bare key
	// even with a server set.
	struct Case { int state; const char* local; const char* server; const char* wantFile; const char* wantUrl; };
	const Case cases[] = {
		{0, "", "", "tex/a.png", "tex/a.png"},
		{0, "cache/x", "http://s/", "cache/x", "http://s/tex/a.png"},
		{3, "", "http://s/", "", "http://s/tex/a.png"},
		{2, "", "http://s/", "", "tex/a.png"},
	};
	for (const Case& c : cases)
	{
		RecordingAsset asset("tex/a.png");
		asset.SetState(c.state);
		asset.SetLocalFileName(c.local);
		// Null must leave the name just set as it is. The server address below is tested in the
		// same way.
		asset.SetLocalFileName(nullptr);
		AssetEntity::SetAssetServerUrl(c.server);
		AssetEntity::SetAssetServerUrl(nullptr);
		EXPECT_EQ(asset.GetLocalFileName(), c.wantFile) << c.state << " " << c.local;
		EXPECT_EQ(asset.GetRemoteAssetURL(), c.wantUrl) << c.state << " " << c.server;
	}
	// The server address is static and shared by all assets, so it is emptied again for the tests
	// that follow.
	AssetEntity::SetAssetServerUrl("");
}

TEST_F(AssetTest, ReleaseAtLastReferenceCleansUpBeforeDeleting)
{
	// Made with new because the last Release deletes it. The two addref calls bring the count to
	// 2, so the first Release answers 1 and the second 0, after which the pointer must not be
	// used.
	auto* asset = new RecordingAsset("k");
	asset->addref();
	asset->addref();
	EXPECT_EQ(asset->Release(), 1);
	EXPECT_TRUE(journal.empty());
	EXPECT_EQ(asset->Release(), 0);
	EXPECT_EQ(journal, (std::vector<std::string>{"cleanup k", "~k"}));
}

TEST_F(AssetTest, LockIsAFlagAndRefreshReloads)
{
	RecordingAsset asset("k");
	// Locking twice and unlocking once leaves it unlocked, so locks are not counted and one
	// holder's UnLock ends the lock for all.
	asset.Lock();
	asset.Lock();
	asset.UnLock();
	EXPECT_FALSE(asset.IsLocked());

	// With true as second argument only the name is taken over and nothing is loaded yet, hence
	// the empty journal.
	asset.Refresh("other.png", true);
	EXPECT_EQ(asset.GetLocalFileName(), "other.png");
	EXPECT_TRUE(journal.empty());
	asset.Refresh(nullptr, false);
	asset.Refresh("", false);
	// The first refresh has nothing loaded and gives just init and restore. The second finds the
	// asset loaded and has to invalidate and delete before it starts again.
	EXPECT_EQ(journal, (std::vector<std::string>{"init k", "restore k", "invalidate k", "delete k", "init k", "restore k"}));
	Vector3* none = nullptr;
	EXPECT_FALSE(asset.GetBoundingBox(none, none));
}

TEST_F(AssetTest, FieldsReadThroughTheAttributeClass)
{
	RecordingAsset asset("k");
	asset.SetState(2);
	const char* url = nullptr;
	AssetEntity::GetRemoteAssetURL_s(&asset, &url);
	EXPECT_STREQ(url, "k");
	// 99 is read back unchanged, so the setter doesn't limit the state to known values.
	AssetEntity::SetState_s(&asset, 99);
	int state = 0;
	AssetEntity::GetState_s(&asset, &state);
	EXPECT_EQ(state, 99);
	CAttributeClass* pClass = asset.GetAttributeClass();
	ASSERT_NE(pClass, nullptr);
	EXPECT_STREQ(asset.GetAttributeClassName(), "AssetEntity");
	EXPECT_EQ(asset.GetIdentifier(), "k");
}

TEST_F(AssetTest, CreateEntityFindsByNameIgnoringCaseAndKeepsKeys)
{
	Manager m;
	auto first = m.CreateEntity("hero", "Tex/Hero.PNG");
	ASSERT_TRUE(first.second);
	// The one reference is the manager's own. A caller who wants to keep the asset past its
	// deletion has to add another.
	EXPECT_EQ(first.first->GetRefCount(), 1);

	auto again = m.CreateEntity("", "tex/hero.png");
	EXPECT_EQ(again.first, first.first);
	EXPECT_FALSE(again.second);
	EXPECT_EQ(m.GetChildAttributeObjectCount(), 1);
	// The asset stays stored under the spelling it was first created with; the lookup ignores
	// case, the stored name doesn't change.
	EXPECT_EQ(m.GetItems().count("tex/hero.png"), 0u);

	auto other = m.CreateEntity("", "b.png");
	// An empty key adds no mapping, and the file name doesn't serve as a key.
	EXPECT_EQ(m.GetChildAttributeObject("b.png"), nullptr);
	// A key already naming another asset keeps its old mapping.
	m.CreateEntity("hero", "b.png");
	EXPECT_EQ(m.GetChildAttributeObject("hero"), first.first);
	// The name finds the existing asset in spite of its case, and the new key is then added to it.
	m.CreateEntity("bee", "B.png");
	EXPECT_EQ(m.GetChildAttributeObject("bee"), other.first);

	struct Row { int row; IAttributeFields* want; };
	const Row rows[] = {{-1, nullptr}, {0, first.first}, {1, other.first}, {2, nullptr}};
	for (const Row& r : rows)
		EXPECT_EQ(m.GetChildAttributeObject(r.row), r.want) << r.row;
}

TEST_F(AssetTest, DeleteEntityLeavesOtherHoldersAlive)
{
	Manager m;
	RecordingAsset* asset = m.CreateEntity("key", "a.png").first;
	// Loads the asset first, so that deleting it has device objects to invalidate and delete.
	asset->InitDeviceObjects();
	asset->addref(); // a caller's reference
	journal.clear();

	EXPECT_TRUE(m.DeleteEntity(asset));
	EXPECT_EQ(m.GetEntity("a.png"), nullptr);
	EXPECT_EQ(m.GetChildAttributeObject("key"), nullptr);
	// The count was 2; the manager gave up its share and the caller's is left. The journal shows
	// neither clean-up nor destructor yet.
	EXPECT_EQ(asset->GetRefCount(), 1);
	EXPECT_EQ(journal, (std::vector<std::string>{"invalidate a.png", "delete a.png"}));

	// Deleting it again must not drop the caller's reference.
	EXPECT_TRUE(m.DeleteEntity(asset));
	EXPECT_EQ(asset->GetRefCount(), 1);
	asset->Release();
	EXPECT_EQ(journal.back(), "~a.png");
}

TEST_F(AssetTest, CleanupPassesAndPrint)
{
	Manager m;
	const std::string path = "/tmp/kelm_asset_print_" + std::to_string(getpid()) + ".txt";
	EXPECT_EQ(m.PrintToFile(nullptr), 0);
	// Created as b, then a, while the passes and the printed file go by name. Each pass also
	// covers all assets before the next pass begins.
	m.CreateEntity("", "b");
	m.CreateEntity("", "a");
	journal.clear();
	m.InitDeviceObjects();
	m.RestoreDeviceObjects();
	EXPECT_EQ(journal, (std::vector<std::string>{"init a", "init b", "restore a", "restore b"}));

	{
		// The inner scope ends the file object before the text is read back.
		CKelmFile out;
		ASSERT_TRUE(out.CreateNewFile(path.c_str()));
		EXPECT_EQ(m.PrintToFile(&out), 2);
	}
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	EXPECT_EQ(text.str(), "a\nb\n");

	// With an extra reference on a, Cleanup drops both assets from the manager but destroys only
	// b; a lives on until the Release below.
	RecordingAsset* held = m.GetEntity("a");
	held->addref();
	journal.clear();
	m.Cleanup();
	EXPECT_EQ(m.GetChildAttributeObjectCount(), 0);
	EXPECT_EQ(m.GetEntity("a"), nullptr);
	EXPECT_EQ(m.GetEntity("B"), nullptr);
	EXPECT_EQ(journal, (std::vector<std::string>{"cleanup b", "~b"}));
	held->Release();
	std::remove(path.c_str());
}
