// Event dispatch over 1,000 controls (50 containers of 20 buttons with click scripts): a move, a
// press and a release through the root's HandleUserInput until the click's script is queued,
// against a hand-written loop with the same hit test and the same parameter text. Prints both
// times and the ratio (goal: root / hand-written <= 1.5).
#include "bench/RatioReporter.h"

#include "app/DeviceMouseEvent.h"
#include "app/EventBinding.h"
#include "app/EventIds.h"
#include "core/ObjectManager.h"
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/GUIVirtualInput.h"
#include "gui/resource/GUIResource.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	const int kContainers = 50, kButtons = 20;
	const SimpleScript kClick{"ui.lua", "OnClick();"};

	struct Tree
	{
		Tree()
		{
			CGUIRoot* root = CGUIRoot::GetInstance();
			root->UpdateViewport(0, 0, 1000, 1000, true);
			for (int c = 0; c < kContainers; ++c)
			{
				auto* box = new CGUIContainer();
				box->InitObject(("box" + std::to_string(c)).c_str(), "_lt", (c % 10) * 100, (c / 10) * 200, 100, 200);
				root->AttachGUIElement(nullptr, box);
				for (int i = 0; i < kButtons; ++i)
				{
					auto* b = new CGUIButton();
					b->InitObject("", "_lt", 2 + (i % 2) * 48, 2 + (i / 2) * 19, 46, 17);
					root->AttachGUIElement(box, b);
					b->SetEventScript(EM_MOUSE_CLICK, &kClick);
				}
			}
			root->UpdateRects();
		}
		~Tree()
		{
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}
	};

	Tree& TheTree()
	{
		static Tree tree;
		return tree;
	}

	/** The points clicked in turn: one button in each of a few containers. */
	const int kPoints[][2] = {{25, 10}, {175, 29}, {325, 48}, {475, 67}, {625, 86}, {775, 105}, {925, 124}, {75, 410}};

	void BM_RootDispatch(benchmark::State& state)
	{
		TheTree();
		CGUIRoot* root = CGUIRoot::GetInstance();
		size_t n = 0, queued = 0;
		for (auto _ : state)
		{
			const int* p = kPoints[n++ % (sizeof(kPoints) / sizeof(kPoints[0]))];
			CGUIMouseVirtual* mouse = root->GetMouse();
			mouse->PushMouseEvent(std::make_shared<DeviceMouseMoveEvent>(p[0], p[1]));
			mouse->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(0, 0, p[0], p[1]));
			mouse->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(0, 1, p[0], p[1]));
			root->HandleUserInput();
			queued += root->GetScripts().size();
			root->GetScripts().clear();
		}
		state.counters["queued_per_click"] = static_cast<double>(queued) / static_cast<double>(state.iterations());
	}

	/** The same hit test (topmost container, then topmost child under the point) and the same
	 * parameter text, written by hand. */
	void BM_HandWrittenDispatch(benchmark::State& state)
	{
		TheTree();
		CGUIRoot* root = CGUIRoot::GetInstance();
		PendingScriptList scripts;
		size_t n = 0;
		for (auto _ : state)
		{
			const int* p = kPoints[n++ % (sizeof(kPoints) / sizeof(kPoints[0]))];
			const std::vector<CGUIBase*>& boxes = *root->GetChildren();
			for (auto box = boxes.rbegin(); box != boxes.rend(); ++box)
			{
				const tagRECT r = (*box)->GetResource()->GetDrawingRects(0);
				if (p[0] < r.left || p[0] > r.right || p[1] < r.top || p[1] > r.bottom)
					continue;
				const std::vector<CGUIBase*>& children = *(*box)->GetChildren();
				for (auto child = children.rbegin(); child != children.rend(); ++child)
				{
					const tagRECT c = (*child)->GetResource()->GetDrawingRects(0);
					if (p[0] < c.left || p[0] > c.right || p[1] < c.top || p[1] > c.bottom)
						continue;
					std::string code = "id=" + std::to_string((*child)->GetID()) + ";mouse_button=\"left\";mouse_x=" + std::to_string(p[0]) +
						";mouse_y=" + std::to_string(p[1]) + ";" + kClick.sCode;
					scripts.push_back(PendingScript{kClick.sFile, std::move(code), EM_MOUSE_CLICK, *child});
					break;
				}
				break;
			}
			benchmark::DoNotOptimize(scripts.data());
			scripts.clear();
		}
	}

	BENCHMARK(BM_HandWrittenDispatch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
	BENCHMARK(BM_RootDispatch)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatio("BM_RootDispatch/repeats:5_median", "BM_HandWrittenDispatch/repeats:5_median", 1.5);
	benchmark::Shutdown();
	return 0;
}
