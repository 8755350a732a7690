/*
 * Checks how zones and portals are built from text, linked by name and used for culling. A zone
 * turns point triples into the planes that bound it, a portal turns them into the corners of its
 * opening, and both can write themselves out again as script text. Portals reach zones through the
 * current scene instance, so the link test creates its scene before it names a zone. The frustum
 * tests then push a portal's planes, ask what is still visible, and take the planes off again.
 */
#include "scene/IScene.h"
#include "scene/graph/PointTripleText.h"
#include "scene/camera/PortalFrustum.h"
#include "scene/graph/PortalNode.h"
#include "scene/graph/ZoneNode.h"
#include "tests/scene/SceneTestObjects.h"

#include "core/RefCounted.h"
#include "math/ShapeAABB.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	/** A scene that makes zones by name on demand. */
	class ZoneScene : public IScene
	{
	public:
		// Registers this object as the current scene, which is how a portal's zone setters reach
		// CreateGetZoneNode; the destructor clears it again, so only one such scene should live at
		// a time.
		ZoneScene() { IScene::SetInstance(this); }
		~ZoneScene() override { IScene::SetInstance(nullptr); }

		CBaseObject* CreateGetZoneNode(const std::string& sName) override
		{
			// The reference is to the map's own slot, which operator[] creates as null for a new
			// name. Filling it below stores the zone, so asking for the same name again returns
			// the same object. The map keeps the zone alive, and callers get a plain pointer.
			ref_ptr<CZoneNode>& zone = zones[sName];
			if (!zone)
			{
				zone = new CZoneNode();
				zone->SetIdentifier(sName);
			}
			return zone.get();
		}

		std::map<std::string, ref_ptr<CZoneNode>> zones;
	};

	// Compared as text, so the signs of the zeros count: the last plane passes through the origin
	// with distance 0 and is written as -0.000000.
	const char* const kBoxPlanes = "2.000000,0.000000,0.000000;-2.000000,0.000000,0.000000;0.000000,0.000000,2.000000;"
								   "0.000000,0.000000,-2.000000;0.000000,3.000000,0.000000;-0.000000,-0.000000,-0.000000;";
}

TEST(PointTripleText, ScansLikeTheCommaPattern)
{
	struct Case
	{
		const char* text;
		std::vector<Vector3> points;
	};
	// A triple counts only when a semicolon closes it and no space breaks it up. Thus "1, 2,3;"
	// and the unterminated "1,2,3" give nothing, while text around a good triple is skipped.
	const Case cases[] = {
		{"1,2,3;4,5,6;", {Vector3(1, 2, 3), Vector3(4, 5, 6)}},
		{"", {}},
		// A failed start inside a group: the match begins at the second number.
		{"-1,2,-3,4;", {Vector3(2, -3, 4)}},
		{"--1,2,3;", {Vector3(-1, 2, 3)}},
		{"x 1.5,-2.25,.5; junk 7,8,9", {Vector3(1.5f, -2.25f, 0.5f)}},
		{"1, 2,3;", {}},
		{"1,2,3", {}},
		{"9,9,9;;;1,1,1;", {Vector3(9, 9, 9), Vector3(1, 1, 1)}},
	};
	for (const Case& c : cases)
	{
		std::vector<Vector3> out;
		PointTripleText::Scan(c.text, out);
		// Stops the test on a size mismatch, since the loop below indexes both vectors by the same
		// i.
		ASSERT_EQ(c.points.size(), out.size()) << c.text;
		for (size_t i = 0; i < out.size(); ++i)
		{
			EXPECT_FLOAT_EQ(c.points[i].x, out[i].x) << c.text;
			EXPECT_FLOAT_EQ(c.points[i].y, out[i].y) << c.text;
			EXPECT_FLOAT_EQ(c.points[i].z, out[i].z) << c.text;
		}
	}
}

