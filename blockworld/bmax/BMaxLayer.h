#pragma once

namespace KelmEngine
{
	/** Makes the block-max reader the model assets' "bmax" reader and the STL export's
	* block-max parser. Called by main after the model file readers are registered. */
	void RegisterBMaxLayer();
	/** Restores the readers that were registered before. */
	void UnregisterBMaxLayer();
}
