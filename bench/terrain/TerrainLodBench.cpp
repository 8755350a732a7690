// A frame of a 3 x 3 lattice of 257 x 257 tiles on llvmpipe: tessellate, link neighbours,
// repair, rebuild and draw each tile's buffer along a fixed camera path, against drawing
// every full grid from static buffers; and the geo-mipmap index tables against a plain
// loop writing as many grid-quad indices.
#include "bench/RatioReporter.h"

#include "OpenGLWrapper/GLProgram.h"
#include "app/Globals.h"
#include "app/TerrainSettings.h"
#include "bench/OffscreenGL.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "renderer/RendererLayer.h"
#include "renderer/VertexDeclaration.h"
#include "terrain/tile/GeoMipmapIndicesGroup.h"
#include "terrain/tile/Terrain.h"
#include "terrain/tile/TerrainDrawTarget.h"
#include "terrain/tile/TerrainView.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace KelmEngine;
using KelmTerrain::Terrain;

namespace
{
	// 257 points a side make 256 cells, so a 512-unit tile has a point every 2 units.
	constexpr int kGrid = 257;
	constexpr float kTile = 512.f;

	// Height depends on world position alone, so two tiles sampling the edge they share get equal
	// heights there: column 256 of one tile and column 0 of the next both sit at x = 512. The
	// result stays within 23 units of zero.
	float Rough(float x, float z) { return 20.f * std::sin(x * 0.031f) * std::cos(z * 0.027f) + 3.f * std::sin(x * 0.41f + z * 0.37f); }

	/** Draws a tile's buffer through the render device: no textures, one draw per group. */
	class DeviceTarget final : public KelmTerrain::ITerrainDrawTarget
	{
	public:
		explicit DeviceTarget(RenderDeviceOpenGL* device) : m_device(device) {}
		bool HasEffect() override { return true; }
		int GetMaxSimultaneousTextures() override { return 8; }
		int GetTechniqueCategory() override { return 0; }
		bool Begin() override { return true; }
		bool BeginPass(int) override { return true; }
		void CommitChanges() override {}
		void EndPass(bool) override {}
		void End(bool) override {}
		void SetVector3(const char*, float, float, float) override {}
		void SetBoolean(int, bool) override {}
		void SetTexture(int, GLTexture2D*) override {}
		void EnableAlphaBlending(bool) override {}
		void SetStreamSource(uint32_t buffer, uint32_t stride) override { m_device->SetStreamSource(0, buffer, 0, stride); }
		// The count is in triangles, not vertices, so it can be added to the total as it is.
		void DrawTriangles(uint32_t start, uint32_t count) override
		{
			m_device->DrawPrimitive(PT_TRIANGLELIST, start, count);
			triangles += count;
		}
		GLTexture2D* GetDefaultTexture() override { return nullptr; }
		// Runs on across frames and tiles; BM_LatticeFrameLod zeroes it and later divides it by
		// its frame count.
		long triangles = 0;

	private:
		RenderDeviceOpenGL* m_device;
	};

