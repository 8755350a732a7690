#pragma once
// The physics plug-in interfaces: the engine drives a physics library only
// through these. Matrices follow the engine's convention (row-major, points
// are row vectors, translation in the fourth row; the upper 3x3 rows are the
// images of the x, y and z axes). None of the interfaces has a virtual
// destructor: objects are destroyed through Release or through the world's
// ReleaseShape and ReleaseActor.

#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "scene/draw/DebugDraw.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	typedef Matrix4 KELMMATRIX;
	typedef Matrix3 KELMMATRIX3x3;

	/** A static triangle mesh; the world copies what it needs, the caller keeps the arrays. */
	struct KelmPhysicsTriangleMeshDesc
	{
		int32_t m_numVertices = 0;
		int32_t m_numTriangles = 0;
		/** Bytes from one vertex to the next (at least three floats). */
		int32_t m_vertexStride = 12;
		/** 12: three 32-bit indices per triangle; any other value: three unsigned 16-bit indices. */
		int32_t m_triangleStride = 6;
		const void* m_vertexBase = nullptr;
		const void* m_triangleIndexBase = nullptr;
		int32_t m_flags = 0;
	};

	/** A box ("box": half sizes), sphere ("sphere": x is the radius) or capsule
	* ("capsule": x the radius, y the half height of the whole capsule, caps included). */
	struct KelmPhysicsSimpleShapeDesc
	{
		std::string m_sShape;
		KELMVECTOR3 m_halfExtents{0.f, 0.f, 0.f};
	};

	class IKelmPhysicsShape;

	/** A rigid body: mass 0 makes it static. The group becomes a one-bit mask 1 << group;
	* the mask lists the groups it collides with (-1 for all). The shape is not owned. */
	struct KelmPhysicsActorDesc
	{
		KELMVECTOR3 m_vPos{0.f, 0.f, 0.f};
		KELMMATRIX3x3 m_matOrientation{1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f};
		float m_mass = 0.f;
		int16_t m_group = 0;
		int16_t m_mask = -1;
		IKelmPhysicsShape* m_pShape = nullptr;
	};

	/** The closest hit of a ray test; on a miss the point is the ray's end and the normal (1, 1, 1). */
	struct RayCastHitResult
	{
		float m_fDistance = 0.f;
		KELMVECTOR3 m_vHitPointWorld{0.f, 0.f, 0.f};
		KELMVECTOR3 m_vHitNormalWorld{0.f, 0.f, 0.f};
	};

	/** A collision shape owned by the world that made it. */
	class IKelmPhysicsShape
	{
	public:
		virtual void* GetUserData() = 0;
		virtual void SetUserData(void* pData) = 0;
		/** The library's own shape object. */
		virtual void* GetNativeObject() = 0;
		virtual void Release() = 0;

	protected:
		~IKelmPhysicsShape() = default;
	};

	/** A rigid body placed in the world. The engine keeps the scene object it moves as user data. */
	class IKelmPhysicsActor
	{
	public:
		virtual void* GetUserData() = 0;
		virtual void SetUserData(void* pData) = 0;
		/** Writes the body's transform into out (a shared scratch matrix when null) and returns it. */
		virtual KELMMATRIX* GetWorldTransform(KELMMATRIX* pOut) = 0;
		virtual void SetWorldTransform(const KELMMATRIX* pMatrix) = 0;
		virtual void* GetNativeObject() = 0;
		virtual void Release() = 0;
		virtual void ApplyCentralImpulse(const KELMVECTOR3& impulse) = 0;
		virtual KELMVECTOR3 GetOrigin() = 0;
		virtual void Activate() = 0;
		virtual bool IsActive() = 0;
		virtual bool IsStaticObject() = 0;
		virtual bool IsKinematicObject() = 0;
		virtual bool IsStaticOrKinematicObject() = 0;
		virtual float GetMass() = 0;
		virtual void SetMass(float mass) = 0;
		virtual KELMVECTOR3 GetLocalInertia() = 0;
		virtual void SetLocalInertia(const KELMVECTOR3& inertia) = 0;
		virtual KELMVECTOR3 GetGravity() = 0;
		virtual void SetGravity(const KELMVECTOR3& gravity) = 0;
		virtual float GetLinearDamping() = 0;
		virtual void SetLinearDamping(float damping) = 0;
		virtual float GetAngularDamping() = 0;
		virtual void SetAngularDamping(float damping) = 0;
		// The factor slots keep this order: angular setter before the linear one.
		virtual KELMVECTOR3 GetLinearFactor() = 0;
		virtual void SetAngularFactor(const KELMVECTOR3& factor) = 0;
		virtual KELMVECTOR3 GetAngularFactor() = 0;
		virtual void SetLinearFactor(const KELMVECTOR3& factor) = 0;
		virtual KELMVECTOR3 GetLinearVelocity() = 0;
		virtual void SetLinearVelocity(const KELMVECTOR3& velocity) = 0;
		virtual KELMVECTOR3 GetAngularVelocity() = 0;
		virtual void SetAngularVelocity(const KELMVECTOR3& velocity) = 0;
		virtual int32_t GetFlags() = 0;
		virtual void SetFlags(int32_t flags) = 0;
		virtual int32_t GetActivationState() = 0;
		virtual void SetActivationState(int32_t state) = 0;
		virtual float GetDeactivationTime() = 0;
		virtual void SetDeactivationTime(float time) = 0;
		virtual float GetRestitution() = 0;
		virtual void SetRestitution(float value) = 0;
		virtual float GetFriction() = 0;
		virtual void SetFriction(float value) = 0;
		virtual float GetRollingFriction() = 0;
		virtual void SetRollingFriction(float value) = 0;
		virtual float GetSpinningFriction() = 0;
		virtual void SetSpinningFriction(float value) = 0;
		virtual float GetContactStiffness() = 0;
		virtual void SetContactStiffness(float value) = 0;
		virtual float GetContactDamping() = 0;
		virtual void SetContactDamping(float value) = 0;
		virtual int32_t GetIslandTag() = 0;
		virtual void SetIslandTag(int32_t tag) = 0;
		virtual int32_t GetCompanionId() = 0;
		virtual void SetCompanionId(int32_t id) = 0;
		virtual float GetHitFraction() = 0;
		virtual void SetHitFraction(float value) = 0;
		virtual int32_t GetCollisionFlags() = 0;
		virtual void SetCollisionFlags(int32_t flags) = 0;
		virtual float GetCcdSweptSphereRadius() = 0;
		virtual void SetCcdSweptSphereRadius(float radius) = 0;
		virtual float GetCcdMotionThreshold() = 0;
		virtual void SetCcdMotionThreshold(float threshold) = 0;

	protected:
		~IKelmPhysicsActor() = default;
	};

	/** A physics world: shapes, actors, stepping, ray tests and debug drawing.
	* Shapes and actors belong to the world; ExitPhysics invalidates every
	* pointer it handed out, and the object stays usable for a later InitPhysics. */
	class IKelmPhysics
	{
	public:
		virtual bool InitPhysics() = 0;
		/** Advances the simulation by dt seconds. */
		virtual bool StepSimulation(float dt) = 0;
		virtual bool ExitPhysics() = 0;
		virtual void Release() = 0;
		virtual IKelmPhysicsShape* CreateTriangleMeshShape(const KelmPhysicsTriangleMeshDesc& desc) = 0;
		virtual IKelmPhysicsShape* CreateSimpleShape(const KelmPhysicsSimpleShapeDesc& desc) = 0;
		virtual void ReleaseShape(IKelmPhysicsShape* pShape) = 0;
		virtual IKelmPhysicsActor* CreateActor(const KelmPhysicsActorDesc& desc) = 0;
		/** Removes the body and destroys the actor; an actor the world does not know is ignored. */
		virtual void ReleaseActor(IKelmPhysicsActor* pActor) = 0;
		/** The closest hit along origin + dir * maxDist (a negative distance means 200), or null.
		* The selector is ignored; bit 15 of the group mask set leaves group 15 (blocks) out. */
		virtual IKelmPhysicsActor* RaycastClosestShape(const KELMVECTOR3& vOrigin, const KELMVECTOR3& vDirection, uint32_t dwType,
			RayCastHitResult& hit, int16_t dwGroupMask, float fMaxDist) = 0;
		/** Where debug drawing goes; not owned. */
		virtual void SetDebugDrawer(IKelmDebugDraw* pDebugDrawer) = 0;
		virtual IKelmDebugDraw* GetDebugDrawer() = 0;
		virtual void DebugDrawObject(const KELMVECTOR3& vOrigin, const KELMMATRIX3x3& vRotation, const IKelmPhysicsShape* pShape, const KELMVECTOR3& color) = 0;
		virtual void DebugDrawWorld() = 0;
		/** Bit set of debug drawing options (the physics library's debug modes). */
		virtual void SetDebugDrawMode(int32_t nDebugMode) = 0;
		virtual int32_t GetDebugDrawMode() = 0;

	protected:
		~IKelmPhysics() = default;
	};
}
