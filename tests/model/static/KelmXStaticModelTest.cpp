/*
 * Builds CKelmXStaticModel objects from small in-memory meshes and checks the passes, buffers,
 * physics data and log text that come out. StaticMaterial feeds StaticStrip, whose mesh
 * StaticScene wraps for LoadToSystemBuffer; two tests hand file text to Create instead. The
 * strip's corners follow a simple formula, so expected boxes and indices can be worked out by
 * hand. The log and the texture manager are shared, so tests note the log size before a call and
 * one test empties the manager first. The last test splits a build between the loader's thread and
 * the main thread.
 */
#include "model/static/KelmXStaticModel.h"

#include "assets/loader/AsyncLoader.h"
#include "assets/world/KelmWorldAsset.h"
#include "model/xfile/XFileScene.h"
#include "tests/renderer/EffectTestTables.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace KelmEngine;
using KelmTest::EffectLogFrom;
using KelmTest::EffectLogSize;

namespace
{
	// The colour channels differ from one another, so a swapped channel shows in the checks. The
	// power carries pass flags as well as the exponent, and an empty texture name leaves the
	// material with no texture entry at all.
	XFile::Material StaticMaterial(float power, const std::string& texture = "", float alpha = 1.f)
	{
		XFile::Material material;
		material.diffuse = LinearColor(1.f, 0.5f, 0.25f, alpha);
		material.specularExponent = power;
		material.specular = Vector3(0.1f, 0.2f, 0.3f);
		material.emissive = Vector3(0.4f, 0.f, 0.f);
		if (!texture.empty())
			material.textures.push_back({texture, false});
		return material;
	}

	/** A strip of faces over its own vertices: face i uses vertices 3i..3i+2. */
	std::unique_ptr<XFile::Mesh> StaticStrip(const std::vector<uint32_t>& faceMaterials, std::vector<XFile::Material> materials)
	{
		auto mesh = std::make_unique<XFile::Mesh>();
		for (size_t f = 0; f < faceMaterials.size(); ++f)
		{
			// Corner c of face f sits at (f + c, 2c, -f). Face 2 therefore has x 2, 3, 4, heights
			// 0, 2, 4 and z -2; later tests take their expected numbers from this formula.
			const float x = (float)f;
			for (int c = 0; c < 3; ++c)
			{
				mesh->positions.emplace_back(x + (float)c, (float)(c * 2), -x);
				mesh->normals.emplace_back(0.f, 1.f, 0.f);
				mesh->textureCoords[0].emplace_back((float)c, x);
			}
			XFile::Face face;
			// Faces share no vertices, so face 1 gets 3, 4, 5. The cast keeps the value as long as
			// f * 3 + c fits in 16 bits.
			for (int c = 0; c < 3; ++c)
				face.indices[c] = (uint16_t)(f * 3 + c);
			mesh->faces.push_back(face);
		}
		mesh->textureCoordSetCount = 1;
		// One material number per face. A number may lie past the materials list, which the face
		// run test relies on.
		mesh->faceMaterials = faceMaterials;
		mesh->materials = std::move(materials);
		return mesh;
	}

	// Takes over the mesh and makes it the scene's single global mesh. The caller keeps the scene
	// alive while it passes the raw pointer to LoadToSystemBuffer.
	std::unique_ptr<XFile::Scene> StaticScene(std::unique_ptr<XFile::Mesh> mesh)
	{
		auto scene = std::make_unique<XFile::Scene>();
		scene->globalMeshes.push_back(std::move(mesh));
		return scene;
	}

