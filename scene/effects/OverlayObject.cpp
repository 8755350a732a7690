/*
 * Files the object for the overlay pass and supplies the button that is drawn there. PrepareRender
 * puts a visible object that the camera can see into the blended or the solid overlay list
 * together with its distance from the eye. The head-on display, child column 1 and the child name
 * "gui" all lead to GetButton, so scripts and drawing share one button, created when it is first
 * asked for.
 */
#include "scene/effects/OverlayObject.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "core/AttributeClass.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/PostRenderObject.h"
#include "scene/object/ViewClippingObject.h"

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		class COverlayAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
			// Goes through CreateInstance, so the new object is already in the auto release pool.
			IAttributeFields* Create() override { return COverlayObject::CreateInstance(); }
		};
	}

	COverlayObject::COverlayObject() { SetAttribute(OBJ_SKIP_RENDER, true); }
	COverlayObject::~COverlayObject() = default;

	IAttributeFields* COverlayObject::CreateInstance()
	{
		COverlayObject* p = new COverlayObject();
		p->AddToAutoReleasePool();
		return p;
	}

	CAttributeClass* COverlayObject::CreateAttributeClass()
	{
		return new COverlayAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	int COverlayObject::PrepareRender(CBaseCamera* pCamera, SceneState* pState)
	{
		IViewClippingObject* pClip = GetViewClippingObject();
		// The null tests must stay ahead of TestCollision, which needs both the clipping object
		// and the camera. The result is 0 whether or not the object was filed.
		if (pCamera == nullptr || pState == nullptr || pClip == nullptr || !IsVisible() || !pClip->TestCollision(pCamera))
			return 0;
		const Vector3 vEye((float)pState->vEye.x, (float)pState->vEye.y, (float)pState->vEye.z);
		const float fDistance = pClip->GetObjectToPointDistance(&vEye);
		(IsTransparent() ? pState->m_BlendedOverlayList : pState->m_SolidOverlayList).push_back(WeakPostRenderObject(this, fDistance, 0));
		return 0;
	}

	// Without a GUI nothing is stored and null is returned, so a later call tries again once a GUI
	// exists.
	IAttributeFields* COverlayObject::GetButton()
	{
		if (!m_pButton)
		{
			IGUIRoot* pGUI = CGlobals::GetGUI();
			m_pButton = pGUI != nullptr ? pGUI->CreateOwnerDrawButton() : nullptr;
			// Set only at creation, so head-on settings changed later are not overwritten by
			// further calls.
			if (m_pButton)
			{
				// drawn in the 3D overlay at its natural size, unturned
				SetHeadOn3DFacing(0.f, 0);
				SetHeadOnMaxUIScaling(100.f, 0);
				SetHeadOnMinUIScaling(100.f, 0);
				SetHeadOnOffest(Vector3(0.f, 0.f, 0.f), 0);
			}
		}
		return m_pButton.get();
	}

	IObject* COverlayObject::GetHeadOnUIObject(int) { return GetButton(); }

	void COverlayObject::SetTileObject(bool bIsTileObject)
	{
		if (m_bTileObject == bIsTileObject)
			return;
		// The flag changes before the container is updated, so that refiling sees the new value.
		m_bTileObject = bIsTileObject;
		if (GetTileContainer() != nullptr)
			UpdateTileContainer();
	}

	int COverlayObject::GetChildAttributeObjectCount(int nColumnIndex)
	{
		// Column 1 counts one child even when there is no GUI, so a caller has to expect null from
		// GetChildAttributeObject.
		return nColumnIndex == 1 ? 1 : CTileObject::GetChildAttributeObjectCount(nColumnIndex);
	}

	IAttributeFields* COverlayObject::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		// The row is ignored here: each row of column 1 gives the same button.
		if (nColumnIndex == 1)
			return GetButton();
		return CTileObject::GetChildAttributeObject(nRowIndex, nColumnIndex);
	}

	IAttributeFields* COverlayObject::GetChildAttributeObject(const char* sName)
	{
		// The match is exact and case-sensitive; a null name goes on to the base class.
		if (sName != nullptr && std::strcmp(sName, "gui") == 0)
			return GetButton();
		return CTileObject::GetChildAttributeObject(sName);
	}
}
