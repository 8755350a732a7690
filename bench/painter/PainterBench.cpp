// Textured quads per second through CPainter (drawTexture, DrawSprite) over four atlas textures
// and small quads, against CSpriteRenderer::DrawQuad called directly on the same batcher (the
// GPU paint engine's), program and target; the same for drawLines against DrawLine. Prints
// both rates and the ratio (goal: painter / batcher <= 1.2).
#include "bench/RatioReporter.h"
#include "bench/painter/PaintBenchSupport.h"

#include "OpenGLWrapper/GLTexture2D.h"
#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "painter/GUIElements.h"
#include "painter/PaintDevice.h"
#include "painter/PaintEngineGPU.h"
#include "painter/Painter.h"
#include "bench/OffscreenGL.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "renderer/RendererLayer.h"
#include "renderer/SpriteRenderer.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace KelmEngine;

namespace
{
	const int kQuads = 20000;
	// 20000 / 500 = 40 runs, so an iteration goes through the four atlases ten times.
	const int kRun = 500; // consecutive quads per atlas
	const int kAtlases = 4;
	const int kTarget = 256;

	TextureEntity* g_white = nullptr;

	struct Scene
	{
		Scene()
		{
			device = KelmBench::OpenOffscreenGL(kTarget, kTarget, window);
			CStaticInitRes::StaticInit();
			// assign leaves exactly one identity matrix on each stack, whatever was there before,
			// so no leftover transform moves the quads.
			for (auto* stack : {&CGlobals::GetWorldMatrixStack(), &CGlobals::GetViewMatrixStack(), &CGlobals::GetProjectionMatrixStack()})
				stack->assign(1, Matrix4::IDENTITY);
			for (int i = 0; i < kAtlases; ++i)
			{
				atlases.push_back(std::make_unique<KelmBench::SolidTexture>("atlas", (unsigned char)(60 * i + 60)));
				atlases.back()->addref(); // owned here; the elements' references come and go
			}
			g_white = atlases[0].get();
			CSpriteRenderer::SetDefaultTextureProvider([](int) { return g_white; });
			engine = std::make_unique<CPaintEngineGPU>();
			paintDevice = std::make_unique<KelmBench::SquareDevice>(engine.get(), kTarget);
			for (int i = 0; i < kAtlases; ++i)
			{
				elements.emplace_back();
				elements.back().SetElement(atlases[i].get(), nullptr, 0xFFFFFFFFu);
			}
		}
		// Teardown goes from users to what they use: the elements let go of the atlases, the
		// device goes before the engine it points to, and the provider is cleared before the atlas
		// it returns is deleted. GL closes last, after the objects that depend on it.
		~Scene()
		{
			elements.clear();
			paintDevice.reset();
			engine.reset();
			CSpriteRenderer::SetDefaultTextureProvider(nullptr);
			atlases.clear();
			KelmBench::CloseOffscreenGL(device, window);
		}
		// Scatters the quads but repeats exactly from run to run. Quad 100 lands at (700 % 254,
		// 1300 % 254) = (192, 30); the highest value, 253, keeps a 2-unit quad inside the 256
		// target.
		Vector3 QuadPos(int i) const { return Vector3(float((i * 7) % (kTarget - 2)), float((i * 13) % (kTarget - 2)), 0.f); }
		// Quad 1700 is in run 3 and gets atlas 3; quad 2000 starts run 4, which wraps to atlas 0.
		TextureEntity* Atlas(int i) const { return atlases[(i / kRun) % kAtlases].get(); }

		RenderWindowSDL* window = nullptr;
		RenderDeviceOpenGL* device = nullptr;
		std::vector<std::unique_ptr<KelmBench::SolidTexture>> atlases;
		std::vector<GUITextureElement> elements;
		std::unique_ptr<CPaintEngineGPU> engine;
		std::unique_ptr<KelmBench::SquareDevice> paintDevice;
	};

	// Built on the first call, which each benchmark makes before its timed loop, so setup is not
	// measured; the same scene serves them all.
	Scene& TheScene()
	{
		static Scene scene;
		return scene;
	}

