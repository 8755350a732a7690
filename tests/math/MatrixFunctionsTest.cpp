/*
 * Checks the free matrix and vector functions against hand-computed points, standard trigonometry
 * and products of simpler matrices. Most cases build a matrix, send known points through it as row
 * vectors and compare where they land; the view matrix from Math::makeViewMatrix is read with
 * column vectors instead. Degenerate input such as a zero look direction, an empty point set or
 * null pointers has expected results too. The billboard test also installs a matrix stack provider
 * that is shared program-wide, and has to remove it again before it ends.
 */
#include <gtest/gtest.h>

#include <vector>
#include "math/DVector3.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/MatrixStackProvider.h"
#include "math/Plane.h"
#include "tests/math/MathTestUtil.h"

using namespace KelmEngine;

namespace
{
	// Returns the point after the division by w. Without that division, perspective results could
	// not be compared with clip limits such as 1.
	Vector3 Project(const Matrix4& M, const Vector3& p)
	{
		Vector3 out;
		KelmVec3TransformCoord(&out, &p, &M);
		return out;
	}

	// Depth mapping of every projection builder: the near plane and the far plane map to the
	// clip depths that the renderer and the frustum rely on.
	struct DepthCase
	{
		const char* name;
		Matrix4 M;
		// These are signed view-space z values, not distances, so a builder that looks down the
		// negative axis is listed with negative numbers.
		float zNear, zFar;
		float depthNear, depthFar;
	};

	// One matrix is reused for all builders. Each push_back stores a copy in the case, so the next
	// builder may overwrite m.
	std::vector<DepthCase> DepthCases()
	{
		std::vector<DepthCase> cases;
		Matrix4 m;
		KelmMatrixPerspectiveFovLH(&m, Math::HALF_PI, 1.f, 1.f, 100.f);
		// The two perspective builders use different depth ranges: this one maps the near plane to
		// -1, the next one maps it to 0.
		cases.push_back({"PerspectiveFovLH", m, 1.f, 100.f, -1.f, 1.f});
		KelmMatrixPerspectiveLH(&m, 2.f, 2.f, 1.f, 100.f);
		cases.push_back({"PerspectiveLH", m, 1.f, 100.f, 0.f, 1.f});
		// A near plane at 0 works for an orthographic projection because its depth is linear and
		// needs no division by z.
		KelmMatrixOrthoLH(&m, 2.f, 2.f, 0.f, 1.f);
		cases.push_back({"OrthoLH", m, 0.f, 1.f, 0.f, 1.f});
		KelmMatrixOrthoLH(&m, 10.f, 10.f, 2.f, 50.f);
		cases.push_back({"OrthoLH-range", m, 2.f, 50.f, 0.f, 1.f});
		KelmMatrixOrthoOffCenterLH(&m, -4.f, 4.f, -3.f, 3.f, 1.f, 10.f);
		cases.push_back({"OrthoOffCenterLH", m, 1.f, 10.f, 0.f, 1.f});
		// The OpenGL form reverses z: the near plane lies at -zn in eye space.
		KelmMatrixOrthoOffCenterOpenGL(&m, -4.f, 4.f, -3.f, 3.f, 1.f, 10.f);
		cases.push_back({"OrthoOffCenterOpenGL", m, -1.f, -10.f, -1.f, 1.f});
		return cases;
	}
}

TEST(MatrixFunctionsTest, ProjectionDepthRanges)
{
	for (const DepthCase& c : DepthCases())
	{
		// Adds the builder's name to any failure message inside the loop, since the checks are the
		// same for each case.
		SCOPED_TRACE(c.name);
		EXPECT_NEAR(Project(c.M, Vector3(0, 0, c.zNear)).z, c.depthNear, 1e-5f);
		EXPECT_NEAR(Project(c.M, Vector3(0, 0, c.zFar)).z, c.depthFar, 1e-5f);
		// Half way in view space lies strictly between the two depths.
		float mid = Project(c.M, Vector3(0, 0, 0.5f * (c.zNear + c.zFar))).z;
		// Perspective depth is not linear, so the midpoint is only bounded. For PerspectiveLH z =
		// 50.5 gives 100/99 * (1 - 1/50.5), about 0.99, and not 0.5.
		EXPECT_GT(mid, c.depthNear);
		EXPECT_LT(mid, c.depthFar);
	}
}

