/*
 * Derives a yaw from the camera's horizontal view direction, then the rotation matrix, sine and
 * cosine from that yaw.
 */
#include "scene/BillBoardViewInfo.h"

#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "scene/SceneState.h"

#include <cmath>

namespace KelmEngine
{
	void BillBoardViewInfo::UpdateBillBoardInfo(SceneState* pSceneState)
	{
		const float dx = (float)(pSceneState->vLookAt.x - pSceneState->vEye.x);
		const float dz = (float)(pSceneState->vLookAt.z - pSceneState->vEye.z);
		if (dx != 0.f || dz != 0.f)
		{
			// atan spans only half a turn, so the sign of dx picks the half: (dx, dz) = (1, 0)
			// gives pi/2, (-1, 0) gives -pi/2.
			const float h = dx > 0.f ? 1.5707964f : -1.5707964f;
			yaw = h - std::atan(dz / dx);
		}
		KelmMatrixRotationY(&matRot, yaw);
		cosYaw = std::cos(yaw);
		sinYaw = std::sin(yaw);
		one = 1.f;
		zero1 = 0.f;
		zero2 = 0.f;
		Math::CreateBillboardMatrix(&matBillboard, nullptr, nullptr, false);
	}
}
