#pragma once

#include "cad/node/ShapeNode.h"
#include "cad/sketch/GeomBuilder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qeloce
{

class QEL_TopoDS_Shape;

enum SketchPlane : int32_t
{
    SketchPlaneXY = 0,
    SketchPlaneYZ = 1,
    SketchPlaneXZ = 2,
};

/// A sketch: its children are geometry nodes whose curves toShape joins into
/// wires. The plane is stored for scripts; the geometry already lies in it.
class SketchNode : public ShapeNode
{
public:
    static SketchNode* create() { return new SketchNode(); }
    /// "xy" 0, "yz" 1, any other text 2.
    static SketchPlane StringToPlane(const std::string& text);
    /// 0 "xy", 1 "yz", any other value "xz".
    static std::string PlaneToString(SketchPlane plane);

    int32_t getType() const override { return 3; }
    const char* getTypeName() const { return "Sketch"; }
    SketchPlane getPlane() const { return plane; }
    void setPlane(SketchPlane value) { plane = value; }
    /// A new shape owned by the caller: one wire, a compound of wires (in the
    /// order they were built) or null when no child gives an edge. Points and
    /// children without a curve are skipped; the walk stops at the first child
    /// that is not a shape node. A child whose shape is not an edge throws.
    QEL_TopoDS_Shape* toShape() const;

protected:
    SketchNode() : ShapeNode(nullptr, Color4F(1, 0, 0, 1), false, ShapeNodeUnion) {}

private:
    SketchPlane plane = SketchPlaneXY;
};

/// A shape node holding one piece of sketch geometry; setValue replaces it.
class GeomNode : public ShapeNode
{
protected:
    GeomNode() : ShapeNode(nullptr, Color4F(1, 0, 0, 1), false, ShapeNodeUnion) {}
};

#define KELM_GEOM_NODE(Name, ...)                                                                                    \
    class Name : public GeomNode                                                                                     \
    {                                                                                                                \
    public:                                                                                                          \
        static Name* create() { return new Name(); }                                                                 \
        void setValue(__VA_ARGS__);                                                                                  \
                                                                                                                     \
    protected:                                                                                                       \
        Name() = default;                                                                                            \
    };

KELM_GEOM_NODE(GeomPointNode, double x, double y, double z, ShapeDirection dir)
KELM_GEOM_NODE(GeomLineSegmentNode, double x1, double y1, double z1, double x2, double y2, double z2,
               ShapeDirection dir)
KELM_GEOM_NODE(GeomCircleNode, double cx, double cy, double cz, double radius, ShapeDirection dir)
KELM_GEOM_NODE(GeomEllipseNode, double cx, double cy, double cz, double majorRadius, double minorRadius,
               ShapeDirection dir)
KELM_GEOM_NODE(GeomArcOfCircleNode, double cx, double cy, double cz, double radius, double first, double last,
               bool emulateCCW, ShapeDirection dir)
KELM_GEOM_NODE(GeomArcOfEllipseNode, double cx, double cy, double cz, double majorRadius, double minorRadius,
               double first, double last, bool emulateCCW, ShapeDirection dir)
KELM_GEOM_NODE(GeomArcOfHyperbolaNode, double cx, double cy, double cz, double majorRadius, double minorRadius,
               double first, double last, bool emulateCCW, ShapeDirection dir)
KELM_GEOM_NODE(GeomArcOfParabolaNode, double cx, double cy, double cz, double focal, double first, double last,
               bool emulateCCW, ShapeDirection dir)
KELM_GEOM_NODE(GeomBSplineCurveNode, const std::vector<Vec3d>& poles, const std::vector<double>& weights,
               const std::vector<double>& knots, const std::vector<int>& multiplicities, int degree, bool periodic,
               bool checkRational, ShapeDirection dir)
/// The direction has no effect on a Bezier curve.
KELM_GEOM_NODE(GeomBezierCurveNode, const std::vector<Vec3d>& poles, const std::vector<double>& weights,
               ShapeDirection dir)

#undef KELM_GEOM_NODE

} // namespace qeloce
