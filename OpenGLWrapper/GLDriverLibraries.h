#pragma once

namespace KelmEngine
{
	/** Keeps the GL driver libraries that are loaded now (the GL and EGL dispatch libraries, the DRI driver and
	 * what the driver loads) in memory for the life of the process. The window layer unloads the GL libraries
	 * with the last window; a renderer made again later would then load and set up the whole driver anew. It also
	 * keeps the driver's code mapped when the process ends, so that leak reports can name the driver's own
	 * allocations instead of showing unknown code. Call it once a context is current; calling it again is harmless. */
	void KeepGLDriverLoaded();

	/** Whether a GL context (GLX or EGL) is current on the calling thread. Without one every GL call fails
	 * (the dispatch library aborts the process), as in a server with no render device or on a worker thread.
	 * Asks only the GL libraries that are already loaded: none loaded means no context. */
	bool HasCurrentGLContext();
}
