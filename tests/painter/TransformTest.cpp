// The painter's 2D transforms: exact rotations, both rectangle mappings, rounding, inversion,
// the transformation kinds and the uniform scale test.
#include "painter/QTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace KelmEngine;

namespace
{
	// Compares field by field with gtest's float tolerance of a few units in the last place, so it
	// suits matrices that come out of multiplications. The label names the failing product, since
	// a failure is reported on a line in here and not at the caller.
	void ExpectMatrix(const QMatrix& m, float m11, float m12, float m21, float m22, float dx, float dy, const char* what)
	{
		EXPECT_FLOAT_EQ(m.m11(), m11) << what;
		EXPECT_FLOAT_EQ(m.m12(), m12) << what;
		EXPECT_FLOAT_EQ(m.m21(), m21) << what;
		EXPECT_FLOAT_EQ(m.m22(), m22) << what;
		EXPECT_FLOAT_EQ(m.dx(), dx) << what;
		EXPECT_FLOAT_EQ(m.dy(), dy) << what;
	}
}

TEST(QMatrixTest, QuarterAndHalfTurnsAreExact)
{
	// Points are row vectors: (1, 0) maps to (m11, m12), so a turn by 90 sends it to (0, 1). A
	// turn by -270 must give the same matrix as 90, and -90 the same as 270.
	struct Case { float degrees; float m11, m12, m21, m22; };
	for (const Case& c : {Case{90.f, 0, 1, -1, 0}, Case{-270.f, 0, 1, -1, 0}, Case{180.f, -1, 0, 0, -1}, Case{270.f, 0, -1, 1, 0},
			 Case{-90.f, 0, -1, 1, 0}})
	{
		QMatrix m;
		m.rotate(c.degrees);
		// compared exactly: no rounding error may creep into the quarter turns
		EXPECT_EQ(m, QMatrix(c.m11, c.m12, c.m21, c.m22, 0, 0)) << c.degrees;
	}
	// An angle off the quarter turns goes through sine and cosine, so it is compared with a
	// tolerance. The factor turns degrees into the radians that std::cos expects.
	QMatrix m;
	m.rotate(30.f);
	EXPECT_NEAR(m.m11(), std::cos(30.f * 0.017453292f), 1e-6f);
	EXPECT_NEAR(m.m12(), std::sin(30.f * 0.017453292f), 1e-6f);
}

TEST(QMatrixTest, RectanglesPointsAndProducts)
{
	// QRect holds inclusive corners, so QRect(0, 0, 9, 9) is ten wide. The mapping has to work on
	// the full extent and take one off again: scaled by 2, 0..10 becomes 0..20 and is stored as
	// 0..19. Mirrored, it becomes -10..0 and is stored as -10..-1.
	struct RectCase { QMatrix m; QRect in; QRect out; const char* what; };
	for (const RectCase& c : {RectCase{QMatrix(2, 0, 0, 2, 0, 0), QRect(0, 0, 9, 9), QRect(0, 0, 19, 19), "scale 2"},
			 RectCase{QMatrix(-1, 0, 0, 1, 0, 0), QRect(0, 0, 9, 9), QRect(-10, 0, -1, 9), "mirrored x"},
			 RectCase{QMatrix(1, 0, 0, 1, 3, 4), QRect(0, 0, 9, 9), QRect(3, 4, 12, 13), "translated"},
			 RectCase{QMatrix(0, 1, -1, 0, 0, 0), QRect(0, 0, 9, 4), QRect(-5, 0, -1, 9), "quarter turn"}})
		EXPECT_EQ(c.m.mapRect(c.in), c.out) << c.what;

	// QRectF holds position and size instead, so no one is added or taken off. The turn maps (x,
	// y) to (-y, x): a rectangle 10 wide and 5 high becomes 5 wide and 10 high, starting at x =
	// -5.
	const QRectF f = QMatrix(0, 1, -1, 0, 0, 0).mapRect(QRectF(0, 0, 10, 5));
	EXPECT_EQ(f, QRectF(-5, 0, 5, 10));
	// The mirrored edges 1 and 4 land on -2 and -8. The result starts at the smaller one, which
	// keeps the width positive at 6.
	EXPECT_EQ(QMatrix(-2, 0, 0, 1, 0, 0).mapRect(QRectF(1, 1, 3, 3)), QRectF(-8, 1, 6, 3));

	struct PointCase { float scale; QPoint out; };
	// Mapped integer points round to the nearest integer, with halves going away from zero: 0.5
	// gives 1 and -0.5 gives -1, while 0.4 gives 0.
	for (const PointCase& c : {PointCase{0.5f, QPoint(1, 1)}, PointCase{-0.5f, QPoint(-1, -1)}, PointCase{0.4f, QPoint(0, 0)}})
		EXPECT_EQ(QMatrix(c.scale, 0, 0, c.scale, 0, 0).map(QPoint(1, 1)), c.out) << c.scale;

	// a * b applies a first: translate then scale doubles the translation
	ExpectMatrix(QMatrix(1, 0, 0, 1, 5, 0) * QMatrix(2, 0, 0, 2, 0, 0), 2, 0, 0, 2, 10, 0, "product order");
	QMatrix t;
	// Each call puts its operation in front of the existing matrix, so the translation by 5 is
	// doubled by the earlier scale to 10.
	t.scale(2, 2).translate(5, 0);
	ExpectMatrix(t, 2, 0, 0, 2, 10, 0, "translate after scale acts first");
	QMatrix sh;
	sh.shear(1, 0);
	EXPECT_EQ(sh.map(QPointF(0, 2)), QPointF(2, 2));
}

