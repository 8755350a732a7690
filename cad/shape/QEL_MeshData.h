#pragma once

#include "cad/exchange/StlFace.h"
#include "cad/scene/BoundingVolumes.h"
#include "cad/scene/Mesh.h"

#include <Poly_Triangulation.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

#include <cstdint>
#include <vector>

namespace qeloce
{

class QEL_TopoDS_Shape;

/// Receives the faces' triangulations as mesh data are built from them: the
/// nodes placed in the shape's space with their outward normals, and the
/// triangles that are not degenerate, turned to face outward.
class TriangulationVisitor
{
public:
    virtual ~TriangulationVisitor() = default;
    /// Once, before anything else: the node and triangle totals of the faces that carry a triangulation.
    virtual void begin(size_t nodeCount, size_t triangleCount) = 0;
    virtual void node(const gp_Pnt& point, const gp_Dir& normal) = 0;
    /// Corner numbers count the nodes of every face before, from 0.
    virtual void triangle(uint32_t a, uint32_t b, uint32_t c) = 0;
};

/// The renderer-neutral mesh of a shape: one interleaved array of doubles, its
/// vertex layout, a primitive type (0 points, 3 line strip, 4 triangles),
/// triangle index parts and a bounding box. Filled once by one ComputeMesh on
/// freshly constructed data; copyable.
class QEL_MeshData
{
public:
    QEL_MeshData() = default;

    void SetColor(float r, float g, float b, float a);
    void GetColor(float& r, float& g, float& b, float& a) const;
    /// Sets the colour and rewrites it in every vertex written so far (10-double triangle layout).
    void UpdateColor(float r, float g, float b, float a);
    void AddElement(const VertexFormat::Element& element);

    /// Triangles of the shape's faces, else a line strip of its edges, else points of its vertices.
    /// The shape must have been tessellated.
    void ComputeMesh(QEL_TopoDS_Shape* shape);
    void ComputeTriangles(const TopTools_IndexedMapOfShape& faces);
    /// Walks the faces' triangulations as ComputeTriangles reads them (normals are
    /// added to triangulations that have none).
    static void VisitTriangles(const TopTools_IndexedMapOfShape& faces, TriangulationVisitor& visitor);
    void ComputeLines(const TopTools_IndexedMapOfShape& edges);
    void ComputePoints(const TopTools_IndexedMapOfShape& vertices);
    /// Triangles from STL facet groups; swap exchanges Y and Z and flips the winding.
    void ComputeMesh(const StlFacetMap& facets, bool swap);
    /// Replaces the vertex values and makes one part of the indices; the caller sets the rest.
    void ComputeMesh(const std::vector<double>& values, const std::vector<uint32_t>& indexList);
    /// Gives the triangulation per-node normals when it has none.
    static void ComputeNormals(const TopoDS_Face& face, const Handle(Poly_Triangulation)& triangulation);

    uint32_t vertexCount = 0;
    uint32_t primitiveType = 4;
    std::vector<VertexFormat::Element> vertexElements;
    std::vector<double> vertices;
    std::vector<uint32_t> partStartVertices;
    std::vector<std::vector<uint32_t>> parts;
    float color[4] = {0, 0, 0, 1};
    BoundingBox box;

private:
    void appendColor();
};

} // namespace qeloce
