// Block physics over the Bullet plug-in: static actors for the solid blocks
// around dynamic bodies in an in-memory block world, their shapes and their
// life from step to step.
#include "blockworld/blocks/BlockModel.h"
#include "blockworld/core/BlockTemplate.h"
#include "math/ShapeAABB.h"
#include "physics/PhysicsBlock.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/KelmPhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"
#include "tests/blockworld/core/TestBlockWorld.h"
#include "tests/physics/PhysicsTestObjects.h"

#include <gtest/gtest.h>

#include <memory>

using namespace KelmEngine;

namespace
{
const double kFrame = 1.0 / 60.0;
const float kSize = BlockConfig::g_blockSize;
// A block gets an actor only if it obstructs. The stone and dirt templates carry both attributes
// and the flower carries none.
const uint32_t kSolid = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID;
const int kFloorRow = 5;

// Valid only while the Bullet plug-in is the one in use, since the native object arrives without a
// type and is cast unchecked.
btRigidBody* Body(IKelmPhysicsActor* actor) { return static_cast<btRigidBody*>(actor->GetNativeObject()); }

class BlockPhysicsTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		CPhysicsWorld::SetBuiltInPlugin(&PhysicsBT_GetClassDesc);
		m_blocks.RegisterBlockTemplate(&m_stone);
		m_blocks.RegisterBlockTemplate(&m_dirt);
		m_blocks.RegisterBlockTemplate(&m_flower);
		m_blocks.EnterWorld("", 100 * kSize, 0.f, 100 * kSize);
		// The floor and the blocks near index 0 are written into this region, so it is checked
		// before anything is set.
		ASSERT_NE(m_blocks.GetRegion(uint16_t(0), uint16_t(0)), nullptr);
		m_blocks.SetAutoPhysics(true);
		// a floor of stone, rows 10..20 on x and z
		for (int x = 10; x <= 20; ++x)
			for (int z = 10; z <= 20; ++z)
				m_blocks.SetBlockTemplateIdByIdx(x, kFloorRow, z, 1);
		m_world = std::make_unique<CPhysicsWorld>();
		// The block world is attached before ResetPhysics, so the simulation has its blocks from
		// the first step on.
		m_world->SetBlockWorld(&m_blocks);
		m_world->ResetPhysics();
	}
	void TearDown() override
	{
		// The actor goes first, then the world, and the plug-in last. m_box is declared after
		// m_world and would be destroyed before it, so both have to be let go here while the box
		// still exists.
		if (m_actor)
			m_world->ReleaseActor(m_actor);
		m_world.reset();
		CPhysicsWorld::SetBuiltInPlugin(nullptr);
	}

	/** The box made dynamic with its bottom centre at block column (x, z), h units above the floor. */
	void Drop(int x, int z, float h)
	{
		// Adding 0.5 moves from the block's corner to the middle of its column. Row 5 is the
		// floor, so its top is the lower edge of row 6.
		m_box.m_pos = DVector3((x + 0.5) * kSize, (kFloorRow + 1) * kSize + h, (z + 0.5) * kSize);
		m_actor = m_world->CreateDynamicMesh(&m_box);
		ASSERT_NE(m_actor, nullptr);
	}
	void Steps(int n)
	{
		for (int i = 0; i < n; ++i)
			m_world->StepSimulation(kFrame);
	}
	// Only looks an entry up, while LoadPhysicsBlock creates one. The returned pointer shares
	// ownership, so holding on to it keeps the entry and its actor alive after the world has
	// dropped them.
	std::shared_ptr<CPhysicsBlock> Entry(int x, int y, int z)
	{
		auto it = m_world->GetPhysicsBlocks().find(CPhysicsBlock::MakeKey(x, y, z));
		return it == m_world->GetPhysicsBlocks().end() ? nullptr : it->second;
	}
	static float FloorTop() { return (kFloorRow + 1) * kSize; }

	KelmTest::CapturedLog m_log;
	TestBlockWorld m_blocks;
	BlockTemplate m_stone{1, kSolid};
	BlockTemplate m_dirt{2, kSolid};
	BlockTemplate m_flower{3, 0};
	std::unique_ptr<CPhysicsWorld> m_world;
	KelmTest::DroppedBox m_box;
	IKelmPhysicsActor* m_actor = nullptr;
};
} // namespace

