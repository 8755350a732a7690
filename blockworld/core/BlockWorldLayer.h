#pragma once

namespace KelmEngine
{
	class CBlockWorld;

	/** Plugs the block world into the layers beneath it: the client world (BlockWorldClient)
	* is the world the root scene draws, the script frame holds its write lock, and each frame
	* of the scene moves its view centre to the camera's eye and finishes the region loads of
	* it and of the manager's worlds. Called once at start-up. */
	void RegisterBlockWorldLayer();
	/** leaves and deletes the stand-in world, after the application (whose release pool
	* takes the manager and its worlds) has ended */
	void UnregisterBlockWorldLayer();
	/** the client world, null before registration */
	CBlockWorld* GetStandInBlockWorld();
}
