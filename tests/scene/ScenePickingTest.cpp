/*
 * Places named boxes and characters in a real scene object and checks what rays, boxes and spheres
 * find there. The fixture registers the scene as the global instance and drops it again after each
 * test, because terrain, selection and scene are reached through process-wide singletons. Place
 * puts objects in the scene and keeps them alive in a list, and PickAlongX turns a pick into a
 * name, so that expectations read as text. The closest-hit test adds a flat ground and a
 * hand-filled character list, while the collider test works on bare shapes.
 */
#include "scene/graph/SceneObject.h"

#include "core/RefCounted.h"
#include "math/ShapeAABB.h"
#include "math/ShapeOBB.h"
#include "math/ShapeRay.h"
#include "math/ShapeSphere.h"
#include "scene/ISceneTerrain.h"
#include "scene/SceneState.h"
#include "scene/graph/RayCollider.h"
#include "scene/graph/SelectionManager.h"
#include "scene/graph/TerrainTile.h"
#include "tests/scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <limits>
#include <list>
#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::CTestSceneObject;

namespace
{
	/** A placed object with a chosen class bit and type code. */
	class PickObject : public CTestSceneObject
	{
	public:
		using CTestSceneObject::CTestSceneObject;
		int GetType() override { return classBits; }
		bool IsGlobal() override { return GetMyType() >= _Biped; }
		int classBits = 2; // a mesh
	};

	/** Flat ground at y = 0 as the global terrain. */
	class FlatTerrain : public ISceneTerrain
	{
	public:
		float IntersectRay(const Vector3& o, const Vector3& d, Vector3& hit, float fMax) override
		{
			// A level or rising ray never comes down to the ground; leaving here also keeps the
			// division below from dividing by zero.
			if (d.y >= 0.f)
				return -1.f;
			// This is a distance only for a unit direction: from y = 10 with d.y = -0.7071 it
			// gives 14.142.
			const float t = -o.y / d.y;
			if (t > fMax)
				return -1.f;
			hit = o + d * t;
			return t;
		}
	};

	class ScenePickingTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			scene = new CSceneObject();
			IScene::SetInstance(scene.get());
		}
		void TearDown() override
		{
			// The terrain a test registers is a local of its body, already destroyed when this
			// runs, so the global pointer is dropped first.
			ISceneTerrain::SetInstance(nullptr);
			// The selection manager is a singleton that outlives the fixture, so selections left
			// in it would reach the next test.
			CSelectionManager::GetSingleton()->ClearGroup(-1);
			objects.clear();
			scene->Cleanup();
			IScene::SetInstance(nullptr);
			scene.reset();
			CObjectAutoReleasePool::GetInstance()->clear();
		}

		/** A cube of the size standing on the ground at (x, z). */
		PickObject* Place(const char* sName, double x, double z, float fSize = 1.f, bool bCharacter = false)
		{
			ref_ptr<PickObject> p(new PickObject(sName));
			if (bCharacter)
			{
				p->SetMyType(_Biped);
				p->classBits = 8;
			}
			p->SetPosition(DVector3(x, 0.0, z));
			p->SetBoundingBox(fSize, fSize, fSize, 0.f);
			scene->AttachObject(p.get());
			// Global characters are met as visitors of the tiles they stand in.
			if (bCharacter)
				scene->GetTileRoot()->AddVisitor(p.get(), true);
			// This reference keeps the raw pointer returned below valid until the list is cleared.
			objects.push_back(p);
			return p.get();
		}

		/** The name of the object picked along +x at height 0.25 from x = 90, z = 100. */
		std::string PickAlongX(float fMaxDistance = 60.f, OBJECT_FILTER_CALLBACK pFilter = nullptr, float fFromX = 90.f)
		{
			// Starting from null makes a pick that finds nothing come back as "-".
			CBaseObject* pPicked = nullptr;
			scene->PickObject(CShapeRay(Vector3(fFromX, 0.25f, 100.f), Vector3(1.f, 0.f, 0.f)), &pPicked, fMaxDistance, pFilter);
			return pPicked != nullptr ? pPicked->GetIdentifier() : std::string("-");
		}

		ref_ptr<CSceneObject> scene;
		std::vector<ref_ptr<PickObject>> objects;
	};
}

