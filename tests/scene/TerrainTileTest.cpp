/*
 * Exercises a quadtree of square tiles: finding or creating the tile for a point, a rectangle or
 * an object, looking objects up by name and position, and walking the tiles near a centre. The
 * fixture's tree spans 0 to 2560 on x and z and is halved down to leaves 10 wide. Attaching an
 * object picks a tile and takes a reference; detaching leaves a reference in the auto-release
 * pool, so the count falls when the pool is drained. Visitors are listed without being kept alive.
 */
#include "scene/graph/TerrainTile.h"
#include "tests/scene/SceneTestObjects.h"

#include "core/RefCounted.h"
#include "math/ShapeAABB.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KelmEngine;
using KelmTest::CTestSceneObject;

namespace
{
	class TerrainTileTest : public ::testing::Test
	{
	protected:
		// A radius is half a side: the root is centred at (1280, 1280), and eight halvings give
		// leaves of 1280 / 256 = 5.
		void SetUp() override { root.ResetTerrain(1280.f, 7); }
		void TearDown() override
		{
			// The tree goes first, since objects it lets go can wait in the pool; draining the
			// pool afterwards keeps them out of the next test.
			root.Cleanup();
			CObjectAutoReleasePool::GetInstance()->clear();
		}

		/** A new object at (x, y, z); the tree's list holds it once attached. */
		ref_ptr<CTestSceneObject> Make(const char* sName, float x, float z, float y = 0.f)
		{
			ref_ptr<CTestSceneObject> p(new CTestSceneObject(sName));
			p->SetPosition(DVector3(x, y, z));
			return p;
		}

		static void ExpectTile(CTerrainTile* pTile, float x, float z, float r)
		{
			// A fatal assertion leaves this helper alone: a null tile is reported without being
			// dereferenced, and the calling test goes on.
			ASSERT_NE(nullptr, pTile);
			EXPECT_FLOAT_EQ(x, pTile->GetCenterX());
			EXPECT_FLOAT_EQ(z, pTile->GetCenterZ());
			EXPECT_FLOAT_EQ(r, pTile->GetRadius());
		}

		CTerrainTileRoot root;
	};
}

TEST_F(TerrainTileTest, TilesOfPointsAndRectangles)
{
	EXPECT_FLOAT_EQ(5.f, root.GetLeafRadius());
	ExpectTile(root.CreateTileByPoint(1.f, 1.f), 5.f, 5.f, 5.f);
	// The outer edges don't belong to the terrain: x = 0 and z = 2560 find no tile, not even the
	// root.
	EXPECT_EQ(nullptr, root.GetTileByPoint(0.f, 10.f));
	EXPECT_EQ(nullptr, root.GetTileByPoint(10.f, 2560.f));
	ExpectTile(root.GetTileByPoint(2.f, 3.f), 5.f, 5.f, 5.f);
	// Only existing tiles are returned: where none was made, the root is the deepest.
	ExpectTile(root.GetTileByPoint(2000.f, 2000.f), 1280.f, 1280.f, 1280.f);

	// On a centre line: the low side when descending, the high side by GetSubTileIndexByPoint.
	EXPECT_EQ(1, root.GetSubTileIndexByPoint(1280.f, 10.f));
	// Descending puts x = 1280 into the leaf from 1270 to 1280, whose centre is 1275.
	ExpectTile(root.CreateTileByPoint(1280.f, 10.f), 1275.f, 5.f, 5.f);

	struct RectCase
	{
		float x, z, w, d;
		float cx, cz, r;
	};
	const RectCase cases[] = {
		{2005.f, 2005.f, 3.f, 3.f, 2005.f, 2005.f, 5.f},
		// Straddles the centre lines of the tile of radius 80 at (2000, 2000).
		{2000.f, 2000.f, 3.f, 3.f, 2000.f, 2000.f, 80.f},
		// Straddles the root's centre: still one of the root's children.
		{1280.f, 1280.f, 10.f, 10.f, 1920.f, 1920.f, 640.f},
	};
	for (const RectCase& c : cases)
		ExpectTile(root.CreateTileByRect(c.x, c.z, c.w, c.d), c.cx, c.cz, c.r);
	// The lookup stays at the root for the same rectangle that CreateTileByRect placed in a child,
	// so the two calls can disagree on a rectangle across the root's centre.
	EXPECT_EQ(&root, root.GetTileByRect(1280.f, 1280.f, 10.f, 10.f));
	EXPECT_EQ(0, root.GetChildTileIndexByRect(1280.f, 100.f, 2.f, 2.f));
	EXPECT_EQ(4, root.GetChildTileIndexByRect(100.f, 1303.f, 2.f, 2.f));
	// Index 4 stands for no child, so nothing is created for it.
	EXPECT_EQ(nullptr, root.CreateSubTile(4));
}