TEST(QMatrixTest, InversionAndSingularMatrices)
{
	// The flag starts as the opposite of the expected answer, so the check passes only if
	// inverted() writes it. The determinant is 1 * 4 - 2 * 2 = 0, and a singular matrix gives the
	// identity.
	bool ok = true;
	EXPECT_EQ(QMatrix(1, 2, 2, 4, 5, 6).inverted(&ok), QMatrix());
	EXPECT_FALSE(ok);
	EXPECT_EQ(QMatrix(0, 0, 0, 0, 0, 0).inverted(), QMatrix());
	// The inverse scales by 0.5 and 0.25 and translates by -3 and -2. In the product the 6 is
	// first halved to 3 and then cancelled by the -3.
	const QMatrix m(2, 0, 0, 4, 6, 8);
	const QMatrix inv = m.inverted(&ok);
	EXPECT_TRUE(ok);
	ExpectMatrix(m * inv, 1, 0, 0, 1, 0, 0, "m times its inverse");
}

TEST(QTransformTest, KindsFollowTheValues)
{
	// The transforms are built by functions because several need more than one statement. The
	// expected type is the most general part present, not a set of parts: a scale with a
	// translation reports TxScale.
	struct Case { std::function<QTransform()> make; QTransform::TransformationType type; const char* what; };
	const Case cases[] = {
		{[] { return QTransform(); }, QTransform::TxNone, "identity"},
		{[] { return QTransform(1, 0.000001f, 0, 1, 0, 0); }, QTransform::TxNone, "within tolerance of identity"},
		{[] { return QTransform::fromScale(1, 1); }, QTransform::TxNone, "unit scale"},
		{[] { return QTransform::fromScale(2, 1); }, QTransform::TxScale, "scale"},
		{[] { return QTransform::fromTranslate(0, 0); }, QTransform::TxNone, "zero translation"},
		{[] { return QTransform::fromTranslate(1, 0); }, QTransform::TxTranslate, "translation"},
		{[] { QTransform t; t.rotate(30); return t; }, QTransform::TxRotate, "rotation"},
		{[] { QTransform t; t.shear(0.5f, 0); return t; }, QTransform::TxShear, "shear"},
		{[] { QTransform t; t.rotate(30, QTransform::YAxis); return t; }, QTransform::TxProject, "rotation about y"},
		{[] { QTransform t; t.rotate(30, QTransform::XAxis); return t; }, QTransform::TxProject, "rotation about x"},
		{[] { return QTransform(1, 0, 0, 0, 1, 0, 0, 0, 2); }, QTransform::TxProject, "m33 of 2"},
		{[] { return QTransform(1, 0, 0, 0, 1, 0, 3, 0, 1); }, QTransform::TxTranslate, "nine values, only a translation"},
		{[] { return QTransform::fromScale(2, 2) * QTransform::fromTranslate(1, 1); }, QTransform::TxScale, "scale then translate"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.make().type(), c.type) << c.what;
}

TEST(QTransformTest, OperationsMapLikeTheMatrix)
{
	// the same operations on a transform and on a matrix map points alike
	QTransform t;
	QMatrix m;
	// The operation added last acts on the point first. (1, 2) is sheared to (2, 2), scaled to (4,
	// 6), turned to (-6, 4) and moved to (4, 9).
	t.translate(10, 5).rotate(90).scale(2, 3).shear(0.5f, 0);
	m.translate(10, 5).rotate(90).scale(2, 3).shear(0.5f, 0);
	for (const QPointF p : {QPointF(0, 0), QPointF(1, 2), QPointF(-3, 7)})
	{
		const QPointF a = t.map(p), b = m.map(p);
		EXPECT_FLOAT_EQ(a.x, b.x);
		EXPECT_FLOAT_EQ(a.y, b.y);
	}
	QTransform r;
	// The rotation makes the transform projective, but the origin is on the axis and has to stay
	// where it is.
	r.rotate(30, QTransform::YAxis);
	EXPECT_EQ(r.map(QPointF(0, 0)), QPointF(0, 0));

	// a scale followed by a translation: the translation is scaled (new operation applied first)
	QTransform s = QTransform::fromScale(2, 2);
	s.translate(3, 4);
	EXPECT_EQ(s.map(QPointF(0, 0)), QPointF(6, 8));
	// The ten by ten rectangle doubles to twenty by twenty from (6, 8), so its inclusive far
	// corner is (25, 27).
	EXPECT_EQ(s.mapRect(QRect(0, 0, 9, 9)), QRect(6, 8, 25, 27));
	// Integer rectangles are rounded after mapping: 0.6 goes to 1 and -0.6 to -1, and the size
	// stays ten by ten.
	EXPECT_EQ(QTransform::fromTranslate(0.6f, -0.6f).mapRect(QRect(0, 0, 9, 9)), QRect(1, -1, 10, 8));

	bool ok = false;
	const QTransform inv = s.inverted(&ok);
	EXPECT_TRUE(ok);
	EXPECT_EQ(inv.map(QPointF(6, 8)), QPointF(0, 0));
	EXPECT_EQ(QTransform::fromScale(0, 2).inverted(&ok), QTransform());
	EXPECT_FALSE(ok);
	// Here w = 1 + 0.001 x, so (10, 20) is divided by 1.01 on the way out. The way back returns
	// the point only if the inverse covers the projective column too.
	QTransform p(1, 0, 0.001f, 0, 1, 0, 0, 0, 1);
	const QTransform pinv = p.inverted(&ok);
	EXPECT_TRUE(ok);
	const QPointF back = pinv.map(p.map(QPointF(10, 20)));
	EXPECT_NEAR(back.x, 10.f, 1e-3f);
	EXPECT_NEAR(back.y, 20.f, 1e-3f);
}

TEST(QTransformTest, ProjectionBehindTheViewerMapsToNothing)
{
	// w = -0.01 x + 1 falls below 0.0001 for x of 100 and more
	const QTransform t(1, 0, -0.01f, 0, 1, 0, 0, 0, 1);
	EXPECT_EQ(t.mapRect(QRectF(0, 0, 200, 10)), QRectF(0, 0, 0, 0));
	// The right edge lies at x = 200, where w is -1. One corner behind the limit is enough to drop
	// the whole rectangle; it is not cut at the limit.
	EXPECT_EQ(t.mapRect(QRect(0, 0, 199, 9)), QRect());
	// At x = 50, w is 0.5, so the right edge moves to 50 / 0.5 = 100 while the left edge stays at
	// 0.
	const QRectF near = t.mapRect(QRectF(0, 0, 50, 10));
	EXPECT_FLOAT_EQ(near.width(), 100.f);
	float x, y;
	// A single point has no empty result to return, so map() divides by the lower limit of w
	// instead. Here w would be -2.
	t.map(300.f, 0.f, &x, &y);
	EXPECT_FLOAT_EQ(x, 300.f / 0.0001f) << "w clamped";
}

TEST(QTransformTest, UniformScale)
{
	// The scale is checked for non-uniform transforms as well, where it is the larger of the two
	// axis lengths. The shear has the rows (1, 0) and (1, 1), with lengths 1 and the square root
	// of 2.
	struct Case { std::function<QTransform()> make; bool uniform; float scale; const char* what; };
	const Case cases[] = {
		{[] { return QTransform(); }, true, 1.f, "identity"},
		{[] { return QTransform::fromTranslate(5, 5); }, true, 1.f, "translation"},
		{[] { QTransform t; t.rotate(30); return t; }, true, 1.f, "rotation"},
		{[] { return QTransform::fromScale(2, 3); }, false, 3.f, "scale 2, 3"},
		{[] { return QTransform::fromScale(-2, 2); }, true, 2.f, "mirrored uniform scale"},
		{[] { QTransform t; t.shear(1, 0); return t; }, false, std::sqrt(2.f), "shear"},
	};
	for (const Case& c : cases)
	{
		float scale = 0.f;
		EXPECT_EQ(qt_scaleForTransform(c.make(), &scale), c.uniform) << c.what;
		EXPECT_NEAR(scale, c.scale, 1e-5f) << c.what;
	}
	// A caller that needs only the yes or no may pass null for the scale.
	EXPECT_TRUE(qt_scaleForTransform(QTransform(), nullptr));
}
