/*
 * Runs the boolean features on boxes and a cylinder and compares the resulting volumes with values
 * worked out by hand. The run helper sets both operands before Execute, takes the shape afterwards
 * and can hand back the text printed in between. Operand order matters for PartCut, which removes
 * the second shape from the first.
 */
#include "cad/features/PartBoolean.h"
#include "cad/features/PartFeature.h"
#include "tests/cad/features/ShapeChecks.h"

#include <BRepBuilderAPI_Transform.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

namespace qeloce::test
{
namespace
{

constexpr double kPi = 3.141592653589793;

TopoDS_Shape box(double x, double y, double z, double size)
{
    return BRepPrimAPI_MakeBox(gp_Pnt(x, y, z), size, size, size).Shape();
}

template <typename Op>
TopoDS_Shape run(const TopoDS_Shape& a, const TopoDS_Shape& b, std::string* output = nullptr)
{
    Op op;
    op.firstShape = a;
    op.secondShape = b;
    const std::string text = printed([&] { op.Execute(); });
    if (output)
        *output = text;
    return op.GetShape();
}

TEST(BooleanTest, BoxMinusCylinderThroughItIsValid)
{
    // Radius 2 through the middle of the 10-cube, from below to above.
    const TopoDS_Shape drill =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(5, 5, -1), gp_Dir(0, 0, 1)), 2, 12).Shape();
    const TopoDS_Shape part = run<PartCut>(box(0, 0, 0, 10), drill);
    ASSERT_FALSE(part.IsNull());
    EXPECT_TRUE(BRepCheck_Analyzer(part).IsValid());
    // The drill spans z from -1 to 11, so its end faces do not coincide with the cube's. Inside
    // the cube it removes pi * 2 * 2 * 10 = 40 pi, about 125.66, and leaves about 874.34.
    const double expected = 1000 - 40 * kPi;
    EXPECT_NEAR(volume(part), expected, 1e-6 * expected);
}

TEST(BooleanTest, OperationsOnOverlappingBoxes)
{
    const TopoDS_Shape a = box(0, 0, 0, 10);
    const TopoDS_Shape b = box(5, 5, 5, 10);
    // The boxes overlap from 5 to 10 on each axis, 5 * 5 * 5 = 125, so the fuse is 1875 and the
    // cut 875. Cutting with a box that does not touch leaves the full 1000.
    EXPECT_NEAR(volume(run<PartFuse>(a, b)), 2000 - 125, 1e-6);
    EXPECT_NEAR(volume(run<PartCommon>(a, b)), 125, 1e-6);
    EXPECT_NEAR(volume(run<PartCut>(a, b)), 1000 - 125, 1e-6);
    EXPECT_NEAR(volume(run<PartCut>(a, box(20, 20, 20, 1))), 1000, 1e-6);

    // A section holds the curves where the surfaces meet, so it has edges but no faces or solids.
    const TopoDS_Shape section = run<PartSection>(a, b);
    ASSERT_FALSE(section.IsNull());
    EXPECT_EQ(section.ShapeType(), TopAbs_COMPOUND);
    EXPECT_GT(count(section, TopAbs_EDGE), 0);
    EXPECT_EQ(count(section, TopAbs_FACE), 0);
    EXPECT_EQ(count(section, TopAbs_SOLID), 0);
}

TEST(BooleanTest, NullOperandGivesNullQuietly)
{
    std::string output;
    EXPECT_TRUE(run<PartFuse>(box(0, 0, 0, 1), TopoDS_Shape(), &output).IsNull());
    EXPECT_TRUE(run<PartCut>(TopoDS_Shape(), box(0, 0, 0, 1), &output).IsNull());
    EXPECT_EQ(output, "");
}

} // namespace
} // namespace qeloce::test
