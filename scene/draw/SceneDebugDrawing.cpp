/*
 * Lets the physics world queue its debug lines, then draws the drawer's whole content under the
 * camera's matrices. Physics goes first so that the empty test sees its lines.
 */
#include "scene/draw/SceneDebugDrawing.h"

#include "app/Globals.h"
#include "math/DVector3.h"
#include "math/Matrix4.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/camera/BaseCamera.h"
#include "scene/draw/BatchedElementDraw.h"

#include <vector>

namespace KelmEngine
{
	namespace
	{
		/** Puts the camera's view and projection on top of the matrix stacks for its lifetime. */
		class CameraMatricesScope
		{
		public:
			explicit CameraMatricesScope(CBaseCamera* pCamera)
				: m_bPushed(pCamera != nullptr)
			{
				// Without a camera the stacks stay untouched and drawing uses their present tops.
				// The flag keeps pushes and pops paired.
				if (!m_bPushed)
					return;
				CGlobals::GetViewMatrixStack().push_back(pCamera->GetViewMatrix());
				CGlobals::GetProjectionMatrixStack().push_back(pCamera->GetProjMatrix());
			}
			~CameraMatricesScope()
			{
				if (!m_bPushed)
					return;
				CGlobals::GetViewMatrixStack().pop_back();
				CGlobals::GetProjectionMatrixStack().pop_back();
			}
			CameraMatricesScope(const CameraMatricesScope&) = delete;
			CameraMatricesScope& operator=(const CameraMatricesScope&) = delete;

		private:
			bool m_bPushed;
		};
	}

	void DrawSceneBatchedElements(CBatchedElementDraw& drawer, CBaseCamera* pCamera, const DVector3& vRenderOrigin)
	{
		IPhysicsWorldSeam& physics = IPhysicsWorldSeam::GetInstance();
		if (physics.GetDebugDrawMode() != 0)
		{
			// Moves physics lines near the origin: with a render origin x of 5000, a point at 5010
			// is queued at 10. Resetting the offset afterwards does not move lines already queued.
			drawer.SetRenderOffset(KELMVECTOR3{(float)-vRenderOrigin.x, (float)-vRenderOrigin.y, (float)-vRenderOrigin.z});
			physics.DebugDrawWorld();
			drawer.SetRenderOffset(KELMVECTOR3{0.f, 0.f, 0.f});
		}
		if (drawer.IsEmpty())
			return;
		CameraMatricesScope matrices(pCamera);
		drawer.DrawAll(true);
	}
}
