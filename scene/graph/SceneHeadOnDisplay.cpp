// The root scene's head-on display passes: the slots of the objects in the
// frame's render lists, drawn through the GUI between the scene's lists.
#include "scene/SceneState.h"
#include "scene/graph/PostRenderObject.h"
#include "scene/graph/SceneObject.h"
#include "scene/object/HeadOnDisplayDrawing.h"

namespace KelmEngine
{
	namespace
	{
		CBaseObject* ObjectOf(const PostRenderObject& entry) { return entry.m_pRenderObject; }
		// A weak entry can yield null once its object is gone, which is why the list walk tests
		// the pointer before using it.
		CBaseObject* ObjectOf(const WeakPostRenderObject& entry) { return entry.GetObject(); }

		/** The GUI's settings for a head-on pass, given back when the pass ends. */
		class CHeadOnPassScope
		{
		public:
			CHeadOnPassScope() : m_pUI(IHeadOnDisplayUI::GetInstance())
			{
				if (m_pUI)
					m_pUI->BeginPass();
			}
			~CHeadOnPassScope()
			{
				if (m_pUI)
					m_pUI->EndPass();
			}
			// A copy would call EndPass a second time for a single BeginPass.
			CHeadOnPassScope(const CHeadOnPassScope&) = delete;
			CHeadOnPassScope& operator=(const CHeadOnPassScope&) = delete;

		private:
			IHeadOnDisplayUI* m_pUI;
		};
	}

	// Draws slot 0 of the list's objects whose solid flag equals bSolid and adds the result to
	// nCount, so successive lists accumulate. The ObjectOf overloads let one body serve both
	// strong and weak entries.
	template <class List>
	void CSceneObject::DrawHeadOnDisplayList(List& list, int& nCount, SceneState* pState, IObject** ppText, bool bZEnable, bool b3DMode,
		bool bZWrite, bool bSolid)
	{
		int nDrawn = 0;
		// by index: a GUI control's drawing must not invalidate the walk
		for (size_t i = 0; i < list.size(); ++i)
		{
			CBaseObject* pObj = ObjectOf(list[i]);
			if (pObj == nullptr || !pObj->HasHeadOnDisplay(0) || pObj->IsHeadOnSolid(0) != bSolid)
				continue;
			// A false answer ends the walk of this list only; the closing call below is still made
			// and later lists are still drawn.
			if (!DrawHeadOnUI(pObj, nDrawn, pState, ppText, bZEnable, b3DMode, bZWrite))
				break;
		}
		// The call with a null object closes the list, and it is made even when no object passed
		// the filter.
		DrawHeadOnUI(nullptr, nDrawn, pState, ppText, bZEnable, b3DMode, bZWrite);
		nCount += nDrawn;
	}

	// Mode 0 draws the non-solid displays of the mesh and character lists and mode 3 the solid
	// ones; mode 2 draws the solid overlays and mode 1 the blended overlays. Another mode draws
	// nothing and returns 0.
	int CSceneObject::RenderHeadOnDisplay(int nMode)
	{
		if (!m_bShowHeadOnDisplay || IHeadOnDisplayUI::GetInstance() == nullptr)
			return 0;
		SceneState* pState = m_pSceneState.get();
		SceneState& state = *pState;
		CHeadOnPassScope pass;
		// Shared by the lists of this call, so what one list leaves in it is handed on to the
		// next.
		IObject* pText = nullptr;
		int nCount = 0;
		if (nMode == 0 || nMode == 3)
		{
			const bool bSolid = nMode == 3;
			DrawHeadOnDisplayList(state.m_OpaqueMeshList, nCount, pState, &pText, true, true, false, bSolid);
			DrawHeadOnDisplayList(state.m_BlendedMeshList, nCount, pState, &pText, true, true, false, bSolid);
			DrawHeadOnDisplayList(state.m_FadedMeshList, nCount, pState, &pText, true, true, false, bSolid);
			DrawHeadOnDisplayList(state.m_CharacterList, nCount, pState, &pText, true, true, false, bSolid);
			DrawHeadOnDisplayList(state.m_BlendedCharacterList, nCount, pState, &pText, true, false, false, bSolid);
			if (nMode == 0)
			{
				// the characters' displays on screen, counted apart and added
				int nScreen = 0;
				// Mode 0 visits m_CharacterList twice, above with b3DMode true and here with
				// false, so one character can add to the count in both walks.
				DrawHeadOnDisplayList(state.m_CharacterList, nScreen, pState, &pText, true, false, false, false);
				DrawHeadOnDisplayList(state.m_BlendedCharacterList, nScreen, pState, &pText, true, false, false, false);
				nCount += nScreen;
			}
		}
		else if (nMode == 2)
		{
			if (!state.m_SolidOverlayList.empty())
			{
				CPushRenderState overlay(pState, RS_OVERLAY);
				DrawHeadOnDisplayList(state.m_SolidOverlayList, nCount, pState, &pText, true, true, true, false);
			}
		}
		else if (nMode == 1)
		{
			if (!state.m_BlendedOverlayList.empty())
			{
				CPushRenderState overlay(pState);
				if (state.GetCurrentRenderPipeline() != kPickingPipeline)
				{
					// first what lies behind scene geometry, then the rest over it
					state.SetRenderState(RS_OVERLAY_OCCLUDED);
					DrawHeadOnDisplayList(state.m_BlendedOverlayList, nCount, pState, &pText, false, true, false, false);
					state.SetRenderState(RS_OVERLAY);
					// Outside picking the same list is walked twice, first with bZEnable false and
					// then true, and both walks add to nCount. Picking walks it once.
					DrawHeadOnDisplayList(state.m_BlendedOverlayList, nCount, pState, &pText, true, true, false, false);
				}
				else
				{
					state.SetRenderState(RS_OVERLAY_PICKING);
					DrawHeadOnDisplayList(state.m_BlendedOverlayList, nCount, pState, &pText, false, true, false, false);
				}
			}
		}
		return nCount;
	}
}
