/*
 * Checks how X text becomes a scene: frames, meshes and their child objects, materials, the
 * KelmXHeader object and the messages for broken input. The tests build small files as strings
 * behind a common text header and pass them to ParseXScene for a scene or to XSceneError for the
 * refusal text. The folding test drives the parser itself, because FilterHierarchy has to run on
 * the nodes after ParseFile. Line breaks inside the strings matter, since an unnamed material
 * takes its name from the line it stands on.
 */
#include "model/xfile/XFileParser.h"
#include "model/xfile/XFileScene.h"

#include "XFileTestUtil.h"

#include <gtest/gtest.h>

#include <string>

using namespace KelmEngine;
using KelmTest::ParseXScene;
using KelmTest::XSceneError;

namespace
{
	const std::string kTxt = "xof 0302txt 0032\n";
	// The body of a mesh without its braces, so that tests can add child objects before closing
	// it. Its two line breaks count towards the parser's line number.
	const std::string kTriangle = "3;0;0;0;,1;0;0;,0;1;0;;\n1;3;0,1,2;;\n";

	TEST(XFileSceneReader, TopLevelFramesGatherUnderADummyRoot)
	{
		auto scene = ParseXScene(kTxt + "Frame A { }\nFrame B { FrameTransformMatrix { 1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;; } }\nFrame C { }\n");
		const XFile::Node* root = scene->rootNode.get();
		ASSERT_EQ(root->name, "$dummy_root");
		ASSERT_EQ(root->children.size(), 3u);
		// Each child points back at the dummy root, so the frames were linked to it and not just
		// listed under it.
		for (const auto& child : root->children)
			EXPECT_EQ(child->parent, root);
		EXPECT_EQ(root->children[0]->name, "A");
		EXPECT_EQ(root->children[2]->name, "C");
		EXPECT_EQ(root->children[0]->transform.m[1][1], 1.f); // identity kept
		const Matrix4& b = root->children[1]->transform;
		// The file's numbers fill the matrix column by column: the first four, 1 to 4, go down
		// column 0, so row 0 reads 1, 5, 9, 13. A translation, numbers 13 to 15 in the file, thus
		// ends up in column 3.
		EXPECT_EQ(b.m[0][0], 1.f);
		EXPECT_EQ(b.m[0][1], 5.f);
		EXPECT_EQ(b.m[0][2], 9.f);
		EXPECT_EQ(b.m[0][3], 13.f);
	}

	TEST(XFileSceneReader, FramesFoldAnUnnamedMeshChild)
	{
		const std::string mesh = "Mesh {" + kTriangle + "}";
		// Outer scales by 2 and holds an unnamed frame that moves by 5 and owns the mesh. Named
		// holds a frame with a name, which has to survive.
		const std::string file = kTxt +
			"Frame Outer { FrameTransformMatrix { 2;0;0;0;0;2;0;0;0;0;2;0;0;0;0;1;; }\n"
			"  Frame { FrameTransformMatrix { 1;0;0;0;0;1;0;0;0;0;1;0;5;0;0;1;; } " + mesh + " } }\n"
			"Frame Named { Frame Inner { " + mesh + " } }\n";
		XFileParser p(file.data(), file.size());
		p.ParseFile();
		// The scene is asked for with false and isn't taken over here, so root and the nodes below
		// it are used only while p is alive.
		XFile::Node* root = p.GetImportedData(false)->rootNode.get();
		for (auto& child : root->children)
			p.FilterHierarchy(child.get());
		const XFile::Node* outer = root->children[0].get();
		EXPECT_TRUE(outer->children.empty());
		ASSERT_EQ(outer->meshes.size(), 1u);
		EXPECT_EQ(outer->transform.m[0][0], 2.f);
		// The scale applies to the child's move: 2 x 5 = 10. Multiplied the other way round, the
		// entry would stay 5.
		EXPECT_EQ(outer->transform.m[0][3], 10.f); // outer x child, outer on the left
		const XFile::Node* named = root->children[1].get();
		ASSERT_EQ(named->children.size(), 1u); // a named child is not folded
		EXPECT_EQ(named->children[0]->meshes.size(), 1u);
	}

