// The physics world of a server-mode application's root scene, as kelm runs it.
#include "../app/AppTestEnvironment.h"

#include "app/Globals.h"
#include "app/IRootScene.h"
#include "app/IScenePhysics.h"
#include "app/KelmEngineAppOSX.h"
#include "physics/PhysicsLayer.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/BlockWorldLayer.h"
#include "math/ShapeAABB.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/SceneLayer.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"
#include "scene/mesh/MeshPhysicsObject.h"
#include "tests/physics/PhysicsMeshModels.h"
#include "tests/physics/PhysicsTestObjects.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

// Drives the application with explicit times and checks that a new time gives exactly one physics
// step and a repeated time none.
TEST(PhysicsApp, TheRootSceneWorldStepsOncePerSimulationFrame)
{
	const std::string dir = AppTest::MakeTempDir("physics_app");
	EXPECT_EQ(CGlobals::GetPhysicsWorld(), nullptr);
	// The layer is registered before InitApp because a root scene gets its physics from it.
	RegisterPhysicsLayer(&PhysicsBT_GetClassDesc);
	CKelmEngineAppOSX* app = CreateKelmEngineApp();
	const std::string cmd = "servermode=\"true\" writablepath=\"" + dir + "w/\"";
	ASSERT_TRUE(app->InitApp(nullptr, cmd.c_str()));

	CPhysicsWorld* world = CGlobals::GetPhysicsWorld();
	ASSERT_NE(world, nullptr);
	EXPECT_EQ(CGlobals::GetScene()->GetPhysics()->GetPhysicsWorld(), world);
	EXPECT_EQ(&IPhysicsWorldSeam::GetInstance(), static_cast<IPhysicsWorldSeam*>(world));

	// The counter is static and 16 bits wide, so only differences are meaningful. Casting the
	// difference back to int16_t keeps it right across a wrap: from 32767 to -32768 is -65535,
	// which becomes 1.
	const int16_t before = CPhysicsWorld::GetStepCount();
	for (int frame = 1; frame <= 4; ++frame)
	{
		// Frame 1 runs at 1000.5 and frame 4 at 1002.0. Each half second counts as a single step,
		// however long it is.
		app->FrameMove(1000.0 + frame * 0.5);
		// The same time again is no new simulation frame.
		app->FrameMove(1000.0 + frame * 0.5);
		EXPECT_EQ((int16_t)(CPhysicsWorld::GetStepCount() - before), frame);
	}
	// The application goes first, while its physics layer is still registered. Afterwards the seam
	// still answers, but with no world.
	delete app;
	UnregisterPhysicsLayer();
	EXPECT_EQ(IPhysicsWorldSeam::GetInstance().GetPhysicsWorld(), nullptr);
}

namespace
{
using KelmTest::DroppedBox;

/** kelm's layers in a server-mode application: the scene graph, the Bullet physics and the client block world. */
class PhysicsKelmTest : public ::testing::Test
{
protected:
	// Registers the layers, starts the application, lays a stone floor and runs the scene until
	// physics has stepped. The layers come before InitApp so that the scene finds its physics and
	// the world finds its blocks.
	void SetUp() override
	{
		RegisterSceneLayer();
		RegisterPhysicsLayer(&PhysicsBT_GetClassDesc);
		RegisterBlockWorldLayer();
		m_dir = AppTest::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
		m_app = CreateKelmEngineApp();
		const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "w/\"";
		ASSERT_TRUE(m_app->InitApp(nullptr, cmd.c_str()));
		m_world = CGlobals::GetPhysicsWorld();
		ASSERT_NE(m_world, nullptr);
		m_blocks = GetStandInBlockWorld();
		ASSERT_EQ(m_world->GetBlockWorld(), m_blocks);
		// With background loading off, the floor can be written straight after EnterWorld.
		m_blocks->SetUseAsyncLoadWorld(false);
		m_blocks->RegisterBlockTemplate(&m_stone);
		m_blocks->EnterWorld(m_dir + "w/worlds/floor", 100 * kSize, 0.f, 100 * kSize);
		// The floor is 11 by 11 blocks at height index 5. Block 5 spans 5 * kSize to 6 * kSize, so
		// bodies rest at y = 6 * kSize.
		for (int x = 10; x <= 20; ++x)
			for (int z = 10; z <= 20; ++z)
				ASSERT_TRUE(m_blocks->SetBlockTemplateIdByIdx(x, 5, z, 1));
		// the scene simulates once enabled; its first frame starts the physics
		CSceneObject* scene = GetHostedRootScene(m_app->GetRootScene());
		ASSERT_NE(scene, nullptr);
		scene->EnableScene(true);
		const int16_t before = CPhysicsWorld::GetStepCount();
		Frames(2);
		ASSERT_NE(CPhysicsWorld::GetStepCount(), before);
	}
	void TearDown() override
	{
		// The actor is released while the world still exists, since deleting the application ends
		// it. A test that released its box itself must have set the pointer to null.
		if (m_box.actor)
			m_world->ReleaseActor(m_box.actor);
		delete m_app;
		UnregisterBlockWorldLayer();
		UnregisterPhysicsLayer();
	}
	// Time carries on from the last call, because a repeated time would not step the simulation.
	void Frames(int n)
	{
		for (int i = 0; i < n; ++i)
		{
			m_time += 1.0 / 60.0;
			m_app->FrameMove(m_time);
		}
	}
	void Drop(DroppedBox& box, const DVector3& at)
	{
		// The position is set before the body is made, because the body takes its starting place
		// from the object.
		box.m_pos = at;
		box.actor = m_world->CreateDynamicMesh(&box);
		ASSERT_NE(box.actor, nullptr);
	}

