#pragma once

namespace KelmEngine
{
	/** Plugs the renderer into the layers beneath it: the platform's rendering
	* context makes RenderDeviceSDL devices, and the frame reaches the
	* vertex-buffer pools (trimmed once per rendered frame, emptied when the
	* renderer is recreated, their total bytes read by the engine settings),
	* and parameter blocks read the effect manager's transforms and switch its
	* depth test. Called once at start-up. */
	void RegisterRendererLayer();
	/** Undoes RegisterRendererLayer (tests). */
	void UnregisterRendererLayer();
}
