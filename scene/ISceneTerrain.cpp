#include "scene/ISceneTerrain.h"

namespace KelmEngine
{
	namespace
	{
		ISceneTerrain* g_pSceneTerrain = nullptr;
	}

	void ISceneTerrain::SetInstance(ISceneTerrain* pTerrain)
	{
		g_pSceneTerrain = pTerrain;
	}

	ISceneTerrain& ISceneTerrain::GetInstance()
	{
		static ISceneTerrain s_none;
		return g_pSceneTerrain != nullptr ? *g_pSceneTerrain : s_none;
	}
}