TEST_F(TerrainTileTest, BoundRectangleObjects)
{
	struct Case
	{
		float x, z, facing;
		float cx, cz, r;
	};
	// A 3 x 3 rectangle; with a facing the square of side 2 * radius (radius ~2.6) is used.
	const Case cases[] = {
		{2005.f, 2005.f, 0.f, 2005.f, 2005.f, 5.f},
		{2000.f, 2000.f, 0.f, 2000.f, 2000.f, 80.f},
		{2002.f, 2002.f, 0.f, 2005.f, 2005.f, 5.f},
		{2002.f, 2002.f, 0.5f, 2000.f, 2000.f, 80.f},
	};
	for (const Case& c : cases)
	{
		auto p = Make("r", c.x, c.z);
		// At 2002 the plain rectangle spans 2000.5 to 2003.5 and fits a leaf. Facing 0.5 widens it
		// to about 1999.4 to 2004.6, which crosses the line at 2000 and moves the object up to the
		// tile of radius 80.
		p->SetBoundingBox(3.f, 3.f, 3.f, c.facing);
		p->SetAttribute(OBJ_SMALLEST_TILE);
		CTerrainTile* pTile = root.AttachLocalObject(p.get());
		ExpectTile(pTile, c.cx, c.cz, c.r);
		EXPECT_EQ(pTile, p->GetTileContainer());
		EXPECT_TRUE(root.DetachObject(p.get()));
	}
}

TEST_F(TerrainTileTest, AttachFindAndDetachByName)
{
	auto door = Make("g_door", 100.f, 100.f);
	auto shortName = Make("g_", 100.f, 100.f);
	auto first = Make("twin", 52.f, 52.f);
	auto second = Make("twin", 53.f, 53.f);
	auto freeSpace = Make("air", 54.f, 54.f);
	freeSpace->SetAttribute(OBJ_FREESPACE);
	for (auto* p : {door.get(), shortName.get(), first.get(), second.get(), freeSpace.get()})
		ASSERT_NE(nullptr, root.AttachLocalObject(p));
	// One reference belongs to the test, the other to the tile's list.
	EXPECT_EQ(2, door->GetRefCount());

	// The g_ prefix makes a name findable across the whole tree, but the bare prefix with nothing
	// after it doesn't count.
	EXPECT_EQ(door.get(), root.GetGlobalObject("g_door"));
	EXPECT_EQ(nullptr, root.GetGlobalObject("g_"));
	CTerrainTile* pTile = first->GetTileContainer();
	ASSERT_EQ(pTile, second->GetTileContainer());
	// Both twins sit in the leaf from 50 to 60. The lookup by name answers with the one attached
	// last, the pattern search below with the one attached first.
	EXPECT_EQ(second.get(), pTile->GetObject("twin"));
	EXPECT_EQ(1u, pTile->m_listFreespace.size());
	EXPECT_EQ(second.get(), root.GetLocalObject("twin", Vector3(52.5f, 0.f, 52.5f)));
	// x = -1 is off the terrain, so there is no tile in which to look for the name.
	EXPECT_EQ(nullptr, root.GetLocalObject("twin", Vector3(-1.f, 0.f, 50.f)));
	EXPECT_EQ(first.get(), pTile->SearchObject("tw*"));

	// Detaching the first twin leaves the index pointing at the second.
	EXPECT_TRUE(root.DetachObject(first.get()));
	EXPECT_EQ(nullptr, first->GetTileContainer());
	EXPECT_EQ(second.get(), pTile->GetObject("twin"));
	// A local object without a container can't be detached again, unlike a global one.
	EXPECT_FALSE(root.DetachObject(first.get()));
	EXPECT_TRUE(root.DetachObject(door.get()));
	EXPECT_EQ(nullptr, root.GetGlobalObject("g_door"));
	// The detached object survives in the auto-release pool until it is drained.
	EXPECT_EQ(2, first->GetRefCount());
	CObjectAutoReleasePool::GetInstance()->clear();
	EXPECT_EQ(1, first->GetRefCount());

	// Destroying by name drops the tile's reference at once: the count is 1 without the pool being
	// drained.
	pTile->DestroyObjectByName("twin");
	EXPECT_EQ(nullptr, pTile->GetObject("twin"));
	EXPECT_EQ(1, second->GetRefCount());
}

