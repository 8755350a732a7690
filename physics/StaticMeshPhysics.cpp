// Static triangle-mesh actors of placed models: shapes made once per asset
// and scale, actors made per placement.
#include "physics/PhysicsWorld.h"

#include "assets/model/KelmXEntity.h"
#include "assets/model/KelmXStaticBase.h"
#include "character/KelmXModel.h"
#include "math/Math.h"
#include "math/Matrix4.h"
#include "physics/IKelmPhysics.h"
#include "physics/MeshShapeRecord.h"
#include "scene/mesh/MeshEntity.h"

#include <cmath>
#include <memory>

namespace KelmEngine
{
	namespace
	{
		/** The physics mesh of a static model (level 0 of a mesh asset): 16-bit indices. */
		struct StaticModelSource
		{
			// The shared template sizes its index list and picks the triangle stride from this
			// type, so it has to match the element type that ClonePhysicsMesh fills in below.
			typedef uint16_t Index;
			CKelmXStaticBase* model;

			// The walk over the groups starts with -1 and feeds back the last id; a negative
			// answer ends it.
			int Next(int group) { return model->GetNextPhysicsGroupID(group); }
			/** The group's triangles, and all vertex positions when pVertices is given; false on failure. */
			bool Clone(int group, std::vector<Vector3>* pVertices, std::vector<Index>& indices)
			{
				uint32_t vertexCount = 0, triangleCount = 0;
				Vector3* vertices = nullptr;
				uint16_t* tris = nullptr;
				// Without pVertices the vertex arguments are null, so only the triangles of the
				// group are requested.
				const bool ok = 0 == model->ClonePhysicsMesh(pVertices ? &vertexCount : nullptr, pVertices ? &vertices : nullptr, &triangleCount,
					&tris, &group, nullptr);
				// Both buffers get an owner before the result is tested, so whatever a failed call
				// handed out is released too.
				std::unique_ptr<Vector3[]> ownVertices(vertices);
				std::unique_ptr<uint16_t[]> ownTris(tris);
				if (!ok)
					return false;
				if (pVertices && vertices)
					pVertices->assign(vertices, vertices + vertexCount);
				// Three indices make a triangle, so 12 triangles give 36 entries. A group without
				// triangles empties the list, which keeps the previous group's indices from being
				// taken for its own.
				if (tris && triangleCount > 0)
					indices.assign(tris, tris + (size_t)triangleCount * 3);
				else
					indices.clear();
				return true;
			}
		};

		/** The physics mesh of a KelmX model (level 0 of a KelmX asset): the model hands out 32-bit indices. */
		struct KelmXModelSource
		{
			typedef uint32_t Index;
			// Borrowed from the asset for the length of one CreateStaticMesh call; the source does
			// not delete it.
			CKelmXModel* model;

			int Next(int group) { return model->GetNextPhysicsGroupID(group); }
			bool Clone(int group, std::vector<Vector3>* pVertices, std::vector<Index>& indices)
			{
				uint32_t vertexCount = 0, triangleCount = 0;
				Vector3* vertices = nullptr;
				uint32_t* tris = nullptr;
				const int32_t hr = model->ClonePhysicsMesh(pVertices ? &vertexCount : nullptr, pVertices ? &vertices : nullptr, &triangleCount,
					&tris, &group, nullptr);
				std::unique_ptr<Vector3[]> ownVertices(vertices);
				std::unique_ptr<uint32_t[]> ownTris(tris);
				// Only a negative code is a failure here, whereas the static model above accepts
				// nothing but 0.
				if (hr < 0)
					return false;
				if (pVertices && vertices)
					pVertices->assign(vertices, vertices + vertexCount);
				if (tris && triangleCount > 0)
					indices.assign(tris, tris + (size_t)triangleCount * 3);
				else
					indices.clear();
				return true;
			}
		};

		// Rejects zero, infinities and NaN; a negative factor passes.
		bool UsableScale(float s) { return std::isfinite(s) && s != 0.f; }

