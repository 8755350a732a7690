/*
 * Moves, measures, meshes and queries one Open CASCADE shape held by value. The transforms build a
 * new shape and assign it back as their last step, so a Standard_Failure leaves the old one in
 * place. Meshing stores triangulations on the faces, with deflections taken from the shape's own
 * bounds, so it has to run before mesh data are computed. The edge and face queries work on
 * indexed sub-shape maps and change nothing.
 */
#include "cad/shape/QEL_TopoDS_Shape.h"

#include "cad/scene/ObjectLifetime.h"
#include "cad/shape/QEL_BRepPrimAPI.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_GTransform.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Trsf.hxx>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace qeloce
{
namespace
{

constexpr double kShapePi = 3.141592653589793;

// Angle lies between 0 and pi, so the second test accepts opposite directions as well; the
// tolerance is 1e-12 radians.
bool parallel(const gp_Dir& a, const gp_Dir& b)
{
    const double angle = a.Angle(b);
    return angle <= 1e-12 || kShapePi - angle <= 1e-12;
}

} // namespace

QEL_TopoDS_Shape::QEL_TopoDS_Shape(const TopoDS_Shape& shape, bool meshBacked) : meshBacked(meshBacked), shape(shape)
{
}

QEL_TopoDS_Shape::QEL_TopoDS_Shape(const QEL_TopoDS_Shape& other)
    : tessellated(other.tessellated), meshBacked(other.meshBacked), shape(other.shape), meshData(other.meshData)
{
}

QEL_TopoDS_Shape::~QEL_TopoDS_Shape() { notifyObjectGone(this); }

int QEL_TopoDS_Shape::ShapeType() const
{
    return shape.IsNull() ? -1 : static_cast<int>(shape.ShapeType());
}

// With copy set to false a rigid move goes into the shape's location, and the geometry stays
// shared with other holders of the topology.
void QEL_TopoDS_Shape::Translate(double x, double y, double z)
{
    try
    {
        gp_Trsf move;
        move.SetTranslation(gp_Vec(x, y, z));
        shape = BRepBuilderAPI_Transform(shape, move, false).Shape();
    }
    catch (const Standard_Failure&)
    {
    }
}

void QEL_TopoDS_Shape::Rotate(double ax, double ay, double az)
{
    try
    {
        gp_Trsf turn;
        const std::pair<double, gp_Ax1> steps[] = {{ax, gp::OX()}, {ay, gp::OY()}, {az, gp::OZ()}};
        for (const auto& [degrees, axis] : steps)
        {
            if (degrees == 0)
                continue;
            gp_Trsf step;
            step.SetRotation(axis, degrees / 180.0 * kShapePi);
            // Order matters: with 90 about X and 90 about Z, the point (0,1,0) goes to (0,0,1) and
            // stays there, whereas Z before X would give (-1,0,0).
            turn = step * turn; // later rotations apply after earlier ones
        }
        shape = BRepBuilderAPI_Transform(shape, turn, false).Shape();
    }
    catch (const Standard_Failure&)
    {
    }
}

// A gp_Trsf holds just one uniform factor, so different factors per axis need the general
// gp_GTrsf, whose builder converts the geometry to NURBS. Negative factors pass the test and
// mirror the shape.
void QEL_TopoDS_Shape::Scale(double sx, double sy, double sz)
{
    if (std::fabs(sx) <= DBL_MIN || std::fabs(sy) <= DBL_MIN || std::fabs(sz) <= DBL_MIN)
        return;
    try
    {
        gp_GTrsf scale;
        scale.SetVectorialPart(gp_Mat(sx, 0, 0, 0, sy, 0, 0, 0, sz));
        scale.SetTranslationPart(gp_XYZ(0, 0, 0));
        // Setting the parts by hand does not classify the transformation; SetForm derives its form
        // from the matrix.
        scale.SetForm();
        shape = BRepBuilderAPI_GTransform(shape, scale, false).Shape();
    }
    catch (const Standard_Failure&)
    {
    }
}

void QEL_TopoDS_Shape::setMatrix(const Matrix& matrix)
{
    try
    {
        const double* m = matrix.m;
        gp_Trsf placement;
        // SetValues takes three rows of four, so the column-major array is read with a step of 4:
        // m[0], m[4], m[8], then m[12] as the X translation. The bottom row (m[3], m[7], m[11],
        // m[15]) is ignored.
        placement.SetValues(m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14]);
        // The old location is stripped first; otherwise the new matrix would be combined with it
        // instead of replacing it.
        TopoDS_Shape unplaced = shape.Located(TopLoc_Location());
        shape = BRepBuilderAPI_Transform(unplaced, placement, false).Shape();
    }
    catch (const Standard_Failure&)
    {
    }
}

