// One grid mesh written by a Python script as txt, bin (32- and 64-bit
// floats), tzip and bzip (both MSZIP length layouts) must read as equal
// scenes, and Assimp's X importer must see the same triangles and names.
#include "model/xfile/XFileParser.h"
#include "model/xfile/XFileScene.h"

#include "tests/KelmTestPaths.h"
#include "XFileTestUtil.h"

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;

namespace
{
	// mesh_txt.x is in the list too, so the text file is parsed a second time and compared with
	// its own first reading.
	const char* const kFixtureFiles[] = {"mesh_txt.x", "mesh_bin.x", "mesh_bin64.x", "mesh_tzip.x", "mesh_bzip.x",
		"mesh_tzip_words.x", "mesh_bzip_words.x"};

	// one corner: position and first texture coordinate
	using XCorner = std::array<float, 5>;
	using XTriangle = std::array<XCorner, 3>;

	/** A triangle in the rotation that starts at its smallest corner, so
	* triangles compare whatever corner a reader lists first. */
	XTriangle CanonicalTriangle(XTriangle t)
	{
		// std::array compares element by element, so corners order by x, then y, z, u and v.
		const auto smallest = std::min_element(t.begin(), t.end()) - t.begin();
		// Rotating keeps the winding: corners (B, C, A) with A smallest become (A, B, C), while
		// the reverse order (C, B, A) becomes (A, C, B) and still compares unequal. Sorting the
		// corners would hide a flipped triangle.
		std::rotate(t.begin(), t.begin() + smallest, t.end());
		return t;
	}

