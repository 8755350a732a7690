// The CAD layer's fast slerp against a textbook slerp, and refreshing the world
// matrices of a 10,000-node tree against a hand-written recursive multiply.
// After the runs it prints the CPU-time ratio of each pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cad/math/Matrix.h"
#include "cad/math/Quaternion.h"
#include "cad/scene/Node.h"

using qeloce::Matrix;
using qeloce::Node;
using qeloce::Quaternion;

namespace
{
struct QuaternionPair
{
    Quaternion a, b;
    double t;
};

const std::vector<QuaternionPair>& quaternionPairs()
{
    // The fixed seed and the single construction give both slerps the same 1024 inputs, so their
    // times can be compared.
    static const std::vector<QuaternionPair> pairs = [] {
        std::mt19937 rng(3);
        std::normal_distribution<double> n;
        std::uniform_real_distribution<double> t(0.0, 1.0);
        std::vector<QuaternionPair> out(1024);
        for (QuaternionPair& p : out)
        {
            // Normally distributed components, once normalised, point in all directions evenly.
            // About half of the pairs then have a negative dot product and take the sign flip in a
            // slerp that tests for it.
            p.a = Quaternion(n(rng), n(rng), n(rng), n(rng));
            p.b = Quaternion(n(rng), n(rng), n(rng), n(rng));
            p.a.normalize();
            p.b.normalize();
            p.t = t(rng);
        }
        return out;
    }();
    return pairs;
}

/// Slerp as textbooks write it: the angle from acos, weights from sin, result normalised.
/// Kept out of line, as the library's slerp is, so both pay one call.
__attribute__((noinline)) void textbookSlerp(const Quaternion& a, Quaternion b, double t, Quaternion* dst)
{
    // For unit quaternions this dot product is the cosine of the angle between them; inputs of
    // other lengths would give a wrong angle.
    double c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0.0)
    {
        // A quaternion and its negative stand for the same rotation, so negating b selects the
        // shorter arc. b is passed by value, which leaves the caller's copy unchanged.
        c = -c;
        b = Quaternion(-b.x, -b.y, -b.z, -b.w);
    }
    double wa = 1.0 - t, wb = t;
    // Near 1 the sine goes to zero and the division loses its meaning, so the linear weights stay
    // and the final normalisation corrects the length. Rounding can also push c just above 1,
    // where acos would return NaN; this test keeps such values out. With c = 0.5 and t = 0.5 the
    // angle is 60 degrees and both weights are 0.577.
    if (c < 0.9999)
    {
        const double theta = std::acos(c);
        const double s = std::sin(theta);
        wa = std::sin((1.0 - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    Quaternion r(wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w);
    r.normalize();
    *dst = r;
}

void BM_SlerpFast(benchmark::State& state)
{
    const auto& pairs = quaternionPairs();
    Quaternion r;
    for (auto _ : state)
    {
        for (const QuaternionPair& p : pairs)
        {
            Quaternion::slerp(p.a.x, p.a.y, p.a.z, p.a.w, p.b.x, p.b.y, p.b.z, p.b.w, p.t, &r.x, &r.y, &r.z, &r.w);
            // Makes the compiler treat each result as used, so no call in the inner loop can be
            // dropped.
            benchmark::DoNotOptimize(r);
        }
    }
    // One iteration covers all 1024 pairs; counting items makes the reported rate one of single
    // slerps.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_SlerpFast);

void BM_SlerpTextbook(benchmark::State& state)
{
    const auto& pairs = quaternionPairs();
    Quaternion r;
    for (auto _ : state)
    {
        for (const QuaternionPair& p : pairs)
        {
            textbookSlerp(p.a, p.b, p.t, &r);
            benchmark::DoNotOptimize(r);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_SlerpTextbook);

constexpr int kTreeNodes = 10000;
constexpr int kBranching = 10;

/// Parent index of each node of a breadth-first tree with ten children per node.
int parentOf(int i)
{
    // Node 0 has children 1 to 10 and node 1 has 11 to 20, as (11 - 1) / 10 and (20 - 1) / 10 are
    // both 1. A parent's index is always below its child's, so a tree can be linked in one
    // ascending pass.
    return i == 0 ? -1 : (i - 1) / kBranching;
}

// Depends on the index alone, so the scene and the hand-written trees start from the same local
// transforms.
Matrix localMatrix(int i)
{
    Matrix m;
    Matrix::createTranslation(i % 7 * 0.5, i % 5 * 0.25, 1.0, &m);
    m.rotateZ(0.001 * (i % 13));
    return m;
}

void BM_WorldMatricesScene(benchmark::State& state)
{
    std::vector<Node*> nodes(kTreeNodes);
    for (int i = 0; i < kTreeNodes; ++i)
    {
        nodes[i] = Node::create("n");
        const Matrix m = localMatrix(i);
        Quaternion q;
        m.getRotation(&q);
        // The local matrix holds just a rotation and a translation, so unit scale, the extracted
        // quaternion and elements 12 to 14 describe it completely.
        nodes[i]->set(qeloce::Vector3(1, 1, 1), q, qeloce::Vector3(m.m[12], m.m[13], m.m[14]));
        if (i > 0)
        {
            nodes[parentOf(i)]->addChild(nodes[i]);
            // The parent holds the child from here on, so the loop gives up its own reference. The
            // root's reference is kept until the end and keeps the raw pointers in the vector
            // usable.
            nodes[i]->release();
        }
    }
    Node* root = nodes[0];
    root->getWorldMatrix();
    double x = 0.0;
    for (auto _ : state)
    {
        // A value that grows in each pass means the root never receives the translation it already
        // has.
        x += 1.0;
        root->setTranslation(x, 0.0, 0.0);
        benchmark::DoNotOptimize(root->getWorldMatrix());
    }
    benchmark::DoNotOptimize(nodes.back()->getWorldMatrix());
    state.SetItemsProcessed(state.iterations() * kTreeNodes);
    // Must follow the last use of the nodes, since it drops the reference that holds the tree.
    root->release();
}
BENCHMARK(BM_WorldMatricesScene);

struct PlainNode
{
    Matrix local;
    Matrix world;
    std::vector<PlainNode*> children;
};

/// The textbook 4x4 product.
void multiply4x4(const double* a, const double* b, double* dst)
{
    // Matrices are stored by column: element (r, c) is at 4 * c + r, which puts the translation at
    // 12 to 14. dst must not overlap a or b, because it is written while both are still being
    // read.
    for (int c = 0; c < 4; ++c)
    {
        for (int r = 0; r < 4; ++r)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + r] * b[4 * c + k];
            dst[4 * c + r] = sum;
        }
    }
}

void refresh(PlainNode& node, const Matrix& parentWorld)
{
    // The node's own world matrix has to be finished before the recursion, which passes it to the
    // children as their parent matrix.
    multiply4x4(parentWorld.m, node.local.m, node.world.m);
    for (PlainNode* child : node.children)
        refresh(*child, node.world);
}

/// The product of two affine matrices (last row 0, 0, 0, 1): the upper three rows only.
void multiplyAffine(const double* a, const double* b, double* dst)
{
    for (int c = 0; c < 4; ++c)
    {
        // t is the last-row element of b's column: 0 for the three axes, 1 for the translation.
        // Only column 3 therefore adds a's translation: with no rotation, offsets 2 and 3 give 5.
        const double t = c == 3 ? 1.0 : 0.0;
        for (int r = 0; r < 3; ++r)
            dst[4 * c + r] = a[r] * b[4 * c] + a[4 + r] * b[4 * c + 1] + a[8 + r] * b[4 * c + 2] + a[12 + r] * t;
        dst[4 * c + 3] = t;
    }
}

void refreshAffine(PlainNode& node, const Matrix& parentWorld)
{
    multiplyAffine(parentWorld.m, node.local.m, node.world.m);
    for (PlainNode* child : node.children)
        refreshAffine(*child, node.world);
}

// Taking the refresh function as a template argument fixes the call at compile time, so neither
// variant pays for a run-time function pointer here.
template <void (*Refresh)(PlainNode&, const Matrix&)>
void handWrittenTree(benchmark::State& state)
{
    // Sized once and never grown, because the child lists hold pointers into this vector and a
    // reallocation would leave them dangling.
    std::vector<PlainNode> nodes(kTreeNodes);
    for (int i = 0; i < kTreeNodes; ++i)
    {
        nodes[i].local = localMatrix(i);
        if (i > 0)
            nodes[parentOf(i)].children.push_back(&nodes[i]);
    }
    double x = 0.0;
    for (auto _ : state)
    {
        x += 1.0;
        // Changes only the root's x translation, yet every world matrix below depends on it, so
        // the walk recomputes all 10,000.
        nodes[0].local.m[12] = x;
        Refresh(nodes[0], Matrix::identity());
        benchmark::DoNotOptimize(nodes[0].world);
    }
    benchmark::DoNotOptimize(nodes.back().world);
    state.SetItemsProcessed(state.iterations() * kTreeNodes);
}

void BM_WorldMatricesHandWritten(benchmark::State& state)
{
    handWrittenTree<refresh>(state);
}
BENCHMARK(BM_WorldMatricesHandWritten);

// For reference: the same walk with the affine product the scene uses, which
// shows what the scene's own bookkeeping (change notification, caches) costs.
void BM_WorldMatricesHandWrittenAffine(benchmark::State& state)
{
    handWrittenTree<refreshAffine>(state);
}
BENCHMARK(BM_WorldMatricesHandWrittenAffine);

/// Keeps each run's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Stores the times before the base class prints them. A name that is reported again
        // replaces its earlier value, and both names of a ratio need the same time unit.
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

/// Prints measured / baseline, against the goal when one is given (goal > 0).
void printRatio(const RatioReporter& reporter, const char* measured, const char* baseline, double goal)
{
    auto m = reporter.times.find(measured);
    auto b = reporter.times.find(baseline);
    // A filter on the command line can leave out either benchmark; the ratio is then skipped
    // silently. The last test prevents a division by zero.
    if (m == reporter.times.end() || b == reporter.times.end() || b->second <= 0.0)
        return;
    const double ratio = m->second / b->second;
    if (goal > 0.0)
        std::printf("%s / %s = %.2fx (goal <= %.2fx): %s\n", measured, baseline, ratio, goal,
                    ratio <= goal ? "met" : "missed");
    else
        std::printf("%s / %s = %.2fx\n", measured, baseline, ratio);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // A mistyped flag ends the program before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatio(reporter, "BM_SlerpFast", "BM_SlerpTextbook", 0.5);
    printRatio(reporter, "BM_WorldMatricesScene", "BM_WorldMatricesHandWritten", 1.3);
    // A goal of 0 prints the bare ratio, with no verdict.
    printRatio(reporter, "BM_WorldMatricesScene", "BM_WorldMatricesHandWrittenAffine", 0.0);
    return 0;
}
