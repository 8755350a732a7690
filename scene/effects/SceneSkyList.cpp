// The root scene's list of skies (the last one is the current sky, drawn each
// frame after the opaque objects and characters) and its pool of missiles.
#include "assets/AssetEntity.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/effects/MissileObject.h"
#include "scene/effects/SkyMesh.h"
#include "scene/graph/SceneObject.h"

#include <algorithm>

namespace KelmEngine
{
	// Looks the name up before it looks at the mesh, so a known sky can be raised with a null
	// pMesh, and only an unknown name needs a valid one. A false answer leaves the list unchanged.
	// With skies A, B, C, asking for A gives B, C, A.
	bool RaiseOrCreateSkyBox(std::vector<ref_ptr<CSkyMesh>>& skies, const std::string& sName, AssetEntity* pMesh, float fWidth, float fHeight,
		float fDepth, float fOffset)
	{
		auto it = std::find_if(skies.begin(), skies.end(), [&](const ref_ptr<CSkyMesh>& s) { return s->GetIdentifier() == sName; });
		if (it != skies.end())
		{
			// the named sky becomes current; the size and mesh given now are not applied to it
			ref_ptr<CSkyMesh> pSky = *it;
			// pSky holds its own reference here, which keeps the mesh alive while erase drops the
			// list's one.
			skies.erase(it);
			skies.push_back(pSky);
			return true;
		}
		if (pMesh == nullptr || !pMesh->IsValid())
			return false;
		ref_ptr<CSkyMesh> pSky(new CSkyMesh());
		pSky->CreateSkyStaticMesh(sName, pMesh, fWidth, fHeight, fDepth, fOffset);
		skies.push_back(pSky);
		return true;
	}

	bool CSceneObject::CreateSkyBox(const std::string& sName, AssetEntity* pMesh, float fWidth, float fHeight, float fDepth, float fOffset)
	{
		return RaiseOrCreateSkyBox(m_skies, sName, pMesh, fWidth, fHeight, fDepth, fOffset);
	}

	// A name that is not in the list removes nothing and still answers true. When the current sky
	// is removed, the one before it in the list takes over.
	bool CSceneObject::DeleteSkyBox(const std::string& sName)
	{
		if (sName.empty())
			m_skies.clear();
		else
			m_skies.erase(std::remove_if(m_skies.begin(), m_skies.end(), [&](const ref_ptr<CSkyMesh>& s) { return s->GetIdentifier() == sName; }),
				m_skies.end());
		return true;
	}

	CSkyMesh* CSceneObject::GetCurrentSky() { return m_skies.empty() ? nullptr : m_skies.back().get(); }

	// The pool owns the missile. An exploded one is reused as it stands, so until the caller
	// starts it again a second call returns the same object.
	CMissileObject* CSceneObject::NewMissile()
	{
		for (const ref_ptr<CMissileObject>& p : m_missiles)
			if (p->IsExploded())
				return p.get();
		m_missiles.emplace_back(new CMissileObject());
		return m_missiles.back().get();
	}

	void CSceneObject::PrepareMissileObjects(CBaseCamera* pCamera, SceneState* pState)
	{
		if (pState == nullptr)
			return;
		const DVector3 e = pCamera != nullptr ? pCamera->GetEyePosition() : DVector3(0.0, 0.0, 0.0);
		const Vector3 eye((float)e.x, (float)e.y, (float)e.z);
		for (const ref_ptr<CMissileObject>& p : m_missiles)
		{
			// Without a camera this test is skipped, and distances are measured from the world
			// origin.
			if (p->IsExploded() || (pCamera != nullptr && !p->TestCollision(pCamera)))
				continue;
			const float fDistance = p->GetObjectToPointDistance(&eye);
			pState->m_MissileList.push_back(AlphaPostRenderObject(p.get(), fDistance, 0, 1.f));
		}
	}
}