	// The fixtures are generated once for the whole suite, and the tests share them through s_dir,
	// which they only read.
	class XFileFixtureTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			char dir[] = "/tmp/kelm_xfixtures_XXXXXX";
			// mkdtemp overwrites the X characters in place, so dir has to be a writable array and
			// not a pointer to a literal.
			ASSERT_NE(mkdtemp(dir), nullptr);
			s_dir = dir;
			const std::string script = std::string(KELM_SOURCE_DIR) + "/tests/model/xfile/make_mesh_fixtures.py";
			// std::system waits for the script, so its files are written before a test runs. A
			// zero status means the shell started it and it exited without an error.
			ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + s_dir).c_str()), 0);
		}

		static void TearDownTestSuite()
		{
			std::filesystem::remove_all(s_dir);
		}

		// A file that can't be opened gives an empty string and no failure here; the parse that
		// follows has to notice it.
		static std::string Read(const std::string& name)
		{
			std::ifstream in(s_dir + "/" + name, std::ios::binary);
			return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
		}

		static std::string s_dir;
	};
	std::string XFileFixtureTest::s_dir;

	// The counts use ASSERT because the loops below index both meshes with a's bounds; a mismatch
	// returns from this function before anything is read past b. Values are compared exactly, so
	// 64-bit floats and printed text have to narrow to the same float.
	void ExpectEqualMeshes(const XFile::Mesh& a, const XFile::Mesh& b)
	{
		ASSERT_EQ(a.positions.size(), b.positions.size());
		for (size_t i = 0; i < a.positions.size(); ++i)
			EXPECT_EQ(a.positions[i], b.positions[i]) << i;
		ASSERT_EQ(a.faces.size(), b.faces.size());
		// The indices are compared through pointers to their first element and one past the third,
		// since == on raw arrays would compare addresses and not contents.
		for (size_t i = 0; i < a.faces.size(); ++i)
			EXPECT_TRUE(std::equal(a.faces[i].indices, a.faces[i].indices + 3, b.faces[i].indices)) << i;
		EXPECT_EQ(a.normals, b.normals);
		ASSERT_EQ(a.textureCoordSetCount, b.textureCoordSetCount);
		ASSERT_EQ(a.colorSetCount, b.colorSetCount);
		for (uint32_t s = 0; s < a.textureCoordSetCount; ++s)
			for (size_t i = 0; i < a.textureCoords[s].size(); ++i)
				EXPECT_EQ(a.textureCoords[s][i], b.textureCoords[s][i]);
		for (uint32_t s = 0; s < a.colorSetCount; ++s)
			for (size_t i = 0; i < a.colors[s].size(); ++i)
			{
				EXPECT_EQ(a.colors[s][i].r, b.colors[s][i].r);
				EXPECT_EQ(a.colors[s][i].a, b.colors[s][i].a);
			}
		EXPECT_EQ(a.faceMaterials, b.faceMaterials);
		ASSERT_EQ(a.materials.size(), b.materials.size());
		for (size_t i = 0; i < a.materials.size(); ++i)
		{
			EXPECT_EQ(a.materials[i].name, b.materials[i].name);
			EXPECT_EQ(a.materials[i].diffuse.a, b.materials[i].diffuse.a);
			EXPECT_EQ(a.materials[i].specularExponent, b.materials[i].specularExponent);
			ASSERT_EQ(a.materials[i].textures.size(), b.materials[i].textures.size());
			// Reads the first texture without a check for an empty list, so each material in the
			// fixtures has to carry at least one.
			EXPECT_EQ(a.materials[i].textures[0].fileName, b.materials[i].textures[0].fileName);
		}
	}

	TEST_F(XFileFixtureTest, EveryEncodingReadsTheSameScene)
	{
		const std::string text = Read("mesh_txt.x");
		// The text file serves as the reference, and the fixed counts below pin it down. Without
		// them, a reader that lost the same data in every encoding would still pass the
		// comparison.
		auto reference = KelmTest::ParseXScene(text);
		ASSERT_EQ(reference->globalMeshes.size(), 1u);
		const XFile::Mesh& mesh = *reference->globalMeshes[0];
		// The counts agree with a 24 by 24 grid: 24 x 24 = 576 corners and 23 x 23 x 2 = 1058
		// triangles.
		EXPECT_EQ(mesh.positions.size(), 576u);
		EXPECT_EQ(mesh.faces.size(), 1058u);
		EXPECT_EQ(mesh.normals.size(), 576u);
		EXPECT_EQ(mesh.textureCoordSetCount, 2u);
		EXPECT_EQ(mesh.colorSetCount, 1u);
		ASSERT_EQ(mesh.materials.size(), 2u);
		EXPECT_EQ(mesh.materials[0].textures[0].fileName, "textures\\red.png");
		EXPECT_EQ(mesh.materials[1].textures[0].fileName, "textures\\sub\\blue.dds");

		for (const char* name : kFixtureFiles)
		{
			SCOPED_TRACE(name);
			auto scene = KelmTest::ParseXScene(Read(name));
			ASSERT_EQ(scene->globalMeshes.size(), 1u);
			ExpectEqualMeshes(mesh, *scene->globalMeshes[0]);
		}
	}

	TEST_F(XFileFixtureTest, AssimpSeesTheSameTrianglesAndNames)
	{
		for (const char* name : kFixtureFiles)
		{
			SCOPED_TRACE(name);
			const std::string bytes = Read(name);
			auto scene = KelmTest::ParseXScene(bytes);
			const XFile::Mesh& mesh = *scene->globalMeshes[0];
			// Triangles are grouped by material name and texture, because Assimp gives each mesh a
			// single material while our mesh keeps one material index per face. Grouping makes the
			// two layouts comparable.
			std::map<std::string, std::vector<XTriangle>> ours;
			for (size_t f = 0; f < mesh.faces.size(); ++f)
			{
				XTriangle t;
				for (int k = 0; k < 3; ++k)
				{
					const uint16_t i = mesh.faces[f].indices[k];
					t[static_cast<size_t>(k)] = {mesh.positions[i].x, mesh.positions[i].y, mesh.positions[i].z,
						mesh.textureCoords[0][i].x, mesh.textureCoords[0][i].y};
				}
				const XFile::Material& m = mesh.materials[mesh.faceMaterials[f]];
				ours[m.name + "|" + m.textures[0].fileName].push_back(CanonicalTriangle(t));
			}

			Assimp::Importer importer;
			// Without a file name, the "x" hint tells Assimp which format to expect. The importer
			// owns the returned scene, so it has to live until the comparison is done.
			const aiScene* theirs = importer.ReadFileFromMemory(bytes.data(), bytes.size(), 0, "x");
			ASSERT_NE(theirs, nullptr) << importer.GetErrorString();
			std::map<std::string, std::vector<XTriangle>> assimp;
			for (unsigned mi = 0; mi < theirs->mNumMeshes; ++mi)
			{
				const aiMesh* am = theirs->mMeshes[mi];
				const aiMaterial* mat = theirs->mMaterials[am->mMaterialIndex];
				aiString matName, texPath;
				mat->Get(AI_MATKEY_NAME, matName);
				mat->GetTexture(aiTextureType_DIFFUSE, 0, &texPath);
				std::vector<XTriangle>& list = assimp[std::string(matName.C_Str()) + "|" + texPath.C_Str()];
				for (unsigned f = 0; f < am->mNumFaces; ++f)
				{
					// The flags above are 0, so no triangulation step runs; the corner loop below
					// needs exactly three indices.
					ASSERT_EQ(am->mFaces[f].mNumIndices, 3u);
					XTriangle t;
					// Assimp negates z, reverses the corners and flips v: undo it
					for (int k = 0; k < 3; ++k)
					{
						// Corner k = 0 takes index 2 and k = 2 takes index 0, which restores the
						// file's winding.
						const unsigned i = am->mFaces[f].mIndices[2 - k];
						const aiVector3D& p = am->mVertices[i];
						const aiVector3D& uv = am->mTextureCoords[0][i];
						// Negating a z of 0 gives -0, which compares equal to 0, so neither the
						// sort nor the equality is disturbed.
						t[static_cast<size_t>(k)] = {p.x, p.y, -p.z, uv.x, 1.f - uv.y};
					}
					list.push_back(CanonicalTriangle(t));
				}
			}
			// Equal sizes together with the per-key check below prove that both sides hold the
			// same set of keys.
			ASSERT_EQ(ours.size(), assimp.size());
			for (auto& [key, triangles] : ours)
			{
				SCOPED_TRACE(key);
				// Has to come before assimp[key], which would insert an empty list for a missing
				// key.
				ASSERT_EQ(assimp.count(key), 1u);
				std::vector<XTriangle>& other = assimp[key];
				// The readers may list triangles in different orders. Sorting both lists compares
				// them as a whole and still counts duplicates.
				std::sort(triangles.begin(), triangles.end());
				std::sort(other.begin(), other.end());
				EXPECT_EQ(triangles, other);
			}
		}
	}
}
