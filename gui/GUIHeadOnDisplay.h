#pragma once
// The GUI side of head-on displays: the root's painter and the controls that
// show the slots of scene objects above them.

namespace KelmEngine
{
	/** Registers the GUI as what head-on drawing draws through (the scene's
	 * IHeadOnDisplayUI); Unregister removes it. Main thread only. */
	void RegisterGUIHeadOnDisplay();
	void UnregisterGUIHeadOnDisplay();
}
