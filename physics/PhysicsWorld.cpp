/*
 * Runs the physics simulation for the scene and keeps rigid bodies and scene objects in step. The
 * interface is obtained on first use and kept until the destructor releases it. CreateDynamicMesh
 * adds a body to the dynamic set and stores its object as user data; StepSimulation walks that
 * set, first to load the blocks nearby, then, after the simulation, to copy poses one way or the
 * other. ExitPhysics ends the simulation before it forgets the shape records, actors and blocks.
 */
#include "physics/PhysicsWorld.h"

#include "app/ClassDescriptor.h"
#include "app/Globals.h"
#include "app/IRootScene.h"
#include "assets/model/KelmXEntity.h"
#include "blockworld/core/BlockWorld.h"
#include "math/DVector3.h"
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "math/Quaternion.h"
#include "physics/IKelmPhysics.h"
#include "physics/KelmPhysicsImp.h"
#include "physics/MeshShapeRecord.h"
#include "physics/PhysicsBlock.h"
#include "math/ShapeAABB.h"
#include "scene/object/BaseObject.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		CPhysicsWorld::DescriptorGetter g_builtInPhysicsPlugin = nullptr;
		/** Advanced by every StepSimulation, wrapping at 16 bits. */
		int16_t g_physicsStepCount = 0;

		/** The level-0 model of the object's primary asset when that is a KelmX asset, else null. */
		IKelmXRuntimeModel* GetPhysicsModel(CBaseObject* pObject)
		{
			AssetEntity* asset = static_cast<AssetEntity*>(pObject->GetPrimaryAsset());
			if (asset == nullptr || asset->GetAssetType() != AssetEntity::kelmx)
				return nullptr;
			return static_cast<KelmXEntity*>(asset)->GetModel(0);
		}

		/** The rotation of the matrix without scale; the identity when a row has length 0. */
		Quaternion RotationOf(const Matrix4& m)
		{
			Vector3 scale, translation;
			Quaternion rotation(0.f, 0.f, 0.f, 1.f);
			KelmMatrixDecompose(&scale, &rotation, &translation, &m);
			return rotation;
		}

		/** p = (0, y, 0, 1) * m: the point y above the local origin, moved by the whole matrix. */
		Vector3 RaisedPoint(float y, const Matrix4& m)
		{
			return Vector3(y * m.m[1][0] + m.m[3][0], y * m.m[1][1] + m.m[3][1], y * m.m[1][2] + m.m[3][2]);
		}
	}

	CPhysicsWorld::CPhysicsWorld() = default;

	CPhysicsWorld::~CPhysicsWorld()
	{
		// Runs while the interface still exists, because the block entries it clears release their
		// actors through that interface.
		ExitPhysics();
		if (m_pPhysics)
		{
			m_pPhysics->Release();
			m_pPhysics = nullptr;
		}
	}

	void CPhysicsWorld::SetBuiltInPlugin(DescriptorGetter getter)
	{
		g_builtInPhysicsPlugin = getter;
	}

	int16_t CPhysicsWorld::GetStepCount()
	{
		return g_physicsStepCount;
	}

	void CPhysicsWorld::SetStepCount(int16_t nStep)
	{
		g_physicsStepCount = nStep;
	}

	IKelmPhysics* CPhysicsWorld::GetPhysicsInterface()
	{
		if (m_pPhysics)
			return m_pPhysics;
		ClassDescriptor* desc = g_builtInPhysicsPlugin ? g_builtInPhysicsPlugin() : nullptr;
		// The class name guards the unchecked cast below. A missing plug-in, another name or a
		// null result from Create all end in the null physics.
		if (desc && desc->ClassName() && std::strcmp(desc->ClassName(), "IKelmPhysics") == 0)
		{
			m_pPhysics = static_cast<IKelmPhysics*>(desc->Create(false));
			if (m_pPhysics)
				CLogger::GetSingleton().WriteFormated("physics BT engine loaded statically\n");
		}
		if (m_pPhysics == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("note: no physics engine found, null physics is used \n");
			m_pPhysics = new CKelmPhysicsImp();
		}
		return m_pPhysics;
	}

	void CPhysicsWorld::InitPhysics()
	{
		IKelmPhysics* physics = GetPhysicsInterface();
		physics->InitPhysics();
		IRootScene* scene = CGlobals::GetScene();
		physics->SetDebugDrawer(scene ? scene->GetDebugDrawer() : nullptr);
	}

	void CPhysicsWorld::ResetPhysics()
	{
		ExitPhysics();
		InitPhysics();
	}

	void CPhysicsWorld::ExitPhysics()
	{
		if (m_pPhysics)
			m_pPhysics->ExitPhysics();
		// The shapes died with the interface's simulation; the records and cache only forget them.
		m_meshShapes.clear();
		m_dynamicActors.clear();
		m_blockPhysics.clear();
		CPhysicsBlock::ClearShapeCache();
	}

	void CPhysicsWorld::StepSimulation(double dt)
	{
		// Counts even while dynamics are off. The addition is unsigned to avoid signed overflow:
		// 32767 becomes 0x8000, which is stored as -32768.
		g_physicsStepCount = (int16_t)(uint16_t)((uint16_t)g_physicsStepCount + 1u);
		const int16_t step = g_physicsStepCount;
		if (!m_bDynamicsSimulationEnabled)
			return;
		CBlockWorld* blockWorld = GetBlockWorld();
		const bool autoPhysics = blockWorld != nullptr && blockWorld->IsAutoPhysics();
		if (autoPhysics)
		{
			// Every solid block within half a unit of a dynamic body gets a static actor.
			for (IKelmPhysicsActor* actor : m_dynamicActors)
			{
				CBaseObject* obj = static_cast<CBaseObject*>(actor->GetUserData());
				if (obj == nullptr)
					continue;
				CShapeAABB box;
				obj->GetAABB(&box);
				// Loading comes before the simulation step so that the body can collide with these
				// blocks in it, and the stamp keeps them through the sweep at the end.
				LoadPhysicsBlock(&box, step, 0.5f);
			}
		}
		if (m_pPhysics)
			m_pPhysics->StepSimulation((float)dt);

		for (IKelmPhysicsActor* actor : m_dynamicActors)
		{
			CBaseObject* obj = static_cast<CBaseObject*>(actor->GetUserData());
			if (obj == nullptr)
				continue;
			if (actor->IsStaticOrKinematicObject())
			{
				// The object drives the body: its centre sits half the model's height above the object.
				IKelmXRuntimeModel* model = GetPhysicsModel(obj);
				if (model == nullptr)
					continue;
				const float h = model->GetMaxExtent().y;
				Matrix4 local;
				obj->GetLocalTransform(&local);
				const DVector3 pos = obj->GetPosition();
				// h is the model's own height, so a scale held in local moves the point: h = 2 and
				// a row 1 of (0, 3, 0) give a y offset of 3. The body's matrix below takes only
				// the rotation.
				const Vector3 offset = RaisedPoint(h * 0.5f, local);
				const Vector3 centre((float)(pos.x + offset.x), (float)(pos.y + offset.y), (float)(pos.z + offset.z));
				Matrix4 world;
				RotationOf(local).ToRotationMatrix(world, centre);
				actor->SetWorldTransform(&world);
			}
			else
			{
				// The body drives the object: the object stands half its height below the body's
				// origin and turns about the point that far above its own origin.
				Matrix4 world;
				actor->GetWorldTransform(&world);
				const Vector3 t(world.m[3][0], world.m[3][1], world.m[3][2]);
				world.m[3][0] = world.m[3][1] = world.m[3][2] = 0.f;
				const float hh = obj->GetAssetHeight() * 0.5f;
				const float s = obj->GetScaling();
				obj->SetPosition(DVector3(t.x, t.y - hh, t.z));
				// u is hh in unscaled units: hh = 3 with a scaling of 2 gives 1.5. The matrix down
				// moves the pivot (0, u, 0) to the origin, world turns it there, and adding u
				// afterwards puts it back, so the pivot stays fixed under any rotation.
				const float u = hh / s;
				Matrix4 down(1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, -u, 0.f, 1.f);
				Matrix4 local;
				KelmMatrixMultiply(&local, &down, &world);
				local.m[3][1] += u;
				obj->SetLocalTransform(local);
				// The whole rotation now sits in the local transform, so the separate angles are
				// set to zero.
				obj->SetYaw(0.f);
				obj->SetRoll(0.f);
				obj->SetPitch(0.f);
			}
		}
		if (autoPhysics)
			SweepPhysicsBlocks(step);
	}

	IKelmPhysicsActor* CPhysicsWorld::CreateDynamicMesh(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return nullptr;
		const char* shapeName = pObject->GetPhysicsShape();
		IKelmXRuntimeModel* model = GetPhysicsModel(pObject);
		if (model == nullptr)
			return nullptr;
		const float s = pObject->GetScaling();
		const Vector3& lo = model->GetMinExtent();
		const Vector3& hi = model->GetMaxExtent();
		KelmPhysicsSimpleShapeDesc shapeDesc;
		shapeDesc.m_sShape = shapeName ? shapeName : "";
		// The box is centred on the model's origin in x and z, so the farther side counts: an
		// extent from -1 to 3 gives 3 times s. In y it runs from the origin up to hi.y, which
		// leaves out anything below the origin.
		shapeDesc.m_halfExtents.x = std::max(std::fabs(lo.x), std::fabs(hi.x)) * s;
		shapeDesc.m_halfExtents.y = hi.y * 0.5f * s;
		shapeDesc.m_halfExtents.z = std::max(std::fabs(lo.z), std::fabs(hi.z)) * s;

		IKelmPhysics* physics = GetPhysicsInterface();
		IKelmPhysicsShape* shape = physics->CreateSimpleShape(shapeDesc);
		if (shape == nullptr)
			return nullptr;

		Matrix4 local;
		pObject->GetLocalTransform(&local);
		const DVector3 pos = pObject->GetPosition();
		// Dividing by s gives back hi.y / 2, the same unscaled height that StepSimulation uses for
		// kinematic bodies.
		const Vector3 offset = RaisedPoint(shapeDesc.m_halfExtents.y / s, local);
		KelmPhysicsActorDesc actorDesc;
		actorDesc.m_vPos = KELMVECTOR3{(float)(pos.x + offset.x), (float)(pos.y + offset.y), (float)(pos.z + offset.z)};
		RotationOf(local).ToRotationMatrix(actorDesc.m_matOrientation);
		actorDesc.m_mass = 1.f;
		actorDesc.m_group = (int16_t)pObject->GetPhysicsGroup();
		actorDesc.m_mask = -1;
		actorDesc.m_pShape = shape;
		IKelmPhysicsActor* actor = physics->CreateActor(actorDesc);
		if (actor == nullptr)
		{
			// Without an actor nothing here would keep track of the shape, so it is given back at
			// once.
			physics->ReleaseShape(shape);
			return nullptr;
		}
		// StepSimulation calls through this raw pointer, so the actor must be released before the
		// object dies.
		actor->SetUserData(pObject);
		m_dynamicActors.insert(actor);
		return actor;
	}

	void CPhysicsWorld::ReleaseActor(IKelmPhysicsActor* pActor)
	{
		if (m_pPhysics == nullptr)
			return;
		// Erased first so that no later step touches the actor; for an actor that was never in the
		// set this does nothing.
		m_dynamicActors.erase(pActor);
		m_pPhysics->ReleaseActor(pActor);
	}

	void CPhysicsWorld::SetDebugDrawMode(int nMode)
	{
		GetPhysicsInterface()->SetDebugDrawMode(nMode);
	}

	int CPhysicsWorld::GetDebugDrawMode()
	{
		return GetPhysicsInterface()->GetDebugDrawMode();
	}

	void CPhysicsWorld::DebugDrawWorld()
	{
		GetPhysicsInterface()->DebugDrawWorld();
	}

	// On a miss the output arguments keep their old values. A hit can still set pOwner to null
	// when the actor carries no user data, so the return value and pOwner need separate tests.
	bool CPhysicsWorld::RaycastClosestShape(const Vector3& vOrigin, const Vector3& vDir, int16_t nGroupMask, float fMaxDist,
		float& fDist, Vector3& vHit, Vector3& vNormal, CBaseObject*& pOwner)
	{
		RayCastHitResult hit;
		IKelmPhysicsActor* actor = GetPhysicsInterface()->RaycastClosestShape(KELMVECTOR3{vOrigin.x, vOrigin.y, vOrigin.z},
			KELMVECTOR3{vDir.x, vDir.y, vDir.z}, 0, hit, nGroupMask, fMaxDist);
		if (actor == nullptr)
			return false;
		fDist = hit.m_fDistance;
		vHit = Vector3(hit.m_vHitPointWorld.x, hit.m_vHitPointWorld.y, hit.m_vHitPointWorld.z);
		vNormal = Vector3(hit.m_vHitNormalWorld.x, hit.m_vHitNormalWorld.y, hit.m_vHitNormalWorld.z);
		// Actors made for scene objects carry their object as user data.
		pOwner = static_cast<CBaseObject*>(actor->GetUserData());
		return true;
	}
}
