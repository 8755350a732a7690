/*
 * Derives a new shape from baseShape by sweeping, revolving, mirroring or blending edges. The
 * caller sets baseShape and the parameters, runs the operation and reads the result. Apart from
 * the mirroring, the operations catch OpenCASCADE failures, print a message to standard output and
 * hand back baseShape, so a caller can't tell failure from the result being non-null. Fillet and
 * chamfer address edges by number in the edge map of baseShape, so the numbers hold only for that
 * very shape.
 */
#include "cad/features/ShapeFeatures.h"

#include "cad/features/FaceMaker.h"

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepFilletAPI_MakeChamfer.hxx>
#include <BRepFilletAPI_MakeFillet.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <optional>

namespace qeloce
{
namespace
{

const char* const kNoPlane = "Can't find normal direction, because the shape is not on a plane.";

/// The normal of the plane the shape lies in, if it lies in one.
std::optional<gp_Dir> planeNormal(const TopoDS_Shape& shape)
{
    // The tolerance of -1 makes the finder use the tolerances stored in the shape. Asking for
    // planes only is what makes the Plane() call below valid; open outlines are accepted too.
    BRepLib_FindSurface finder(shape, -1, true, false);
    if (!finder.Found())
        return std::nullopt;
    return GeomAdaptor_Surface(finder.Surface()).Plane().Axis().Direction();
}

/// Adds the entries whose edge number lies inside the edge map; others are skipped.
template <typename AddEdge>
void addEdges(const TopoDS_Shape& shape, const std::vector<EdgeEntry>& entries, AddEdge add)
{
    // The map holds each distinct edge once, numbered from 1, so an edge shared by two faces has
    // one number. A box has 12 edges: entries 0 and 13 are skipped, 1 to 12 are passed on.
    TopTools_IndexedMapOfShape edgeMap;
    TopExp::MapShapes(shape, TopAbs_EDGE, edgeMap);
    for (const EdgeEntry& entry : entries)
    {
        if (entry.edgeNumber <= 0 || entry.edgeNumber > edgeMap.Extent())
            continue;
        add(entry, TopoDS::Edge(edgeMap(entry.edgeNumber)));
    }
}

/// The sweeps and blends of OpenCASCADE dereference a null source shape; this
/// turns it into the failure those features already handle.
void requireShape(const TopoDS_Shape& shape)
{
    // Throwing Standard_Failure leads into the catch blocks of the callers, which then return
    // baseShape.
    if (shape.IsNull())
        throw Standard_Failure("the source shape is null");
}

} // namespace

void Extrusion::Execute()
{
    try
    {
        // This lookup also acts as the planarity test for shapes with faces; a shape that lies in
        // no plane is returned unswept.
        std::optional<gp_Dir> normal = planeNormal(baseShape);
        if (!normal)
        {
            std::puts(kNoPlane);
            resultShape = baseShape;
            return;
        }
        gp_Dir n = *normal;
        TopExp_Explorer faces(baseShape, TopAbs_FACE);
        if (faces.More())
        {
            const TopoDS_Face& face = TopoDS::Face(faces.Current());
            // The adaptor gives the plane of the underlying surface without regard to the face's
            // orientation, so a reversed face needs its normal flipped to point outward.
            n = BRepAdaptor_Surface(face, true).Plane().Axis().Direction();
            if (face.Orientation() == TopAbs_REVERSED)
                n.Reverse();
        }
        // The vector has the size and sign of length, so a negative length sweeps against the
        // normal.
        BRepPrimAPI_MakePrism prism(baseShape, gp_Vec(n) * length, false, true);
        if (prism.IsDone())
        {
            resultShape = prism.Shape();
        }
        else
        {
            std::fputs("extrude failed", stdout);
            resultShape = baseShape;
        }
    }
    catch (const Standard_Failure&)
    {
        std::fputs("extrude error!", stdout);
        resultShape = baseShape;
    }
}

void Extrusion::ExtrudeShape(bool useNormal, double dx, double dy, double dz, bool makeFaces)
{
    try
    {
        // Only the direction of (dx, dy, dz) counts: (0, 0, 2) with length 3 sweeps by (0, 0, 3).
        // The zero test comes before useNormal is looked at, so a zero vector fails even when the
        // normal would replace it.
        const double norm = std::sqrt(dx * dx + dy * dy + dz * dz);
        if (norm <= DBL_MIN)
            throw Standard_Failure("extrusion direction has zero length");
        gp_Dir direction(dx / norm, dy / norm, dz / norm);
        if (useNormal)
        {
            std::optional<gp_Dir> normal = planeNormal(baseShape);
            if (!normal)
            {
                std::puts(kNoPlane);
                resultShape = baseShape;
                return;
            }
            // Here the normal comes from the plane finder alone; unlike Execute(), face
            // orientation plays no part.
            direction = *normal;
        }
        const gp_Vec sweep = gp_Vec(direction) * length;
        // A shape that already contains a face is swept as it is.
        if (makeFaces && !TopExp_Explorer(baseShape, TopAbs_FACE).More())
        {
            FaceMaker maker;
            if (baseShape.ShapeType() == TopAbs_COMPOUND)
                maker.UseCompound(TopoDS::Compound(baseShape));
            else
                maker.AddShape(baseShape);
            maker.Build();
            // This overwrites the input, so if the sweep below fails, the fallback result is the
            // shape with faces and not the original outline.
            baseShape = maker.Shape();
        }
        // Checked after the face making so that one test covers both the caller's shape and the
        // face maker's output.
        requireShape(baseShape);
        resultShape = BRepPrimAPI_MakePrism(baseShape, sweep, false, true).Shape();
    }
    catch (const Standard_Failure&)
    {
        std::fputs("ExtrudeShape error!", stdout);
        resultShape = baseShape;
    }
}

void Revolution::Execute()
{
    try
    {
        const double radiansAngle = angle * 3.141592653589793 / 180.0;
        // The limit applies to the converted angle in radians; negative angles pass and turn the
        // other way.
        if (std::fabs(radiansAngle) < 1e-12)
        {
            std::fputs("invalid angle", stdout);
            resultShape = baseShape;
            return;
        }
        requireShape(baseShape);
        BRepPrimAPI_MakeRevol revolve(baseShape, gp_Ax1(gp::Origin(), axis), radiansAngle, false);
        resultShape = revolve.IsDone() ? revolve.Shape() : baseShape;
    }
    catch (const Standard_Failure&)
    {
        std::fputs("revolve error!", stdout);
        resultShape = baseShape;
    }
}

void Mirroring::Execute()
{
    gp_Trsf mirror;
    // SetMirror with a gp_Ax2 reflects in the plane across its main direction. With the default
    // point and normal, (1, 2, 3) becomes (1, 2, -3).
    mirror.SetMirror(gp_Ax2(basePoint, normal));
    resultShape = BRepBuilderAPI_Transform(baseShape, mirror, false).Shape();
}

void Fillet::Execute()
{
    try
    {
        if (!edges.empty())
        {
            requireShape(baseShape);
            BRepFilletAPI_MakeFillet fillet(baseShape, ChFi3d_Rational);
            // Each entry gives the radius at the two ends of its edge, so equal values make a
            // constant fillet.
            addEdges(baseShape, edges, [&](const EdgeEntry& entry, const TopoDS_Edge& edge) {
                fillet.Add(entry.value1, entry.value2, edge);
            });
            resultShape = fillet.Shape();
        }
        // With an empty edge list nothing has been built, and a fresh object reaches this fallback
        // with a null result.
        if (resultShape.IsNull())
        {
            std::puts("Resulting shape is null!");
            resultShape = baseShape;
        }
    }
    catch (const Standard_Failure&)
    {
        std::puts("Error, please check the edges and radius!");
        resultShape = baseShape;
    }
}

void Chamfer::Execute()
{
    try
    {
        if (!edges.empty())
        {
            requireShape(baseShape);
            BRepFilletAPI_MakeChamfer chamfer(baseShape);
            // A chamfer with two distances needs a face to say which side gets the first one. The
            // map lists the faces around each edge, and the first listed is taken: values 1 and 2
            // cut back 1 on that face and 2 on the other.
            TopTools_IndexedDataMapOfShapeListOfShape edgeFaces;
            TopExp::MapShapesAndAncestors(baseShape, TopAbs_EDGE, TopAbs_FACE, edgeFaces);
            addEdges(baseShape, edges, [&](const EdgeEntry& entry, const TopoDS_Edge& edge) {
                const TopoDS_Face& face = TopoDS::Face(edgeFaces.FindFromKey(edge).First());
                chamfer.Add(entry.value1, entry.value2, edge, face);
            });
            resultShape = chamfer.Shape();
        }
        if (resultShape.IsNull())
        {
            std::puts("Resulting shape is null!");
            resultShape = baseShape;
        }
    }
    catch (const Standard_Failure&)
    {
        std::puts("Error, please check the edges and distances!");
        resultShape = baseShape;
    }
}

} // namespace qeloce