TEST(ZoneNode, PlanesTextRoundTripAndContainment)
{
	ref_ptr<CZoneNode> zone(new CZoneNode());
	zone->SetPosition(DVector3(10.0, 0.0, 10.0));
	// Each triple is the foot of a plane, relative to the zone, with the inside towards the zone's
	// position: "2,0,0" keeps x <= 2. "0,0,0" gives no direction and becomes the floor plane, y >=
	// 0.
	zone->SetZonePlanes("2,0,0;-2,0,0;0,0,2;0,0,-2;0,3,0;0,0,0;");
	ASSERT_EQ(6u, zone->GetPlanes().size());
	EXPECT_EQ(kBoxPlanes, zone->GetZonePlanes());

	struct Point
	{
		Vector3 p;
		bool inside;
	};
	// Offsets are moved by the zone's position before the check, so (1,1,1) is tested as
	// (11,1,11). A point exactly on a plane, such as x offset 2, is inside; 2.5 is past that plane
	// and y -0.5 is below the floor.
	for (const Point& c : {Point{Vector3(1, 1, 1), true}, Point{Vector3(2, 0, 0), true}, Point{Vector3(2.5f, 1, 0), false}, Point{Vector3(0, -0.5f, 0), false}})
		EXPECT_EQ(c.inside, zone->Contains(c.p + Vector3(10, 0, 10))) << c.p.x << " " << c.p.y;

	// Reading the written text gives the same planes.
	ref_ptr<CZoneNode> copy(new CZoneNode());
	copy->SetZonePlanes(zone->GetZonePlanes().c_str());
	// The copy was never moved to (10,0,10), so equal planes also show that the zone's position is
	// not folded into them.
	EXPECT_EQ(zone->GetPlanes(), copy->GetPlanes());

	// A foot this close to the origin is too short to give a direction, so it too becomes the
	// upward plane through the zone's position.
	copy->SetZonePlanes("0.05,0,0;");
	ASSERT_EQ(1u, copy->GetPlanes().size());
	EXPECT_EQ(Plane(0, 1, 0, 0), copy->GetPlanes()[0]);
	copy->SetZonePlanes("no numbers");
	EXPECT_TRUE(copy->GetPlanes().empty());
	// With no planes nothing can exclude a point, so a zone without usable text contains even
	// far-off ones.
	EXPECT_TRUE(copy->Contains(Vector3(-99, -99, 5)));

	// Generated from the zone's empty box: six planes through its position.
	copy->SetZonePlanes("");
	EXPECT_EQ(6u, copy->GetPlanes().size());
	EXPECT_TRUE(copy->Contains(Vector3(0, 0, 0)));
	EXPECT_FALSE(copy->Contains(Vector3(0.01f, 0, 0)));
}

TEST(ZoneNode, ScriptTextQuotesTheName)
{
	ref_ptr<CZoneNode> zone(new CZoneNode());
	zone->SetIdentifier("a\");os.exit(1)--");
	zone->SetZonePlanes("0,0,0;");
	zone->SetPosition(DVector3(1.0, 2.0, 3.0));
	// The quote inside the name has to come out escaped, so that the whole name stays one string
	// literal; otherwise the rest of the name would be read as script.
	EXPECT_EQ("player = KelmScene.CreateZone(\"a\\\");os.exit(1)--\",\"-0.000000,-0.000000,-0.000000;\",0.000000,0.000000,0.000000,0.000000);\n"
			  "player:SetPosition(1.000000,2.000000,3.000000);KelmScene.Attach(player);\n",
		zone->ToString(0));
	zone->SetIdentifier("hall");
	EXPECT_NE(std::string::npos, zone->ToString(0).find("CreateZone(\"hall\","));
}