TEST_F(TerrainTileTest, FindByPositionAndViewBox)
{
	auto p = Make("box", 303.f, 403.f, 2.f);
	p->SetBoundingBox(2.f, 4.f, 6.f, 0.f);
	root.AttachLocalObject(p.get());
	// The tolerance is compared with a squared distance: 0.05^2 + 0.05^2 = 0.005 is within 0.01,
	// while 0.1^2 + 0.1^2 = 0.02 is not.
	EXPECT_EQ(p.get(), root.GetLocalObject(Vector3(303.05f, 2.f, 403.05f), 0.01f));
	EXPECT_EQ(nullptr, root.GetLocalObject(Vector3(303.1f, 2.f, 403.1f), 0.01f));
	EXPECT_EQ(p.get(), root.GetLocalObject(Vector3(303.f, 2.f, 403.f), "box", 0.01f));
	EXPECT_EQ(nullptr, root.GetLocalObject(Vector3(303.f, 2.f, 403.f), "other", 0.01f));

	// SetBoundingBox takes full sizes and the shape takes halves, so 2 x 4 x 6 becomes (1, 2, 3).
	// The lookup wants a nearly equal box: shifted by 0.4 it still overlaps widely but finds
	// nothing.
	CShapeAABB exact(Vector3(303.f, 2.f, 403.f), Vector3(1.f, 2.f, 3.f));
	EXPECT_EQ(p.get(), root.GetObjectByViewBox(exact));
	CShapeAABB off(Vector3(303.4f, 2.f, 403.f), Vector3(1.f, 2.f, 3.f));
	EXPECT_EQ(nullptr, root.GetObjectByViewBox(off));
}

TEST_F(TerrainTileTest, AdjacencyAndCollision)
{
	root.CreateTileByPoint(55.f, 55.f);
	root.CreateTileByPoint(45.f, 45.f);
	const Vector3 pos(55.f, 0.f, 55.f);
	ExpectTile(root.GetAdjacentTile(pos, CTerrainTileRoot::DIR_SELF, 0.f), 55.f, 55.f, 5.f);
	// Direction 0 probes (x - 2 * leaf radius, z - 2 * leaf radius).
	ExpectTile(root.GetAdjacentTile(pos, CTerrainTileRoot::DIR_NW, 0.f), 45.f, 45.f, 5.f);
	CTerrainTile* pTile = root.GetTileByPoint(55.f, 55.f);
	ExpectTile(root.GetAdjacentTile(pTile, CTerrainTileRoot::DIR_NW), 45.f, 45.f, 5.f);
	// The western probe from x = 5 lands at 5 - 10 = -5, outside the terrain.
	EXPECT_EQ(nullptr, root.GetAdjacentTile(Vector3(5.f, 0.f, 5.f), CTerrainTileRoot::DIR_W, 0.f));

	const Vector3 edge(61.f, 0.f, 55.f);
	// The tile ends at x = 60, so a sphere of radius 1 at 61 just touches it. That counts as a
	// collision of depth 0, and the miss below gives -1: a caller has to test for a negative
	// depth, not for zero.
	EXPECT_TRUE(pTile->TestCollisionSphere(&edge, 1.f));
	EXPECT_FLOAT_EQ(0.f, pTile->GetSphereCollisionDepth(&edge, 1.f));
	const Vector3 outside(62.f, 0.f, 55.f);
	EXPECT_FALSE(pTile->TestCollisionSphere(&outside, 1.f));
	EXPECT_FLOAT_EQ(-1.f, pTile->GetSphereCollisionDepth(&outside, 1.f));
}

TEST_F(TerrainTileTest, VisitorsAndListProxies)
{
	// 10 lies on the line between two leaves. Creating the tile and attaching the object both take
	// the low side, so they meet in the leaf from 0 to 10.
	CTerrainTile* pTile = root.CreateTileByPoint(10.f, 10.f);
	auto solid = Make("s", 10.f, 10.f);
	root.AttachLocalObject(solid.get());
	auto visitor = Make("v", 10.f, 10.f);
	pTile->AddVisitor(visitor.get(), false);
	pTile->AddVisitor(visitor.get(), true);
	EXPECT_EQ(1u, pTile->GetVisitors().size());

	// The first argument picks the list, 0 for solid objects and 2 for visitors; the lists answer
	// in column 1.
	IAttributeFields* pSolidList = pTile->GetChildAttributeObject(0, 1);
	IAttributeFields* pVisitors = pTile->GetChildAttributeObject(2, 1);
	ASSERT_NE(nullptr, pSolidList);
	ASSERT_NE(nullptr, pVisitors);
	EXPECT_EQ("listSolidObj", pSolidList->GetIdentifier());
	EXPECT_EQ(solid.get(), pSolidList->GetChildAttributeObject(0, 0));
	EXPECT_EQ(visitor.get(), pVisitors->GetChildAttributeObject(0, 0));
	EXPECT_EQ(nullptr, pTile->GetChildAttributeObject(3, 1));
	EXPECT_EQ(nullptr, pTile->GetChildAttributeObject(0, 2));

	// A dead visitor stays listed with a null object until removed as null.
	visitor.reset();
	// The test held the last reference, as the visitor list owns nothing. The entry still counts,
	// so code that walks the visitors has to expect null.
	EXPECT_EQ(1, pVisitors->GetChildAttributeObjectCount(0));
	EXPECT_EQ(nullptr, pVisitors->GetChildAttributeObject(0, 0));
	EXPECT_TRUE(pTile->RemoveVisitor(nullptr));
	EXPECT_TRUE(pTile->GetVisitors().empty());
}

