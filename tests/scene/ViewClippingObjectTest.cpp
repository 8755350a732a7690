/*
 * Checks the bounds, hit tests and child handling of scene objects against exact numbers. A stub
 * object feeds a chosen size, radius, yaw and position into the base class, whose vertex, ray,
 * sphere and box queries then run on those values. Later tests drive the tile, container, sphere
 * and culling objects through their own setters. The expectations share one convention: the
 * position is the bottom of the shape, so the centre lies above it by half the height or by the
 * radius. The culling object derives its world values in the transform call, so its local box has
 * to be set first.
 */
#include "scene/object/BaseObject.h"
#include "scene/object/ContainerObject.h"
#include "scene/object/TileObject.h"
#include "scene/object/ViewCullingObject.h"

#include "math/ShapeAABB.h"
#include "math/ShapeOBB.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

namespace
{
/** A test object with a chosen shape, size, radius, position and facing. */
class Shape : public CBaseObject
{
public:
	// Instances live on the stack, so the constructor takes one reference for itself; balanced
	// adds and releases by others then leave the count at one.
	Shape(ObjectShape s, float w, float h, float d, float r) : shape(s), width(w), height(h), depth(d), radius(r) { addref(); }
	ObjectShape GetObjectShape() override { return shape; }
	float GetWidth() override { return width; }
	float GetHeight() override { return height; }
	float GetDepth() override { return depth; }
	float GetRadius() override { return radius; }
	float GetYaw() override { return yaw; }
	DVector3 GetPosition() override { return pos; }

	ObjectShape shape;
	float width, height, depth, radius, yaw = 0.f;
	DVector3 pos{0.0, 0.0, 0.0};
};

const float kPi = 3.14159265f;
} // namespace

TEST(ViewClipping, InterfaceDefaultShapeIsTheBox)
{
	struct Bare : public IViewClippingObject {} bare;
	EXPECT_EQ(bare.GetObjectShape(), ObjectShape_Box);
}

TEST(ViewClipping, BoundingVerticesPerShape)
{
	struct Case { ObjectShape shape; float radius; int count; float top; };
	// A radius of 0 gives a single vertex even for a 2 by 3 by 4 box. The sphere's top is 2
	// because it is twice the radius, not the height 3. Circle and rect are flat with four
	// corners.
	const Case cases[] = {
		{ObjectShape_Box, 0.f, 1, 0.f},
		{ObjectShape_Sphere, 1.f, 8, 2.f},
		{ObjectShape_Circle, 1.f, 4, 0.f},
		{ObjectShape_Rect, 1.f, 4, 0.f},
		{ObjectShape_Box, 1.f, 8, 3.f},
	};
	for (const Case& c : cases)
	{
		Shape s(c.shape, 2.f, 3.f, 4.f, c.radius);
		Vector3 v[IViewClippingObject::MaxBoundVertices];
		int n = -1;
		EXPECT_EQ(s.GetVertices(v, &n), c.count);
		EXPECT_EQ(n, c.count);
		EXPECT_FLOAT_EQ(v[0].y, 0.f);
		EXPECT_FLOAT_EQ(v[c.count - 1].y, c.top);
	}
	Shape box(ObjectShape_Box, 2.f, 3.f, 4.f, 1.f);
	Vector3 v[8];
	// The count pointer may be null. Index 0 is the bottom corner at plus half width and half
	// depth, (1, 0, 2), and index 2 is the one diagonally opposite.
	box.GetVertices(v, nullptr);
	EXPECT_EQ(v[0], Vector3(1.f, 0.f, 2.f));
	EXPECT_EQ(v[2], Vector3(-1.f, 0.f, -2.f));
}

TEST(ViewClipping, RayHitsTheSphereAboveThePosition)
{
	Shape s(ObjectShape_Sphere, 0.f, 0.f, 0.f, 1.f);
	float dist = -1.f;
	// The sphere's centre is at y 1, so the ray enters it at z -1, 4 units from its start. The
	// direction has length 3, yet the distance comes back in world units, not in multiples of the
	// direction.
	EXPECT_TRUE(s.TestCollisionRay(Vector3(0.f, 1.f, -5.f), Vector3(0.f, 0.f, 3.f), &dist));
	EXPECT_NEAR(dist, 4.f, 1e-5f);
	dist = -1.f;
	EXPECT_FALSE(s.TestCollisionRay(Vector3(0.f, 5.f, -5.f), Vector3(0.f, 0.f, 1.f), &dist));
	// A miss leaves the caller's distance untouched.
	EXPECT_EQ(dist, -1.f);
}

