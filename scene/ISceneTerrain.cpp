/*
 * Keeps two process-wide pointers, the current terrain and the factory for new ones, and falls
 * back on a plain ISceneTerrain while either is unset, so callers need not handle a missing
 * registration.
 */
#include "scene/ISceneTerrain.h"

namespace KelmEngine
{
	namespace
	{
		ISceneTerrain* g_pSceneTerrain = nullptr;
		ISceneTerrain::Factory g_sceneTerrainFactory = nullptr;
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

	void ISceneTerrain::SetFactory(Factory factory)
	{
		g_sceneTerrainFactory = factory;
	}

	std::unique_ptr<ISceneTerrain> ISceneTerrain::Create()
	{
		if (g_sceneTerrainFactory != nullptr)
			return g_sceneTerrainFactory();
		return std::make_unique<ISceneTerrain>();
	}
}
