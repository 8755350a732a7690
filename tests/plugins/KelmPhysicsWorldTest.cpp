// The Bullet physics plug-in against scenes built and read through Bullet itself.
#include "app/ClassDescriptor.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "plugins/physics/KelmPhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"
#include "tests/physics/OneTriangleMesh.h"
#include "tests/physics/RecordingDebugDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace KelmEngine;

namespace
{
// A sixtieth of a second, so 60 steps are one simulated second and 600 are ten.
const float kStep = 1.f / 60.f;

// Gives each test a fresh, initialised world and short ways to fill it. Tests leave most actors
// and shapes to the world, and TearDown shuts the simulation down before dropping the world
// itself.
class KelmPhysicsWorldTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The descriptor publishes the object as IKelmPhysics, so the pointer is first taken as
		// that interface and then cast down to the concrete class. Going straight to the concrete
		// class could miss a pointer adjustment.
		m_world = static_cast<CKelmPhysicsWorld*>(static_cast<IKelmPhysics*>(PhysicsBT_GetClassDesc()->Create(false)));
		ASSERT_TRUE(m_world->InitPhysics());
	}
	void TearDown() override
	{
		m_world->ExitPhysics();
		m_world->Release();
	}

	// Takes half sizes: Box(0.5, 0.5, 0.5) is a cube with sides of 1, whose centre rests 0.5 above
	// the ground.
	IKelmPhysicsShape* Box(float hx, float hy, float hz)
	{
		KelmPhysicsSimpleShapeDesc desc;
		desc.m_sShape = "box";
		desc.m_halfExtents = {hx, hy, hz};
		return m_world->CreateSimpleShape(desc);
	}
	// A mass of 0 makes a static body. The default mask of -1 has each bit set, so it accepts any
	// group that has a bit of its own.
	IKelmPhysicsActor* Actor(IKelmPhysicsShape* shape, KELMVECTOR3 pos, float mass, int16_t group = 0, int16_t mask = -1)
	{
		KelmPhysicsActorDesc desc;
		desc.m_vPos = pos;
		desc.m_mass = mass;
		desc.m_group = group;
		desc.m_mask = mask;
		desc.m_pShape = shape;
		return m_world->CreateActor(desc);
	}
	/** A static ground box 100 x 1 x 100 whose top is at y = 0. */
	IKelmPhysicsActor* Ground() { return Actor(Box(50.f, 0.5f, 50.f), {0.f, -0.5f, 0.f}, 0.f); }
	// Gives the tests Bullet's own view of an actor, so that a setter can be checked without
	// relying on the matching getter.
	static btRigidBody* Body(IKelmPhysicsActor* actor) { return static_cast<btRigidBody*>(actor->GetNativeObject()); }
	void Steps(int n)
	{
		// A failed ASSERT in a helper leaves the helper, not the calling test, so the test goes on
		// after a refused step.
		for (int i = 0; i < n; ++i)
			ASSERT_TRUE(m_world->StepSimulation(kStep));
	}

	CKelmPhysicsWorld* m_world = nullptr;
};
} // namespace

TEST(PhysicsBTClassDescTest, PublishesTheBulletWorldAsIKelmPhysics)
{
	ClassDescriptor* desc = PhysicsBT_GetClassDesc();
	ASSERT_EQ(desc, PhysicsBT_GetClassDesc());
	EXPECT_STREQ(desc->ClassName(), "IKelmPhysics");
	EXPECT_STREQ(desc->Category(), "Physics");
	// The audio engine's class ID has the same first number; the second one tells the two apart,
	// so both must match.
	EXPECT_EQ(desc->ClassID(), Class_ID(0x2b903a29, 0x47e409cf));
	EXPECT_EQ(desc->KindNumber(), 2);
	EXPECT_EQ(desc->InstanceHandle(), nullptr);
	EXPECT_EQ(desc->FlagA(), 1);
	EXPECT_EQ(desc->FlagB(), 0);
	EXPECT_EQ(desc->FlagC(), 0);
	IKelmPhysics* physics = static_cast<IKelmPhysics*>(desc->Create(false));
	ASSERT_NE(physics, nullptr);
	// Before InitPhysics there is no simulation to step or to hold actors.
	EXPECT_FALSE(physics->StepSimulation(kStep));
	physics->Release();
}

