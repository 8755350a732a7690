// The glTF exporter building the JSON of a 100,000-vertex, 64-bone model with ten seconds
// of keys and serialising it to memory, against tinygltf serialising a prebuilt document
// with the same accessors and embedded buffer; prints the ratio.
#include "model/gltf/GltfModel.h"

#include "bench/RatioReporter.h"
#include "bench/TinygltfReference.h"
#include "character/KelmXModel.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace KelmEngine;

// Builds one synthetic animated model and times turning it into glTF text. EngineExportJson runs
// the export and the text step in each iteration, while TinygltfSerialise only writes out a
// document that was parsed once from the engine's own output. Both draw on the model held by
// benchModel(), which is created on first use and lives until exit. As the reference starts from a
// finished document, the ratio also charges the engine for building it.
std::unique_ptr<CKelmXModel> MakeBenchModel()
{
    KelmXHeaderDef header = KelmXHeaderDef::Default();
    header.AnimationBitwise = 0x01;
    auto model = std::make_unique<CKelmXModel>(header);
    const int bones = 64, vertices = 100000, keys = 301;
    model->bones.resize(bones);
    for (int b = 0; b < bones; ++b)
    {
        Bone& bone = model->bones[b];
        bone.boneIndex = b;
        // Bone 0 gets -1 and so has no parent; the others form a single chain.
        bone.parentIndex = b - 1;
        bone.pivot = Vector3((float)b, 0.f, 0.f);
        for (int k = 0; k < keys; ++k)
        {
            // Runs from 0 at the first key to 1 at the last: key 150 has t = 0.5 and time 4950.
            // The last key is at 9900, inside the animation's end of 10000.
            const float t = (float)k / (float)(keys - 1);
            bone.trans.keyTimes.push_back(k * 33);
            bone.trans.keyValues.emplace_back(t, 0.f, 0.f);
            bone.rot.keyTimes.push_back(k * 33);
            // sin² + cos² = 1, so the quaternion has unit length at any t and needs no
            // normalising.
            bone.rot.keyValues.emplace_back(0.f, std::sin(t), 0.f, std::cos(t));
            bone.scale.keyTimes.push_back(k * 33);
            bone.scale.keyValues.emplace_back(1.f, 1.f + t, 1.f);
        }
        // One range per track, naming the first and last key, 0 and 300, to go with the single
        // animation added below.
        for (auto* range : {&bone.trans.animRanges, &bone.rot.animRanges, &bone.scale.animRanges})
            range->push_back(AnimRange(0, keys - 1));
        bone.trans.isUsed = bone.rot.isUsed = bone.scale.isUsed = true;
    }
    ModelAnimation anim;
    anim.timeEnd = 10000;
    model->anims.push_back(anim);

    std::vector<ModelVertex> v(vertices);
    for (int i = 0; i < vertices; ++i)
    {
        std::memset(&v[i], 0, sizeof(ModelVertex));
        v[i].pos = Vector3((float)(i % 317), (float)(i / 317), (float)(i % 7));
        v[i].normal = Vector3(0.f, 1.f, 0.f);
        v[i].texcoords[0] = (float)(i % 13) / 13.f;
        // The two weights add up to 255. The second bone wraps round, so vertex 63 uses bones 63
        // and 0.
        v[i].weights[0] = 200;
        v[i].weights[1] = 55;
        v[i].bones[0] = (uint8_t)(i % bones);
        v[i].bones[1] = (uint8_t)((i + 1) % bones);
    }
    model->initVertices(vertices, v.data());
    std::vector<uint16_t> indices;
    // Stops at 60,000 so that the indices fit 16 bits. That gives 59,998 triangles, or 179,994
    // indices; later vertices are stored but not referenced.
    for (int i = 0; i + 2 < 60000; ++i)
        indices.insert(indices.end(), {(uint16_t)i, (uint16_t)(i + 1), (uint16_t)(i + 2)});
    model->initIndices((int)indices.size(), indices.data());
    ModelGeoset g;
    model->geosets.push_back(g);
    model->showGeosets.assign(1, true);
    for (int p = 0; p < 4; ++p)
    {
        ModelRenderPass pass;
        pass.SetStartIndex((uint32_t)(p * indices.size() / 4));
        // Rounds a quarter of the indices down to whole triangles: 44,998 becomes 44,997. The cap
        // of 65,535 keeps larger counts within 16 bits and is itself a multiple of 3.
        pass.indexCount = (uint16_t)(indices.size() / 4 / 3 * 3 > 65535 ? 65535 : indices.size() / 4 / 3 * 3);
        pass.tex = 0xFFFFFFFFu;
        model->passes.push_back(pass);
    }
    return model;
}

CKelmXModel& benchModel()
{
    static std::unique_ptr<CKelmXModel> model = MakeBenchModel();
    return *model;
}

void EngineExportJson(benchmark::State& state)
{
    CKelmXModel& model = benchModel();
    GltfModel exporter;
    for (auto _ : state)
    {
        exporter.Export(&model, "");
        std::string text = exporter.ToJsonText();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(EngineExportJson)->Unit(benchmark::kMillisecond);

/// The document the engine writes, read back by tinygltf once outside the timing.
tinygltf::Model prebuiltDocument()
{
    GltfModel exporter;
    exporter.Export(&benchModel(), "");
    return kelm_bench::parseGltfText(exporter.ToJsonText());
}

void TinygltfSerialise(benchmark::State& state)
{
    // Static because the library may call this function several times while it settles on an
    // iteration count; the document is built and parsed only once.
    static const tinygltf::Model model = prebuiltDocument();
    kelm_bench::serialiseWithTinygltf(state, model);
}
BENCHMARK(TinygltfSerialise)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    kelm_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("EngineExportJson", "TinygltfSerialise", 1.5);
    benchmark::Shutdown();
    return 0;
}
