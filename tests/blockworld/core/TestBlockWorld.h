#pragma once
#include <string>

#include "blockworld/core/BlockWorld.h"

namespace KelmEngine
{
	/** A world that loads its regions on the calling thread from a world folder (by default
	* one that does not exist), so a new region is ready to edit at once. Entered without a
	* name it enters that folder rather than the engine's current world. */
	class TestBlockWorld : public CBlockWorld
	{
	public:
		explicit TestBlockWorld(const std::string& worldFolder = "kelm_test_no_world") : m_folder(worldFolder)
		{
			SetUseAsyncLoadWorld(false);
			GetWorldInfo().ResetWorldName(worldFolder);
		}
		void EnterWorld(const std::string& worldName, float x, float y, float z) override
		{
			CBlockWorld::EnterWorld(worldName.empty() ? m_folder : worldName, x, y, z);
		}

	private:
		std::string m_folder;
	};
}
