#pragma once
// Drawing the head-on display slots of scene objects through the GUI: in 2D
// at the screen projection of a point above the object, shrinking and fading
// with the camera distance; in 3D as a flat sprite in the world.
#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	class CBaseObject;
	class IObject;
	class SceneState;
	struct HeadOn3DData;

	/** What head-on drawing asks of the GUI: its painter and the controls that
	 * show the slots. The GUI layer registers one at start-up; without one
	 * nothing is drawn. Main thread only. */
	class IHeadOnDisplayUI
	{
	public:
		virtual ~IHeadOnDisplayUI() = default;

		/** The GUI painter switches to 3D transforms or not and begins on the GUI
		 * root when it is not active; false when it cannot begin. */
		virtual bool BeginPaint(bool b3DMode) = 0;
		/** Ends the GUI painter when it is active. */
		virtual void EndPaint() = 0;
		/** The control's GUI type name ("guitext", "guibutton", ...). */
		virtual std::string GetControlType(IObject* pControl) = 0;
		/** The GUI's shared head-on text control, found by name or made once;
		 * null when it cannot be made. */
		virtual IObject* GetSharedTextControl() = 0;
		virtual void SetText(IObject* pControl, const std::string& sText) = 0;
		/** Colours the control's "text" font element when it has one. */
		virtual void SetTextColor(IObject* pControl, uint32_t dwColor) = 0;
		/** Draws the control with the painter's world matrix set to the given one. */
		virtual void DrawInWorld(IObject* pControl, const Matrix4& mxWorld) = 0;
		/** Places the control at the screen projection of the point (render coordinates). */
		virtual void PlaceAt3DPoint(IObject* pControl, const Vector3& vPoint) = 0;
		virtual Vector2 GetScaling(IObject* pControl) = 0;
		virtual void SetScaling(IObject* pControl, const Vector2& vScaling) = 0;
		virtual uint32_t GetColorMask(IObject* pControl) = 0;
		virtual void SetColorMask(IObject* pControl, uint32_t dwMask) = 0;
		/** Draws the control on screen: text controls in the batched text path. */
		virtual void DrawOnScreen(IObject* pControl) = 0;
		/** A head-on pass of the scene begins: the GUI draws at a UI scale of 1 by 1
		 * with point texture filtering until EndPass gives both back. */
		virtual void BeginPass() {}
		virtual void EndPass() {}

		/** Registers the GUI (not owned); null removes it. */
		static void SetInstance(IHeadOnDisplayUI* pUI);
		static IHeadOnDisplayUI* GetInstance();
	};

	/** The size and opacity of a 2D head-on display at a camera distance. */
	struct HeadOnDistanceScale
	{
		float scale = 1.f;
		float alpha = 1.f;
	};

	/** Scale and alpha from the slot's near and far distances, its scalings and
	 * its fade percentage, at the squared distance d2 from the eye. */
	HeadOnDistanceScale ComputeHeadOnDistanceScale(const HeadOn3DData& settings, float d2);

	/** Draws the shown slots of one object in the 2D or 3D pass. count is the
	 * number of slots drawn so far in the pass (0 begins painting); a null
	 * object ends the pass. ppSharedText remembers the shared text control.
	 * False when painting could not begin or the text control could not be
	 * made: the caller stops the pass. */
	bool DrawHeadOnUI(CBaseObject* pObj, int& nCount, SceneState* pState, IObject** ppSharedText, bool bZEnable, bool b3DMode, bool bZWrite);

	bool HeadOnBeginPaint(SceneState* pState, bool b3DMode, bool bZEnable, bool bZWrite);
	void HeadOnEndPaint(SceneState* pState, bool b3DMode);
}
