#pragma once

#include "app/IScenePhysics.h"
#include "math/Vector3.h"

#include <cstdint>
#include <vector>

namespace KelmEngine
{
	class AssetEntity;
	class CBaseObject;
	class IKelmPhysicsActor;
	class Matrix4;

	/** The root scene's physics world as scene objects and the scene graph use
	* it: dynamic bodies, actors and their property text, the simulation switch
	* and debug drawing. The physics layer's world implements it; while the
	* scene has none, GetInstance answers with a neutral world that makes no
	* actors and draws nothing. Main thread only. */
	class IPhysicsWorldSeam : public IScenePhysics
	{
	public:
		/** Starts the simulation and hands it the scene's debug drawer. */
		virtual void InitPhysics() {}
		virtual void SetDynamicsSimulationEnabled(bool bEnable) {}
		virtual bool IsDynamicsSimulationEnabled() { return false; }
		/** A rigid body that moves the object, or null. */
		virtual IKelmPhysicsActor* CreateDynamicMesh(CBaseObject* pObject) { return nullptr; }
		virtual void ReleaseActor(IKelmPhysicsActor* pActor) {}
		/** Applies an impulse at the actor's centre of mass. */
		virtual void ApplyCentralImpulse(IKelmPhysicsActor* pActor, const Vector3& vImpulse) {}
		/** Static collision shapes of a mesh asset placed by the world matrix, in the
		* group, appended to the list with the owner; the number made (none here). */
		virtual int CreateStaticMesh(AssetEntity* pMeshAsset, const Matrix4& mxWorld, int nGroup, std::vector<IKelmPhysicsActor*>& actors,
			CBaseObject* pOwner) { return 0; }
		/** Applies rigid-body settings written as table text. */
		virtual void SetActorPhysicsProperty(IKelmPhysicsActor* pActor, const char* sProperty) {}
		/** Every rigid-body setting as table text, in one buffer shared by all calls; "" for null. */
		virtual const char* GetActorPhysicsProperty(IKelmPhysicsActor* pActor) { return ""; }
		virtual void SetDebugDrawMode(int nMode) {}
		virtual int GetDebugDrawMode() { return 0; }
		virtual void DebugDrawWorld() {}
		/** The closest physics shape along the ray within the distance among the groups of the
		* mask: writes its distance, hit point, normal and owner object (null when it has none);
		* false on a miss, when nothing is written. */
		virtual bool RaycastClosestShape(const Vector3& vOrigin, const Vector3& vDir, int16_t nGroupMask, float fMaxDist,
			float& fDist, Vector3& vHit, Vector3& vNormal, CBaseObject*& pOwner) { return false; }

		void ResetPhysics() override {}
		void ExitPhysics() override {}
		void StepSimulation(double step) override {}
		CPhysicsWorld* GetPhysicsWorld() override { return nullptr; }
		void Destroy() override {}

		/** The root scene's world, or the neutral one; a world set with SetInstance wins. */
		static IPhysicsWorldSeam& GetInstance();
		/** A world that answers in place of the root scene's (a world outside any scene,
		* e.g. a tool's); null returns to the root scene's. Not owned. */
		static void SetInstance(IPhysicsWorldSeam* pWorld);

	protected:
		~IPhysicsWorldSeam() = default;
	};
}
