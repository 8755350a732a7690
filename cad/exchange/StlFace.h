#pragma once

#include <NCollection_DataMap.hxx>
#include <NCollection_IncAllocator.hxx>
#include <Standard_Integer.hxx>
#include <gp_XYZ.hxx>

#include <cstdint>
#include <vector>

namespace qeloce
{

/// One flat, connected group of STL facets sharing a normal: its distinct
/// corners and the triangles indexing them. Also the hasher of the points and
/// normals of the importer's maps (points within 1e-7 and in one bucket are one).
class Face
{
public:
    Face();

    /// Appends the triangle, reusing the corners the face already holds.
    void addTriangle(const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c);
    bool contains(const gp_XYZ& point) const { return positionIndex.IsBound(point); }

    static Standard_Integer HashCode(const gp_XYZ& point, Standard_Integer upper);
    static Standard_Boolean IsEqual(const gp_XYZ& a, const gp_XYZ& b);

    std::vector<gp_XYZ> positions;
    std::vector<int32_t> indices;

private:
    NCollection_DataMap<gp_XYZ, int32_t, Face> positionIndex;
};

/// Facet groups by stored normal, in arrival order per normal.
using StlFacetMap = NCollection_DataMap<gp_XYZ, std::vector<Face>, Face>;

} // namespace qeloce
