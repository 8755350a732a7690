#pragma once

#include "cad/exchange/StlFace.h"

#include <cstdint>
#include <istream>
#include <string>

namespace qeloce
{

class QEL_MeshData;

/// Reads ASCII or binary STL, from a file or memory, grouping the facets by
/// their stored normal into connected flat faces with merged corners. The
/// importer is the map from normal to faces; each import starts it afresh.
class STLImporter : public StlFacetMap
{
public:
    STLImporter();

    /// Empties the map and the index of the faces' corners.
    void Clear();

    /// Reads the file and, on success, fills the mesh data; untouched on failure.
    bool ImportStlFileToMesh(QEL_MeshData& mesh, const std::string& path, bool swap);
    bool ImportStlBufferToMesh(QEL_MeshData& mesh, const char* bytes, uint64_t length, bool swap);

    /// Reads every solid into the map; true when the input ended cleanly and held a triangle.
    bool ReadFile(const std::string& path);
    bool ReadBuffer(const char* bytes, uint64_t length);
    /// One text solid; true when it ended with "endsolid".
    bool ReadAscii(std::istream& in);
    /// One binary solid; true when all counted facets were read.
    bool ReadBinary(std::istream& in);
    /// Binary when one of the next 134 bytes is above 126; the stream position is kept.
    static bool IsAscii(std::istream& in);

    /// A corner of the faces of one normal: the normal's face list and the point.
    struct CornerKey
    {
        const std::vector<Face>* faces;
        gp_XYZ point;
        static Standard_Integer HashCode(const CornerKey& key, Standard_Integer upper);
        static Standard_Boolean IsEqual(const CornerKey& a, const CornerKey& b);
    };

private:
    /// One face holding a corner, and the corner's index in it; chains run in face order.
    struct CornerUse
    {
        int32_t face;
        int32_t position;
        int32_t next;
    };

    bool readSolids(std::istream& in, bool ascii);
    void addTriangle(const gp_XYZ& normal, const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c);
    /// Appends the corner to the face's triangle list, entering it once per face;
    /// head is the corner's chain (null when the corner is new to the normal).
    void addCorner(std::vector<Face>& faces, int32_t face, const gp_XYZ& point, int32_t* head);
    /// False at a read failure: no character, or a line longer than 1,023 characters.
    bool readLine(std::istream& in, std::string& line);

    bool readFailed = false;
    /// Every corner of every face, by normal and point, to its first use.
    NCollection_DataMap<CornerKey, int32_t, CornerKey> corners;
    std::vector<CornerUse> cornerUses;
};

} // namespace qeloce
