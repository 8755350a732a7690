/*
 * Shrinks a triangle mesh by repeatedly merging the two ends of an edge where this moves the
 * surface least. Input vertices at the same position are first welded into one, and each welded
 * vertex gathers a quadric, the sum of squared distances to the planes of its triangles. Passes
 * with a rising error threshold then collapse edges, marking triangles deleted and keeping the
 * vertex-to-triangle references in step. At the end each surviving welded vertex is written once
 * per input vertex it stands for, so corners get their own normals back. The steps share the
 * member arrays, which are appended to and not cleared between calls.
 */
#include "cad/shape/QuadraticErrorSimplification.h"

#include "cad/shape/QEL_MeshData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qeloce
{
namespace
{

using Vec = QuadraticErrorSimplification::Vec;

Vec sub(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
// A zero vector is returned as it is, which avoids a division by zero; a degenerate triangle thus
// gets a zero normal and a zero quadric.
Vec normalize(const Vec& v)
{
    const double length = std::sqrt(dot(v, v));
    return length > 0 ? Vec{v.x / length, v.y / length, v.z / length} : v;
}

double det3(double a11, double a12, double a13, double a21, double a22, double a23, double a31, double a32,
            double a33)
{
    return a11 * a22 * a33 + a13 * a21 * a32 + a12 * a23 * a31 - a13 * a22 * a31 - a11 * a23 * a32 -
           a12 * a21 * a33;
}

/// Offset in doubles of the first element of the usage, or -1 when there is none; stride gets the vertex size.
int offsetOf(const QEL_MeshData& data, VertexFormat::Usage usage, uint32_t& stride)
{
    int found = -1;
    stride = 0;
    // The loop runs on after a match because stride must cover the whole vertex: for position 3,
    // normal 3 and colour 4, NORMAL gives offset 3 and stride 10.
    for (const VertexFormat::Element& e : data.vertexElements)
    {
        if (found < 0 && e.usage == usage)
            found = static_cast<int>(stride);
        stride += e.size;
    }
    return found;
}

} // namespace

// The products of (a,b,c,d) with itself, row by row from the diagonal. In the full matrix the rows
// are therefore m[0] m[1] m[2] m[3], then m[1] m[4] m[5] m[6], then m[2] m[5] m[7] m[8], then m[3]
// m[6] m[8] m[9].
QuadraticMatrix QuadraticMatrix::plane(double a, double b, double c, double d)
{
    return QuadraticMatrix{{a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d}};
}

QuadraticMatrix QuadraticMatrix::operator+(const QuadraticMatrix& o) const
{
    QuadraticMatrix sum = *this;
    return sum += o;
}

QuadraticMatrix& QuadraticMatrix::operator+=(const QuadraticMatrix& o)
{
    for (int i = 0; i < 10; ++i)
        m[i] += o.m[i];
    return *this;
}

// Evaluates p^T Q p; terms off the diagonal count twice. With unit normals this is the sum of
// squared plane distances: for the plane z = 2, m[7] = 1, m[8] = -2 and m[9] = 4, so a point at z
// = 5 gives 25 - 20 + 4 = 9, which is 3 squared.
double QuadraticErrorSimplification::VertexError(const QuadraticMatrix& q, const Vec& p)
{
    const double* m = q.m;
    return m[0] * p.x * p.x + 2 * m[1] * p.x * p.y + 2 * m[2] * p.x * p.z + 2 * m[3] * p.x + m[4] * p.y * p.y +
           2 * m[5] * p.y * p.z + 2 * m[6] * p.y + m[7] * p.z * p.z + 2 * m[8] * p.z + m[9];
}

void QuadraticErrorSimplification::Simplify(const QEL_MeshData* input, int targetCount)
{
    InitDecimatedMesh(input);
    if (!InitWithMesh(input))
    {
        // Not triangles with positions and normals: hand back an equal copy.
        *result = *input;
        return;
    }
    RunDecimation(targetCount);
    ReconstructMesh(input);
}

void QuadraticErrorSimplification::InitDecimatedMesh(const QEL_MeshData* input)
{
    result = std::make_shared<QEL_MeshData>();
    result->primitiveType = input->primitiveType;
    for (const VertexFormat::Element& e : input->vertexElements)
        result->AddElement(e);
}

size_t QuadraticErrorSimplification::PositionKeyHash::operator()(const PositionKey& k) const
{
    // Equal keys have equal bits: -0 became 0 and NaN never gets here.
    uint64_t bits[3];
    std::memcpy(&bits[0], &k.x, sizeof(double));
    std::memcpy(&bits[1], &k.y, sizeof(double));
    std::memcpy(&bits[2], &k.z, sizeof(double));
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint64_t b : bits)
    {
        h ^= b;
        h *= 0x100000001b3ull;
        // Multiplication carries bits only upwards, so the shift folds the high bits back into the
        // low ones.
        h ^= h >> 29;
    }
    return static_cast<size_t>(h);
}

uint32_t QuadraticErrorSimplification::FindInVertices(const Vec& p) const
{
    if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
        return std::numeric_limits<uint32_t>::max();
    // Adding 0.0 turns -0 into 0. The two compare equal but differ in bits, and the hash works on
    // the bits.
    const auto it = weldIndex.find(PositionKey{p.x + 0.0, p.y + 0.0, p.z + 0.0});
    return it == weldIndex.end() ? std::numeric_limits<uint32_t>::max() : it->second;
}

bool QuadraticErrorSimplification::InitWithMesh(const QEL_MeshData* input)
{
    // The output is written as position, normal and colour, so only that layout is simplified.
    const std::vector<VertexFormat::Element> triangleLayout{{VertexFormat::POSITION, 3},
                                                            {VertexFormat::NORMAL, 3},
                                                            {VertexFormat::COLOR, 4}};
    if (input->primitiveType != 4 || input->vertexElements != triangleLayout)
        return false;
    uint32_t stride = 0;
    const int positionOffset = offsetOf(*input, VertexFormat::POSITION, stride);
    const int normalOffset = offsetOf(*input, VertexFormat::NORMAL, stride);
    // Bounded by both the declared count and the stored doubles, so the reads below stay inside
    // the array. The layout check above fixes the stride at 10.
    const size_t vertexCount = std::min<size_t>(input->vertexCount, input->vertices.size() / stride);

    std::vector<uint32_t> welded(vertexCount);
    weldIndex.reserve(vertexCount);
    for (size_t i = 0; i < vertexCount; ++i)
    {
        const double* v = input->vertices.data() + i * stride;
        const Vec position{v[positionOffset], v[positionOffset + 1], v[positionOffset + 2]};
        normals.push_back({v[normalOffset], v[normalOffset + 1], v[normalOffset + 2]});
        uint32_t found = FindInVertices(position);
        if (found == std::numeric_limits<uint32_t>::max())
        {
            // The first vertex at a position founds the welded one, and its index equals its place
            // in the array until ReconstructMesh renumbers it. A vertex with a NaN coordinate is
            // never found, so each one stays separate.
            found = static_cast<uint32_t>(vertices.size());
            DecimationVertex vertex;
            vertex.position = position;
            vertex.index = found;
            vertices.push_back(std::move(vertex));
            if (!std::isnan(position.x) && !std::isnan(position.y) && !std::isnan(position.z))
                weldIndex.emplace(PositionKey{position.x + 0.0, position.y + 0.0, position.z + 0.0}, found);
        }
        // Sources keep the input numbers in ascending order; ReconstructMesh writes one output
        // vertex for each and finds a corner's copy by its place in this list.
        vertices[found].sources.push_back(static_cast<uint32_t>(i));
        welded[i] = found;
    }

    for (const std::vector<uint32_t>& part : input->parts)
    {
        const uint32_t base = static_cast<uint32_t>(sourceIndices.size());
        // The whole part is appended, including indices of triangles dropped below, so that base +
        // k always addresses the triangle's own three input indices.
        sourceIndices.insert(sourceIndices.end(), part.begin(), part.end());
        for (size_t k = 0; k + 2 < part.size(); k += 3)
        {
            // A triangle naming a vertex that does not exist is dropped.
            if (part[k] >= vertexCount || part[k + 1] >= vertexCount || part[k + 2] >= vertexCount)
                continue;
            DecimationTriangle t;
            for (int c = 0; c < 3; ++c)
                t.corners[c] = welded[part[k + c]];
            t.sourcePos = base + static_cast<uint32_t>(k);
            triangles.push_back(t);
        }
    }

    for (DecimationTriangle& t : triangles)
    {
        const Vec& p0 = vertices[t.corners[0]].position;
        const Vec n = normalize(cross(sub(vertices[t.corners[1]].position, p0), sub(vertices[t.corners[2]].position, p0)));
        t.normal = n;
        // The plane is n.x*x + n.y*y + n.z*z + d = 0 through p0, hence d = -dot(n, p0).
        const QuadraticMatrix q = QuadraticMatrix::plane(n.x, n.y, n.z, -dot(n, p0));
        for (uint32_t corner : t.corners)
            vertices[corner].quadric += q;
    }
    // A separate loop, because an edge error needs the finished quadrics of both ends, which the
    // loop above completes only after its last triangle.
    for (DecimationTriangle& t : triangles)
    {
        Vec p;
        for (int e = 0; e < 3; ++e)
            t.errors[e] = CalculateError(t.corners[e], t.corners[(e + 1) % 3], p);
        // Slot 3 holds the smallest edge error, so a pass can skip a triangle with one comparison.
        t.errors[3] = std::min({t.errors[0], t.errors[1], t.errors[2]});
    }
    return true;
}

double QuadraticErrorSimplification::CalculateError(uint32_t a, uint32_t b, Vec& position) const
{
    const QuadraticMatrix q = vertices[a].quadric + vertices[b].quadric;
    const double* m = q.m;
    const bool border = vertices[a].onBorder && vertices[b].onBorder;
    // The upper left 3x3 block. It is singular where the planes do not fix a single point, as in a
    // flat region.
    const double det = det3(m[0], m[1], m[2], m[1], m[4], m[5], m[2], m[5], m[7]);
    if (det != 0 && !border)
    {
        // Cramer's rule for the point where the error's gradient is zero. For the planes x = 1, y
        // = 2 and z = 3 the determinant is 1 and the result is (1,2,3), with error 0.
        position.x = -1 / det * det3(m[1], m[2], m[3], m[4], m[5], m[6], m[5], m[7], m[8]);
        position.y = 1 / det * det3(m[0], m[2], m[3], m[1], m[5], m[6], m[2], m[7], m[8]);
        position.z = -1 / det * det3(m[0], m[1], m[3], m[1], m[4], m[6], m[2], m[5], m[8]);
        return VertexError(q, position);
    }
    const Vec& pa = vertices[a].position;
    const Vec& pb = vertices[b].position;
    const Vec mid{(pa.x + pb.x) * 0.5, (pa.y + pb.y) * 0.5, (pa.z + pb.z) * 0.5};
    const double ea = VertexError(q, pa);
    const double eb = VertexError(q, pb);
    const double em = VertexError(q, mid);
    // The comparisons are strict, so a tie for the lowest error falls through to the midpoint; on
    // a flat patch, where all three errors are 0, the edge collapses to its middle.
    if (ea < eb && ea < em)
    {
        position = pa;
        return ea;
    }
    if (eb < em && eb < ea)
    {
        position = pb;
        return eb;
    }
    position = mid;
    return em;
}

// Drops deleted triangles and rebuilds the references as one array with a contiguous run per
// vertex. Triangle numbers change here, so references taken earlier no longer hold.
void QuadraticErrorSimplification::UpdateMesh(bool first)
{
    if (!first)
        std::erase_if(triangles, [](const DecimationTriangle& t) { return t.deleted; });
    for (DecimationVertex& v : vertices)
        v.firstRef = v.refCount = 0;
    for (const DecimationTriangle& t : triangles)
        for (uint32_t corner : t.corners)
            ++vertices[corner].refCount;
    uint32_t running = 0;
    for (DecimationVertex& v : vertices)
    {
        // A running sum turns counts into starts: counts 2, 3, 1 give starts 0, 2, 5. The count is
        // then reset to serve as the fill position in the loop below.
        v.firstRef = running;
        running += v.refCount;
        v.refCount = 0;
    }
    refs.resize(3 * triangles.size());
    for (size_t t = 0; t < triangles.size(); ++t)
        for (uint32_t c = 0; c < 3; ++c)
        {
            DecimationVertex& v = vertices[triangles[t].corners[c]];
            refs[v.firstRef + v.refCount] = {c, static_cast<uint32_t>(t)};
            ++v.refCount;
        }
    if (first)
        IdentifyBorder();
}

// Runs on the first pass only, while the references are fresh; the flags then stay with their
// vertices for the rest of the run.
void QuadraticErrorSimplification::IdentifyBorder()
{
    std::vector<std::pair<uint32_t, int>> seen;
    for (DecimationVertex& v : vertices)
    {
        seen.clear();
        for (uint32_t k = 0; k < v.refCount; ++k)
            for (uint32_t corner : triangles[refs[v.firstRef + k].triangle].corners)
            {
                auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& s) { return s.first == corner; });
                if (it == seen.end())
                    seen.emplace_back(corner, 1);
                else
                    ++it->second;
            }
        // A neighbour counted once shares a single triangle with v, so the edge between them is
        // open and the neighbour is marked; v gets its own mark when the neighbour's turn comes.
        // Across an inner edge the neighbour is counted twice.
        for (const auto& [corner, count] : seen)
            if (count == 1)
                vertices[corner].onBorder = true;
    }
}

