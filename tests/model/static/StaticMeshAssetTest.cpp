// A static mesh asset of the world asset manager loaded from a plain X file
// through the loader's threads: its model is the engine's static model, with
// the file's box, technique, passes, replaceable slot and physics groups.
#include "assets/loader/AsyncLoader.h"
#include "assets/world/KelmWorldAsset.h"
#include "model/ModelFileReaders.h"
#include "model/static/KelmXStaticModel.h"
#include "scene/mesh/MeshEntity.h"
#include "tests/assets/NullRenderDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace KelmEngine;

namespace
{
	/** Four faces: two of a textured material whose name names slot 3, two of a
	* physics-group material (crate_pg1.png, never drawn). */
	const char* const kTwoMaterialMesh = "xof 0303txt 0032\n"
										 "Mesh {\n 6;\n 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 2;0;-1;, 2;1;0;;\n"
										 " 4;\n 3;0,1,2;, 3;1,3,2;, 3;1,4,3;, 3;4,5,3;;\n"
										 " MeshMaterialList { 2; 4; 0, 0, 1, 1;;\n"
										 "  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"wall.png;3\"; } }\n"
										 "  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"crate_pg1.png\"; } } }\n"
										 "}\n";

	class StaticMeshAssetTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_world = new CKelmWorldAsset();
			m_world->addref();
			m_dir = std::filesystem::temp_directory_path() / ("static_mesh_asset_test_" + std::to_string(getpid()));
			std::filesystem::create_directories(m_dir);
			RegisterMeshAssetKind();
			RegisterModelFileReaders();
			m_loader.Start(1);
		}
		void TearDown() override
		{
			m_loader.Stop();
			UnregisterModelFileReaders();
			UnregisterMeshAssetKind();
			std::filesystem::remove_all(m_dir);
			m_world->Release();
		}

		std::string Write(const std::string& name, const std::string& bytes)
		{
			const std::string path = (m_dir / name).string();
			std::ofstream(path, std::ios::binary) << bytes;
			return path;
		}

		/** The world's mesh asset of the file, loaded through the loader's threads while
		* this thread drains the device steps like the frame loop. */
		MeshEntity* LoadMesh(const std::string& key, const std::string& path)
		{
			auto* asset = static_cast<MeshEntity*>(m_world->LoadMesh(key, path));
			if (asset == nullptr)
				return nullptr;
			asset->AssetEntity::InitDeviceObjects();
			asset->CreateMeshFromFile_Async(&m_loader, &m_device, nullptr);
			const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while ((asset->GetLodLevels().empty() || asset->IsLocked()) && asset->IsValid() && std::chrono::steady_clock::now() < until)
			{
				m_loader.ProcessDeviceWorkItems(100, false);
				std::this_thread::sleep_for(std::chrono::milliseconds(2));
			}
			return asset;
		}

		CKelmWorldAsset* m_world = nullptr;
		std::filesystem::path m_dir;
		KelmTest::NullRenderDevice m_device;
		CAsyncLoader m_loader;
	};
}

TEST_F(StaticMeshAssetTest, AnXFileGivesTheAssetItsStaticModel)
{
	MeshEntity* asset = LoadMesh("house", Write("house.x", kTwoMaterialMesh));
	ASSERT_NE(asset, nullptr);
	ASSERT_TRUE(asset->IsLoaded());
	ASSERT_EQ(asset->GetLodLevels().size(), 1u);
	CKelmXStaticBase* base = asset->GetMesh(0);
	auto* model = dynamic_cast<CKelmXStaticModel*>(base);
	ASSERT_NE(model, nullptr);
	EXPECT_EQ(base->GetMeshFileData(), nullptr) << "the file's bytes go once the model is made";

	// the box comes from the model's header, the technique from its second flag
	Vector3 lo, hi;
	asset->GetBoundingBox(&lo, &hi);
	EXPECT_EQ(lo, Vector3(0.f, 0.f, -1.f));
	EXPECT_EQ(hi, Vector3(2.f, 1.f, 0.f));
	EXPECT_EQ(asset->GetPrimaryTechniqueHandle(), 3);
	ASSERT_NE(asset->GetAttributeObject(), nullptr);
	EXPECT_STREQ(asset->GetAttributeObject()->GetAttributeClassName(), "CKelmXStaticModel");

	ASSERT_EQ(model->GetPasses().size(), 2u);
	EXPECT_EQ(model->GetPasses()[1].indexStart, 6);
	EXPECT_TRUE(model->GetPasses()[1].HasFlag(kStaticPassNotDrawn));
	// the texture named beside the mesh file is looked up there, on this thread
	TextureEntity* wall = model->GetPasses()[0].texture0.get();
	ASSERT_NE(wall, nullptr);
	EXPECT_EQ(wall->GetLocalFileName(), (m_dir / "wall.png").string());
	EXPECT_EQ(base->GetNumReplaceableTextures(), 4);
	EXPECT_EQ(base->GetReplaceableTexture(3), wall);
	EXPECT_EQ(base->GetDefaultReplaceableTexture(3), wall);

	// the physics mesh through the asset's interface: all groups, then group 1 alone
	struct Case
	{
		const int* group;
		uint32_t triangles;
	};
	const int one = 1;
	for (const Case& c : {Case{nullptr, 4u}, Case{&one, 2u}})
	{
		uint32_t nVertices = 0, nTriangles = 0;
		Vector3* vertices = nullptr;
		uint16_t* indices = nullptr;
		int groups = 0;
		ASSERT_EQ(base->ClonePhysicsMesh(&nVertices, &vertices, &nTriangles, &indices, c.group, &groups), 0);
		EXPECT_EQ(nVertices, 6u);
		EXPECT_EQ(nTriangles, c.triangles);
		EXPECT_EQ(groups, 2);
		if (c.group != nullptr)
			EXPECT_EQ(vertices[indices[1]], Vector3(2.f, 0.f, -1.f)) << "group 1 starts with face 1,4,3";
		delete[] vertices;
		delete[] indices;
	}
	EXPECT_EQ(base->GetNextPhysicsGroupID(0), 1);
	EXPECT_EQ(base->GetNextPhysicsGroupID(1), -1);
}

TEST_F(StaticMeshAssetTest, ABrokenOrMissingFileLeavesAnEmptyModel)
{
	// a face past the positions is refused; a missing file warns; neither stops the load
	MeshEntity* broken = LoadMesh("broken", Write("broken.x", "xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n"));
	MeshEntity* missing = LoadMesh("missing", (m_dir / "missing.x").string());
	for (MeshEntity* asset : {broken, missing})
	{
		ASSERT_NE(asset, nullptr);
		ASSERT_EQ(asset->GetLodLevels().size(), 1u);
		auto* model = dynamic_cast<CKelmXStaticModel*>(asset->GetMesh(0));
		ASSERT_NE(model, nullptr);
		EXPECT_TRUE(model->GetPasses().empty());
		uint32_t n = 0;
		EXPECT_EQ(model->ClonePhysicsMesh(&n, nullptr, &n, nullptr), CKelmXStaticModel::kFailed);
	}
}