TEST_F(BlockPhysicsTest, ABoxDroppedOnTheFloorRestsOnItOnlyWithAutoPhysics)
{
	struct Case
	{
		bool autoPhysics;
		bool rests;
	};
	for (const Case& c : {Case{true, true}, Case{false, false}})
	{
		m_world->ResetPhysics();
		m_blocks.SetAutoPhysics(c.autoPhysics);
		Drop(15, 15, 1.f);
		// 300 steps are five seconds, long enough for the box to land and then fall asleep, or to
		// drop well past the floor.
		Steps(300);
		if (c.rests)
		{
			EXPECT_NEAR(m_box.m_pos.y, FloorTop(), 0.01) << "its bottom on the floor's top";
			EXPECT_FALSE(m_actor->IsActive()) << "it sleeps";
		}
		else
		{
			EXPECT_LT(m_box.m_pos.y, FloorTop() - 2.0) << "it falls through";
			EXPECT_TRUE(m_world->GetPhysicsBlocks().empty());
		}
		m_world->ReleaseActor(m_actor);
		// Cleared so that neither the next round nor TearDown releases the same actor again.
		m_actor = nullptr;
	}
}

TEST_F(BlockPhysicsTest, ActorsExistForTheSolidBlocksInTheGrownBox)
{
	m_blocks.SetBlockTemplateIdByIdx(15, kFloorRow + 1, 16, 3); // not an obstruction
	// The flower stands inside the box but doesn't obstruct, and the dirt is solid but too far
	// away. Either one would make the count below ten.
	m_blocks.SetBlockTemplateIdByIdx(19, kFloorRow, 19, 2);     // solid, outside the box
	Drop(15, 15, 0.05f);
	Steps(1);
	// The grown box spans columns 14..16 on x and z and takes in the floor row: nine stones.
	EXPECT_EQ(m_world->GetPhysicsBlocks().size(), 9u);
	for (int x = 14; x <= 16; ++x)
		for (int z = 14; z <= 16; ++z)
		{
			std::shared_ptr<CPhysicsBlock> block = Entry(x, kFloorRow, z);
			ASSERT_NE(block, nullptr) << x << "," << z;
			ASSERT_NE(block->GetActor(), nullptr);
			// Blocks near a body get the number of the current step as their stamp, which is what
			// keeps them from being swept.
			EXPECT_EQ(block->GetLastStep(), CPhysicsWorld::GetStepCount());
			// blocks are group 15 and collide with every group but their own
			EXPECT_EQ(Body(block->GetActor())->getBroadphaseHandle()->m_collisionFilterGroup & 0xffff, 0x8000);
			EXPECT_EQ(Body(block->GetActor())->getBroadphaseHandle()->m_collisionFilterMask & 0xffff, 0x7fff);
			EXPECT_TRUE(block->GetActor()->IsStaticObject());
		}
}

TEST_F(BlockPhysicsTest, EntriesLiveTwoStepsPastTheirLastUse)
{
	struct Case
	{
		const char* what;
		int16_t counter;       // the counter before the step
		int16_t stamps[3];     // last steps of three entries
		bool survives[3];
	};
	// In the first case the step raises the counter to 101, so stamps 100 and 99 stay and 98 goes.
	// In the second it wraps from 32767 to -32768; the stamps 32767 and 32766 are only one and two
	// steps old, but are cleared all the same.
	const Case cases[] = {
		{"n - 1, n - 2 stay; n - 3 goes", 100, {100, 99, 98}, {true, true, false}},
		{"the wrap clears all but the current step's", 32767, {-32768, 32767, 32766}, {true, false, false}},
	};
	for (const Case& c : cases)
	{
		m_world->ExitPhysics();
		// No body is dropped in this test, so nothing renews the stamps set here while the step
		// runs.
		for (int i = 0; i < 3; ++i)
			m_world->LoadPhysicsBlock(10 + i, kFloorRow, 10)->SetLastStep(c.stamps[i]);
		CPhysicsWorld::SetStepCount(c.counter);
		Steps(1);
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(Entry(10 + i, kFloorRow, 10) != nullptr, c.survives[i]) << c.what << ", entry " << i;
	}
	// With dynamics off the counter still advances and nothing is swept.
	m_world->ExitPhysics();
	m_world->LoadPhysicsBlock(10, kFloorRow, 10)->SetLastStep(CPhysicsWorld::GetStepCount());
	// The entry is five steps old when dynamics come back on, and the next step removes it. Had
	// the counter stood still, the entry would be only one step old and would stay.
	m_world->SetDynamicsSimulationEnabled(false);
	Steps(5);
	EXPECT_NE(Entry(10, kFloorRow, 10), nullptr);
	m_world->SetDynamicsSimulationEnabled(true);
	Steps(1);
	EXPECT_EQ(Entry(10, kFloorRow, 10), nullptr);
}