TEST(ViewClipping, SphereTestsByMethod)
{
	struct Case { float yaw; Vector3 centre; uint8_t method; bool hit; };
	// Method 0 follows the turned box: x 1.2 is outside the half width 1, but inside the half
	// diagonal 1.41 at 45 degrees. Method 2 goes by the radius 2 and ignores yaw. Method 1 ignores
	// height, so a point 100 up still hits.
	const Case cases[] = {
		{0.f, {1.2f, 1.f, 0.f}, 0, false},
		{kPi / 4.f, {1.2f, 1.f, 0.f}, 0, true},
		{0.f, {1.2f, 1.f, 0.f}, 2, true},
		{kPi / 4.f, {1.2f, 1.f, 0.f}, 2, true},
		{0.f, {1.f, 100.f, 1.f}, 1, true},
		{0.f, {1.f, 100.f, 1.f}, 2, false},
	};
	for (const Case& c : cases)
	{
		Shape s(ObjectShape_Box, 2.f, 2.f, 2.f, 2.f);
		s.yaw = c.yaw;
		EXPECT_EQ(s.TestCollisionSphere(&c.centre, 0.f, c.method), c.hit) << c.yaw << " " << (int)c.method;
	}
}

TEST(ViewClipping, SphereDepthPushesOutThroughTheNearestSide)
{
	Shape s(ObjectShape_Box, 2.f, 1.f, 10.f, 1.f);
	Vector3 c(1.2f, 0.f, 0.f);
	// The nearest side is at x 1, so the overlap is 1 + 0.5 - 1.2 = 0.3. Only a true last argument
	// moves the centre, here out to x 1.5.
	EXPECT_NEAR(s.GetSphereCollisionDepth(&c, 0.5f, false), 0.3f, 1e-5f);
	EXPECT_EQ(c, Vector3(1.2f, 0.f, 0.f));
	EXPECT_NEAR(s.GetSphereCollisionDepth(&c, 0.5f, true), 0.3f, 1e-5f);
	EXPECT_NEAR(c.x, 1.5f, 1e-5f);

	Shape round(ObjectShape_Sphere, 0.f, 0.f, 0.f, 1.f);
	Vector3 p(0.f, 0.f, 1.5f);
	// The overlap is 1 + 1 - 1.5 = 0.5: the sphere's raised centre does not lengthen the distance.
	EXPECT_NEAR(round.GetSphereCollisionDepth(&p, 1.f, true), 0.5f, 1e-5f);
	EXPECT_NEAR(round.GetObjectToPointDistance(&p), 0.5f, 1e-5f);
}

TEST(ViewClipping, AabbIgnoresFacingObbCarriesIt)
{
	Shape s(ObjectShape_Box, 2.f, 4.f, 6.f, 1.f);
	CShapeAABB straight, turned;
	s.GetAABB(&straight);
	s.yaw = 0.7f;
	s.GetAABB(&turned);
	EXPECT_EQ(straight.GetCenter(), turned.GetCenter());
	EXPECT_EQ(straight.GetExtents(), turned.GetExtents());
	EXPECT_EQ(turned.GetCenter(), Vector3(0.f, 2.f, 0.f));
	CShapeOBB obb;
	s.GetOBB(&obb);
	EXPECT_NEAR(obb.mRot.m[0][0], std::cos(0.7f), 1e-5f);
	// The absolute value keeps this check independent of which way a positive yaw turns.
	EXPECT_NEAR(std::fabs(obb.mRot.m[0][2]), std::sin(0.7f), 1e-5f);
	Vector3 facing;
	s.GetFacing3D(&facing);
	EXPECT_NEAR(facing.x, std::cos(0.7f), 1e-5f);
}