TEST(MatrixFunctionsTest, ProjectionXYMapping)
{
	Matrix4 m;
	KelmMatrixOrthoLH(&m, 2.f, 2.f, 0.f, 1.f);
	EXPECT_TRUE(Near(Project(m, Vector3(1, 1, 0)), Vector3(0.5f, 0.5f, 0.f)));

	// The bounds are left, right, bottom, top, near and far; opposite corners of that box must
	// land on opposite corners of clip space.
	KelmMatrixOrthoOffCenterLH(&m, -4.f, 4.f, -3.f, 3.f, 1.f, 10.f);
	EXPECT_TRUE(Near(Project(m, Vector3(-4, -3, 1)), Vector3(-1, -1, 0)));
	EXPECT_TRUE(Near(Project(m, Vector3(4, 3, 10)), Vector3(1, 1, 1)));

	// Bottom is 600 and top is 0, which flips y: the pixel origin goes to the upper left corner
	// (-1, 1) and (800, 600) to the lower right.
	KelmMatrixOrthoOffCenterOpenGL(&m, 0.f, 800.f, 600.f, 0.f, -1.f, 1.f);
	EXPECT_TRUE(Near(Project(m, Vector3(0, 0, 0)), Vector3(-1, 1, 0)));
	EXPECT_TRUE(Near(Project(m, Vector3(800, 600, 0)), Vector3(1, -1, 0)));

	KelmMatrixPerspectiveFovLH(&m, Math::HALF_PI, 2.f, 1.f, 100.f);
	// tan(45deg) = 1: at depth 10 the edge of the view is at y = 10 and x = 20.
	Vector3 edge = Project(m, Vector3(20, 10, 10));
	EXPECT_NEAR(edge.x, 1.f, 1e-5f);
	EXPECT_NEAR(edge.y, 1.f, 1e-5f);
}

TEST(MatrixFunctionsTest, RotationsFollowTheFacingConvention)
{
	Matrix4 m;
	// A quarter turn sends a perpendicular vector to axis cross vector: y cross x is -z, x cross y
	// is z, and z cross x is y. A sign change in any builder shows up here.
	KelmMatrixRotationY(&m, Math::HALF_PI);
	EXPECT_TRUE(Near(Vector3(1, 0, 0) * m, Vector3(0, 0, -1), 1e-6f));
	KelmMatrixRotationX(&m, Math::HALF_PI);
	EXPECT_TRUE(Near(Vector3(0, 1, 0) * m, Vector3(0, 0, 1), 1e-6f));
	KelmMatrixRotationZ(&m, Math::HALF_PI);
	EXPECT_TRUE(Near(Vector3(1, 0, 0) * m, Vector3(0, 1, 0), 1e-6f));

	// Axis rotations agree with the quaternion builder.
	Matrix4 ra, ry;
	// The axis has length 3 on purpose: the builder must normalise it, or the result would not
	// match the plain y rotation.
	Vector3 axis(0, 3, 0);
	KelmMatrixRotationAxis(&ra, &axis, 0.7f);
	KelmMatrixRotationY(&ry, 0.7f);
	EXPECT_TRUE(Near(ra, ry, 1e-5f));
}

TEST(MatrixFunctionsTest, RollPitchYawAppliesYawFirst)
{
	// Three different angles, so that swapping two arguments or two factors changes the result.
	const float roll = 0.3f, pitch = -0.4f, yaw = 1.1f;
	Matrix4 rpy, rx, ry, rz, expected;
	KelmMatrixRotationRollPitchYaw(&rpy, roll, pitch, yaw);
	KelmMatrixRotationX(&rx, pitch);
	KelmMatrixRotationY(&ry, yaw);
	KelmMatrixRotationZ(&rz, roll);
	// With row vectors the leftmost factor acts first: yaw, then pitch, then roll.
	expected = ry * rx * rz;
	EXPECT_TRUE(Near(rpy, expected, 1e-5f));

	Matrix4 cam;
	Math::CameraRotMatrixYawPitch(cam, yaw, pitch);
	// The camera matrix uses the opposite order, pitch before yaw, and takes yaw as its first
	// angle. The two builders are not interchangeable.
	EXPECT_TRUE(Near(cam, rx * ry, 1e-6f));
}

