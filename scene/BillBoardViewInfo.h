#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"

namespace KelmEngine
{
	class SceneState;

	/** The frame's turn of camera-facing sprites about the vertical axis,
	* filled once per frame from the camera's eye and look-at points. */
	class BillBoardViewInfo
	{
	public:
		/** Recomputes every field from the state's eye and look-at points. When
		* they share x and z (looking straight up or down) the last yaw is kept. */
		void UpdateBillBoardInfo(SceneState* pSceneState);
		Vector3 TransformVertex(const Vector3& v) const { return v; }
		/** v turned about the vertical axis by the yaw. */
		Vector3 TransformVertexWithoutY(const Vector3& v) const
		{
			return Vector3(cosYaw * v.x + sinYaw * v.z, v.y, cosYaw * v.z - sinYaw * v.x);
		}

		float yaw = 0.f;
		Matrix4 matRot = Matrix4::IDENTITY;
		Matrix4 matBillboard = Matrix4::IDENTITY;
		float cosYaw = 1.f;
		float one = 1.f;
		float sinYaw = 0.f;
		float zero1 = 0.f;
		float zero2 = 0.f;
	};
}
