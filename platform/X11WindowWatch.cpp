#include "platform/X11WindowWatch.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		std::mutex s_mutex;
		/** The ids of the watched windows that still exist, and of those that are gone. */
		std::vector<unsigned long> s_live;
		std::vector<unsigned long> s_gone;
		XErrorHandler s_previous = nullptr;

		bool Contains(const std::vector<unsigned long>& ids, unsigned long id)
		{
			return std::find(ids.begin(), ids.end(), id) != ids.end();
		}

		/** The X window and display of an SDL window; 0 and null for other video drivers. */
		unsigned long X11WindowOf(SDL_Window* window, Display** display = nullptr)
		{
			if (display)
				*display = nullptr;
			if (!window)
				return 0;
			SDL_SysWMinfo info;
			SDL_VERSION(&info.version);
			if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
				return 0;
			if (display)
				*display = info.info.x11.display;
			return static_cast<unsigned long>(info.info.x11.window);
		}

		int OnXError(Display* display, XErrorEvent* error)
		{
			XErrorHandler previous = nullptr;
			{
				std::lock_guard<std::mutex> lock(s_mutex);
				const unsigned long id = error->resourceid;
				if (Contains(s_gone, id))
					return 0;
				if (Contains(s_live, id) && (error->error_code == BadWindow || error->error_code == BadDrawable))
				{
					s_live.erase(std::find(s_live.begin(), s_live.end(), id));
					s_gone.push_back(id);
					return 0;
				}
				previous = s_previous;
			}
			return previous ? previous(display, error) : 0;
		}

		/** Puts the handler in front; the one it replaces handles every other error. */
		void InstallHandler()
		{
			XErrorHandler replaced = XSetErrorHandler(&OnXError);
			if (replaced != &OnXError)
			{
				std::lock_guard<std::mutex> lock(s_mutex);
				s_previous = replaced;
			}
		}
	}

	namespace X11WindowWatch
	{
		void Watch(SDL_Window* window)
		{
			const unsigned long id = X11WindowOf(window);
			if (!id)
				return;
			{
				std::lock_guard<std::mutex> lock(s_mutex);
				s_gone.erase(std::remove(s_gone.begin(), s_gone.end(), id), s_gone.end());
				if (!Contains(s_live, id))
					s_live.push_back(id);
			}
			InstallHandler();
		}

		void DestroyWindow(SDL_Window* window)
		{
			Display* display = nullptr;
			const unsigned long id = X11WindowOf(window, &display);
			if (id)
				InstallHandler();
			SDL_DestroyWindow(window);
			if (!id)
				return;
			// the errors of the destruction arrive now, while the handler is in front
			XSync(display, False);
			std::lock_guard<std::mutex> lock(s_mutex);
			s_live.erase(std::remove(s_live.begin(), s_live.end(), id), s_live.end());
			s_gone.erase(std::remove(s_gone.begin(), s_gone.end(), id), s_gone.end());
		}

		bool IsGone(SDL_Window* window)
		{
			// asked every frame: nothing to look up until an error has marked a window gone
			{
				std::lock_guard<std::mutex> lock(s_mutex);
				if (s_gone.empty())
					return false;
			}
			const unsigned long id = X11WindowOf(window);
			if (!id)
				return false;
			std::lock_guard<std::mutex> lock(s_mutex);
			return Contains(s_gone, id);
		}

		void TakeErrorsAgain()
		{
			{
				std::lock_guard<std::mutex> lock(s_mutex);
				if (s_live.empty())
					return;
			}
			InstallHandler();
		}
	}
}
