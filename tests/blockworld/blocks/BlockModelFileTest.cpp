/*
 * Builds block models from mesh files and from scenes filled by hand, and compares faces, boxes,
 * flags, cache entries and log text with fixed expectations. A path goes through
 * BlockModelManager, which reads it into a BlockMeshScene and caches the result, and
 * BlockModel::LoadModel turns that scene into faces of four vertices. The cache and the logger are
 * singletons shared by the tests, so the fixture empties the cache around each of its tests and
 * LogSince marks where a test's own log lines begin. The later tests fill scenes directly and call
 * the manager's static steps one at a time.
 */
#include "blockworld/blocks/BlockModel.h"
#include "blockworld/blocks/BlockModelManager.h"
#include "blockworld/core/BlockTemplate.h"
#include "math/Matrix4.h"
#include "tests/KelmTestPaths.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace KelmEngine;

namespace
{
	// The resulting string is also the cache key and the name printed in warnings, so a test must
	// use the same path for loading, for looking the scene up and for matching the log.
	std::string MeshFile(const char* name)
	{
		return std::string(kelm_test_source_dir()) + "/tests/blockworld/blocks/meshes/" + name;
	}

	void ExpectVec(const Vector3& v, float x, float y, float z)
	{
		EXPECT_NEAR(v.x, x, 1e-5f);
		EXPECT_NEAR(v.y, y, 1e-5f);
		EXPECT_NEAR(v.z, z, 1e-5f);
	}

	/** the log lines written while it lives */
	class LogSince
	{
	public:
		// Must be constructed before the call under test, since lines logged earlier lie before
		// the remembered position.
		LogSince() : m_start(CLogger::GetSingleton().GetPos()) {}
		std::string Text() const
		{
			// A null log becomes an empty string, because constructing a std::string from a null
			// pointer is undefined.
			const char* text = CLogger::GetSingleton().GetLog(m_start, -1);
			return text ? text : "";
		}

	private:
		int m_start;
	};

	class BlockModelFile : public ::testing::Test
	{
	protected:
		// Cleaning on both sides keeps scenes and cached nulls of one test from answering the
		// lookups of another.
		void SetUp() override { BlockModelManager::GetInstance().Cleanup(); }
		void TearDown() override { BlockModelManager::GetInstance().Cleanup(); }

		// The last argument, 9, is the category id that the tests expect in the low byte of every
		// vertex colour.
		BlockTemplate m_template{ 200, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION, 9 };
	};

	TEST_F(BlockModelFile, QuadOfTwoTrianglesIsOneFaceOfTheBlock)
	{
		BlockModel model;
		model.LoadModel(&m_template, MeshFile("quad.x"), Matrix4::IDENTITY, 3);
		ASSERT_EQ(model.GetFaceCount(), 1);
		const BlockVertexCompressed* v = model.GetVerticesConst();
		ExpectVec(v[0].GetPosition(), 0, 0, 0.5f);
		ExpectVec(v[1].GetPosition(), 1, 0, 0.5f);
		ExpectVec(v[2].GetPosition(), 1, 1, 0.5f);
		ExpectVec(v[3].GetPosition(), 0, 1, 0.5f);
		for (int i = 0; i < 4; ++i)
		{
			ExpectVec(v[i].GetNormal(), 0, 0, 1);
			EXPECT_EQ(v[i].color & 0xFF, 9u) << "category id in the low byte";
		}
		EXPECT_FLOAT_EQ(v[1].texcoord[0], 1);
		EXPECT_FLOAT_EQ(v[1].texcoord[1], 1);
		ExpectVec(model.GetAABBConst().GetMin(), 0, 0, 0.5f);
		ExpectVec(model.GetAABBConst().GetMax(), 1, 1, 0.5f);
		// The box has no depth (z is 0.5 at both ends), so it cannot count as the full block.
		EXPECT_FALSE(model.IsCubeAABB());
		EXPECT_EQ(model.GetTextureIndex(), 3);
		EXPECT_FALSE(model.m_bUseAO);
		EXPECT_TRUE(model.m_bUniformLighting);

		// Looking the path up again gives the scene that LoadModel used; its flag shows that the
		// two triangles were paired into one rectangle.
		const BlockMeshScene* scene = BlockModelManager::GetInstance().GetXFile(MeshFile("quad.x"));
		ASSERT_NE(scene, nullptr);
		EXPECT_TRUE(scene->rectFaces);
	}