TEST(MatrixFunctionsTest, SinCosPolynomial)
{
	float s, c;
	KelmScalarSinCos(&s, &c, 0.f);
	EXPECT_EQ(s, 0.f);
	EXPECT_EQ(c, 1.f);
	KelmScalarSinCos(&s, &c, Math::PI);
	EXPECT_NEAR(s, 0.f, 1e-6f);
	EXPECT_FLOAT_EQ(c, -1.f);
	// The range spans more than six full turns, so the reduction of large and negative angles is
	// tested along with the approximation itself.
	for (float a = -20.f; a < 20.f; a += 0.37f)
	{
		KelmScalarSinCos(&s, &c, a);
		EXPECT_NEAR(s, std::sin(a), 2e-6f) << a;
		EXPECT_NEAR(c, std::cos(a), 2e-6f) << a;
	}
}

TEST(MatrixFunctionsTest, LookAt)
{
	// The eye sits 10 units behind the origin and looks along +z, so the origin gets view depth 10
	// and x keeps its direction.
	Vector3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
	Matrix4 view;
	KelmMatrixLookAtLH(&view, &eye, &at, &up);
	EXPECT_TRUE(Near(Vector3(0, 0, 0) * view, Vector3(0, 0, 10)));
	EXPECT_TRUE(Near(Vector3(1, 0, 0) * view, Vector3(1, 0, 10)));

	Matrix4 dview;
	KelmMatrixLookAtLH(&dview, DVector3(0, 0, -10), DVector3(0, 0, 0), DVector3(0, 1, 0));
	EXPECT_TRUE(Near(dview, view));

	Matrix4 degenerate;
	// Eye and target coincide, which leaves a look direction of zero length. The expected result
	// is a zero rotation part and zero translation, not NaN.
	KelmMatrixLookAtLH(&degenerate, &at, &at, &up);
	for (int i = 0; i < 3; ++i)
		for (int j = 0; j < 3; ++j)
			EXPECT_EQ(degenerate.m[i][j], 0.f);
	EXPECT_EQ(degenerate.getTrans(), Vector3::ZERO);
}

TEST(MatrixFunctionsTest, ProjectToViewport)
{
	KelmViewport vp{0, 0, 800, 600, 0.f, 1.f};
	Vector3 out, p0(0, 0, 0), p1(1, 1, 1);
	// Null matrices count as identity, so the points are already in clip space. For (1, 1, 1), x =
	// (1 + 1) * 800 / 2 = 800 and y = (1 - 1) * 600 / 2 = 0, because screen y grows downwards.
	KelmVec3Project(&out, &p0, &vp, nullptr, nullptr, nullptr);
	EXPECT_TRUE(Near(out, Vector3(400, 300, 0)));
	KelmVec3Project(&out, &p1, &vp, nullptr, nullptr, nullptr);
	EXPECT_TRUE(Near(out, Vector3(800, 0, 1)));
}

