// One GUI frame of the root over 1,000 controls (50 containers of 6 buttons, 4 texts, 5 edit
// boxes and 4 list boxes of three rows, skinned with one texture): the frame's input through
// HandleUserInput, with the pointer moving over the tree, then AdvanceGUI drawing it on SDL's
// offscreen driver (llvmpipe), against the same frame of a root without controls. Prints both
// times and their ratio.
#include "bench/RatioReporter.h"
#include "bench/gui/GUIBenchGL.h"

#include "app/DeviceMouseEvent.h"
#include "core/ObjectManager.h"
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIListBox.h"
#include "gui/GUIRoot.h"
#include "gui/GUIText.h"
#include "gui/GUIVirtualInput.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "painter/GUIElements.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	const int kTarget = 1024;
	const int kContainers = 50, kButtons = 6, kTexts = 4, kEdits = 5, kLists = 4;

	CGUIBase* MakeControl(int i)
	{
		int kind = i;
		if (kind < kButtons)
			return new CGUIButton();
		if ((kind -= kButtons) < kTexts)
		{
			auto* text = new CGUIText();
			text->SetTextA(("label " + std::to_string(i)).c_str());
			return text;
		}
		if ((kind -= kTexts) < kEdits)
			return new CGUIEditBox();
		auto* list = new CGUIListBox();
		for (const char* row : {"alpha", "beta", "gamma"})
			list->AddTextItemA(row);
		return list;
	}

	struct Scene
	{
		Scene()
		{
			CGUIRoot* root = CGUIRoot::GetInstance();
			root->OneTimeGUIInit();
			root->UpdateViewport(0, 0, kTarget, kTarget, true);
			for (int c = 0; c < kContainers; ++c)
			{
				auto* box = new CGUIContainer();
				box->InitObject(("box" + std::to_string(c)).c_str(), "_lt", (c % 10) * 100, (c / 10) * 200, 100, 200);
				root->AttachGUIElement(nullptr, box);
				gl.Skin(box);
				for (int i = 0; i < kButtons + kTexts + kEdits + kLists; ++i)
				{
					CGUIBase* control = MakeControl(i);
					control->InitObject("", "_lt", 2 + (i % 2) * 48, 2 + (i / 2) * 19, 46, 17);
					root->AttachGUIElement(box, control);
					gl.Skin(control);
				}
				boxes.push_back(box);
			}
			root->UpdateRects();
		}
		~Scene()
		{
			ShowTree(true);
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}

		/** Puts the containers into the root or takes them out, keeping them. */
		void ShowTree(bool show)
		{
			CGUIRoot* root = CGUIRoot::GetInstance();
			for (CGUIBase* box : boxes)
				if (show && box->GetParent() == nullptr)
					root->AttachGUIElement(nullptr, box);
				else if (!show && box->GetParent() != nullptr)
					root->DetachGUIElement(box);
			root->UpdateRects();
		}

		KelmBench::GUIBenchGL gl{kTarget};
		std::vector<CGUIBase*> boxes;
	};

	Scene& TheScene()
	{
		static Scene scene;
		return scene;
	}

	/** Frames with the pointer moving across the window: its input, then the drawing. */
	void RunFrames(benchmark::State& state, bool withTree)
	{
		Scene& s = TheScene();
		s.ShowTree(withTree);
		CGUIRoot* root = CGUIRoot::GetInstance();
		int frame = 0;
		for (auto _ : state)
		{
			const int x = (frame * 37) % kTarget, y = (frame * 53) % kTarget;
			++frame;
			root->GetMouse()->PushMouseEvent(std::make_shared<DeviceMouseMoveEvent>(x, y));
			root->HandleUserInput();
			root->GetScripts().clear();
			root->AdvanceGUI(1.f / 60.f);
			glFinish();
		}
		state.counters["controls"] = static_cast<double>(withTree ? kContainers * (1 + kButtons + kTexts + kEdits + kLists) : 0);
	}

	void BM_RootFrameEmpty(benchmark::State& state) { RunFrames(state, false); }
	void BM_RootFrameTree(benchmark::State& state) { RunFrames(state, true); }

	BENCHMARK(BM_RootFrameEmpty)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
	BENCHMARK(BM_RootFrameTree)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatio("BM_RootFrameTree/repeats:5_median", "BM_RootFrameEmpty/repeats:5_median");
	benchmark::Shutdown();
	return 0;
}
