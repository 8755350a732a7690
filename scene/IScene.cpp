#include "scene/IScene.h"

#include "app/Globals.h"
#include "app/IRootScene.h"
#include "scene/object/BaseObject.h"

namespace KelmEngine
{
	namespace
	{
		IScene* g_pRegisteredScene = nullptr;
	}

	void IScene::AddToZone(CBaseObject* pZone, CBaseObject* pObject)
	{
		if (pZone && pObject)
			pObject->AddReference(pZone, CBaseObject::ZoneRefTag);
	}

	PendingScriptList* IScene::GetPendingScripts()
	{
		IRootScene* pRoot = CGlobals::GetScene();
		return pRoot ? &pRoot->GetScripts() : nullptr;
	}

	void IScene::SetInstance(IScene* pScene)
	{
		g_pRegisteredScene = pScene;
	}

	IScene* IScene::GetRegisteredInstance()
	{
		return g_pRegisteredScene;
	}

	IScene& IScene::GetInstance()
	{
		static IScene s_default;
		return g_pRegisteredScene ? *g_pRegisteredScene : s_default;
	}
}
