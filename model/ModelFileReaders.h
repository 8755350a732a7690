#pragma once

namespace KelmEngine
{
	/** Makes the X and KelmX readers and the KelmX writer the model assets' file
	* readers (KelmX and X rows), and CKelmXStaticModel the static mesh assets'
	* model. Called once at start-up, before loads start. */
	void RegisterModelFileReaders();
	/** Restores the model assets' default readers (which read nothing). */
	void UnregisterModelFileReaders();
}