	TEST_F(BlockModelFile, WithoutRectanglesEveryTriangleIsAFaceWithItsLastCornerTwice)
	{
		// Works on a copy, so clearing the flag does not alter the scene held by the cache.
		BlockMeshScene scene = *BlockModelManager::GetInstance().GetXFile(MeshFile("quad.x"));
		scene.rectFaces = false;
		BlockModel model;
		BuildBlockModelFromMeshScene(model, scene, Matrix4::IDENTITY, "quad.x");
		// Without pairing, each triangle fills four vertex slots and the fourth repeats the third:
		// face 1 uses slots 4 to 7, and slot 7 equals slot 6.
		ASSERT_EQ(model.GetFaceCount(), 2);
		const BlockVertexCompressed* v = model.GetVerticesConst();
		for (int face = 0; face < 2; ++face)
			ExpectVec(v[4 * face + 3].GetPosition(), v[4 * face + 2].position[0], v[4 * face + 2].position[1], v[4 * face + 2].position[2]);
	}

	TEST_F(BlockModelFile, TransformPlacesTheMeshAndItsBox)
	{
		// Row 3 of the matrix holds the translation. The transform is applied before the mesh is
		// moved into the block: x from -0.5 to 0.5 is halved to -0.25 to 0.25, then shifted by 0.5
		// to 0.25 to 0.75.
		Matrix4 transform = Matrix4::IDENTITY;
		transform.m[0][0] = 0.5f; // half as wide
		transform.m[3][1] = 0.25f; // raised a quarter
		BlockModel model;
		model.LoadModel(&m_template, MeshFile("quad.x"), transform, 0);
		ASSERT_EQ(model.GetFaceCount(), 1);
		ExpectVec(model.GetVerticesConst()[0].GetPosition(), 0.25f, 0.25f, 0.5f);
		ExpectVec(model.GetAABBConst().GetMin(), 0.25f, 0.25f, 0.5f);
		ExpectVec(model.GetAABBConst().GetMax(), 0.75f, 1.25f, 0.5f);
	}

	TEST_F(BlockModelFile, BoundsOfExactlyTheBlockKeepTheFullBox)
	{
		BlockModel model;
		model.LoadModel(&m_template, MeshFile("unitbox.x"), Matrix4::IDENTITY, 0);
		EXPECT_EQ(model.GetFaceCount(), 1);
		EXPECT_TRUE(model.IsCubeAABB());
		// Compared without tolerance to a fresh model, because the default box has to survive the
		// load unchanged.
		EXPECT_EQ(model.GetAABBConst().GetCenter(), BlockModel().GetAABBConst().GetCenter());
		EXPECT_EQ(model.GetAABBConst().GetExtents(), BlockModel().GetAABBConst().GetExtents());
	}

