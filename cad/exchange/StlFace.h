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
/// Which corners a face already holds is kept by the importer, in one index
/// for all faces, so a face costs no more than its two lists.
class Face
{
public:
    static Standard_Integer HashCode(const gp_XYZ& point, Standard_Integer upper);
    static Standard_Boolean IsEqual(const gp_XYZ& a, const gp_XYZ& b);

    std::vector<gp_XYZ> positions;
    std::vector<int32_t> indices;
};

/// Facet groups by stored normal, in arrival order per normal.
using StlFacetMap = NCollection_DataMap<gp_XYZ, std::vector<Face>, Face>;

} // namespace qeloce