TEST_F(KelmPhysicsWorldTest, ADroppedBoxSettlesOnTheGroundAndSleeps)
{
	Ground();
	IKelmPhysicsActor* box = Actor(Box(0.5f, 0.5f, 0.5f), {0.f, 5.f, 0.f}, 1.f);
	ASSERT_NE(box, nullptr);
	EXPECT_FALSE(box->IsStaticOrKinematicObject());
	// Ten seconds give the box time to fall, come to rest and then stay still long enough for
	// Bullet to put it to sleep.
	Steps(600);
	// The ground's top is at 0 and the box's half height is 0.5, so its centre settles at 0.5.
	EXPECT_NEAR(box->GetOrigin().y, 0.5f, 0.01f);
	EXPECT_NEAR(box->GetOrigin().x, 0.f, 0.01f);
	EXPECT_FALSE(box->IsActive());
	EXPECT_EQ(box->GetActivationState(), ISLAND_SLEEPING);
}

TEST_F(KelmPhysicsWorldTest, RemovingASupportWakesTheBoxRestingOnIt)
{
	Ground();
	IKelmPhysicsActor* lower = Actor(Box(0.5f, 0.5f, 0.5f), {0.f, 0.5f, 0.f}, 1.f);
	// The lower box spans y = 0 to 1, so this one starts exactly on top of it.
	IKelmPhysicsActor* upper = Actor(Box(0.5f, 0.5f, 0.5f), {0.f, 1.5f, 0.f}, 1.f);
	Steps(600);
	// The upper box has to be asleep first, or finding it active after the release would prove
	// nothing.
	ASSERT_FALSE(upper->IsActive());
	const float restingY = upper->GetOrigin().y;
	// Bullet doesn't simulate a sleeping body, so unless the release wakes what rested on the
	// actor, the upper box would stay hanging in the air.
	m_world->ReleaseActor(lower);
	EXPECT_TRUE(upper->IsActive());
	Steps(1);
	EXPECT_LT(upper->GetLinearVelocity().y, 0.f);
	EXPECT_LT(upper->GetOrigin().y, restingY);
	// Releasing it twice is ignored.
	m_world->ReleaseActor(lower);
}

