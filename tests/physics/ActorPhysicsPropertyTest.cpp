// Actor properties written and read as table text, on Bullet actors.
#include "physics/IKelmPhysics.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"
#include "tests/physics/OneTriangleMesh.h"
#include "tests/physics/PhysicsTestObjects.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

using namespace KelmEngine;
using KelmTest::CapturedLog;

namespace
{
class ActorPhysicsPropertyTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The plug-in is set before the world exists and cleared only after the world is gone, so
		// the world never runs without it. The ASSERT at the end keeps a test body from running
		// with a null actor.
		CPhysicsWorld::SetBuiltInPlugin(&PhysicsBT_GetClassDesc);
		m_world = std::make_unique<CPhysicsWorld>();
		m_world->ResetPhysics();
		m_actor = m_world->CreateDynamicMesh(&m_obj);
		ASSERT_NE(m_actor, nullptr);
	}
	void TearDown() override
	{
		m_world.reset();
		CPhysicsWorld::SetBuiltInPlugin(nullptr);
	}
	/** The text of every value except the activation state, which the library's rules may change. */
	std::string TextWithoutActivationState()
	{
		// Cuts from the key up to the next comma or closing brace and leaves that separator in
		// place. The result can hold two commas in a row, so it is good for comparing but not for
		// applying again.
		std::string text = m_world->GetActorPhysicsProperty(m_actor);
		const size_t at = text.find("ActivationState=");
		if (at != std::string::npos)
			text.erase(at, text.find_first_of(",}", at) - at);
		return text;
	}

	CapturedLog m_log;
	// Declared before m_world, so the object outlives the world whose actor was created from it.
	KelmTest::FakePhysicsObject m_obj{Vector3(-0.5f, 0.f, -0.5f), Vector3(0.5f, 1.f, 0.5f)};
	std::unique_ptr<CPhysicsWorld> m_world;
	IKelmPhysicsActor* m_actor = nullptr;
};
} // namespace

TEST_F(ActorPhysicsPropertyTest, KeysApplyOnlyWhenTheyHoldNumbers)
{
	// The X component decides whether a vector is applied. With X present, a missing Y or a Z
	// given as a string reads as 0; with only Y present, the vector stays as it was. A single
	// value given as a string is ignored. Integers lose their fraction towards zero, so -3.9 gives
	// -3, and values out of range, 1e999 included, stop at the int32 limits.
	struct Case
	{
		const char* text;
		KELMVECTOR3 linearFactor;
		float mass;
		int32_t flags;
	};
	const Case cases[] = {
		{"{LinearFactorX=1, LinearFactorZ=1}", {1.f, 0.f, 1.f}, 1.f, 0},
		{"{LinearFactorX=0.5, LinearFactorY=2, LinearFactorZ=\"3\"}", {0.5f, 2.f, 0.f}, 1.f, 0},
		{"{LinearFactorY=0}", {1.f, 1.f, 1.f}, 1.f, 0},
		{"{Mass=\"2\"}", {1.f, 1.f, 1.f}, 1.f, 0},
		{"{Mass=2}", {1.f, 1.f, 1.f}, 2.f, 0},
		{"{Flags=3.9}", {1.f, 1.f, 1.f}, 1.f, 3},
		{"{Flags=-3.9}", {1.f, 1.f, 1.f}, 1.f, -3},
		{"{Flags=1e12}", {1.f, 1.f, 1.f}, 1.f, INT32_MAX},
		{"{Flags=-1e300}", {1.f, 1.f, 1.f}, 1.f, INT32_MIN},
		{"{Flags=1e999}", {1.f, 1.f, 1.f}, 1.f, INT32_MAX},
	};
	for (const Case& c : cases)
	{
		// Each case starts from the same values, so a key that was ignored shows as 1, 1 and 0 and
		// not as a leftover from the case before.
		m_actor->SetLinearFactor({1.f, 1.f, 1.f});
		m_actor->SetMass(1.f);
		m_actor->SetFlags(0);
		m_world->SetActorPhysicsProperty(m_actor, c.text);
		const KELMVECTOR3 f = m_actor->GetLinearFactor();
		EXPECT_EQ(f.x, c.linearFactor.x) << c.text;
		EXPECT_EQ(f.y, c.linearFactor.y) << c.text;
		EXPECT_EQ(f.z, c.linearFactor.z) << c.text;
		EXPECT_FLOAT_EQ(m_actor->GetMass(), c.mass) << c.text;
		EXPECT_EQ(m_actor->GetFlags(), c.flags) << c.text;
	}
}

TEST_F(ActorPhysicsPropertyTest, IntegerKeysSaturateAtTheInt32Range)
{
	// 2147483648 is just one above the largest int32, and a plain conversion of it would be
	// undefined. 0.99 is cut to 0, not rounded to 1.
	m_world->SetActorPhysicsProperty(m_actor, "{IslandTag=-5e9, CompanionId=2147483648, CollisionFlags=0.99}");
	EXPECT_EQ(m_actor->GetIslandTag(), INT32_MIN);
	EXPECT_EQ(m_actor->GetCompanionId(), INT32_MAX);
	EXPECT_EQ(m_actor->GetCollisionFlags(), 0);
}

