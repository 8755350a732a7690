// The root scene's portal-zone culling: objects whose home zone is seen only through
// portals, and movable objects moved to the zone that holds them.
#include "scene/graph/SceneObject.h"

#include "scene/SceneState.h"
#include "scene/camera/PortalFrustum.h"
#include "scene/graph/PortalNode.h"
#include "scene/graph/ZoneNode.h"

namespace KelmEngine
{
	namespace
	{
		/** Marks the listed objects of the zone: -1 seen through its portals, 1 not. */
		template <class List>
		void ClipZoneObjects(List& list, CBaseObject* pZone, const CPortalFrustum& frustum)
		{
			for (auto& entry : list)
			{
				CBaseObject* pObject = entry.m_pRenderObject;
				if (pObject == nullptr || entry.m_nOcclusion < 0 || pObject->GetHomeZone() != pZone)
					continue;
				entry.m_nOcclusion = frustum.CanSeeObject_PortalOnly(pObject) ? -1 : 1;
			}
		}

		PostRenderObject* FindZoneEntry(SceneState& state, CBaseObject* pZone)
		{
			for (PostRenderObject& entry : state.m_ZoneList)
			{
				if (entry.m_pRenderObject == pZone)
					return &entry;
			}
			return nullptr;
		}

		/** The portals of a zone: its leading references of tag -1. */
		template <class Visit>
		void ForEachZonePortal(CBaseObject* pZone, Visit visit)
		{
			for (int i = 0; i < pZone->GetRefObjNum(); ++i)
			{
				RefListItem* pItem = pZone->GetRefObject(i);
				if (pItem == nullptr || pItem->m_tag != CZoneNode::PortalRefTag)
					break;
				if (CPortalNode* pPortal = dynamic_cast<CPortalNode*>(pItem->m_object))
					visit(pPortal);
			}
		}

		/** Refreshes the portal's derived values once per frame. */
		void StampPortal(CPortalNode* pPortal, int nFrameNumber)
		{
			if (pPortal->CheckFrameNumber(nFrameNumber))
				pPortal->UpdateFrameNumber(nFrameNumber);
		}
	}

	void CSceneObject::UpdateMovableObjectZone(SceneState* pState, std::vector<PostRenderObject>& list)
	{
		for (PostRenderObject& entry : list)
		{
			CBaseObject* pObject = entry.m_pRenderObject;
			if (pObject == nullptr)
				continue;
			const DVector3 c = pObject->GetObjectCenter();
			const Vector3 vCenter((float)c.x, (float)c.y, (float)c.z);
			CZoneNode* pHome = dynamic_cast<CZoneNode*>(pObject->GetHomeZone());
			if (pHome != nullptr && pHome->Contains(vCenter))
				continue;
			pObject->SetHomeZone(nullptr);
			for (PostRenderObject& zone : pState->m_ZoneList)
			{
				CZoneNode* pZone = dynamic_cast<CZoneNode*>(zone.m_pRenderObject);
				if (pZone != nullptr && pZone->Contains(vCenter))
				{
					pObject->SetHomeZone(pZone);
					break;
				}
			}
		}
	}

	void CSceneObject::ClipZone(SceneState* pState, PostRenderObject& zoneEntry, CPortalFrustum& frustum)
	{
		CBaseObject* pZone = zoneEntry.m_pRenderObject;
		ClipZoneObjects(pState->m_CharacterList, pZone, frustum);
		ClipZoneObjects(pState->m_OpaqueMeshList, pZone, frustum);
		ClipZoneObjects(pState->m_FadedMeshList, pZone, frustum);
		zoneEntry.m_nOcclusion = -1;
		const int nFrame = pState->m_nFrameNumber;
		// Enters the zone behind a portal with the portal's planes added for the way in.
		auto enterThrough = [&](CPortalNode* pPortal, PostRenderObject& next) {
			frustum.AddPortalCullingPlanes(pPortal);
			ClipZone(pState, next, frustum);
			frustum.RemovePortalCullingPlanes(pPortal);
		};
		if (pZone != nullptr)
		{
			ForEachZonePortal(pZone, [&](CPortalNode* pPortal) {
				StampPortal(pPortal, nFrame);
				if (!frustum.isVisible(pPortal, true))
					return;
				CZoneNode* pOther = pPortal->GetZone(static_cast<CZoneNode*>(pZone));
				PostRenderObject* pNext = pOther != nullptr ? FindZoneEntry(*pState, pOther) : nullptr;
				if (pNext != nullptr && pNext->m_nOcclusion == 0)
					enterThrough(pPortal, *pNext);
			});
		}
		else
		{
			// outdoors: every zone not yet entered, through its portals to the outside
			for (size_t i = 0; i < pState->m_ZoneList.size(); ++i)
			{
				PostRenderObject& next = pState->m_ZoneList[i];
				if (next.m_pRenderObject == nullptr || next.m_nOcclusion != 0)
					continue;
				ForEachZonePortal(next.m_pRenderObject, [&](CPortalNode* pPortal) {
					StampPortal(pPortal, nFrame);
					if (next.m_nOcclusion == 0 && pPortal->GetZoneCount() == 1 && frustum.isVisible(pPortal, false))
						enterThrough(pPortal, next);
				});
			}
		}
		zoneEntry.m_nOcclusion = 0;
	}
}
