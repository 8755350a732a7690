#include "cad/features/FaceMaker.h"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepLib_FindSurface.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomAdaptor_Surface.hxx>
#include <Geom_Plane.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qeloce
{
namespace
{

struct FaceRecord
{
    gp_Pln plane;
    Handle(Geom_Plane) surface;
    TopoDS_Face face;
};

/// Square of the diagonal of the wire's bounding box; 0 for an empty box.
double wireSize(const TopoDS_Wire& wire)
{
    Bnd_Box box;
    BRepBndLib::Add(wire, box, true);
    box.SetGap(0.0);
    if (box.IsVoid())
        return 0.0;
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    return (xmax - xmin) * (xmax - xmin) + (ymax - ymin) * (ymax - ymin) + (zmax - zmin) * (zmax - zmin);
}

/// +1 when the wire runs as an outer boundary of a face on the plane, -1
/// otherwise, from the face OpenCASCADE makes on the wire's own plane: the
/// wire's orientation in that face against the face normal's side of the plane.
int wireOrientationByFace(const TopoDS_Wire& wire, const gp_Pln& plane)
{
    TopoDS_Face face = BRepBuilderAPI_MakeFace(wire, true).Face();
    const gp_Dir faceNormal = BRepAdaptor_Surface(face, true).Plane().Axis().Direction();
    const gp_Dir planeNormal = plane.Axis().Direction();
    TopoDS_Iterator firstChild(face, false);
    const bool sameOrientation = firstChild.More() && firstChild.Value().Orientation() == wire.Orientation();
    const bool sameSide = faceNormal.Dot(planeNormal) > 0;
    return sameOrientation == sameSide ? 1 : -1;
}

/// Twice the vector area the wire encloses, the integral of p x dp along its
/// edges as they run in the wire (p taken from origin). Each edge's parameter
/// range is split into pieces integrated by five-point Gauss-Legendre, exact
/// for straight edges and Bezier arcs and close for any other smooth curve.
gp_Vec wireDoubleArea(const TopoDS_Wire& wire, const gp_XYZ& origin)
{
    static const double kNodes[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                      0.9061798459386640};
    static const double kWeights[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                       0.4786286704993665, 0.2369268850561891};
    gp_XYZ sum(0, 0, 0);
    for (TopExp_Explorer it(wire, TopAbs_EDGE); it.More(); it.Next())
    {
        const TopoDS_Edge& edge = TopoDS::Edge(it.Current());
        if (BRep_Tool::Degenerated(edge))
            continue;
        BRepAdaptor_Curve curve(edge);
        const double first = curve.FirstParameter(), last = curve.LastParameter();
        const bool straight = curve.GetType() == GeomAbs_Line;
        const int pieces = straight ? 1 : std::max(curve.NbIntervals(GeomAbs_C2), 1) * 8;
        const double step = (last - first) / pieces;
        gp_XYZ edgeSum(0, 0, 0);
        for (int k = 0; k < pieces; ++k)
        {
            const double middle = first + (k + 0.5) * step;
            for (int g = 0; g < 5; ++g)
            {
                gp_Pnt p;
                gp_Vec d;
                curve.D1(middle + 0.5 * step * kNodes[g], p, d);
                edgeSum += (p.XYZ() - origin).Crossed(d.XYZ()) * (0.5 * step * kWeights[g]);
            }
        }
        if (edge.Orientation() == TopAbs_REVERSED)
            sum -= edgeSum;
        else
            sum += edgeSum;
    }
    return gp_Vec(sum);
}

/// +1 when the wire runs as an outer boundary of a face on the plane (counter-
/// clockwise about the plane's normal), -1 otherwise. The sign of the enclosed
/// area answers it; a wire that encloses next to no area is left to the face
/// test, which also raises OpenCASCADE's failure where no face can be made.
int wireOrientation(const TopoDS_Wire& wire, const gp_Pln& plane, double size)
{
    const double along = wireDoubleArea(wire, plane.Location().XYZ()).Dot(gp_Vec(plane.Axis().Direction()));
    if (std::abs(along) <= 1e-9 * size)
        return wireOrientationByFace(wire, plane);
    return along > 0 ? 1 : -1;
}

} // namespace

void FaceMaker::AddWire(const TopoDS_Wire& wire)
{
    AddShape(wire);
}

void FaceMaker::AddShape(const TopoDS_Shape& shape)
{
    switch (shape.ShapeType())
    {
    case TopAbs_EDGE:
        wires.push_back(BRepBuilderAPI_MakeWire(TopoDS::Edge(shape)).Wire());
        break;
    case TopAbs_WIRE:
        wires.push_back(TopoDS::Wire(shape));
        break;
    case TopAbs_COMPOUND:
        break;
    default:
        std::fputs("Shape must be a wire, edge or compound. Something else was supplied.", stdout);
        break;
    }
}

void FaceMaker::UseCompound(const TopoDS_Compound& compound)
{
    for (TopoDS_Iterator it(compound, true, true); it.More(); it.Next())
        AddShape(it.Value());
}

void FaceMaker::Build(const Message_ProgressRange&)
{
    NotDone();
    faces.clear();
    myGenerated.Clear();
    buildFaces();
    TopoDS_Compound compound;
    BRep_Builder builder;
    builder.MakeCompound(compound);
    for (const TopoDS_Shape& face : faces)
        builder.Add(compound, face);
    myShape = compound;
    Done();
}

void FaceMaker::buildFaces()
{
    if (wires.empty())
        return;
    for (const TopoDS_Wire& wire : wires)
    {
        if (!BRep_Tool::IsClosed(wire))
        {
            std::puts("wire is not closed");
            return;
        }
    }

    TopoDS_Compound all;
    BRep_Builder builder;
    builder.MakeCompound(all);
    for (const TopoDS_Wire& wire : wires)
        builder.Add(all, wire);
    BRepLib_FindSurface finder(all, -1, true, false);
    if (!finder.Found())
    {
        std::fputs("wires are not coplanar", stdout);
        return;
    }
    const gp_Pln plane = GeomAdaptor_Surface(finder.Surface()).Plane();

    std::vector<std::pair<double, TopoDS_Wire>> sized;
    sized.reserve(wires.size());
    for (const TopoDS_Wire& wire : wires)
        sized.emplace_back(wireSize(wire), wire);
    std::stable_sort(sized.begin(), sized.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = 0; i < sized.size(); ++i)
        wires[i] = sized[i].second;

    std::vector<FaceRecord> records;
    for (const auto& [size, wire] : sized)
    {
        TopExp_Explorer vertices(wire, TopAbs_VERTEX);
        const gp_Pnt first = BRep_Tool::Pnt(TopoDS::Vertex(vertices.Current()));
        bool isHole = false;
        for (FaceRecord& record : records)
        {
            GeomAPI_ProjectPointOnSurf projection(first, record.surface);
            double u = 0, v = 0;
            projection.LowerDistanceParameters(u, v);
            BRepClass_FaceClassifier classifier(record.face, gp_Pnt2d(u, v), 1e-7);
            const TopAbs_State state = classifier.State();
            if (state == TopAbs_IN || state == TopAbs_ON)
            {
                TopoDS_Wire hole = wire;
                if (wireOrientation(wire, plane, size) == 1)
                    hole.Reverse();
                builder.Add(record.face, hole);
                isHole = true;
                break;
            }
        }
        if (isHole)
            continue;
        FaceRecord record;
        record.plane = plane;
        TopoDS_Wire outer = wire;
        if (wireOrientation(wire, plane, size) == -1)
            outer.Reverse();
        record.surface = new Geom_Plane(plane);
        builder.MakeFace(record.face, record.surface, 1e-7);
        builder.Add(record.face, outer);
        records.push_back(record);
    }
    for (const FaceRecord& record : records)
        faces.push_back(record.face);
}

} // namespace qeloce
