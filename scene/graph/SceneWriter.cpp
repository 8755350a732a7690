#include "scene/graph/SceneWriter.h"

#include "assets/AssetEntity.h"
#include "core/LuaStringLiteral.h"
#include "io/KelmFile.h"
#include "math/ShapeAABB.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** Class bits of the objects the writer writes: mesh, mesh physics, light, zone and portal. */
		constexpr uint32_t kWriterClassBits[] = {0x2, 0x200, 0x4000, 0x40000, 0x80000};
		constexpr uint32_t kWriterMeshBit = 0x2;
		constexpr uint32_t kWriterMeshPhysicsBit = 0x200;
		/** Bipeds are left out without a warning. */
		constexpr uint32_t kWriterBipedBit = 0x8;
		/** ToString flags: add to the loader, the asset is already set. */
		constexpr uint32_t kWriterToStringFlags = 0x12;
	}

	void CSceneWriter::Write(const std::string& sText)
	{
		if (!sText.empty())
			Write(sText.data(), (int)sText.size());
	}

	void CSceneWriter::Write(const char* pData, int nLength)
	{
		if (pData == nullptr || nLength <= 0)
			return;
		if (nLength > BufferCapacity)
		{
			Flush();
			m_pFile->write(pData, nLength);
			return;
		}
		if (m_nUsed > 0 && m_nUsed + nLength > BufferCapacity)
			Flush();
		if (m_buffer.empty())
			m_buffer.resize(BufferCapacity);
		std::memcpy(m_buffer.data() + m_nUsed, pData, (size_t)nLength);
		m_nUsed += nLength;
	}

	void CSceneWriter::Flush()
	{
		if (m_nUsed > 0)
		{
			m_pFile->write(m_buffer.data(), m_nUsed);
			m_nUsed = 0;
		}
	}

	bool CSceneWriter::Close()
	{
		Flush();
		return m_pFile->close();
	}

	void CSceneWriter::BeginManagedLoader(const std::string& sName)
	{
		// The loader is looked up by the object name "<managed_loader>" followed by its name.
		std::string s = "local sceneLoader = KelmScene.GetObject(";
		AppendLuaStringLiteral(s, "<managed_loader>" + sName);
		s += ");\nif (sceneLoader:IsValid() == true) then \n\tKelmScene.Attach(sceneLoader);\n\treturn\nend\nsceneLoader = KelmScene.CreateManagedLoader(";
		AppendLuaStringLiteral(s, sName);
		s += ");\nlocal player, asset, playerChar,att;\nlocal cpmesh=KelmScene.CreateMeshPhysicsObject;\n";
		Write(s);
		Flush();
	}

	void CSceneWriter::EndManagedLoader()
	{
		Write(std::string("KelmScene.Attach(sceneLoader);\n"));
		Flush();
	}

	void CSceneWriter::WriteRegion(CSceneObject& scene, const CShapeAABB& region)
	{
		const Vector3& c = region.GetCenter();
		const Vector3& e = region.GetExtents();
		const float fRadius = std::max(e.x, std::max(e.y, e.z));
		std::vector<CBaseObject*> kept;
		for (CTerrainTile* pTile : scene.GetTileRoot()->WalkTiles(c, fRadius))
		{
			for (const unordered_ref_array<CBaseObject>* list : {&pTile->m_listSolidObj, &pTile->m_listFreespace})
			{
				for (CBaseObject* pObject : *list)
				{
					const DVector3 p = pObject->GetPosition();
					if (pObject->IsPersistent() && c.x - e.x < p.x && p.x <= c.x + e.x && c.z - e.z < p.z && p.z <= c.z + e.z)
						kept.push_back(pObject);
				}
			}
		}
		std::stable_sort(kept.begin(), kept.end(), [](CBaseObject* a, CBaseObject* b) {
			const int ta = a->GetPrimaryTechniqueHandle(), tb = b->GetPrimaryTechniqueHandle();
			if (ta != tb)
				return ta < tb;
			return reinterpret_cast<uintptr_t>(a->GetPrimaryAsset()) < reinterpret_cast<uintptr_t>(b->GetPrimaryAsset());
		});
		// The objects leave their asset line out (flag 0x10): the writer sets "asset" once
		// before each run of objects that share a static mesh.
		// Only mesh and mesh-physics objects hold an asset entity as their primary asset.
		void* pLastAsset = nullptr;
		for (CBaseObject* pObject : kept)
		{
			const uint32_t dwClass = (uint32_t)pObject->GetType();
			void* pRaw = pObject->GetPrimaryAsset();
			if (pRaw != pLastAsset)
			{
				pLastAsset = pRaw;
				AssetEntity* pAsset = (dwClass == kWriterMeshBit || dwClass == kWriterMeshPhysicsBit) ? static_cast<AssetEntity*>(pRaw) : nullptr;
				if (pAsset != nullptr && pAsset->GetAssetType() == AssetEntity::mesh)
				{
					std::string sLine = "\tasset = KelmAsset.LoadStaticMesh(\"\", ";
					AppendLuaStringLiteral(sLine, pAsset->GetKey());
					sLine += ");\n";
					Write(sLine);
				}
			}
			if (std::find(std::begin(kWriterClassBits), std::end(kWriterClassBits), dwClass) != std::end(kWriterClassBits))
				Write(pObject->ToString(kWriterToStringFlags));
			else if (dwClass != kWriterBipedBit)
				CLogger::GetSingleton().WriteFormated("warning: unknown object type %d during scene writing.\n", (int)dwClass);
		}
		Flush();
	}
}
