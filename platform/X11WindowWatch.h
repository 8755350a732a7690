#pragma once

struct SDL_Window;

namespace KelmEngine
{
	/** Notices when another X client destroys a render window (a window manager's
	* kill, `xdotool windowclose`). X then answers every request on the window with
	* an error, and Xlib's default error handler ends the process from inside
	* whatever call met the error, in the middle of a frame. While a window is
	* watched, an error that says its id names no window or drawable any more
	* marks it gone and is swallowed, so the frame loop can end and shut down in
	* order; every other error goes to the handler that was installed before.
	* Windows of other video drivers are not watched. Main thread only (the
	* handler itself may run on any thread that makes an X call). */
	namespace X11WindowWatch
	{
		/** Starts watching the window; nothing when it is not an X11 window. */
		void Watch(SDL_Window* window);
		/** Destroys the window (SDL_DestroyWindow) and ends its watch. Errors that
		* destroying a window that is gone brings are taken while the watch lasts:
		* SDL puts back the handler it found at start when the video subsystem
		* quits, and Xlib's default one would end the process over them. */
		void DestroyWindow(SDL_Window* window);
		/** Whether an X error has said that the window no longer exists. */
		bool IsGone(SDL_Window* window);
		/** Puts the watch back in front of an error handler installed since: toolkits
		* such as GTK install their own when they open the display, so whoever starts
		* one calls this right after. Nothing while no window is watched. */
		void TakeErrorsAgain();
	}
}
