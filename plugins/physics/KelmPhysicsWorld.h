#pragma once
// The physics world on Bullet (single precision). Only the plug-in's own
// sources, its tests and benchmarks include this header: it pulls in Bullet.

#include "app/ClassDescriptor.h"
#include "physics/IKelmPhysics.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <btBulletDynamicsCommon.h>

#include <set>
#include <vector>

namespace KelmEngine
{
	/** Routes Bullet's debug drawing to the engine's drawer; draws nothing without one. */
	class CPhysicsDebugDraw : public btIDebugDraw
	{
	public:
		void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override;
		void drawContactPoint(const btVector3& PointOnB, const btVector3& normalOnB, btScalar distance, int lifeTime, const btVector3& color) override;
		void reportErrorWarning(const char* warningString) override;
		void draw3dText(const btVector3& location, const char* textString) override;
		void setDebugMode(int debugMode) override { m_nDebugMode = debugMode; }
		int getDebugMode() const override { return m_nDebugMode; }

		void SetKelmDebugDrawInterface(IKelmDebugDraw* pDrawer) { m_pDebugDraw = pDrawer; }
		IKelmDebugDraw* GetKelmDebugDrawInterface() { return m_pDebugDraw; }

	private:
		IKelmDebugDraw* m_pDebugDraw = nullptr;
		int m_nDebugMode = 0;
	};

	/** Collects both objects of every contact a contact test reports. */
	struct CKelmContactResultCallback : public btCollisionWorld::ContactResultCallback
	{
		CKelmContactResultCallback();
		btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* colObj0Wrap, int partId0, int index0,
			const btCollisionObjectWrapper* colObj1Wrap, int partId1, int index1) override;

