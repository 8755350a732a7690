// The whole FBX import of a 100k-vertex, 64-bone skinned model (written as ASCII
// FBX at start) against Assimp's ReadFileFromMemory alone with the same flags on
// the same bytes; prints the ratio (goal <= 1.3).
#include "model/fbx/FBXParser.h"

#include "bench/RatioReporter.h"

#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
	// Generates a skinned grid as FBX text in memory and times two readers on those bytes.
	// MakeSkinnedFbx writes the objects first, each under a numeric id, and then the connections
	// that join them by id. File() keeps the text for the whole run, and both benchmarks fetch it
	// before their loops, so generating it isn't timed. main compares the engine's whole import
	// with Assimp's read.
	constexpr int kSide = 317; // 100,489 vertices
	constexpr int kBones = 64;

	std::string MakeSkinnedFbx()
	{
		const int n = kSide * kSide;
		std::string s = "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n";
		s += "GlobalSettings:  {\n\tVersion: 1000\n}\nObjects:  {\n";
		s += "\tGeometry: 100, \"Geometry::grid\", \"Mesh\" {\n\t\tVertices: *" + std::to_string(3 * n) + " {\n\t\t\ta: ";
		// Column, height and row of the grid point: vertex 318 is column 1 of row 1 and gets
		// 1,1,1. Heights repeat every seven rows.
		for (int i = 0; i < n; ++i)
		{
			s += std::to_string(i % kSide) + "," + std::to_string((i / kSide) % 7) + "," + std::to_string(i / kSide);
			s += i + 1 < n ? "," : "\n";
		}
		const int quads = (kSide - 1) * (kSide - 1);
		// The number after the asterisk has to match the values that follow: 316 * 316 quads of
		// two triangles give 599,136 indices.
		s += "\t\t}\n\t\tPolygonVertexIndex: *" + std::to_string(6 * quads) + " {\n\t\t\ta: ";
		for (int y = 0; y + 1 < kSide; ++y)
		{
			for (int x = 0; x + 1 < kSide; ++x)
			{
				// FBX marks the last index of a polygon by storing it as -(index + 1). The first
				// quad has corners 0, 1, 317 and 318 and becomes 0,1,-318 and 1,318,-318.
				const int a = y * kSide + x, b = a + 1, c = a + kSide, d = c + 1;
				s += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(-(c + 1)) + "," + std::to_string(b) + "," + std::to_string(d) + "," +
					std::to_string(-(c + 1));
				// Only the very last quad, at x = y = 315, ends without a comma.
				s += (y + 2 < kSide || x + 2 < kSide) ? "," : "\n";
			}
		}
		s += "\t\t}\n\t\tGeometryVersion: 124\n";
		s += "\t\tLayerElementMaterial: 0 {\n\t\t\tVersion: 101\n\t\t\tMappingInformationType: \"AllSame\"\n\t\t\tReferenceInformationType: \"IndexToDirect\"\n";
		s += "\t\t\tMaterials: *1 {\n\t\t\t\ta: 0\n\t\t\t}\n\t\t}\n\t\tLayer: 0 {\n\t\t\tVersion: 100\n\t\t\tLayerElement:  {\n\t\t\t\tType: \"LayerElementMaterial\"\n";
		s += "\t\t\t\tTypedIndex: 0\n\t\t\t}\n\t\t}\n\t}\n";
		s += "\tModel: 200, \"Model::body\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n";
		s += "\tMaterial: 300, \"Material::skin\", \"\" {\n\t\tVersion: 102\n\t\tShadingModel: \"phong\"\n\t}\n";
		s += "\tDeformer: 400, \"Deformer::skin\", \"Skin\" {\n\t\tVersion: 101\n\t}\n";
		const std::string identity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";
		// Rounded up so that 64 slices cover all vertices: 100,552 / 64 gives 1571. The last bone
		// starts at 98,973 and is cut off at 100,489, which leaves it 1516 vertices.
		const int slice = (n + kBones - 1) / kBones;
		for (int b = 0; b < kBones; ++b)
		{
			const int first = b * slice, last = std::min(n, first + slice);
			s += "\tModel: " + std::to_string(1000 + b) + ", \"Model::bone" + std::to_string(b) + "\", \"LimbNode\" {\n\t\tVersion: 232\n\t}\n";
			s += "\tDeformer: " + std::to_string(2000 + b) + ", \"SubDeformer::c" + std::to_string(b) + "\", \"Cluster\" {\n\t\tVersion: 100\n";
			// Parallel lists: entry k of the weights belongs to entry k of the indexes. The slices
			// don't overlap, so each vertex hangs on one bone with weight 1.
			std::string indexes, weights;
			for (int v = first; v < last; ++v)
			{
				indexes += std::to_string(v) + (v + 1 < last ? "," : "");
				weights += std::string("1") + (v + 1 < last ? "," : "");
			}
			s += "\t\tIndexes: *" + std::to_string(last - first) + " {\n\t\t\ta: " + indexes + "\n\t\t}\n";
			s += "\t\tWeights: *" + std::to_string(last - first) + " {\n\t\t\ta: " + weights + "\n\t\t}\n";
			s += "\t\tTransform: *16 {\n\t\t\ta: " + identity + "\n\t\t}\n\t\tTransformLink: *16 {\n\t\t\ta: " + identity + "\n\t\t}\n\t}\n";
		}
		// Each line names the child and then its parent, with 0 as the scene root: the geometry
		// (100) and material (300) go under the model (200), the skin (400) under the geometry.
		s += "}\nConnections:  {\n\tC: \"OO\",200,0\n\tC: \"OO\",100,200\n\tC: \"OO\",300,200\n\tC: \"OO\",400,100\n";
		for (int b = 0; b < kBones; ++b)
		{
			// The bones form one chain 64 deep: bone 0 hangs on the scene root, and bone 5 (1005)
			// on bone 4 (1004). Each cluster then joins the skin and receives its bone.
			s += "\tC: \"OO\"," + std::to_string(1000 + b) + "," + std::to_string(b == 0 ? 0 : 1000 + b - 1) + "\n";
			s += "\tC: \"OO\"," + std::to_string(2000 + b) + ",400\n";
			s += "\tC: \"OO\"," + std::to_string(1000 + b) + "," + std::to_string(2000 + b) + "\n";
		}
		s += "}\n";
		return s;
	}

	const std::string& File()
	{
		static const std::string file = MakeSkinnedFbx();
		return file;
	}

	void BM_FbxImport(benchmark::State& state)
	{
		const std::string& file = File();
		for (auto _ : state)
		{
			KelmEngine::FBXParser parser("bench/hero.fbx");
			std::unique_ptr<KelmEngine::CKelmXModel> model(parser.ParseKelmXModel(file.data(), (int)file.size(), "fbx"));
			// Lower bounds, not equality, so an import that splits vertices or adds bones still
			// counts. SkipWithError doesn't leave the loop body, so the line after it must cope
			// with a null model.
			if (!model || model->GetVertexCount() < kSide * kSide || model->GetBoneCount() < kBones)
				state.SkipWithError("the import lost the model");
			benchmark::DoNotOptimize(model.get());
		}
	}
	BENCHMARK(BM_FbxImport)->Unit(benchmark::kMillisecond);

	void BM_AssimpReadFromMemory(benchmark::State& state)
	{
		const std::string& file = File();
		for (auto _ : state)
		{
			// The importer owns the scene, so both are freed inside the timed loop, just as the
			// model is in BM_FbxImport.
			Assimp::Importer importer;
			const aiScene* scene = importer.ReadFileFromMemory(file.data(), file.size(), 0x800048, "fbx");
			if (scene == nullptr || scene->mNumMeshes == 0)
				state.SkipWithError(importer.GetErrorString());
			benchmark::DoNotOptimize(scene);
		}
	}
	BENCHMARK(BM_AssimpReadFromMemory)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatio("BM_FbxImport", "BM_AssimpReadFromMemory", 1.3);
	benchmark::Shutdown();
	return 0;
}
