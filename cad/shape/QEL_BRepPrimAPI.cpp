/*
 * Builds shapes for callers that hold plain numbers and wrapper pointers. A typical command fills
 * a feature object, replaces its defaults by usable arguments, executes it and returns the result
 * in a newly allocated wrapper that the caller has to delete. Booleans and sweeps can return an
 * argument itself when there is nothing to do, so a caller must compare pointers before deleting
 * both input and result. Fillets and chamfers first turn edge numbers into entries and then share
 * one path. The two tessellation settings are the only state kept between calls.
 */
#include "cad/shape/QEL_BRepPrimAPI.h"

#include "cad/features/CurvePrimitives.h"
#include "cad/features/FeatureText.h"
#include "cad/features/PartBoolean.h"
#include "cad/features/ShapeFeatures.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <algorithm>

namespace qeloce
{

// Process-wide meshing settings, stored here but not read by the commands in this file. The script
// binding reads them to keep the current value when asked for one that is not finite.
double QEL_BRepPrimAPI::theLinDeflection = 0.5;
double QEL_BRepPrimAPI::theAngDeflection = 28.65;

namespace
{

/// Copies an argument over a default when it is greater than 0.
void takePositive(double& field, double value)
{
    // Zero, negative numbers and NaN all fail this test and leave the default alone, so 0 works as
    // "not given". CmdPartBox(10, 0, -3) sets the length to 10 and keeps the default width and
    // height. The field is bound by reference, so it must be a double.
    if (value > 0)
        field = value;
}

// Allocates a wrapper for the feature's current shape without executing the feature. Ownership
// passes to the caller.
template <typename Feature>
QEL_TopoDS_Shape* wrap(const Feature& feature)
{
    return new QEL_TopoDS_Shape(feature.GetShape(), false);
}

// Executes before wrapping, because the wrapper takes the shape the feature has at that moment.
template <typename Feature>
QEL_TopoDS_Shape* run(Feature& feature)
{
    feature.Execute();
    return wrap(feature);
}

// Gives a reference in both cases, so callers need no null test. The static object keeps the
// reference valid for a null wrapper; otherwise it is valid no longer than the wrapper itself.
const TopoDS_Shape& shapeOf(QEL_TopoDS_Shape* wrapper)
{
    static const TopoDS_Shape null;
    return wrapper ? wrapper->GetShape() : null;
}

// Treats a missing wrapper and a wrapper around a null shape alike.
bool isNull(QEL_TopoDS_Shape* wrapper)
{
    return !wrapper || wrapper->IsNull();
}

// Shared by the four boolean commands. With one operand null the other is returned as the same
// pointer, not a copy; with both null the result is b, which may be a null pointer. A new wrapper
// exists only if the operation really ran.
template <typename Operation>
QEL_TopoDS_Shape* boolean(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b)
{
    if (isNull(a))
        return b;
    if (isNull(b))
        return a;
    Operation operation;
    operation.firstShape = a->GetShape();
    operation.secondShape = b->GetShape();
    return run(operation);
}

// The null test comes first, so callers can dereference the shape once this returns true.
bool canSweep(QEL_TopoDS_Shape* wrapper)
{
    return wrapper && wrapper->CanExtrude();
}

// Common end of all fillet and chamfer commands. A null wrapper becomes a null base shape and the
// feature is still executed, so the caller gets a wrapper rather than a null pointer.
template <typename Blend>
QEL_TopoDS_Shape* blend(QEL_TopoDS_Shape* shape, std::vector<EdgeEntry> entries)
{
    Blend feature;
    feature.baseShape = shapeOf(shape);
    feature.edges = std::move(entries);
    return run(feature);
}

// Pairs edges with values by position and stops at the shorter list: edges {3, 5, 8} with values
// {1, 2} give {3, 1, 1} and {5, 2, 2}, and edge 8 is left out. The value is stored twice because
// an entry has two size fields.
std::vector<EdgeEntry> perEdge(const std::vector<uint32_t>& edges, const std::vector<double>& values)
{
    std::vector<EdgeEntry> entries;
    for (size_t i = 0; i < std::min(edges.size(), values.size()); ++i)
        entries.push_back({static_cast<int32_t>(edges[i]), values[i], values[i]});
    return entries;
}

// Lets the shape pick the edges from the axis and normal, and gives all of them the same size. A
// null shape gives no entries.
std::vector<EdgeEntry> sharpEdges(QEL_TopoDS_Shape* shape, double value, const double* axis, const double* normal)
{
    std::vector<EdgeEntry> entries;
    if (!shape)
        return entries;
    for (int edge : shape->GetInvalidEdges(axis, normal))
        entries.push_back({edge, value, value});
    return entries;
}

// Keeps the requested edges that the shape itself reports, in the order requested. With reported
// edges {1, 4, 7}, a request for {4, 9} gives one entry, for 4; 9 is dropped silently. A number
// requested twice gives two entries.
std::vector<EdgeEntry> chosenSharpEdges(QEL_TopoDS_Shape* shape, double value, const std::vector<uint32_t>& edges)
{
    std::vector<EdgeEntry> entries;
    if (!shape)
        return entries;
    // Null axis and normal ask for the list without a direction from the caller. It is fetched
    // once, ahead of the loop, as it does not depend on the requested edge.
    const std::vector<int> sharp = shape->GetInvalidEdges(nullptr, nullptr);
    for (uint32_t edge : edges)
    {
        if (std::find(sharp.begin(), sharp.end(), static_cast<int>(edge)) != sharp.end())
            entries.push_back({static_cast<int32_t>(edge), value, value});
    }
    return entries;
}

// The result has as many elements as the input, with a null shape standing in for each null
// wrapper, so positions are preserved.
std::vector<TopoDS_Shape> shapesOf(const std::vector<QEL_TopoDS_Shape*>& wrappers)
{
    std::vector<TopoDS_Shape> shapes;
    shapes.reserve(wrappers.size());
    for (QEL_TopoDS_Shape* wrapper : wrappers)
        shapes.push_back(shapeOf(wrapper));
    return shapes;
}

} // namespace

// Stores both values as they are. The lower bounds are applied by the script entry, so a C++
// caller has to pass sensible numbers itself.
void QEL_BRepPrimAPI::SetTessellateDeflection(double linear, double angle)
{
    theLinDeflection = linear;
    theAngDeflection = angle;
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartBox(double x, double y, double z)
{
    PartBox box;
    takePositive(box.length, x);
    takePositive(box.width, y);
    takePositive(box.height, z);
    return run(box);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartCylinder(double radius, double height, double angle)
{
    PartCylinder cylinder;
    takePositive(cylinder.radius, radius);
    takePositive(cylinder.height, height);
    takePositive(cylinder.angle, angle);
    return run(cylinder);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartSphere(double radius, double angle1, double angle2, double angle3)
{
    PartSphere sphere;
    takePositive(sphere.radius, radius);
    takePositive(sphere.angle1, angle1);
    takePositive(sphere.angle2, angle2);
    takePositive(sphere.angle3, angle3);
    return run(sphere);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartCone(double topRadius, double baseRadius, double height, double angle)
{
    PartCone cone;
    // The top radius belongs to radius2 and the base radius to radius1, so the numbering runs
    // opposite to the parameter order.
    takePositive(cone.radius2, topRadius);
    takePositive(cone.radius1, baseRadius);
    takePositive(cone.height, height);
    takePositive(cone.angle, angle);
    return run(cone);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartTorus(double radius1, double radius2, double angle1, double angle2,
                                                double angle3)
{
    PartTorus torus;
    takePositive(torus.radius1, radius1);
    takePositive(torus.radius2, radius2);
    takePositive(torus.angle1, angle1);
    takePositive(torus.angle2, angle2);
    takePositive(torus.angle3, angle3);
    return run(torus);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartPoint(double x, double y, double z)
{
    PartVertex vertex;
    takePositive(vertex.x, x);
    takePositive(vertex.y, y);
    takePositive(vertex.z, z);
    return run(vertex);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartLine(double x1, double y1, double z1, double x2, double y2, double z2)
{
    PartLine line;
    const std::pair<double*, double> values[] = {{&line.x1, x1}, {&line.y1, y1}, {&line.z1, z1},
                                                 {&line.x2, x2}, {&line.y2, y2}, {&line.z2, z2}};
    for (const auto& [field, value] : values)
    {
        // Zero is accepted here, unlike in takePositive, because it is a normal coordinate: an end
        // point at the origin must be able to replace a default. Negative values and NaN keep the
        // default.
        if (value >= 0)
            *field = value;
    }
    return run(line);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartPlane(double length, double width)
{
    PartPlane plane;
    takePositive(plane.length, length);
    takePositive(plane.width, width);
    return run(plane);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartCircle(double radius, double angle1, double angle2)
{
    PartCircle circle;
    takePositive(circle.radius, radius);
    takePositive(circle.angle1, angle1);
    // The end angle also has an upper limit: 360 is taken, while 0 and 400 both keep the default.
    if (angle2 > 0 && angle2 <= 360)
        circle.angle2 = angle2;
    return run(circle);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartEllipse(double majorRadius, double minorRadius, double angle1,
                                                  double angle2)
{
    PartEllipse ellipse;
    takePositive(ellipse.majorRadius, majorRadius);
    takePositive(ellipse.minorRadius, minorRadius);
    takePositive(ellipse.angle1, angle1);
    // Same range for the end angle as in the circle.
    if (angle2 > 0 && angle2 <= 360)
        ellipse.angle2 = angle2;
    return run(ellipse);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartHelix(double pitch, double height, double radius, double angle,
                                                bool leftHanded, bool)
{
    PartHelix helix;
    takePositive(helix.pitch, pitch);
    takePositive(helix.height, height);
    takePositive(helix.radius, radius);
    takePositive(helix.angle, angle);
    // A flag has no "not given" value, so it always replaces the default.
    helix.leftHanded = leftHanded;
    return run(helix);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartSpiral(double growth, double rotations, double radius)
{
    PartSpiral spiral;
    takePositive(spiral.growth, growth);
    takePositive(spiral.rotations, rotations);
    takePositive(spiral.radius, radius);
    return run(spiral);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartRegularPolygon(double sides, double radius)
{
    PartRegularPolygon polygon;
    takePositive(polygon.sides, sides);
    takePositive(polygon.radius, radius);
    return run(polygon);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartPrism(double sides, double radius, double height)
{
    PartPrism prism;
    takePositive(prism.sides, sides);
    takePositive(prism.radius, radius);
    takePositive(prism.height, height);
    return run(prism);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartWedge(double xmin, double ymin, double zmin, double x2min, double z2min,
                                                double xmax, double ymax, double zmax, double x2max, double z2max)
{
    PartWedge wedge;
    // Bounds are copied without takePositive, since zero and negative positions are meaningful for
    // them. As a result no default survives, and the caller has to supply all ten.
    wedge.xmin = xmin;
    wedge.ymin = ymin;
    wedge.zmin = zmin;
    wedge.x2min = x2min;
    wedge.z2min = z2min;
    wedge.xmax = xmax;
    wedge.ymax = ymax;
    wedge.zmax = zmax;
    wedge.x2max = x2max;
    wedge.z2max = z2max;
    return run(wedge);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartEllipsoid(double radius1, double radius2, double radius3, double angle1,
                                                    double angle2, double angle3)
{
    PartEllipsoid ellipsoid;
    takePositive(ellipsoid.radius1, radius1);
    takePositive(ellipsoid.radius2, radius2);
    takePositive(ellipsoid.radius3, radius3);
    takePositive(ellipsoid.angle1, angle1);
    takePositive(ellipsoid.angle2, angle2);
    takePositive(ellipsoid.angle3, angle3);
    return run(ellipsoid);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartPolygon(const std::vector<double>& coordinates)
{
    PartPolygon polygon;
    // Three points need nine numbers, so eight or fewer cannot form a polygon. The feature is then
    // wrapped without being executed, and the caller still gets a wrapper, not a null pointer.
    if (coordinates.size() <= 8)
        return wrap(polygon);
    // Writing the bound as i + 2 skips an incomplete last point: 11 numbers give the points
    // starting at 0, 3 and 6, and the last two numbers are ignored.
    for (size_t i = 0; i + 2 < coordinates.size(); i += 3)
        polygon.points.emplace_back(coordinates[i], coordinates[i + 1], coordinates[i + 2]);
    return run(polygon);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartCut(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b)
{
    // The order of operands matters here: the first is the shape being cut and the second is the
    // tool.
    return boolean<PartCut>(a, b);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartCommon(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b)
{
    return boolean<PartCommon>(a, b);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartFuse(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b)
{
    return boolean<PartFuse>(a, b);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartSection(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b)
{
    return boolean<PartSection>(a, b);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartExtrude(QEL_TopoDS_Shape* shape, double length)
{
    // The argument itself is returned, null included, so the result may be the same object as the
    // input.
    if (!canSweep(shape))
        return shape;
    Extrusion extrusion;
    extrusion.baseShape = shape->GetShape();
    extrusion.length = length;
    return run(extrusion);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartExtrudeShape(QEL_TopoDS_Shape* shape, double length, bool useNormal,
                                                       double dx, double dy, double dz, bool makeFaces)
{
    if (!canSweep(shape))
        return shape;
    Extrusion extrusion;
    extrusion.baseShape = shape->GetShape();
    extrusion.length = length;
    // This call takes the place of Execute, which is why the result goes to wrap; run would
    // execute the feature a second time in its plain form.
    extrusion.ExtrudeShape(useNormal, dx, dy, dz, makeFaces);
    return wrap(extrusion);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartRevolve(QEL_TopoDS_Shape* shape, double x, double y, double z,
                                                  double angle)
{
    // Tested before the axis is built, so an unsuitable shape comes back without raising even if
    // the axis is zero.
    if (!canSweep(shape))
        return shape;
    Revolution revolution;
    revolution.baseShape = shape->GetShape();
    revolution.axis = gp_Dir(x, y, z); // a zero axis raises here
    revolution.angle = angle;
    return run(revolution);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartMirror(QEL_TopoDS_Shape* shape, const double* basePoint,
                                                 const double* normal)
{
    // Reads three doubles from each pointer without a null test, so both arrays must exist and be
    // that long.
    return CmdPartMirror(shape, basePoint[0], basePoint[1], basePoint[2], normal[0], normal[1], normal[2]);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartMirror(QEL_TopoDS_Shape* shape, double bx, double by, double bz, double nx,
                                                 double ny, double nz)
{
    Mirroring mirroring;
    // A null shape does not return early as in the sweeps; it is passed on as a null base shape,
    // and the normal is still checked.
    mirroring.baseShape = shapeOf(shape);
    mirroring.basePoint = gp_Pnt(bx, by, bz);
    mirroring.normal = gp_Dir(nx, ny, nz); // a zero normal raises here
    return run(mirroring);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartFillet(QEL_TopoDS_Shape* shape, const std::vector<uint32_t>& edges,
                                                 const std::vector<double>& radii)
{
    // One radius per edge. These edge numbers are used as given, without the comparison against
    // the shape's own list that the single-radius form with listed edges makes.
    return blend<Fillet>(shape, perEdge(edges, radii));
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartFillet(QEL_TopoDS_Shape* shape, double radius, const double* axis,
                                                 const double* normal)
{
    return blend<Fillet>(shape, sharpEdges(shape, radius, axis, normal));
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartFillet(QEL_TopoDS_Shape* shape, double radius,
                                                 const std::vector<uint32_t>& edges)
{
    // One radius for the listed edges, limited to those the shape reports.
    return blend<Fillet>(shape, chosenSharpEdges(shape, radius, edges));
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartChamfer(QEL_TopoDS_Shape* shape, const std::vector<uint32_t>& edges,
                                                  const std::vector<double>& distances)
{
    // As with fillets, the form with one distance per edge takes the edge numbers unfiltered.
    return blend<Chamfer>(shape, perEdge(edges, distances));
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartChamfer(QEL_TopoDS_Shape* shape, double distance, const double* axis,
                                                  const double* normal)
{
    return blend<Chamfer>(shape, sharpEdges(shape, distance, axis, normal));
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartChamfer(QEL_TopoDS_Shape* shape, double distance,
                                                  const std::vector<uint32_t>& edges)
{
    return blend<Chamfer>(shape, chosenSharpEdges(shape, distance, edges));
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CreateEdgeFromVertex(QEL_TopoDS_Shape* a, QEL_TopoDS_Shape* b)
{
    // Both ends are needed, so a missing one gives a null pointer. The face, shell and solid
    // builders below instead pass null shapes on and always return a wrapper.
    if (isNull(a) || isNull(b))
        return nullptr;
    return new QEL_TopoDS_Shape(PartFeature::MakeEdge(a->GetShape(), b->GetShape()), false);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CreateFaceFromVertex()
{
    return nullptr;
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CreateFaceFromEdge(const std::vector<QEL_TopoDS_Shape*>& edges, bool planar)
{
    // The wrappers are only read; the new face gets its own wrapper and the caller keeps ownership
    // of the edges.
    return new QEL_TopoDS_Shape(PartFeature::MakeFace(shapesOf(edges), planar), false);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CreateShellFromFace(const std::vector<QEL_TopoDS_Shape*>& faces, bool flag1,
                                                       bool flag2)
{
    return new QEL_TopoDS_Shape(PartFeature::MakeShell(shapesOf(faces), flag1, flag2), false);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CreateSolidFromShell(QEL_TopoDS_Shape* shell)
{
    return new QEL_TopoDS_Shape(PartFeature::MakeSolid(shapeOf(shell)), false);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CreateText(const std::string& text, const std::string& fontFile, double size,
                                              double height)
{
    FeatureText feature;
    // Text, font and sizes are assigned directly, so a size or height of 0 reaches the feature
    // instead of selecting a default.
    feature.text = text;
    feature.fontFile = fontFile;
    feature.size = size;
    feature.height = height;
    return run(feature);
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartRuledSurface()
{
    return nullptr;
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartSweep()
{
    return nullptr;
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartOffset()
{
    return nullptr;
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartOffset2D()
{
    return nullptr;
}

QEL_TopoDS_Shape* QEL_BRepPrimAPI::CmdPartThickness()
{
    return nullptr;
}

} // namespace qeloce