TEST_F(BlockPhysicsTest, ABoxReachingBelowTheWorldMakesNothing)
{
	m_blocks.SetBlockTemplateIdByIdx(0, 2, 2, 1);
	m_blocks.SetBlockTemplateIdByIdx(2, 0, 2, 1);
	m_blocks.SetBlockTemplateIdByIdx(2, 2, 0, 1);
	struct Case
	{
		const char* what;
		Vector3 centre;
	};
	// Each box holds one of the blocks above and reaches 0.2 units past index 0 on one axis.
	const Case cases[] = {
		{"below x 0", Vector3(0.3f, 2.5f * kSize, 2.5f * kSize)},
		{"below row 0", Vector3(2.5f * kSize, 0.3f, 2.5f * kSize)},
		{"below z 0", Vector3(2.5f * kSize, 2.5f * kSize, 0.3f)},
	};
	for (const Case& c : cases)
	{
		// A half extent of 0.5 around 0.3 reaches from -0.2 to 0.8. The block in range must not be
		// loaded even so: a box that crosses the lower border is refused as a whole, not cut at
		// index 0.
		CShapeAABB box(c.centre, Vector3(0.5f, 0.5f, 0.5f));
		m_world->LoadPhysicsBlock(&box, 1, 0.f);
		EXPECT_TRUE(m_world->GetPhysicsBlocks().empty()) << c.what;
	}
	// inside the world the same blocks load
	CShapeAABB inside(Vector3(2.5f * kSize, 2.5f * kSize, 2.5f * kSize), Vector3(2.f, 2.f, 2.f));
	m_world->LoadPhysicsBlock(&inside, 1, 0.f);
	EXPECT_EQ(m_world->GetPhysicsBlocks().size(), 3u);
}

TEST_F(BlockPhysicsTest, ARangeEndingAtTheLastIndexEndsThere)
{
	// The column is far from where the world was entered, so its region has to be created before a
	// block can be set in it.
	ASSERT_NE(m_blocks.CreateGetRegion(32767, kFloorRow, 20), nullptr);
	ASSERT_TRUE(m_blocks.SetBlockTemplateIdByIdx(32767, kFloorRow, 20, 1));
	// columns 32766 and 32767: the walk stops after the last one
	CShapeAABB box(Vector3(32767.f * kSize, (kFloorRow + 0.5f) * kSize, 20.5f * kSize), Vector3(0.5f, 0.1f, 0.1f));
	m_world->LoadPhysicsBlock(&box, 1, 0.f);
	EXPECT_EQ(m_world->GetPhysicsBlocks().size(), 1u);
	EXPECT_NE(Entry(32767, kFloorRow, 20), nullptr);
}