TEST_F(ActorPhysicsPropertyTest, MassComesBeforeTheInertiaThatUsesIt)
{
	// The text names the mass last on purpose. The inertia must still come out as 1, 2, 3, so the
	// order in which values are applied can't depend on their order in the text.
	m_world->SetActorPhysicsProperty(m_actor, "{LocalInertiaX=1, LocalInertiaY=2, LocalInertiaZ=3, Mass=4, Friction=0.8}");
	EXPECT_FLOAT_EQ(m_actor->GetMass(), 4.f);
	const KELMVECTOR3 inertia = m_actor->GetLocalInertia();
	EXPECT_FLOAT_EQ(inertia.x, 1.f);
	EXPECT_FLOAT_EQ(inertia.y, 2.f);
	EXPECT_FLOAT_EQ(inertia.z, 3.f);
	EXPECT_FLOAT_EQ(m_actor->GetFriction(), 0.8f);
}

TEST_F(ActorPhysicsPropertyTest, TextThatIsNotATableChangesNothing)
{
	// These values differ from the 0.1 in the bad texts, so a partly applied text would change the
	// result. The text is copied into a string because later calls may reuse the memory behind the
	// returned pointer.
	m_world->SetActorPhysicsProperty(m_actor, "{Friction=0.7, LinearDamping=0.2}");
	const std::string before = m_world->GetActorPhysicsProperty(m_actor);
	// The whole text has to be one complete table. A valid Friction entry at the front doesn't
	// count if a brace is missing or left over, a comma is doubled or a string is not closed.
	for (const char* text : {"", "5", "Friction=0.1", "{Friction=0.1", "{Friction=0.1}}", "{Friction=0.1,,}", "{Friction=\"0.1"})
	{
		m_world->SetActorPhysicsProperty(m_actor, text);
		EXPECT_EQ(m_world->GetActorPhysicsProperty(m_actor), before) << text;
	}
	// A null text and a null actor are both accepted and ignored.
	m_world->SetActorPhysicsProperty(m_actor, nullptr);
	m_world->SetActorPhysicsProperty(nullptr, "{Friction=0.1}");
	EXPECT_EQ(m_world->GetActorPhysicsProperty(m_actor), before);
	// The unfinished string is a syntax error, which the table-text reader logs.
	EXPECT_NE(m_log.Text().find("error: "), std::string::npos) << m_log.Text();
}

TEST_F(ActorPhysicsPropertyTest, ReappliedTextLeavesTheActorAsItWas)
{
	// GravityX and AngularFactorX are given although they are 0, since a vector without its X
	// component would not be applied.
	m_world->SetActorPhysicsProperty(m_actor,
		"{Mass=3, GravityX=0, GravityY=-5, GravityZ=1, LinearDamping=0.1, AngularDamping=0.2, AngularFactorX=0, AngularFactorY=1,"
		" AngularFactorZ=0, LinearVelocityX=1, LinearVelocityY=2, LinearVelocityZ=3, DeactivationTime=0.5, Restitution=0.3,"
		" RollingFriction=0.05, SpinningFriction=0.04, ContactStiffness=1000, ContactDamping=0.5, HitFraction=0.75,"
		" CcdSweptSphereRadius=0.2, CcdMotionThreshold=0.01}");
	// This is the text as the actor reports it, with more keys than were set above. Applying it
	// must be a fixed point: reading the actor again gives the same text.
	const std::string text = m_world->GetActorPhysicsProperty(m_actor);
	for (const char* key : {"Mass=3", "GravityY=-5", "LinearDamping=0.1", "Restitution=0.3", "CcdMotionThreshold=", "CollisionFlags=",
			 "ActivationState=", "ContactStiffness=1000"})
		EXPECT_NE(text.find(key), std::string::npos) << key << " in " << text;
	const std::string before = TextWithoutActivationState();
	m_world->SetActorPhysicsProperty(m_actor, text.c_str());
	EXPECT_EQ(TextWithoutActivationState(), before);
}

TEST_F(ActorPhysicsPropertyTest, ANullActorReadsEmptyAndKeepsTheLastText)
{
	// The raw pointer is kept on purpose. The query for a null actor must return its empty text
	// without overwriting what this pointer refers to.
	const char* text = m_world->GetActorPhysicsProperty(m_actor);
	const std::string copy = text;
	EXPECT_STREQ(m_world->GetActorPhysicsProperty(nullptr), "");
	EXPECT_EQ(std::string(text), copy);
}

TEST_F(ActorPhysicsPropertyTest, ATriangleMeshActorKeepsStaticButTakesTheOtherKeys)
{
	const KelmTest::OneTriangleMesh triangle;
	IKelmPhysics* physics = m_world->GetPhysicsInterface();
	KelmPhysicsActorDesc desc;
	desc.m_pShape = physics->CreateTriangleMeshShape(triangle.Desc());
	IKelmPhysicsActor* ground = physics->CreateActor(desc);
	ASSERT_NE(ground, nullptr);
	// The mass is refused because the actor has to stay static, and a mass of 0 is how Bullet
	// marks a static body. The keys after it must still be applied.
	m_world->SetActorPhysicsProperty(ground, "{Mass=3, Friction=0.9, Restitution=0.4}");
	EXPECT_TRUE(ground->IsStaticObject());
	EXPECT_EQ(ground->GetMass(), 0.f);
	EXPECT_FLOAT_EQ(ground->GetFriction(), 0.9f);
	EXPECT_FLOAT_EQ(ground->GetRestitution(), 0.4f);
	m_world->ReleaseActor(ground);
}