	TEST(XFileSceneReader, MeshObjectsFillTheMesh)
	{
		// The stray brace and the unknown Foo object with its nested braces come first, to show
		// that reading goes on to the mesh after both. SkinWeights with no entries is accepted
		// too.
		auto scene = ParseXScene(kTxt +
			"}\nFoo { 1; { 2; } }\n"
			"Mesh M {\n" + kTriangle +
			"MeshNormals { 1; 0;0;1;; 1; 3;0,0,0;; }\n"
			"MeshTextureCoords { 3; 0;0;, 1;0;, 0;1;; }\n"
			"MeshVertexColors { 3; 0;1;0;0;1;;, 2;0;0;1;0.5;;, 1;0;1;0;1;;; }\n"
			"MeshMaterialList { 2; 1; 1;;\n { Red } ;\n"
			"  Material { 1;1;1;1;; 4; 0;0;0;; 0;0;0;; TextureFilename { \"a\\\\\\\\b\\\\c.png\"; } NormalmapFilename { \"n.png\"; } }\n"
			"}\n"
			"SkinWeights { \"x\"; 0; ; }\n"
			"}\n");
		ASSERT_EQ(scene->globalMeshes.size(), 1u);
		const XFile::Mesh& mesh = *scene->globalMeshes[0];
		EXPECT_EQ(mesh.positions.size(), 3u);
		ASSERT_EQ(mesh.faces.size(), 1u);
		EXPECT_EQ(mesh.faces[0].indices[2], 2);
		// One normal for three positions is kept as it is; the normal count doesn't have to match
		// the vertex count.
		EXPECT_EQ(mesh.normals.size(), 1u);
		EXPECT_EQ(mesh.textureCoordSetCount, 1u);
		EXPECT_EQ(mesh.textureCoords[0][2].y, 1.f);
		EXPECT_EQ(mesh.colorSetCount, 1u);
		// Colors carry their own vertex index and come in the order 0, 2, 1. The second entry,
		// with alpha 0.5, therefore lands at vertex 2.
		EXPECT_EQ(mesh.colors[0][2].a, 0.5f);
		EXPECT_EQ(mesh.colors[0][1].g, 1.f);
		// The face uses index 1, the material defined in place; index 0 is the reference { Red },
		// which takes a slot in the list like any other.
		EXPECT_EQ(mesh.faceMaterials, std::vector<uint32_t>{1});
		ASSERT_EQ(mesh.materials.size(), 2u);
		EXPECT_EQ(mesh.materials[0].name, "Red");
		EXPECT_TRUE(mesh.materials[0].isReference);
		const XFile::Material& m = mesh.materials[1];
		// Eleven line breaks come before the material: the header's, two from the kTriangle text
		// and eight others. Adding or removing a line above it changes this name.
		EXPECT_EQ(m.name, "material11"); // unnamed: named after its line
		EXPECT_EQ(m.specularExponent, 4.f);
		ASSERT_EQ(m.textures.size(), 2u);
		// After C++ escaping the file holds four backslashes, then two; each run is reduced to a
		// single one.
		EXPECT_EQ(m.textures[0].fileName, "a\\b\\c.png");
		EXPECT_FALSE(m.textures[0].isNormalMap);
		EXPECT_TRUE(m.textures[1].isNormalMap);
	}

	TEST(XFileSceneReader, OneMaterialIndexCoversEveryFace)
	{
		const std::string faces5 = "3;0;0;0;,1;0;0;,0;1;0;;\n5;3;0,1,2;,3;0,1,2;,3;0,1,2;,3;0,1,2;,3;0,1,2;;\n";
		auto scene = ParseXScene(kTxt + "Mesh {" + faces5 + "MeshMaterialList { 1; 1; 0;; } }");
		// The list gives one index for five faces, and the reader spreads it to five entries. Two
		// indices for five faces fit neither form and are refused below.
		EXPECT_EQ(scene->globalMeshes[0]->faceMaterials, std::vector<uint32_t>(5, 0));
		EXPECT_EQ(XSceneError(kTxt + "Mesh {" + faces5 + "MeshMaterialList { 1; 2; 0,0;; } }"),
			"Per-Face material index count does not match face count.");
	}

