// How the STL importer and the mesh simplifier grow with the triangle count,
// from 25,000 to 200,000 triangles (Google Benchmark fits the complexity; both
// should be near linear):
//  - binary STL of a wavy grid (every facet its own normal, so every facet is
//    a face of its own),
//  - binary STL of separate flat tiles (one normal shared by every face),
//  - the simplifier halving a wavy grid given as mesh data.

#include "cad/exchange/STLImporter.h"
#include "cad/shape/QEL_MeshData.h"
#include "cad/shape/QuadraticErrorSimplification.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

double height(double u, double v) { return 0.05 * std::sin(7 * u) * std::cos(5 * v); }

/// Cells along one side of a square grid of about `triangles` triangles.
int sideFor(int64_t triangles) { return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(triangles) / 2))); }

void putFloat(std::string& out, double v)
{
    const float f = static_cast<float>(v);
    char bytes[4];
    std::memcpy(bytes, &f, 4);
    out.append(bytes, 4);
}

void putFacet(std::string& out, const double n[3], const double p[3][3])
{
    for (int i = 0; i < 3; ++i)
        putFloat(out, n[i]);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i)
            putFloat(out, p[c][i]);
    out.append(2, '\0');
}

std::string binaryHeader(int64_t facets)
{
    std::string out(80, ' ');
    const int32_t count = static_cast<int32_t>(facets);
    char bytes[4];
    std::memcpy(bytes, &count, 4);
    out.append(bytes, 4);
    return out;
}

/// A wavy grid of `triangles` facets, each with its own normal.
std::string wavyStl(int64_t triangles)
{
    const int side = sideFor(triangles);
    std::string out = binaryHeader(triangles);
    int64_t written = 0;
    for (int j = 0; j < side && written < triangles; ++j)
        for (int i = 0; i < side && written < triangles; ++i)
            for (int half = 0; half < 2 && written < triangles; ++half, ++written)
            {
                const double u0 = double(i) / side, u1 = double(i + 1) / side, v0 = double(j) / side, v1 = double(j + 1) / side;
                const double corners[2][3][3] = {{{u0, v0, height(u0, v0)}, {u1, v0, height(u1, v0)}, {u1, v1, height(u1, v1)}},
                                                 {{u0, v0, height(u0, v0)}, {u1, v1, height(u1, v1)}, {u0, v1, height(u0, v1)}}};
                const auto& p = corners[half];
                const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
                const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
                double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
                const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (double& c : n)
                    c /= length;
                putFacet(out, n, p);
            }
    return out;
}

/// Separate square tiles on one plane, two facets each, all with the normal +z.
std::string tileStl(int64_t triangles)
{
    const int side = sideFor(triangles);
    std::string out = binaryHeader(triangles);
    const double up[3] = {0, 0, 1};
    int64_t written = 0;
    for (int j = 0; j < side && written < triangles; ++j)
        for (int i = 0; i < side && written < triangles; ++i)
        {
            const double x = 2.0 * i, y = 2.0 * j;
            const double a[3][3] = {{x, y, 0}, {x + 1, y, 0}, {x + 1, y + 1, 0}};
            const double b[3][3] = {{x, y, 0}, {x + 1, y + 1, 0}, {x, y + 1, 0}};
            putFacet(out, up, a);
            if (++written < triangles)
                putFacet(out, up, b), ++written;
        }
    return out;
}

void ImportStl(benchmark::State& state, std::string (*make)(int64_t))
{
    const std::string bytes = make(state.range(0));
    for (auto _ : state)
    {
        qeloce::STLImporter importer;
        qeloce::QEL_MeshData mesh;
        benchmark::DoNotOptimize(importer.ImportStlBufferToMesh(mesh, bytes.data(), bytes.size(), false));
        benchmark::DoNotOptimize(mesh.vertexCount);
    }
    state.SetComplexityN(state.range(0));
}

void StlImportWavyGrid(benchmark::State& state) { ImportStl(state, wavyStl); }
void StlImportSeparateTiles(benchmark::State& state) { ImportStl(state, tileStl); }

/// Mesh data of a wavy grid of about `triangles` triangles, shared corners, one part.
qeloce::QEL_MeshData wavyMesh(int64_t triangles)
{
    const int side = sideFor(triangles);
    qeloce::QEL_MeshData mesh;
    mesh.AddElement({qeloce::VertexFormat::POSITION, 3});
    mesh.AddElement({qeloce::VertexFormat::NORMAL, 3});
    mesh.AddElement({qeloce::VertexFormat::COLOR, 4});
    for (int j = 0; j <= side; ++j)
        for (int i = 0; i <= side; ++i)
        {
            const double u = double(i) / side, v = double(j) / side;
            const double values[10] = {u, v, height(u, v), 0, 0, 1, 0.5, 0.5, 0.5, 1};
            mesh.vertices.insert(mesh.vertices.end(), values, values + 10);
        }
    mesh.vertexCount = static_cast<uint32_t>((side + 1) * (side + 1));
    std::vector<uint32_t> part;
    for (int j = 0; j < side && static_cast<int64_t>(part.size()) < triangles * 3; ++j)
        for (int i = 0; i < side && static_cast<int64_t>(part.size()) < triangles * 3; ++i)
        {
            const uint32_t a = j * (side + 1) + i, b = a + 1, c = a + side + 1, d = c + 1;
            part.insert(part.end(), {a, b, d, a, d, c});
        }
    mesh.parts.push_back(std::move(part));
    return mesh;
}

void SimplifyWavyGrid(benchmark::State& state)
{
    const qeloce::QEL_MeshData mesh = wavyMesh(state.range(0));
    for (auto _ : state)
    {
        qeloce::QuadraticErrorSimplification simplifier;
        simplifier.Simplify(&mesh, static_cast<int>(state.range(0) / 2));
        benchmark::DoNotOptimize(simplifier.GetResultMesh()->vertexCount);
    }
    state.SetComplexityN(state.range(0));
}

} // namespace

BENCHMARK(StlImportWavyGrid)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(StlImportSeparateTiles)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(SimplifyWavyGrid)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity();