Matrix QEL_TopoDS_Shape::getMatrix() const
{
    const gp_Trsf t = shape.Location().Transformation();
    // HVectorialPart leaves out the scale factor, which is why each entry is multiplied by s
    // below.
    const gp_Mat r = t.HVectorialPart();
    const double s = t.ScaleFactor();
    const gp_XYZ d = t.TranslationPart();
    Matrix result;
    result.set(r(1, 1) * s, r(1, 2) * s, r(1, 3) * s, d.X(), r(2, 1) * s, r(2, 2) * s, r(2, 3) * s, d.Y(),
               r(3, 1) * s, r(3, 2) * s, r(3, 3) * s, d.Z(), 0, 0, 0, 1);
    return result;
}

const char* QEL_TopoDS_Shape::WriteBRep()
{
    std::ostringstream out;
    BRepTools::Write(shape, out);
    // Kept in a member because the returned pointer refers to this string's buffer.
    brepText = out.str();
    return brepText.c_str();
}

void QEL_TopoDS_Shape::GetBndBox(double& xmin, double& ymin, double& zmin, double& xmax, double& ymax,
                                 double& zmax) const
{
    Bnd_Box box;
    if (!shape.IsNull())
        BRepBndLib::Add(shape, box, true);
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax); // raises "Bnd_Box is void"
}

void QEL_TopoDS_Shape::TessellationDeflections(const TopoDS_Shape& shape, double& linear, double& angular)
{
    Bnd_Box box;
    // Existing triangulations are left out and the tolerance gap is cleared, so that meshing again
    // does not depend on an earlier mesh.
    BRepBndLib::Add(shape, box, false);
    box.SetGap(0.0);
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    // The mean extent divided by 100, times the factor: bounds of 100 x 200 x 300 give 600 / 300 =
    // 2 times theLinDeflection. The angular factor is in degrees.
    linear = ((xmax - xmin) + (ymax - ymin) + (zmax - zmin)) / 300.0 * QEL_BRepPrimAPI::theLinDeflection;
    angular = QEL_BRepPrimAPI::theAngDeflection / 180.0 * kShapePi;
}

bool QEL_TopoDS_Shape::Tessellate()
{
    if (shape.IsNull())
        return false;
    // Bounds that are void raise in TessellationDeflections and end in the handler below, with the
    // flag left as it was.
    try
    {
        double linear = 0.0, angular = 0.0;
        TessellationDeflections(shape, linear, angular);
        // A shape of no extent (a lone vertex) has nothing to mesh, and the
        // mesher refuses a zero deflection.
        if (linear > 0.0)
            BRepMesh_IncrementalMesh(shape, linear, false, angular, false);
        tessellated = true;
        return true;
    }
    catch (...)
    {
        std::puts("Cannot compute view provider for the shape");
        return false;
    }
}

int QEL_TopoDS_Shape::GetEdgeCount() const
{
    TopTools_IndexedMapOfShape edges;
    // The map holds an edge shared by two faces once, so a box gives 12 and not 24.
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);
    return edges.Extent();
}

