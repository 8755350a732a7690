#include "model/static/KelmXStaticModel.h"

#include "assets/model/ModelRuntime.h"
#include "model/ModelFileReaders.h"
#include "model/xfile/XFileScene.h"
#include "scene/SceneState.h"
#include "scene/effects/SortedFaceGroups.h"
#include "tests/renderer/ModelDrawGLSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace KelmEngine;

namespace
{
	XFile::Material Material(const std::string& texture, float alpha)
	{
		XFile::Material m;
		m.diffuse = LinearColor(1.f, 1.f, 1.f, alpha);
		if (!texture.empty())
			m.textures.push_back({texture, false});
		return m;
	}

	/** Three squares of half size 0.1, two clockwise triangles each: A at (0.5, 0) opaque
	* (material 0), B at (-0.5, 0) with diffuse alpha 0.5 (material 1), C at (0, 0.5) without
	* a texture, so physics only (material 2). */
	std::unique_ptr<XFile::Scene> SquaresScene()
	{
		auto mesh = std::make_unique<XFile::Mesh>();
		const float centres[3][2] = {{0.5f, 0.f}, {-0.5f, 0.f}, {0.f, 0.5f}};
		const float corners[4][2] = {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}};
		for (int s = 0; s < 3; ++s)
		{
			const uint16_t first = (uint16_t)mesh->positions.size();
			for (const auto& c : corners)
			{
				mesh->positions.emplace_back(centres[s][0] + c[0], centres[s][1] + c[1], 0.f);
				mesh->normals.emplace_back(0.f, 0.f, -1.f);
				mesh->textureCoords[0].emplace_back(0.5f, 0.5f);
			}
			const uint16_t tris[2][3] = {{0, 2, 1}, {0, 3, 2}};
			for (const auto& t : tris)
			{
				XFile::Face face;
				for (int c = 0; c < 3; ++c)
					face.indices[c] = (uint16_t)(first + t[c]);
				mesh->faces.push_back(face);
				mesh->faceMaterials.push_back((uint32_t)s);
			}
		}
		mesh->textureCoordSetCount = 1;
		mesh->materials = {Material("a.dds;0", 1.f), Material("b.dds;1", 0.5f), Material("", 1.f)};
		auto scene = std::make_unique<XFile::Scene>();
		scene->globalMeshes.push_back(std::move(mesh));
		return scene;
	}

	class KelmXStaticModelRenderGLTest : public KelmTest::ModelDrawGLTest
	{
	protected:
		void TearDown() override
		{
			m_model.reset();
			ModelDrawGLTest::TearDown();
		}

		std::unique_ptr<CKelmXStaticModel> m_model;
		SceneState m_state{nullptr};
	};
}

