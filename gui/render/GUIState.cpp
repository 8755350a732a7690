/*
 * Counts nested depth-test requests so that the device's depth states change only at the outermost
 * begin and end, with the painter flushed first when both it and a control are present.
 */
#include "gui/render/GUIState.h"

#include "app/IRenderDevice.h"
#include "painter/Painter.h"

namespace KelmEngine
{
	void GUIState::AddToPostRenderingList(IObject* object) { postRenderingList.emplace_back(object); }

	void GUIState::CleanupGUIState()
	{
		postRenderingList.clear();
		painter = nullptr;
		depthTestCount = 0;
	}

	int GUIState::BeginDepthTest(CGUIBase* control)
	{
		if (depthTestCount == 0)
		{
			// the control's painter is this state's painter
			if (control && painter)
				painter->Flush();
			if (renderDevice)
			{
				renderDevice->SetRenderState(RS_ZENABLE, 1);
				renderDevice->SetRenderState(RS_ZWRITEENABLE, 0);
			}
		}
		return ++depthTestCount;
	}

	void GUIState::EndDepthTest(CGUIBase* control)
	{
		// An unmatched end at depth 0 keeps the counter at 0 and still runs the switch-off below;
		// at depth 2 the end only lowers it to 1.
		if (depthTestCount > 0)
			--depthTestCount;
		if (depthTestCount > 0)
			return;
		if (control && painter)
			painter->Flush();
		if (renderDevice)
		{
			renderDevice->SetRenderState(RS_ZENABLE, 0);
			renderDevice->SetRenderState(RS_ZWRITEENABLE, 0);
		}
	}
}
