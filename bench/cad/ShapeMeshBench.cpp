// Meshing a boolean-heavy part (a 100 x 60 x 40 box with four filleted edges
// and 24 holes of diameter 8) through Mesh::createMesh against the kernel's
// mesher at the same deflections followed by a hand-written copy of the nodes
// and triangles. The shape's triangulation is cleaned before each run on both
// sides. Prints the ratio; the goal is 1.3x.

#include "bench/RatioReporter.h"
#include "cad/scene/Mesh.h"
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Poly_Triangulation.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

using Api = qeloce::QEL_BRepPrimAPI;
using Wrapper = std::unique_ptr<qeloce::QEL_TopoDS_Shape>;

// Builds the part step by step, with one wrapper owning the current solid. The facade may hand
// back its input pointer instead of a new shape, so each result is compared with its input before
// ownership is settled.
Wrapper buildPart()
{
    Wrapper box(Api::CmdPartBox(100, 60, 40));
    const double axis[] = {0, 1, 0};
    Wrapper part(Api::CmdPartFillet(box.get(), 5, axis, nullptr)); // the four edges along Y
    // If the fillet gave the box back, two wrappers hold one pointer and would delete it twice.
    // Releasing part leaves box as the owner; otherwise the unfilleted box is no longer needed and
    // is freed.
    if (part.get() == box.get())
        part.release();
    else
        box.reset();
    // At most one of the two still owns a shape here. When the fillet returned its input, part is
    // empty and the box is taken.
    Wrapper current = part ? std::move(part) : std::move(box);
    for (int i = 0; i < 8; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            Wrapper hole(Api::CmdPartCylinder(4, 60, 360));
            // The x offsets run 8, 20, ... 92 and the z offsets 10, 20, 30, which gives the 8 * 3
            // = 24 positions.
            hole->Translate(8 + 12 * i, 0, 10 + 10 * j);
            Wrapper cut(Api::CmdPartCut(current.get(), hole.get()));
            // A new solid replaces the current one, and the move frees the old solid only now that
            // the cut has finished reading it. If the same pointer came back, cut lets go of it so
            // that current stays the sole owner.
            if (cut.get() != current.get())
                current = std::move(cut);
            else
                cut.release();
        }
    }
    return current;
}

qeloce::QEL_TopoDS_Shape& part()
{
    // One part serves both benchmarks, so they mesh the same faces. It is handed out non-const
    // because cleaning and meshing change the triangulation stored in it.
    static Wrapper shared = buildPart();
    return *shared;
}

void EngineCreateMesh(benchmark::State& state)
{
    qeloce::QEL_TopoDS_Shape& shape = part();
    for (auto _ : state)
    {
        // Meshing stores its triangles in the shape, and the kernel's mesher reuses a
        // triangulation that is already fine enough. Without the clean, later passes would measure
        // almost nothing; the pause keeps the clean itself out of the time.
        state.PauseTiming();
        BRepTools::Clean(shape.GetShape());
        state.ResumeTiming();
        qeloce::Mesh* mesh = qeloce::Mesh::createMesh(&shape, 0.5f, 0.5f, 0.5f, 1.0f, 0);
        benchmark::DoNotOptimize(mesh);
        // Giving the mesh back belongs to the timed part and keeps meshes from piling up over the
        // iterations.
        if (mesh)
            mesh->release();
    }
}
BENCHMARK(EngineCreateMesh)->Unit(benchmark::kMillisecond);

/// The same deflections as the shape wrapper uses.
void KernelMeshAndCopy(benchmark::State& state)
{
    TopoDS_Shape& shape = part().GetShape();
    for (auto _ : state)
    {
        state.PauseTiming();
        BRepTools::Clean(shape);
        state.ResumeTiming();
        double linear = 0.0, angular = 0.0;
        qeloce::QEL_TopoDS_Shape::TessellationDeflections(shape, linear, angular);
        // The constructor does the meshing and leaves the triangles in the faces, so the temporary
        // may go at once. The two false flags ask for absolute rather than relative deflection and
        // for a single thread.
        BRepMesh_IncrementalMesh(shape, linear, false, angular, false);
        std::vector<float> positions;
        std::vector<uint32_t> indices;
        for (TopExp_Explorer it(shape, TopAbs_FACE); it.More(); it.Next())
        {
            const TopoDS_Face& face = TopoDS::Face(it.Current());
            // A face's triangulation is stored in the face's own coordinates. Triangulation()
            // fills in the location, and the nodes must pass through it to land where the face
            // sits in the part.
            TopLoc_Location location;
            const Handle(Poly_Triangulation)& triangles = BRep_Tool::Triangulation(face, location);
            if (triangles.IsNull())
                continue;
            // Node numbers start again for each face, so they are shifted by the nodes already
            // copied. After a first face with 4 nodes, positions holds 12 floats and first is 4.
            // Nodes on an edge between two faces are copied once for each face.
            const uint32_t first = static_cast<uint32_t>(positions.size() / 3);
            const gp_Trsf transform = location.Transformation();
            for (int n = 1; n <= triangles->NbNodes(); ++n)
            {
                const gp_Pnt p = triangles->Node(n).Transformed(transform);
                positions.insert(positions.end(), {float(p.X()), float(p.Y()), float(p.Z())});
            }
            for (int t = 1; t <= triangles->NbTriangles(); ++t)
            {
                int a, b, c;
                triangles->Triangle(t).Get(a, b, c);
                // The kernel counts nodes from 1 and the index buffer from 0, hence the - 1. With
                // first = 4, triangle (1, 2, 3) becomes 4, 5, 6.
                indices.insert(indices.end(), {first + a - 1, first + b - 1, first + c - 1});
            }
        }
        benchmark::DoNotOptimize(positions.data());
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(KernelMeshAndCopy)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    kelm_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("EngineCreateMesh", "KernelMeshAndCopy", 1.3);
    benchmark::Shutdown();
    return 0;
}