// Tests the triangles round a as if a had moved to position. Those that also contain b would
// vanish: they are flagged and collected in shared. On a true result the flags may be only partly
// filled, and the caller drops them.
bool QuadraticErrorSimplification::isFlipped(uint32_t a, uint32_t b, const Vec& position, std::vector<bool>& flags,
                                             std::set<uint32_t>& shared) const
{
    const DecimationVertex& v = vertices[a];
    for (uint32_t k = 0; k < v.refCount; ++k)
    {
        const TriangleRef& r = refs[v.firstRef + k];
        const DecimationTriangle& t = triangles[r.triangle];
        if (t.deleted)
            continue;
        const uint32_t c1 = t.corners[(r.corner + 1) % 3];
        const uint32_t c2 = t.corners[(r.corner + 2) % 3];
        if (c1 == b || c2 == b)
        {
            flags[k] = true;
            shared.insert(r.triangle);
            continue;
        }
        const Vec d1 = normalize(sub(vertices[c1].position, position));
        const Vec d2 = normalize(sub(vertices[c2].position, position));
        // The two edges leaving the new position are nearly in line, within about 2.6 degrees, so
        // the triangle would become a sliver.
        if (std::fabs(dot(d1, d2)) > 0.999)
            return true;
        flags[k] = false;
        // Refuses a turn of more than about 78 degrees from t.normal. That normal is set once from
        // the input and is not updated by collapses, so small turns cannot add up unnoticed.
        if (dot(normalize(cross(d1, d2)), t.normal) < 0.2)
            return true;
    }
    return false;
}

