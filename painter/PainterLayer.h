#pragma once

namespace KelmEngine
{
	/** Start-up of the painter layer: the sprite batcher draws rectangles, lines and triangles
	 * with the world asset manager's default texture. Called once by the program. */
	void RegisterPainterLayer();
	/** Deletes the shared GPU paint engine and forgets the default texture. */
	void ShutdownPainterLayer();
}
