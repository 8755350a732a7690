// The managed loader: a named group of objects that the root scene attaches
// and detaches as one, holding its members without becoming their parent.
#include "core/RefCounted.h"
#include "scene/IScene.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "scene/object/ManagedLoader.h"
#include "tests/scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KelmEngine;

namespace
{
/** A member that records its construction percentage and the options it was compressed with. */
class RecordingMember : public KelmTest::CTestSceneObject
{
public:
	explicit RecordingMember(const char* sName) : CTestSceneObject(sName) {}
	~RecordingMember() override { ++destroyed; }
	float GetCtorPercentage() override { return ctor; }
	void SetCtorPercentage(float f) override { ctor = f; }
	void CompressObject(CompressOption option) override { compressed.push_back((int)option); }
	float ctor = 0.f;
	std::vector<int> compressed;
	static int destroyed;
};
int RecordingMember::destroyed = 0;

class ManagedLoaderTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		RecordingMember::destroyed = 0;
		scene = new CSceneObject();
		IScene::SetInstance(scene.get());
		scene->SetInitialized(true);
	}
	void TearDown() override
	{
		scene->Cleanup();
		IScene::SetInstance(nullptr);
		scene.reset();
		CObjectAutoReleasePool::GetInstance()->clear();
	}
	/** A member placed where the scene keeps it. */
	ref_ptr<RecordingMember> Member(const char* sName, double x)
	{
		ref_ptr<RecordingMember> p(new RecordingMember(sName));
		p->SetPosition(DVector3(x, 0.0, 10.0));
		return p;
	}
	bool InScene(const char* sName, double x) { return scene->GetLocalObject(sName, Vector3((float)x, 0.f, 10.f)) != nullptr; }

	ref_ptr<CSceneObject> scene;
};
} // namespace

TEST_F(ManagedLoaderTest, AttachAndDetachMoveAllMembersAtOnce)
{
	CManagedLoader* loader = scene->CreateManagedLoader("region_1");
	ASSERT_NE(loader, nullptr);
	EXPECT_EQ(scene->CreateManagedLoader("region_1"), loader) << "one loader per name";
	EXPECT_EQ(loader->GetIdentifier(), "region_1");
	EXPECT_EQ(loader->GetType(), 0x20000);
	EXPECT_STREQ(loader->GetAttributeClassName(), "CManagedLoader");
	auto a = Member("a", 5.0), b = Member("b", 7.0);
	CBaseObject* pOldParent = a->GetParent();
	EXPECT_TRUE(loader->AddChild(a.get()));
	EXPECT_TRUE(loader->AddChild(b.get()));
	EXPECT_FALSE(loader->AddChild(nullptr));
	EXPECT_EQ(a->GetParent(), pOldParent) << "the member's parent is not changed";
	EXPECT_EQ(loader->GetChildCount(), 2);
	EXPECT_FALSE(InScene("a", 5.0));

	// attaching the loader attaches the members at full construction; the loader stays out
	EXPECT_EQ(scene->AttachObject(loader), static_cast<IAttributeFields*>(scene->GetTileRoot()));
	EXPECT_TRUE(loader->IsAttached());
	EXPECT_TRUE(InScene("a", 5.0));
	EXPECT_TRUE(InScene("b", 7.0));
	EXPECT_EQ(a->ctor, 1.f);
	EXPECT_EQ(loader->GetChildCount(), 2) << "attached members stay in the loader";
	auto late = Member("late", 9.0);
	EXPECT_FALSE(loader->AddChild(late.get())) << "nothing joins while attached";
	EXPECT_EQ(loader->GetChildCount(), 2);
	// a second attach attaches nothing twice
	a->ctor = 0.5f;
	loader->AttachObjectsToScene();
	EXPECT_EQ(a->ctor, 0.5f);

	// attached, compression reaches every member with every option
	loader->CompressObject(CompressOption_Physics);
	EXPECT_EQ(a->compressed.back(), 0xFFFF);
	EXPECT_EQ(b->compressed.back(), 0xFFFF);
	const size_t nCompressed = a->compressed.size();

	// detaching the loader takes them out again (the scene's own detach compresses them)
	EXPECT_FALSE(scene->DetachObject(loader));
	EXPECT_FALSE(loader->IsAttached());
	EXPECT_FALSE(InScene("a", 5.0));
	EXPECT_FALSE(InScene("b", 7.0));
	EXPECT_EQ(loader->GetChildCount(), 2);
	loader->DetachObjectsFromScene();
	const size_t nAfterDetach = a->compressed.size();
	EXPECT_GT(nAfterDetach, nCompressed);
	// detached, compression reaches nobody
	loader->CompressObject(CompressOption_All);
	EXPECT_EQ(a->compressed.size(), nAfterDetach);
	// and the members can be attached again
	scene->AttachObject(loader);
	EXPECT_TRUE(InScene("a", 5.0));
	scene->DetachObject(loader);
}

TEST_F(ManagedLoaderTest, UnregisteredLoadersAttachNothing)
{
	ref_ptr<CManagedLoader> stray(new CManagedLoader());
	stray->SetIdentifier("stray");
	auto a = Member("a", 5.0);
	stray->AddChild(a.get());
	EXPECT_EQ(scene->AttachObject(stray.get()), nullptr);
	EXPECT_FALSE(stray->IsAttached());
	EXPECT_FALSE(InScene("a", 5.0));
	EXPECT_EQ(scene->GetManagedLoader("stray"), nullptr);
	EXPECT_FALSE(scene->DeleteManagedLoader("stray"));
}

TEST_F(ManagedLoaderTest, MembersAreReleasedOnceByCleanupOrDestruction)
{
	{
		CManagedLoader* loader = scene->CreateManagedLoader("cleaned");
		loader->AddChild(new RecordingMember("x"));
		loader->AddChild(new RecordingMember("y"));
		// attached, Cleanup keeps the members
		scene->AttachObject(loader);
		loader->Cleanup();
		EXPECT_EQ(loader->GetChildCount(), 2);
		scene->DetachObject(loader);
		loader->Cleanup();
		EXPECT_EQ(loader->GetChildCount(), 0);
		CObjectAutoReleasePool::GetInstance()->clear();
		EXPECT_EQ(RecordingMember::destroyed, 2);
	}
	{
		// destroyed while attached: the members stay in the scene
		CManagedLoader* loader = scene->CreateManagedLoader("kept");
		auto z = Member("z", 3.0);
		loader->AddChild(z.get());
		scene->AttachObject(loader);
		EXPECT_TRUE(scene->DeleteObject(loader));
		EXPECT_EQ(scene->GetManagedLoader("kept"), nullptr);
		CObjectAutoReleasePool::GetInstance()->clear();
		EXPECT_EQ(RecordingMember::destroyed, 2);
		EXPECT_TRUE(InScene("z", 3.0));
	}
	{
		// a loader cannot hold itself
		CManagedLoader* loader = scene->CreateManagedLoader("self");
		EXPECT_FALSE(loader->AddChild(loader));
	}
}
