#pragma once

#include <string>

namespace KelmEngine
{
	/** Reads the X clipboard's text on a connection of its own, so that a reader never takes
	* the clipboard: SDL's own reader gives up after one second and then makes the window the
	* clipboard's owner with an empty text, which loses what a slow owner (another program on a
	* busy machine) holds. The render window keeps answering while this waits, since the wait
	* pumps SDL's events; a transfer in pieces (INCR, for very large texts) is left to SDL. */
	namespace X11Clipboard
	{
		/** What a read gave. */
		enum class Result
		{
			Text,        ///< text holds the clipboard's text ("" when it has none)
			Unavailable, ///< not X11, no display, or a transfer in pieces: ask SDL instead
			TimedOut     ///< the owner did not answer in time: the clipboard is left as it is
		};

		/** The CLIPBOARD selection as UTF-8, waiting at most timeoutSeconds for its owner. */
		Result ReadText(std::string& text, double timeoutSeconds);
	}
}