		std::vector<const btCollisionObject*> m_objects0;
		std::vector<const btCollisionObject*> m_objects1;
	};

	/** A static triangle mesh: owns its copies of the indices (int32) and vertex bytes. */
	class BulletPhysicsShape final : public IKelmPhysicsShape
	{
	public:
		BulletPhysicsShape(btBvhTriangleMeshShape* pShape, btTriangleIndexVertexArray* pMesh, int32_t* pIndices, unsigned char* pVertices);
		void* GetUserData() override { return m_pUserData; }
		void SetUserData(void* pData) override { m_pUserData = pData; }
		void* GetNativeObject() override { return m_pShape; }
		void Release() override;

	private:
		~BulletPhysicsShape() = default;

		void* m_pUserData = nullptr;
		btBvhTriangleMeshShape* m_pShape;
		btTriangleIndexVertexArray* m_pMesh;
		int32_t* m_pIndices;
		unsigned char* m_pVertices;
	};

	/** A box, sphere or capsule. */
	class BulletSimpleShape final : public IKelmPhysicsShape
	{
	public:
		explicit BulletSimpleShape(btCollisionShape* pShape);
		void* GetUserData() override { return m_pUserData; }
		void SetUserData(void* pData) override { m_pUserData = pData; }
		void* GetNativeObject() override { return m_pShape; }
		void Release() override;

	private:
		~BulletSimpleShape() = default;

		void* m_pUserData = nullptr;
		btCollisionShape* m_pShape;
	};

	/** One rigid body (owned, with its motion state); the body's user pointer is the actor. */
	class BulletPhysicsActor final : public IKelmPhysicsActor
	{
	public:
		explicit BulletPhysicsActor(btRigidBody* pBody) : m_pBody(pBody) {}

		void* GetUserData() override { return m_pUserData; }
		void SetUserData(void* pData) override { m_pUserData = pData; }
		KELMMATRIX* GetWorldTransform(KELMMATRIX* pOut) override;
		void SetWorldTransform(const KELMMATRIX* pMatrix) override;
		void* GetNativeObject() override { return m_pBody; }
		void Release() override;
		void ApplyCentralImpulse(const KELMVECTOR3& impulse) override;
		KELMVECTOR3 GetOrigin() override;
		void Activate() override;
		bool IsActive() override;
		bool IsStaticObject() override;
		bool IsKinematicObject() override;
		bool IsStaticOrKinematicObject() override;
		float GetMass() override;
		/** A triangle-mesh body stays static whatever the mass: Bullet cannot move concave meshes. */
		void SetMass(float mass) override;
		KELMVECTOR3 GetLocalInertia() override;
		void SetLocalInertia(const KELMVECTOR3& inertia) override;
		KELMVECTOR3 GetGravity() override;
		void SetGravity(const KELMVECTOR3& gravity) override;
		float GetLinearDamping() override;
		void SetLinearDamping(float damping) override;
		float GetAngularDamping() override;
		void SetAngularDamping(float damping) override;
		KELMVECTOR3 GetLinearFactor() override;
		void SetAngularFactor(const KELMVECTOR3& factor) override;
		KELMVECTOR3 GetAngularFactor() override;
		void SetLinearFactor(const KELMVECTOR3& factor) override;
		KELMVECTOR3 GetLinearVelocity() override;
		void SetLinearVelocity(const KELMVECTOR3& velocity) override;
		KELMVECTOR3 GetAngularVelocity() override;
		void SetAngularVelocity(const KELMVECTOR3& velocity) override;
		int32_t GetFlags() override;
		void SetFlags(int32_t flags) override;
		int32_t GetActivationState() override;
		void SetActivationState(int32_t state) override;
		float GetDeactivationTime() override;
		void SetDeactivationTime(float time) override;
		float GetRestitution() override;
		void SetRestitution(float value) override;
		float GetFriction() override;
		void SetFriction(float value) override;
		float GetRollingFriction() override;
		void SetRollingFriction(float value) override;
		float GetSpinningFriction() override;
		void SetSpinningFriction(float value) override;
		float GetContactStiffness() override;
		void SetContactStiffness(float value) override;
		float GetContactDamping() override;
		void SetContactDamping(float value) override;
		int32_t GetIslandTag() override;
		void SetIslandTag(int32_t tag) override;
		int32_t GetCompanionId() override;
		void SetCompanionId(int32_t id) override;
		float GetHitFraction() override;
		void SetHitFraction(float value) override;
		int32_t GetCollisionFlags() override;
		void SetCollisionFlags(int32_t flags) override;
		float GetCcdSweptSphereRadius() override;
		void SetCcdSweptSphereRadius(float radius) override;
		float GetCcdMotionThreshold() override;
		void SetCcdMotionThreshold(float threshold) override;

	private:
		~BulletPhysicsActor() = default;

		void* m_pUserData = nullptr;
		btRigidBody* m_pBody;
	};

	/** IKelmPhysics on a Bullet discrete dynamics world. Between ExitPhysics and
	* the next InitPhysics there is no dynamics world: stepping returns false,
	* and shape and actor creation and ray tests return null. Main thread only. */
	class CKelmPhysicsWorld : public IKelmPhysics
	{
	public:
		CKelmPhysicsWorld();

		bool InitPhysics() override;
		/** One fixed sub-step of 1/60 s at most; Bullet interpolates the rest. */
		bool StepSimulation(float dt) override;
		bool ExitPhysics() override;
		void Release() override;
		/** Refuses (null, nothing kept) negative or zero counts, null arrays, a vertex
		* stride below three floats, non-finite vertices and indices past the vertex count. */
		IKelmPhysicsShape* CreateTriangleMeshShape(const KelmPhysicsTriangleMeshDesc& desc) override;
		IKelmPhysicsShape* CreateSimpleShape(const KelmPhysicsSimpleShapeDesc& desc) override;
		void ReleaseShape(IKelmPhysicsShape* pShape) override;
		IKelmPhysicsActor* CreateActor(const KelmPhysicsActorDesc& desc) override;
		void ReleaseActor(IKelmPhysicsActor* pActor) override;
		IKelmPhysicsActor* RaycastClosestShape(const KELMVECTOR3& vOrigin, const KELMVECTOR3& vDirection, uint32_t dwType,
			RayCastHitResult& hit, int16_t dwGroupMask, float fMaxDist) override;
		void SetDebugDrawer(IKelmDebugDraw* pDebugDrawer) override { m_debugDraw.SetKelmDebugDrawInterface(pDebugDrawer); }
		IKelmDebugDraw* GetDebugDrawer() override { return m_debugDraw.GetKelmDebugDrawInterface(); }
		void DebugDrawObject(const KELMVECTOR3& vOrigin, const KELMMATRIX3x3& vRotation, const IKelmPhysicsShape* pShape, const KELMVECTOR3& color) override {}
		void DebugDrawWorld() override;
		void SetDebugDrawMode(int32_t nDebugMode) override { m_debugDraw.setDebugMode(nDebugMode); }
		int32_t GetDebugDrawMode() override { return m_debugDraw.getDebugMode(); }

		virtual ~CKelmPhysicsWorld();
		btDiscreteDynamicsWorld* GetDynamicsWorld() { return m_dynamicsWorld; }

	private:
		btDbvtBroadphase* m_broadphase = nullptr;
		btCollisionDispatcher* m_dispatcher = nullptr;
		btSequentialImpulseConstraintSolver* m_solver = nullptr;
		btDefaultCollisionConfiguration* m_collisionConfiguration = nullptr;
		btDiscreteDynamicsWorld* m_dynamicsWorld = nullptr;
		std::set<IKelmPhysicsShape*> m_shapes;
		std::set<IKelmPhysicsActor*> m_actors;
		CPhysicsDebugDraw m_debugDraw;
		bool m_bExiting = true;
	};

	/** Publishes CKelmPhysicsWorld as the "IKelmPhysics" class of the category "Physics". */
	class CPhysicsBTClassDesc : public ClassDescriptor
	{
	public:
		void* Create(bool loading = false) override;
		const char* ClassName() override { return "IKelmPhysics"; }
		Class_ID ClassID() override { return Class_ID(0x2b903a29, 0x47e409cf); }
		const char* Category() override { return "Physics"; }
		void* InstanceHandle() override { return Instance; }

		/** The module handle; nothing sets it. */
		static void* Instance;
	};
}
