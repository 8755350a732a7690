#pragma once

#include "math/DVector3.h"

namespace KelmEngine
{
	/** What scene objects read of the frame being rendered: the camera's eye and
	* look-at points and whether this is the shadow pass. The scene graph fills
	* it before each pass. */
	class SceneState
	{
	public:
		bool IsShadowPass() const { return m_bIsShadowPass; }
		void SetShadowPass(bool bShadowPass) { m_bIsShadowPass = bShadowPass; }
		const DVector3& GetEyePosition() const { return vEye; }
		const DVector3& GetLookAtPosition() const { return vLookAt; }

		DVector3 vEye = DVector3(0.0, 0.0, 0.0);
		DVector3 vLookAt = DVector3(0.0, 0.0, 1.0);

	private:
		bool m_bIsShadowPass = false;
	};
}
