// The scene's physics world with fake scene objects over the Bullet plug-in.
#include "app/DefaultScene.h"
#include "app/IScenePhysics.h"
#include "math/MatrixFunctions.h"
#include "physics/PhysicsLayer.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/KelmPhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"
#include "tests/physics/PhysicsTestObjects.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KelmEngine;
using KelmTest::CapturedLog;
using KelmTest::FakePhysicsObject;

namespace
{
const double kFrame = 1.0 / 60.0;

// Stands for a plug-in that is present but offers no descriptor.
ClassDescriptor* NoDescriptor() { return nullptr; }

KelmTest::FakePhysicsDesc g_fakeDesc;
ClassDescriptor* FakeDescriptor() { return &g_fakeDesc; }

// Uses a descriptor of its own, so that renaming it leaves g_fakeDesc with the accepted name.
// Being static, it stays valid after the getter returns.
ClassDescriptor* WrongNameDescriptor()
{
	static KelmTest::FakePhysicsDesc s_desc;
	s_desc.name = "IKelmAudioEngine";
	return &s_desc;
}

// Gives each test a started world on the Bullet plug-in. The plug-in getter is static state of
// CPhysicsWorld, so it is set before the world is made and cleared only after the world is gone.
class PhysicsWorldTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		CPhysicsWorld::SetBuiltInPlugin(&PhysicsBT_GetClassDesc);
		m_world = std::make_unique<CPhysicsWorld>();
		m_world->ResetPhysics();
	}
	void TearDown() override
	{
		m_world.reset();
		CPhysicsWorld::SetBuiltInPlugin(nullptr);
	}
	// The cast holds only with the Bullet plug-in, whose native object is a btRigidBody.
	btRigidBody* Body(IKelmPhysicsActor* actor) { return static_cast<btRigidBody*>(actor->GetNativeObject()); }
	/** Keeps the body where it is put: no gravity, no motion. */
	void Hold(IKelmPhysicsActor* actor)
	{
		actor->SetGravity({0.f, 0.f, 0.f});
		actor->SetLinearVelocity({0.f, 0.f, 0.f});
		actor->SetAngularVelocity({0.f, 0.f, 0.f});
	}

	// Constructed before SetUp runs, so the log also captures the loading of the plug-in.
	CapturedLog m_log;
	std::unique_ptr<CPhysicsWorld> m_world;
};

void ExpectNear(const KELMVECTOR3& v, float x, float y, float z, const char* what)
{
	EXPECT_NEAR(v.x, x, 1e-4f) << what;
	EXPECT_NEAR(v.y, y, 1e-4f) << what;
	EXPECT_NEAR(v.z, z, 1e-4f) << what;
}
} // namespace