	static constexpr float kSize = BlockConfig::g_blockSize;
	std::string m_dir;
	CKelmEngineAppOSX* m_app = nullptr;
	CPhysicsWorld* m_world = nullptr;
	CBlockWorld* m_blocks = nullptr;
	BlockTemplate m_stone{1, BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID};
	DroppedBox m_box;
	/** The frame clocks are process-wide: every test goes on from where the last one stopped. */
	static inline double m_time = 10000.0;
};
} // namespace

TEST_F(PhysicsKelmTest, ABodyRestsOnTheClientBlockWorldOnlyWithItsAutoPhysics)
{
	for (bool autoPhysics : {true, false})
	{
		m_blocks->SetAutoPhysics(autoPhysics);
		// 15.5 is the middle of block 15, well inside the floor, and the box starts one unit above
		// the top.
		Drop(m_box, DVector3(15.5 * kSize, 6 * kSize + 1.0, 15.5 * kSize));
		Frames(240);
		if (autoPhysics)
			EXPECT_NEAR(m_box.m_pos.y, 6 * kSize, 0.01) << "resting on the floor";
		else
			EXPECT_LT(m_box.m_pos.y, 6 * kSize - 2.0) << "falling through";
		m_world->ReleaseActor(m_box.actor);
		// Clearing the pointer keeps TearDown from releasing the same actor twice.
		m_box.actor = nullptr;
		Frames(4);
		EXPECT_TRUE(m_world->GetPhysicsBlocks().empty()) << "no body near: the block actors are gone";
	}
}

TEST_F(PhysicsKelmTest, ABodyRestsOnAPlacedMeshUntilTheMeshGoes)
{
	// The square 0..1 scaled by 4 and placed at (50, 10, 50): a floor 4 units wide at y = 10.
	ref_ptr<KelmTest::LoadedMeshEntity> asset(new KelmTest::LoadedMeshEntity("slab.x", 2, new KelmTest::PhysicsStaticModel()));
	ref_ptr<CMeshPhysicsObject> slab(new CMeshPhysicsObject());
	slab->InitObject(asset.get(), 4.f, 0.1f, 4.f, true, Matrix4::IDENTITY);
	slab->SetPosition(DVector3(50.0, 10.0, 50.0));
	slab->SetScaling(4.f);
	slab->LoadPhysics();
	ASSERT_EQ(slab->GetStaticActorCount(), 1);
	EXPECT_EQ(m_world->GetMeshShapeRecordCount(), 1);

	// The slab covers 50 to 54 on x and z, so 52 is its centre; the box starts one unit above it.
	Drop(m_box, DVector3(52.0, 11.0, 52.0));
	Frames(240);
	EXPECT_NEAR(m_box.m_pos.y, 10.0, 0.01) << "resting on the mesh";
	// Dropping the test's reference is what removes the floor. The box keeps its own actor, which
	// TearDown releases.
	slab.reset();
	Frames(60);
	EXPECT_LT(m_box.m_pos.y, 9.0) << "the mesh let its actors go and the body falls";
}