	/** Texture loading goes through the world asset's texture manager. */
	class KelmXStaticModelTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_world = new CKelmWorldAsset();
			// The fixture holds this one reference for the length of a test, and TearDown gives it
			// back.
			m_world->addref();
		}
		void TearDown() override { m_world->Release(); }

		CKelmWorldAsset* m_world = nullptr;
	};

	// Turns a null texture into a printable word, so the tables can state "no texture" as an
	// ordinary expected string.
	std::string StaticTextureKey(const ref_ptr<TextureEntity>& texture)
	{
		return texture ? texture->GetKey() : std::string("(none)");
	}

	/** A static model built by a work item: read on the loader's I/O thread, its
	* textures looked up when the main thread unlocks it. */
	class StaticModelLoader : public IDataLoader
	{
	public:
		// Nothing is read from disk: the bytes travel in StaticModelProcessor. The steps of this
		// class just report success so that the work item reaches the processor.
		const char* GetFileName() override { return "static.x"; }
		int32_t Decompress(void**, int*) override { return 0; }
		int32_t Destroy() override { return 0; }
		int32_t Load() override { return 0; }
	};

	/** What the model and the texture manager held right after the build on the loader's thread. */
	struct StaticBuildTrace
	{
		// Written on the loader's thread and read by the test, hence the atomics. The start values
		// are the opposite of what is expected (pending true, 0 textures), so a build that did not
		// run fails the checks.
		std::atomic<bool> pending{false};
		std::atomic<size_t> textures{99};
	};

	class StaticModelProcessor : public IDataProcessor
	{
	public:
		// Owns its copy of the bytes but refers to the model and the trace, so both have to
		// outlive the work item.
		StaticModelProcessor(CKelmXStaticModel& model, std::string bytes, StaticBuildTrace& trace)
			: m_model(model), m_bytes(std::move(bytes)), m_trace(trace)
		{
		}
		int32_t LockDeviceObject() override { return 0; }
		int32_t CopyToResource() override
		{
			// Build first, then look: the texture count and the pending state are taken right
			// after Create and before the unlock step resolves anything. The result goes back to
			// the loader, which reports it to the test.
			const int32_t hr = m_model.Create(m_bytes.data(), m_bytes.size());
			m_trace.textures = TextureAssetManager::GetInstance().GetItems().size();
			m_trace.pending = m_model.HasPendingTextures();
			return hr;
		}
		int32_t UnLockDeviceObject() override
		{
			// Turns the names stored by Create into textures. It sits in the unlock step because
			// that step runs on the thread that calls ProcessDeviceWorkItems.
			m_model.ResolvePendingTextures();
			return 0;
		}
		int32_t Destroy() override { return 0; }
		int32_t Process(void*, int) override { return 0; }
		void SetResourceError() override {}

	private:
		CKelmXStaticModel& m_model;
		std::string m_bytes;
		StaticBuildTrace& m_trace;
	};
}

