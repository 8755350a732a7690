/*
 * These tests drive CMeshPhysicsObject inside a server-mode application and check when it creates,
 * keeps and releases static physics actors, plus its technique choice and script text. The fixture
 * installs a factory before the application starts, so actor requests land in a recording world
 * reachable through g_world. Make puts an object on an already loaded asset. Most checks then
 * compare the object's own flags and actor count with what the world recorded.
 */
#include "../app/AppTestEnvironment.h"

#include "app/IScenePhysics.h"
#include "app/KelmEngineAppOSX.h"
#include "core/DynamicAttributeField.h"
#include "core/RefCounted.h"
#include "math/MatrixFunctions.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/SceneLayer.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"
#include "scene/mesh/MeshObject.h"
#include "scene/mesh/MeshPhysicsObject.h"
#include "tests/scene/MeshTestObjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::FakeStaticModel;
using KelmTest::LoadedMeshEntity;

namespace
{
/** A physics world that hands out numbered actors and records what it is asked. */
class RecordingPhysicsWorld final : public IPhysicsWorldSeam
{
public:
	// Makes one actor per call whatever the mesh or matrix, so the actor counts in the tests equal
	// the number of successful loads.
	int CreateStaticMesh(AssetEntity* pMeshAsset, const Matrix4& mxWorld, int nGroup, std::vector<IKelmPhysicsActor*>& actors,
		CBaseObject* pOwner) override
	{
		created.push_back(pMeshAsset->GetKey());
		groups.push_back(nGroup);
		owners.push_back(pOwner);
		// Actors are plain numbers cast to pointers, the first being 0x1001, so they can be
		// compared but must not be dereferenced.
		actors.push_back(reinterpret_cast<IKelmPhysicsActor*>(++next));
		live.push_back(actors.back());
		return 1;
	}
	// Each number is handed out once, so one release removes exactly one entry; the actor must
	// still be live.
	void ReleaseActor(IKelmPhysicsActor* pActor) override { live.erase(std::find(live.begin(), live.end(), pActor)); }
	void Destroy() override { delete this; }

	// These three lists run in parallel, one entry per creation, and keep their entries after a
	// release.
	std::vector<std::string> created;
	std::vector<int> groups;
	std::vector<CBaseObject*> owners;
	// Actors created and not yet released; an empty list after a cleanup shows that nothing
	// leaked.
	std::vector<IKelmPhysicsActor*> live;
	uintptr_t next = 0x1000;
};

// Not an owner: the world deletes itself in Destroy.
RecordingPhysicsWorld* g_world = nullptr;

/** A server-mode application as kelm runs it, whose root scene has the recording physics world. */
class MeshPhysicsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		IScenePhysics::SetFactory([]() -> IScenePhysics* { return g_world = new RecordingPhysicsWorld(); });
		RegisterSceneLayer();
		// Naming the directory after the running test keeps the tests' writable paths apart.
		m_dir = AppTest::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
		m_app = CreateKelmEngineApp();
		const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "w/\"";
		ASSERT_TRUE(m_app->InitApp(nullptr, cmd.c_str()));
		ASSERT_EQ(&IPhysicsWorldSeam::GetInstance(), g_world);
	}
	void TearDown() override
	{
		// The test body's local references are already gone here, so their objects could still
		// reach the world when they died.
		delete m_app;
		IScenePhysics::SetFactory(nullptr);
		g_world = nullptr;
		CObjectAutoReleasePool::GetInstance()->clear();
	}

	/** A mesh physics object on a loaded asset of that file name (technique 2: no construction effect). */
	static ref_ptr<CMeshPhysicsObject> Make(ref_ptr<LoadedMeshEntity>& asset, const std::string& file, bool physics = true, int technique = 2)
	{
		// The caller's reference lets a test change the asset after the object was built on it.
		asset = new LoadedMeshEntity(file, technique, new FakeStaticModel());
		ref_ptr<CMeshPhysicsObject> p(new CMeshPhysicsObject());
		p->InitObject(asset.get(), 1.f, 2.f, 3.f, physics, Matrix4::IDENTITY);
		return p;
	}

	std::string m_dir;
	CKelmEngineAppOSX* m_app = nullptr;
};
} // namespace

