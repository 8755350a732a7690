#pragma once

namespace KelmEngine
{
	/** Plugs the asset layer into the layers beneath it: scripts' image files are
	 * decoded by the texture asset. Called once at start-up. */
	void RegisterAssetLayer();
} // namespace KelmEngine