// Each case fills the scene, picks once along the same ray and empties the scene again, so the
// order of the cases does not matter.
TEST_F(ScenePickingTest, TieBreakFavoursSmallObjectsAndCharacters)
{
	struct Item
	{
		const char* name;
		double x;
		float size;
		bool character;
		int importance;
	};
	struct Case
	{
		const char* title;
		std::vector<Item> items;
		const char* expected;
	};
	// In the first two cases the big box spans x = 98 to 102, so its half size is 2 and twice that
	// is 4. The small box's front is at 101.5 in the first, 3.5 behind the big one's front, and is
	// picked; in the second it is at 104, 6 behind, and is hidden. In the last case "close" spans
	// 89.9 to 90.9, so the ray starts inside it.
	const Case cases[] = {
		{"small just behind a big one is picked through it", {{"big", 100.0, 4.f, false, 0}, {"small", 102.0, 1.f, false, 0}}, "small"},
		{"small farther than twice the big one's extent behind it is hidden", {{"big", 100.0, 4.f, false, 0}, {"small", 104.5, 1.f, false, 0}}, "big"},
		{"a big one in front by more than twice its extent wins", {{"big", 100.0, 1.f, false, 0}, {"small", 110.0, 0.5f, false, 0}}, "big"},
		{"the nearer of two equal boxes", {{"far", 110.0, 1.f, false, 0}, {"near", 100.0, 1.f, false, 0}}, "near"},
		{"overlapping characters: greater importance wins though farther",
			{{"low", 100.0, 1.f, true, 0}, {"high", 100.6, 1.f, true, 2}}, "high"},
		{"a character holds the pick against a box overlapping it", {{"hero", 100.0, 1.f, true, 0}, {"pebble", 100.2, 0.2f, false, 0}}, "hero"},
		{"a character nearer than one unit is ignored", {{"close", 90.4, 1.f, true, 0}, {"wall", 100.0, 1.f, false, 0}}, "wall"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.title);
		for (const Item& item : c.items)
			Place(item.name, item.x, 100.0, item.size, item.character)->SetRenderImportance(item.importance);
		EXPECT_EQ(c.expected, PickAlongX());
		for (auto& p : objects)
		{
			// Runs for plain boxes too, though Place made visitors of the characters only.
			scene->GetTileRoot()->RemoveVisitor(p.get());
			scene->DetachObject(p.get());
		}
		objects.clear();
	}
}

TEST_F(ScenePickingTest, DistanceFilterAndPickability)
{
	// Its front face is at x = 134.5, 44.5 units from the ray's start: beyond 40 but within 60.
	Place("far", 135.0, 100.0);
	// 0 means the scene state's view radius of 40.
	EXPECT_EQ("-", PickAlongX(0.f));
	EXPECT_EQ("far", PickAlongX(60.f));
	EXPECT_EQ("-", PickAlongX(60.f, &PickingFilterBiped));
	PickObject* hidden = Place("hidden", 100.0, 100.0);
	// The attribute hides the object from ray picks only: the ray passes through it to "far", yet
	// the sphere query below still returns it.
	hidden->SetAttribute(OBJ_SKIP_PICKING);
	EXPECT_EQ("far", PickAlongX(60.f));

	std::list<CBaseObject*> found;
	EXPECT_EQ(1, scene->GetObjectsBySphere(found, CShapeSphere(Vector3(100.f, 0.f, 100.f), 2.f), nullptr));
	ASSERT_EQ(1u, found.size());
	EXPECT_EQ(hidden, found.front());
}