		// Left squared to save the root: the limit of 0.0001 used below stands for a distance of
		// 0.01 between two scales.
		float SquaredDistance(const Vector3& a, const Vector3& b)
		{
			return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
		}
	}

	// Finds or builds the shapes of this asset at the scale of mxWorld, then makes one actor of
	// mass 0 per shape. Source hides the index width and the model type. The result is the first
	// actor made, or null when there is none; pActors, when given, receives all of them.
	template <class Source>
	IKelmPhysicsActor* CPhysicsWorld::CreateStaticMeshFrom(AssetEntity* pAsset, Source& source, const Matrix4& mxWorld, uint32_t nShapeGroup,
		std::vector<IKelmPhysicsActor*>* pActors, void* pUserData)
	{
		Vector3 s;
		Math::GetMatrixScaling(mxWorld, &s.x, &s.y, &s.z);
		// A placement scaled to nothing (or to no number) would divide its rotation by zero.
		if (!UsableScale(s.x) || !UsableScale(s.y) || !UsableScale(s.z))
			return nullptr;

		MeshShapeRecord* record = nullptr;
		// The search also drops the records of dead assets, so it runs to the end even after a
		// match. Scales (1, 1, 1) and (1.005, 1, 1) differ by 0.000025 squared and share a record;
		// (1.02, 1, 1) differs by 0.0004 and gets its own.
		for (auto it = m_meshShapes.begin(); it != m_meshShapes.end();)
		{
			AssetEntity* owner = (*it)->asset.get();
			if (owner == nullptr)
			{
				// The asset has died; its shapes stay with the interface until ExitPhysics.
				it = m_meshShapes.erase(it);
				continue;
			}
			if (record == nullptr && owner == pAsset && SquaredDistance(s, (*it)->scale) < 0.0001f)
				record = it->get();
			++it;
		}

		if (record == nullptr)
		{
			int group = source.Next(-1);
			if (group < 0)
				return nullptr;
			std::vector<Vector3> vertices;
			std::vector<typename Source::Index> indices;
			// Only the first group is asked for vertices, so without them nothing can be built.
			// Returning before the record is added keeps an empty one out of the cache.
			if (!source.Clone(group, &vertices, indices) || indices.empty() || vertices.empty())
				return nullptr;
			m_meshShapes.push_back(std::make_unique<MeshShapeRecord>());
			// The record is held by a unique_ptr, so this pointer stays good when the vector
			// grows.
			record = m_meshShapes.back().get();
			record->asset = pAsset;
			record->scale = s;
			// The scale is baked into the vertices because the actor's orientation has it divided
			// out again. Within 0.01 of (1, 1, 1) the vertices are used as they are.
			if (SquaredDistance(s, Vector3(1.f, 1.f, 1.f)) > 0.0001f)
			{
				for (Vector3& v : vertices)
					v = Vector3(v.x * s.x, v.y * s.y, v.z * s.z);
			}
			for (;;)
			{
				KelmPhysicsTriangleMeshDesc desc;
				desc.m_numVertices = (int32_t)vertices.size();
				desc.m_numTriangles = (int32_t)(indices.size() / 3);
				desc.m_vertexStride = 12;
				// Bytes per triangle: three 32-bit indices take 12, three 16-bit ones take 6.
				desc.m_triangleStride = sizeof(typename Source::Index) == 4 ? 12 : 6;
				desc.m_vertexBase = vertices.data();
				desc.m_triangleIndexBase = indices.data();
				desc.m_flags = 0;
				// The group id is stored beside the shape because later placements reuse the
				// record without asking the model again.
				record->shapes.emplace_back(m_pPhysics->CreateTriangleMeshShape(desc), group);
				// Later groups share the scaled vertices; a group without triangles is skipped.
				do
				{
					group = source.Next(group);
				} while (group >= 0 && (!source.Clone(group, nullptr, indices) || indices.empty()));
				if (group < 0)
					break;
			}
		}
		if (record->shapes.empty())
			return nullptr;

		IKelmPhysicsActor* first = nullptr;
		for (const auto& [shape, group] : record->shapes)
		{
			KelmPhysicsActorDesc desc;
			desc.m_mass = 0.f;
			desc.m_mask = -1;
			desc.m_pShape = shape;
			// A group id other than 0 wins over the caller's nShapeGroup: group 5 stays 5, while
			// group 0 takes nShapeGroup.
			desc.m_group = group != 0 ? (int16_t)group : (int16_t)nShapeGroup;
			desc.m_vPos = KELMVECTOR3{mxWorld.m[3][0], mxWorld.m[3][1], mxWorld.m[3][2]};
			const float scale[3] = {s.x, s.y, s.z};
			// Row r carries the scale of axis r, so dividing by it leaves a pure rotation: row (2,
			// 0, 0) with scale 2 becomes (1, 0, 0). The earlier scale test keeps the divisor from
			// being zero.
			for (int r = 0; r < 3; ++r)
				for (int c = 0; c < 3; ++c)
					desc.m_matOrientation.m[r][c] = mxWorld.m[r][c] / scale[r];
			IKelmPhysicsActor* actor = m_pPhysics->CreateActor(desc);
			// One failed actor does not stop the others.
			if (actor == nullptr)
				continue;
			if (pUserData)
				actor->SetUserData(pUserData);
			if (pActors)
				pActors->push_back(actor);
			if (first == nullptr)
				first = actor;
		}
		return first;
	}

