// The physics world of a server-mode application's root scene, as kelm runs it.
#include "../app/AppTestEnvironment.h"

#include "app/Globals.h"
#include "app/IRootScene.h"
#include "app/IScenePhysics.h"
#include "app/KelmEngineAppOSX.h"
#include "physics/PhysicsLayer.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"
#include "scene/IPhysicsWorldSeam.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

TEST(PhysicsApp, TheRootSceneWorldStepsOncePerSimulationFrame)
{
	const std::string dir = AppTest::MakeTempDir("physics_app");
	EXPECT_EQ(CGlobals::GetPhysicsWorld(), nullptr);
	RegisterPhysicsLayer(&PhysicsBT_GetClassDesc);
	CKelmEngineAppOSX* app = CreateKelmEngineApp();
	const std::string cmd = "servermode=\"true\" writablepath=\"" + dir + "w/\"";
	ASSERT_TRUE(app->InitApp(nullptr, cmd.c_str()));

	CPhysicsWorld* world = CGlobals::GetPhysicsWorld();
	ASSERT_NE(world, nullptr);
	EXPECT_EQ(CGlobals::GetScene()->GetPhysics()->GetPhysicsWorld(), world);
	EXPECT_EQ(&IPhysicsWorldSeam::GetInstance(), static_cast<IPhysicsWorldSeam*>(world));

	const int16_t before = CPhysicsWorld::GetStepCount();
	for (int frame = 1; frame <= 4; ++frame)
	{
		app->FrameMove(1000.0 + frame * 0.5);
		// The same time again is no new simulation frame.
		app->FrameMove(1000.0 + frame * 0.5);
		EXPECT_EQ((int16_t)(CPhysicsWorld::GetStepCount() - before), frame);
	}
	delete app;
	UnregisterPhysicsLayer();
	EXPECT_EQ(IPhysicsWorldSeam::GetInstance().GetPhysicsWorld(), nullptr);
}