// Works through the references of w: flagged triangles are deleted and the others get keep as
// their corner. The surviving references are appended to the end of refs, where the caller
// collects them for the merged vertex.
void QuadraticErrorSimplification::UpdateTriangles(uint32_t keep, uint32_t w, const std::vector<bool>& flags,
                                                   int& deleted)
{
    const uint32_t first = vertices[w].firstRef;
    const uint32_t count = vertices[w].refCount;
    for (uint32_t k = 0; k < count; ++k)
    {
        // Copied, not referenced: the push_back below can reallocate refs.
        const TriangleRef r = refs[first + k];
        DecimationTriangle& t = triangles[r.triangle];
        if (t.deleted)
            continue;
        if (flags[k])
        {
            t.deleted = true;
            ++deleted;
            continue;
        }
        t.corners[r.corner] = vertices[keep].index;
        // Dirty triangles are left alone for the rest of the pass, so one region is not collapsed
        // over and over while others wait.
        t.dirty = true;
        Vec p;
        // The merged vertex must already have its new position and quadric here, as these errors
        // are computed from them.
        for (int e = 0; e < 3; ++e)
            t.errors[e] = CalculateError(t.corners[e], t.corners[(e + 1) % 3], p);
        t.errors[3] = std::min({t.errors[0], t.errors[1], t.errors[2]});
        refs.push_back(r);
    }
}

