#pragma once
#include <string>

#include "blockworld/core/BlockWorld.h"

namespace KelmEngine
{
	/** A world that loads its regions on the calling thread from a world folder (by default
	* one that does not exist), so a new region is ready to edit at once. */
	class TestBlockWorld : public CBlockWorld
	{
	public:
		explicit TestBlockWorld(const std::string& worldFolder = "kelm_test_no_world")
		{
			SetUseAsyncLoadWorld(false);
			GetWorldInfo().ResetWorldName(worldFolder);
		}
	};
}
