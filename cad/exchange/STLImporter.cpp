/*
 * Reads STL from a file or a memory buffer, sorts its triangles into flat faces grouped by stored
 * normal and hands that grouping to the mesh data. The leading bytes decide between the text and
 * the binary reader. Both pass their facets to addTriangle, which picks or opens a face, and on to
 * addCorner, which fills its positions and indices. An index of corners by normal and point spares
 * a search through the faces. readFailed separates input that breaks off, which rejects the
 * import, from input that merely stops matching the format, which ends the reading.
 */
#include "cad/exchange/STLImporter.h"

#include "cad/scene/Logger.h"
#include "cad/shape/QEL_MeshData.h"
#include "io/KelmFile.h"

#include <Standard_CString.hxx>

#include <cstring>
#include <sstream>
#include <streambuf>

namespace qeloce
{
namespace
{

// Leading bytes examined to tell the two forms apart; shorter input counts as text.
constexpr size_t kDetectBytes = 134;
constexpr size_t kMaxLine = 1023;
// One block is 80 * 50 = 4000 bytes, small enough for the stack.
constexpr int kFacetsPerBlock = 80;

/// Read-only stream buffer over bytes in memory, with seeking for the form detection.
class membuf : public std::streambuf
{
public:
    // The bytes are not copied and must outlive the buffer. The const_cast only satisfies setg, as
    // nothing here writes; reading stops at p + length because the inherited underflow reports the
    // end.
    membuf(const char* begin, size_t length)
    {
        char* p = const_cast<char*>(begin);
        setg(p, p, p + length);
    }

protected:
    // IsAscii needs this for tellg and seekg, since the base class refuses seeks. The end itself
    // is a valid target; a target before the start or past the end returns -1 and leaves the
    // position unchanged.
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override
    {
        if (!(which & std::ios_base::in))
            return pos_type(off_type(-1));
        const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
        const off_type target = base + offset;
        if (target < 0 || target > egptr() - eback())
            return pos_type(off_type(-1));
        setg(eback(), eback() + target, egptr());
        return pos_type(target);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override
    {
        return seekoff(off_type(position), std::ios_base::beg, which);
    }
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/// Whether the line, after leading white space, starts with the keyword (case-sensitive).
bool startsWith(const std::string& line, const char* keyword)
{
    size_t i = 0;
    while (i < line.size() && isSpace(line[i]))
        ++i;
    // On a blank line i equals the size, which compare accepts, and the answer is no match.
    return line.compare(i, std::strlen(keyword), keyword) == 0;
}

/// Skips white space and letters, then reads three numbers; false when the third was not read.
bool readThree(const std::string& line, gp_XYZ& out)
{
    const char* p = line.c_str();
    // Passing over the words lets "facet normal 0 0 1" and "vertex 1 2 3" both be read from their
    // first number. Text after the third number is ignored, so vertex lines that also carry
    // colours are accepted.
    while (*p && (isSpace(*p) || (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        ++p;
    double values[3];
    for (double& value : values)
    {
        char* end = nullptr;
        // Strtod leaves end at p when it finds no number; out is set only once all three are read.
        value = Strtod(p, &end);
        if (end == p)
            return false;
        p = end;
    }
    out.SetCoord(values[0], values[1], values[2]);
    return true;
}

float littleEndianFloat(const unsigned char* bytes)
{
    // Built byte by byte so that the host's byte order does not matter: 00 00 80 3F becomes
    // 0x3F800000, which is 1.0. The memcpy moves the bits without breaking the aliasing rules.
    uint32_t bits = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                    static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

gp_XYZ readVector(const unsigned char* bytes)
{
    return gp_XYZ(littleEndianFloat(bytes), littleEndianFloat(bytes + 4), littleEndianFloat(bytes + 8));
}

bool binaryBytes(const unsigned char* bytes, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        // Bytes from 127 up mark binary data; zero bytes and other control characters do not.
        if (bytes[i] > 126)
            return true;
    }
    return false;
}

} // namespace

// Each map gets its own incremental allocator, which serves nodes from larger blocks and does not
// take them back one by one. That suits maps that only grow during an import.
STLImporter::STLImporter()
    : StlFacetMap(1024, new NCollection_IncAllocator(24600)), corners(1024, new NCollection_IncAllocator(24600))
{
}

void STLImporter::Clear()
{
    // The three are emptied together: corner keys point at face lists inside the map, and corner
    // values are positions in cornerUses, so emptying only one would leave stale links.
    StlFacetMap::Clear();
    corners.Clear();
    cornerUses.clear();
}

bool STLImporter::ImportStlFileToMesh(QEL_MeshData& mesh, const std::string& path, bool swap)
{
    // ReadFile and ReadBuffer add to whatever the map holds, so an earlier import has to be
    // cleared first.
    Clear();
    if (!ReadFile(path))
        return false;
    mesh.ComputeMesh(*this, swap);
    return true;
}

bool STLImporter::ImportStlBufferToMesh(QEL_MeshData& mesh, const char* bytes, uint64_t length, bool swap)
{
    Clear();
    if (!ReadBuffer(bytes, length))
        return false;
    mesh.ComputeMesh(*this, swap);
    return true;
}

bool STLImporter::ReadFile(const std::string& path)
{
    // Through the engine's file layer: disk, search paths and archives. The whole
    // file is its text, zero bytes included.
    KelmEngine::CKelmFile file(path.c_str());
    if (file.isEof() || !file.getBuffer())
        return false;
    // Views the file's own buffer, so file must stay alive until readSolids returns.
    membuf buffer(file.getBuffer(), static_cast<size_t>(file.getSize()));
    std::istream in(&buffer);
    return readSolids(in, IsAscii(in));
}

bool STLImporter::ReadBuffer(const char* bytes, uint64_t length)
{
    if (!bytes)
        return false;
    const size_t size = static_cast<size_t>(length);
    // The form is settled before the length, because a zero byte ends text but is ordinary data in
    // the binary form.
    const bool ascii = size < kDetectBytes || !binaryBytes(reinterpret_cast<const unsigned char*>(bytes), kDetectBytes);
    if (ascii)
    {
        // The text ends at the first zero byte.
        const void* zero = std::memchr(bytes, 0, size);
        const size_t textLength = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
        membuf buffer(bytes, textLength);
        std::istream in(&buffer);
        return readSolids(in, true);
    }
    membuf buffer(bytes, size);
    std::istream in(&buffer);
    return readSolids(in, false);
}

bool STLImporter::IsAscii(std::istream& in)
{
    const std::streampos start = in.tellg();
    in.seekg(0, std::ios::end);
    const std::streampos end = in.tellg();
    in.seekg(start);
    if (end - start < static_cast<std::streamoff>(kDetectBytes))
        return true;
    unsigned char head[kDetectBytes];
    in.read(reinterpret_cast<char*>(head), kDetectBytes);
    const bool readAll = in.gcount() == static_cast<std::streamsize>(kDetectBytes);
    // A short read leaves the stream failed, and seekg does nothing on a failed stream, so the
    // state is cleared before going back.
    in.clear();
    in.seekg(start);
    return !readAll || !binaryBytes(head, kDetectBytes);
}

bool STLImporter::readSolids(std::istream& in, bool ascii)
{
    readFailed = false;
    while (in.good())
    {
        if (!(ascii ? ReadAscii(in) : ReadBinary(in)))
            break;
        // Skips to the next solid, if there is one. The end mark cast to char is not white space,
        // so the loop stops there.
        while (in.good() && isSpace(static_cast<char>(in.peek())))
            in.get();
        if (in.peek() == std::char_traits<char>::eof())
            break;
    }
    // Trailing text that does not begin a solid ends the loop without setting readFailed, so the
    // triangles gathered before it still count.
    return !readFailed && Extent() > 0;
}

bool STLImporter::readLine(std::istream& in, std::string& line)
{
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = in.get()) != std::char_traits<char>::eof())
    {
        // Tells an empty line, which is valid, from no input at all, which is a failure. A last
        // line without a line feed is still returned.
        any = true;
        if (c == '\n')
            return true;
        // Tested after the line feed, so a line of exactly 1023 characters passes and a 1024th
        // character fails.
        if (line.size() == kMaxLine)
        {
            readFailed = true;
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
    if (!any)
        readFailed = true;
    return any;
}

bool STLImporter::ReadAscii(std::istream& in)
{
    std::string line;
    if (!readLine(in, line) || !startsWith(line, "solid"))
        return false;
    int lineCounter = 1;
    // The local corners hides the member map of that name; here it holds the three vertex lines.
    std::string facet, loop, corners[3];
    while (true)
    {
        if (!readLine(in, facet))
            return false;
        // One empty line before a facet is passed over; a second one would be taken for the facet
        // line and rejected.
        if (facet.empty() && !readLine(in, facet))
            return false;
        // Tested before the loop line is read, because "endsolid" may be the last line of the
        // input.
        if (startsWith(facet, "endsolid"))
            return true;
        if (!readLine(in, loop))
            return false;
        if (!startsWith(facet, "facet") || !startsWith(loop, "outer"))
        {
            Logger::log(Logger::LEVEL_ERROR, "Error: unexpected format of facet at line %d\n", lineCounter + 1);
            return false;
        }
        for (std::string& corner : corners)
        {
            if (!readLine(in, corner))
                return false;
        }
        // The third corner must end with its line feed.
        if (in.eof())
        {
            readFailed = true;
            return false;
        }
        gp_XYZ normal, a, b, c;
        if (!readThree(facet, normal) || !readThree(corners[0], a) || !readThree(corners[1], b) ||
            !readThree(corners[2], c))
        {
            Logger::log(Logger::LEVEL_ERROR, "Error: cannot read vertex co-ordinates at line %d\n", lineCounter + 5);
            return false;
        }
        addTriangle(normal, a, b, c);
        if (!readLine(in, line) || !startsWith(line, "endloop"))
            return false;
        if (!readLine(in, line) || !startsWith(line, "endfacet"))
            return false;
        lineCounter += 7;
    }
}

bool STLImporter::ReadBinary(std::istream& in)
{
    unsigned char header[84];
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (in.gcount() != static_cast<std::streamsize>(sizeof header))
    {
        readFailed = true;
        return false;
    }
    const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(header[80]) | static_cast<uint32_t>(header[81]) << 8 |
                                               static_cast<uint32_t>(header[82]) << 16 |
                                               static_cast<uint32_t>(header[83]) << 24);
    if (count <= 0)
        return true;
    // Sized once for the facets the data can hold (never for more than it holds),
    // so that the maps do not rehash while they fill.
    const std::streamsize available = in.rdbuf()->in_avail();
    // The count in the header is only a claim, so the remaining bytes limit it: a count of 1000000
    // with 5000 bytes left gives 100.
    const int32_t expected = static_cast<int32_t>(std::min<int64_t>(count, available > 0 ? available / 50 : 0));
    if (expected > Extent())
    {
        ReSize(expected);
        corners.ReSize(3 * expected);
    }
    unsigned char block[kFacetsPerBlock * 50];
    for (int32_t done = 0; done < count;)
    {
        // The last block may be smaller: 200 facets are read as 80, 80 and 40.
        const int32_t facets = std::min<int32_t>(kFacetsPerBlock, count - done);
        const std::streamsize bytes = static_cast<std::streamsize>(facets) * 50;
        in.read(reinterpret_cast<char*>(block), bytes);
        if (in.gcount() != bytes)
        {
            readFailed = true;
            return false;
        }
        for (int32_t f = 0; f < facets; ++f)
        {
            const unsigned char* facet = block + f * 50;
            // Normal and corners take 12 bytes each, 48 in all; the last two bytes of the facet
            // are not used.
            addTriangle(readVector(facet), readVector(facet + 12), readVector(facet + 24), readVector(facet + 36));
        }
        done += facets;
    }
    return true;
}

void STLImporter::addTriangle(const gp_XYZ& normal, const gp_XYZ& a, const gp_XYZ& b, const gp_XYZ& c)
{
    // Facets are grouped by the normal stored in the file, not by one computed from the corners.
    std::vector<Face>* faces = ChangeSeek(normal);
    if (!faces)
        faces = Bound(normal, std::vector<Face>());
    // The first face (in order) holding one of the corners takes the triangle. Each
    // corner's chain is looked up once; chain heads live in the map's nodes, which
    // stay where they are while the map grows.
    const gp_XYZ* points[3] = {&a, &b, &c};
    int32_t* heads[3];
    int32_t face = -1;
    for (int k = 0; k < 3; ++k)
    {
        heads[k] = corners.ChangeSeek(CornerKey{faces, *points[k]});
        // Keeps the smallest face number among the three chain heads: with heads at faces 2 and 1
        // and a third corner that is new, the triangle goes to face 1. Existing faces are not
        // merged, even if the triangle touches both.
        if (heads[k] && (face < 0 || cornerUses[(size_t)*heads[k]].face < face))
            face = cornerUses[(size_t)*heads[k]].face;
    }
    if (face < 0)
    {
        face = static_cast<int32_t>(faces->size());
        // Room for the first triangle at once: many faces (every facet of a curved
        // surface) never get a second one.
        Face& added = faces->emplace_back();
        added.positions.reserve(3);
        added.indices.reserve(3);
    }
    for (int k = 0; k < 3; ++k)
    {
        // A corner repeated in the triangle was entered by its first occurrence.
        if (!heads[k])
            heads[k] = corners.ChangeSeek(CornerKey{faces, *points[k]});
        addCorner(*faces, face, *points[k], heads[k]);
    }
}

void STLImporter::addCorner(std::vector<Face>& faces, int32_t face, const gp_XYZ& point, int32_t* head)
{
    Face& target = faces[(size_t)face];
    int32_t* link = head;
    while (link && *link >= 0 && cornerUses[(size_t)*link].face < face)
        link = &cornerUses[(size_t)*link].next;
    if (link && *link >= 0 && cornerUses[(size_t)*link].face == face)
    {
        target.indices.push_back(cornerUses[(size_t)*link].position);
        return;
    }
    // A new corner of this face: the next position, entered into the chain in face order.
    const int32_t position = static_cast<int32_t>(target.positions.size());
    target.positions.push_back(point);
    target.indices.push_back(position);
    const int32_t use = static_cast<int32_t>(cornerUses.size());
    cornerUses.push_back(CornerUse{face, position, link ? *link : -1});
    if (link)
        *link = use;
    else
        corners.Bind(CornerKey{&faces, point}, use);
}

Standard_Integer STLImporter::CornerKey::HashCode(const CornerKey& key, Standard_Integer upper)
{
    // The point's hash, as points are hashed for the normals, mixed with the normal's list.
    uint64_t h = static_cast<uint64_t>(Face::HashCode(key.point, IntegerLast())) ^
                 (static_cast<uint64_t>(reinterpret_cast<uintptr_t>(key.faces)) << 1);
    // Shifting and multiplying carry differences in the high bits down to the low ones before the
    // remainder is taken.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    // OCCT's maps number their buckets from 1, hence a result from 1 to upper.
    return static_cast<Standard_Integer>(h % static_cast<uint64_t>(upper)) + 1;
}

Standard_Boolean STLImporter::CornerKey::IsEqual(const CornerKey& a, const CornerKey& b)
{
    // The same point under two normals makes two different corners. The lists are compared by
    // address, which requires them to stay in place while keys exist.
    return a.faces == b.faces && Face::IsEqual(a.point, b.point);
}

Standard_Integer Face::HashCode(const gp_XYZ& point, Standard_Integer upper)
{
    // Unequal weights keep reordered coordinates apart: (1,2,3) sums to about 16.74 and (3,2,1) to
    // about 15.91.
    const double key = point.X() * 2.302585092994046 + point.Y() * 3.141592653589793 + point.Z() * 2.718281828459045;
    return ::HashCode(key, upper);
}

Standard_Boolean Face::IsEqual(const gp_XYZ& a, const gp_XYZ& b)
{
    // Compares squared lengths and so needs no square root: points 5e-8 apart count as equal,
    // points 2e-7 apart do not.
    return (a - b).SquareModulus() < 1e-7 * 1e-7;
}

} // namespace qeloce
