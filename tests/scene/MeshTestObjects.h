#pragma once
// A static model with replaceable texture slots and a mesh asset whose load
// has finished, for tests of mesh objects without files or a device.
#include "assets/TextureEntity.h"
#include "assets/model/KelmXStaticBase.h"
#include "core/RefCounted.h"
#include "scene/mesh/MeshEntity.h"

#include <string>

namespace KelmTest
{
	using namespace KelmEngine;

	/** A static model with replaceable slots; slots 1 and 5 hold textures. */
	class FakeStaticModel : public KelmEngine::CKelmXStaticBase
	{
	public:
		FakeStaticModel()
		{
			m_replaceableTextures.resize(6);
			m_replaceableTextures[1] = ref_ptr<TextureEntity>(slot1.get());
			m_replaceableTextures[5] = ref_ptr<TextureEntity>(slot5.get());
		}
		int GetPolyCount() override { return 0; }
		int GetPhysicsCount() override { return 0; }
		std::string DumpTextureUsage() override { return ""; }
		TextureEntity* GetDefaultReplaceableTexture(int slot) override { return slot == 1 ? slot1.get() : slot == 5 ? slot5.get() : nullptr; }
		int GetNextPhysicsGroupID(int) override { return -1; }
		int32_t Create(IRenderDevice*, char*, int, bool) override { return 0; }
		int32_t Create(IRenderDevice*, XFileScene*) override { return 0; }
		int32_t InitDeviceObjects() override { return 0; }
		int32_t DeleteDeviceObjects() override { return 0; }
		void ComputeBoundingSphere(Vector3*, float*) override {}
		int32_t ComputeBoundingBox(Vector3*, Vector3*) override { return 0; }
		int32_t ClonePhysicsMesh(uint32_t*, Vector3**, uint32_t*, uint16_t**, const int*, int*) override { return 0; }
		int32_t Render(SceneState*, void*, bool, bool, float, CParameterBlock*) override { return 0; }
		int32_t RendererRecreated() override { return 0; }

		ref_ptr<TextureEntity> slot1{new TextureEntity("slot1.png")};
		ref_ptr<TextureEntity> slot5{new TextureEntity("slot5.png")};
	};

	/** A mesh asset whose load has finished: device objects initialised, level 0 holds the model. */
	class LoadedMeshEntity : public KelmEngine::MeshEntity
	{
	public:
		LoadedMeshEntity(const std::string& key, int technique, CKelmXStaticBase* model = nullptr) : MeshEntity(key)
		{
			m_bIsInitialized = true;
			SetPrimaryTechniqueHandle(technique);
			SetBoundingBox(Vector3(-1.f, 0.f, -1.f), Vector3(1.f, 2.f, 1.f));
			if (model != nullptr)
			{
				MeshLOD level;
				level.fileName = key;
				level.staticMesh = ref_ptr<CKelmXStaticBase>(model);
				GetLodLevels().push_back(level);
			}
		}
	};
}
