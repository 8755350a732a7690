#pragma once
// The reference side of the glTF writer benchmarks: tinygltf serialising a document that
// was read from the engine's own text once, outside the timing.

#include <benchmark/benchmark.h>
#include <tiny_gltf.h>

#include <sstream>
#include <string>

namespace kelm_bench
{

/** The document tinygltf reads from glTF text. */
inline tinygltf::Model parseGltfText(const std::string& text)
{
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    loader.LoadASCIIFromString(&model, &error, &warning, text.c_str(), static_cast<unsigned>(text.size()), "");
    return model;
}

/** Times tinygltf writing the document as compact text with its buffers embedded. */
inline void serialiseWithTinygltf(benchmark::State& state, const tinygltf::Model& model)
{
    for (auto _ : state)
    {
        tinygltf::TinyGLTF writer;
        std::ostringstream stream;
        writer.WriteGltfSceneToStream(&model, stream, false, false);
        std::string text = stream.str();
        benchmark::DoNotOptimize(text.data());
    }
}

} // namespace kelm_bench
