/*
 * Checks how a sketch turns its child geometry into kernel wires. Child nodes get their curve from
 * setValue, addChild puts them in the sketch, and toShape joins edges that meet into wires. One
 * wire comes back as it is, several come back as a compound, and a sketch without edges gives
 * null. Plane names and the typed arrays are covered at the end.
 */
#include "cad/node/SketchNode.h"
#include "cad/node/TypedArrays.h"

#include "tests/cad/CadTestRefs.h"

#include "cad/shape/QEL_TopoDS_Shape.h"

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace qeloce::test
{
namespace
{

/// Adds a segment in the xy plane as a child of the sketch.
void addSegment(SketchNode& sketch, double x1, double y1, double x2, double y2)
{
    // The reference from create is given up once the sketch has taken the segment, so the sketch
    // decides how long it lives.
    GeomLineSegmentNode* segment = GeomLineSegmentNode::create();
    segment->setValue(x1, y1, 0, x2, y2, 0, ShapeDirectionZ);
    sketch.addChild(segment);
    segment->release();
}

/// The four sides of an axis-aligned square with its lower left corner at (x, y).
std::array<std::array<double, 4>, 4> squareSides(double x, double y, double size)
{
    // Each side starts where the one before it ends, and the last returns to (x, y). For (0, 0)
    // and size 2 the corners are (0, 0), (2, 0), (2, 2) and (0, 2).
    return {{{x, y, x + size, y},
             {x + size, y, x + size, y + size},
             {x + size, y + size, x, y + size},
             {x, y + size, x, y}}};
}

double minimumX(const TopoDS_Shape& shape)
{
    // The box is widened by the tolerance of the shape, so the minimum can lie slightly below the
    // true one; callers compare within 1e-6.
    Bnd_Box box;
    BRepBndLib::Add(shape, box);
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    return xmin;
}

TEST(SketchNodeTest, SquareSidesInAnyOrderMakeOneClosedWire)
{
    const auto sides = squareSides(0, 0, 2);
    // next_permutation visits all 24 orders because it starts from the sorted one and ends when it
    // would wrap round.
    std::array<int, 4> order = {0, 1, 2, 3};
    do
    {
        Held<SketchNode> sketch(SketchNode::create());
        for (int index : order)
            addSegment(*sketch, sides[index][0], sides[index][1], sides[index][2], sides[index][3]);
        // The caller owns the shape that toShape returns, hence the unique_ptr.
        std::unique_ptr<QEL_TopoDS_Shape> shape(sketch->toShape());
        ASSERT_NE(shape, nullptr);
        ASSERT_EQ(shape->ShapeType(), TopAbs_WIRE);
        EXPECT_TRUE(BRep_Tool::IsClosed(shape->GetShape()))
            << order[0] << order[1] << order[2] << order[3];
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST(SketchNodeTest, SeparateLoopsMakeACompoundInChildOrder)
{
    Held<SketchNode> sketch(SketchNode::create());
    // The second loop's sides are interleaved with the first's.
    const auto right = squareSides(10, 0, 1);
    const auto left = squareSides(0, 0, 1);
    for (int i = 0; i < 4; ++i)
    {
        addSegment(*sketch, right[i][0], right[i][1], right[i][2], right[i][3]);
        addSegment(*sketch, left[i][0], left[i][1], left[i][2], left[i][3]);
    }
    std::unique_ptr<QEL_TopoDS_Shape> shape(sketch->toShape());
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->ShapeType(), TopAbs_COMPOUND);
    std::vector<TopoDS_Shape> wires;
    for (TopoDS_Iterator it(shape->GetShape()); it.More(); it.Next())
        wires.push_back(it.Value());
    // Checked with ASSERT because the next lines index both wires.
    ASSERT_EQ(wires.size(), 2u);
    // The loop at x = 10 was begun first, so its wire comes first although it lies further right:
    // order follows the children, not their position.
    EXPECT_NEAR(minimumX(wires[0]), 10.0, 1e-6);
    EXPECT_NEAR(minimumX(wires[1]), 0.0, 1e-6);
    for (const TopoDS_Shape& wire : wires)
        EXPECT_TRUE(BRep_Tool::IsClosed(wire));
}

TEST(SketchNodeTest, NoEdgeGivesNull)
{
    Held<SketchNode> empty(SketchNode::create());
    EXPECT_EQ(empty->toShape(), nullptr);

    Held<SketchNode> pointsOnly(SketchNode::create());
    GeomPointNode* point = GeomPointNode::create();
    // A point has a position but gives no edge, so it adds nothing to a wire.
    point->setValue(1, 2, 3, ShapeDirectionZ);
    pointsOnly->addChild(point);
    point->release();
    // Without setValue this circle holds no geometry, and the sketch must pass over it.
    GeomCircleNode* unset = GeomCircleNode::create();
    pointsOnly->addChild(unset);
    unset->release();
    EXPECT_EQ(pointsOnly->toShape(), nullptr);

    // The walk stops at the first child that is not a shape node.
    Held<SketchNode> plainFirst(SketchNode::create());
    Node* plain = Node::create("plain");
    plainFirst->addChild(plain);
    plain->release();
    // This segment alone would make a wire, so the null below shows that it was never reached.
    addSegment(*plainFirst, 0, 0, 1, 0);
    EXPECT_EQ(plainFirst->toShape(), nullptr);
}

TEST(SketchNodeTest, RefusedBSplineIsSkipped)
{
    Held<SketchNode> sketch(SketchNode::create());
    GeomBSplineCurveNode* spline = GeomBSplineCurveNode::create();
    // Two knots need two multiplicities: the kernel gets no curve.
    spline->setValue({Vec3d(0, 0, 0), Vec3d(1, 1, 0)}, {1, 1}, {0, 1}, {2}, 1, false, false, ShapeDirectionZ);
    sketch->addChild(spline);
    spline->release();
    // The good segment comes after the refused curve; a count of one edge shows that it was still
    // used and that the spline added none.
    addSegment(*sketch, 0, 0, 3, 0);
    std::unique_ptr<QEL_TopoDS_Shape> shape(sketch->toShape());
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->ShapeType(), TopAbs_WIRE);
    EXPECT_EQ(shape->GetEdgeCount(), 1);
}

TEST(SketchNodeTest, SetValueReplacesTheGeometry)
{
    Held<GeomArcOfCircleNode> arc(GeomArcOfCircleNode::create());
    EXPECT_EQ(arc->getGeom(), nullptr);
    arc->setValue(0, 0, 0, 1, 0, 1, false, ShapeDirectionZ);
    const Geometry* first = arc->getGeom();
    ASSERT_NE(first, nullptr);
    // The radius grows from 1 to 2 while the angles stay. The arc starts at angle 0, so its first
    // point (2, 0) sets the largest x, and the 2.0 expected below proves that the new curve is the
    // one converted.
    arc->setValue(0, 0, 0, 2, 0, 1, false, ShapeDirectionZ);
    ASSERT_NE(arc->getGeom(), nullptr);
    EXPECT_STREQ(arc->getGeom()->getTypeName(), "GeomArcOfCircle");
    Held<SketchNode> sketch(SketchNode::create());
    sketch->addChild(arc.get());
    std::unique_ptr<QEL_TopoDS_Shape> shape(sketch->toShape());
    ASSERT_NE(shape, nullptr);
    double xmin, ymin, zmin, xmax, ymax, zmax;
    shape->GetBndBox(xmin, ymin, zmin, xmax, ymax, zmax);
    EXPECT_NEAR(xmax, 2.0, 1e-6);
    sketch->removeAllChildren();
}

TEST(SketchNodeTest, PlaneNamesAndTypes)
{
    // Matching is case-sensitive, and whatever is not recognised, the empty text included, becomes
    // the xz plane. PlaneToString treats numbers out of range the same way.
    const std::pair<const char*, SketchPlane> texts[] = {
        {"xy", SketchPlaneXY}, {"yz", SketchPlaneYZ}, {"xz", SketchPlaneXZ}, {"XY", SketchPlaneXZ}, {"", SketchPlaneXZ}};
    for (const auto& [text, plane] : texts)
        EXPECT_EQ(SketchNode::StringToPlane(text), plane) << text;
    const std::pair<int, const char*> names[] = {{0, "xy"}, {1, "yz"}, {2, "xz"}, {5, "xz"}};
    for (const auto& [plane, name] : names)
        EXPECT_EQ(SketchNode::PlaneToString(static_cast<SketchPlane>(plane)), name);

    Held<SketchNode> sketch(SketchNode::create());
    EXPECT_EQ(sketch->getPlane(), SketchPlaneXY);
    EXPECT_EQ(sketch->getType(), 3);
    EXPECT_STREQ(sketch->getTypeName(), "Sketch");
    Held<GeomPointNode> point(GeomPointNode::create());
    EXPECT_EQ(point->getType(), 1);
}

TEST(TypedArrayTest, ReadsOutsideGiveZeroAndSetReplaces)
{
    DoubleArray values;
    EXPECT_TRUE(values.getValues().empty());
    values.pushValue(1.5);
    values.pushValue(-2.0);
    EXPECT_EQ(values.getCount(), 2);
    EXPECT_EQ(values.getValue(1), -2.0);
    // Valid positions run from 0 to getCount() - 1. With two values, both -1 and 2 lie outside and
    // read as 0 rather than failing.
    EXPECT_EQ(values.getValue(-1), 0.0);
    EXPECT_EQ(values.getValue(2), 0.0);
    const double buffer[] = {7, 8, 9};
    values.set(buffer, 3);
    EXPECT_EQ(values.getValues(), (std::vector<double>{7, 8, 9}));
    // set drops the old contents even when the count is 0, so this empties the array instead of
    // leaving 7, 8, 9.
    values.set(buffer, 0);
    EXPECT_EQ(values.getCount(), 0);
    UIntArray edges;
    // The value is above 2147483647, the largest signed 32-bit number, so it survives only in an
    // unsigned element.
    edges.pushValue(4000000000u);
    EXPECT_EQ(edges.getValue(0), 4000000000u);
}

} // namespace
} // namespace qeloce::test
