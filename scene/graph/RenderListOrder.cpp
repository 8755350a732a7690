/*
 * Sorts the scene's render lists, mostly so that entries sharing a technique and an asset come
 * together, with distance, importance or render order as the other keys. Some comparison functions
 * serve std::sort directly, while the opaque, faded, blended, missile and shadow lists go through
 * SortByTechniqueAsset, which sorts small key records and then rearranges the entries.
 * SortRootSceneLists and SortMiniSceneLists pick the rule for each list of the SceneState.
 * std::sort is not stable, so entries that tie in every key may come out in either order.
 */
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
			// Relational operators on pointers to unrelated objects give no guaranteed order, so
			// the address goes through an integer. The order may differ between runs; only the
			// grouping matters.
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

		/** The keys of one entry, read once per sort instead of at every comparison. */
		struct RenderSortKey
		{
			int technique;
			uint32_t index;
			uintptr_t asset;
			float distance;
		};

		template <bool bFarFirst>
		bool RenderSortKeyBefore(const RenderSortKey& a, const RenderSortKey& b)
		{
			// Distance decides only between entries equal in technique and asset: technique 3 at
			// distance 50 goes before technique 5 at distance 10, whatever bFarFirst says.
			if (a.technique != b.technique)
				return a.technique < b.technique;
			if (a.asset != b.asset)
				return a.asset < b.asset;
			return bFarFirst ? a.distance > b.distance : a.distance < b.distance;
		}

		/** Orders the list by technique, asset and distance as the two rules do,
		* reading each object's keys once. The scratch lists are kept for the next frame. */
		template <class Entry, bool bFarFirst>
		void SortByTechniqueAsset(std::vector<Entry>& list)
		{
			if (list.size() < 2)
				return;
			// The static scratch is shared by all calls with the same template arguments, so two
			// threads must not run such sorts at once.
			static std::vector<RenderSortKey> s_keys;
			static std::vector<Entry> s_entries;
			s_keys.resize(list.size());
			for (size_t i = 0; i < list.size(); ++i)
			{
				CBaseObject* pObject = list[i].m_pRenderObject;
				s_keys[i] = RenderSortKey{pObject->GetPrimaryTechniqueHandle(), (uint32_t)i, RenderListAssetKey(pObject), list[i].m_fDistance};
			}
			std::sort(s_keys.begin(), s_keys.end(), RenderSortKeyBefore<bFarFirst>);
			// The copy is needed because the list is overwritten in place: with sorted indices 2,
			// 0, 1, slot 0 takes old entry 2, and slot 1 then needs the old entry 0 that was just
			// replaced.
			s_entries.assign(list.begin(), list.end());
			for (size_t i = 0; i < list.size(); ++i)
				list[i] = s_entries[s_keys[i].index];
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
			// A null sorts behind a live object and two nulls compare equal, which keeps the
			// strict weak ordering that std::sort requires.
			if (a.m_pRenderObject == nullptr || b.m_pRenderObject == nullptr)
				return a.m_pRenderObject != nullptr && b.m_pRenderObject == nullptr;
			const int ia = a.m_pRenderObject->GetRenderImportance();
			const int ib = b.m_pRenderObject->GetRenderImportance();
			return ia != ib ? ia > ib : a.m_fDistance < b.m_fDistance;
		}

		bool ByDistanceFarFirst(const PostRenderObject& a, const PostRenderObject& b)
		{
			// Reads no object, so it also works on entries whose object is null.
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

		void SortOpaqueMeshes(std::vector<PostRenderObject>& list)
		{
			SortByTechniqueAsset<PostRenderObject, false>(list);
		}

		void SortBlendedMeshes(std::vector<AlphaPostRenderObject>& list)
		{
			SortByTechniqueAsset<AlphaPostRenderObject, true>(list);
		}

		void CutAndSortShadowCasters(SceneState& state, int nMax)
		{
			auto& casters = state.m_ShadowCasterList;
			const size_t nKeep = nMax < 0 ? 0 : (size_t)nMax;
			if (nKeep < casters.size())
			{
				// Nearest first makes resize drop the farthest: distances 9, 2, 5 with a maximum
				// of 2 leave 2 and 5. A list that already fits skips this sort.
				std::sort(casters.begin(), casters.end(), ByDistanceNearFirst);
				casters.resize(nKeep);
			}
			// Grouping by technique and asset breaks up the distance order, so the cut has to come
			// before it.
			SortByTechniqueAsset<PostRenderObject, false>(casters);
		}

		void SortRootSceneLists(SceneState& state, int nMaxShadowCasters)
		{
			SortOpaqueMeshes(state.m_OpaqueMeshList);
			SortBlendedMeshes(state.m_FadedMeshList);
			std::sort(state.m_BlendedOverlayList.begin(), state.m_BlendedOverlayList.end(), ByTechniqueAssetFarFirstWeak);
			SortBlendedMeshes(state.m_BlendedMeshList);
			std::sort(state.m_CharacterList.begin(), state.m_CharacterList.end(), ByImportanceNearFirst);
			std::sort(state.m_BlendedCharacterList.begin(), state.m_BlendedCharacterList.end(), ByDistanceFarFirst);
			CutAndSortShadowCasters(state, nMaxShadowCasters);
			SortBlendedMeshes(state.m_MissileList);
			std::sort(state.m_RenderOrderList.begin(), state.m_RenderOrderList.end(), ByRenderOrderTechnique);
		}

		void SortMiniSceneLists(SceneState& state)
		{
			SortOpaqueMeshes(state.m_OpaqueMeshList);
			SortBlendedMeshes(state.m_FadedMeshList);
			SortBlendedMeshes(state.m_BlendedMeshList);
			// Unlike the root scene, distance alone decides here: importance is not consulted and
			// null entries are not moved to the end.
			std::sort(state.m_CharacterList.begin(), state.m_CharacterList.end(), ByDistanceNearFirst);
		}
	}
}
