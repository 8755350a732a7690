// Loading a KelmX model of 100,000 vertices (about 5 MB) from memory, against
// a plain loop that copies the same file's bytes out as 32-bit words: the
// least any reader of these bytes has to do.
#include "character/KelmXModel.h"
#include "model/xfile/XFileCharModelExporter.h"
#include "model/xfile/XFileCharModelParser.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	// Exports a generated model to an in-memory KelmX file, then times parsing it back against
	// copying its bytes word by word. KelmXFile() builds the bytes once and both benchmarks read
	// the same string. main asks for its size before any benchmark runs, which also keeps the
	// generation out of the timings.
	constexpr int kVertices = 100000;

	std::string MakeKelmXFile()
	{
		KelmEngine::CKelmXModel model;
		std::vector<KelmEngine::ModelVertex> vertices(kVertices);
		// Sets the fields not filled below to zero, bone indices included. The cast to void*
		// avoids the compiler's warning about memset on a class type.
		std::memset(static_cast<void*>(vertices.data()), 0, sizeof(KelmEngine::ModelVertex) * vertices.size());
		for (int i = 0; i < kVertices; ++i)
		{
			vertices[i].pos = KelmEngine::Vector3((float)(i % 317), (float)(i / 317), 0.25f * (float)(i % 7));
			vertices[i].weights[0] = 255;
			vertices[i].normal = KelmEngine::Vector3(0.f, 1.f, 0.f);
			vertices[i].texcoords[0] = (float)(i % 317) / 317.f;
		}
		model.initVertices(kVertices, vertices.data());
		std::vector<uint16_t> indices;
		// The 16-bit limit ends the loop first: 65,534 triangles make 196,602 indices, short of
		// the 300,000 allowed. Vertices from 65,536 on are stored but not referenced.
		for (int i = 0; i + 2 < 65536 && (int)indices.size() < 3 * kVertices; ++i)
			for (int c = 0; c < 3; ++c)
				indices.push_back((uint16_t)(i + c));
		model.initIndices((int)indices.size(), indices.data());
		std::ostringstream out;
		KelmEngine::XFileCharModelExporter exporter(out, &model);
		exporter.ExportKelmXModel(out);
		return out.str();
	}

	const std::string& KelmXFile()
	{
		static const std::string s = MakeKelmXFile();
		return s;
	}

	void BM_KelmXLoad(benchmark::State& state)
	{
		const std::string& file = KelmXFile();
		for (auto _ : state)
		{
			KelmEngine::XFileCharModelParser parser(file.data(), file.size());
			std::unique_ptr<KelmEngine::CKelmXModel> model(parser.ParseKelmXModel());
			// The count must match exactly, so a parser that stops early can't pass for a fast
			// one.
			if (!model || model->GetVertexCount() != kVertices)
				state.SkipWithError("model not read");
			benchmark::DoNotOptimize(model.get());
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
	}

	void BM_PlainWordLoop(benchmark::State& state)
	{
		const std::string& file = KelmXFile();
		for (auto _ : state)
		{
			// Allocated in each iteration, so the baseline pays for its memory too. Up to three
			// bytes at the end of the file are left out by the division.
			std::vector<uint32_t> words(file.size() / 4);
			for (size_t i = 0; i < words.size(); ++i)
				std::memcpy(&words[i], file.data() + 4 * i, 4);
			// Together these two calls make the compiler treat the copied words as read; without
			// them it could remove the loop.
			benchmark::DoNotOptimize(words.data());
			benchmark::ClobberMemory();
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
	}

	BENCHMARK(BM_KelmXLoad)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_PlainWordLoop)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	std::printf("KelmX file of %d vertices: %zu bytes\n", kVertices, KelmXFile().size());
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// at least a quarter of the plain loop's speed: a time ratio of at most 4
	reporter.printRatio("BM_KelmXLoad", "BM_PlainWordLoop", 4.0);
	benchmark::Shutdown();
	return 0;
}
