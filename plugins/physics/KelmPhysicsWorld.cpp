/*
 * Runs rigid-body physics on Bullet behind the engine's own interfaces. CKelmPhysicsWorld creates
 * shapes and then actors that use them, and it keeps both in sets so that ExitPhysics can free
 * what callers did not. InitPhysics must come before creation, stepping or ray tests. Each actor
 * wraps one Bullet body, whose user pointer leads back to the actor, which is how a ray hit
 * becomes an engine object. Matrices are transposed on the way in and out, because the engine
 * stores rotations the other way round.
 */
#include "plugins/physics/KelmPhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"

#include <cmath>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** The fixed sub-step of the simulation: 1/60 s. */
		const btScalar kPhysicsFixedStep = btScalar(1.) / btScalar(60.);

		inline KELMVECTOR3 BtToKelm(const btVector3& v) { return KELMVECTOR3{v.x(), v.y(), v.z()}; }
		inline btVector3 KelmToBt(const KELMVECTOR3& v) { return btVector3(v.x, v.y, v.z); }

		/** Group numbers 0..15 become one-bit 16-bit masks, sign-extended; 16..31 give 0. */
		inline int BulletGroupBits(int16_t group)
		{
			// Group 3 gives 8. Group 15 gives 0x8000, which becomes -32768, so the upper 16 bits
			// are set as well. Group 16 shifts its bit out of the 16-bit range and gives 0, which
			// matches no filter mask.
			return (int)(int16_t)(uint16_t)(1u << ((unsigned)group & 31u));
		}
	}

	// ---------------------------------------------------------------- debug drawing

	void CPhysicsDebugDraw::drawLine(const btVector3& from, const btVector3& to, const btVector3& color)
	{
		if (m_pDebugDraw)
			m_pDebugDraw->DrawLine(BtToKelm(from), BtToKelm(to), BtToKelm(color));
	}

	void CPhysicsDebugDraw::drawContactPoint(const btVector3& PointOnB, const btVector3& normalOnB, btScalar distance, int lifeTime, const btVector3& color)
	{
		if (m_pDebugDraw)
			m_pDebugDraw->DrawContactPoint(BtToKelm(PointOnB), BtToKelm(normalOnB), distance, lifeTime, BtToKelm(color));
	}

	void CPhysicsDebugDraw::reportErrorWarning(const char* warningString)
	{
		if (m_pDebugDraw)
			m_pDebugDraw->ReportErrorWarning(warningString);
	}

	void CPhysicsDebugDraw::draw3dText(const btVector3& location, const char* textString)
	{
		if (m_pDebugDraw)
			m_pDebugDraw->Draw3dText(BtToKelm(location), textString);
	}

	CKelmContactResultCallback::CKelmContactResultCallback()
	{
		// Bullet checks the filter both ways: an object is reported only if its group is not 0 and
		// its own mask contains bit 0.
		m_collisionFilterGroup = 1;
		m_collisionFilterMask = -1;
		m_closestDistanceThreshold = 0;
	}

	// Runs once per contact point, so the same pair can be stored several times. Entry i of both
	// lists belongs to the same contact, and the tested body may be on either side.
	btScalar CKelmContactResultCallback::addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* colObj0Wrap, int partId0, int index0,
		const btCollisionObjectWrapper* colObj1Wrap, int partId1, int index1)
	{
		m_objects0.push_back(colObj0Wrap->getCollisionObject());
		m_objects1.push_back(colObj1Wrap->getCollisionObject());
		return 0;
	}

	// ---------------------------------------------------------------- shapes

	BulletPhysicsShape::BulletPhysicsShape(btBvhTriangleMeshShape* pShape, btTriangleIndexVertexArray* pMesh, int32_t* pIndices, unsigned char* pVertices)
		: m_pShape(pShape), m_pMesh(pMesh), m_pIndices(pIndices), m_pVertices(pVertices)
	{
		// Leads from the Bullet shape back to this wrapper.
		m_pShape->setUserPointer(this);
	}

	// Frees users before what they use: the Bullet shape refers to the mesh, and the mesh points
	// into the two arrays. The wrapper deletes itself, so it must come from new and must not be
	// touched afterwards.
	void BulletPhysicsShape::Release()
	{
		delete m_pShape;
		delete m_pMesh;
		delete[] m_pIndices;
		delete[] m_pVertices;
		delete this;
	}

	BulletSimpleShape::BulletSimpleShape(btCollisionShape* pShape) : m_pShape(pShape)
	{
		m_pShape->setUserPointer(this);
	}

	void BulletSimpleShape::Release()
	{
		delete m_pShape;
		delete this;
	}

	// ---------------------------------------------------------------- actors

	KELMMATRIX* BulletPhysicsActor::GetWorldTransform(KELMMATRIX* pOut)
	{
		// Shared by all actors: a result obtained with a null pOut is overwritten by the next such
		// call, so copy it before asking again.
		static KELMMATRIX s_scratch;
		KELMMATRIX& out = pOut ? *pOut : s_scratch;
		const btTransform& t = m_pBody->getWorldTransform();
		const btMatrix3x3& basis = t.getBasis();
		// The engine's rows are Bullet's columns.
		for (int r = 0; r < 3; ++r)
		{
			// For example, out.m[0][1] is basis[1][0].
			for (int c = 0; c < 3; ++c)
				out.m[r][c] = basis[c][r];
			out.m[r][3] = 0.f;
		}
		const btVector3& o = t.getOrigin();
		// The translation is in the last row: an origin of (1, 2, 3) gives the row 1, 2, 3, 1.
		out.m[3][0] = o.x();
		out.m[3][1] = o.y();
		out.m[3][2] = o.z();
		out.m[3][3] = 1.f;
		return &out;
	}

	// Undoes the transposition of GetWorldTransform. The pose goes to the motion state, which
	// Bullet reads for kinematic bodies that are awake while it steps. A null matrix changes
	// nothing.
	void BulletPhysicsActor::SetWorldTransform(const KELMMATRIX* pMatrix)
	{
		if (pMatrix == nullptr)
			return;
		const KELMMATRIX& m = *pMatrix;
		btTransform t;
		// btMatrix3x3 takes its values row by row, so each line here passes one column of m.
		t.setBasis(btMatrix3x3(m.m[0][0], m.m[1][0], m.m[2][0],
			m.m[0][1], m.m[1][1], m.m[2][1],
			m.m[0][2], m.m[1][2], m.m[2][2]));
		t.setOrigin(btVector3(m.m[3][0], m.m[3][1], m.m[3][2]));
		if (btMotionState* state = m_pBody->getMotionState())
			state->setWorldTransform(t);
	}

	// Bullet does not delete a body's motion state, and it can only be reached through the body,
	// so it goes first. The body must already be out of the dynamics world, which ReleaseActor
	// sees to.
	void BulletPhysicsActor::Release()
	{
		delete m_pBody->getMotionState();
		delete m_pBody;
		delete this;
	}

	void BulletPhysicsActor::ApplyCentralImpulse(const KELMVECTOR3& impulse)
	{
		// A sleeping body would not move with its new velocity. Bullet ignores this change for
		// bodies in DISABLE_DEACTIVATION or DISABLE_SIMULATION.
		m_pBody->setActivationState(ACTIVE_TAG);
		// An impulse of 10 on a mass of 2 adds 5 to the velocity. Static bodies have an inverse
		// mass of 0 and keep theirs, as does an axis whose linear factor is 0.
		m_pBody->setLinearVelocity(m_pBody->getLinearVelocity() + KelmToBt(impulse) * m_pBody->getLinearFactor() * m_pBody->getInvMass());
	}

	KELMVECTOR3 BulletPhysicsActor::GetOrigin() { return BtToKelm(m_pBody->getWorldTransform().getOrigin()); }
	// Without force, Bullet leaves static and kinematic bodies as they are; others wake up and
	// their deactivation time restarts at 0.
	void BulletPhysicsActor::Activate() { m_pBody->activate(false); }
	bool BulletPhysicsActor::IsActive()
	{
		// A body that merely wants to sleep (WANTS_DEACTIVATION) still counts as active.
		const int state = m_pBody->getActivationState();
		return state != ISLAND_SLEEPING && state != DISABLE_SIMULATION;
	}
	bool BulletPhysicsActor::IsStaticObject() { return m_pBody->isStaticObject(); }
	bool BulletPhysicsActor::IsKinematicObject() { return m_pBody->isKinematicObject(); }
	bool BulletPhysicsActor::IsStaticOrKinematicObject() { return m_pBody->isStaticOrKinematicObject(); }

	float BulletPhysicsActor::GetMass()
	{
		// Bullet stores the inverse: 0.25 means a mass of 4, and 0 stands for an immovable body,
		// reported as mass 0.
		const btScalar inv = m_pBody->getInvMass();
		return inv != 0 ? 1.f / inv : 0.f;
	}

	void BulletPhysicsActor::SetMass(float mass)
	{
		const btCollisionShape* shape = m_pBody->getCollisionShape();
		if (shape && shape->isConcave())
			mass = 0.f;
		// The inertia is passed back unchanged, so it does not follow the new mass; use
		// SetLocalInertia for that. Bullet marks the body static when the mass is 0 and clears
		// that mark otherwise.
		m_pBody->setMassProps(mass, m_pBody->getLocalInertia());
	}

	KELMVECTOR3 BulletPhysicsActor::GetLocalInertia() { return BtToKelm(m_pBody->getLocalInertia()); }
	void BulletPhysicsActor::SetLocalInertia(const KELMVECTOR3& inertia) { m_pBody->setMassProps(GetMass(), KelmToBt(inertia)); }
	KELMVECTOR3 BulletPhysicsActor::GetGravity() { return BtToKelm(m_pBody->getGravity()); }
	// The value is an acceleration; Bullet multiplies it by the mass itself.
	void BulletPhysicsActor::SetGravity(const KELMVECTOR3& gravity) { m_pBody->setGravity(KelmToBt(gravity)); }
	float BulletPhysicsActor::GetLinearDamping() { return m_pBody->getLinearDamping(); }
	// Bullet sets both dampings in one call, so the angular one is read back and passed along. It
	// clamps each to the range 0 to 1.
	void BulletPhysicsActor::SetLinearDamping(float damping) { m_pBody->setDamping(damping, m_pBody->getAngularDamping()); }
	float BulletPhysicsActor::GetAngularDamping() { return m_pBody->getAngularDamping(); }
	void BulletPhysicsActor::SetAngularDamping(float damping) { m_pBody->setDamping(m_pBody->getLinearDamping(), damping); }
	KELMVECTOR3 BulletPhysicsActor::GetLinearFactor() { return BtToKelm(m_pBody->getLinearFactor()); }
	void BulletPhysicsActor::SetAngularFactor(const KELMVECTOR3& factor) { m_pBody->setAngularFactor(KelmToBt(factor)); }
	KELMVECTOR3 BulletPhysicsActor::GetAngularFactor() { return BtToKelm(m_pBody->getAngularFactor()); }
	void BulletPhysicsActor::SetLinearFactor(const KELMVECTOR3& factor) { m_pBody->setLinearFactor(KelmToBt(factor)); }
	KELMVECTOR3 BulletPhysicsActor::GetLinearVelocity() { return BtToKelm(m_pBody->getLinearVelocity()); }
	void BulletPhysicsActor::SetLinearVelocity(const KELMVECTOR3& velocity) { m_pBody->setLinearVelocity(KelmToBt(velocity)); }
	KELMVECTOR3 BulletPhysicsActor::GetAngularVelocity() { return BtToKelm(m_pBody->getAngularVelocity()); }
	void BulletPhysicsActor::SetAngularVelocity(const KELMVECTOR3& velocity) { m_pBody->setAngularVelocity(KelmToBt(velocity)); }
	int32_t BulletPhysicsActor::GetFlags() { return m_pBody->getFlags(); }
	// These are the btRigidBody flags, a different set from the collision flags below.
	void BulletPhysicsActor::SetFlags(int32_t flags) { m_pBody->setFlags(flags); }
	int32_t BulletPhysicsActor::GetActivationState() { return m_pBody->getActivationState(); }
	// Bullet ignores the new state while the body is in DISABLE_DEACTIVATION or
	// DISABLE_SIMULATION.
	void BulletPhysicsActor::SetActivationState(int32_t state) { m_pBody->setActivationState(state); }
	float BulletPhysicsActor::GetDeactivationTime() { return m_pBody->getDeactivationTime(); }
	void BulletPhysicsActor::SetDeactivationTime(float time) { m_pBody->setDeactivationTime(time); }
	float BulletPhysicsActor::GetRestitution() { return m_pBody->getRestitution(); }
	void BulletPhysicsActor::SetRestitution(float value) { m_pBody->setRestitution(value); }
	float BulletPhysicsActor::GetFriction() { return m_pBody->getFriction(); }
	void BulletPhysicsActor::SetFriction(float value) { m_pBody->setFriction(value); }
	float BulletPhysicsActor::GetRollingFriction() { return m_pBody->getRollingFriction(); }
	void BulletPhysicsActor::SetRollingFriction(float value) { m_pBody->setRollingFriction(value); }
	float BulletPhysicsActor::GetSpinningFriction() { return m_pBody->getSpinningFriction(); }
	void BulletPhysicsActor::SetSpinningFriction(float value) { m_pBody->setSpinningFriction(value); }
	float BulletPhysicsActor::GetContactStiffness() { return m_pBody->getContactStiffness(); }
	// Stiffness and damping also share one Bullet call. It turns on a collision flag as well, so a
	// later SetCollisionFlags without that bit switches the pair off again.
	void BulletPhysicsActor::SetContactStiffness(float value) { m_pBody->setContactStiffnessAndDamping(value, m_pBody->getContactDamping()); }
	float BulletPhysicsActor::GetContactDamping() { return m_pBody->getContactDamping(); }
	void BulletPhysicsActor::SetContactDamping(float value) { m_pBody->setContactStiffnessAndDamping(m_pBody->getContactStiffness(), value); }
	int32_t BulletPhysicsActor::GetIslandTag() { return m_pBody->getIslandTag(); }
	void BulletPhysicsActor::SetIslandTag(int32_t tag) { m_pBody->setIslandTag(tag); }
	int32_t BulletPhysicsActor::GetCompanionId() { return m_pBody->getCompanionId(); }
	void BulletPhysicsActor::SetCompanionId(int32_t id) { m_pBody->setCompanionId(id); }
	float BulletPhysicsActor::GetHitFraction() { return m_pBody->getHitFraction(); }
	void BulletPhysicsActor::SetHitFraction(float value) { m_pBody->setHitFraction(value); }
	int32_t BulletPhysicsActor::GetCollisionFlags() { return m_pBody->getCollisionFlags(); }
	// Replaces the whole set, including the static and kinematic bits; to change one bit, start
	// from GetCollisionFlags.
	void BulletPhysicsActor::SetCollisionFlags(int32_t flags) { m_pBody->setCollisionFlags(flags); }
	float BulletPhysicsActor::GetCcdSweptSphereRadius() { return m_pBody->getCcdSweptSphereRadius(); }
	void BulletPhysicsActor::SetCcdSweptSphereRadius(float radius) { m_pBody->setCcdSweptSphereRadius(radius); }
	float BulletPhysicsActor::GetCcdMotionThreshold() { return m_pBody->getCcdMotionThreshold(); }
	// Bullet sweeps the body only when the threshold is not 0 and the motion in one sub-step
	// exceeds it; the sweep uses the radius set above.
	void BulletPhysicsActor::SetCcdMotionThreshold(float threshold) { m_pBody->setCcdMotionThreshold(threshold); }

	// ---------------------------------------------------------------- world

	CKelmPhysicsWorld::CKelmPhysicsWorld() = default;

	CKelmPhysicsWorld::~CKelmPhysicsWorld()
	{
		// The owner runs ExitPhysics first; a world it forgot is torn down here.
		ExitPhysics();
	}

	bool CKelmPhysicsWorld::InitPhysics()
	{
		// A repeated call keeps the existing world with its actors and shapes.
		if (m_dynamicsWorld == nullptr)
		{
			m_collisionConfiguration = new btDefaultCollisionConfiguration();
			m_dispatcher = new btCollisionDispatcher(m_collisionConfiguration);
			m_broadphase = new btDbvtBroadphase();
			m_solver = new btSequentialImpulseConstraintSolver();
			// The world only borrows the four parts, so ExitPhysics deletes them itself. Gravity
			// starts at Bullet's default of (0, -10, 0).
			m_dynamicsWorld = new btDiscreteDynamicsWorld(m_dispatcher, m_broadphase, m_solver, m_collisionConfiguration);
			// The drawer is a member, so its target and mode outlast ExitPhysics and serve the
			// next world too.
			m_dynamicsWorld->setDebugDrawer(&m_debugDraw);
		}
		m_bExiting = false;
		return true;
	}

	bool CKelmPhysicsWorld::StepSimulation(float dt)
	{
		if (m_dynamicsWorld == nullptr)
			return false;
		// With dt = 1/120, every second call runs a sub-step. With dt = 1/30, two would be due but
		// one runs and the other is dropped, so the simulation falls behind real time.
		m_dynamicsWorld->stepSimulation(dt, 1, kPhysicsFixedStep);
		return true;
	}

	// Tears down in order of dependency: actors, other collision objects, shapes, the world, then
	// its parts. A call without a world just returns true.
	bool CKelmPhysicsWorld::ExitPhysics()
	{
		// Set before the actors go, so that ReleaseActor skips its contact test and wakes nothing.
		m_bExiting = true;
		if (m_dynamicsWorld == nullptr)
			return true;
		// ReleaseActor erases the entry, so the loop takes the first one afresh each time instead
		// of holding an iterator.
		while (!m_actors.empty())
			ReleaseActor(*m_actors.begin());
		btCollisionObjectArray& objects = m_dynamicsWorld->getCollisionObjectArray();
		// Catches objects that were added to the dynamics world without CreateActor. Counting down
		// keeps the index valid while the array shrinks.
		for (int i = objects.size() - 1; i >= 0; --i)
		{
			btCollisionObject* obj = objects[i];
			if (btRigidBody* body = btRigidBody::upcast(obj))
				delete body->getMotionState();
			m_dynamicsWorld->removeCollisionObject(obj);
			delete obj;
		}
		// Bodies point to their shapes, so the shapes wait until the bodies are gone.
		for (IKelmPhysicsShape* shape : m_shapes)
			shape->Release();
		m_shapes.clear();
		// The world's destructor still uses the broadphase and dispatcher, and the dispatcher uses
		// memory pools of the configuration, hence this order.
		delete m_dynamicsWorld;
		m_dynamicsWorld = nullptr;
		delete m_solver;
		m_solver = nullptr;
		delete m_broadphase;
		m_broadphase = nullptr;
		delete m_dispatcher;
		m_dispatcher = nullptr;
		delete m_collisionConfiguration;
		m_collisionConfiguration = nullptr;
		return true;
	}

	// The destructor runs ExitPhysics, so remaining actor and shape pointers from this world
	// become invalid too.
	void CKelmPhysicsWorld::Release()
	{
		delete this;
	}

	IKelmPhysicsShape* CKelmPhysicsWorld::CreateTriangleMeshShape(const KelmPhysicsTriangleMeshDesc& desc)
	{
		if (m_dynamicsWorld == nullptr)
			return nullptr;
		// The counts, stride and indices come from model files: check them all
		// before copying, so Bullet never reads past the copies.
		if (desc.m_numVertices <= 0 || desc.m_numTriangles <= 0 || desc.m_vertexStride < (int32_t)(3 * sizeof(float))
			|| desc.m_vertexBase == nullptr || desc.m_triangleIndexBase == nullptr)
			return nullptr;
		// Widened before multiplying: 1,000,000,000 triangles have 3,000,000,000 indices, more
		// than an int32 can hold.
		const size_t indexCount = (size_t)desc.m_numTriangles * 3;
		// A stride of 12 means three 4-byte indices per triangle; any other value is read as
		// tightly packed 2-byte indices.
		const bool wideIndices = desc.m_triangleStride == 12;
		int32_t* indices = new int32_t[indexCount];
		const unsigned char* indexBytes = static_cast<const unsigned char*>(desc.m_triangleIndexBase);
		for (size_t i = 0; i < indexCount; ++i)
		{
			if (wideIndices)
				std::memcpy(&indices[i], indexBytes + i * 4, 4);
			else
			{
				uint16_t narrow;
				std::memcpy(&narrow, indexBytes + i * 2, 2);
				indices[i] = narrow;
			}
			// With 4 vertices, 0 to 3 are accepted. The negative test matters for 4-byte indices,
			// as 2-byte ones are widened without a sign.
			if (indices[i] < 0 || indices[i] >= desc.m_numVertices)
			{
				delete[] indices;
				return nullptr;
			}
		}
		// The source must hold a full stride for every vertex, the last one included.
		const size_t vertexBytes = (size_t)desc.m_numVertices * (size_t)desc.m_vertexStride;
		unsigned char* vertices = new unsigned char[vertexBytes];
		std::memcpy(vertices, desc.m_vertexBase, vertexBytes);
		// The position is taken from the first three floats of each vertex. A NaN or infinity
		// would spoil the bounds of the tree built below.
		for (int32_t v = 0; v < desc.m_numVertices; ++v)
		{
			float xyz[3];
			std::memcpy(xyz, vertices + (size_t)v * desc.m_vertexStride, sizeof(xyz));
			if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2]))
			{
				delete[] indices;
				delete[] vertices;
				return nullptr;
			}
		}
		// Bullet keeps these pointers and copies nothing, so both arrays must live as long as the
		// shape. The index stride is 12 because the copies are int32 whatever the input was.
		btTriangleIndexVertexArray* mesh = new btTriangleIndexVertexArray(desc.m_numTriangles, indices, 12,
			desc.m_numVertices, reinterpret_cast<btScalar*>(vertices), desc.m_vertexStride);
		// The flags ask for compressed bounds and for building the tree right now, so the arrays
		// must be complete by this point.
		btBvhTriangleMeshShape* shape = new btBvhTriangleMeshShape(mesh, true, true);
		BulletPhysicsShape* result = new BulletPhysicsShape(shape, mesh, indices, vertices);
		m_shapes.insert(result);
		return result;
	}

	IKelmPhysicsShape* CKelmPhysicsWorld::CreateSimpleShape(const KelmPhysicsSimpleShapeDesc& desc)
	{
		if (m_dynamicsWorld == nullptr)
			return nullptr;
		const KELMVECTOR3& e = desc.m_halfExtents;
		btCollisionShape* shape = nullptr;
		if (desc.m_sShape == "box")
			shape = new btBoxShape(btVector3(e.x, e.y, e.z));
		else if (desc.m_sShape == "sphere")
			shape = new btSphereShape(e.x);
		else if (desc.m_sShape == "capsule")
		{
			// y is the half height with the caps; a capsule wider than tall has no straight part.
			const float straight = 2.f * (e.y - e.x);
			// Bullet wants the distance between the cap centres. With x = 0.5 and y = 1 that is 1,
			// for a total height of 2; with y = 0.3 it would be -0.4 and becomes 0, a sphere.
			shape = new btCapsuleShape(e.x, straight > 0.f ? straight : 0.f);
		}
		else
			return nullptr;
		BulletSimpleShape* result = new BulletSimpleShape(shape);
		m_shapes.insert(result);
		return result;
	}

	// Release the actors that use the shape first, since their bodies keep a plain pointer to it.
	// The entry leaves the set before the shape dies, so ExitPhysics will not release it again.
	void CKelmPhysicsWorld::ReleaseShape(IKelmPhysicsShape* pShape)
	{
		if (pShape == nullptr)
			return;
		m_shapes.erase(pShape);
		pShape->Release();
	}

	IKelmPhysicsActor* CKelmPhysicsWorld::CreateActor(const KelmPhysicsActorDesc& desc)
	{
		// The lookup accepts only shapes that this world created and has not released.
		if (m_dynamicsWorld == nullptr || desc.m_pShape == nullptr || m_shapes.count(desc.m_pShape) == 0)
			return nullptr;
		btCollisionShape* shape = static_cast<btCollisionShape*>(desc.m_pShape->GetNativeObject());
		// Bullet cannot move concave triangle meshes: they are always static.
		const btScalar mass = shape->isConcave() ? btScalar(0) : desc.m_mass;
		// A static body keeps zero inertia.
		btVector3 localInertia(0, 0, 0);
		if (mass != 0)
			shape->calculateLocalInertia(mass, localInertia);
		const KELMMATRIX3x3& r = desc.m_matOrientation;
		btTransform start;
		// Transposed in the same way as in SetWorldTransform.
		start.setBasis(btMatrix3x3(r.m[0][0], r.m[1][0], r.m[2][0],
			r.m[0][1], r.m[1][1], r.m[2][1],
			r.m[0][2], r.m[1][2], r.m[2][2]));
		start.setOrigin(KelmToBt(desc.m_vPos));
		btDefaultMotionState* motionState = new btDefaultMotionState(start);
		btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shape, localInertia);
		// The body takes its starting pose from the motion state.
		btRigidBody* body = new btRigidBody(info);
		// Comes before addRigidBody, which sorts static bodies differently and puts them to sleep;
		// IsActive is therefore false for a new static actor.
		if (mass == 0)
			body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
		m_dynamicsWorld->addRigidBody(body, BulletGroupBits(desc.m_group), (int)desc.m_mask);
		BulletPhysicsActor* actor = new BulletPhysicsActor(body);
		// RaycastClosestShape reads this pointer to return the actor that was hit.
		body->setUserPointer(actor);
		m_actors.insert(actor);
		return actor;
	}

	void CKelmPhysicsWorld::ReleaseActor(IKelmPhysicsActor* pActor)
	{
		// Null, foreign and already released pointers are not in the set and are ignored without
		// being dereferenced.
		auto it = m_actors.find(pActor);
		if (it == m_actors.end())
			return;
		btRigidBody* body = static_cast<btRigidBody*>(pActor->GetNativeObject());
		if (m_bExiting || m_dynamicsWorld == nullptr)
		{
			m_actors.erase(it);
			if (m_dynamicsWorld)
				m_dynamicsWorld->removeCollisionObject(body);
			pActor->Release();
			return;
		}
		// Bodies resting on the removed one must wake up and fall.
		CKelmContactResultCallback touching;
		// Has to run while the body and its shape still exist; the neighbours are gathered now and
		// woken after the removal.
		m_dynamicsWorld->contactTest(body, touching);
		std::vector<btCollisionObject*> others;
		// The body itself appears in these lists and is left out, because it is deleted before the
		// wake-up loop. Repeated neighbours are merely activated again.
		for (const std::vector<const btCollisionObject*>* list : {&touching.m_objects0, &touching.m_objects1})
			for (const btCollisionObject* obj : *list)
				if (obj != body)
					others.push_back(const_cast<btCollisionObject*>(obj));
		m_actors.erase(it);
		// The world must let go of the body before Release deletes it.
		m_dynamicsWorld->removeCollisionObject(body);
		pActor->Release();
		for (btCollisionObject* obj : others)
			obj->activate(false);
	}

	IKelmPhysicsActor* CKelmPhysicsWorld::RaycastClosestShape(const KELMVECTOR3& vOrigin, const KELMVECTOR3& vDirection, uint32_t dwType,
		RayCastHitResult& hit, int16_t dwGroupMask, float fMaxDist)
	{
		if (m_dynamicsWorld == nullptr)
			return nullptr;
		// A negative distance selects the default of 200; 0 is taken as given.
		if (fMaxDist < 0.f)
			fMaxDist = 200.f;
		const btVector3 from = KelmToBt(vOrigin);
		// The direction is not normalized, so its length scales the reach: length 2 with a maximum
		// of 50 covers 100 units.
		const btVector3 to = from + KelmToBt(vDirection) * fMaxDist;
		btCollisionWorld::ClosestRayResultCallback result(from, to);
		// As the ray is in group 1, it meets only bodies whose own mask contains bit 0.
		result.m_collisionFilterGroup = 1;
		// Bit 15 (blocks) is inverted: a mask with it set leaves the blocks out.
		result.m_collisionFilterMask = (int)(int16_t)(uint16_t)((uint16_t)dwGroupMask ^ 0x8000u);
		// Mesh triangles facing away from the ray are passed through.
		result.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces;
		m_dynamicsWorld->rayTest(from, to, result);
		if (result.hasHit() && result.m_collisionObject)
		{
			hit.m_vHitPointWorld = BtToKelm(result.m_hitPointWorld);
			btVector3 normal = result.m_hitNormalWorld;
			const btScalar len2 = normal.length2();
			if (len2 > 0)
			{
				// Reciprocal square root refined by one Newton step.
				btScalar inv = btScalar(1) / std::sqrt(len2);
				// With len2 = 4, inv is 0.5 and the factor is 1.5 - 0.5 * 4 * 0.25 = 1, so an
				// exact value stays as it is.
				inv = inv * (btScalar(1.5) - btScalar(0.5) * len2 * inv * inv);
				normal *= inv;
			}
			hit.m_vHitNormalWorld = BtToKelm(normal);
			hit.m_fDistance = (result.m_hitPointWorld - from).length();
			return static_cast<IKelmPhysicsActor*>(result.m_collisionObject->getUserPointer());
		}
		// On a miss the hit point is the end of the ray and the normal a fixed filler. The
		// distance is not written, so test the returned pointer before using it.
		hit.m_vHitPointWorld = BtToKelm(to);
		hit.m_vHitNormalWorld = KELMVECTOR3{1.f, 1.f, 1.f};
		return nullptr;
	}

	void CKelmPhysicsWorld::DebugDrawWorld()
	{
		// Bullet calls back into m_debugDraw, which decides by its mode what is drawn and passes
		// it to the engine's drawer.
		if (m_dynamicsWorld)
			m_dynamicsWorld->debugDrawWorld();
	}

	// ---------------------------------------------------------------- descriptor

	void* CPhysicsBTClassDesc::Instance = nullptr;

	void* CPhysicsBTClassDesc::Create(bool loading)
	{
		// The cast fixes which address the void pointer carries, so the receiver must cast back to
		// IKelmPhysics. The new object has no dynamics world until InitPhysics.
		return static_cast<IKelmPhysics*>(new CKelmPhysicsWorld());
	}

	ClassDescriptor* PhysicsBT_GetClassDesc()
	{
		// Built on the first call and shared by all callers, who must not delete it.
		static CPhysicsBTClassDesc s_desc;
		return &s_desc;
	}
}
