/*
 * Turns a CAD shape, a set of STL facets or ready arrays into one flat vertex array with index
 * lists and, for shapes and facets, a bounding box. A shape takes one of three paths, by whether
 * it holds faces, only edges or only vertices. Faces go through VisitTriangles, which fills in
 * missing normals and hands nodes and triangles to a visitor; the builder here writes them into
 * the mesh data. The triangulations and edge polygons must already be on the shape, since nothing
 * here meshes it. The current colour is copied into each vertex built from a shape or facets, so
 * it has to be set first.
 */
#include "cad/shape/QEL_MeshData.h"

#include "cad/shape/QEL_TopoDS_Shape.h"

#include <BRepBndLib.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomLib.hxx>
#include <Geom_Surface.hxx>
#include <Poly.hxx>
#include <Poly_Connect.hxx>
#include <Poly_Polygon3D.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>

namespace qeloce
{
namespace
{

// Compared with squared lengths, so it stands for a distance of 1e-7 without taking a square root.
constexpr double kSquareConfusion = 1e-7 * 1e-7;

} // namespace

// Affects only vertices built afterwards; those already in the array keep the colour they were
// written with.
void QEL_MeshData::SetColor(float r, float g, float b, float a)
{
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void QEL_MeshData::GetColor(float& r, float& g, float& b, float& a) const
{
    r = color[0];
    g = color[1];
    b = color[2];
    a = color[3];
}

// Rewrites the colour in place, without recomputing geometry. It expects the ten-value layout of
// the face and STL paths, where colour sits at offsets 6 to 9. The bound admits whole records
// only: with 20 values k takes 0 and 1, and an empty array is left alone.
void QEL_MeshData::UpdateColor(float r, float g, float b, float a)
{
    SetColor(r, g, b, a);
    for (size_t k = 0; 10 * k + 9 < vertices.size(); ++k)
    {
        for (int i = 0; i < 4; ++i)
            vertices[10 * k + 6 + i] = color[i];
    }
}

// The order of calls is the order of the values within a vertex, so it must match what the Compute
// methods write.
void QEL_MeshData::AddElement(const VertexFormat::Element& element)
{
    vertexElements.push_back(element);
}

void QEL_MeshData::appendColor()
{
    for (float c : color)
        vertices.push_back(c);
}

// Looks for the highest kind of geometry present and meshes only that: a solid gives triangles and
// no separate edge lines, and loose edges next to a face are not drawn.
void QEL_MeshData::ComputeMesh(QEL_TopoDS_Shape* shape)
{
    const TopoDS_Shape& topology = shape->GetShape();
    TopTools_IndexedMapOfShape faces;
    // The map holds each shared face once, so a face between two solids is not emitted twice.
    TopExp::MapShapes(topology, TopAbs_FACE, faces);
    AddElement({VertexFormat::POSITION, 3});
    if (faces.Extent() > 0)
    {
        primitiveType = 4;
        AddElement({VertexFormat::NORMAL, 3});
        AddElement({VertexFormat::COLOR, 4});
        ComputeTriangles(faces);
    }
    else
    {
        TopTools_IndexedMapOfShape edges;
        TopExp::MapShapes(topology, TopAbs_EDGE, edges);
        if (edges.Extent() > 0)
        {
            primitiveType = 3;
            AddElement({VertexFormat::COLOR, 4});
            ComputeLines(edges);
        }
        else
        {
            TopTools_IndexedMapOfShape points;
            TopExp::MapShapes(topology, TopAbs_VERTEX, points);
            if (points.Extent() > 0)
            {
                primitiveType = 0;
                AddElement({VertexFormat::COLOR, 4});
                ComputePoints(points);
            }
        }
    }
    // A null shape yields empty maps above, so it ends here with no vertices and its box
    // untouched.
    if (topology.IsNull())
        return;
    Bnd_Box bounds;
    // The last argument lets existing triangulations supply the extents instead of the exact
    // geometry.
    BRepBndLib::Add(topology, bounds, true);
    // Reading the limits of a void box raises, so this test must come before Get.
    if (bounds.IsVoid())
        return;
    double xmin, ymin, zmin, xmax, ymax, zmax;
    bounds.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    box.set(static_cast<float>(xmin), static_cast<float>(ymin), static_cast<float>(zmin), static_cast<float>(xmax),
            static_cast<float>(ymax), static_cast<float>(zmax));
}

namespace
{

/// Writes the walked triangulations into mesh data: ten values per node (position,
/// normal, colour) and one index list.
class MeshDataBuilder final : public TriangulationVisitor
{
public:
    // Keeps a reference, so the mesh data must outlive the builder. Its parts list must hold an
    // entry before begin is called.
    explicit MeshDataBuilder(QEL_MeshData& data) : _data(data) {}

    void begin(size_t nodeCount, size_t triangleCount) override
    {
        // Sized once up front: growing the arrays node by node copies them over
        // and over, which dominates large meshes.
        _data.vertices.resize(nodeCount * 10);
        // An upper bound: degenerate triangles are counted here but dropped during the walk, so
        // the list may end up shorter.
        _data.parts.back().reserve(triangleCount * 3);
        _out = _data.vertices.data();
        _data.vertexCount = static_cast<uint32_t>(nodeCount);
    }
    void node(const gp_Pnt& point, const gp_Dir& normal) override
    {
        const float* c = _data.color;
        const double values[10] = {point.X(),  point.Y(),  point.Z(), normal.X(), normal.Y(),
                                   normal.Z(), c[0],       c[1],      c[2],       c[3]};
        std::copy(values, values + 10, _out);
        _out += 10;
    }
    void triangle(uint32_t a, uint32_t b, uint32_t c) override
    {
        std::vector<uint32_t>& part = _data.parts.back();
        part.push_back(a);
        part.push_back(b);
        part.push_back(c);
    }

private:
    QEL_MeshData& _data;
    // Where the next node is written. It stays valid because the vertex array is not resized after
    // begin.
    double* _out = nullptr;
};

} // namespace

void QEL_MeshData::ComputeTriangles(const TopTools_IndexedMapOfShape& faces)
{
    vertexCount = 0;
    vertices.clear();
    // The one index list must exist before the walk, because the builder appends to the last part.
    parts.assign(1, {});
    partStartVertices.push_back(0);
    MeshDataBuilder builder(*this);
    VisitTriangles(faces, builder);
}

// Walks the faces twice, first to total the sizes for begin, then to deliver each face's nodes
// followed by its triangles. Both passes skip faces without a triangulation, so the totals agree
// with the nodes delivered. Nodes are not merged between faces, which lets two faces keep
// different normals along a common edge.
void QEL_MeshData::VisitTriangles(const TopTools_IndexedMapOfShape& faces, TriangulationVisitor& visitor)
{
    size_t nodeTotal = 0;
    size_t triangleTotal = 0;
    for (int f = 1; f <= faces.Extent(); ++f)
    {
        TopLoc_Location location;
        const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(TopoDS::Face(faces(f)), location);
        if (triangulation.IsNull())
            continue;
        nodeTotal += static_cast<size_t>(triangulation->NbNodes());
        triangleTotal += static_cast<size_t>(triangulation->NbTriangles());
    }
    visitor.begin(nodeTotal, triangleTotal);
    uint32_t firstNode = 0;
    for (int f = 1; f <= faces.Extent(); ++f)
    {
        const TopoDS_Face& face = TopoDS::Face(faces(f));
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
        if (triangulation.IsNull())
            continue;
        const gp_Trsf transform = location.Transformation();
        // A negative determinant means the placement contains a reflection, which turns the
        // winding of triangles around.
        const bool mirrors = transform.VectorialPart().Determinant() < 0;
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        const bool placed = !location.IsIdentity();
        // Must run before the nodes are read. It stores the normals in the triangulation itself,
        // so the shape is modified and a later walk finds them ready.
        ComputeNormals(face, triangulation);

        const int nodeCount = triangulation->NbNodes();
        for (int n = 1; n <= nodeCount; ++n)
        {
            gp_Pnt point = triangulation->Node(n);
            gp_Vec3f stored;
            triangulation->Normal(n, stored);
            gp_Dir normal(stored.x(), stored.y(), stored.z()); // a zero normal raises here
            // Stored normals ignore the face's orientation and placement, since faces that differ
            // in both can share one triangulation. Both are therefore applied to this local copy.
            if (reversed)
                normal.Reverse();
            if (placed)
            {
                point.Transform(transform);
                normal.Transform(transform);
            }
            visitor.node(point, normal);
        }
        for (int t = 1; t <= triangulation->NbTriangles(); ++t)
        {
            int a, b, c;
            triangulation->Triangle(t).Get(a, b, c);
            // Reversal and reflection each flip the winding, so the swap is needed when exactly
            // one applies. A reversed face in a mirrored placement keeps its order, as the two
            // cancel out.
            if (mirrors != reversed)
                std::swap(b, c);
            const gp_Pnt p1 = triangulation->Node(a);
            const gp_Pnt p2 = triangulation->Node(b);
            const gp_Pnt p3 = triangulation->Node(c);
            const gp_Vec side1(p1, p2);
            const gp_Vec side2(p2, p3);
            // Drops triangles with two coinciding corners. This also protects the next test,
            // because normalising a zero-length side raises.
            if (side1.SquareMagnitude() <= kSquareConfusion || side2.SquareMagnitude() <= kSquareConfusion ||
                p1.SquareDistance(p3) <= kSquareConfusion)
                continue;
            // With unit sides the cross product's length is the sine of the angle between them, so
            // slivers are rejected by shape and not by size.
            if (side1.Normalized().Crossed(side2.Normalized()).SquareMagnitude() <= kSquareConfusion)
                continue;
            // Node numbers start at 1 within each face, while the visitor gets numbers from 0
            // across all faces. If the first face has 4 nodes, triangle (1, 2, 3) of the second
            // becomes (4, 5, 6).
            visitor.triangle(static_cast<uint32_t>(a - 1) + firstNode, static_cast<uint32_t>(b - 1) + firstNode,
                             static_cast<uint32_t>(c - 1) + firstNode);
        }
        firstNode += static_cast<uint32_t>(nodeCount);
    }
}

// Writes seven values per node, position then colour, in the order of each edge's polygon. No
// index list is made, so parts stays empty. Edges without a 3D polygon are left out of both the
// count and the output.
void QEL_MeshData::ComputeLines(const TopTools_IndexedMapOfShape& edges)
{
    for (int e = 1; e <= edges.Extent(); ++e)
    {
        TopLoc_Location location;
        const Handle(Poly_Polygon3D) polygon = BRep_Tool::Polygon3D(TopoDS::Edge(edges(e)), location);
        if (!polygon.IsNull())
            vertexCount += static_cast<uint32_t>(polygon->NbNodes());
    }
    vertices.clear();
    parts.clear();
    vertices.reserve(static_cast<size_t>(vertexCount) * 7);
    for (int e = 1; e <= edges.Extent(); ++e)
    {
        TopLoc_Location location;
        const Handle(Poly_Polygon3D) polygon = BRep_Tool::Polygon3D(TopoDS::Edge(edges(e)), location);
        if (polygon.IsNull())
            continue;
        for (int n = 1; n <= polygon->NbNodes(); ++n)
        {
            gp_Pnt point = polygon->Nodes().Value(n);
            if (!location.IsIdentity())
                point.Transform(location.Transformation());
            vertices.insert(vertices.end(), {point.X(), point.Y(), point.Z()});
            appendColor();
        }
    }
}

// Uses the same seven-value layout as ComputeLines, also without indices. No transform is applied
// because BRep_Tool::Pnt already includes the vertex's location.
void QEL_MeshData::ComputePoints(const TopTools_IndexedMapOfShape& points)
{
    vertexCount = static_cast<uint32_t>(points.Extent());
    vertices.clear();
    parts.clear();
    vertices.reserve(static_cast<size_t>(vertexCount) * 7);
    for (int v = 1; v <= points.Extent(); ++v)
    {
        const gp_Pnt point = BRep_Tool::Pnt(TopoDS::Vertex(points(v)));
        vertices.insert(vertices.end(), {point.X(), point.Y(), point.Z()});
        appendColor();
    }
}

// Facets are grouped under their normal, so each position in a group gets the map key as its
// normal. With swap, y and z change places in both: (1, 2, 3) becomes (1, 3, 2). The box is
// widened as positions are written.
void QEL_MeshData::ComputeMesh(const StlFacetMap& facets, bool swap)
{
    vertexCount = 0;
    vertices.clear();
    parts.assign(1, {});
    primitiveType = 4;
    AddElement({VertexFormat::POSITION, 3});
    AddElement({VertexFormat::NORMAL, 3});
    AddElement({VertexFormat::COLOR, 4});
    partStartVertices.push_back(0);
    // Sized once up front: growing the arrays facet by facet would copy them over and over.
    size_t positionTotal = 0;
    size_t indexTotal = 0;
    for (StlFacetMap::Iterator entry(facets); entry.More(); entry.Next())
    {
        for (const Face& face : entry.Value())
        {
            positionTotal += face.positions.size();
            indexTotal += face.indices.size();
        }
    }
    vertices.resize(positionTotal * 10);
    // Capped at the limit for one part; the parts opened later grow by themselves.
    parts.back().reserve(std::min<size_t>(indexTotal, 0xfffe));
    double* out = vertices.data();
    for (StlFacetMap::Iterator entry(facets); entry.More(); entry.Next())
    {
        const gp_XYZ& n = entry.Key();
        const double normal[3] = {n.X(), swap ? n.Z() : n.Y(), swap ? n.Y() : n.Z()};
        for (const Face& face : entry.Value())
        {
            for (const gp_XYZ& p : face.positions)
            {
                const double position[3] = {p.X(), swap ? p.Z() : p.Y(), swap ? p.Y() : p.Z()};
                for (int i = 0; i < 3; ++i)
                {
                    out[i] = position[i];
                    out[3 + i] = normal[i];
                }
                for (int i = 0; i < 4; ++i)
                    out[6 + i] = color[i];
                out += 10;
                box.min.x = std::min(box.min.x, position[0]);
                box.min.y = std::min(box.min.y, position[1]);
                box.min.z = std::min(box.min.z, position[2]);
                box.max.x = std::max(box.max.x, position[0]);
                box.max.y = std::max(box.max.y, position[1]);
                box.max.z = std::max(box.max.z, position[2]);
            }
            // Starts a new part when this face would push the current one past the limit: 65532
            // indices plus 3 is 65535, above 65534. A face's indices are never divided between
            // parts, and the start vertex recorded is that face's first.
            if (parts.back().size() + face.indices.size() > 0xfffe)
            {
                parts.emplace_back();
                partStartVertices.push_back(vertexCount);
            }
            std::vector<uint32_t>& part = parts.back();
            // Face indices count from the face's own first position, so vertexCount may only
            // advance after this loop. With 300 vertices already written, index 2 becomes 302.
            for (int32_t index : face.indices)
                part.push_back(static_cast<uint32_t>(index) + vertexCount);
            vertexCount += static_cast<uint32_t>(face.positions.size());
        }
    }
    // Exchanging two axes is a reflection, so the winding is reversed to keep it in step with the
    // swapped normals.
    if (swap)
    {
        for (std::vector<uint32_t>& part : parts)
        {
            for (size_t t = 0; t + 2 < part.size(); t += 3)
                std::swap(part[t + 1], part[t + 2]);
        }
    }
}

// Copies ready arrays unchanged as a single part. The vertex elements, vertexCount, primitiveType
// and box are not derived from them.
void QEL_MeshData::ComputeMesh(const std::vector<double>& values, const std::vector<uint32_t>& indexList)
{
    parts.clear();
    vertices = values;
    parts.push_back(indexList);
    partStartVertices.push_back(0);
}

// Returns at once when normals already exist, so they are computed once per triangulation. The
// results are not reversed or placed here; VisitTriangles does that.
void QEL_MeshData::ComputeNormals(const TopoDS_Face& face, const Handle(Poly_Triangulation)& triangulation)
{
    if (triangulation.IsNull() || triangulation->HasNormals())
        return;
    TopLoc_Location location;
    const TopoDS_Face bare = TopoDS::Face(face.Located(TopLoc_Location()));
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(bare, location);
    // Without UV nodes or a surface there is nothing to evaluate, so the normals come from the
    // triangles alone.
    if (!triangulation->HasUVNodes() || surface.IsNull())
    {
        Poly::ComputeNormals(triangulation);
        return;
    }
    const int nodeCount = triangulation->NbNodes();
    // Allocates the normal array that SetNormal writes into below.
    triangulation->AddNormals();
    Poly_Connect connect(triangulation);
    for (int n = 1; n <= nodeCount; ++n)
    {
        gp_Dir normal;
        // A result of 2 or more means the surface gave no usable normal at this point. The node
        // then takes the mean direction of the triangles around it.
        if (GeomLib::NormEstim(surface, triangulation->UVNode(n), 1e-7, normal) >= 2)
        {
            gp_XYZ sum(0, 0, 0);
            int around[6];
            for (connect.Initialize(n); connect.More(); connect.Next())
            {
                triangulation->Triangle(connect.Value()).Get(around[0], around[1], around[2]);
                const gp_XYZ a = triangulation->Node(around[0]).XYZ();
                const gp_XYZ b = triangulation->Node(around[1]).XYZ();
                const gp_XYZ c = triangulation->Node(around[2]).XYZ();
                const gp_XYZ cross = (b - a).Crossed(c - b);
                const double length = cross.Modulus();
                // Each neighbour adds a unit vector, so large triangles weigh no more than small
                // ones. Near-zero cross products are skipped because dividing by them would be
                // meaningless.
                if (length >= 1e-7)
                    sum += cross / length;
            }
            // Opposite neighbours such as (0, 0, 1) and (0, 0, -1) sum to zero, and gp_Dir raises
            // on a zero vector. The Z axis stands in, which also keeps a zero normal from reaching
            // VisitTriangles.
            normal = sum.Modulus() > 1e-7 ? gp_Dir(sum) : gp::DZ();
        }
        triangulation->SetNormal(n, gp_Vec3f(static_cast<float>(normal.X()), static_cast<float>(normal.Y()),
                                             static_cast<float>(normal.Z())));
    }
}

} // namespace qeloce