	struct ObjectErrorCase
	{
		std::string body;
		const char* error;
	};

	TEST(XFileSceneReader, BrokenObjectsAreRefusedWithTheirMessage)
	{
		// Each row breaks one rule. The mesh has three vertices, so two coordinates, two colors or
		// color index 7 don't fit; a third set of texture coordinates is one too many. Several
		// rows simply stop inside an object, and the message tells which one was open.
		const ObjectErrorCase cases[] = {
			{"Mesh { 3;0;0;0;,1;0;0;,0;1;0;; 1; 4;0,1,2,0;; }", "Invalid index count for face"},
			{"Mesh {" + kTriangle + "MeshTextureCoords { 3; 0;0;,0;0;,0;0;; } MeshTextureCoords { 3; 0;0;,0;0;,0;0;; }"
				" MeshTextureCoords { 3; 0;0;,0;0;,0;0;; } }", "Too many sets of texture coordinates"},
			{"Mesh {" + kTriangle + "MeshTextureCoords { 2; 0;0;,0;0;; } }", "Texture coord count does not match vertex count"},
			{"Mesh {" + kTriangle + "MeshVertexColors { 2; }", "Vertex color count does not match vertex count"},
			{"Mesh {" + kTriangle + "MeshVertexColors { 3; 7;0;0;0;0;;, 0;0;0;0;0;;, 1;0;0;0;0;;; }", "Vertex color index out of bounds"},
			{"Mesh {" + kTriangle, "Unexpected end of file while parsing mesh structure"},
			{"Mesh {" + kTriangle + "MeshMaterialList { 1; 1; 0;;", "Unexpected end of file while parsing mesh material list."},
			{"Material M { 1;1;1;1;; 4; 0;0;0;; 0;0;0;;", "Unexpected end of file while parsing mesh material"},
			{"Frame A { Frame B { }", "Unexpected end of file reached while parsing frame"},
			{"Foo { 1; { 2; }", "Unexpected end of file while parsing unknown segment."},
			{"Frame A B { }", "Opening brace expected."},
		};
		for (const ObjectErrorCase& c : cases)
		{
			SCOPED_TRACE(c.body);
			// A body that reads without an error gives "", which matches no row, so a missing
			// refusal fails too.
			EXPECT_EQ(XSceneError(kTxt + c.body), c.error);
		}
	}

	TEST(XFileSceneReader, KelmXHeaderObjectAndTruncatedTemplates)
	{
		// The template named Mesh has to be skipped as a definition and not read as a mesh. The
		// last template breaks off at the end of the data, and that isn't an error.
		auto scene = ParseXScene(kTxt +
			"template Mesh { <3D82AB5E-62DA-11CF-AB39-0020AF71E433> DWORD nVertices; [...] }\n"
			"KelmXHeader { 107;101;108;109; 1;0;0;2; 4; 8; 1;2;3;; 4;5;6;; 9; }\n"
			"template Open { <1> ");
		// 107, 101, 108 and 109 are the character codes of "kelm". The length is passed because
		// the four bytes aren't taken to end in a zero.
		EXPECT_EQ(std::string(scene->header.id, 4), "kelm");
		EXPECT_EQ(scene->header.version[3], 2);
		EXPECT_EQ(scene->header.type, 4u);
		EXPECT_EQ(scene->header.AnimationBitwise, 8u);
		EXPECT_EQ(scene->header.maxExtent.z, 6.f);
		EXPECT_EQ(scene->header.nReserved, 0u); // skipped
	}
}