TEST(PortalNode, PointsTextAndGeneratedCorners)
{
	ref_ptr<CPortalNode> portal(new CPortalNode());
	// The default opening is 1 wide and 1 high at z = 0, and its corners run lower left, upper
	// left, upper right, lower right.
	EXPECT_EQ("-0.500000,0.000000,0.000000;-0.500000,1.000000,0.000000;0.500000,1.000000,0.000000;0.500000,0.000000,0.000000;", portal->GetPortalPoints());
	EXPECT_EQ(4u, portal->GetAttribute());

	portal->SetPortalPoints("1,1,1;2,2,2;3,3,3;4,4,4;5,5,5;");
	// The fourth triple lands in the last corner and the fifth is ignored.
	EXPECT_EQ(Vector3(4, 4, 4), portal->getCorner(3));
	portal->SetPortalPoints("9,0,0;");
	EXPECT_EQ(Vector3(9, 0, 0), portal->getCorner(0));
	// A shorter list overwrites only the corners it names; this one still holds the value from the
	// five-point text above.
	EXPECT_EQ(Vector3(2, 2, 2), portal->getCorner(1));

	struct Case
	{
		float w, h, d;
		Vector3 c0, c2;
	};
	// The opening lies across the box's thinnest axis and spans the other two. For 4 x 1 x 2 the
	// height is thinnest, so it lies flat at y = 0 with x from -2 to 2 and z from -1 to 1. Width
	// and depth are centred, while height starts at 0.
	const Case cases[] = {
		{4, 3, 1, Vector3(-2, 0, 0), Vector3(2, 3, 0)},
		{4, 1, 2, Vector3(-2, 0, -1), Vector3(2, 0, 1)},
		{1, 3, 2, Vector3(0, 0, -1), Vector3(0, 3, 1)},
		// No single thinnest axis: across z.
		{2, 2, 2, Vector3(-1, 0, 0), Vector3(1, 2, 0)},
	};
	for (const Case& c : cases)
	{
		portal->SetBoundingBox(c.w, c.h, c.d, 0.f);
		portal->SetPortalPoints("");
		EXPECT_EQ(c.c0, portal->getCorner(0)) << c.w << c.h << c.d;
		EXPECT_EQ(c.c2, portal->getCorner(2)) << c.w << c.h << c.d;
	}
}

TEST(PortalNode, ZoneLinks)
{
	// Declared before the portal, so it is destroyed after it and the zones outlive the portal's
	// own reference.
	ZoneScene scene;
	ref_ptr<CPortalNode> portal(new CPortalNode());
	portal->SetIdentifier("door");
	portal->SetHomeZone("a");
	portal->SetTargetZone("b");
	EXPECT_EQ("a", portal->GetHomeZone());
	EXPECT_EQ("b", portal->GetTargetZone());
	EXPECT_EQ(2, portal->GetZoneCount());
	// The zone side holds the portal first, before objects.
	EXPECT_EQ(CZoneNode::PortalRefTag, scene.zones["a"]->GetRefObject(0)->m_tag);

	// Naming the target as home swaps them.
	portal->SetHomeZone("b");
	EXPECT_EQ("b", portal->GetHomeZone());
	EXPECT_EQ("a", portal->GetTargetZone());
	// A third zone pushes the oldest other one out.
	portal->SetTargetZone("c");
	EXPECT_EQ(2, portal->GetZoneCount());
	EXPECT_EQ("b", portal->GetHomeZone());
	EXPECT_EQ("c", portal->GetTargetZone());
	// Given one of its two zones, the portal returns the one on the other side.
	EXPECT_EQ(scene.zones["c"].get(), portal->GetZone(scene.zones["b"].get()));

	portal->SetTargetZone("");
	EXPECT_EQ(1, portal->GetZoneCount());
	EXPECT_EQ("", portal->GetTargetZone());

	const std::string text = portal->ToString(0);
	// Position 0 means the script starts with this text; the cleared target is still written, as
	// an empty argument.
	EXPECT_EQ(0u, text.find("player = KelmScene.CreatePortal(\"door\", \"b\", \"\",\"-0.500000,"));
}

