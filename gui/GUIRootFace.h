#pragma once

namespace KelmEngine
{
	/** Makes the application create the GUI root as its GUI module; the root becomes the
	 * window's input receiver while it exists. */
	void RegisterGUILayer();
}