TEST(TileObject, BoxRectAndRadius)
{
	CTileObject t;
	// The fourth argument is the yaw, not a radius.
	t.SetBoundingBox(2.f, 4.f, 6.f, 0.5f);
	EXPECT_FLOAT_EQ(t.GetWidth(), 2.f);
	EXPECT_FLOAT_EQ(t.GetHeight(), 4.f);
	EXPECT_FLOAT_EQ(t.GetDepth(), 6.f);
	EXPECT_FLOAT_EQ(t.GetLocalAABBCenter().y, 2.f);
	EXPECT_FLOAT_EQ(t.GetYaw(), 0.5f);
	t.SetPosition(DVector3(1.0, 10.0, 1.0));
	// The centre is half the height above the position: 10 + 2 = 12. Setting the centre works
	// backwards, 5 - 2 = 3.
	EXPECT_DOUBLE_EQ(t.GetObjectCenter().y, 12.0);
	t.SetObjectCenter(DVector3(0.0, 5.0, 0.0));
	EXPECT_DOUBLE_EQ(t.GetPosition().y, 3.0);

	t.SetRadius(1.5f);
	EXPECT_FLOAT_EQ(t.GetWidth(), 3.f);
	EXPECT_FLOAT_EQ(t.GetHeight(), 3.f);
	EXPECT_FLOAT_EQ(t.GetRadius(), 1.5f);

	t.SetBoundRect(3.f, 5.f, 0.f);
	// A bound rect has no height, so the local centre drops to the position.
	EXPECT_FLOAT_EQ(t.GetHeight(), 0.f);
	EXPECT_FLOAT_EQ(t.GetLocalAABBCenter().y, 0.f);
	EXPECT_TRUE(t.IsTileObject());
}

TEST(TileObject, YawMarksGeometryDirtyOnlyWhenChanged)
{
	CTileObject t;
	t.SetYaw(0.f);
	EXPECT_FALSE(t.IsGeometryDirty());
	t.SetYaw(1.f);
	EXPECT_TRUE(t.IsGeometryDirty());
	// Called for its side effect: fetching the clipping object clears the dirty flag.
	t.GetViewClippingObject();
	EXPECT_FALSE(t.IsGeometryDirty());
}

TEST(TileObject, VerticesAroundTheBoxCentre)
{
	CTileObject t;
	Vector3 v[8];
	int n = 0;
	t.GetVertices(v, &n);
	EXPECT_EQ(n, 1);
	t.SetBoundingBox(2.f, 4.f, 6.f, 0.f);
	t.SetPosition(DVector3(10.0, 0.0, 0.0));
	EXPECT_EQ(t.GetVertices(v, &n), 8);
	// World coordinates, with the position's x of 10 added: 10 + 1 at index 0, and 10 - 1 at the
	// opposite top corner, index 6.
	EXPECT_EQ(v[0], Vector3(11.f, 0.f, 3.f));
	EXPECT_EQ(v[6], Vector3(9.f, 4.f, -3.f));
}

namespace
{
/** A child that counts its steps and can be marked dead. */
class Counted : public CBaseObject
{
public:
	Counted() { addref(); }
	void Animate(double, int) override { ++animated; }
	int PrepareRender(CBaseCamera*, SceneState*) override { ++prepared; return 0; }
	bool IsDead() override { return dead; }
	int animated = 0, prepared = 0;
	bool dead = false;
};
} // namespace

TEST(ContainerObject, DeadChildrenAreRetiredInEitherWalk)
{
	Counted a, b, c;
	{
		CContainerObject box;
		box.addref();
		box.AddChild(&a);
		box.AddChild(&b);
		box.AddChild(&c);
		b.dead = true;
		box.Animate(0.1, 0);
		// Three steps in total: the dead child still gets its step in the walk that retires it.
		EXPECT_EQ(a.animated + b.animated + c.animated, 3);
		ASSERT_EQ(box.GetChildCount(), 2);
		EXPECT_EQ(box.GetChild(0), &a);
		EXPECT_EQ(box.GetChild(1), &c);
		// The container has dropped its reference; the one from the constructor remains.
		EXPECT_EQ(b.GetRefCount(), 1);

		c.SetVisibility(false);
		box.PrepareRender(nullptr, nullptr);
		EXPECT_EQ(a.prepared, 1);
		EXPECT_EQ(c.prepared, 0);
		// A hidden container does not walk its children, so the dead one is neither prepared nor
		// retired and the count stays at 2.
		box.SetVisibility(false);
		a.dead = true;
		box.PrepareRender(nullptr, nullptr);
		EXPECT_EQ(a.prepared, 1);
		EXPECT_EQ(box.GetChildCount(), 2);
		EXPECT_EQ(box.GetType(), 1);
		box.DestroyChildren();
	}
}

