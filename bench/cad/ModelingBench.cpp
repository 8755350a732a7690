// The modelling facade and the STL reader against OpenCASCADE's own calls on
// the same input. After the runs each pair prints its ratio and goal:
// booleans within 1.05x, text within 2x, a 100,000-facet binary STL within 3x.

#include "bench/RatioReporter.h"
#include "cad/exchange/STLImporter.h"
#include "cad/features/FeatureText.h"
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_MeshData.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <RWStl.hxx>
#include <StdPrs_BRepFont.hxx>
#include <StdPrs_BRepTextBuilder.hxx>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{

// Both text benchmarks take this font path and the string below, so their ratio compares the same
// glyphs. Changing either one changes both sides together.
const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kText = "Kelm engine";

using Wrapper = std::unique_ptr<qeloce::QEL_TopoDS_Shape>;

struct Operands
{
    // The wrappers own the shapes that the facade hands out as raw pointers. The facade runs pass
    // the wrappers themselves and the kernel runs pass the shapes inside them, so both sides work
    // on identical geometry.
    Wrapper box{qeloce::QEL_BRepPrimAPI::CmdPartBox(10, 10, 10)};
    Wrapper cylinder{qeloce::QEL_BRepPrimAPI::CmdPartCylinder(2, 20, 360)};
};

Operands& operands()
{
    // Built on first use and kept until the process ends, so the cut and fuse benchmarks share one
    // pair and no iteration rebuilds its input.
    static Operands shared;
    return shared;
}

void FacadeCut(benchmark::State& state)
{
    // The wrapper dies at the end of each pass, so the time covers freeing the result as well as
    // the cut. The kernel loop below also destroys its algorithm object in each pass.
    for (auto _ : state)
        Wrapper result(qeloce::QEL_BRepPrimAPI::CmdPartCut(operands().box.get(), operands().cylinder.get()));
}
BENCHMARK(FacadeCut)->Unit(benchmark::kMillisecond);

void KernelCut(benchmark::State& state)
{
    // Shape() returns a reference into the temporary algorithm object. That object lives until the
    // end of the full expression, so the reference is still valid inside DoNotOptimize.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            BRepAlgoAPI_Cut(operands().box->GetShape(), operands().cylinder->GetShape()).Shape());
}
BENCHMARK(KernelCut)->Unit(benchmark::kMillisecond);

void FacadeFuse(benchmark::State& state)
{
    for (auto _ : state)
        Wrapper result(qeloce::QEL_BRepPrimAPI::CmdPartFuse(operands().box.get(), operands().cylinder.get()));
}
BENCHMARK(FacadeFuse)->Unit(benchmark::kMillisecond);

void KernelFuse(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(
            BRepAlgoAPI_Fuse(operands().box->GetShape(), operands().cylinder->GetShape()).Shape());
}
BENCHMARK(KernelFuse)->Unit(benchmark::kMillisecond);

void FeatureTextFlat(benchmark::State& state)
{
    // The feature reports its character maps on standard output; keep it off the report.
    std::fflush(stdout);
    // Keep a second descriptor for the real standard output before dup2 replaces it, since nothing
    // else could bring it back. The library may call this function several times while it settles
    // the iteration count, so each call must leave the descriptors as it found them.
    const int saved = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    for (auto _ : state)
    {
        qeloce::FeatureText text;
        text.text = kText;
        text.fontFile = kFont;
        text.height = 0;
        text.Execute();
        benchmark::DoNotOptimize(text.GetShape());
    }
    // Flush while standard output still points at /dev/null. Text left in the stdio buffer would
    // otherwise come out after the next line restores the real output, in the middle of the
    // report.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(devNull);
    close(saved);
}
BENCHMARK(FeatureTextFlat)->Unit(benchmark::kMillisecond);

void KernelText(benchmark::State& state)
{
    // Same em size as the feature at size 1: 100000/64 pt at 100 dpi, scaled by 0.01 / 1000 * 64.
    const double size = 100000.0 / 64.0 * 100.0 / 72.0 * 64.0 / 1000.0 * 0.01;
    for (auto _ : state)
    {
        // The factors of 64 cancel, so size comes to about 1.389. Font and builder are made anew
        // in each pass because the feature loop also starts from a fresh object and a font path
        // each time.
        StdPrs_BRepFont font(NCollection_String(kFont), size);
        StdPrs_BRepTextBuilder builder;
        benchmark::DoNotOptimize(builder.Perform(font, NCollection_String(kText)));
    }
}
BENCHMARK(KernelText)->Unit(benchmark::kMillisecond);

/// A binary STL of 100,000 facets in a 250 x 200 grid of squares, two facets each.
const std::string& stlFile()
{
    // The lambda runs once per process and both STL benchmarks read the file it leaves. The stream
    // is a local of the lambda, so it is flushed and closed before the path reaches a caller.
    static const std::string path = [] {
        const std::filesystem::path file = std::filesystem::temp_directory_path() / "kelm_bench_100k.stl";
        std::ofstream out(file, std::ios::binary);
        char header[80] = {};
        out.write(header, 80);
        // The count must equal the facets written below: 250 * 200 squares with two facets each
        // make 100,000. Change the loop bounds and this number together.
        const int32_t count = 100000;
        out.write(reinterpret_cast<const char*>(&count), 4);
        auto facet = [&](float x0, float y0, float x1, float y1, float x2, float y2) {
            // The normal comes first, then three corners with z = 0. These 48 bytes and the 2-byte
            // attribute make the 50 bytes of a binary STL facet, so the whole file has 84 +
            // 100,000 * 50 = 5,000,084 bytes.
            const float values[12] = {0, 0, 1, x0, y0, 0, x1, y1, 0, x2, y2, 0};
            out.write(reinterpret_cast<const char*>(values), sizeof values);
            const uint16_t attribute = 0;
            out.write(reinterpret_cast<const char*>(&attribute), 2);
        };
        for (int i = 0; i < 250; ++i)
        {
            for (int j = 0; j < 200; ++j)
            {
                const float x = static_cast<float>(i), y = static_cast<float>(j);
                // The two facets share the diagonal from (x, y) to (x + 1, y + 1). Both run
                // counter-clockwise seen from +Z, which agrees with the stored normal (0, 0, 1).
                facet(x, y, x + 1, y, x + 1, y + 1);
                facet(x, y, x + 1, y + 1, x, y + 1);
            }
        }
        return file.string();
    }();
    return path;
}

void ImportStl(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new importer and mesh in each pass keep one import from adding to the data of the one
        // before.
        qeloce::STLImporter importer;
        qeloce::QEL_MeshData mesh;
        benchmark::DoNotOptimize(importer.ImportStlFileToMesh(mesh, stlFile(), false));
    }
}
BENCHMARK(ImportStl)->Unit(benchmark::kMillisecond);

void KernelStl(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RWStl::ReadFile(stlFile().c_str()));
}
BENCHMARK(KernelStl)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    kelm_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The reporter collects its times during the run, so the ratios can only be printed after it.
    // The names must match the registered function names exactly.
    reporter.printRatio("FacadeCut", "KernelCut", 1.05);
    reporter.printRatio("FacadeFuse", "KernelFuse", 1.05);
    reporter.printRatio("FeatureTextFlat", "KernelText", 2.0);
    reporter.printRatio("ImportStl", "KernelStl", 3.0);
    benchmark::Shutdown();
    return 0;
}