TEST_F(BlockPhysicsTest, AChangedBlockUnderARestingBodyChangesItsActorInTheSameStep)
{
	Drop(15, 15, 0.05f);
	Steps(120);
	ASSERT_NEAR(m_box.m_pos.y, FloorTop(), 0.01);
	// A weak pointer, because a shared one would keep the old entry alive and the expired check
	// further down could not hold.
	std::weak_ptr<CPhysicsBlock> stone = Entry(15, kFloorRow, 15);
	ASSERT_FALSE(stone.expired());
	EXPECT_EQ(stone.lock()->GetId(), 1u);

	m_blocks.SetBlockTemplateIdByIdx(15, kFloorRow, 15, 2);
	// One step has to be enough: the entry is replaced although its stamp is still fresh, because
	// the template id no longer matches the block.
	Steps(1);
	std::shared_ptr<CPhysicsBlock> dirt = Entry(15, kFloorRow, 15);
	ASSERT_NE(dirt, nullptr);
	EXPECT_EQ(dirt->GetId(), 2u);
	EXPECT_NE(dirt->GetActor(), nullptr);
	EXPECT_TRUE(stone.expired()) << "the replaced entry is gone with its actor";
	// Lets go of the test's share before the block is removed. Otherwise the entry and its actor
	// would live on under the body.
	dirt.reset();

	m_blocks.SetBlockTemplateIdByIdx(15, kFloorRow, 15, 0);
	Steps(1);
	EXPECT_EQ(Entry(15, kFloorRow, 15), nullptr);
	// The body has been lying still and may be asleep. A sleeping body doesn't notice that its
	// support is gone, so it is woken before the fall is checked.
	m_actor->Activate();
	Steps(60);
	EXPECT_LT(m_box.m_pos.y, FloorTop() - 0.5) << "the body falls into the hole";
}

TEST_F(BlockPhysicsTest, ShapesByModel)
{
	BlockTemplate slab(4, kSolid);
	slab.GetBlockModel().LoadModel("slab_bottom");
	BlockTemplate pinched(5, kSolid); // a cube whose top face has two equal corners
	{
		BlockModel& m = pinched.GetBlockModel();
		// The first two corners now coincide, so one triangle of that face has no area. The model
		// is no longer a plain cube and has to take the mesh path without failing on that
		// triangle.
		m.GetVertices()[1].SetPosition(m.GetVertices()[0].GetPosition());
	}
	m_blocks.RegisterBlockTemplate(&slab);
	m_blocks.RegisterBlockTemplate(&pinched);
	m_blocks.SetBlockTemplateIdByIdx(30, kFloorRow, 30, 4);
	m_blocks.SetBlockTemplateIdByIdx(31, kFloorRow, 30, 5);
	// The expected origins differ by shape. A box is centred on its origin, so it sits half a
	// block in on each axis, while the mesh keeps the model's own coordinates and sits at the
	// block's lower corner.
	struct Case
	{
		const char* what;
		int x;
		int shapeType;
		Vector3 origin;
	};
	const Case cases[] = {
		{"cube", 20, BOX_SHAPE_PROXYTYPE, Vector3(20.5f * kSize, (kFloorRow + 0.5f) * kSize, 30.5f * kSize)},
		{"slab", 30, TRIANGLE_MESH_SHAPE_PROXYTYPE, Vector3(30.f * kSize, kFloorRow * kSize, 30.f * kSize)},
		{"two equal corners", 31, TRIANGLE_MESH_SHAPE_PROXYTYPE, Vector3(31.f * kSize, kFloorRow * kSize, 30.f * kSize)},
	};
	m_blocks.SetBlockTemplateIdByIdx(20, kFloorRow, 30, 1);
	for (const Case& c : cases)
	{
		std::shared_ptr<CPhysicsBlock> block = m_world->LoadPhysicsBlock(c.x, kFloorRow, 30);
		ASSERT_NE(block, nullptr) << c.what;
		ASSERT_NE(block->GetActor(), nullptr) << c.what;
		btRigidBody* body = Body(block->GetActor());
		EXPECT_EQ(body->getCollisionShape()->getShapeType(), c.shapeType) << c.what;
		const btVector3& o = body->getWorldTransform().getOrigin();
		EXPECT_NEAR(o.x(), c.origin.x, 1e-4f) << c.what;
		EXPECT_NEAR(o.y(), c.origin.y, 1e-4f) << c.what;
		EXPECT_NEAR(o.z(), c.origin.z, 1e-4f) << c.what;
		if (c.shapeType == BOX_SHAPE_PROXYTYPE)
		{
			// Bullet keeps a box's extents reduced by its collision margin. This call adds the
			// margin back, so the value is the full half size.
			const btVector3 half = static_cast<btBoxShape*>(body->getCollisionShape())->getHalfExtentsWithMargin();
			EXPECT_NEAR(half.x(), 0.5208333f, 1e-6f);
			EXPECT_NEAR(half.y(), 0.5208333f, 1e-6f);
			EXPECT_NEAR(half.z(), 0.5208333f, 1e-6f);
		}
	}
	// The list is in the order of loading, and the cube was loaded first. A full cube has a fixed
	// name, while other models are named by a digest of their geometry.
	EXPECT_EQ(CPhysicsBlock::GetShapeList()[0]->m_name, "std_cube_hash");
	EXPECT_EQ(CPhysicsBlock::GetShapeList()[1]->m_name.size(), 32u) << "an MD5 digest in hexadecimal";
	// The shape tables are static and shared by every world, so ExitPhysics has to empty them or
	// the next world would find shapes that belong to this one.
	m_world->ExitPhysics();
	EXPECT_TRUE(m_world->GetPhysicsBlocks().empty());
	EXPECT_TRUE(CPhysicsBlock::GetShapeList().empty());
	EXPECT_TRUE(CPhysicsBlock::GetShapeIndexMap().empty());
}

