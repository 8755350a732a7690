#pragma once

namespace KelmEngine
{
	/** Makes the block-max reader the model assets' "bmax" reader and the STL export's
	* block-max parser, and the blocks parser the glTF export's block-list model builder; registers the "BMaxObject" and "CAutoRigger" factories. Called by main after the model file readers are registered. */
	void RegisterBMaxLayer();
	/** Restores the readers that were registered before. */
	void UnregisterBMaxLayer();
}
