// Reading a large X mesh (text and binary, about 10 MB each) into a scene,
// against Assimp's X importer without post-processing on the same bytes.
#include "model/xfile/XFileParser.h"
#include "model/xfile/XFileScene.h"

#include "bench/RatioReporter.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
	// Writes the same kind of grid mesh as X text and as X binary, and times the engine's parser
	// and Assimp on each. The two generators share GridHeight and the triangle layout but differ
	// in mesh count, which brings both files to a similar size. The strings are built once behind
	// TextX() and BinaryX(), and main prints their sizes first, so no benchmark includes the
	// generation. Ratios are taken per format, never between text and binary.
	constexpr int kGridSide = 250; // 62,500 vertices per mesh
	constexpr int kTextMeshes = 2;   // about 11 MB
	constexpr int kBinaryMeshes = 3; // about 9 MB

	std::string XTextNumber(float v)
	{
		// Large enough for the grid's values, such as 124.500000; snprintf would cut off a longer
		// number instead of overrunning the buffer.
		char buf[32];
		std::snprintf(buf, sizeof(buf), "%.6f", v);
		return buf;
	}

	float GridHeight(int x, int y)
	{
		// Gives heights from 0 to 0.75 in steps of 0.125: x = 3, y = 4 has 12 % 7 = 5 and so
		// 0.625.
		return 0.125f * static_cast<float>((x * y) % 7);
	}

	std::string MakeTextX()
	{
		std::string s = "xof 0303txt 0032\n";
		const int n = kGridSide * kGridSide;
		const int f = 2 * (kGridSide - 1) * (kGridSide - 1);
		for (int m = 0; m < kTextMeshes; ++m)
		{
			s += "Mesh Grid" + std::to_string(m) + " {\n" + std::to_string(n) + ";\n";
			// A semicolon closes each number, a comma separates the vertices, and a second
			// semicolon in place of the comma ends the list.
			for (int i = 0; i < n; ++i)
				s += XTextNumber(0.5f * (i % kGridSide)) + ";" + XTextNumber(0.25f * (i / kGridSide)) + ";" +
					XTextNumber(GridHeight(i % kGridSide, i / kGridSide)) + (i + 1 < n ? ";,\n" : ";;\n");
			s += std::to_string(f) + ";\n";
			// k counts the triangles written, two per square. Only the last one brings it to f =
			// 124,002, and that one gets the closing ";;".
			for (int y = 0, k = 0; y + 1 < kGridSide; ++y)
				for (int x = 0; x + 1 < kGridSide; ++x)
				{
					const int a = y * kGridSide + x;
					++k;
					// The square at a = 0 is split along its diagonal into 0,1,251 and 0,251,250.
					s += "3;" + std::to_string(a) + "," + std::to_string(a + 1) + "," + std::to_string(a + kGridSide + 1) + ";,\n";
					s += "3;" + std::to_string(a) + "," + std::to_string(a + kGridSide + 1) + "," + std::to_string(a + kGridSide) +
						(++k <= f - 1 ? ";,\n" : ";;\n");
				}
			s += "MeshTextureCoords {\n" + std::to_string(n) + ";\n";
			for (int i = 0; i < n; ++i)
				s += XTextNumber((i % kGridSide) / 256.f) + ";" + XTextNumber((i / kGridSide) / 256.f) + (i + 1 < n ? ";,\n" : ";;\n");
			s += "}\n}\n";
		}
		return s;
	}

	void AppendXWord(std::string& s, uint16_t v)
	{
		// Copies the value in the machine's own byte order, so a big-endian machine would write
		// the bytes the other way round.
		s.append(reinterpret_cast<const char*>(&v), 2);
	}

	void AppendXDWord(std::string& s, uint32_t v)
	{
		s.append(reinterpret_cast<const char*>(&v), 4);
	}

	void AppendXFloat(std::string& s, float v)
	{
		s.append(reinterpret_cast<const char*>(&v), 4);
	}

	void AppendXName(std::string& s, const std::string& name)
	{
		// A word 1, the length as 32 bits, then the characters without a terminating zero: "Mesh"
		// takes 2 + 4 + 4 = 10 bytes.
		AppendXWord(s, 1);
		AppendXDWord(s, static_cast<uint32_t>(name.size()));
		s += name;
	}

	std::string MakeBinaryX()
	{
		// Exactly 16 characters and no line break, as the binary data starts right behind them.
		std::string s = "xof 0303bin 0032";
		const uint32_t n = kGridSide * kGridSide;
		const uint32_t f = 2 * (kGridSide - 1) * (kGridSide - 1);
		for (int m = 0; m < kBinaryMeshes; ++m)
		{
			AppendXName(s, "Mesh");
			AppendXName(s, "Grid" + std::to_string(m));
			AppendXWord(s, 10);
			// A word 6 is followed by a count and that many 32-bit integers, here the single value
			// n. A word 7 does the same for floats.
			AppendXWord(s, 6);
			AppendXDWord(s, 1);
			AppendXDWord(s, n);
			AppendXWord(s, 7);
			AppendXDWord(s, 3 * n);
			for (uint32_t i = 0; i < n; ++i)
			{
				AppendXFloat(s, 0.5f * (i % kGridSide));
				AppendXFloat(s, 0.25f * (i / kGridSide));
				AppendXFloat(s, GridHeight(static_cast<int>(i % kGridSide), static_cast<int>(i / kGridSide)));
			}
			AppendXWord(s, 6);
			// The list holds the face count itself and four values per triangle, its corner count
			// and three indices: 1 + 4 * 124,002 = 496,009. A wrong total would put the reader out
			// of step with what follows.
			AppendXDWord(s, 1 + 4 * f);
			AppendXDWord(s, f);
			for (uint32_t y = 0; y + 1 < kGridSide; ++y)
				for (uint32_t x = 0; x + 1 < kGridSide; ++x)
				{
					const uint32_t a = y * kGridSide + x;
					for (uint32_t v : {3u, a, a + 1, a + kGridSide + 1, 3u, a, a + kGridSide + 1, a + kGridSide})
						AppendXDWord(s, v);
				}
			AppendXName(s, "MeshTextureCoords");
			AppendXWord(s, 10);
			AppendXWord(s, 6);
			AppendXDWord(s, 1);
			AppendXDWord(s, n);
			AppendXWord(s, 7);
			AppendXDWord(s, 2 * n);
			for (uint32_t i = 0; i < n; ++i)
			{
				AppendXFloat(s, (i % kGridSide) / 256.f);
				AppendXFloat(s, (i / kGridSide) / 256.f);
			}
			// Two closing words for the two 10s above: the first ends the texture coordinates, the
			// second the mesh.
			AppendXWord(s, 11);
			AppendXWord(s, 11);
		}
		return s;
	}

	const std::string& TextX()
	{
		static const std::string s = MakeTextX();
		return s;
	}

	const std::string& BinaryX()
	{
		static const std::string s = MakeBinaryX();
		return s;
	}

	void ReadWithKelm(benchmark::State& state, const std::string& file)
	{
		for (auto _ : state)
		{
			KelmEngine::XFileParser parser(file.data(), file.size());
			parser.ParseFile();
			// The unique_ptr deletes the scene in each iteration, so the parser must have given up
			// ownership of it.
			std::unique_ptr<KelmEngine::XFile::Scene> scene(parser.GetImportedData(true));
			// back() needs at least one mesh outside any frame; both generated files put their
			// meshes at the top level.
			benchmark::DoNotOptimize(scene->globalMeshes.back()->faces.data());
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
	}

	void ReadWithAssimp(benchmark::State& state, const std::string& file)
	{
		for (auto _ : state)
		{
			Assimp::Importer importer;
			// Data in memory has no file name, so the "x" hint tells Assimp which format to
			// expect. The importer keeps ownership of the scene.
			const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0, "x");
			if (!scene)
				state.SkipWithError(importer.GetErrorString());
			benchmark::DoNotOptimize(scene);
		}
		state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
	}

	void BM_KelmXText(benchmark::State& state) { ReadWithKelm(state, TextX()); }
	void BM_AssimpXText(benchmark::State& state) { ReadWithAssimp(state, TextX()); }
	void BM_KelmXBinary(benchmark::State& state) { ReadWithKelm(state, BinaryX()); }
	void BM_AssimpXBinary(benchmark::State& state) { ReadWithAssimp(state, BinaryX()); }

	BENCHMARK(BM_KelmXText)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_AssimpXText)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_KelmXBinary)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_AssimpXBinary)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	std::printf("text X %zu bytes, binary X %zu bytes\n", TextX().size(), BinaryX().size());
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// time ratios: 1.5x faster is a ratio of at most 0.67, 2x of at most 0.5
	reporter.printRatio("BM_KelmXText", "BM_AssimpXText", 1 / 1.5);
	reporter.printRatio("BM_KelmXBinary", "BM_AssimpXBinary", 0.5);
	benchmark::Shutdown();
	return 0;
}