TEST_F(KelmXStaticModelRenderGLTest, OpaqueAndTranslucentSweeps)
{
	m_model = std::make_unique<CKelmXStaticModel>("squares.x");
	ASSERT_EQ(0, m_model->Create(SquaresScene()));
	ASSERT_EQ(3u, m_model->GetPasses().size());
	// The file's textures never load here: the replaceable slots hold the white one.
	ASSERT_TRUE(m_model->SetReplaceableTexture(0, m_texture));
	ASSERT_TRUE(m_model->SetReplaceableTexture(1, m_texture));
	CEffectFile* effect = nullptr;
	ASSERT_TRUE(m_manager->BeginEffect(TECH_STATIC_MESH, &effect));

	struct Case
	{
		const char* name;
		bool draw, translucent;
		bool opaqueDrawn, translucentDrawn;
	};
	const Case cases[] = {
		{"opaque sweep only", true, false, true, false},
		{"both sweeps", true, true, true, true},
		{"draw flag off draws nothing", false, true, false, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		ClearBlack();
		EXPECT_EQ(0, m_model->Render(&m_state, effect, c.draw, c.translucent, 1.f, nullptr));
		EXPECT_EQ(c.opaqueDrawn, Brightness(0.5f, 0.f) > 600);
		// Half transparent white over black.
		const int b = Brightness(-0.5f, 0.f);
		EXPECT_EQ(c.translucentDrawn, b > 200 && b < 600) << b;
		// The pass without a texture is for physics only.
		EXPECT_EQ(0, Brightness(0.f, 0.5f));
	}

	// After the context is recreated the buffers are built again on the next draw.
	m_model->RendererRecreated();
	ClearBlack();
	m_model->Render(&m_state, effect, true, false, 1.f, nullptr);
	EXPECT_GT(Brightness(0.5f, 0.f), 600);
}

TEST_F(KelmXStaticModelRenderGLTest, SortedTranslucentPassesGoToTheScenesFaceGroups)
{
	// Square B's material has specular power 5020: blending without depth writes, a face group.
	std::unique_ptr<XFile::Scene> scene = SquaresScene();
	scene->globalMeshes[0]->materials[1].specularExponent = 5020.f;
	scene->globalMeshes[0]->materials[1].diffuse.a = 1.f;
	m_model = std::make_unique<CKelmXStaticModel>("sorted.x");
	ASSERT_EQ(0, m_model->Create(std::move(scene)));
	ASSERT_TRUE(m_model->SetReplaceableTexture(0, m_texture));
	ASSERT_TRUE(m_model->SetReplaceableTexture(1, m_texture));
	ASSERT_EQ(0, m_model->GetPasses()[1].faceGroup);
	CEffectFile* effect = nullptr;
	ASSERT_TRUE(m_manager->BeginEffect(TECH_STATIC_MESH, &effect));
	CSortedFaceGroups& faces = *m_state.GetFaceGroups();

	struct Case
	{
		const char* name;
		bool sorting, ignoreTransparent;
		size_t handed;
		bool drawnByModel;
	};
	const Case cases[] = {
		{"the scene sorts: handed over once, not drawn", true, false, 1, false},
		{"transparent objects ignored: neither", true, true, 0, false},
		{"the scene does not sort: drawn by the model", false, false, 0, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		faces.Clear();
		m_state.m_bSortTranslucentFaces = c.sorting;
		m_state.SetIgnoreTransparent(c.ignoreTransparent);
		ClearBlack();
		m_model->Render(&m_state, effect, true, true, 1.f, nullptr);
		EXPECT_EQ(c.handed, faces.GetCount());
		EXPECT_EQ(c.drawnByModel, Brightness(-0.5f, 0.f) > 200) << Brightness(-0.5f, 0.f);
		EXPECT_GT(Brightness(0.5f, 0.f), 600); // the opaque square is drawn either way
		if (c.handed == 1)
		{
			// drawn later by the scene, where the model put it
			faces.Sort(Vector3(0.f, 0.f, -1.f));
			faces.Render();
			EXPECT_GT(Brightness(-0.5f, 0.f), 200);
		}
	}
	faces.Clear();
	m_state.m_bSortTranslucentFaces = false;
	m_state.SetIgnoreTransparent(false);
}

// The model a static mesh asset's level gets: made by the factory the model file layer
// registers, built from an X file's bytes and drawn through the asset's interface.
TEST_F(KelmXStaticModelRenderGLTest, TheMeshAssetsModelDrawsFromXFileBytes)
{
	RegisterModelFileReaders();
	ref_ptr<CKelmXStaticBase> model(IKelmXModelRuntime::GetInstance().CreateStaticModel("square.x"));
	UnregisterModelFileReaders();
	ASSERT_TRUE(model);
	EXPECT_EQ(IKelmXModelRuntime::GetInstance().CreateStaticModel("square.x"), nullptr) << "no factory once unregistered";
	std::string bytes = "xof 0303txt 0032\n"
						"Mesh { 4; 0.4;-0.1;0;, 0.6;-0.1;0;, 0.6;0.1;0;, 0.4;0.1;0;;\n"
						" 2; 3;0,2,1;, 3;0,3,2;;\n"
						" MeshNormals { 1; 0;0;-1;; 2; 3;0,0,0;, 3;0,0,0;; }\n"
						" MeshTextureCoords { 4; 0.5;0.5;, 0.5;0.5;, 0.5;0.5;, 0.5;0.5;; }\n"
						" MeshMaterialList { 1; 2; 0, 0;;\n"
						"  Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { \"a.dds;0\"; } } }\n}\n";
	ASSERT_EQ(0, model->Create(nullptr, bytes.data(), (int)bytes.size(), false));
	EXPECT_TRUE(model->GetMeshHeader(nullptr).valid);
	ASSERT_TRUE(model->SetReplaceableTexture(0, m_texture));
	CEffectFile* effect = nullptr;
	ASSERT_TRUE(m_manager->BeginEffect(TECH_STATIC_MESH, &effect));
	ClearBlack();
	EXPECT_EQ(0, model->Render(&m_state, static_cast<void*>(effect), true, true, 1.f, nullptr));
	EXPECT_GT(Brightness(0.5f, 0.f), 600);
	EXPECT_EQ(0, Brightness(-0.5f, 0.f));
}