// Checks the starting centre, collision group and shape size. The object is at y = 2 and its model
// is 2 tall, so the centre is 2 + 2 * 0.5 = 3. The same value is expected at scale 2: the scale
// enlarges the shape but not this starting offset.
TEST_F(PhysicsWorldTest, ADynamicBodyStartsHalfTheModelHeightAboveItsObject)
{
	struct Case
	{
		const char* shape;
		float scale;
		// For the box, y is half the model height, 2 / 2 = 1. On z it is the distance to the
		// farther face, 0.75, and not half the depth, which would be 0.5. Scale 2 doubles all
		// three. The sphere has 0.5 on every axis, so the model's height does not enlarge it.
		btVector3 halfExtents;
	};
	// Model box -0.5..0.5 wide, 0..2 tall, -0.25..0.75 deep.
	for (const Case& c : {Case{"box", 1.f, btVector3(0.5f, 1.f, 0.75f)}, Case{"box", 2.f, btVector3(1.f, 2.f, 1.5f)},
			 Case{"sphere", 1.f, btVector3(0.5f, 0.5f, 0.5f)}})
	{
		FakePhysicsObject obj(Vector3(-0.5f, 0.f, -0.25f), Vector3(0.5f, 2.f, 0.75f));
		obj.m_pos = DVector3(10.0, 2.0, -3.0);
		obj.m_scale = c.scale;
		obj.m_shape = c.shape;
		obj.m_group = 3;
		IKelmPhysicsActor* actor = m_world->CreateDynamicMesh(&obj);
		ASSERT_NE(actor, nullptr) << c.shape;
		EXPECT_EQ(actor->GetUserData(), &obj);
		EXPECT_EQ(m_world->GetDynamicActors().count(actor), 1u);
		ExpectNear(actor->GetOrigin(), 10.f, 3.f, -3.f, c.shape);
		EXPECT_FLOAT_EQ(actor->GetMass(), 1.f);
		// The group number is used as a bit position: group 3 gives 1 << 3 = 8.
		EXPECT_EQ(Body(actor)->getBroadphaseHandle()->m_collisionFilterGroup, 8);
		btVector3 lo, hi;
		// An identity transform yields the bounds around the shape's own centre, so hi is the half
		// extent wherever the body stands.
		Body(actor)->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
		EXPECT_NEAR(hi.x(), c.halfExtents.x(), 1e-3f) << c.shape;
		EXPECT_NEAR(hi.y(), c.halfExtents.y(), 1e-3f) << c.shape;
		EXPECT_NEAR(hi.z(), c.halfExtents.z(), 1e-3f) << c.shape;
		// The actor keeps the address of obj as user data, so it has to go before obj leaves
		// scope.
		m_world->ReleaseActor(actor);
	}
}

// Covers each reason for refusal: no asset, an invalid asset, an unknown shape name and a null
// object. Shape names are case-sensitive, so "Box" is refused although "box" works.
TEST_F(PhysicsWorldTest, ObjectsWithoutAModelOrShapeGetNoBody)
{
	FakePhysicsObject noAsset(Vector3(-1.f, 0.f, -1.f), Vector3(1.f, 1.f, 1.f));
	noAsset.m_bHasAsset = false;
	FakePhysicsObject invalid(Vector3(-1.f, 0.f, -1.f), Vector3(1.f, 1.f, 1.f));
	invalid.m_asset.SetValid(false);
	FakePhysicsObject cone(Vector3(-1.f, 0.f, -1.f), Vector3(1.f, 1.f, 1.f));
	cone.m_shape = "cone";
	FakePhysicsObject capitalBox(Vector3(-1.f, 0.f, -1.f), Vector3(1.f, 1.f, 1.f));
	capitalBox.m_shape = "Box";
	for (FakePhysicsObject* obj : {&noAsset, &invalid, &cone, &capitalBox})
		EXPECT_EQ(m_world->CreateDynamicMesh(obj), nullptr) << obj->m_shape;
	EXPECT_EQ(m_world->CreateDynamicMesh(nullptr), nullptr);
	// A refused object must leave no entry in the set of actors.
	EXPECT_TRUE(m_world->GetDynamicActors().empty());
}