TEST(PortalFrustum, PortalPlanesAndVisibility)
{
	CPortalFrustum frustum;
	ref_ptr<CPortalNode> portal(new CPortalNode());
	// A 2 x 2 opening in the plane z = 5, facing the eye at the origin.
	portal->SetPortalPoints("1,0,5;1,2,5;-1,2,5;-1,0,5;");
	portal->updateDerivedValues();
	EXPECT_TRUE(frustum.isVisible(portal.get(), false));
	// The result is 2 for wholly inside, 1 for crossing a plane and 0 for not visible. With no
	// planes active a real box is wholly inside, but an empty box is still 0.
	EXPECT_EQ(2, frustum.getVisibility(CShapeAABB(Vector3(0, 0, 0), Vector3(1, 1, 1))));
	EXPECT_EQ(0, frustum.getVisibility(CShapeAABB()));

	frustum.setOrigin(Vector3(0, 1, 0));
	// Four planes run from the eye through the opening's edges and the fifth is the opening's own
	// plane, which hides whatever lies between the eye and the portal.
	ASSERT_EQ(5, frustum.AddPortalCullingPlanes(portal.get()));
	EXPECT_FALSE(frustum.isVisible(portal.get(), true));
	// Seen through the opening: a box straight behind it, not one off to the side.
	EXPECT_TRUE(frustum.isVisible(CShapeAABB(Vector3(0, 1, 20), Vector3(0.5f, 0.5f, 0.5f))));
	// The opening's half width of 1 at depth 5 widens to 4 at depth 20, so x = 30 is well outside.
	EXPECT_FALSE(frustum.isVisible(CShapeAABB(Vector3(30, 1, 20), Vector3(0.5f, 0.5f, 0.5f))));
	EXPECT_FALSE(frustum.isVisible(CShapeAABB(Vector3(0, 1, 2), Vector3(0.5f, 0.5f, 0.5f))));
	EXPECT_EQ(1, frustum.getVisibility(CShapeAABB(Vector3(0, 1, 5), Vector3(3, 3, 3))));

	KelmTest::CTestSceneObject nearObject("n");
	nearObject.SetPosition(DVector3(0.0, 0.5, 20.0));
	EXPECT_TRUE(frustum.CanSeeObject(&nearObject));
	EXPECT_TRUE(frustum.CanSeeObject_PortalOnly(&nearObject));
	nearObject.SetPosition(DVector3(40.0, 0.5, 20.0));
	EXPECT_FALSE(frustum.CanSeeObject(&nearObject));

	frustum.RemovePortalCullingPlanes(portal.get());
	EXPECT_EQ(0, frustum.GetActivePlaneCount());
	// Removed planes are not freed but kept in the reservoir.
	EXPECT_EQ(5, frustum.GetReservoirCount());
	EXPECT_TRUE(frustum.isVisible(portal.get(), false));

	// The opening's normal points along +z, away from an eye at z = 0: hidden unless the direction is ignored.
	frustum.AddCullingPlane(Plane(0, 0, 1, 0), false);
	frustum.setOrigin(Vector3(0, 1, 10));
	EXPECT_TRUE(frustum.isVisible(portal.get(), false));
	frustum.setOrigin(Vector3(0, 1, 0));
	// The same eye saw this portal when no plane was active, so facing is tested only once the
	// frustum has at least one plane. The plane z >= 0 does not itself cut off an opening at z =
	// 5.
	EXPECT_FALSE(frustum.isVisible(portal.get(), false));
	EXPECT_TRUE(frustum.isVisible(portal.get(), true));
	portal->Close();
	EXPECT_FALSE(frustum.isVisible(portal.get(), true));
	// Reopened so that the closed state plays no part in the steps below.
	portal->Open();

	// A portal wholly behind a plane adds nothing.
	frustum.RemoveAllExtraCullingPlanes();
	frustum.setOrigin(Vector3(0, 1, 0));
	frustum.AddCullingPlane(Plane(0, 0, -1, 1), false);
	// The active plane keeps z <= 1, and the corners at z = 5 give -5 + 1 = -4, so the count stays
	// at that single plane.
	EXPECT_EQ(0, frustum.AddPortalCullingPlanes(portal.get()));
	EXPECT_EQ(1, frustum.GetActivePlaneCount());
}

TEST(PortalFrustum, PlaneListGrowsWithoutLosingTheFirstPlanes)
{
	CPortalFrustum frustum;
	for (int i = 0; i < 300; ++i)
		frustum.AddCullingPlane(Plane(0, 0, 1, (float)i), false);
	ASSERT_EQ(300, frustum.GetActivePlaneCount());
	// Each plane's d is its index, so 0 at the front and 299 at the end show that growing the list
	// kept contents and order.
	EXPECT_FLOAT_EQ(0.f, frustum.GetActivePlane(0)->m_plane.d);
	EXPECT_FLOAT_EQ(299.f, frustum.GetActivePlane(299)->m_plane.d);
	frustum.RemoveAllExtraCullingPlanes();
	EXPECT_EQ(300, frustum.GetReservoirCount());
}
