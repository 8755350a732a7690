// 1,000 controls (50 containers of 12 buttons and 7 edit boxes, skinned with one texture) drawn
// through the tree's DoRender against the same sprites drawn through the painter directly, on
// SDL's offscreen driver; also the layout of the tree after a resize. Prints both times and the
// ratio (goal: tree / painter <= 1.5).
#include "bench/RatioReporter.h"
#include "bench/gui/GUIBenchGL.h"

#include "core/ObjectManager.h"
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIRoot.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "painter/GUIElements.h"
#include "painter/PaintDevice.h"
#include "painter/Painter.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Builds one shared GUI scene on first use and times three things on it: drawing the tree,
	// drawing its collected rects straight through a painter, and laying the tree out again. The
	// scene attaches and skins the controls, runs the layout, then stores one rect per control, so
	// both drawing benchmarks handle the same count. They share the root singleton and its GUI
	// state, so a benchmark that changes the state has to put it back. main then compares the two
	// median drawing times.
	const int kTarget = 1024;
	const int kContainers = 50, kButtons = 12, kEdits = 7;

	struct Scene
	{
		Scene()
		{
			CGUIRoot* root = CGUIRoot::GetInstance();
			root->GetGUIState().width = kTarget;
			root->GetGUIState().height = kTarget;
			for (int c = 0; c < kContainers; ++c)
			{
				CGUIContainer* box = new CGUIContainer();
				// Ten containers to a row: number 49 starts at 900, 800 and ends at 1000, 1000,
				// still inside the 1024 target.
				box->InitObject(("box" + std::to_string(c)).c_str(), "_lt", (c % 10) * 100, (c / 10) * 200, 100, 200);
				root->AttachGUIElement(nullptr, box);
				gl.Skin(box);
				for (int i = 0; i < kButtons + kEdits; ++i)
				{
					CGUIBase* control = i < kButtons ? static_cast<CGUIBase*>(new CGUIButton()) : new CGUIEditBox();
					control->InitObject("", "_lt", 2 + (i % 2) * 48, 2 + (i / 2) * 19, 46, 17);
					root->AttachGUIElement(box, control);
					gl.Skin(control);
				}
			}
			root->UpdateRects();
			// the same sprites, collected once for the direct drawing
			CollectSprites(root);
			element.SetElement(gl.skin.get(), nullptr, 0xffffffff);
		}
		void CollectSprites(CGUIBase* c)
		{
			// The root adds no rect because BM_TreeDoRender draws only its children. Type code 23
			// gives drawing rect 2, other controls rect 0.
			if (c != CGUIRoot::GetInstance())
				rects.push_back(c->GetResource()->GetDrawingRects(c->GetTypeCode() == 23 ? 2 : 0));
			if (std::vector<CGUIBase*>* children = c->GetChildren())
				for (CGUIBase* child : *children)
					CollectSprites(child);
		}
		~Scene()
		{
			// The destructor body runs before the members are destroyed, so the element, root and
			// object manager go while gl is still alive.
			element.Cleanup();
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}

		KelmBench::GUIBenchGL gl{kTarget};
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
			painter.begin(s.gl.paintDevice.get());
			gui.painter = &painter;
			for (CGUIBase* child : *CGUIRoot::GetInstance()->GetChildren())
				child->DoRender(&gui, 0.f);
			painter.end();
			// Waits until GL has finished the frame, so the time covers the rendering and not just
			// the issuing of commands.
			glFinish();
		}
		// The painter is local to this function while the GUI state lives on, so the pointer must
		// not stay behind.
		gui.painter = nullptr;
		state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(s.rects.size()));
	}

	void BM_PainterSprites(benchmark::State& state)
	{
		Scene& s = TheScene();
		CPainter painter;
		for (auto _ : state)
		{
			painter.begin(s.gl.paintDevice.get());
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
			// Alternates 924 and 1024, so UpdateRects meets a changed width in each iteration.
			width = width == kTarget ? kTarget - 100 : kTarget;
			root->GetGUIState().width = width;
			root->UpdateRects();
		}
		// An odd number of iterations ends at 924, and the scene is shared, so the full width is
		// restored.
		root->GetGUIState().width = kTarget;
		root->UpdateRects();
	}

	// The repetition count becomes part of the reported name, so changing it means changing the
	// "repeats:5_median" names in main too.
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
