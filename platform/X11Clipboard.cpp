#include "platform/X11Clipboard.h"

#include <SDL.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace KelmEngine
{
	namespace
	{
		/** Latin-1 bytes (the STRING target) as UTF-8. */
		std::string Latin1ToUtf8(const unsigned char* bytes, unsigned long count)
		{
			std::string out;
			out.reserve(count);
			for (unsigned long i = 0; i < count; ++i)
			{
				const unsigned char c = bytes[i];
				if (c < 0x80)
					out.push_back(static_cast<char>(c));
				else
				{
					out.push_back(static_cast<char>(0xC0 | (c >> 6)));
					out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
				}
			}
			return out;
		}

		/** The display, a private unmapped window and the atoms of one read. */
		struct Connection
		{
			Display* display = nullptr;
			Window window = 0;
			~Connection()
			{
				if (display != nullptr)
				{
					if (window != 0)
						XDestroyWindow(display, window);
					XCloseDisplay(display);
				}
			}
		};
	}

	X11Clipboard::Result X11Clipboard::ReadText(std::string& text, double timeoutSeconds)
	{
		text.clear();
		const char* driver = SDL_GetCurrentVideoDriver();
		if (driver == nullptr || std::strcmp(driver, "x11") != 0)
			return Result::Unavailable;
		Connection c;
		c.display = XOpenDisplay(nullptr);
		if (c.display == nullptr)
			return Result::Unavailable;
		const Atom clipboard = XInternAtom(c.display, "CLIPBOARD", False);
		const Atom utf8 = XInternAtom(c.display, "UTF8_STRING", False);
		const Atom incr = XInternAtom(c.display, "INCR", False);
		const Atom property = XInternAtom(c.display, "KELM_CLIPBOARD_TEXT", False);
		if (XGetSelectionOwner(c.display, clipboard) == 0)
			return Result::Text; // nobody holds the clipboard: it has no text
		c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);

		const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
		for (const Atom target : {utf8, static_cast<Atom>(XA_STRING)})
		{
			XConvertSelection(c.display, clipboard, target, property, c.window, CurrentTime);
			XFlush(c.display);
			XEvent event;
			bool answered = false;
			while (!answered)
			{
				if (XCheckTypedWindowEvent(c.display, c.window, SelectionNotify, &event))
				{
					answered = true;
					break;
				}
				if (std::chrono::steady_clock::now() > deadline)
					return Result::TimedOut;
				// the render window may be the owner: it answers only while its events are pumped
				if (SDL_WasInit(SDL_INIT_VIDEO))
					SDL_PumpEvents();
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			if (event.xselection.property == 0)
				continue; // the owner has no text of this kind: try the next
			Atom type = 0;
			int format = 0;
			unsigned long count = 0, after = 0;
			unsigned char* data = nullptr;
			if (XGetWindowProperty(c.display, c.window, property, 0, 0x7FFFFFFF / 4, True, AnyPropertyType, &type, &format, &count, &after,
					&data) != Success)
				return Result::Unavailable;
			Result result = Result::Text;
			if (type == incr)
				result = Result::Unavailable;
			else if (data != nullptr && format == 8)
				text = target == utf8 ? std::string(reinterpret_cast<const char*>(data), count) : Latin1ToUtf8(data, count);
			if (data != nullptr)
				XFree(data);
			return result;
		}
		return Result::Text; // the owner offers no text
	}
}
