// Block-max models: loading, merging and building a 48^3 sphere shell against a hand-written
// greedy mesher over a flat array that merges the same visible faces; and the time of one rig
// transfer onto a 2,000-block target.
#include "bench/RatioReporter.h"
#include "blockworld/bmax/AutoRigger.h"
#include "blockworld/bmax/BMaxParser.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "character/KelmXModel.h"
#include "character/animation/Bone.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Describes one two-coloured shell twice, as block text for BMaxParser and as a flat colour
	// array for Greedy, and times how long each takes to become a mesh. InShell picks the cells
	// for both, so the two sides work on the same shape. World() has to run before any parsing,
	// because it registers the block ids used in the text and hands the world to the parser. The
	// rig transfer is no registered benchmark: main calls it once after printing the ratio, and it
	// does its own timing.
	constexpr int N = 48;

	// 23.5 is the middle of the indices 0 to 47, so the shell is symmetric. Along x at y = z = 23,
	// cell 2 has r2 = 462.75 and is inside the shell, while cell 3 has 420.75, below 441, and is
	// hollow; the wall is three cells thick there.
	bool InShell(int x, int y, int z)
	{
		const double dx = x - 23.5, dy = y - 23.5, dz = z - 23.5;
		const double r2 = dx * dx + dy * dy + dz * dz;
		return r2 < 24.0 * 24.0 && r2 >= 21.0 * 21.0;
	}

	// The world is created once and not deleted, so the pointer given to BMaxParser stays valid
	// until the program ends.
	CBlockWorld& World()
	{
		static CBlockWorld* world = [] {
			CBlockWorld* w = new CBlockWorld();
			const uint32_t solid = BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL;
			// Ids and colours must agree with ShellText and with the grid in BM_GreedyFlatArray:
			// 10 for y below 24, 11 above.
			w->RegisterTemplate(10, solid, 0)->SetMapColor(0xFFFF0000u);
			w->RegisterTemplate(11, solid, 0)->SetMapColor(0xFF0000FFu);
			BMaxParser::SetClientWorld(w);
			return w;
		}();
		return *world;
	}

	const std::string& ShellText()
	{
		static const std::string text = [] {
			std::string t = "<ke:blocktemplate><ke:blocks>{";
			for (int x = 0; x < N; ++x)
				for (int y = 0; y < N; ++y)
					for (int z = 0; z < N; ++z)
						if (InShell(x, y, z))
							t += "{" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + "," + (y < N / 2 ? "10" : "11") + ",0},";
			return t + "}</ke:blocks></ke:blocktemplate>";
		}();
		return text;
	}

	void BM_BMaxLoadMergeBuild(benchmark::State& state)
	{
		// Called for its side effect, so that the templates and the parser's world are in place
		// before the timing.
		World();
		const std::string& text = ShellText();
		for (auto _ : state)
		{
			BMaxParser parser;
			parser.Load(text.data(), (int)text.size());
			std::unique_ptr<CKelmXModel> model(parser.ParseKelmXModel());
			benchmark::DoNotOptimize(model->GetVertexCount());
		}
	}

	// Each rectangle adds four vertices and six indices. Colours are stored per vertex, so their
	// count is also the vertex count, and 16-bit indices can address 65,536 vertices, or 16,384
	// rectangles.
	struct GreedyMesh
	{
		std::vector<float> positions;
		std::vector<uint32_t> colors;
		std::vector<uint16_t> indices;
	};

	/** Greedy meshing over a flat colour array (0 empty): per axis and side, per slice, the mask of
	* visible faces is grown into rectangles of one colour. */
	void Greedy(const std::vector<uint32_t>& grid, GreedyMesh& out)
	{
		// Clearing keeps the capacity, so iterations after the first reuse the storage.
		out.positions.clear();
		out.colors.clear();
		out.indices.clear();
		// Cells outside the grid read as empty, which makes faces on its border visible.
		auto at = [&](int x, int y, int z) -> uint32_t {
			if (x < 0 || y < 0 || z < 0 || x >= N || y >= N || z >= N)
				return 0;
			return grid[(size_t)((x * N + y) * N + z)];
		};
		std::vector<uint32_t> mask((size_t)N * N);
		for (int axis = 0; axis < 3; ++axis)
		{
			// The two axes spanning the slice follow the face axis cyclically: axis 1 gives u = 2
			// and v = 0.
			const int u = (axis + 1) % 3, v = (axis + 2) % 3;
			for (int side = -1; side <= 1; side += 2)
				for (int d = 0; d < N; ++d)
				{
					int p[3];
					for (int a = 0; a < N; ++a)
						for (int b = 0; b < N; ++b)
						{
							p[axis] = d;
							p[u] = a;
							p[v] = b;
							const uint32_t c = at(p[0], p[1], p[2]);
							p[axis] = d + side;
							// A face counts only if its cell is filled and the neighbour on this
							// side is empty. Storing the colour lets one comparison test both
							// visibility and colour when rectangles grow.
							mask[(size_t)(a * N + b)] = c != 0 && at(p[0], p[1], p[2]) == 0 ? c : 0;
						}
					for (int a = 0; a < N; ++a)
						for (int b = 0; b < N;)
						{
							const uint32_t c = mask[(size_t)(a * N + b)];
							if (c == 0)
							{
								++b;
								continue;
							}
							// Width grows along v first, then height along u as long as a whole
							// row matches. With rows "c c 0" and "c c c", the result is w = 2 and
							// h = 2, and the last cell of the second row becomes its own
							// rectangle.
							int w = 1;
							while (b + w < N && mask[(size_t)(a * N + b + w)] == c)
								++w;
							int h = 1;
							for (; a + h < N; ++h)
							{
								bool full = true;
								for (int k = 0; k < w && full; ++k)
									full = mask[(size_t)((a + h) * N + b + k)] == c;
								if (!full)
									break;
							}
							// Erases the covered cells, or the scan of the following rows would
							// emit them again.
							for (int i = 0; i < h; ++i)
								for (int k = 0; k < w; ++k)
									mask[(size_t)((a + i) * N + b + k)] = 0;
							const uint16_t base = (uint16_t)(out.colors.size());
							const int corners[4][2] = {{0, 0}, {h, 0}, {h, w}, {0, w}};
							for (const auto& corner : corners)
							{
								float q[3];
								// Cell d spans d to d + 1, so for d = 5 the positive face lies at
								// 6 and the negative one at 5.
								q[axis] = (float)(d + (side > 0 ? 1 : 0));
								q[u] = (float)(a + corner[0]);
								q[v] = (float)(b + corner[1]);
								out.positions.insert(out.positions.end(), q, q + 3);
								out.colors.push_back(c);
							}
							const uint16_t quad[6] = {base, (uint16_t)(base + 1), (uint16_t)(base + 2), base, (uint16_t)(base + 2), (uint16_t)(base + 3)};
							out.indices.insert(out.indices.end(), quad, quad + 6);
							b += w;
						}
				}
		}
	}

	void BM_GreedyFlatArray(benchmark::State& state)
	{
		std::vector<uint32_t> grid((size_t)N * N * N, 0);
		for (int x = 0; x < N; ++x)
			for (int y = 0; y < N; ++y)
				for (int z = 0; z < N; ++z)
					if (InShell(x, y, z))
						grid[(size_t)((x * N + y) * N + z)] = y < N / 2 ? 0xFFFF0000u : 0xFF0000FFu;
		GreedyMesh mesh;
		for (auto _ : state)
		{
			Greedy(grid, mesh);
			benchmark::DoNotOptimize(mesh.indices.size());
		}
	}

	BENCHMARK(BM_BMaxLoadMergeBuild)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_GreedyFlatArray)->Unit(benchmark::kMillisecond);

	/** Seconds of one auto-rig task on a 2,000-block figure with a two-bone template. */
	double RigTransferSeconds()
	{
		World();
		std::string text = "<ke:blocktemplate><ke:blocks>{";
		int count = 0;
		// The full ranges give 40 * 10 * 5 = 2,000 blocks, exactly the cap, so the figure is a
		// complete box.
		for (int y = 0; y < 40 && count < 2000; ++y)
			for (int x = 0; x < 10 && count < 2000; ++x)
				for (int z = 0; z < 5 && count < 2000; ++z, ++count)
					text += "{" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ",10,0},";
		text += "}</ke:blocks></ke:blocktemplate>";
		BMaxParser parser;
		parser.SetMergeCoplanerBlockFace(false);
		parser.Load(text.data(), (int)text.size());
		std::unique_ptr<CKelmXModel> target(parser.ParseKelmXModel());
		// The template is the target's own geometry with bones added, so both shapes match.
		std::unique_ptr<CKelmXModel> templ = AutoRig::CopyModel(*target);
		Bone root, child;
		root.SetName("Root");
		root.pivot = Vector3(0, 0.2f, 0);
		child.SetName("Child");
		// Index 0 is the root's place in the bones list below, so the root must stay first.
		child.parentIndex = 0;
		child.pivot = Vector3(0, 0.8f, 0);
		templ->bones = {root, child};
		const CKelmXModel* t = target.get();
		const CKelmXModel* m = templ.get();
		// The lambdas hand out raw pointers; target and templ own the models and must outlive the
		// run.
		RigModelInput targetInput{"target.bmax", [t]() { return t; }};
		const auto start = std::chrono::steady_clock::now();
		RigOutcome outcome = AutoRig::Run({{"template.x", [m]() { return m; }}}, &targetInput, "");
		const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		std::printf("rig transfer of %d blocks: %s, %.2f s\n", count, outcome.msg.c_str(), seconds);
		return seconds;
	}
}

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatio("BM_BMaxLoadMergeBuild", "BM_GreedyFlatArray", 3.0);
	RigTransferSeconds();
	return 0;
}
