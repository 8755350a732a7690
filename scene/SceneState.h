#pragma once

#include "math/DVector3.h"
#include "scene/BillBoardViewInfo.h"

namespace KelmEngine
{
	class CBatchedElementDraw;

	/** What scene objects read of the frame being rendered: the batched drawer
	* in use, the camera's eye and look-at points and whether this is the
	* shadow pass. The scene graph fills it before each pass. */
	class SceneState
	{
	public:
		bool IsShadowPass() const { return m_bIsShadowPass; }
		void SetShadowPass(bool bShadowPass) { m_bIsShadowPass = bShadowPass; }
		/** The drawer of the scene being rendered; null when it has none. */
		CBatchedElementDraw* GetBatchedElementDrawer() const { return m_pBatchedDrawer; }
		void SetBatchedElementDrawer(CBatchedElementDraw* pDrawer) { m_pBatchedDrawer = pDrawer; }
		const DVector3& GetEyePosition() const { return vEye; }
		const DVector3& GetLookAtPosition() const { return vLookAt; }

		/** The sprites' turn for this frame; the scene updates it after setting the eye and look-at. */
		BillBoardViewInfo& BillBoardInfo() { return m_billboardInfo; }

		DVector3 vEye = DVector3(0.0, 0.0, 0.0);
		DVector3 vLookAt = DVector3(0.0, 0.0, 1.0);

	private:
		BillBoardViewInfo m_billboardInfo;
		CBatchedElementDraw* m_pBatchedDrawer = nullptr;
		bool m_bIsShadowPass = false;
	};
}
