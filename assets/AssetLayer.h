#pragma once

namespace KelmEngine
{
	/** Plugs the asset layer into the layers beneath it: scripts' image files are
	 * decoded by the texture asset, and the application's world asset manager
	 * is the asset layer's (it starts the asynchronous loader once the
	 * application's folders are set), and texture parameters of parameter
	 * blocks load their textures through it. Called once at start-up. */
	void RegisterAssetLayer();
	/** Ends the loader's threads and transfers; called once the application is gone. */
	void ShutdownAssetLayer();
} // namespace KelmEngine