	IKelmPhysicsActor* CPhysicsWorld::CreateStaticMesh(MeshEntity* pAsset, const Matrix4& mxWorld, uint32_t nShapeGroup,
		std::vector<IKelmPhysicsActor*>* pActors, void* pUserData)
	{
		if (pAsset == nullptr || !pAsset->IsValid() || m_pPhysics == nullptr)
			return nullptr;
		CKelmXStaticBase* model = pAsset->GetMesh(0);
		if (model == nullptr)
			return nullptr;
		StaticModelSource source{model};
		return CreateStaticMeshFrom(pAsset, source, mxWorld, nShapeGroup, pActors, pUserData);
	}

	IKelmPhysicsActor* CPhysicsWorld::CreateStaticMesh(KelmXEntity* pAsset, const Matrix4& mxWorld, uint32_t nShapeGroup,
		std::vector<IKelmPhysicsActor*>* pActors, void* pUserData)
	{
		if (pAsset == nullptr || !pAsset->IsValid() || m_pPhysics == nullptr)
			return nullptr;
		// The cast yields null for a missing model and for one of another class, and both end the
		// call here.
		CKelmXModel* model = dynamic_cast<CKelmXModel*>(pAsset->GetModel(0));
		if (model == nullptr)
			return nullptr;
		KelmXModelSource source{model};
		return CreateStaticMeshFrom(pAsset, source, mxWorld, nShapeGroup, pActors, pUserData);
	}

	int CPhysicsWorld::CreateStaticMesh(AssetEntity* pMeshAsset, const Matrix4& mxWorld, int nGroup, std::vector<IKelmPhysicsActor*>& actors,
		CBaseObject* pOwner)
	{
		if (pMeshAsset == nullptr)
			return 0;
		const size_t before = actors.size();
		// The asset type decides which static_cast is valid; an asset of another type adds nothing
		// and gives 0.
		if (pMeshAsset->GetAssetType() == AssetEntity::mesh)
			CreateStaticMesh(static_cast<MeshEntity*>(pMeshAsset), mxWorld, (uint32_t)nGroup, &actors, pOwner);
		else if (pMeshAsset->GetAssetType() == AssetEntity::kelmx)
			CreateStaticMesh(static_cast<KelmXEntity*>(pMeshAsset), mxWorld, (uint32_t)nGroup, &actors, pOwner);
		// The list may already hold actors of earlier calls, so the result counts just those added
		// now.
		return (int)(actors.size() - before);
	}
}
