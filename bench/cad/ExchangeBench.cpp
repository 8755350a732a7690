// The scene writers on a part of about 200,000 triangles, triangulated
// beforehand: binary and ASCII STL against OpenCASCADE's StlAPI_Writer on the
// same shape (both write a file), and the glTF string form against tinygltf
// serialising a prebuilt document of the same mesh. Prints the ratios; the
// goal is 2x for each.

#include "bench/RatioReporter.h"
#include "bench/TinygltfReference.h"
#include "cad/exchange/GltfExporter.h"
#include "cad/exchange/STLExporter.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/Scene.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Builder.hxx>
#include <Poly_Triangulation.hxx>
#include <StlAPI_Writer.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Pln.hxx>
#include <tiny_gltf.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

constexpr int kCells = 317; // 317 x 317 squares, two triangles each: 200,978 triangles

/// A unit-square face carrying a gently curved grid triangulation.
TopoDS_Face gridFace()
{
    TopoDS_Face face = BRepBuilderAPI_MakeFace(gp_Pln(), 0, 1, 0, 1).Face();
    const int side = kCells + 1;
    Handle(Poly_Triangulation) grid = new Poly_Triangulation(side * side, 2 * kCells * kCells, true);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
        {
            const double u = double(i) / kCells, v = double(j) / kCells;
            grid->SetNode(j * side + i + 1, gp_Pnt(u, v, 0.01 * std::sin(6 * u) * std::cos(6 * v)));
            grid->SetUVNode(j * side + i + 1, gp_Pnt2d(u, v));
        }
    int t = 1;
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i)
        {
            const int a = j * side + i + 1, b = a + 1, c = a + side, d = c + 1;
            grid->SetTriangle(t++, Poly_Triangle(a, b, d));
            grid->SetTriangle(t++, Poly_Triangle(a, d, c));
        }
    BRep_Builder().UpdateFace(face, grid);
    return face;
}

struct Part
{
    TopoDS_Face face = gridFace();
    qeloce::Scene* scene = qeloce::Scene::create("bench");
    std::string folder;

    Part()
    {
        auto* shape = new qeloce::QEL_TopoDS_Shape(face, false);
        shape->Tessellate(); // keeps the triangulation: it is finer than the deflection asks
        qeloce::ShapeNode* node = qeloce::ShapeNode::create("part", qeloce::Color4F(0.5f, 0.5f, 0.5f, 1), false,
                                                            qeloce::ShapeNodeUnion);
        qeloce::ShapeModel* model = qeloce::ShapeModel::create(shape);
        node->setModel(model);
        model->release();
        scene->addNode(node);
        node->release();
        folder = "/tmp/kelm_exchange_bench_" + std::to_string(::getpid());
        std::filesystem::create_directories(folder);
    }
    ~Part()
    {
        scene->release();
        std::filesystem::remove_all(folder);
    }
};

Part& part()
{
    static Part shared;
    return shared;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void EngineStl(benchmark::State& state, bool binary)
{
    Part& p = part();
    for (auto _ : state)
    {
        qeloce::STLExporter exporter(p.scene, false);
        std::string text;
        exporter.ExportToString(text, binary, false, false, 0);
        writeFile(p.folder + "/engine.stl", text);
    }
}

void KernelStl(benchmark::State& state, bool binary)
{
    Part& p = part();
    for (auto _ : state)
    {
        StlAPI_Writer writer;
        writer.ASCIIMode() = !binary;
        benchmark::DoNotOptimize(writer.Write(p.face, (p.folder + "/kernel.stl").c_str()));
    }
}

/// The part of every engine writer's time that is the shape model's fresh mesh.
void EngineGenerateMesh(benchmark::State& state)
{
    const auto* node = static_cast<qeloce::ShapeNode*>(part().scene->getFirstNode());
    for (auto _ : state)
    {
        qeloce::Mesh* mesh = node->getModel()->generateMesh(0);
        benchmark::DoNotOptimize(mesh);
        mesh->release();
    }
}
BENCHMARK(EngineGenerateMesh)->Unit(benchmark::kMillisecond);

void EngineStlBinary(benchmark::State& state) { EngineStl(state, true); }
void KernelStlBinary(benchmark::State& state) { KernelStl(state, true); }
void EngineStlAscii(benchmark::State& state) { EngineStl(state, false); }
void KernelStlAscii(benchmark::State& state) { KernelStl(state, false); }
BENCHMARK(EngineStlBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(KernelStlBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(EngineStlAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(KernelStlAscii)->Unit(benchmark::kMillisecond);

void EngineGltfString(benchmark::State& state)
{
    Part& p = part();
    for (auto _ : state)
    {
        qeloce::GltfExporter exporter(p.scene, false);
        std::string text;
        exporter.ExportToString(text, false, 0);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(EngineGltfString)->Unit(benchmark::kMillisecond);

/// The document the engine writes, built once outside the timing.
tinygltf::Model prebuiltDocument()
{
    qeloce::GltfExporter exporter(part().scene, false);
    std::string text;
    exporter.ExportToString(text, false, 0);
    return kelm_bench::parseGltfText(text);
}

void TinygltfSerialise(benchmark::State& state)
{
    static const tinygltf::Model model = prebuiltDocument();
    kelm_bench::serialiseWithTinygltf(state, model);
}
BENCHMARK(TinygltfSerialise)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The part is built (and triangulated) before any timing, whichever benchmarks a filter selects.
    part();
    kelm_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("EngineStlBinary", "KernelStlBinary", 2.0);
    reporter.printRatio("EngineStlAscii", "KernelStlAscii", 2.0);
    reporter.printRatio("EngineGltfString", "TinygltfSerialise", 2.0);
    benchmark::Shutdown();
    return 0;
}