TEST_F(MeshPhysicsTest, FileNameOptionsDecideThePhysics)
{
	struct Case
	{
		const char* file;
		uint32_t flags;
		// Expected attribute bits under the mask 0x600; other bits are not compared.
		uint32_t bits;
		size_t actors;
	};
	// Name endings combine: leaf_a_r.x gets the same 0x600 as floor_r.x from its _r, yet has flags
	// 4 and no actor.
	for (const Case c : {Case{"rock.x", 1, 0, 1}, Case{"tree_b.x", 4, 0, 0}, Case{"wall_e.x", 1, 0x400, 1}, Case{"floor_r.x", 1, 0x600, 1},
			 Case{"leaf_a_r.x", 4, 0x600, 0}, Case{"glass_p.x", 4, 0, 0}})
	{
		ref_ptr<LoadedMeshEntity> asset;
		auto p = Make(asset, c.file);
		EXPECT_EQ(p->GetPhysicsFlags(), c.flags) << c.file;
		EXPECT_EQ(p->GetAttribute() & 0x600u, c.bits) << c.file;
		p->LoadPhysics();
		EXPECT_EQ((size_t)p->GetStaticActorCount(), c.actors) << c.file;
		EXPECT_EQ(g_world->live.size(), c.actors) << c.file;
		// One world serves all the cases, so an actor left here would spoil the next case's count.
		p->Cleanup();
		EXPECT_TRUE(g_world->live.empty()) << c.file;
	}
}

TEST_F(MeshPhysicsTest, DisabledAlwaysLoadAndEmptyBox)
{
	ref_ptr<LoadedMeshEntity> asset;
	auto off = Make(asset, "rock.x", false);
	EXPECT_EQ(off->GetPhysicsFlags(), 4u);
	off->EnablePhysics(true);
	// Enabling clears the 4 but does not set the 1 that a rock.x built with physics on reports,
	// and it creates no actor by itself.
	EXPECT_EQ(off->GetPhysicsFlags(), 0u);
	EXPECT_TRUE(off->IsPhysicsEnabled());
	EXPECT_EQ(off->GetStaticActorCount(), 0);

	// Always-load set before the load: the first draw after it creates the actors.
	ref_ptr<LoadedMeshEntity> later(new LoadedMeshEntity("crate.x", 0, new FakeStaticModel()));
	ref_ptr<CMeshPhysicsObject> p(new CMeshPhysicsObject());
	p->InitObject(later.get(), 1.f, 1.f, 1.f, true, Matrix4::IDENTITY);
	p->SetAlwaysLoadPhysics(true);
	EXPECT_EQ(p->GetPhysicsFlags(), 2u);
	EXPECT_EQ(p->Draw(nullptr), 0);
	EXPECT_EQ(p->GetStaticActorCount(), 0);
	// The handle changes on the asset only; the object's inner mesh takes it over during the next
	// Draw.
	later->SetPrimaryTechniqueHandle(2);
	EXPECT_EQ(p->Draw(nullptr), 0); // the frame that decides the technique draws nothing
	EXPECT_EQ(p->GetMeshObject()->GetPrimaryTechniqueHandle(), 2);
	EXPECT_EQ(p->GetStaticActorCount(), 1);
	// The owner given to the world is the physics object, not its inner mesh.
	EXPECT_EQ(g_world->owners.back(), p.get());

	ref_ptr<LoadedMeshEntity> flat;
	auto q = Make(flat, "flat.x");
	// The box is replaced after InitObject, so the one in force at LoadPhysics counts: physics is
	// then switched off, not merely left without an actor.
	flat->SetBoundingBox(Vector3(-1.f, 0.f, -1.f), Vector3(0.f, 1.f, 1.f));
	q->LoadPhysics();
	EXPECT_FALSE(q->IsPhysicsEnabled());
	EXPECT_EQ(q->GetStaticActorCount(), 0);

	// A handle-3 mesh waits for its construction to finish.
	ref_ptr<LoadedMeshEntity> built;
	auto r = Make(built, "house.x", true, 3);
	r->LoadPhysics();
	EXPECT_EQ(r->GetStaticActorCount(), 0);
	r->SetCtorPercentage(1.f);
	// The earlier refused load did no lasting harm: the same call succeeds once the percentage is
	// 1.
	r->LoadPhysics();
	EXPECT_EQ(r->GetStaticActorCount(), 1);
	p->Cleanup();
	r->Cleanup();
}

