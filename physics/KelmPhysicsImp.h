#pragma once

#include "physics/IKelmPhysics.h"

namespace KelmEngine
{
	/** The physics world used when no physics library is available: every
	* operation does nothing and every factory returns null, so the engine runs
	* on without physics. It only keeps the debug drawer and the debug mode. */
	class CKelmPhysicsImp : public IKelmPhysics
	{
	public:
		CKelmPhysicsImp() = default;
		virtual ~CKelmPhysicsImp() = default;

		bool InitPhysics() override { return true; }
		bool StepSimulation(float dt) override { return true; }
		bool ExitPhysics() override { return true; }
		void Release() override { delete this; }
		IKelmPhysicsShape* CreateTriangleMeshShape(const KelmPhysicsTriangleMeshDesc& desc) override { return nullptr; }
		IKelmPhysicsShape* CreateSimpleShape(const KelmPhysicsSimpleShapeDesc& desc) override { return nullptr; }
		void ReleaseShape(IKelmPhysicsShape* pShape) override {}
		IKelmPhysicsActor* CreateActor(const KelmPhysicsActorDesc& desc) override { return nullptr; }
		void ReleaseActor(IKelmPhysicsActor* pActor) override {}
		/** Never hits; the hit record is left as it was. */
		IKelmPhysicsActor* RaycastClosestShape(const KELMVECTOR3& vOrigin, const KELMVECTOR3& vDirection, uint32_t dwType,
			RayCastHitResult& hit, int16_t dwGroupMask, float fMaxDist) override
		{
			return nullptr;
		}
		void SetDebugDrawer(IKelmDebugDraw* pDebugDrawer) override { m_pDebugDrawer = pDebugDrawer; }
		IKelmDebugDraw* GetDebugDrawer() override { return m_pDebugDrawer; }
		void DebugDrawObject(const KELMVECTOR3& vOrigin, const KELMMATRIX3x3& vRotation, const IKelmPhysicsShape* pShape, const KELMVECTOR3& color) override {}
		void DebugDrawWorld() override {}
		void SetDebugDrawMode(int32_t nDebugMode) override { m_nDebugMode = nDebugMode; }
		int32_t GetDebugDrawMode() override { return m_nDebugMode; }

	private:
		IKelmDebugDraw* m_pDebugDrawer = nullptr;
		int32_t m_nDebugMode = 0;
	};
}
