#pragma once

#include "core/IObject.h"

#include <list>

namespace KelmEngine
{
	class CGUIBase;
	class CPainter;
	class IRenderDevice;

	/** The render state the GUI root passes down the control tree each frame: the device, the
	 * painter, the GUI surface size, the depth-test nesting of 3D-anchored controls and the
	 * controls that repaint their own render targets after the main pass. Main thread only. */
	class GUIState
	{
	public:
		/** Appends a weak reference to the object. */
		void AddToPostRenderingList(IObject* object);
		/** Empties the list, forgets the painter and resets the depth-test nesting. */
		void CleanupGUIState();
		/** Turns depth testing on (without depth writes) at the outermost call, flushing the
		 * painter first when a control is given; returns the new nesting depth. */
		int BeginDepthTest(CGUIBase* control);
		/** Ends one nesting level; the outermost end flushes and turns depth testing off. */
		void EndDepthTest(CGUIBase* control);

		IRenderDevice* renderDevice = nullptr;
		int width = 0;
		int height = 0;
		CPainter* painter = nullptr;
		int depthTestCount = 0;
		std::list<weak_ptr<IObject>> postRenderingList;
	};
}