TEST_F(TerrainTileTest, GlobalObjectsAndDetachCheck)
{
	auto global = Make("", 20.f, 20.f);
	global->SetMyType(_OPC);
	ASSERT_TRUE(global->IsGlobal());
	root.AttachGlobalObject(global.get());
	EXPECT_EQ(global.get(), root.GetGlobalObject(""));
	// Attaching a global object also creates the leaf under it.
	ASSERT_NE(nullptr, root.GetTileByPoint(20.f, 20.f));
	EXPECT_FLOAT_EQ(5.f, root.GetTileByPoint(20.f, 20.f)->GetRadius());

	// The callback can veto the removal of a global object: false leaves it attached, and a null
	// callback lifts the check.
	root.SetDetachGlobalCheck([](CBaseObject*) { return false; });
	EXPECT_FALSE(root.DetachObject(global.get()));
	root.SetDetachGlobalCheck(nullptr);
	EXPECT_TRUE(root.DetachObject(global.get()));
	// A global object that is not listed still detaches.
	EXPECT_TRUE(root.DetachObject(global.get()));
	EXPECT_EQ(nullptr, root.GetGlobalObject(""));
}

TEST_F(TerrainTileTest, WalkReachesEveryObjectNearTheCentre)
{
	std::vector<ref_ptr<CTestSceneObject>> objects;
	unsigned seed = 11;
	for (int i = 0; i < 3000; ++i)
	{
		// Unsigned arithmetic wraps, as this generator needs, and the low 8 bits are dropped
		// because they repeat in short cycles. The fixed seed gives the same layout on each run.
		// Coordinates reach from 1 to 1 + 25579 * 0.1 = 2558.9, inside the terrain's open bounds.
		seed = seed * 1103515245u + 12345u;
		const float x = 1.f + (float)((seed >> 8) % 25580) * 0.1f;
		seed = seed * 1103515245u + 12345u;
		const float z = 1.f + (float)((seed >> 8) % 25580) * 0.1f;
		objects.push_back(Make("o", x, z));
		root.AttachLocalObject(objects.back().get());
	}
	const Vector3 vCenter(1280.f, 2.f, 1280.f);
	size_t nNear = 0;
	for (const auto& p : objects)
	{
		const DVector3 v = p->GetPosition();
		// The comparison adds 0 or 1 to the count; height is left out of the distance.
		nNear += (v.x - 1280.0) * (v.x - 1280.0) + (v.z - 1280.0) * (v.z - 1280.0) < 100.0 * 100.0;
	}
	size_t nFound = 0, nCandidates = 0;
	for (CTerrainTile* pTile : root.WalkTiles(vCenter, 100.f))
	{
		EXPECT_TRUE(pTile->TestCollisionSphere(&vCenter, 100.f));
		for (CBaseObject* pObject : pTile->m_listSolidObj)
		{
			++nCandidates;
			const DVector3 v = pObject->GetPosition();
			EXPECT_TRUE(pTile->TestCollisionObject(pObject)) << v.x << " " << v.z;
			nFound += (v.x - 1280.0) * (v.x - 1280.0) + (v.z - 1280.0) * (v.z - 1280.0) < 100.0 * 100.0;
		}
	}
	// With no object in range, the equality below would hold without proving anything about the
	// walk.
	EXPECT_GT(nNear, 0u);
	// A skipped tile that holds a near object lowers nFound, and one visited twice raises it.
	EXPECT_EQ(nNear, nFound);
	// The circle covers about 0.5 % of the ground, some 14 of 3000 objects. Staying below 300
	// candidates shows that the walk leaves distant tiles out.
	EXPECT_LT(nCandidates, objects.size() / 10);
}
