#pragma once

#include "core/IAttributeFields.h"
#include "scene/IPhysicsWorldSeam.h"

#include <cstdint>
#include <set>

namespace KelmEngine
{
	class CBaseObject;
	class ClassDescriptor;
	class IKelmPhysics;
	class IKelmPhysicsActor;

	/** The engine's side of physics, owned by the root scene. It obtains the
	* physics interface (the built-in Bullet plug-in, else the null one), turns
	* dynamic scene objects into rigid bodies, steps the simulation and copies
	* the bodies' poses back into their objects, and reads and writes actor
	* properties as table text. It owns the interface; shapes and actors belong
	* to the interface. Main thread only. */
	class CPhysicsWorld : public IAttributeFields, public IPhysicsWorldSeam
	{
	public:
		typedef ClassDescriptor* (*DescriptorGetter)();

		CPhysicsWorld();
		~CPhysicsWorld() override;
		CPhysicsWorld(const CPhysicsWorld&) = delete;
		CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

		ATTRIBUTE_DEFINE_CLASS(CPhysicsWorld)

		/** The descriptor of the physics plug-in built into the engine; null leaves only the null physics. */
		static void SetBuiltInPlugin(DescriptorGetter getter);

		/** The interface, obtained on first demand; never null. */
		IKelmPhysics* GetPhysicsInterface();

		void InitPhysics() override;
		void ResetPhysics() override;
		void ExitPhysics() override;
		/** Advances the step counter and, while dynamics are enabled, the simulation by dt seconds. */
		void StepSimulation(double dt) override;
		CPhysicsWorld* GetPhysicsWorld() override { return this; }
		void Destroy() override { delete this; }

		void SetDynamicsSimulationEnabled(bool bEnable) override { m_bDynamicsSimulationEnabled = bEnable; }
		bool IsDynamicsSimulationEnabled() override { return m_bDynamicsSimulationEnabled; }
		/** A dynamic body for an object with a KelmX asset whose level-0 model exists; null otherwise. */
		IKelmPhysicsActor* CreateDynamicMesh(CBaseObject* pObject) override;
		/** Hands the actor to the interface (which ignores actors it does not know). */
		void ReleaseActor(IKelmPhysicsActor* pActor) override;

		/** Applies the keys present in the table text, in their fixed order. */
		void SetActorPhysicsProperty(IKelmPhysicsActor* pActor, const char* sProperty) override;
		/** All of the actor's values as table text in one buffer that the next call replaces; "" for null. */
		const char* GetActorPhysicsProperty(IKelmPhysicsActor* pActor) override;

		void SetDebugDrawMode(int nMode) override;
		int GetDebugDrawMode() override;
		void DebugDrawWorld() override;
		bool RaycastClosestShape(const Vector3& vOrigin, const Vector3& vDir, int16_t nGroupMask, float fMaxDist,
			float& fDist, Vector3& vHit, Vector3& vNormal, CBaseObject*& pOwner) override;

		/** The process-wide step counter (16-bit, wraps). */
		static int16_t GetStepCount();
		/** The dynamic actors made and not yet released. */
		const std::set<IKelmPhysicsActor*>& GetDynamicActors() const { return m_dynamicActors; }

	private:
		IKelmPhysics* m_pPhysics = nullptr;
		std::set<IKelmPhysicsActor*> m_dynamicActors;
		bool m_bDynamicsSimulationEnabled = true;
	};
}
