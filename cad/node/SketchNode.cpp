/*
 * Turns the curves held by a sketch's child nodes into wires, and gives each kind of geometry node
 * its setValue. A setValue has GeomBuilder make the geometry and hands it to setGeom, so the node
 * owns it from then on. Later toShape walks the children, collects one edge per curve and lets
 * growSketchWire take edges off that list until none is left. The result is built anew from the
 * current geometry on each call, so a setValue made afterwards does not alter a shape already
 * returned.
 */
#include "cad/node/SketchNode.h"

#include "cad/shape/QEL_TopoDS_Shape.h"
#include "cad/sketch/Conics.h"

#include <BRepBuilderAPI_MakeWire.hxx>
#include <ShapeFix_Wire.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Wire.hxx>

#include <cstring>
#include <list>

namespace qeloce
{

// The comparison is exact, so "XY" in capitals falls through both tests and gives SketchPlaneXZ,
// not an error.
SketchPlane SketchNode::StringToPlane(const std::string& text)
{
    if (text == "xy")
        return SketchPlaneXY;
    if (text == "yz")
        return SketchPlaneYZ;
    return SketchPlaneXZ;
}

// An out-of-range plane is written as "xz", so reading that text back with StringToPlane gives 2
// and not the original number.
std::string SketchNode::PlaneToString(SketchPlane plane)
{
    switch (plane)
    {
    case SketchPlaneXY:
        return "xy";
    case SketchPlaneYZ:
        return "yz";
    default:
        return "xz";
    }
}

namespace
{

/// Grows one wire from the front edge of the list, taking every edge that
/// connects, until a whole scan adds nothing; refused edges stay for later wires.
TopoDS_Wire growSketchWire(std::list<TopoDS_Edge>& edges)
{
    BRepBuilderAPI_MakeWire builder;
    // The list must not be empty here. Taking the front edge off at once also guarantees that each
    // call shortens the list, which the loop in toShape relies on to end.
    builder.Add(edges.front());
    edges.pop_front();
    // The builder is not done after a refused edge, so the wire is kept from
    // the last edge it took.
    TopoDS_Wire wire = builder.IsDone() ? builder.Wire() : TopoDS_Wire();
    bool added = true;
    // Each edge taken restarts the scan from the front, because it may offer an end to edges
    // refused before. With edges 0-1, 2-3 and 1-2, the first scan refuses 2-3 and takes 1-2; the
    // second scan then takes 2-3.
    while (added)
    {
        added = false;
        for (auto it = edges.begin(); it != edges.end(); ++it)
        {
            builder.Add(*it);
            if (builder.Error() == BRepBuilderAPI_DisconnectedWire)
                continue;
            if (builder.IsDone())
                wire = builder.Wire();
            // Any result other than a disconnected edge removes the edge, even if the builder is
            // not done; wire then keeps its last good state. The erase invalidates the iterator,
            // hence the break.
            edges.erase(it);
            added = true;
            break;
        }
    }
    if (wire.IsNull())
        return wire;
    ShapeFix_Wire fixer;
    fixer.SetPrecision(1e-7);
    fixer.Load(wire);
    // Reordering comes first, since the connection step works on neighbouring edges and these were
    // added in the order found, not necessarily end to end.
    fixer.FixReorder();
    fixer.FixConnected(-1.0);
    fixer.FixClosed(-1.0);
    return fixer.Wire();
}

} // namespace

QEL_TopoDS_Shape* SketchNode::toShape() const
{
    std::list<TopoDS_Edge> edges;
    for (ShapeNode* child = getFirstChild(); child; child = child->getNextSibling())
    {
        const Geometry* geometry = child->getGeom();
        // Points have no edge to give, so they are left out before toShape is called on them.
        if (!geometry || std::strcmp(geometry->getTypeName(), "GeomPoint") == 0)
            continue;
        const TopoDS_Shape shape = geometry->toShape();
        if (!shape.IsNull())
            edges.push_back(TopoDS::Edge(shape));
    }
    std::vector<TopoDS_Wire> wires;
    // Each pass yields one connected group. Four sides of a square and a separate circle give two
    // wires, whatever the order of the children.
    while (!edges.empty())
    {
        TopoDS_Wire wire = growSketchWire(edges);
        if (!wire.IsNull())
            wires.push_back(wire);
    }
    if (wires.empty())
        return nullptr;
    // A single wire is returned as it is, so callers have to handle both a wire and a compound.
    if (wires.size() == 1)
        return new QEL_TopoDS_Shape(wires.front(), false);
    TopoDS_Builder builder;
    TopoDS_Compound compound;
    builder.MakeCompound(compound);
    for (const TopoDS_Wire& wire : wires)
        builder.Add(compound, wire);
    return new QEL_TopoDS_Shape(compound, false);
}

// Any pointer obtained from getGeom before this call is dead afterwards, because setGeom destroys
// the previous geometry. The same holds for the other setValue methods.
void GeomPointNode::setValue(double x, double y, double z, ShapeDirection dir)
{
    setGeom(GeomBuilder::createGeomPoint(x, y, z, dir));
}

void GeomLineSegmentNode::setValue(double x1, double y1, double z1, double x2, double y2, double z2,
                                   ShapeDirection dir)
{
    setGeom(GeomBuilder::createGeomLineSegment(x1, y1, z1, x2, y2, z2, dir));
}

void GeomCircleNode::setValue(double cx, double cy, double cz, double radius, ShapeDirection dir)
{
    setGeom(GeomBuilder::createGeomCircle(cx, cy, cz, radius, dir));
}

void GeomEllipseNode::setValue(double cx, double cy, double cz, double majorRadius, double minorRadius,
                               ShapeDirection dir)
{
    setGeom(GeomBuilder::createGeomEllipse(cx, cy, cz, majorRadius, minorRadius, dir));
}

void GeomArcOfCircleNode::setValue(double cx, double cy, double cz, double radius, double first, double last,
                                   bool emulateCCW, ShapeDirection dir)
{
    setGeom(GeomBuilder::createGeomArcOfCircle(cx, cy, cz, radius, first, last, emulateCCW, dir));
}

void GeomArcOfEllipseNode::setValue(double cx, double cy, double cz, double majorRadius, double minorRadius,
                                    double first, double last, bool emulateCCW, ShapeDirection dir)
{
    setGeom(GeomBuilder::createGeomArcOfEllipse(cx, cy, cz, majorRadius, minorRadius, first, last, emulateCCW,
                                                dir));
}

void GeomArcOfHyperbolaNode::setValue(double cx, double cy, double cz, double majorRadius, double minorRadius,
                                      double first, double last, bool emulateCCW, ShapeDirection dir)
{
    setGeom(GeomBuilder::createArcOfGeomHyperbola(cx, cy, cz, majorRadius, minorRadius, first, last, emulateCCW,
                                                  dir));
}

void GeomArcOfParabolaNode::setValue(double cx, double cy, double cz, double focal, double first, double last,
                                     bool emulateCCW, ShapeDirection dir)
{
    setGeom(GeomBuilder::createArcOfGeomParabola(cx, cy, cz, focal, first, last, emulateCCW, dir));
}

// Knots are listed once each, with their repeats in multiplicities. For a non-periodic curve these
// add up to poles + degree + 1: four poles of degree 3 with knots 0 and 1 need multiplicities 4
// and 4.
void GeomBSplineCurveNode::setValue(const std::vector<Vec3d>& poles, const std::vector<double>& weights,
                                    const std::vector<double>& knots, const std::vector<int>& multiplicities,
                                    int degree, bool periodic, bool checkRational, ShapeDirection dir)
{
    setGeom(GeomBuilder::createBSplineCurve(poles, weights, knots, multiplicities, degree, periodic, checkRational,
                                            dir));
}

// No degree or knots are passed, as the number of poles fixes the degree of a Bezier curve: four
// poles make a cubic.
void GeomBezierCurveNode::setValue(const std::vector<Vec3d>& poles, const std::vector<double>& weights,
                                   ShapeDirection dir)
{
    setGeom(GeomBuilder::createBezierCurve(poles, weights, dir));
}

} // namespace qeloce