TEST_F(BlockPhysicsTest, ShapesAreSharedByIdThenByGeometry)
{
	// Two ids of the same slab geometry share one interface shape, found by name.
	BlockTemplate slabA(4, kSolid), slabB(6, kSolid);
	slabA.GetBlockModel().LoadModel("slab_bottom");
	slabB.GetBlockModel().LoadModel("slab_bottom");
	m_blocks.RegisterBlockTemplate(&slabA);
	m_blocks.RegisterBlockTemplate(&slabB);
	m_blocks.SetBlockTemplateIdByIdx(30, kFloorRow, 30, 4);
	m_blocks.SetBlockTemplateIdByIdx(32, kFloorRow, 30, 6);
	std::shared_ptr<CPhysicsBlock> a = m_world->LoadPhysicsBlock(30, kFloorRow, 30);
	std::shared_ptr<CPhysicsBlock> b = m_world->LoadPhysicsBlock(32, kFloorRow, 30);
	ASSERT_TRUE(a && b && a->GetActor() && b->GetActor());
	// Both bodies must point to the very same Bullet shape, not to two equal ones. The list holds
	// one shape, while the index map has an entry for each of the two ids.
	EXPECT_EQ(Body(a->GetActor())->getCollisionShape(), Body(b->GetActor())->getCollisionShape());
	EXPECT_EQ(CPhysicsBlock::GetShapeList().size(), 1u);
	EXPECT_EQ(CPhysicsBlock::GetShapeIndexMap().count(CPhysicsBlock::MakeId(4, 0)), 1u);
	EXPECT_EQ(CPhysicsBlock::GetShapeIndexMap().count(CPhysicsBlock::MakeId(6, 0)), 1u);

	// One id whose model differs by place (as neighbour-dependent models do) keeps the first shape.
	BlockModel other;
	other.LoadModel("slab_top");
	// This block is built directly, without a place in the world. Its id is already in the index
	// map, so GetShape returns the slab's shape and doesn't look at the vertices of the model it
	// is given.
	CPhysicsBlock sameId(CPhysicsBlock::MakeKey(40, kFloorRow, 30), CPhysicsBlock::MakeId(4, 0));
	EXPECT_EQ(sameId.GetShape(other, m_world->GetPhysicsInterface()), CPhysicsBlock::GetShapeList()[0]);
	EXPECT_EQ(CPhysicsBlock::GetShapeList().size(), 1u);
}