TEST(SphereObject, PositionIsTheBottom)
{
	CSphereObject s;
	EXPECT_FLOAT_EQ(s.GetRadius(), 0.5f);
	EXPECT_EQ(s.GetObjectShape(), ObjectShape_Sphere);
	s.SetPosition(DVector3(0.0, 0.0, 0.0));
	EXPECT_DOUBLE_EQ(s.GetObjectCenter().y, 0.5);
	EXPECT_DOUBLE_EQ(s.GetPosition().y, 0.0);
}

TEST(ViewCullingObject, TransformGivesPositionAndRadius)
{
	CViewCullingObject v;
	Vector3 lo(-1.f, 0.f, -1.f), hi(1.f, 2.f, 1.f);
	v.SetAABB(&lo, &hi);
	Matrix4 m = Matrix4::IDENTITY;
	v.SetTransform(&m, DVector3(10.0, 0.0, 0.0), nullptr);
	// Half the diagonal of the 2 by 2 by 2 box, about 1.73. The position is the bottom of that
	// sphere, 1 - 1.73, which is below the box itself.
	const float r = std::sqrt(12.f) / 2.f;
	EXPECT_NEAR(v.GetRadius(), r, 1e-5f);
	EXPECT_NEAR(v.GetWidth(), 2.f * r, 1e-5f);
	EXPECT_NEAR(v.GetPosition().x, 10.0, 1e-5);
	EXPECT_NEAR(v.GetPosition().y, 1.0 - r, 1e-5);
	EXPECT_EQ(v.GetType(), 0x800);

	CShapeAABB box;
	v.GetAABB(&box);
	EXPECT_EQ(box.GetCenter(), Vector3(10.f, 1.f, 0.f));
	EXPECT_EQ(box.GetExtents(), Vector3(1.f, 1.f, 1.f));

	// A new local box alone leaves the cached world box until the next transform.
	Vector3 lo2(0.f, 0.f, 0.f), hi2(4.f, 4.f, 4.f);
	v.SetAABB(&lo2, &hi2);
	v.GetAABB(&box);
	EXPECT_EQ(box.GetExtents(), Vector3(1.f, 1.f, 1.f));
	v.SetTransform(&m, DVector3(0.0, 0.0, 0.0), nullptr);
	v.GetAABB(&box);
	EXPECT_EQ(box.GetExtents(), Vector3(2.f, 2.f, 2.f));

	Vector3 corners[8];
	int n = 0;
	EXPECT_EQ(v.GetRenderVertices(corners, &n), 8);
	// Index 6 is the maximum corner here, unlike the tile object, where index 6 has the lowest x
	// and z.
	EXPECT_EQ(corners[6], Vector3(4.f, 4.f, 4.f));
}

TEST(ViewCullingObject, DegenerateBoxHasNoRadius)
{
	CViewCullingObject v;
	Vector3 p(1.f, 1.f, 1.f);
	v.SetAABB(&p, &p);
	Matrix4 m = Matrix4::IDENTITY;
	v.SetTransform(&m, DVector3(0.0, 0.0, 0.0), nullptr);
	EXPECT_EQ(v.GetRadius(), 0.f);
}

TEST(ViewCullingObject, ObbCarriesScaleAndTurn)
{
	CViewCullingObject v;
	Vector3 lo(-1.f, 0.f, -1.f), hi(1.f, 2.f, 1.f);
	v.SetAABB(&lo, &hi);
	Matrix4 m = Matrix4::IDENTITY;
	m.m[0][0] = 3.f;
	float facing = 0.5f;
	v.SetTransform(&m, DVector3(0.0, 0.0, 0.0), &facing);
	CShapeOBB obb;
	v.GetOBB(&obb);
	// The scale of 3 ends up in the extents and is taken out of the rotation, which holds the
	// plain cosine of the facing.
	EXPECT_NEAR(obb.mExtents.x, 3.f, 1e-5f);
	EXPECT_NEAR(obb.mExtents.y, 1.f, 1e-5f);
	EXPECT_NEAR(obb.mRot.m[0][0], std::cos(0.5f), 1e-5f);
}
