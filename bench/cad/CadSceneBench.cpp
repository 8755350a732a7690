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
    static const std::vector<QuaternionPair> pairs = [] {
        std::mt19937 rng(3);
        std::normal_distribution<double> n;
        std::uniform_real_distribution<double> t(0.0, 1.0);
        std::vector<QuaternionPair> out(1024);
        for (QuaternionPair& p : out)
        {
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
void textbookSlerp(const Quaternion& a, Quaternion b, double t, Quaternion* dst)
{
    double c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0.0)
    {
        c = -c;
        b = Quaternion(-b.x, -b.y, -b.z, -b.w);
    }
    double wa = 1.0 - t, wb = t;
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
            benchmark::DoNotOptimize(r);
        }
    }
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
    return i == 0 ? -1 : (i - 1) / kBranching;
}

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
        nodes[i]->set(qeloce::Vector3(1, 1, 1), q, qeloce::Vector3(m.m[12], m.m[13], m.m[14]));
        if (i > 0)
        {
            nodes[parentOf(i)]->addChild(nodes[i]);
            nodes[i]->release();
        }
    }
    Node* root = nodes[0];
    root->getWorldMatrix();
    double x = 0.0;
    for (auto _ : state)
    {
        x += 1.0;
        root->setTranslation(x, 0.0, 0.0);
        benchmark::DoNotOptimize(root->getWorldMatrix());
    }
    benchmark::DoNotOptimize(nodes.back()->getWorldMatrix());
    state.SetItemsProcessed(state.iterations() * kTreeNodes);
    root->release();
}
BENCHMARK(BM_WorldMatricesScene);

struct PlainNode
{
    Matrix local;
    Matrix world;
    std::vector<PlainNode*> children;
};

void refresh(PlainNode& node, const Matrix& parentWorld)
{
    Matrix::multiply(parentWorld, node.local, &node.world);
    for (PlainNode* child : node.children)
        refresh(*child, node.world);
}

void BM_WorldMatricesHandWritten(benchmark::State& state)
{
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
        nodes[0].local.m[12] = x;
        refresh(nodes[0], Matrix::identity());
        benchmark::DoNotOptimize(nodes[0].world);
    }
    benchmark::DoNotOptimize(nodes.back().world);
    state.SetItemsProcessed(state.iterations() * kTreeNodes);
}
BENCHMARK(BM_WorldMatricesHandWritten);

/// Keeps each run's time per iteration for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void printRatio(const RatioReporter& reporter, const char* measured, const char* baseline, double goal)
{
    auto m = reporter.times.find(measured);
    auto b = reporter.times.find(baseline);
    if (m == reporter.times.end() || b == reporter.times.end() || b->second <= 0.0)
        return;
    const double ratio = m->second / b->second;
    std::printf("%s / %s = %.2fx (goal <= %.2fx): %s\n", measured, baseline, ratio, goal,
                ratio <= goal ? "met" : "missed");
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printRatio(reporter, "BM_SlerpFast", "BM_SlerpTextbook", 0.5);
    printRatio(reporter, "BM_WorldMatricesScene", "BM_WorldMatricesHandWritten", 1.3);
    return 0;
}