bool QuadraticErrorSimplification::HasDeleted(const std::vector<bool>& flags)
{
    return std::find(flags.begin(), flags.end(), true) != flags.end();
}

void QuadraticErrorSimplification::RunDecimation(int targetCount)
{
    int count = static_cast<int>(triangles.size());
    int deleted = 0;
    passes = 0;
    // Ends at the target or after 100 passes, so the result can keep more triangles than asked
    // for. A target at or above the input count makes no pass at all.
    for (int pass = 0; pass < 100 && count - deleted > targetCount; ++pass)
    {
        ++passes;
        // Compacting every fifth pass keeps the arrays short. Between rebuilds the deleted
        // triangles stay in place, so count must not change without deleted going back to 0.
        if (pass % 5 == 0)
        {
            UpdateMesh(pass == 0);
            count = static_cast<int>(triangles.size());
            deleted = 0;
        }
        for (DecimationTriangle& t : triangles)
            t.dirty = false;
        // With aggressiveness 7, pass 0 allows 3^7 * 1e-9, about 2.2e-6, and pass 10 allows 13^7 *
        // 1e-9, about 0.063: cheap edges go first, costlier ones later.
        const double threshold = 1e-9 * std::pow(double(pass + 3), double(aggressiveness));
        for (int j = 0; j < count; ++j)
        {
            // Starts in the middle and wraps round: with 10 triangles the order is 5 to 9, then 0
            // to 4.
            DecimationTriangle& t = triangles[(count / 2 + j) % count];
            if (t.errors[3] > threshold || t.deleted || t.dirty)
                continue;
            for (int e = 0; e < 3; ++e)
            {
                const uint32_t a = t.corners[e];
                const uint32_t b = t.corners[(e + 1) % 3];
                // Written as a negated less-than so that a NaN error is rejected too. An edge from
                // a border vertex to an inner one is skipped, as collapsing it could pull the
                // outline inwards.
                if (!(t.errors[e] < threshold) || vertices[a].onBorder != vertices[b].onBorder)
                    continue;
                Vec position;
                // Called for the position alone, which is not stored with the errors.
                CalculateError(a, b, position);
                std::vector<bool> flagsA(vertices[a].refCount, false);
                std::vector<bool> flagsB(vertices[b].refCount, false);
                std::set<uint32_t> shared;
                if (isFlipped(a, b, position, flagsA, shared) || isFlipped(b, a, position, flagsB, shared))
                    continue;
                // Both ends must lose a triangle, and the triangles on the edge must be even in
                // number. An inner edge has 2; an open edge has 1 and therefore stays.
                if (!HasDeleted(flagsA) || !HasDeleted(flagsB) || shared.size() % 2 != 0)
                    continue;
                // Vertex a takes over b. Quadric and position are set only after every test has
                // passed, and before UpdateTriangles recomputes errors from them.
                vertices[a].quadric += vertices[b].quadric;
                vertices[a].position = position;
                const uint32_t start = static_cast<uint32_t>(refs.size());
                UpdateTriangles(a, a, flagsA, deleted);
                UpdateTriangles(a, b, flagsB, deleted);
                const uint32_t added = static_cast<uint32_t>(refs.size()) - start;
                DecimationVertex& va = vertices[a];
                // If the new run fits into a's old slot it is copied there; otherwise a points to
                // the tail of refs. With 6 old references and 4 surviving ones the old slot is
                // reused.
                if (added <= va.refCount)
                {
                    if (added > 0)
                        std::copy(refs.begin() + start, refs.end(), refs.begin() + va.firstRef);
                }
                else
                    va.firstRef = start;
                va.refCount = added;
                // One collapse per triangle: its corners and errors have just changed, or it is
                // deleted.
                break;
            }
            if (count - deleted <= targetCount)
                break;
        }
    }
}