TEST(MatrixFunctionsTest, Transformation2DRotatesAboutCentre)
{
	Matrix4 m;
	Vector2 centre(1, 0);
	KelmMatrixTransformation2D(&m, nullptr, 0.f, nullptr, &centre, Math::HALF_PI, nullptr);
	EXPECT_TRUE(Near(Vector3(1, 0, 0) * m, Vector3(1, 0, 0), 1e-6f));
	// The offset (1, 0) from the centre turns into (0, 1), and adding the centre back gives (1,
	// 1).
	EXPECT_TRUE(Near(Vector3(2, 0, 0) * m, Vector3(1, 1, 0), 1e-6f));

	Vector2 scale(2, 3), sc(1, 1), trans(5, 6);
	// The scaling centre comes before the scaling factors in the argument list; both are Vector2
	// pointers, so the compiler does not catch a swap.
	KelmMatrixTransformation2D(&m, &sc, 0.f, &scale, nullptr, 0.f, &trans);
	// Scaling about (1, 1), then translated.
	EXPECT_TRUE(Near(Vector3(1, 1, 0) * m, Vector3(6, 7, 0)));
	// The offset (1, 1) grows to (2, 3), the centre makes it (3, 4), and the translation gives (8,
	// 10).
	EXPECT_TRUE(Near(Vector3(2, 2, 0) * m, Vector3(8, 10, 0)));
}

TEST(MatrixFunctionsTest, AffineTransformationAndDecompose)
{
	Quaternion q(Radian(0.6f), Vector3(0, 1, 0));
	Vector3 centre(1, 2, 3), trans(4, 5, 6);
	Matrix4 m;
	KelmMatrixAffineTransformation(&m, 2.f, &centre, &q, &trans);
	Vector3 scale, t;
	Quaternion r;
	// The translation t is not compared with trans, because turning about a centre away from the
	// origin adds an offset of its own.
	ASSERT_TRUE(KelmMatrixDecompose(&scale, &r, &t, &m));
	EXPECT_TRUE(Near(scale, Vector3(2, 2, 2)));
	EXPECT_TRUE(SameRotation(r, q));

	Matrix4 zeroRow = Matrix4::IDENTITY;
	// A row of zero length has no direction, so no rotation can be read from it. The call must
	// fail and leave the rotation output as it was.
	zeroRow.m[1][0] = zeroRow.m[1][1] = zeroRow.m[1][2] = 0.f;
	Quaternion untouched(1, 2, 3, 4);
	EXPECT_FALSE(KelmMatrixDecompose(&scale, &untouched, &t, &zeroRow));
	EXPECT_EQ(untouched, Quaternion(1, 2, 3, 4));
}

TEST(MatrixFunctionsTest, BoundingBoxOfStridedPoints)
{
	struct Vertex { Vector3 pos; float u, v; };
	Vertex verts[3] = {{Vector3(1, 2, 3), 0, 0}, {Vector3(-1, 5, 0), 0, 0}, {Vector3(4, -2, 1), 0, 0}};
	Vector3 mn, mx;
	// The stride is the size of the whole vertex; with the size of Vector3, the u and v values
	// would be read as coordinates.
	ASSERT_TRUE(KelmComputeBoundingBox(&verts[0].pos, 3, sizeof(Vertex), &mn, &mx));
	EXPECT_EQ(mn, Vector3(-1, -2, 0));
	EXPECT_EQ(mx, Vector3(4, 5, 3));
	ASSERT_TRUE(KelmComputeBoundingBox(&verts[0].pos, 1, sizeof(Vertex), &mn, &mx));
	EXPECT_EQ(mn, mx);
	// No points: an empty box, not a read of the first point.
	EXPECT_FALSE(KelmComputeBoundingBox(&verts[0].pos, 0, sizeof(Vertex), &mn, &mx));
	// An empty box is marked by a minimum above its maximum.
	EXPECT_GT(mn.x, mx.x);
	EXPECT_FALSE(KelmComputeBoundingBox(nullptr, 3, 12, &mn, &mx));
}

TEST(MatrixFunctionsTest, ViewAndReflectionUseColumnConvention)
{
	Quaternion q(Radian(0.5f), Vector3::UNIT_Y);
	Vector3 pos(1, 2, 3);
	Matrix4 view = Math::makeViewMatrix(pos, q);
	// Column convention: the camera position maps to the origin under view * (p, 1) as a column.
	Vector3 r;
	for (int i = 0; i < 3; ++i)
		r[i] = view.m[i][0] * pos.x + view.m[i][1] * pos.y + view.m[i][2] * pos.z + view.m[i][3];
	EXPECT_TRUE(Near(r, Vector3::ZERO));

	Plane ground(Vector3::UNIT_Y, 0.f);
	// Reflection in y = 0 negates y and keeps x. This matrix is symmetric, so these two checks
	// hold under either vector convention.
	Matrix4 refl = Math::buildReflectionMatrix(ground);
	EXPECT_EQ(refl.m[1][1], -1.f);
	EXPECT_EQ(refl.m[0][0], 1.f);
}

