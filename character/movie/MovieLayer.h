#pragma once

namespace KelmEngine
{
	/** NPC modules make movie and sequence controllers, a recording state manager
	* records its jumps and mounts on the biped's movie controller, and sequences
	* join the world asset manager; the movie platform takes screenshots and captures. */
	void RegisterMovieLayer();
	void UnregisterMovieLayer();
}
