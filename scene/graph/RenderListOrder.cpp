#include "scene/graph/RenderListOrder.h"

#include "scene/SceneState.h"
#include "scene/object/BaseObject.h"

#include <algorithm>
#include <cstdint>

namespace KelmEngine
{
	namespace
	{
		/** The asset compared by address as an unsigned integer, so that entries sharing it come together. */
		uintptr_t RenderListAssetKey(CBaseObject* pObject)
		{
			return reinterpret_cast<uintptr_t>(pObject->GetPrimaryAsset());
		}

		/** -1, 0 or 1 by technique, then asset. */
		int CompareTechniqueAsset(CBaseObject* a, CBaseObject* b)
		{
			const int ta = a->GetPrimaryTechniqueHandle();
			const int tb = b->GetPrimaryTechniqueHandle();
			if (ta != tb)
				return ta < tb ? -1 : 1;
			const uintptr_t aa = RenderListAssetKey(a);
			const uintptr_t ab = RenderListAssetKey(b);
			if (aa != ab)
				return aa < ab ? -1 : 1;
			return 0;
		}
	}

	namespace RenderListOrder
	{
		bool ByTechniqueAssetNearFirst(const PostRenderObject& a, const PostRenderObject& b)
		{
			const int c = CompareTechniqueAsset(a.m_pRenderObject, b.m_pRenderObject);
			return c != 0 ? c < 0 : a.m_fDistance < b.m_fDistance;
		}

		bool ByTechniqueAssetFarFirst(const PostRenderObject& a, const PostRenderObject& b)
		{
			const int c = CompareTechniqueAsset(a.m_pRenderObject, b.m_pRenderObject);
			return c != 0 ? c < 0 : a.m_fDistance > b.m_fDistance;
		}

		// The character and render-order lists forget destroyed objects: their null entries go last.
		bool ByImportanceNearFirst(const PostRenderObject& a, const PostRenderObject& b)
		{
			if (a.m_pRenderObject == nullptr || b.m_pRenderObject == nullptr)
				return a.m_pRenderObject != nullptr && b.m_pRenderObject == nullptr;
			const int ia = a.m_pRenderObject->GetRenderImportance();
			const int ib = b.m_pRenderObject->GetRenderImportance();
			return ia != ib ? ia > ib : a.m_fDistance < b.m_fDistance;
		}

		bool ByDistanceFarFirst(const PostRenderObject& a, const PostRenderObject& b)
		{
			return a.m_fDistance > b.m_fDistance;
		}

		bool ByDistanceNearFirst(const PostRenderObject& a, const PostRenderObject& b)
		{
			return a.m_fDistance < b.m_fDistance;
		}

		bool ByRenderOrderTechnique(const PostRenderObject& a, const PostRenderObject& b)
		{
			if (a.m_pRenderObject == nullptr || b.m_pRenderObject == nullptr)
				return a.m_pRenderObject != nullptr && b.m_pRenderObject == nullptr;
			const float oa = a.m_pRenderObject->GetRenderOrder();
			const float ob = b.m_pRenderObject->GetRenderOrder();
			if (oa != ob)
				return oa < ob;
			return a.m_pRenderObject->GetPrimaryTechniqueHandle() < b.m_pRenderObject->GetPrimaryTechniqueHandle();
		}

		bool ByTechniqueAssetFarFirstWeak(const WeakPostRenderObject& a, const WeakPostRenderObject& b)
		{
			CBaseObject* pa = a.GetObject();
			CBaseObject* pb = b.GetObject();
			// Entries whose object died go last; they are skipped when drawn.
			if (pa == nullptr || pb == nullptr)
				return pa != nullptr && pb == nullptr;
			const int c = CompareTechniqueAsset(pa, pb);
			return c != 0 ? c < 0 : a.m_fDistance > b.m_fDistance;
		}

		void CutAndSortShadowCasters(SceneState& state, int nMax)
		{
			auto& casters = state.m_ShadowCasterList;
			const size_t nKeep = nMax < 0 ? 0 : (size_t)nMax;
			if (nKeep < casters.size())
			{
				std::sort(casters.begin(), casters.end(), ByDistanceNearFirst);
				casters.resize(nKeep);
			}
			std::sort(casters.begin(), casters.end(), ByTechniqueAssetNearFirst);
		}

		void SortRootSceneLists(SceneState& state, int nMaxShadowCasters)
		{
			std::sort(state.m_OpaqueMeshList.begin(), state.m_OpaqueMeshList.end(), ByTechniqueAssetNearFirst);
			std::sort(state.m_FadedMeshList.begin(), state.m_FadedMeshList.end(), ByTechniqueAssetFarFirst);
			std::sort(state.m_BlendedOverlayList.begin(), state.m_BlendedOverlayList.end(), ByTechniqueAssetFarFirstWeak);
			std::sort(state.m_BlendedMeshList.begin(), state.m_BlendedMeshList.end(), ByTechniqueAssetFarFirst);
			std::sort(state.m_CharacterList.begin(), state.m_CharacterList.end(), ByImportanceNearFirst);
			std::sort(state.m_BlendedCharacterList.begin(), state.m_BlendedCharacterList.end(), ByDistanceFarFirst);
			CutAndSortShadowCasters(state, nMaxShadowCasters);
			std::sort(state.m_MissileList.begin(), state.m_MissileList.end(), ByTechniqueAssetFarFirst);
			std::sort(state.m_RenderOrderList.begin(), state.m_RenderOrderList.end(), ByRenderOrderTechnique);
		}

		void SortMiniSceneLists(SceneState& state)
		{
			std::sort(state.m_OpaqueMeshList.begin(), state.m_OpaqueMeshList.end(), ByTechniqueAssetNearFirst);
			std::sort(state.m_FadedMeshList.begin(), state.m_FadedMeshList.end(), ByTechniqueAssetFarFirst);
			std::sort(state.m_BlendedMeshList.begin(), state.m_BlendedMeshList.end(), ByTechniqueAssetFarFirst);
			std::sort(state.m_CharacterList.begin(), state.m_CharacterList.end(), ByDistanceNearFirst);
		}
	}
}
