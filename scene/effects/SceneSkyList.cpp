// The root scene's list of skies: the last one is the current sky, drawn each
// frame after the opaque objects and characters.
#include "scene/effects/SkyMesh.h"
#include "scene/graph/SceneObject.h"

#include <algorithm>

namespace KelmEngine
{
	bool CSceneObject::CreateSkyBox(const std::string& sName, AssetEntity* pMesh, float fWidth, float fHeight, float fDepth, float fOffset)
	{
		auto it = std::find_if(m_skies.begin(), m_skies.end(), [&](const ref_ptr<CSkyMesh>& s) { return s->GetIdentifier() == sName; });
		if (it != m_skies.end())
		{
			ref_ptr<CSkyMesh> pSky = *it;
			m_skies.erase(it);
			m_skies.push_back(pSky);
			return true;
		}
		ref_ptr<CSkyMesh> pSky(new CSkyMesh());
		pSky->CreateSkyStaticMesh(sName, pMesh, fWidth, fHeight, fDepth, fOffset);
		m_skies.push_back(pSky);
		return true;
	}

	CSkyMesh* CSceneObject::GetCurrentSky() { return m_skies.empty() ? nullptr : m_skies.back().get(); }
}