bool QEL_TopoDS_Shape::CanExtrude() const
{
    if (shape.IsNull())
        return false;
    switch (shape.ShapeType())
    {
    case TopAbs_COMPOUND:
        // The explorer searches at every depth, so a solid nested in an inner compound also rules
        // the shape out.
        return !TopExp_Explorer(shape, TopAbs_SOLID).More() && !TopExp_Explorer(shape, TopAbs_COMPSOLID).More();
    case TopAbs_COMPSOLID:
    case TopAbs_SOLID:
        return false;
    default:
        return true;
    }
}

std::vector<int> QEL_TopoDS_Shape::GetInvalidEdges(const double* axis, const double* normal) const
{
    std::vector<int> result;
    if (shape.IsNull())
        return result;
    TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
    TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
    TopTools_IndexedMapOfShape edges;
    TopExp::MapShapes(shape, TopAbs_EDGE, edges);

    // The filter needs both pointers. An axis with one or two components equal to 1, such as
    // (0,0,1), selects edges parallel to it; (0,0,0) selects edges next to a plane face whose
    // normal is parallel to the given one; (1,1,1) filters nothing.
    enum class Filter { All, Axis, Normal } filter = Filter::All;
    gp_Dir direction;
    if (axis && normal)
    {
        const int ones = (axis[0] == 1) + (axis[1] == 1) + (axis[2] == 1);
        if (ones > 0 && ones < 3)
        {
            filter = Filter::Axis;
            direction = gp_Dir(axis[0], axis[1], axis[2]);
        }
        else if (ones == 0)
        {
            filter = Filter::Normal;
            direction = gp_Dir(normal[0], normal[1], normal[2]);
        }
    }
    for (int i = 1; i <= edgeFaces.Extent(); ++i)
    {
        const TopTools_ListOfShape& faces = edgeFaces(i);
        // Continuity is defined between two faces, so free edges and edges where more than two
        // faces meet are passed over.
        if (faces.Extent() != 2)
            continue;
        const TopoDS_Edge& edge = TopoDS::Edge(edgeFaces.FindKey(i));
        const TopoDS_Face& f1 = TopoDS::Face(faces.First());
        const TopoDS_Face& f2 = TopoDS::Face(faces.Last());
        // C0 means the faces meet without a smooth transition; it is also the answer when no
        // continuity is recorded on the edge.
        if (BRep_Tool::Continuity(edge, f1, f2) != GeomAbs_C0)
            continue;
        bool listed = true;
        if (filter == Filter::Axis)
            listed = IsEdgeParallelToAxis(edge, direction);
        else if (filter == Filter::Normal)
            listed = IsFaceNormalToAxis(f1, direction) || IsFaceNormalToAxis(f2, direction);
        // The number comes from the plain edge map, the same one GetEdgeCount builds, and not from
        // the loop counter over the ancestor map.
        if (listed)
            result.push_back(edges.FindIndex(edge));
    }
    return result;
}

bool QEL_TopoDS_Shape::IsEdgeParallelToAxis(const TopoDS_Shape& shape, const gp_Dir& direction)
{
    const TopoDS_Edge& edge = TopoDS::Edge(shape);
    if (BRepAdaptor_Curve(edge).GetType() != GeomAbs_Line)
        return false;
    double first = 0, last = 0;
    // Curve returns the geometry with the edge's location applied, so the direction compares in
    // the shape's space. A line wrapped in a trimmed curve fails the cast and counts as not
    // parallel.
    const Handle(Geom_Line) line = Handle(Geom_Line)::DownCast(BRep_Tool::Curve(edge, first, last));
    return !line.IsNull() && parallel(line->Position().Direction(), direction);
}

// The face's orientation plays no part: the plane's own axis is compared, and either sense of it
// matches.
bool QEL_TopoDS_Shape::IsFaceNormalToAxis(const TopoDS_Shape& shape, const gp_Dir& direction)
{
    const TopoDS_Face& face = TopoDS::Face(shape);
    if (BRepAdaptor_Surface(face, true).GetType() != GeomAbs_Plane)
        return false;
    const Handle(Geom_Plane) plane = Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(face));
    return !plane.IsNull() && parallel(plane->Axis().Direction(), direction);
}

} // namespace qeloce
