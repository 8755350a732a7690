/*
 * Keeps the registered scene and the defaults that lean on the root scene, the object references
 * and the asset manager. Callers reach a scene through GetInstance, which falls back to one shared
 * default object. The registration is a plain pointer, so the registered scene must be
 * unregistered before it is destroyed.
 */
#include "scene/IScene.h"

#include "app/Globals.h"
#include "app/IRootScene.h"
#include "assets/model/KelmXEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "scene/object/BaseObject.h"
#include "scene/object/KelmXAssetModel.h"

namespace KelmEngine
{
	namespace
	{
		IScene* g_pRegisteredScene = nullptr;
	}

	void IScene::AddToZone(CBaseObject* pZone, CBaseObject* pObject)
	{
		// The link is a tagged reference on the object that points to the zone; a null on either
		// side does nothing.
		if (pZone && pObject)
			pObject->AddReference(pZone, CBaseObject::ZoneRefTag);
	}

	PendingScriptList* IScene::GetPendingScripts()
	{
		IRootScene* pRoot = CGlobals::GetScene();
		return pRoot ? &pRoot->GetScripts() : nullptr;
	}

	IKelmXModel* IScene::LoadKelmX(const std::string& sFileName)
	{
		CKelmWorldAsset* pAssets = CKelmWorldAsset::GetSingleton();
		if (pAssets == nullptr || sFileName.empty())
			return nullptr;
		return CKelmXAssetModel::ForAsset(dynamic_cast<KelmXEntity*>(pAssets->LoadKelmX("", sFileName)));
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