TEST_F(ScenePickingTest, SelectionsByBoxAndSphere)
{
	Place("inside", 100.0, 100.0, 1.f);
	Place("straddling", 104.5, 100.0, 2.f);
	Place("away", 140.0, 100.0, 1.f);
	CSelectionManager* pSelection = CSelectionManager::GetSingleton();
	const CShapeOBB box(Vector3(101.f, 0.f, 100.f), Vector3(3.f, 3.f, 3.f), Matrix4::IDENTITY);
	// Without a filter SelectObject selects nothing, unlike PickObject and GetObjectsBySphere,
	// which accept objects when the filter is null.
	EXPECT_EQ(0, scene->SelectObject(1, box, nullptr));
	// The box spans x = 98 to 104. Only the object crossing its face at 104 is selected; the one
	// wholly within it is not, whereas the sphere below selects both.
	EXPECT_EQ(1, scene->SelectObject(1, box, &PickingAll));
	ASSERT_EQ(1, pSelection->GetItemNumInGroup(1));
	SelectedItem item;
	ASSERT_TRUE(pSelection->GetObject(1, 0, &item));
	EXPECT_EQ("straddling", item.GetSceneObject()->GetIdentifier());
	EXPECT_EQ(2, scene->SelectObject(2, CShapeSphere(Vector3(101.f, 0.f, 100.f), 3.f), &PickingAll));
}

TEST_F(ScenePickingTest, ClosestHitDescribesTheNearestOne)
{
	FlatTerrain terrain;
	const Vector3 origin(100.f, 10.f, 90.f);
	const Vector3 down = Vector3(0.f, -1.f, 1.f).normalisedCopy();
	// Terrain only: hit at the ground, 10 * sqrt(2) along the ray.
	ISceneTerrain::SetInstance(&terrain);
	Vector3 hit, normal;
	CBaseObject* pObject = nullptr;
	EXPECT_NEAR(14.142f, scene->PickClosest(origin, down, &pObject, &hit, &normal, false, 40.f, 0, true), 1e-3f);
	EXPECT_NEAR(0.f, hit.y, 1e-4f);
	EXPECT_NEAR(100.f, hit.z, 1e-3f);
	EXPECT_EQ(nullptr, pObject);
	EXPECT_EQ(-1.f, scene->PickClosest(origin, Vector3(0.f, 1.f, 0.f), &pObject, &hit, nullptr, false, 40.f, 0, true));

	// A character drawn last frame farther than the terrain: the terrain stays the answer in every output.
	PickObject* hero = Place("hero", 100.0, 104.0, 2.f, true);
	// The ray is at y = 4.34 above z = 95.66, about 8 units along, and at y = -4.14 above z =
	// 104.14, about 20 along. Both heights lie within a box 2 units tall standing at these
	// positions, so the ray meets the character on either side of the ground hit at 14.142.
	const DVector3 behind(100.0, -5.83, 104.14), before(100.0, 2.6, 95.66);
	hero->SetPosition(behind);
	// No frame is drawn here, so the list of drawn characters is filled by hand.
	scene->GetSceneState()->m_CharacterList.push_back(PostRenderObject(hero, 10.f, 0));
	pObject = nullptr;
	EXPECT_NEAR(14.142f, scene->PickClosest(origin, down, &pObject, &hit, nullptr, true, 40.f, 0, true), 1e-3f);
	EXPECT_EQ(nullptr, pObject);
	EXPECT_NEAR(100.f, hit.z, 1e-3f);

	// A character before the terrain is the hit: its distance, its position and itself.
	hero->SetPosition(before);
	float d = scene->PickClosest(origin, down, &pObject, &hit, nullptr, true, 40.f, 0, true);
	EXPECT_GT(d, 1.f);
	EXPECT_LT(d, 14.142f);
	EXPECT_EQ(hero, pObject);
	// The hit is the character's own position, not the point where the ray enters its box.
	EXPECT_EQ(Vector3(before), hit);

	// Without terrain a character behind is the only hit.
	ISceneTerrain::SetInstance(nullptr);
	hero->SetPosition(behind);
	d = scene->PickClosest(origin, down, &pObject, &hit, nullptr, true, 40.f, 0, true);
	EXPECT_GT(d, 14.142f);
	EXPECT_EQ(hero, pObject);
	EXPECT_EQ(Vector3(behind), hit);
	// Removes the entry for hero before TearDown releases the object.
	scene->GetSceneState()->m_CharacterList.clear();
}