TEST_F(BlockPhysicsTest, TheTemplatesPhysicsTextGoesOnItsActors)
{
	// The text is set before the block is loaded, since it is applied when the actor is made.
	m_blocks.SetTemplatePhysicsProperty(2, "{Friction=0.2}");
	m_blocks.SetBlockTemplateIdByIdx(12, kFloorRow, 12, 2);
	std::shared_ptr<CPhysicsBlock> dirt = m_world->LoadPhysicsBlock(12, kFloorRow, 12);
	std::shared_ptr<CPhysicsBlock> stone = m_world->LoadPhysicsBlock(13, kFloorRow, 12);
	ASSERT_TRUE(dirt && stone && dirt->GetActor() && stone->GetActor());
	EXPECT_FLOAT_EQ(dirt->GetActor()->GetFriction(), 0.2f);
	EXPECT_FLOAT_EQ(stone->GetActor()->GetFriction(), 0.5f) << "no text: the defaults stay";
}

TEST_F(BlockPhysicsTest, AModelWithoutFacesGivesNoShapeAndTheEntryNoActor)
{
	BlockTemplate empty(7, kSolid);
	empty.GetBlockModel().ClearVertices();
	m_blocks.RegisterBlockTemplate(&empty);
	m_blocks.SetBlockTemplateIdByIdx(25, kFloorRow, 25, 7);
	std::shared_ptr<CPhysicsBlock> block = m_world->LoadPhysicsBlock(25, kFloorRow, 25);
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(block->GetActor(), nullptr);
	// The id is remembered together with its null shape, so a later load finds the answer without
	// examining the model again. Code that reads the shape list has to expect a null m_pShape.
	ASSERT_EQ(CPhysicsBlock::GetShapeIndexMap().count(CPhysicsBlock::MakeId(7, 0)), 1u);
	EXPECT_EQ(CPhysicsBlock::GetShapeList()[0]->m_pShape, nullptr);
	// An entry without an actor still counts as loaded: the second call returns the same entry
	// instead of trying again.
	EXPECT_EQ(m_world->LoadPhysicsBlock(25, kFloorRow, 25), block);
}

TEST_F(BlockPhysicsTest, AModelOfMoreThan65536VerticesKeepsItsTriangles)
{
	// 16384 tiny quads in one corner fill vertices 0..65535; the last quad, a full plane at
	// y = 0.5, uses vertices 65536..65539, which 16-bit indices would wrap onto the first quad.
	BlockTemplate big(8, kSolid);
	BlockModel& m = big.GetBlockModel();
	m.ClearVertices();
	// Adds four corners and counts one face. 16384 calls give 65536 vertices, numbered 0 to 65535,
	// so the next quad is the first to need larger indices.
	auto quad = [&m](float size, float y) {
		BlockVertexCompressed v;
		for (const Vector3& p : {Vector3(0.f, y, 0.f), Vector3(0.f, y, size), Vector3(size, y, size), Vector3(size, y, 0.f)})
		{
			v.SetPosition(p);
			m.AddVertex(v);
		}
		m.IncrementFaceCount(1);
	};
	for (int i = 0; i < 16384; ++i)
		quad(0.01f, 0.f);
	quad(1.f, 0.5f);
	m_blocks.RegisterBlockTemplate(&big);
	m_blocks.SetBlockTemplateIdByIdx(40, kFloorRow, 40, 8);
	std::shared_ptr<CPhysicsBlock> block = m_world->LoadPhysicsBlock(40, kFloorRow, 40);
	ASSERT_TRUE(block && block->GetActor());
	RayCastHitResult hit;
	// The ray goes straight down at 0.5 from the block's corner, well clear of the tiny quads,
	// which cover only 0.01. It can hit nothing but the last quad, at 0.5 above the block's base.
	// With wrapped indices that quad would lie in the corner and the ray would miss.
	IKelmPhysicsActor* found = m_world->GetPhysicsInterface()->RaycastClosestShape(
		KELMVECTOR3{40.f * kSize + 0.5f, kFloorRow * kSize + 2.f, 40.f * kSize + 0.5f}, KELMVECTOR3{0.f, -1.f, 0.f}, 0, hit, 0, 3.f);
	ASSERT_EQ(found, block->GetActor());
	EXPECT_NEAR(hit.m_vHitPointWorld.y, kFloorRow * kSize + 0.5f, 1e-4f);
}