// Gives a held body a known tilt, steps once and checks how the pose is split between the object's
// position and its local transform.
TEST_F(PhysicsWorldTest, ATiltedBodyTurnsItsObjectAboutThePointAboveItsOrigin)
{
	FakePhysicsObject obj(Vector3(-0.5f, 0.f, -0.5f), Vector3(0.5f, 2.f, 0.5f));
	obj.m_scale = 2.f;
	obj.m_assetHeight = 2.f;
	IKelmPhysicsActor* actor = m_world->CreateDynamicMesh(&obj);
	ASSERT_NE(actor, nullptr);
	Hold(actor);
	btTransform tilted(btQuaternion(btVector3(1.f, 0.f, 1.f).normalized(), 0.6f), btVector3(4.f, 7.f, -2.f));
	// The body and its motion state get the same pose, so the step starts with the two in
	// agreement.
	Body(actor)->setWorldTransform(tilted);
	Body(actor)->getMotionState()->setWorldTransform(tilted);
	m_world->StepSimulation(kFrame);

	Matrix4 w;
	actor->GetWorldTransform(&w);
	// hh is the height of the body's centre above the object in world units, 2 * 0.5 = 1. u is the
	// same height before the object's scale is applied, 1 / 2 = 0.5.
	const float hh = obj.m_assetHeight * 0.5f;
	const float u = hh / obj.m_scale;
	EXPECT_NEAR(obj.m_pos.x, w.m[3][0], 1e-5);
	// The offset is taken straight down and not along the tilted axis: a centre at y = 7 puts the
	// object at 6. The local transform carries the tilt.
	EXPECT_NEAR(obj.m_pos.y, w.m[3][1] - hh, 1e-5);
	EXPECT_NEAR(obj.m_pos.z, w.m[3][2], 1e-5);
	// The object's local transform has the body's rotation and keeps the point u above its origin fixed.
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			EXPECT_NEAR(obj.m_local.m[r][c], w.m[r][c], 1e-6f);
	// A rotation about the origin alone would move this point, so the local transform must also
	// hold a translation that brings it back.
	const Vector3 pivot(0.f, u, 0.f);
	Vector3 moved;
	KelmVec3TransformCoord(&moved, &pivot, &obj.m_local);
	EXPECT_NEAR(moved.x, 0.f, 1e-5f);
	EXPECT_NEAR(moved.y, u, 1e-5f);
	EXPECT_NEAR(moved.z, 0.f, 1e-5f);
	// The fake adds one letter per setter call, so this checks that yaw, roll and pitch are each
	// written once, in that order.
	EXPECT_EQ(obj.angleWrites, "yrp");
}