TEST_F(ScenePickingTest, RayColliderAndRectangle)
{
	const CShapeAABB box(Vector3(0.f, 0.f, 0.f), Vector3(1.f, 1.f, 1.f));
	struct Case
	{
		const char* title;
		Vector3 origin;
		Vector3 dir;
		float maxDist;
		// Collide honours the maximum distance and Intersect does not: with the box 4 units away
		// and a limit of 3, Collide fails while Intersect still reports 4.
		bool collide;
		bool intersect;
		float dist;
	};
	const float ray = std::numeric_limits<float>::max();
	const Case cases[] = {
		{"from inside", Vector3(0.f, 0.f, 0.f), Vector3(1.f, 0.f, 0.f), ray, true, true, 0.f},
		{"towards the box", Vector3(-5.f, 0.f, 0.f), Vector3(1.f, 0.f, 0.f), ray, true, true, 4.f},
		{"away from the box", Vector3(-5.f, 0.f, 0.f), Vector3(-1.f, 0.f, 0.f), ray, false, false, 0.f},
		{"passing beside", Vector3(-5.f, 3.f, 0.f), Vector3(1.f, 0.f, 0.f), ray, false, false, 0.f},
		{"segment too short", Vector3(-5.f, 0.f, 0.f), Vector3(1.f, 0.f, 0.f), 3.f, false, true, 4.f},
		{"segment long enough", Vector3(-5.f, 0.f, 0.f), Vector3(1.f, 0.f, 0.f), 4.5f, true, true, 4.f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.title);
		CRayCollider collider;
		collider.SetMaxDist(c.maxDist);
		const CShapeRay r(c.origin, c.dir);
		EXPECT_EQ(c.collide, collider.Collide(r, box));
		// With an identity orientation the oriented box is the same volume, so both overloads must
		// agree.
		EXPECT_EQ(c.collide, collider.Collide(r, CShapeOBB(Vector3(0.f, 0.f, 0.f), Vector3(1.f, 1.f, 1.f), Matrix4::IDENTITY)));
		float d = -1.f;
		EXPECT_EQ(c.intersect, collider.Intersect(r, box, &d));
		if (c.intersect)
		{
			EXPECT_FLOAT_EQ(c.dist, d);
		}
	}

	// The odd starting value shows that a miss, here a ray parallel to the plane, leaves the
	// output untouched.
	Vector3 hit(7.f, 7.f, 7.f);
	EXPECT_FALSE(RayRectIntersect(Vector3(0.f, 1.f, 0.f), Vector3(1.f, 0.f, 0.f), Vector3(0.f, 0.f, 0.f), 1.f, 1.f, &hit));
	EXPECT_EQ(Vector3(7.f, 7.f, 7.f), hit);
	// Pointing away from the plane still hits it behind the origin.
	EXPECT_TRUE(RayRectIntersect(Vector3(0.5f, 1.f, 0.f), Vector3(0.f, 1.f, 0.f), Vector3(0.f, 0.f, 0.f), 1.f, 1.f, &hit));
	// The plane is met one unit behind the origin, so x stays 0.5 and y drops from 1 to 0.
	EXPECT_EQ(Vector3(0.5f, 0.f, 0.f), hit);
	// This ray does reach the plane, but at x = 3, outside the rectangle.
	EXPECT_FALSE(RayRectIntersect(Vector3(3.f, 1.f, 0.f), Vector3(0.f, -1.f, 0.f), Vector3(0.f, 0.f, 0.f), 1.f, 1.f, &hit));
}