// The whole thousands of a material's specular power are flag bits, and the rest is the real
// power. A texture name may carry extra text after a semicolon, whose meaning depends on those
// flags: a replaceable slot or the second texture.
TEST_F(KelmXStaticModelTest, SpecularPowerAndTextureNameGiveThePass)
{
	struct Case
	{
		const char* name;
		float power;
		std::string texture;
		uint32_t flags;
		// What is left once the thousands are taken off: 2015.5 gives flags 0x2 and power 15.5.
		float remainingPower;
		std::string texture0;
		std::string texture1;
		int replaceable;
		// One more than the slot number, so slot 3 gives 4; 0 when the name fills no slot.
		int replaceableCount;
		// Read from the digit after "_pg" in the texture name, so crate_pg1.dds is in group 1; 0
		// without a marker.
		int physicsGroup;
	};
	// Worked rows: 5020 has 5 thousands, 0x1 and 0x4, with 20 left, and gains 0x1000 for sorting;
	// 7000 adds 0x2 and so loses the sorting. 96000 is 0x20 and 0x40 together, of which 0x20 stays
	// and the second texture is dropped. The rows for slots 3 and 32, and for a 9-character marker
	// name, sit on either side of a limit.
	const Case cases[] = {
		{"alpha test", 2015.5f, "a.dds", 0x2, 15.5f, "a.dds", "(none)", -1, 0, 0},
		{"sorted translucent faces", 5020.f, "a.dds", 0x5 | 0x1000, 20.f, "a.dds", "(none)", -1, 0, 0},
		{"testing keeps faces unsorted", 7000.f, "a.dds", 0x7, 0.f, "a.dds", "(none)", -1, 0, 0},
		{"plain", 40.f, "a.dds", 0, 40.f, "a.dds", "(none)", -1, 0, 0},
		{"no texture is physics only", 40.f, "", 0x2000, 40.f, "(none)", "(none)", -1, 0, 0},
		{"replaceable slot", 0.f, "wall.dds;3", 0, 0.f, "wall.dds", "(none)", 3, 4, 0},
		{"replaceable slot past 31 is ignored", 0.f, "wall.dds;32", 0, 0.f, "wall.dds", "(none)", -1, 0, 0},
		{"physics group marker", 0.f, "crate_pg1.dds", 0x2000, 0.f, "crate_pg1.dds", "(none)", -1, 0, 1},
		{"marker needs 11 characters", 0.f, "a_pg1.dds", 0, 0.f, "a_pg1.dds", "(none)", -1, 0, 0},
		{"normal map", 8000.f, "rock.png", 0x8, 0.f, "rock.png", "rockNorm.png", -1, 0, 0},
		{"normal map of a short path", 8000.f, "a.png", 0x8, 0.f, "a.png", "(none)", -1, 0, 0},
		{"environment map from the path", 16000.f, "rock.png", 0x10, 0.f, "rock.png", "rockEnv.png", -1, 0, 0},
		{"environment map from the extra text", 16000.f, "rock.png;sky.dds", 0x10, 0.f, "rock.png", "sky.dds", -1, 0, 0},
		{"light map", 64000.f, "wall.dds;light.dds", 0x40, 0.f, "wall.dds", "light.dds", -1, 0, 0},
		{"reflection clears the light map", 96000.f, "wall.dds;light.dds", 0x20, 0.f, "wall.dds", "(none)", -1, 0, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		CKelmXStaticModel model("case.x");
		// Marks the end of the log, so the search below sees just the text this case adds.
		const long at = EffectLogSize();
		auto scene = StaticScene(StaticStrip({0}, {StaticMaterial(c.power, c.texture)}));
		ASSERT_EQ(model.LoadToSystemBuffer(scene.get()), 0);
		ASSERT_EQ(model.GetPasses().size(), 1u);
		const KelmXStaticModelRenderPass& pass = model.GetPasses()[0];
		EXPECT_EQ(pass.flags, c.flags);
		EXPECT_FLOAT_EQ(pass.material.Power, c.remainingPower);
		EXPECT_EQ(StaticTextureKey(pass.texture0), c.texture0);
		EXPECT_EQ(StaticTextureKey(pass.texture1), c.texture1);
		EXPECT_EQ(pass.replaceableIndex, c.replaceable);
		EXPECT_EQ(model.GetNumReplaceableTextures(), c.replaceableCount);
		EXPECT_EQ(pass.physicsGroup, c.physicsGroup);
		// colours: diffuse as stored, black ambient, opaque specular and emissive
		EXPECT_FLOAT_EQ(pass.material.Diffuse.g, 0.5f);
		EXPECT_FLOAT_EQ(pass.material.Ambient.r, 0.f);
		EXPECT_FLOAT_EQ(pass.material.Specular.b, 0.3f);
		EXPECT_FLOAT_EQ(pass.material.Specular.a, 1.f);
		EXPECT_FLOAT_EQ(pass.material.Emissive.r, 0.4f);
		EXPECT_FLOAT_EQ(pass.material.Emissive.a, 1.f);
		// Compared in both directions: the warning has to appear for slot 32 and stay away in the
		// other cases.
		const bool warned = EffectLogFrom(at).find("warning: replaceable texture index of wall.dds;32") != std::string::npos;
		EXPECT_EQ(warned, c.texture == "wall.dds;32");
	}
}

TEST_F(KelmXStaticModelTest, ReplaceableTexturesAndPhysicsGroups)
{
	CKelmXStaticModel model("walls.x");
	// One face per material, so pass n draws face n. Passes 0 and 2 fall in group 0, the second of
	// them without a texture; pass 1 is in group 1; pass 3 is in group 2 with 128 thousands, which
	// is flag 0x80.
	auto scene = StaticScene(StaticStrip({0, 1, 2, 3},
		{StaticMaterial(0.f, "wall.dds;3"), StaticMaterial(0.f, "crate_pg1.dds"), StaticMaterial(0.f),
			StaticMaterial(128000.f, "floor_pg2.dds")}));
	ASSERT_EQ(model.LoadToSystemBuffer(scene.get()), 0);
	ASSERT_EQ(model.GetPasses().size(), 4u);
	EXPECT_EQ(StaticTextureKey(model.GetDefaultReplaceableTexture(3)), "wall.dds");
	EXPECT_EQ(model.GetReplaceableTexture(3), model.GetDefaultReplaceableTexture(3));
	// Slots without a texture give null instead of failing: 0 is an unfilled slot below the used
	// one, 4 is past the count and -1 is below the range.
	EXPECT_EQ(model.GetDefaultReplaceableTexture(0), nullptr);
	EXPECT_EQ(model.GetDefaultReplaceableTexture(4), nullptr);
	EXPECT_EQ(model.GetDefaultReplaceableTexture(-1), nullptr);

	// group 2 carries 0x80 and leaves the physics mesh
	EXPECT_EQ(model.GetNextPhysicsGroupID(-1), 0);
	EXPECT_EQ(model.GetNextPhysicsGroupID(0), 1);
	EXPECT_EQ(model.GetNextPhysicsGroupID(1), -1);

	struct Case
	{
		const char* name;
		// Null asks for all groups together, otherwise it points to the wanted group number.
		const int* group;
		uint32_t triangles;
		std::vector<uint16_t> indices;
	};
	// The table stores addresses, so the group numbers need variables that live as long as the
	// loop.
	const int group0 = 0, group1 = 1, group2 = 2;
	const Case cases[] = {
		{"all groups", nullptr, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
		{"group 0: the textured and the untextured pass", &group0, 2, {0, 1, 2, 6, 7, 8}},
		{"group 1", &group1, 1, {3, 4, 5}},
		{"group 2 is not physics", &group2, 0, {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Starting at 99 shows that the call itself writes the zeros expected for the empty group.
		uint32_t nVertices = 99, nTriangles = 99;
		Vector3* verts = nullptr;
		uint16_t* indices = nullptr;
		int groups = -1;
		EXPECT_EQ(model.ClonePhysicsMesh(&nVertices, &verts, &nTriangles, &indices, c.group, &groups), 0);
		// The group count does not depend on the filter: it stays 2 even when one group or an
		// empty one is asked for.
		EXPECT_EQ(groups, 2);
		EXPECT_EQ(nTriangles, c.triangles);
		// With no triangles both arrays stay null, so there is nothing to free.
		if (c.triangles == 0)
		{
			EXPECT_EQ(nVertices, 0u);
			EXPECT_EQ(verts, nullptr);
			EXPECT_EQ(indices, nullptr);
			continue;
		}
		// All 12 vertices are handed out even when a group uses three of them. That is why the
		// indices keep their original numbers, such as 6, 7, 8 for the untextured face.
		ASSERT_EQ(nVertices, 12u);
		// Vertex 11 is corner 2 of face 3, so x is 3 + 2 = 5.
		EXPECT_FLOAT_EQ(verts[11].x, 5.f);
		EXPECT_EQ(std::vector<uint16_t>(indices, indices + nTriangles * 3), c.indices);
		// The caller owns both arrays and frees them with delete[].
		delete[] verts;
		delete[] indices;
	}
}

// A run is a stretch of neighbouring faces with the same material number. Runs fill the passes in
// order, and the table expects as many passes as there are materials.
TEST_F(KelmXStaticModelTest, FaceRunsBecomeOnePassPerMaterial)
{
	struct Case
	{
		const char* name;
		std::vector<uint32_t> faceMaterials;
		size_t materialCount;
		std::vector<std::pair<int, int>> passes; // index start, index count
		std::vector<bool> drawn;
	};
	// In {0, 1, 0} with two materials the third run finds no pass left, so its three indices
	// belong to none. In {0, 0} with three materials the two spare passes start at 6, the end of
	// the indices, and count 0. Material 7 of 2 still gets its range but is marked as not drawn.
	const Case cases[] = {
		{"grouped faces", {0, 0, 1, 1}, 2, {{0, 6}, {6, 6}}, {true, true}},
		{"a run beyond the materials is not drawn", {0, 1, 0}, 2, {{0, 3}, {3, 3}}, {true, true}},
		{"runs in the order they appear", {1, 1, 0}, 2, {{0, 6}, {6, 3}}, {true, true}},
		{"fewer runs than materials leave empty passes", {0, 0}, 3, {{0, 6}, {6, 0}, {6, 0}}, {true, true, true}},
		{"a material past the list is a pass without texture", {0, 7}, 2, {{0, 3}, {3, 3}}, {true, false}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		std::vector<XFile::Material> materials;
		// Each listed material has a texture, so a pass that is not drawn can come just from a run
		// whose material is not in the list.
		for (size_t m = 0; m < c.materialCount; ++m)
			materials.push_back(StaticMaterial(0.f, "m" + std::to_string(m) + ".dds"));
		CKelmXStaticModel model("runs.x");
		auto scene = StaticScene(StaticStrip(c.faceMaterials, materials));
		ASSERT_EQ(model.LoadToSystemBuffer(scene.get()), 0);
		ASSERT_EQ(model.GetPasses().size(), c.passes.size());
		for (size_t p = 0; p < c.passes.size(); ++p)
		{
			EXPECT_EQ(model.GetPasses()[p].indexStart, c.passes[p].first) << p;
			EXPECT_EQ(model.GetPasses()[p].indexCount, c.passes[p].second) << p;
			EXPECT_EQ(!model.GetPasses()[p].HasFlag(kStaticPassNotDrawn), c.drawn[p]) << p;
		}
	}
}

// Covers both sides of the index limit: 21844 triangles make 65532 indices and load, 21845 make
// 65535 and are refused.
TEST_F(KelmXStaticModelTest, IndexLimitAndBadIndicesAreRefused)
{
	struct Case
	{
		const char* name;
		size_t triangles;
		bool badIndex;
		const char* message;
	};
	const Case cases[] = {
		{"21844 triangles load", 21844, false, nullptr},
		{"21845 triangles are too many", 21845, false, "error: mesh index count exceeding 65535 is currently not supported\n"},
		{"an index past the positions", 4, true, "error: failed to create CKelmXStaticModel: bad.x \n"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// All faces share three positions, so the index count grows while the vertex count stays
		// at 3.
		auto mesh = std::make_unique<XFile::Mesh>();
		for (int i = 0; i < 3; ++i)
			mesh->positions.emplace_back((float)i, (float)i, 0.f);
		mesh->faces.resize(c.triangles);
		for (XFile::Face& face : mesh->faces)
			face = XFile::Face{{0, 1, 2}};
		// Positions 0 to 2 exist, so 3 is the first index past the end. It sits in a middle face,
		// after two good ones.
		if (c.badIndex)
			mesh->faces[2].indices[1] = 3;
		// A single material for all faces gives one run and therefore one pass.
		mesh->faceMaterials.assign(c.triangles, 0);
		mesh->materials.push_back(StaticMaterial(0.f, "a.dds"));
		auto scene = StaticScene(std::move(mesh));

		CKelmXStaticModel model("bad.x");
		const long at = EffectLogSize();
		const int32_t result = model.LoadToSystemBuffer(scene.get());
		const std::string log = EffectLogFrom(at);
		if (!c.message)
		{
			EXPECT_EQ(result, 0);
			EXPECT_EQ(model.GetIndices().size(), c.triangles * 3);
			ASSERT_EQ(model.GetPasses().size(), 1u);
			EXPECT_EQ(model.GetPasses()[0].indexCount, 65532);
			continue;
		}
		EXPECT_EQ(result, CKelmXStaticModel::kFailed);
		EXPECT_NE(log.find(c.message), std::string::npos) << log;
		// A refused load leaves no partial data behind, yet the header stays valid, unlike after
		// Destroy.
		EXPECT_TRUE(model.GetVertices().empty());
		EXPECT_TRUE(model.GetIndices().empty());
		EXPECT_TRUE(model.GetPasses().empty());
		EXPECT_TRUE(model.GetMeshHeader().valid);
		// the refused scene still makes a model that exists and draws nothing
		EXPECT_EQ(model.Create(std::move(scene)), 0);
	}
}

TEST_F(KelmXStaticModelTest, LaterMeshesAreOffsetByTheVerticesBeforeThem)
{
	auto scene = std::make_unique<XFile::Scene>();
	scene->globalMeshes.push_back(StaticStrip({0, 0}, {StaticMaterial(0.f, "a.dds")}));
	// Material 1 comes first in the faces, so c.dds gets its pass before b.dds although the list
	// names b.dds first.
	auto second = StaticStrip({1, 0}, {StaticMaterial(0.f, "b.dds"), StaticMaterial(0.f, "c.dds")});
	second->normals.clear(); // missing normals and coordinates read as zero
	// Keeps the coordinate of vertex 0 alone; the other five vertices of this mesh have none.
	second->textureCoords[0].resize(1);
	scene->globalMeshes.push_back(std::move(second));

	CKelmXStaticModel model("two.x");
	ASSERT_EQ(model.LoadToSystemBuffer(scene.get()), 0);
	ASSERT_EQ(model.GetVertices().size(), 12u);
	// The second mesh numbers its own vertices 0 to 5; adding the 6 vertices before it gives 6 to
	// 11.
	EXPECT_EQ(model.GetIndices(), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
	ASSERT_EQ(model.GetPasses().size(), 3u);
	const std::vector<std::pair<std::string, int>> expected = {{"a.dds", 0}, {"c.dds", 6}, {"b.dds", 9}};
	for (size_t p = 0; p < expected.size(); ++p)
	{
		EXPECT_EQ(StaticTextureKey(model.GetPasses()[p].texture0), expected[p].first) << p;
		EXPECT_EQ(model.GetPasses()[p].indexStart, expected[p].second) << p;
		EXPECT_EQ(model.GetPasses()[p].indexCount, 3 * (p == 0 ? 2 : 1)) << p;
	}
	// Vertex 8 is vertex 2 of the second mesh. The strip gave it normal y 1 and u 2, so the zeros
	// below come from the removed data. Vertex 1 of the first mesh keeps its normal.
	const mesh_vertex_normal& v = model.GetVertices()[8];
	EXPECT_FLOAT_EQ(v.n.y, 0.f);
	EXPECT_FLOAT_EQ(v.u, 0.f);
	EXPECT_FLOAT_EQ(model.GetVertices()[1].n.y, 1.f);

	Vector3 lo, hi;
	ASSERT_EQ(model.ComputeBoundingBox(&lo, &hi), 0);
	// Both meshes reach face 1: x is at most 1 + 2 = 3, z at least -1, and y at most 2 * 2 = 4.
	EXPECT_FLOAT_EQ(hi.x, 3.f);
	EXPECT_FLOAT_EQ(lo.z, -1.f);
	EXPECT_FLOAT_EQ(model.GetMeshHeader().maximum.y, 4.f);
	// The number of textures comes first, then the names in pass order, each closed by a
	// semicolon.
	EXPECT_EQ(model.DumpTextureUsage(), "cnt:3;a.dds;c.dds;b.dds;");

	// After Destroy the header is no longer valid, and the box and the physics mesh answer with
	// kFailed instead of empty results.
	model.Destroy();
	EXPECT_TRUE(model.GetPasses().empty());
	EXPECT_FALSE(model.GetMeshHeader().valid);
	EXPECT_EQ(model.ComputeBoundingBox(&lo, &hi), CKelmXStaticModel::kFailed);
	uint32_t n = 0;
	EXPECT_EQ(model.ClonePhysicsMesh(&n, nullptr, &n, nullptr), CKelmXStaticModel::kFailed);
}

TEST_F(KelmXStaticModelTest, PassGeometryForReflectionAndBillboards)
{
	CKelmXStaticModel model("bill.x");
	// 32 thousands set 0x20 and 1024 thousands set 0x400. The first two faces form pass 0 and face
	// 2 forms pass 1, so the billboard's corners follow from f = 2.
	auto scene = StaticScene(StaticStrip({0, 0, 1}, {StaticMaterial(32000.f, "water.dds"), StaticMaterial(1024000.f, "tree.dds")}));
	ASSERT_EQ(model.LoadToSystemBuffer(scene.get()), 0);
	ASSERT_EQ(model.GetPasses().size(), 2u);
	// first triangle heights 0, 2, 4
	EXPECT_FLOAT_EQ(model.GetPasses()[0].reflectionHeight, 2.f);
	// billboard corners: x 2,3,4; y 0,2,4; z -2
	const Vector3 centre = model.GetPasses()[1].centre;
	EXPECT_FLOAT_EQ(centre.x, 3.f);
	EXPECT_FLOAT_EQ(centre.y, 2.f);
	EXPECT_FLOAT_EQ(centre.z, -2.f);
}

// The extension of the model's name picks the reader: the same X text loads as tri.x, is refused
// as tri.obj and fails inside the FBX parser as tri.fbx.
TEST_F(KelmXStaticModelTest, CreateReadsXAndFbxFilesOnly)
{
	const std::string text =
		"xof 0302txt 0032\n"
		"Mesh {\n 3; 0;0;0;, 1;0;0;, 0;1;0;;\n 1; 3;0,1,2;;\n"
		" MeshNormals { 3; 0;0;1;, 0;0;1;, 0;0;1;; 1; 3;0,1,2;; }\n"
		" MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\n"
		" MeshMaterialList { 1; 1; 0;; Material { 1;1;1;1;; 2015.5; 0;0;0;; 0;0;0;; TextureFilename { \"a.dds\"; } } }\n"
		"}\n";
	struct Case
	{
		const char* fileName;
		std::string bytes;
		int32_t result;
		size_t passes;
		const char* message;
	};
	// The broken file ends after the first of its three promised positions.
	const Case cases[] = {
		{"tri.x", text, 0, 1, nullptr},
		{"tri.obj", text, CKelmXStaticModel::kFailed, 0, "error: unsupported file format : tri.obj \n"},
		{"tri.fbx", text, CKelmXStaticModel::kFailed, 0, "Error parsing 'tri.fbx': 'FBX-Parser"},
		{"broken.x", "xof 0302txt 0032\nMesh { 3; 0;0;0;", CKelmXStaticModel::kFailed, 0,
			"error: failed to create CKelmXStaticModel: broken.x \n"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.fileName);
		CKelmXStaticModel model(c.fileName);
		const long at = EffectLogSize();
		EXPECT_EQ(model.Create(c.bytes.data(), c.bytes.size()), c.result);
		// Has to stop the test on a mismatch, because pass 0 is read next.
		ASSERT_EQ(model.GetPasses().size(), c.passes);
		if (c.passes)
		{
			EXPECT_EQ(model.GetPasses()[0].flags, 0x2u);
			// The third texture coordinate in the text is 0;1, so v arrives unflipped.
			EXPECT_EQ(model.GetVertices()[2].v, 1.f);
		}
		if (c.message)
		{
			EXPECT_NE(EffectLogFrom(at).find(c.message), std::string::npos) << EffectLogFrom(at);
		}
	}
}

TEST_F(KelmXStaticModelTest, BuiltOnTheLoaderThreadItNamesItsTexturesUntilTheMainThreadResolvesThem)
{
	// pass 0 (material 1): wall.png with replaceable slot 2; pass 1 (material 0): floor.png with a light map
	const std::string text = "xof 0303txt 0032\n"
							 "Mesh {\n 6;\n 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 2;0;0;, 2;1;0;;\n"
							 " 4;\n 3;0,1,2;, 3;1,3,2;, 3;1,4,3;, 3;4,5,3;;\n"
							 " MeshMaterialList { 2; 4; 1, 1, 0, 0;;\n"
							 "  Material { 1;1;1;1;; 64000; 0;0;0;; 0;0;0;; TextureFilename { \"floor.png;floor_light.png\"; } }\n"
							 "  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"wall.png;2\"; } } }\n"
							 "}\n";
	// Textures left by earlier tests would be counted in the trace, and the 0 expected after the
	// build would then say nothing about this model.
	TextureAssetManager::GetInstance().Cleanup();
	CKelmXStaticModel model("static.x");
	StaticBuildTrace trace;
	// Starts as a failure, so a work item that never reports cannot pass for a success.
	int32_t result = -1;
	{
		CAsyncLoader loader;
		loader.Start(1);
		// The test keeps no pointer to the two new objects and does not delete them itself.
		ASSERT_EQ(0, loader.AddWorkItem(new StaticModelLoader(), new StaticModelProcessor(model, text, trace), &result, nullptr, 0));
		// The unlock step waits for this thread, so the loop has to keep calling
		// ProcessDeviceWorkItems. The 5000 rounds with 2 ms of sleep bound the wait at roughly ten
		// seconds or more, so a stuck loader fails the test instead of hanging it.
		for (int i = 0; i < 5000 && loader.GetItemsLeft(-1) > 0; ++i)
		{
			loader.ProcessDeviceWorkItems(100, false);
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		ASSERT_EQ(loader.GetItemsLeft(-1), 0);
		loader.Stop();
	}
	EXPECT_EQ(result, 0);
	// On the loader's thread the model knows its texture names, while the manager holds no
	// textures yet.
	EXPECT_TRUE(trace.pending);
	EXPECT_EQ(trace.textures, 0u) << "the model made texture assets on the loader's thread";

	EXPECT_FALSE(model.HasPendingTextures());
	ASSERT_EQ(model.GetPasses().size(), 2u);
	const KelmXStaticModelRenderPass& wall = model.GetPasses()[0];
	const KelmXStaticModelRenderPass& floor = model.GetPasses()[1];
	EXPECT_EQ(StaticTextureKey(wall.texture0), "wall.png");
	// The stored file name is cleared once the texture has been looked up.
	EXPECT_TRUE(wall.texture0File.empty());
	EXPECT_EQ(model.GetReplaceableTexture(2), wall.texture0.get());
	EXPECT_EQ(StaticTextureKey(floor.texture0), "floor.png");
	EXPECT_EQ(StaticTextureKey(floor.texture1), "floor_light.png") << "the light map";

	// once resolved, a replacement stays: a second resolve has nothing to do
	model.SetReplaceableTexture(2, nullptr);
	model.ResolvePendingTextures();
	// The slot stays null and does not fall back to wall.png.
	EXPECT_EQ(model.GetReplaceableTexture(2), nullptr);
}