namespace
{
	// Hands out pointers into its own vectors, which stay valid until a vector grows or the object
	// dies. For an empty stack n is 0, and the reader must go by n rather than by the pointer.
	class FixedStacks : public IMatrixStackProvider
	{
	public:
		std::vector<Matrix4> world, view;
		const Matrix4* GetWorldMatrixStack(size_t& n) const override { n = world.size(); return world.data(); }
		const Matrix4* GetViewMatrixStack(size_t& n) const override { n = view.size(); return view.data(); }
	};
}

TEST(MatrixFunctionsTest, BillboardFacesTheEye)
{
	// Camera at (0, 0, -10) looking at the origin.
	Vector3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
	Matrix4 view;
	KelmMatrixLookAtLH(&view, &eye, &at, &up);
	Vector3 pos(0, 0, 0);
	Matrix4 bb;
	ASSERT_EQ(Math::CreateBillboardMatrix(&bb, &view, &pos), &bb);
	// Row 2 (the billboard's look axis) points from the billboard to the eye.
	EXPECT_TRUE(Near(Vector3(bb.m[2][0], bb.m[2][1], bb.m[2][2]), Vector3(0, 0, -1)));
	EXPECT_TRUE(Near(Vector3(bb.m[1][0], bb.m[1][1], bb.m[1][2]), Vector3(0, 1, 0)));

	// Without a model-view matrix the registered world and view stacks are used (identity by default).
	FixedStacks stacks;
	// The world stack stays empty and counts as identity. The camera view is pushed after an
	// identity entry, so the last entry is the one expected to be current.
	stacks.view.push_back(Matrix4::IDENTITY);
	stacks.view.push_back(view);
	IMatrixStackProvider::SetProvider(&stacks);
	Matrix4 fromStacks;
	Math::CreateBillboardMatrix(&fromStacks, nullptr, &pos);
	// The provider is a local object, so it must be unregistered before the test returns;
	// otherwise later lookups would follow a dangling pointer.
	IMatrixStackProvider::SetProvider(nullptr);
	EXPECT_TRUE(Near(fromStacks, bb));
	EXPECT_EQ(IMatrixStackProvider::GetCurrentViewMatrix(), Matrix4::IDENTITY);
}

TEST(MatrixFunctionsTest, TransformCoordArrayHonoursStrides)
{
	struct Vertex { Vector3 pos; float pad; };
	Vertex in[2] = {{Vector3(1, 0, 0), 7.f}, {Vector3(0, 1, 0), 7.f}};
	Vector3 out[2];
	Matrix4 m = Matrix4::IDENTITY;
	m.setTrans(Vector3(1, 2, 3));
	// Input and output use different strides, as the source points are padded and the results are
	// packed. The pad check below shows that the input is left alone.
	KelmVec3TransformCoordArray(out, sizeof(Vector3), &in[0].pos, sizeof(Vertex), &m, 2);
	EXPECT_EQ(out[0], Vector3(2, 2, 3));
	EXPECT_EQ(out[1], Vector3(1, 3, 3));
	EXPECT_EQ(in[1].pad, 7.f);

	Vector4 v(1, 2, 3, 4);
	EXPECT_EQ(KelmVectorSplatY(v), Vector4(2.f));
	EXPECT_EQ(KelmVectorSwizzle(v, 3, 2, 1, 0), Vector4(4, 3, 2, 1));
	Vector3 n(0, 0, 0);
	// A zero vector stays zero instead of turning into NaN through a division by its length.
	EXPECT_EQ(KelmVector3Normalize(n), Vector3::ZERO);
}