TEST_F(MeshPhysicsTest, GroupChangeCompressionAndDestructionReleaseActors)
{
	ref_ptr<LoadedMeshEntity> asset;
	auto p = Make(asset, "rock.x");
	p->LoadPhysics();
	ASSERT_EQ(p->GetStaticActorCount(), 1);
	p->SetPhysicsGroup(0);
	EXPECT_EQ(p->GetStaticActorCount(), 1);
	// Setting 0 kept the actor, but a real change drops it, and the new group reaches the world
	// only with the next LoadPhysics.
	p->SetPhysicsGroup(3);
	EXPECT_EQ(p->GetStaticActorCount(), 0);
	p->LoadPhysics();
	EXPECT_EQ(g_world->groups.back(), 3);
	p->CompressObject((CompressOption)1);
	EXPECT_EQ(p->GetStaticActorCount(), 1);
	// Option 1 left the actor alone; option 2 releases it.
	p->CompressObject((CompressOption)2);
	EXPECT_EQ(p->GetStaticActorCount(), 0);
	EXPECT_TRUE(g_world->live.empty());

	// A script's object that loaded physics and dies without Cleanup releases its actors.
	p->LoadPhysics();
	ASSERT_EQ(g_world->live.size(), 1u);
	p.reset();
	EXPECT_TRUE(g_world->live.empty());
}

TEST_F(MeshPhysicsTest, InnerMeshChildAndShadowTechnique)
{
	ref_ptr<LoadedMeshEntity> asset;
	auto p = Make(asset, "rock.x", true, 3);
	EXPECT_EQ(p->GetType(), 0x200);
	EXPECT_EQ(p->GetMyType(), _MeshPhysicsObject);
	ASSERT_NE(p->GetMeshObject(), nullptr);
	EXPECT_EQ(p->GetChildAttributeObject("meshobject"), p->GetMeshObject());
	EXPECT_EQ(p->GetChildAttributeObject(0, 1), p->GetMeshObject());
	EXPECT_EQ(p->GetChildAttributeObjectCount(1), 1);
	EXPECT_EQ(p->GetMeshObject()->GetMyType(), _MeshObjectInPhysics);

	CSceneObject* scene = GetHostedRootScene(m_app->GetRootScene());
	ASSERT_NE(scene, nullptr);
	p->SetCtorPercentage(1.f);
	struct Case
	{
		bool shadows;
		int before;
		int after;
	};
	// Only handle 6 with shadows off changes, to 3. Turning shadows on does not raise 3 back to 6,
	// and 9 is left alone.
	for (const Case c : {Case{true, 6, 6}, Case{false, 6, 3}, Case{true, 3, 3}, Case{false, 9, 9}})
	{
		scene->SetShadow(c.shadows);
		p->GetMeshObject()->SetPrimaryTechniqueHandle(c.before);
		p->AutoSelectTechnique();
		EXPECT_EQ(p->GetMeshObject()->GetPrimaryTechniqueHandle(), c.after) << c.shadows << " " << c.before;
	}
	scene->SetShadow(false);
}

TEST_F(MeshPhysicsTest, ScriptTextOfTheObject)
{
	ref_ptr<LoadedMeshEntity> asset;
	auto p = Make(asset, "model/box.x");
	p->SetIdentifier("g_box");
	p->SetPosition(DVector3(10.0, 0.0, 20.0));
	p->SetPhysicsGroup(2);
	// A loaded asset's size is that of its culling shape (the asset box's bounding sphere).
	const std::string text = p->ToString(0u);
	// The asset box has half extents of 1, so its sphere's radius is the root of 3 and the size 2
	// × 1.73205 = 3.4641, not the 1, 2, 3 given to InitObject. The position is written by its own
	// call, leaving the matrix's last three numbers 0.
	EXPECT_EQ(text,
		"asset=KelmAsset.LoadStaticMesh(\"\",[[model/box.x]]);\n"
		"player=cpmesh(\"g_box\",asset,3.4641,3.4641,3.4641, true, \"1,0,0,0,1,0,0,0,1,0,0,0\");\n"
		"player:SetPhysicsGroup(2);\n"
		"player:SetPosition(10,0,20);KelmScene.Attach(player);\n");
	const std::string loader = p->ToString(0x12u);
	// Finding the call at index 0 shows that no asset line comes before it.
	EXPECT_EQ(loader.rfind("player=cpmesh(", 0), 0u);
	// The expected ending is 30 characters long, newline included.
	EXPECT_EQ(loader.substr(loader.size() - 30), "sceneLoader:AddChild(player);\n");

	p->EnablePhysics(false);
	EXPECT_NE(p->ToString(0u).find(" false, \""), std::string::npos);
	// The global overrides the object's disabled physics in the text; it is put back so that later
	// tests are not affected.
	g_bForceExportMeshPhysics = true;
	EXPECT_NE(p->ToString(0u).find(" true, \""), std::string::npos);
	g_bForceExportMeshPhysics = false;

	// Without InitObject the object writes no text at all, rather than a partial call.
	CMeshPhysicsObject empty;
	EXPECT_EQ(empty.ToString(0u), "");
}