	TEST_F(BlockModelFile, WarningsOfFilesThatDoNotPairIntoRectangles)
	{
		struct Case
		{
			const char* file;
			int faces;
			bool rect;
			const char* warning;
		};
		// A bent pair falls back to one face per triangle, hence two faces and no rectangles. The
		// odd file keeps its rectangles and yields only the face made from a pair.
		const Case cases[] = {
			{ "bent.x", 2, false, "warn: model: %s is not coplanar. this will cost 4 times more memory. \n" },
			{ "odd.x", 1, true, "warn: only even number of triangle faces are supported for model:%s \n" },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.file);
			const std::string file = MeshFile(c.file);
			// Created anew for each case, so a warning from the previous file cannot satisfy this
			// one.
			LogSince log;
			BlockModel model;
			model.LoadModel(&m_template, file, Matrix4::IDENTITY, 0);
			EXPECT_EQ(model.GetFaceCount(), c.faces);
			EXPECT_EQ(BlockModelManager::GetInstance().GetXFile(file)->rectFaces, c.rect);
			char expected[1024];
			// The warning text serves as the format string, with the path filled into its %s; the
			// space before the line break is part of the expected text.
			std::snprintf(expected, sizeof(expected), c.warning, file.c_str());
			EXPECT_NE(log.Text().find(expected), std::string::npos) << log.Text();
		}
	}

	TEST_F(BlockModelFile, MissingOrForeignFilesAreCachedAsNullAndNotReadAgain)
	{
		// mkdtemp overwrites the X characters in place, so this has to be a writable array. The
		// fresh folder ensures that late.x does not exist yet.
		char folder[] = "/tmp/kelm_block_mesh_XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		const std::string missing = std::string(folder) + "/late.x";
		const std::string foreign = std::string(folder) + "/shape.X";
		{
			// The temporary stream closes at the end of the statement, so the content is on disk
			// before the file is looked up.
			std::ofstream(foreign) << "xof 0303txt 0032\nMesh { 0; 0; }\n";
		}

		BlockModel model;
		const int faces = model.GetFaceCount();
		LogSince log;
		// Texture index 4 is passed but 0 is expected afterwards: a failed load leaves the index
		// and the cube's faces alone, yet still sets the lighting flags and the category colour.
		model.LoadModel(&m_template, missing, Matrix4::IDENTITY, 4);
		EXPECT_EQ(model.GetFaceCount(), faces) << "the cube stays";
		EXPECT_EQ(model.GetTextureIndex(), 0);
		EXPECT_FALSE(model.m_bUseAO);
		EXPECT_TRUE(model.m_bUniformLighting);
		EXPECT_EQ(model.GetVerticesConst()[0].color & 0xFF, 9u);
		EXPECT_EQ(log.Text().find("warn:"), std::string::npos) << "a missing file is not logged";

		// the file appears later: the cache still answers null
		{
			std::ifstream in(MeshFile("quad.x"));
			std::ofstream(missing) << in.rdbuf();
		}
		// A null result counts as cached, which is what keeps a missing file from being looked for
		// on every request.
		EXPECT_TRUE(BlockModelManager::GetInstance().IsCached(missing));
		EXPECT_EQ(BlockModelManager::GetInstance().GetXFile(missing), nullptr);

		// only "x" in lower case is read
		EXPECT_EQ(BlockModelManager::GetInstance().GetXFile(foreign), nullptr);
		EXPECT_NE(log.Text().find("warn: unknown block model file extension: " + foreign + " \n"), std::string::npos);

		// Only emptying the cache removes the stored null, so the file that appeared in the
		// meantime is found now.
		BlockModelManager::GetInstance().Cleanup();
		EXPECT_NE(BlockModelManager::GetInstance().GetXFile(missing), nullptr) << "read after the cache was emptied";
		std::remove(missing.c_str());
		std::remove(foreign.c_str());
		rmdir(folder);
	}

	/** A unit quad of two triangles as ASCII FBX; `links` ends the Connections section. */
	std::string QuadFbx(const std::string& links)
	{
		// In PolygonVertexIndex the last corner of a polygon is stored as its bitwise complement:
		// -3 is corner 2 and -4 is corner 3, giving triangles 0,1,2 and 0,2,3. Each connection
		// names the child first, then its parent, with 0 as the root.
		return "; FBX 7.4.0 project file\nFBXHeaderExtension:  {\n\tFBXHeaderVersion: 1003\n\tFBXVersion: 7400\n}\n"
			   "Objects:  {\n\tGeometry: 100, \"Geometry::quad\", \"Mesh\" {\n"
			   "\t\tVertices: *12 {\n\t\t\ta: -0.5,-0.5,0,0.5,-0.5,0,0.5,0.5,0,-0.5,0.5,0\n\t\t}\n"
			   "\t\tPolygonVertexIndex: *6 {\n\t\t\ta: 0,1,-3,0,2,-4\n\t\t}\n\t}\n"
			   "\tModel: 200, \"Model::quad\", \"Mesh\" {\n\t\tVersion: 232\n\t}\n"
			   "\tModel: 201, \"Model::other\", \"Null\" {\n\t\tVersion: 232\n\t}\n}\n"
			   "Connections:  {\n\tC: \"OO\",200,0\n\tC: \"OO\",100,200\n" + links + "}\n";
	}

	TEST_F(BlockModelFile, FbxFilesAreReadThroughTheImporter)
	{
		char folder[] = "/tmp/kelm_block_fbx_XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		const std::string quad = std::string(folder) + "/quad.fbx";
		const std::string upper = std::string(folder) + "/quad.FBX";
		const std::string cycle = std::string(folder) + "/cycle.fbx";
		std::ofstream(quad) << QuadFbx("");
		std::ofstream(upper) << QuadFbx("");
		// Node 201 is put under 200 and 200 under 201, so following parents never ends.
		std::ofstream(cycle) << QuadFbx("\tC: \"OO\",201,200\n\tC: \"OO\",200,201\n");

		// Unlike the "x" extension, "fbx" is accepted in upper case too.
		for (const std::string& file : {quad, upper})
		{
			const BlockMeshScene* scene = BlockModelManager::GetInstance().GetXFile(file);
			ASSERT_NE(scene, nullptr) << file;
			ASSERT_EQ(scene->meshes.size(), 1u);
			EXPECT_EQ(scene->meshes[0].positions.size(), 6u) << "the importer gives each triangle its own corners";
			EXPECT_FALSE(scene->meshes[0].faces.empty());
		}
		LogSince log;
		EXPECT_EQ(BlockModelManager::GetInstance().GetXFile(cycle), nullptr);
		EXPECT_NE(log.Text().find("Error parsing '': 'node links form a cycle'"), std::string::npos) << log.Text();
		// A failed import ends in the same warning as an unknown extension, after the importer's
		// own error line.
		EXPECT_NE(log.Text().find("warn: unknown block model file extension: " + cycle + " \n"), std::string::npos);
		std::remove(quad.c_str());
		std::remove(upper.c_str());
		std::remove(cycle.c_str());
		rmdir(folder);
	}

	// ---- scenes with lists that do not agree, as any reader may hand them over ----

	BlockMeshScene::Mesh FlatQuadMesh()
	{
		// Four corners in order around the quad, with both triangles sharing the diagonal from 0
		// to 2. The lists agree in length here; each test then spoils the one it is about.
		BlockMeshScene::Mesh mesh;
		mesh.positions = { Vector3(-0.5f, -0.5f, 0), Vector3(0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 0), Vector3(-0.5f, 0.5f, 0) };
		mesh.normals.assign(4, Vector3(0, 0, 1));
		mesh.texcoords = { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } };
		mesh.faces = { { 0, 1, 2 }, { 0, 2, 3 } };
		return mesh;
	}

	TEST(BlockMeshScene, UntexturedFacesCutTheListAfterTheFirstOne)
	{
		struct Case
		{
			const char* name;
			std::vector<uint32_t> faceMaterials;
			std::vector<std::vector<std::string>> materials;
			size_t facesLeft;
		};
		// The first face whose nonzero material lacks a texture name stays, and everything behind
		// it goes: with { 0, 1, 0, 0 } face 1 is the first such face, so faces 0 and 1 remain.
		// Faces without an index cut nothing.
		const Case cases[] = {
			{ "material 0 never counts", { 0, 0, 0, 0 }, {}, 4 },
			{ "textured", { 1, 1, 1, 1 }, { {}, { "a.png" } }, 4 },
			{ "no texture names", { 0, 1, 0, 0 }, { {}, {} }, 2 },
			{ "empty first name", { 0, 0, 1, 0 }, { {}, { "" } }, 3 },
			{ "index past the materials", { 0, 7, 1, 1 }, { {}, { "a.png" } }, 2 },
			{ "fewer indices than faces", { 0, 0 }, {}, 4 },
		};
		for (const Case& c : cases)
		{
			SCOPED_TRACE(c.name);
			BlockMeshScene scene;
			scene.meshes.push_back(FlatQuadMesh());
			scene.meshes[0].faces.push_back({ 0, 1, 2 });
			scene.meshes[0].faces.push_back({ 0, 2, 3 });
			scene.meshes[0].faceMaterials = c.faceMaterials;
			scene.meshes[0].materials = c.materials;
			BlockModelManager::RemoveUntexturedFaces(scene);
			EXPECT_EQ(scene.meshes[0].faces.size(), c.facesLeft);
		}
	}

	TEST(BlockMeshScene, ShortListsReadAsZeroAndFacesPastThePositionsAreDropped)
	{
		BlockMeshScene scene;
		scene.meshes.push_back(FlatQuadMesh());
		BlockMeshScene::Mesh& mesh = scene.meshes[0];
		// Leaves vertices 2 and 3 without a normal and vertices 1 to 3 without texture
		// coordinates.
		mesh.normals.resize(2);
		mesh.texcoords.resize(1);
		mesh.faces.push_back({ 0, 9, 2 });
		mesh.faceMaterials = { 0, 0, 5 };
		scene.ComputeBounds();

		BlockModelManager::DropFacesPastPositions(scene);
		EXPECT_EQ(mesh.faces.size(), 2u);
		// The material entry goes together with its face, so both lists still line up by index.
		EXPECT_EQ(mesh.faceMaterials.size(), 2u);
		// vertex 2 has no normal: the pair is not flat
		EXPECT_FALSE(BlockModelManager::OptimizeRectFaceModelInPlace(scene));

		BlockModel model;
		BuildBlockModelFromMeshScene(model, scene, Matrix4::IDENTITY, "short");
		ASSERT_EQ(model.GetFaceCount(), 2);
		const BlockVertexCompressed* v = model.GetVerticesConst();
		ExpectVec(v[2].GetNormal(), 0, 0, 0);
		ExpectVec(v[1].GetNormal(), 0, 0, 1);
		// FlatQuadMesh gave vertex 1 the coordinates { 1, 1 }, so zeros here can only stand for
		// the missing entry.
		EXPECT_FLOAT_EQ(v[1].texcoord[0], 0);
		EXPECT_FLOAT_EQ(v[1].texcoord[1], 0);

		// the conversion itself skips what it cannot read, whatever reader filled the scene
		mesh.faces.push_back({ 0, 1, 40 });
		BuildBlockModelFromMeshScene(model, scene, Matrix4::IDENTITY, "short");
		// Still two: the face with corner 40 is skipped, and building into a used model replaces
		// its faces instead of adding to them.
		EXPECT_EQ(model.GetFaceCount(), 2);
	}

	TEST(BlockMeshScene, PairingFindsALaterPartnerAndSharesItsCorners)
	{
		BlockMeshScene scene;
		scene.meshes.push_back(FlatQuadMesh());
		BlockMeshScene::Mesh& mesh = scene.meshes[0];
		// a second quad beside the first, its triangles listed between the first pair's
		for (const Vector3& p : { Vector3(1.5f, -0.5f, 0), Vector3(1.5f, 0.5f, 0), Vector3(0.5f, -0.5f, 0), Vector3(0.5f, 0.5f, 0) })
		{
			mesh.positions.push_back(p);
			mesh.normals.push_back(Vector3(0, 0, 1));
		}
		// Corners 6 and 7 lie on the same points as 1 and 2 but have their own indices. The
		// partner of face 0 sits at position 2 with its corners rotated, so pairing has to move it
		// forward and turn { 3, 0, 2 } into { 0, 2, 3 }.
		mesh.faces = { { 0, 1, 2 }, { 6, 4, 5 }, { 3, 0, 2 }, { 6, 5, 7 } };
		ASSERT_TRUE(BlockModelManager::OptimizeRectFaceModelInPlace(scene));
		// the first quad's two triangles are now faces 0 and 1, sharing vertex indices
		const BlockMeshScene::Face f = mesh.faces[0], g = mesh.faces[1];
		EXPECT_EQ(g[0], f[0]);
		EXPECT_EQ(g[1], f[2]);
		EXPECT_EQ(f[1], 1);
		EXPECT_EQ(g[2], 3);

		BlockMeshScene::Face face = { 4, 5, 6 };
		// Rotates the corners until the given index is last; a rotation, unlike a swap, keeps the
		// winding and so the side the face looks to.
		ShuffleFaceIndex(face, 4);
		EXPECT_EQ(face, (BlockMeshScene::Face{ 5, 6, 4 }));

		BlockMeshScene::Face degenerate = { 0, 0, 1 }, other = { 0, 2, 3 };
		EXPECT_FALSE(AreFacesCoplaner(degenerate, other, mesh)) << "two corners on one point share no edge";
	}
}