// Here the pose flows the other way, from the object to the body.
TEST_F(PhysicsWorldTest, AKinematicBodyFollowsItsObject)
{
	FakePhysicsObject obj(Vector3(-0.5f, 0.f, -0.5f), Vector3(0.5f, 2.f, 0.5f));
	IKelmPhysicsActor* actor = m_world->CreateDynamicMesh(&obj);
	ASSERT_NE(actor, nullptr);
	actor->SetCollisionFlags(actor->GetCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
	// Bullet stops reading the motion state of a kinematic body that has fallen asleep, so
	// sleeping is turned off.
	actor->SetActivationState(DISABLE_DEACTIVATION);
	obj.m_pos = DVector3(5.0, 1.0, 2.0);
	KelmMatrixRotationZ(&obj.m_local, 0.4f);
	obj.m_local.m[3][0] = 0.5f;
	// The object's pose reaches the motion state in one step and the body in the next.
	m_world->StepSimulation(kFrame);
	m_world->StepSimulation(kFrame);
	const float h = 2.f;
	// The centre is the object's position, plus half its height along the local y axis (row 1),
	// plus the local translation of 0.5 on x. With h = 2 the y value is 1 + cos(0.4), about 1.921.
	ExpectNear(actor->GetOrigin(), 5.f + h * 0.5f * obj.m_local.m[1][0] + 0.5f, 1.f + h * 0.5f * obj.m_local.m[1][1], 2.f, "centre");
	Matrix4 w;
	actor->GetWorldTransform(&w);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			EXPECT_NEAR(w.m[r][c], obj.m_local.m[r][c], 1e-5f);
	// A kinematic body must never write its pose back to the object.
	EXPECT_EQ(obj.positionWrites, 0);
}

// Switching the simulation off freezes bodies and objects, while the step counter goes on for each
// call.
TEST_F(PhysicsWorldTest, DisabledSimulationMovesNothingButCountsSteps)
{
	FakePhysicsObject obj(Vector3(-0.5f, 0.f, -0.5f), Vector3(0.5f, 1.f, 0.5f));
	obj.m_pos = DVector3(0.0, 10.0, 0.0);
	IKelmPhysicsActor* actor = m_world->CreateDynamicMesh(&obj);
	ASSERT_NE(actor, nullptr);
	m_world->SetDynamicsSimulationEnabled(false);
	EXPECT_FALSE(m_world->IsDynamicsSimulationEnabled());
	const int16_t before = CPhysicsWorld::GetStepCount();
	for (int i = 0; i < 5; ++i)
		m_world->StepSimulation(kFrame);
	EXPECT_EQ((int16_t)(CPhysicsWorld::GetStepCount() - before), 5);
	EXPECT_EQ(obj.positionWrites, 0);
	// The model is 1 tall, so the untouched centre is still at 10 + 0.5.
	ExpectNear(actor->GetOrigin(), 0.f, 10.5f, 0.f, "body");

	m_world->SetDynamicsSimulationEnabled(true);
	m_world->StepSimulation(kFrame);
	EXPECT_EQ(obj.positionWrites, 1);
	EXPECT_LT(obj.m_pos.y, 10.0);
}

// After ExitPhysics the world refuses new bodies and a step writes nothing to the object.
// ResetPhysics makes the same world usable again. The first actor must not be used after the exit.
TEST_F(PhysicsWorldTest, ExitForgetsTheDynamicActors)
{
	FakePhysicsObject obj(Vector3(-0.5f, 0.f, -0.5f), Vector3(0.5f, 1.f, 0.5f));
	ASSERT_NE(m_world->CreateDynamicMesh(&obj), nullptr);
	m_world->ExitPhysics();
	EXPECT_TRUE(m_world->GetDynamicActors().empty());
	EXPECT_EQ(m_world->CreateDynamicMesh(&obj), nullptr);
	m_world->StepSimulation(kFrame);
	EXPECT_EQ(obj.positionWrites, 0);
	m_world->ResetPhysics();
	EXPECT_NE(m_world->CreateDynamicMesh(&obj), nullptr);
}

TEST(PhysicsWorldInterface, TheBuiltInPluginIsLoadedOnceAndLogged)
{
	CapturedLog log;
	CPhysicsWorld::SetBuiltInPlugin(&PhysicsBT_GetClassDesc);
	{
		// The inner scope destroys the world before the log is read, so messages from its whole
		// life are counted.
		CPhysicsWorld world;
		IKelmPhysics* physics = world.GetPhysicsInterface();
		EXPECT_NE(dynamic_cast<CKelmPhysicsWorld*>(physics), nullptr);
		// A second request returns the interface already held, and the repeated resets below must
		// not load the plug-in again either.
		EXPECT_EQ(world.GetPhysicsInterface(), physics);
		world.ResetPhysics();
		world.ResetPhysics();
	}
	CPhysicsWorld::SetBuiltInPlugin(nullptr);
	const std::string text = log.Text();
	EXPECT_EQ(CapturedLog::Count(text, "physics BT engine loaded statically\n"), 1u) << text;
	EXPECT_EQ(CapturedLog::Count(text, "note: no physics engine found"), 0u) << text;
}

TEST(PhysicsWorldInterface, WithoutAnIKelmPhysicsDescriptorTheNullPhysicsIsUsed)
{
	struct Case
	{
		const char* what;
		CPhysicsWorld::DescriptorGetter getter;
	};
	for (const Case& c : {Case{"no plug-in", nullptr}, Case{"no descriptor", &NoDescriptor},
			 Case{"another class name", &WrongNameDescriptor}})
	{
		// Each case has its own log, so the expected count of one note applies per case.
		CapturedLog log;
		CPhysicsWorld::SetBuiltInPlugin(c.getter);
		{
			CPhysicsWorld world;
			IKelmPhysics* physics = world.GetPhysicsInterface();
			ASSERT_NE(physics, nullptr) << c.what;
			EXPECT_NE(dynamic_cast<CKelmPhysicsImp*>(physics), nullptr) << c.what;
			// RecordingPhysics derives from CKelmPhysicsImp, so the check above would accept it
			// too. This one proves that the wrongly named descriptor was not used to create the
			// physics.
			EXPECT_EQ(dynamic_cast<KelmTest::RecordingPhysics*>(physics), nullptr) << c.what;
			world.ResetPhysics();
			FakePhysicsObject obj(Vector3(-0.5f, 0.f, -0.5f), Vector3(0.5f, 1.f, 0.5f));
			// The null physics returns no shape or actor, so there is no body, and the step must
			// still be harmless.
			EXPECT_EQ(world.CreateDynamicMesh(&obj), nullptr) << c.what;
			world.StepSimulation(kFrame);
		}
		const std::string text = log.Text();
		EXPECT_EQ(CapturedLog::Count(text, "note: no physics engine found, null physics is used \n"), 1u) << c.what << text;
		EXPECT_EQ(CapturedLog::Count(text, "physics BT engine loaded statically"), 0u) << c.what;
	}
	CPhysicsWorld::SetBuiltInPlugin(nullptr);
}

TEST(PhysicsWorldInterface, ReleasingAnActorOutsideTheSetStillReachesTheInterface)
{
	CPhysicsWorld::SetBuiltInPlugin(&FakeDescriptor);
	CPhysicsWorld world;
	int stranger = 0;
	// The address only serves as a distinct pointer value and must never be dereferenced. That
	// works because RecordingPhysics merely stores what it is given.
	IKelmPhysicsActor* actor = reinterpret_cast<IKelmPhysicsActor*>(&stranger);
	// No interface held yet: nothing to hand it to, and none is made for it.
	world.ReleaseActor(actor);
	auto* physics = dynamic_cast<KelmTest::RecordingPhysics*>(world.GetPhysicsInterface());
	ASSERT_NE(physics, nullptr);
	EXPECT_TRUE(physics->released.empty());
	world.ReleaseActor(actor);
	ASSERT_EQ(physics->released.size(), 1u);
	EXPECT_EQ(physics->released[0], actor);
	CPhysicsWorld::SetBuiltInPlugin(nullptr);
}

// Follows a root scene from having no physics layer, through its first steps, to clean-up and
// release.
TEST(DefaultRootScenePhysics, TheSceneStartsStepsExitsAndDropsItsWorld)
{
	{
		// No layer is registered yet, so the scene has no physics, and animating it must still
		// work.
		CDefaultRootScene bare;
		EXPECT_EQ(bare.GetPhysics(), nullptr);
		bare.GetEnvSim()->Animate(kFrame);
	}
	CapturedLog log;
	RegisterPhysicsLayer(&PhysicsBT_GetClassDesc);
	CDefaultRootScene* scene = new CDefaultRootScene();
	// The test holds its own reference until the Release at the end; world and physics are not
	// used after that.
	scene->addref();
	IScenePhysics* physics = scene->GetPhysics();
	ASSERT_NE(physics, nullptr);
	CPhysicsWorld* world = physics->GetPhysicsWorld();
	ASSERT_NE(world, nullptr);

	// Steps of zero time do not start or step the world.
	const int16_t before = CPhysicsWorld::GetStepCount();
	// The engine is loaded by the first step with time in it, not when the scene is made. That is
	// why the log shows no loading yet.
	scene->GetEnvSim()->Animate(0.0);
	EXPECT_EQ(CPhysicsWorld::GetStepCount(), before);
	EXPECT_EQ(CapturedLog::Count(log.Text(), "physics BT engine loaded statically\n"), 0u);
	for (int i = 0; i < 3; ++i)
		scene->GetEnvSim()->Animate(kFrame);
	EXPECT_EQ((int16_t)(CPhysicsWorld::GetStepCount() - before), 3);
	EXPECT_EQ(CapturedLog::Count(log.Text(), "physics BT engine loaded statically\n"), 1u);
	FakePhysicsObject obj(Vector3(-0.5f, 0.f, -0.5f), Vector3(0.5f, 1.f, 0.5f));
	EXPECT_NE(world->CreateDynamicMesh(&obj), nullptr);

	// Clean-up ends the simulation; the environment no longer steps it.
	scene->Cleanup();
	EXPECT_TRUE(world->GetDynamicActors().empty());
	// The interface can still be called after clean-up, but it reports that no simulation is
	// running.
	EXPECT_FALSE(world->GetPhysicsInterface()->StepSimulation(1.f / 60.f));
	scene->GetEnvSim()->Animate(kFrame);
	EXPECT_EQ((int16_t)(CPhysicsWorld::GetStepCount() - before), 3);
	// The scene is released while the physics layer is still registered.
	scene->Release();
	UnregisterPhysicsLayer();
}