	void BM_BatcherDrawQuad(benchmark::State& state)
	{
		Scene& s = TheScene();
		CSpriteRenderer* sprite = s.engine->GetSprite();
		const tagRECT src{0, 0, 2, 2};
		for (auto _ : state)
		{
			sprite->Begin(0);
			for (int i = 0; i < kQuads; ++i)
			{
				const Vector3 pos = s.QuadPos(i);
				sprite->DrawQuad(s.Atlas(i), &src, nullptr, &pos, 0xFFFFFFFF);
			}
			sprite->End();
			// Waits for GL to complete the work, so the time covers the drawing itself and not
			// just queuing the commands.
			glFinish();
		}
		state.SetItemsProcessed(state.iterations() * kQuads);
	}

	void BM_PainterDrawTexture(benchmark::State& state)
	{
		Scene& s = TheScene();
		CPainter painter;
		for (auto _ : state)
		{
			// begin and end sit inside the timed loop, as Begin and End do for the batcher, so
			// both sides pay for opening and closing a batch.
			painter.begin(s.paintDevice.get());
			painter.setPen(Color(0xFFFFFFFFu));
			for (int i = 0; i < kQuads; ++i)
			{
				const Vector3 pos = s.QuadPos(i);
				painter.drawTexture(QRectF(pos.x, pos.y, 2, 2), s.Atlas(i), QRectF(0, 0, 2, 2));
			}
			painter.end();
			glFinish();
		}
		state.SetItemsProcessed(state.iterations() * kQuads);
	}

	void BM_PainterDrawSprite(benchmark::State& state)
	{
		Scene& s = TheScene();
		CPainter painter;
		for (auto _ : state)
		{
			painter.begin(s.paintDevice.get());
			for (int i = 0; i < kQuads; ++i)
			{
				const Vector3 pos = s.QuadPos(i);
				// Same index as Atlas(i), but reaching the element that wraps the atlas. It is a
				// reference, so the rect written below stays in the shared element.
				GUITextureElement& e = s.elements[(i / kRun) % kAtlases];
				e.rect = tagRECT{0, 0, 2, 2};
				// QuadPos gives whole numbers, so the casts lose nothing: quad 100 covers (192,
				// 30) to (194, 32).
				const tagRECT dest{int(pos.x), int(pos.y), int(pos.x) + 2, int(pos.y) + 2};
				painter.DrawSprite(&e, &dest, 0.f);
			}
			painter.end();
			glFinish();
		}
		state.SetItemsProcessed(state.iterations() * kQuads);
	}

	void BM_BatcherDrawLine(benchmark::State& state)
	{
		Scene& s = TheScene();
		CSpriteRenderer* sprite = s.engine->GetSprite();
		for (auto _ : state)
		{
			sprite->Begin(0);
			for (int i = 0; i < kQuads; ++i)
			{
				const Vector3 a = s.QuadPos(i), b = s.QuadPos(i + 1);
				sprite->DrawLine(g_white, nullptr, a, b, 1.f, 0xFFFFFFFF);
			}
			sprite->End();
			glFinish();
		}
		state.SetItemsProcessed(state.iterations() * kQuads);
	}

	void BM_PainterDrawLines(benchmark::State& state)
	{
		Scene& s = TheScene();
		CPainter painter;
		for (auto _ : state)
		{
			painter.begin(s.paintDevice.get());
			painter.setPen(Color(0xFFFFFFFFu));
			for (int i = 0; i < kQuads; ++i)
			{
				const Vector3 a = s.QuadPos(i), b = s.QuadPos(i + 1);
				const QLineF line(a.x, a.y, b.x, b.y);
				painter.drawLines(&line, 1);
			}
			painter.end();
			glFinish();
		}
		state.SetItemsProcessed(state.iterations() * kQuads);
	}

	// The machine may be shared: the medians of five runs are compared.
	BENCHMARK(BM_BatcherDrawQuad)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
	BENCHMARK(BM_PainterDrawTexture)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
	BENCHMARK(BM_PainterDrawSprite)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
	BENCHMARK(BM_BatcherDrawLine)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
	BENCHMARK(BM_PainterDrawLines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// The names must match what the library reports: Repetitions(5) adds /repeats:5 and the
	// aggregate adds _median. Changing the repetitions above means changing these strings.
	reporter.printRatio("BM_PainterDrawTexture/repeats:5_median", "BM_BatcherDrawQuad/repeats:5_median", 1.2);
	reporter.printRatio("BM_PainterDrawSprite/repeats:5_median", "BM_BatcherDrawQuad/repeats:5_median", 1.2);
	reporter.printRatio("BM_PainterDrawLines/repeats:5_median", "BM_BatcherDrawLine/repeats:5_median", 1.2);
	benchmark::Shutdown();
	return 0;
}