	struct Scene
	{
		// The GL context has to come first, since the program, the declaration and the static
		// buffers are all created in it.
		Scene()
		{
			device = KelmBench::OpenOffscreenGL(256, 256, window);
			// Looks straight down on the lattice: x and z from 0 to 1536 (three tiles of 512) map
			// to -1 to 1, so 768 lands on 0. Height is ignored and depth is constant.
			program = GLProgram::createWithByteArrays("attribute vec4 a_position; void main() { gl_Position = vec4(a_position.x / 1536.0 * 2.0 - 1.0, a_position.z / 1536.0 * 2.0 - 1.0, 0.0, 1.0); }\n",
				"void main() { gl_FragColor = vec4(0.2, 0.8, 0.2, 1.0); }\n");
			program->use();
			decl = new CVertexDeclaration(CVertexDeclaration::GetPredefinedElements(7));
			device->SetVertexDeclaration(decl);
			KelmTerrain::Settings::GetInstance().SetUseNormals(true);
			target = std::make_unique<DeviceTarget>(device);
			KelmTerrain::ITerrainDrawTarget::Set(target.get());
			// One scratch grid serves all nine tiles; each pass overwrites every element before
			// handing it over.
			std::vector<float> h(kGrid * kGrid);
			for (int ty = 0; ty < 3; ++ty)
				for (int tx = 0; tx < 3; ++tx)
				{
					auto tile = std::make_unique<Terrain>(0, tx * kTile, ty * kTile);
					tile->SetLatticePosition(tx, ty);
					const float s = kTile / (kGrid - 1);
					for (int r = 0; r < kGrid; ++r)
						for (int c = 0; c < kGrid; ++c)
							h[static_cast<size_t>(r * kGrid + c)] = Rough(tx * kTile + c * s, ty * kTile + r * s);
					tile->SetMaximumVisibleBlockSize(16);
					tile->SetAllElevations(h.data(), kGrid, kGrid, kTile, 1.f);
					tiles.push_back(std::move(tile));
				}
			// the reference: each tile's full grid as two triangles per cell in a static buffer
			for (const auto& tile : tiles)
			{
				std::vector<float> v;
				// Six vertices per cell at ten floats each: 256 * 256 * 60 = 3,932,160 floats per
				// tile.
				v.reserve(static_cast<size_t>((kGrid - 1) * (kGrid - 1) * 6 * 10));
				const float* p = tile->GetVertices();
				auto put = [&](int i) {
					// The tile keeps height as its third component and its plan position relative
					// to the tile offset; here height moves to the middle and the offset is added.
					// Ten floats make the 40-byte stride that BM_LatticeFrameFullGrids passes.
					v.insert(v.end(), { p[3 * i] + tile->GetOffsetX(), p[3 * i + 2], p[3 * i + 1] + tile->GetOffsetY(), 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 0.f });
				};
				for (int r = 0; r + 1 < kGrid; ++r)
					for (int c = 0; c + 1 < kGrid; ++c)
					{
						const int a = r * kGrid + c;
						// The two triangles share the diagonal from a + 1 to a + kGrid. The first
						// cell gives 0, 257, 1 and 1, 257, 258.
						for (int k : { a, a + kGrid, a + 1, a + 1, a + kGrid, a + kGrid + 1 })
							put(k);
					}
				GLuint vbo = 0;
				glGenBuffers(1, &vbo);
				glBindBuffer(GL_ARRAY_BUFFER, vbo);
				glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * 4), v.data(), GL_STATIC_DRAW);
				staticBuffers.push_back(vbo);
			}
		}

		RenderWindowSDL* window = nullptr;
		RenderDeviceOpenGL* device = nullptr;
		GLProgram* program = nullptr;
		CVertexDeclaration* decl = nullptr;
		std::unique_ptr<DeviceTarget> target;
		// Stored row by row, tile (tx, ty) at ty * 3 + tx; the neighbour linking relies on this
		// order.
		std::vector<std::unique_ptr<Terrain>> tiles;
		std::vector<GLuint> staticBuffers;
	};

	Scene& TheScene()
	{
		static Scene* scene = new Scene(); // lives to the end of the process with its context
		return *scene;
	}

	// Triangles per frame, left here by the two frame benchmarks for main to compare; each stays 0
	// if its benchmark did not run.
	long g_lodTriangles = 0, g_fullTriangles = 0;

	void BM_LatticeFrameLod(benchmark::State& state)
	{
		Scene& s = TheScene();
		int step = 0;
		long frames = 0;
		// The scene is shared and the library may call this function several times while settling
		// on an iteration count, so an earlier run's total must go.
		s.target->triangles = 0;
		for (auto _ : state)
		{
			// a fixed path over the middle tile, 60 units above the ground
			const float x = 600.f + 300.f * static_cast<float>(step % 16) / 16.f, z = 700.f + 10.f * static_cast<float>(step % 7);
			// The cycles of 16 and 7 steps have no common factor, so the path repeats after 112
			// frames. x runs from 600 to 881.25 and z from 700 to 760, inside the middle tile's
			// 512 to 1024.
			++step;
			KelmTerrain::TerrainView::Current().eye = Vector3(x, Rough(x, z) + 60.f, z);
			for (auto& t : s.tiles)
				t->Tessellate();
			// Linking waits until all nine tiles are tessellated, so both sides of a link belong
			// to the same camera position.
			for (int i = 0; i < 9; ++i)
				for (int d = 1; d <= 8; ++d)
				{
					// Entry 0 is a filler that lets d index the table directly. For tile 4 at (1,
					// 1), d = 1 gives (1, 2), which is tile 7; for tile 0, d = 5 gives (0, -1) and
					// is skipped.
					static const int off[9][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 }, { 1, -1 }, { 0, -1 }, { -1, -1 }, { -1, 0 }, { -1, 1 } };
					const int tx = i % 3 + off[d][0], ty = i / 3 + off[d][1];
					if (tx >= 0 && ty >= 0 && tx < 3 && ty < 3)
						s.tiles[static_cast<size_t>(i)]->UpdateNeighbor(s.tiles[static_cast<size_t>(ty * 3 + tx)].get(), d);
				}
			for (auto& t : s.tiles)
			{
				t->RepairCracks();
				t->RebuildRenderBuffer();
				t->Render();
			}
			// Waits for the drawing to complete, so its cost falls inside the timed iteration.
			glFinish();
			++frames;
		}
		g_lodTriangles = frames > 0 ? s.target->triangles / frames : 0;
		state.counters["triangles"] = static_cast<double>(g_lodTriangles);
	}
	BENCHMARK(BM_LatticeFrameLod)->Unit(benchmark::kMillisecond);

	void BM_LatticeFrameFullGrids(benchmark::State& state)
	{
		Scene& s = TheScene();
		// 256 * 256 * 2 = 131,072 triangles a tile, or 1,179,648 for the nine.
		const uint32_t perTile = (kGrid - 1) * (kGrid - 1) * 2;
		for (auto _ : state)
		{
			for (GLuint vbo : s.staticBuffers)
			{
				s.device->SetStreamSource(0, vbo, 0, 40);
				s.device->DrawPrimitive(PT_TRIANGLELIST, 0, perTile);
			}
			glFinish();
		}
		g_fullTriangles = static_cast<long>(perTile) * 9;
		state.counters["triangles"] = static_cast<double>(g_fullTriangles);
	}
	BENCHMARK(BM_LatticeFrameFullGrids)->Unit(benchmark::kMillisecond);

	void BM_GeoMipmapCreateIndex(benchmark::State& state)
	{
		for (auto _ : state)
		{
			// Built and destroyed in every iteration, so its set-up and clean-up are timed, as the
			// array allocation is in BM_PlainGridQuadIndices.
			KelmTerrain::GeoMipmapIndicesGroup group;
			group.CreateIndex(0, 129, 1, 3);
			benchmark::DoNotOptimize(group.GetIndices());
		}
	}
	BENCHMARK(BM_GeoMipmapCreateIndex)->Unit(benchmark::kMicrosecond);

	void BM_PlainGridQuadIndices(benchmark::State& state)
	{
		for (auto _ : state)
		{
			// Left uninitialised, so no clearing pass is timed. One sweep of the 16 x 16 cells
			// writes 1,536 indices; twelve sweeps and 11 rows of a thirteenth make 19,488.
			std::unique_ptr<uint16_t[]> out(new uint16_t[19488]);
			int n = 0;
			while (n < 19488)
				for (int r = 0; r < 16 && n < 19488; ++r)
					for (int c = 0; c < 16 && n < 19488; ++c)
					{
						// 17 vertices to a row. The largest index, in the last cell, is 15 * 17 +
						// 15 + 18 = 288, well within 16 bits.
						const uint16_t a = static_cast<uint16_t>(r * 17 + c);
						const uint16_t quad[6] = { a, static_cast<uint16_t>(a + 18), static_cast<uint16_t>(a + 17), a, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 18) };
						for (int k = 0; k < 6 && n < 19488; ++k)
							out[static_cast<size_t>(n++)] = quad[k];
					}
			benchmark::DoNotOptimize(out.get());
		}
	}
	BENCHMARK(BM_PlainGridQuadIndices)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// Skipped when a filter left out the full grids, which also avoids a division by zero. The
	// verdict uses whole numbers: up to 294,912 of 1,179,648 triangles meets the goal.
	if (g_fullTriangles > 0)
		std::printf("ratio triangles BM_LatticeFrameLod / BM_LatticeFrameFullGrids = %.3f (goal <= 0.25): %s\n",
			static_cast<double>(g_lodTriangles) / static_cast<double>(g_fullTriangles), g_lodTriangles * 4 <= g_fullTriangles ? "met" : "missed");
	reporter.printRatio("BM_LatticeFrameLod", "BM_LatticeFrameFullGrids", 0.5);
	reporter.printRatio("BM_GeoMipmapCreateIndex", "BM_PlainGridQuadIndices", 2.0);
	benchmark::Shutdown();
	// A missed goal is only reported; it does not change the exit code.
	return 0;
}
