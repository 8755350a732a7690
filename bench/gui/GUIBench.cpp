// 1,000 controls (50 containers of 12 buttons and 7 edit boxes, skinned with one texture) drawn
// through the tree's DoRender against the same sprites drawn through the painter directly, on
// SDL's offscreen driver; also the layout of the tree after a resize. Prints both times and the
// ratio (goal: tree / painter <= 1.5).
#include "bench/RatioReporter.h"
#include "bench/painter/PaintBenchSupport.h"

#include "OpenGLWrapper/GLTexture2D.h"
#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "core/ObjectManager.h"
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIRoot.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "painter/GUIElements.h"
#include "painter/PaintDevice.h"
#include "painter/PaintEngineGPU.h"
#include "painter/Painter.h"
#include "platform/RenderContext.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/EffectManager.h"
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
	const int kTarget = 1024;
	const int kContainers = 50, kButtons = 12, kEdits = 7;

	TextureEntity* g_default = nullptr;

	/** Gives every texture element of the control's states the skin. */
	void Skin(CGUIBase* c, TextureEntity* skin)
	{
		CGUIResource* r = c->GetResource();
		for (GUIResourceState s : {GUIResourceState_Normal, GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Disabled})
		{
			r->SetCurrentState(s);
			for (int i = 0; i < 9; ++i)
				if (GUITextureElement* e = r->GetTextureElement(i))
				{
					const LinearColor colour = e->color;
					e->SetElement(skin, nullptr, 0xffffffff);
					e->color = colour;
				}
		}
		r->SetCurrentState(GUIResourceState_Normal);
	}

	struct Scene
	{
		Scene()
		{
			setenv("SDL_VIDEODRIVER", "offscreen", 1);
			unsetenv("DISPLAY");
			window = new RenderWindowSDL(kTarget, kTarget);
			window->addref();
			RegisterRendererLayer();
			RenderContextSDL context;
			RenderConfiguration config;
			config.renderWindow = window;
			device = static_cast<RenderDeviceOpenGL*>(context.CreateDevice(config));
			CGlobals::SetRenderDevice(device);
			CStaticInitRes::StaticInit();
			device->SetViewport(KelmViewport{0, 0, kTarget, kTarget, 0.f, 1.f});
			for (auto* stack : {&CGlobals::GetWorldMatrixStack(), &CGlobals::GetViewMatrixStack(), &CGlobals::GetProjectionMatrixStack()})
				stack->assign(1, Matrix4::IDENTITY);
			skin = std::make_unique<KelmBench::SolidTexture>("skin", 200);
			skin->addref();
			g_default = skin.get();
			CSpriteRenderer::SetDefaultTextureProvider([](int) { return g_default; });
			engine = std::make_unique<CPaintEngineGPU>();
			paintDevice = std::make_unique<KelmBench::SquareDevice>(engine.get(), kTarget);

			CGUIRoot* root = CGUIRoot::GetInstance();
			root->GetGUIState().width = kTarget;
			root->GetGUIState().height = kTarget;
			for (int c = 0; c < kContainers; ++c)
			{
				CGUIContainer* box = new CGUIContainer();
				box->InitObject(("box" + std::to_string(c)).c_str(), "_lt", (c % 10) * 100, (c / 10) * 200, 100, 200);
				root->AttachGUIElement(nullptr, box);
				Skin(box, skin.get());
				for (int i = 0; i < kButtons + kEdits; ++i)
				{
					CGUIBase* control = i < kButtons ? static_cast<CGUIBase*>(new CGUIButton()) : new CGUIEditBox();
					control->InitObject("", "_lt", 2 + (i % 2) * 48, 2 + (i / 2) * 19, 46, 17);
					root->AttachGUIElement(box, control);
					Skin(control, skin.get());
				}
			}
			root->UpdateRects();
			// the same sprites, collected once for the direct drawing
			CollectSprites(root);
			element.SetElement(skin.get(), nullptr, 0xffffffff);
		}
		void CollectSprites(CGUIBase* c)
		{
			if (c != CGUIRoot::GetInstance())
				rects.push_back(c->GetResource()->GetDrawingRects(c->GetTypeCode() == 23 ? 2 : 0));
			if (std::vector<CGUIBase*>* children = c->GetChildren())
				for (CGUIBase* child : *children)
					CollectSprites(child);
		}
		~Scene()
		{
			element.Cleanup();
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
			paintDevice.reset();
			engine.reset();
			CSpriteRenderer::SetDefaultTextureProvider(nullptr);
			skin.reset();
			if (EffectManager* effects = CGlobals::GetEffectManager())
				effects->Cleanup();
			CGlobals::SetRenderDevice(nullptr);
			delete device;
			UnregisterRendererLayer();
			window->Release();
		}

		RenderWindowSDL* window = nullptr;
		RenderDeviceOpenGL* device = nullptr;
		std::unique_ptr<KelmBench::SolidTexture> skin;
		std::unique_ptr<CPaintEngineGPU> engine;
		std::unique_ptr<KelmBench::SquareDevice> paintDevice;
		std::vector<tagRECT> rects;
		GUITextureElement element;
	};

	Scene& TheScene()
	{
		static Scene scene;
		return scene;
	}

	void BM_TreeDoRender(benchmark::State& state)
	{
		Scene& s = TheScene();
		CPainter painter;
		GUIState& gui = CGUIRoot::GetInstance()->GetGUIState();
		for (auto _ : state)
		{
			painter.begin(s.paintDevice.get());
			gui.painter = &painter;
			for (CGUIBase* child : *CGUIRoot::GetInstance()->GetChildren())
				child->DoRender(&gui, 0.f);
			painter.end();
			glFinish();
		}
		gui.painter = nullptr;
		state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.rects.size()));
	}

	void BM_PainterSprites(benchmark::State& state)
	{
		Scene& s = TheScene();
		CPainter painter;
		for (auto _ : state)
		{
			painter.begin(s.paintDevice.get());
			for (const tagRECT& r : s.rects)
				painter.DrawSprite(&s.element, &r, 0.f);
			painter.end();
			glFinish();
		}
		state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.rects.size()));
	}

	void BM_TreeLayoutAfterResize(benchmark::State& state)
	{
		Scene& s = TheScene();
		(void)s;
		CGUIRoot* root = CGUIRoot::GetInstance();
		int width = kTarget;
		for (auto _ : state)
		{
			width = width == kTarget ? kTarget - 100 : kTarget;
			root->GetGUIState().width = width;
			root->UpdateRects();
		}
		root->GetGUIState().width = kTarget;
		root->UpdateRects();
	}

	BENCHMARK(BM_PainterSprites)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
	BENCHMARK(BM_TreeDoRender)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
	BENCHMARK(BM_TreeLayoutAfterResize)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatio("BM_TreeDoRender/repeats:5_median", "BM_PainterSprites/repeats:5_median", 1.5);
	benchmark::Shutdown();
	return 0;
}
