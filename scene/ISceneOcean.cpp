/*
 * Holds the registered ocean and falls back to a shared default whose ocean is off.
 */
#include "scene/ISceneOcean.h"

namespace KelmEngine
{
	namespace
	{
		ISceneOcean* g_pSceneOcean = nullptr;
	}

	void ISceneOcean::SetInstance(ISceneOcean* pOcean) { g_pSceneOcean = pOcean; }

	ISceneOcean& ISceneOcean::GetInstance()
	{
		static ISceneOcean s_none;
		return g_pSceneOcean ? *g_pSceneOcean : s_none;
	}
}