void QuadraticErrorSimplification::ReconstructMesh(const QEL_MeshData* input)
{
    for (DecimationVertex& v : vertices)
        v.refCount = 0;
    std::erase_if(triangles, [](const DecimationTriangle& t) { return t.deleted; });
    for (const DecimationTriangle& t : triangles)
        for (uint32_t corner : t.corners)
            vertices[corner].refCount = 1;

    const float* c = input->color;
    result->SetColor(c[0], c[1], c[2], c[3]);
    std::vector<double> values;
    uint32_t n = 0;
    for (DecimationVertex& v : vertices)
    {
        // The number of the vertex's first output copy. With 2 sources on the first vertex and 3
        // on the second, they get 0 and 2, and the next one starts at 5.
        v.index = n;
        if (v.refCount == 0)
            continue;
        for (uint32_t source : v.sources)
        {
            // The position is the collapsed one, while the normal is the input's, so both sides of
            // a crease move together and keep their own shading.
            const Vec& normal = normals[source];
            values.insert(values.end(), {v.position.x, v.position.y, v.position.z, normal.x, normal.y, normal.z,
                                         double(c[0]), double(c[1]), double(c[2]), double(c[3])});
            ++n;
        }
    }
    std::vector<uint32_t> indices;
    indices.reserve(triangles.size() * 3);
    for (const DecimationTriangle& t : triangles)
        for (uint32_t corner = 0; corner < 3; ++corner)
        {
            const DecimationVertex& w = vertices[t.corners[corner]];
            const uint32_t source = sourceIndices[t.sourcePos + corner];
            const auto it = std::find(w.sources.begin(), w.sources.end(), source);
            // A corner that came from a vertex merged into w is not among w's sources and takes
            // w's first copy.
            indices.push_back(w.index + (it == w.sources.end() ? 0 : static_cast<uint32_t>(it - w.sources.begin())));
        }
    result->ComputeMesh(values, indices);
    result->vertexCount = n;
    // The input's box is taken over and not recomputed from the moved vertices.
    result->box = input->box;
}

} // namespace qeloce