TEST_F(KelmPhysicsWorldTest, RaysFollowTheirDistanceMaskAndFaces)
{
	// The box reaches from x = 149 to 151, so a ray from the origin along +x meets it at 149. The
	// next box starts at 249, beyond the default reach.
	IKelmPhysicsActor* near = Actor(Box(1.f, 1.f, 1.f), {150.f, 0.f, 0.f}, 0.f);
	Actor(Box(1.f, 1.f, 1.f), {250.f, 10.f, 0.f}, 0.f);
	// Group 15 marks this actor as a block for the ray mask. Its near face is at z = 19.5.
	IKelmPhysicsActor* block = Actor(Box(0.5f, 0.5f, 0.5f), {0.f, 0.f, 20.f}, 0.f, 15, 0x7fff);
	// One upward-facing triangle at y = 0, moved to x, z = 0..1, 40..41.
	const KelmTest::OneTriangleMesh triangle;
	IKelmPhysicsActor* floor = Actor(m_world->CreateTriangleMeshShape(triangle.Desc()), {0.f, 0.f, 40.f}, 0.f);
	ASSERT_NE(floor, nullptr);

	struct RayCase
	{
		const char* what;
		KELMVECTOR3 origin, dir;
		// Bit 15 works the other way round from the rest: when it is set, the ray passes through
		// blocks.
		int16_t mask;
		// Counted in lengths of dir, and a negative value picks the default of 200. With dir = (2,
		// 0, 0) and 80 the ray ends at x = 160 and so reaches the box, but the reported distance
		// is still the true 149.
		float maxDist;
		IKelmPhysicsActor* expected;
		// Read for hits only; a case that expects null leaves it at 0.
		float distance;
	};
	const RayCase cases[] = {
		{"default reach hits at 150", {0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, -1, -1.f, near, 149.f},
		{"the direction is not normalised", {0.f, 0.f, 0.f}, {2.f, 0.f, 0.f}, -1, 80.f, near, 149.f},
		{"default reach misses at 250", {0.f, 10.f, 0.f}, {1.f, 0.f, 0.f}, -1, -1.f, nullptr, 0.f},
		{"bit 15 clear includes blocks", {0.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, 0x7fff, 100.f, block, 19.5f},
		{"bit 15 set skips blocks", {0.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, -1, 100.f, nullptr, 0.f},
		{"an empty mask sees only blocks", {0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, 0, -1.f, nullptr, 0.f},
		{"front face is hit", {0.25f, 5.f, 40.25f}, {0.f, -1.f, 0.f}, -1, 10.f, floor, 5.f},
		{"back face is not hit", {0.25f, -5.f, 40.25f}, {0.f, 1.f, 0.f}, -1, 10.f, nullptr, 0.f},
	};
	for (const RayCase& c : cases)
	{
		RayCastHitResult hit;
		// A marker that no case expects as a distance, so a write shows up: a hit must replace it
		// and a miss must keep it.
		hit.m_fDistance = 42.f;
		IKelmPhysicsActor* result = m_world->RaycastClosestShape(c.origin, c.dir, 0, hit, c.mask, c.maxDist);
		EXPECT_EQ(result, c.expected) << c.what;
		const float reach = c.maxDist < 0.f ? 200.f : c.maxDist;
		if (c.expected)
		{
			EXPECT_NEAR(hit.m_fDistance, c.distance, 1e-3f) << c.what;
			const float len = std::sqrt(hit.m_vHitNormalWorld.x * hit.m_vHitNormalWorld.x + hit.m_vHitNormalWorld.y * hit.m_vHitNormalWorld.y
				+ hit.m_vHitNormalWorld.z * hit.m_vHitNormalWorld.z);
			EXPECT_NEAR(len, 1.f, 1e-5f) << c.what;
		}
		else
		{
			// A miss reports the ray's end and normal (1, 1, 1) and keeps the caller's distance.
			EXPECT_EQ(hit.m_fDistance, 42.f) << c.what;
			// For the ray from (0, 10, 0) along +x with the default reach, the end is (200, 10,
			// 0).
			EXPECT_NEAR(hit.m_vHitPointWorld.x, c.origin.x + c.dir.x * reach, 1e-3f) << c.what;
			EXPECT_NEAR(hit.m_vHitPointWorld.y, c.origin.y + c.dir.y * reach, 1e-3f) << c.what;
			EXPECT_NEAR(hit.m_vHitPointWorld.z, c.origin.z + c.dir.z * reach, 1e-3f) << c.what;
			EXPECT_EQ(hit.m_vHitNormalWorld.x, 1.f) << c.what;
			EXPECT_EQ(hit.m_vHitNormalWorld.y, 1.f) << c.what;
			EXPECT_EQ(hit.m_vHitNormalWorld.z, 1.f) << c.what;
		}
	}
}

TEST_F(KelmPhysicsWorldTest, GroupsBecomeOneBitBroadphaseGroups)
{
	struct GroupCase
	{
		int16_t group;
		int expectedBits;
	};
	// The group number is a shift count and the result is kept in 16 bits. Group 3 gives 1 << 3 =
	// 8; group 15 gives the sign bit, read back as -32768; group 20 shifts its bit out and leaves
	// 0; group 35 wraps round at 32 and acts like group 3.
	for (const GroupCase& c : {GroupCase{0, 1}, GroupCase{3, 8}, GroupCase{14, 0x4000}, GroupCase{15, -32768}, GroupCase{20, 0}, GroupCase{35, 8}})
	{
		IKelmPhysicsActor* actor = Actor(Box(1.f, 1.f, 1.f), {0.f, 100.f, 0.f}, 1.f, c.group, 0x7fff);
		EXPECT_EQ(Body(actor)->getBroadphaseHandle()->m_collisionFilterGroup, c.expectedBits) << c.group;
		EXPECT_EQ(Body(actor)->getBroadphaseHandle()->m_collisionFilterMask, 0x7fff) << c.group;
	}
}

TEST_F(KelmPhysicsWorldTest, GroupTwentyFallsThroughTheGround)
{
	Ground();
	// Group 20 leaves no group bit, and Bullet pairs two bodies only if each one's group meets the
	// other's mask. Even a full mask therefore can't make this box collide.
	IKelmPhysicsActor* ghost = Actor(Box(0.5f, 0.5f, 0.5f), {0.f, 2.f, 0.f}, 1.f, 20);
	// The control: the same box in group 0, five units away so that the two don't meet.
	IKelmPhysicsActor* solid = Actor(Box(0.5f, 0.5f, 0.5f), {5.f, 2.f, 0.f}, 1.f, 0);
	Steps(120);
	// The ground's underside is at -1. A centre below -2 puts the whole box, half height 0.5,
	// under it.
	EXPECT_LT(ghost->GetOrigin().y, -2.f);
	EXPECT_NEAR(solid->GetOrigin().y, 0.5f, 0.05f);
}

TEST_F(KelmPhysicsWorldTest, BlocksOfGroupFifteenNeverTouchEachOther)
{
	// Two overlapping weightless bodies: group 15 with mask 0x7fff never pairs, group 14 does.
	struct PairCase
	{
		int16_t group;
		bool contact;
	};
	for (const PairCase& c : {PairCase{15, false}, PairCase{14, true}})
	{
		IKelmPhysicsActor* a = Actor(Box(0.5f, 0.5f, 0.5f), {0.f, 10.f, 0.f}, 1.f, c.group, 0x7fff);
		// The centres are 0.2 apart and the boxes 1 wide, so they overlap from the start. Group 15
		// is bit 0x8000, which mask 0x7fff lacks; group 14 is 0x4000, which it has.
		IKelmPhysicsActor* b = Actor(Box(0.5f, 0.5f, 0.5f), {0.2f, 10.f, 0.f}, 1.f, c.group, 0x7fff);
		a->SetGravity({0.f, 0.f, 0.f});
		b->SetGravity({0.f, 0.f, 0.f});
		Steps(1);
		// Contact points are counted, not manifolds, because Bullet can keep a manifold for a pair
		// that has no contact point.
		int contacts = 0;
		btDispatcher* dispatcher = m_world->GetDynamicsWorld()->getDispatcher();
		for (int i = 0; i < dispatcher->getNumManifolds(); ++i)
			contacts += dispatcher->getManifoldByIndexInternal(i)->getNumContacts();
		EXPECT_EQ(contacts > 0, c.contact) << c.group;
		// Both passes use the same spot, so this pair goes before the next one is made.
		m_world->ReleaseActor(a);
		m_world->ReleaseActor(b);
	}
}

TEST_F(KelmPhysicsWorldTest, SimpleShapesTakeTheirSizesByExactName)
{
	KelmPhysicsSimpleShapeDesc desc;
	// Three different values, so a mixed-up axis shows. The capsule takes its radius from x and
	// its straight half height from y less the radius: 1.5 - 0.5 = 1.0.
	desc.m_halfExtents = {0.5f, 1.5f, 0.25f};
	desc.m_sShape = "capsule";
	btCapsuleShape* capsule = static_cast<btCapsuleShape*>(m_world->CreateSimpleShape(desc)->GetNativeObject());
	EXPECT_FLOAT_EQ(capsule->getRadius(), 0.5f);
	EXPECT_FLOAT_EQ(capsule->getHalfHeight(), 1.0f);

	// A capsule wider than tall gets no straight part rather than a negative one.
	desc.m_halfExtents = {1.f, 0.5f, 1.f};
	capsule = static_cast<btCapsuleShape*>(m_world->CreateSimpleShape(desc)->GetNativeObject());
	EXPECT_FLOAT_EQ(capsule->getRadius(), 1.f);
	EXPECT_FLOAT_EQ(capsule->getHalfHeight(), 0.f);

	desc.m_halfExtents = {0.5f, 1.5f, 0.25f};
	desc.m_sShape = "sphere";
	IKelmPhysicsShape* sphere = m_world->CreateSimpleShape(desc);
	EXPECT_FLOAT_EQ(static_cast<btSphereShape*>(sphere->GetNativeObject())->getRadius(), 0.5f);
	// The user pointer leads from Bullet's shape back to the engine's wrapper.
	EXPECT_EQ(static_cast<btCollisionShape*>(sphere->GetNativeObject())->getUserPointer(), sphere);

	desc.m_sShape = "box";
	// Bullet stores a box shrunk by its collision margin, so the size asked for is compared with
	// the margin added back.
	const btVector3 half = static_cast<btBoxShape*>(m_world->CreateSimpleShape(desc)->GetNativeObject())->getHalfExtentsWithMargin();
	EXPECT_FLOAT_EQ(half.x(), 0.5f);
	EXPECT_FLOAT_EQ(half.y(), 1.5f);
	EXPECT_FLOAT_EQ(half.z(), 0.25f);

	// Names must match exactly, capitals included, and an unknown one gives null.
	for (const char* name : {"Box", "cylinder", ""})
	{
		desc.m_sShape = name;
		EXPECT_EQ(m_world->CreateSimpleShape(desc), nullptr) << name;
	}
}

TEST_F(KelmPhysicsWorldTest, SixteenAndThirtyTwoBitIndexMeshesGiveTheSameHits)
{
	// A 4 x 4 grid of quads with a bump, both windings facing up.
	std::vector<float> vertices;
	for (int z = 0; z <= 4; ++z)
		for (int x = 0; x <= 4; ++x)
		{
			vertices.push_back((float)x);
			vertices.push_back((x == 2 && z == 2) ? 1.f : 0.f);
			vertices.push_back((float)z);
		}
	std::vector<uint16_t> narrow;
	std::vector<int32_t> wide;
	for (int z = 0; z < 4; ++z)
		for (int x = 0; x < 4; ++x)
		{
			// The four corners of a quad in rows of 5 vertices. For x = 1, z = 1 they are 6, 7, 11
			// and 12, and 12 is the raised vertex. The order a, c, b turns the face towards +y,
			// which matters because rays pass through back faces.
			const int a = z * 5 + x, b = a + 1, c = a + 5, d = a + 6;
			for (int i : {a, c, b, b, c, d})
			{
				narrow.push_back((uint16_t)i);
				wide.push_back(i);
			}
		}
	KelmPhysicsTriangleMeshDesc desc;
	// 5 * 5 vertices and 4 * 4 quads of two triangles each.
	desc.m_numVertices = 25;
	desc.m_numTriangles = 32;
	desc.m_vertexBase = vertices.data();
	desc.m_triangleIndexBase = narrow.data();
	// The stride also tells the index width: 6 bytes are three 16-bit indices, and 12 bytes are
	// three 32-bit ones. Array and stride must change together.
	desc.m_triangleStride = 6;
	IKelmPhysicsActor* narrowMesh = Actor(m_world->CreateTriangleMeshShape(desc), {0.f, 0.f, 0.f}, 0.f);
	desc.m_triangleIndexBase = wide.data();
	desc.m_triangleStride = 12;
	// Moved by 10 in x, clear of the first mesh's 0 to 4, so each ray can meet just one of them.
	IKelmPhysicsActor* wideMesh = Actor(m_world->CreateTriangleMeshShape(desc), {10.f, 0.f, 0.f}, 0.f);
	ASSERT_NE(narrowMesh, nullptr);
	ASSERT_NE(wideMesh, nullptr);
	// The steps give 9 * 7 = 63 points inside the grid, on flat quads as well as on the slopes of
	// the bump, and away from the outer edge.
	for (float x = 0.3f; x < 4.f; x += 0.45f)
		for (float z = 0.2f; z < 4.f; z += 0.55f)
		{
			RayCastHitResult a, b;
			EXPECT_EQ(m_world->RaycastClosestShape({x, 5.f, z}, {0.f, -1.f, 0.f}, 0, a, -1, 10.f), narrowMesh);
			EXPECT_EQ(m_world->RaycastClosestShape({x + 10.f, 5.f, z}, {0.f, -1.f, 0.f}, 0, b, -1, 10.f), wideMesh);
			EXPECT_NEAR(a.m_fDistance, b.m_fDistance, 1e-4f) << x << "," << z;
			EXPECT_NEAR(a.m_vHitNormalWorld.x, b.m_vHitNormalWorld.x, 1e-4f);
			EXPECT_NEAR(a.m_vHitNormalWorld.z, b.m_vHitNormalWorld.z, 1e-4f);
		}
}

TEST_F(KelmPhysicsWorldTest, UntrustedTriangleMeshesAreRefused)
{
	const float vertices[] = {0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f, 1.f};
	const float nanVertices[] = {0.f, 0.f, 0.f, 0.f, NAN, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f, 1.f};
	const uint16_t narrow[] = {0, 1, 2, 2, 1, 3};
	// With 4 vertices the valid indices are 0 to 3, so 4 is the first one past the end.
	const uint16_t narrowPast[] = {0, 1, 2, 2, 1, 4};
	const int32_t widePast[] = {0, 1, 2, 2, 1, 4};
	const int32_t wideNegative[] = {0, 1, 2, 2, 1, -1};
	struct MeshCase
	{
		const char* what;
		int32_t vertexCount, triangleCount, vertexStride, triangleStride;
		const void* vertices;
		const void* indices;
	};
	// Each row departs from the accepted mesh of 4 vertices, 2 triangles and strides 12 and 6. The
	// 32-bit rows need a triangle stride of 12 for their indices to be read at that width.
	const MeshCase cases[] = {
		{"negative vertex count", -4, 2, 12, 6, vertices, narrow},
		{"negative triangle count", 4, -2, 12, 6, vertices, narrow},
		{"zero triangles", 4, 0, 12, 6, vertices, narrow},
		{"no vertices", 0, 2, 12, 6, vertices, narrow},
		{"null vertex array", 4, 2, 12, 6, nullptr, narrow},
		{"null index array", 4, 2, 12, 6, vertices, nullptr},
		{"16-bit index at the vertex count", 4, 2, 12, 6, vertices, narrowPast},
		{"32-bit index at the vertex count", 4, 2, 12, 12, vertices, widePast},
		{"negative 32-bit index", 4, 2, 12, 12, vertices, wideNegative},
		{"vertex stride below three floats", 4, 2, 8, 6, vertices, narrow},
		{"not-a-number vertex", 4, 2, 12, 6, nanVertices, narrow},
	};
	for (const MeshCase& c : cases)
	{
		KelmPhysicsTriangleMeshDesc desc;
		desc.m_numVertices = c.vertexCount;
		desc.m_numTriangles = c.triangleCount;
		desc.m_vertexStride = c.vertexStride;
		desc.m_triangleStride = c.triangleStride;
		desc.m_vertexBase = c.vertices;
		desc.m_triangleIndexBase = c.indices;
		EXPECT_EQ(m_world->CreateTriangleMeshShape(desc), nullptr) << c.what;
	}
	// The control: the same vertices and indices are accepted, so the refusals above come from the
	// altered value. It also shows that the default strides fit packed floats and 16-bit indices.
	KelmPhysicsTriangleMeshDesc good;
	good.m_numVertices = 4;
	good.m_numTriangles = 2;
	good.m_vertexBase = vertices;
	good.m_triangleIndexBase = narrow;
	EXPECT_NE(m_world->CreateTriangleMeshShape(good), nullptr);
}

TEST_F(KelmPhysicsWorldTest, ATriangleMeshActorStaysStaticWhateverItsMass)
{
	const KelmTest::OneTriangleMesh triangle;
	IKelmPhysicsShape* mesh = m_world->CreateTriangleMeshShape(triangle.Desc());
	for (float mass : {0.f, 5.f})
	{
		IKelmPhysicsActor* actor = Actor(mesh, {0.f, 0.f, 0.f}, mass);
		ASSERT_NE(actor, nullptr);
		// Must have no effect on a mesh actor, whether it was created with mass 0 or 5: Bullet's
		// triangle meshes are meant for bodies that don't move.
		actor->SetMass(2.f);
		EXPECT_TRUE(actor->IsStaticObject()) << mass;
		EXPECT_EQ(actor->GetMass(), 0.f) << mass;
	}
	// A box takes its new mass.
	IKelmPhysicsActor* box = Actor(Box(1.f, 1.f, 1.f), {0.f, 10.f, 0.f}, 1.f);
	box->SetMass(2.f);
	EXPECT_FLOAT_EQ(box->GetMass(), 2.f);
}

TEST_F(KelmPhysicsWorldTest, WorldTransformsUseRowVectors)
{
	IKelmPhysicsActor* actor = Actor(Box(1.f, 1.f, 1.f), {0.f, 0.f, 0.f}, 1.f);
	Matrix4 rotation, m;
	// With row vectors the translation sits in the last row, elements 12 to 14: (3, -2, 5).
	const Matrix4 translation(1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 3.f, -2.f, 5.f, 1.f);
	const Vector3 axis(1.f, 2.f, 0.5f);
	Vector3 unit = axis;
	unit.normalise();
	// A skewed axis makes the rotation differ from its transpose, so a forgotten transposition
	// between the engine's rows and Bullet's columns would show.
	KelmMatrixRotationAxis(&rotation, &unit, 0.7f);
	// Row vectors apply the left matrix first: rotate, then translate.
	KelmMatrixMultiply(&m, &rotation, &translation);
	const Vector3 p(0.3f, -1.2f, 2.f);
	Vector3 engine;
	KelmVec3TransformCoord(&engine, &p, &m);

	// Setting: the motion state receives Bullet's form of the same transform.
	actor->SetWorldTransform(&m);
	btTransform fromState;
	Body(actor)->getMotionState()->getWorldTransform(fromState);
	const btVector3 viaState = fromState * btVector3(p.x, p.y, p.z);
	EXPECT_NEAR(viaState.x(), engine.x, 1e-5f);
	EXPECT_NEAR(viaState.y(), engine.y, 1e-5f);
	EXPECT_NEAR(viaState.z(), engine.z, 1e-5f);

	// Getting: the body's own transform comes back in the engine's convention.
	Body(actor)->setWorldTransform(fromState);
	Matrix4 out;
	EXPECT_EQ(actor->GetWorldTransform(&out), &out);
	for (int i = 0; i < 16; ++i)
		EXPECT_NEAR(out._m[i], m._m[i], 1e-6f) << i;
	// With no matrix passed in, the getter returns one of its own instead of null.
	const Matrix4* scratch = actor->GetWorldTransform(nullptr);
	ASSERT_NE(scratch, nullptr);
	EXPECT_EQ(*scratch, out);
}

TEST_F(KelmPhysicsWorldTest, PropertiesReachTheBody)
{
	IKelmPhysicsActor* actor = Actor(Box(0.5f, 0.5f, 0.5f), {0.f, 0.f, 0.f}, 2.f);
	EXPECT_FLOAT_EQ(actor->GetMass(), 2.f);
	EXPECT_FLOAT_EQ(actor->GetFriction(), 0.5f);
	actor->SetLinearDamping(0.3f);
	actor->SetAngularDamping(0.6f);
	EXPECT_FLOAT_EQ(actor->GetLinearDamping(), 0.3f);
	EXPECT_FLOAT_EQ(actor->GetAngularDamping(), 0.6f);
	actor->SetContactStiffness(100.f);
	actor->SetContactDamping(0.25f);
	EXPECT_FLOAT_EQ(actor->GetContactStiffness(), 100.f);
	EXPECT_FLOAT_EQ(actor->GetContactDamping(), 0.25f);
	actor->SetLinearFactor({1.f, 0.f, 1.f});
	actor->SetAngularFactor({0.f, 1.f, 0.f});
	EXPECT_EQ(Body(actor)->getLinearFactor(), btVector3(1.f, 0.f, 1.f));
	EXPECT_EQ(Body(actor)->getAngularFactor(), btVector3(0.f, 1.f, 0.f));
	// An impulse divides by the mass and follows the linear factor.
	actor->SetActivationState(ISLAND_SLEEPING);
	actor->ApplyCentralImpulse({4.f, 4.f, 2.f});
	EXPECT_TRUE(actor->IsActive());
	// Velocity is impulse over mass times the linear factor: (4, 4, 2) / 2 = (2, 2, 1), and the
	// factor (1, 0, 1) removes y. No step is run, so gravity and damping play no part.
	const KELMVECTOR3 v = actor->GetLinearVelocity();
	EXPECT_FLOAT_EQ(v.x, 2.f);
	EXPECT_FLOAT_EQ(v.y, 0.f);
	EXPECT_FLOAT_EQ(v.z, 1.f);
}

TEST_F(KelmPhysicsWorldTest, DebugDrawingReachesTheEngineDrawerOnlyWhenSet)
{
	Actor(Box(1.f, 1.f, 1.f), {0.f, 0.f, 0.f}, 0.f);
	// Set before there is a drawer, and must still apply once one is set.
	m_world->SetDebugDrawMode(btIDebugDraw::DBG_DrawWireframe);
	EXPECT_EQ(m_world->GetDebugDrawMode(), btIDebugDraw::DBG_DrawWireframe);
	// Without a drawer this has to do nothing. The 12 lines counted at the end, one for each edge
	// of the box, come from the second call.
	m_world->DebugDrawWorld();
	KelmTest::RecordingDebugDraw drawer;
	m_world->SetDebugDrawer(&drawer);
	EXPECT_EQ(m_world->GetDebugDrawer(), &drawer);
	m_world->DebugDrawWorld();
	EXPECT_EQ(drawer.lines, 12);
}

TEST_F(KelmPhysicsWorldTest, ExitRefusesWorkUntilTheNextInit)
{
	IKelmPhysicsActor* box = Actor(Box(0.5f, 0.5f, 0.5f), {0.f, 5.f, 0.f}, 1.f);
	Ground();
	ASSERT_TRUE(m_world->ExitPhysics());
	EXPECT_EQ(m_world->GetDynamicsWorld(), nullptr);
	EXPECT_FALSE(m_world->StepSimulation(kStep));
	EXPECT_EQ(Box(1.f, 1.f, 1.f), nullptr);
	KelmPhysicsActorDesc desc;
	EXPECT_EQ(m_world->CreateActor(desc), nullptr);
	// With no world the query must leave the result alone altogether. A miss in a live world is
	// different: it writes the ray's end as the hit point.
	RayCastHitResult hit;
	hit.m_fDistance = 7.f;
	hit.m_vHitPointWorld = {1.f, 2.f, 3.f};
	EXPECT_EQ(m_world->RaycastClosestShape({0.f, 10.f, 0.f}, {0.f, -1.f, 0.f}, 0, hit, 0, 100.f), nullptr);
	EXPECT_EQ(hit.m_fDistance, 7.f);
	EXPECT_EQ(hit.m_vHitPointWorld.y, 2.f);
	// A late release of an actor the exit already destroyed is ignored.
	m_world->ReleaseActor(box);
	m_world->DebugDrawWorld();
	// A second exit still reports success; TearDown also relies on this when a test has already
	// shut the world down.
	ASSERT_TRUE(m_world->ExitPhysics());

	ASSERT_TRUE(m_world->InitPhysics());
	// The new world starts empty, so the ground has to be built again before a box can land on it.
	Ground();
	IKelmPhysicsActor* again = Actor(Box(0.5f, 0.5f, 0.5f), {0.f, 5.f, 0.f}, 1.f);
	ASSERT_NE(again, nullptr);
	Steps(300);
	EXPECT_NEAR(again->GetOrigin().y, 0.5f, 0.01f);
}
