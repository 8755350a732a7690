#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace qeloce
{

class QEL_MeshData;

/// Upper triangle of a symmetric 4x4 plane quadric.
struct QuadraticMatrix
{
    double m[10] = {};

    static QuadraticMatrix plane(double a, double b, double c, double d);
    QuadraticMatrix operator+(const QuadraticMatrix& o) const;
    QuadraticMatrix& operator+=(const QuadraticMatrix& o);
};

/// Reduces the triangles of mesh data towards a target count by quadric-error
/// edge collapse. One object serves one Simplify call. Creases survive: welded
/// vertices are split again per input vertex, each with its own input normal.
/// Data other than triangles of position 3, normal 3 and colour 4 comes back as an equal copy.
class QuadraticErrorSimplification
{
public:
    struct Vec
    {
        double x = 0, y = 0, z = 0;
    };

    QuadraticErrorSimplification() = default;

    void Simplify(const QEL_MeshData* input, int targetCount);
    std::shared_ptr<QEL_MeshData> GetResultMesh() const { return result; }

    /// The edge's collapse error and the position it collapses to.
    double CalculateError(uint32_t a, uint32_t b, Vec& position) const;
    static double VertexError(const QuadraticMatrix& q, const Vec& p);
    /// How many passes the last RunDecimation made.
    int passCount() const { return passes; }

private:
    struct DecimationVertex
    {
        QuadraticMatrix quadric;
        Vec position;
        uint32_t index = 0;
        uint32_t firstRef = 0;
        uint32_t refCount = 0;
        bool onBorder = false;
        std::vector<uint32_t> sources;
    };
    struct DecimationTriangle
    {
        Vec normal;
        uint32_t corners[3] = {};
        uint32_t sourcePos = 0;
        double errors[4] = {};
        bool deleted = false;
        bool dirty = false;
    };
    struct TriangleRef
    {
        uint32_t corner;
        uint32_t triangle;
    };
    struct PositionKey
    {
        double x, y, z;
        bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
    };
    struct PositionKeyHash
    {
        size_t operator()(const PositionKey& k) const;
    };

    void InitDecimatedMesh(const QEL_MeshData* input);
    bool InitWithMesh(const QEL_MeshData* input);
    void RunDecimation(int targetCount);
    void UpdateMesh(bool first);
    void IdentifyBorder();
    bool isFlipped(uint32_t a, uint32_t b, const Vec& position, std::vector<bool>& flags,
                   std::set<uint32_t>& shared) const;
    void UpdateTriangles(uint32_t keep, uint32_t w, const std::vector<bool>& flags, int& deleted);
    static bool HasDeleted(const std::vector<bool>& flags);
    /// While welding: the first vertex whose position equals it exactly (a NaN
    /// coordinate never does), or all bits set.
    uint32_t FindInVertices(const Vec& position) const;
    void ReconstructMesh(const QEL_MeshData* input);

    std::vector<DecimationTriangle> triangles;
    std::vector<DecimationVertex> vertices;
    std::vector<TriangleRef> refs;
    std::vector<Vec> normals;
    std::vector<uint32_t> sourceIndices; // the input's index lists taken one after another
    /// Welded positions (0 for -0, no NaN) to their vertex, so that welding is one look-up per vertex.
    std::unordered_map<PositionKey, uint32_t, PositionKeyHash> weldIndex;
    std::shared_ptr<QEL_MeshData> result;
    uint32_t aggressiveness = 7;
    int passes = 0;
};

} // namespace qeloce
