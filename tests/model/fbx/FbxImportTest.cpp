// The importer's conversion over scenes built in code: skin weights, chunks of
// large meshes, the "aabb" box, hidden nodes, geoset ids, animation cuts and
// the side file, material names, texture paths, texture animation, particle
// parameters read as data, the scale step and static scenes.
#include "model/fbx/FBXParser.h"

#include "../../assets/ModelTestHelpers.h"
#include "FbxSceneBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>

using namespace KelmEngine;
using KelmTest::FbxSceneBuilder;
using KelmTest::LogWatch;

namespace
{
	/** A log file of this process's own, written through at once, for LogWatch. */
	class FbxLogEnvironment : public ::testing::Environment
	{
	public:
		void SetUp() override
		{
			m_path = std::filesystem::temp_directory_path().string() + "/kelm_fbx_tests_" + std::to_string(::getpid()) + ".log";
			// a file left by an earlier process with the same id would be cut at the first line
			// this process writes, after a LogWatch has measured it
			std::filesystem::remove(m_path);
			CLogger::GetSingleton().SetLogFile(m_path);
			// LogWatch reads the log while the process still has it open, so lines held back in a
			// buffer would be missed.
			CLogger::GetSingleton().SetForceFlush(true);
		}
		void TearDown() override
		{
			// The log is closed before its file is removed; the overload taking an error code
			// keeps a failed removal from throwing during teardown.
			CLogger::GetSingleton().CloseLog();
			std::error_code ignored;
			std::filesystem::remove(m_path, ignored);
		}

	private:
		std::string m_path;
	};
	::testing::Environment* const kFbxLog = ::testing::AddGlobalTestEnvironment(new FbxLogEnvironment());

	const std::vector<aiVector3D> kTriangle = {{0.f, 0.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 1.f, 0.f}};

	std::unique_ptr<CKelmXModel> Convert(FBXParser& parser, FbxSceneBuilder& b)
	{
		// The tests call the conversion directly instead of going through ParseKelmXModel, so the
		// side file's name has to be derived from the parser's path here first. Without this step
		// the tests that write hero.xml would have no entries to find.
		parser.SetAnimSplitterFilename();
		return std::unique_ptr<CKelmXModel>(parser.ConvertKelmXModel(b.Scene()));
	}

	std::string TempDir(const char* name)
	{
		const std::string dir = std::filesystem::temp_directory_path().string() + "/kelm_fbx_" + name + "_" + std::to_string(::getpid());
		// A directory left by an earlier process with the same id is emptied, so that no old
		// texture or side file can be found in it.
		std::filesystem::remove_all(dir);
		std::filesystem::create_directories(dir);
		return dir;
	}

	void WriteFile(const std::string& path, const std::string& text)
	{
		// The stream is a temporary that closes at the end of this statement, so the text is on
		// disk before the importer opens the file.
		std::ofstream(path, std::ios::binary) << text;
	}
}

TEST(FbxImport, SkinWeightsFillSlotsAndDropBadVertexIds)
{
	struct Case
	{
		const char* what;
		std::vector<float> weights; // one bone each, in order, all on vertex 0
		std::vector<int> bytes;     // slot weights afterwards
		int replacedSlot;           // slot that the fifth bone took, -1 none
	};
	// A weight becomes a byte by multiplying by 255 and truncating: 0.5 gives 127, 0.996 gives 253
	// and 0.004 gives 1. After a slot of 254 the next one gets one more, so 0.5 gives 128, while a
	// full 255 stays at 255. The 1e-4 added to the fractions keeps a value such as 100 / 255 from
	// truncating to 99. In the last two rows the fifth bone's 0.2 becomes 51 and takes the slot
	// holding 35.
	const Case cases[] = {
		{"two halves", {0.5f, 0.5f}, {127, 127, 0, 0}, -1},
		{"near one then rest", {0.996f, 0.004f}, {253, 1, 0, 0}, -1},
		{"254 then half gets one more", {0.999f, 0.5f}, {254, 128, 0, 0}, -1},
		{"weight above one clamps", {1.5f}, {255, 0, 0, 0}, -1},
		{"the nudge after 254 does not wrap a full weight", {0.999f, 1.0f}, {254, 255, 0, 0}, -1},
		{"NaN weighs nothing", {std::numeric_limits<float>::quiet_NaN(), 0.5f}, {127, 0, 0, 0}, -1},
		{"fifth replaces the smallest", {100 / 255.f + 1e-4f, 60 / 255.f + 1e-4f, 60 / 255.f + 1e-4f, 35 / 255.f + 1e-4f, 0.2f}, {100, 60, 60, 51}, 3},
		{"ties go to the later slot", {100 / 255.f + 1e-4f, 35 / 255.f + 1e-4f, 60 / 255.f + 1e-4f, 70 / 255.f + 1e-4f, 0.2f}, {100, 51, 60, 70}, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		FbxSceneBuilder b;
		b.AddMaterial("m");
		aiNode* body = b.AddNode(b.Root(), "body");
		aiMesh* mesh = b.AddMesh(body, kTriangle, {0, 1, 2});
		std::vector<std::pair<std::string, std::vector<aiVertexWeight>>> bones;
		// Each weight gets a bone of its own on vertex 0, so the order of the list is the order in
		// which the slots are filled.
		for (size_t i = 0; i < c.weights.size(); ++i)
			bones.push_back({"bone" + std::to_string(i), {aiVertexWeight(0, c.weights[i])}});
		b.SetBones(mesh, bones);
		FBXParser parser("skin.fbx");
		LogWatch log;
		std::unique_ptr<CKelmXModel> model = Convert(parser, b);
		ASSERT_TRUE(model);
		for (int k = 0; k < 4; ++k)
			EXPECT_EQ(c.bytes[k], model->vertices[0].weights[k]) << "slot " << k;
		// The warning must appear exactly in the rows where a fifth bone had to push another one
		// out, and be absent in the rest.
		EXPECT_EQ(c.replacedSlot >= 0, log.Text().find("has more than 4 bones affecting it") != std::string::npos);
		// vertices no bone weighs follow their node's bone fully
		EXPECT_EQ(255, model->vertices[1].weights[0]);
		EXPECT_EQ("body", model->bones[model->vertices[1].bones[0]].GetName());
	}

	// a weight naming a vertex past the mesh is dropped with one line for the file
	FbxSceneBuilder b;
	b.AddMaterial("m");
	// The second face names vertex 7 of a mesh that has three, next to a good first face that must
	// survive.
	aiMesh* mesh = b.AddMesh(b.AddNode(b.Root(), "body"), kTriangle, {0, 1, 2, 0, 1, 7});
	// Bone "a" has two weights out of range, so that a warning given for each bad weight would
	// show up twice. Its valid half weight on vertex 1 comes after them and must still be read.
	b.SetBones(mesh, {{"a", {aiVertexWeight(1000000, 1.f), aiVertexWeight(2000000, 1.f), aiVertexWeight(1, 0.5f)}}, {"b", {aiVertexWeight(1, 0.5f)}}});
	FBXParser parser("bad.fbx");
	LogWatch log;
	std::unique_ptr<CKelmXModel> model = Convert(parser, b);
	ASSERT_TRUE(model);
	EXPECT_EQ(3, model->GetVertexCount());
	EXPECT_EQ(3, model->GetIndexCount()) << "the face naming vertex 7 is dropped";
	EXPECT_EQ(127, model->vertices[1].weights[0]);
	const std::string text = log.Text();
	EXPECT_NE(std::string::npos, text.find("warn: FBX file bad.fbx: bone weights naming vertices out of range are dropped"));
	EXPECT_NE(std::string::npos, text.find("warn: FBX file bad.fbx: faces naming vertices out of range are dropped"));
	// The first and the last place where the text occurs are the same, so it was written exactly
	// once.
	EXPECT_EQ(text.find("bone weights naming"), text.rfind("bone weights naming"));
}

TEST(FbxImport, LargeMeshIsCutIntoChunksOfSixteenBitIndices)
{
	FbxSceneBuilder b;
	b.AddMaterial("m");
	std::vector<aiVector3D> vertices(90000);
	std::vector<unsigned int> faces(90000);
	for (unsigned int i = 0; i < 90000; ++i)
	{
		vertices[i] = aiVector3D((float)(i % 7), (float)(i % 5), 0.f);
		// No vertex is shared between triangles: triangle t uses the vertices 3t to 3t + 2, which
		// makes the place of the cut easy to predict.
		faces[i] = i;
	}
	b.AddMesh(b.AddNode(b.Root(), "big"), vertices, faces);
	FBXParser parser("big.fbx");
	std::unique_ptr<CKelmXModel> model = Convert(parser, b);
	ASSERT_TRUE(model);
	ASSERT_EQ(2u, model->geosets.size());
	EXPECT_EQ(0u, model->geosets[0].GetVertexStart());
	// The 30000 triangles do not fit one range of 16-bit indices. The first chunk takes 21845 of
	// them, using the vertices 0 to 65534, and the remaining 8155 go to the second.
	EXPECT_EQ(3 * 21845, model->geosets[0].icount);
	// The second chunk starts at vertex 3 * 21845 = 65535, and indices stored in it are relative
	// to that vertex.
	EXPECT_EQ(65535u, model->geosets[1].GetVertexStart());
	EXPECT_EQ(3 * 8155, model->geosets[1].icount);
	EXPECT_EQ((uint16_t)90000, model->geosets[0].vcount);
	EXPECT_EQ((uint16_t)90000, model->geosets[1].vcount);
	ASSERT_EQ(2u, model->passes.size()) << "the second chunk takes a copy of the material's pass";
	// Index positions still run through the whole model, so the copied pass begins where the first
	// chunk's indices end.
	EXPECT_EQ(3u * 21845u, model->passes[1].GetStartIndex());
	EXPECT_EQ(0, model->indices[3 * 21845]) << "indices count from the chunk's first vertex";
}

TEST(FbxImport, NodesGiveBoxVisibilityGeosetIdsAndScale)
{
	// "aabb" fixes the box; a hidden node adds nothing but its children do
	FbxSceneBuilder b;
	b.AddMaterial("m");
	aiNode* box = b.AddNode(b.Root(), "aabb");
	// The arguments go row by row, so this moves the node up by 10 in y. The box corners at y 0
	// and 2 must therefore come out at 10 and 12, which shows that the node's transform is applied
	// to them.
	box->mTransformation = aiMatrix4x4(1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1, 0, 0, 0, 0, 1);
	b.AddMesh(box, {{-1.f, 0.f, -1.f}, {1.f, 2.f, 1.f}, {0.f, 1.f, 0.f}}, {0, 1, 2});
	aiNode* hidden = b.AddNode(b.Root(), "hair_2");
	// Visibility arrives as a boolean in the node's metadata under the key "Show".
	hidden->mMetaData = aiMetadata::Alloc(1);
	hidden->mMetaData->Set(0, "Show", false);
	// This mesh reaches 30 units, far outside the box, so it would be noticed in the vertex count
	// if the hidden node were not left out.
	b.AddMesh(hidden, {{0.f, 0.f, 0.f}, {30.f, 0.f, 0.f}, {0.f, 30.f, 0.f}}, {0, 1, 2});
	aiNode* child = b.AddNode(hidden, "boots");
	b.AddMesh(child, {{0.f, 0.f, 0.f}, {3.f, 0.f, 0.f}, {0.f, 3.f, 0.f}}, {0, 1, 2});
	FBXParser parser("nodes.fbx");
	std::unique_ptr<CKelmXModel> model = Convert(parser, b);
	ASSERT_TRUE(model);
	// The box node's three vertices are not counted either: its mesh supplies extents and no
	// geometry.
	EXPECT_EQ(3, model->GetVertexCount()) << "only the child of the hidden node adds vertices";
	ASSERT_EQ(1u, model->geosets.size());
	// The name "boots" stands for group 5, and without a number behind it the variant is 1: 5 *
	// 100 + 1 = 501.
	EXPECT_EQ(501, model->geosets[0].id);
	EXPECT_EQ(Vector3(-1.f, 10.f, -1.f), model->GetMinExtent());
	EXPECT_EQ(Vector3(1.f, 12.f, 1.f), model->GetMaxExtent());

	struct Name
	{
		const char* name;
		int id;
	};
	// An id is the group times 100 plus the variant after the underscore: "FacialHair_3" gives 1 *
	// 100 + 3. Case is ignored, and a letter before the number, as in "Cape_x3", is passed over. A
	// group may also be a plain number, so "12_3" gives 1203 and "7" gives 700, while "12a" counts
	// as neither and gives 0. An unknown name such as "body" falls into group 0.
	for (const Name& n : {Name{"hair", 1}, Name{"FacialHair_3", 103}, Name{"sleeves_2", 802}, Name{"12a", 0}, Name{"", 0}, Name{"12_3", 1203},
			 Name{"7", 700}, Name{"Hair_2", 2}, Name{"Cape_x3", 1503}, Name{"body_4", 4}})
		EXPECT_EQ(n.id, GetGeosetIdFromMeshName(n.name)) << n.name;

	// a model 120 units tall is scaled by 0.01 on its root bone; 40 units keeps scale 1
	for (float height : {120.f, 40.f})
	{
		FbxSceneBuilder t;
		t.AddMaterial("m");
		t.AddMesh(t.AddNode(t.Root(), "tower"), {{0.f, 0.f, 0.f}, {1.f, height, 0.f}, {0.f, 1.f, 1.f}}, {0, 1, 2});
		FBXParser p("tower.fbx");
		std::unique_ptr<CKelmXModel> m = Convert(p, t);
		ASSERT_TRUE(m);
		// The 50 here only separates the two heights of this test. The tall model ends up at 120 *
		// 0.01 = 1.2 units, the other one stays at 40.
		const float s = height > 50.f ? 0.01f : 1.f;
		EXPECT_FLOAT_EQ(s, m->bones[0].staticTransform.m[1][1]) << height;
		// The extents have to follow the scale on the root bone; if only one of the two changed,
		// the box would no longer fit the drawn model.
		EXPECT_NEAR(height * s, m->GetMaxExtent().y, 1e-4f) << height;
		EXPECT_EQ(CKelmXModel::BMAX_MODEL, m->GetRenderMethod()) << "untextured";
		EXPECT_EQ(0, m->GetAnimationCount());
	}
}

TEST(FbxImport, RepeatedNodeNameDownOneBranchGivesNoModel)
{
	FbxSceneBuilder b;
	b.AddMaterial("m");
	// Bones are found by node name, so the two nodes called "spine" become one bone. With "neck"
	// in between, that bone would be its own ancestor, and a walk up the parents would never end.
	aiNode* a = b.AddNode(b.Root(), "spine");
	aiNode* mid = b.AddNode(a, "neck");
	b.AddNode(mid, "spine");
	FBXParser parser("loop.fbx");
	LogWatch log;
	EXPECT_FALSE(Convert(parser, b));
	EXPECT_NE(std::string::npos, log.Text().find("error: invalid KelmX model loop.fbx"));
}

TEST(FbxImport, AnimationsAreCutByTenSecondsOrTheSideFile)
{
	// 25 s at 30 ticks per second: three pieces
	{
		FbxSceneBuilder b;
		b.AddMaterial("m");
		b.AddMesh(b.AddNode(b.Root(), "body"), kTriangle, {0, 1, 2});
		// 750 ticks at 30 per second are 25 seconds, which need three pieces of up to ten seconds.
		b.AddAnimation(30.0, 750.0, "body", {{0.0, 0.f}, {300.0, 1.f}, {750.0, 2.f}});
		FBXParser parser("walk.fbx");
		std::unique_ptr<CKelmXModel> model = Convert(parser, b);
		ASSERT_TRUE(model);
		ASSERT_EQ(3, model->GetAnimationCount());
		// A piece ends one tick before the next one starts: tick 299 is at 9966.67 ms, truncated
		// to 9966, and the next piece begins at 10000. The last piece keeps its full length and
		// ends at 29966 although the take stops at 25000.
		const uint32_t expected[3][3] = {{0, 0, 9966}, {1, 10000, 19966}, {2, 20000, 29966}};
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_EQ(expected[i][0], model->anims[i].animID);
			EXPECT_EQ(expected[i][1], model->anims[i].timeStart);
			EXPECT_EQ(expected[i][2], model->anims[i].timeEnd);
		}
		EXPECT_EQ("0;1;2;", model->GetStrAnimIds());
	}

	// frame rates that give no time line skip the animation; far keys saturate and pieces stop at 1000
	struct Rate
	{
		double tps;
		double duration;
		int anims;
		const char* line;
	};
	// In the last row 3e8 ticks at 30 per second are 1e7 seconds, or 1e10 ms. That is more than a
	// 32-bit key time can hold, and far more than 1000 pieces of ten seconds can cover.
	for (const Rate& r : {Rate{0.0, 10.0, 0, "an animation without a usable frame rate"}, Rate{-1e300, 10.0, 0, "an animation without a usable frame rate"},
			 Rate{30.0, 3e8, 1000, "cut after 1000 pieces"}})
	{
		FbxSceneBuilder b;
		b.AddMaterial("m");
		b.AddMesh(b.AddNode(b.Root(), "body"), kTriangle, {0, 1, 2});
		b.AddAnimation(r.tps, r.duration, "body", {{0.0, 0.f}, {r.duration, 1.f}});
		FBXParser parser("rate.fbx");
		LogWatch log;
		std::unique_ptr<CKelmXModel> model = Convert(parser, b);
		ASSERT_TRUE(model) << r.tps;
		EXPECT_EQ(r.anims, model->GetAnimationCount()) << r.tps;
		EXPECT_NE(std::string::npos, log.Text().find(r.line)) << r.tps;
		// The last key lies past the largest 32-bit time and must be held at that limit; a wrapped
		// value could turn negative and break the rising order of the keys.
		if (r.anims == 1000)
			EXPECT_EQ(INT32_MAX, model->bones[parser.CreateGetBoneIndex("body")].trans.keyTimes.back());
	}

	// the side file: entries cut every take (read once), axes from the root
	const std::string dir = TempDir("side");
	// The first entry leaves out its speed to show the default of 4, and the unknown element
	// between the entries must be passed over. The axis "-y" is understood, while the capital "Y"
	// is not and leaves that axis at zero.
	WriteFile(dir + "/hero.xml", "<model neck_yaw_axis=\"-y\" neck_pitch_axis=\"Y\"><anim id=\"4\" starttick=\"0\" endtick=\"30\"/>"
								 "<other/><anim id=\"0\" starttick=\"30\" endtick=\"60\" speed=\"2.5\" looptype=\"1\"/></model>");
	FbxSceneBuilder b;
	b.AddMaterial("m");
	b.AddMesh(b.AddNode(b.Root(), "body"), kTriangle, {0, 1, 2});
	// The same two entries are applied to both takes, and the ids repeat in the same order, which
	// gives "4;0;4;0;" below.
	b.AddAnimation(30.0, 60.0, "body", {{0.0, 0.f}, {15.0, 1.f}, {60.0, 2.f}});
	b.AddAnimation(30.0, 60.0, "body", {{0.0, 0.f}, {60.0, 2.f}});
	FBXParser parser(dir + "/hero.fbx");
	std::unique_ptr<CKelmXModel> model = Convert(parser, b);
	ASSERT_TRUE(model);
	ASSERT_EQ(4, model->GetAnimationCount()) << "two entries for each of two takes";
	EXPECT_EQ(4u, model->anims[0].animID);
	EXPECT_FLOAT_EQ(4.f, model->anims[0].moveSpeed);
	EXPECT_EQ(999u, model->anims[0].timeEnd) << "30 ticks as float times 33.333332, truncated";
	EXPECT_EQ(0u, model->anims[1].animID);
	EXPECT_FLOAT_EQ(2.5f, model->anims[1].moveSpeed);
	EXPECT_EQ(1u, model->anims[1].loopType);
	EXPECT_EQ(Vector3(0.f, -1.f, 0.f), model->neck_yaw_axis);
	EXPECT_EQ(Vector3(0.f, 0.f, 0.f), model->neck_pitch_axis);
	EXPECT_EQ("4;0;4;0;", model->GetStrAnimIds());
	// the range of animation 1 (1000..2000 ms) starts at the key at or before its start
	const Bone& body = model->bones[parser.CreateGetBoneIndex("body")];
	// The first take has keys at about 0, 500 and 2000 ms. Nothing lies exactly at 1000, so the
	// range begins with key 1, at 500, to have a value to interpolate from, and ends with key 2.
	EXPECT_EQ(1u, body.trans.animRanges[1].first);
	EXPECT_EQ(2u, body.trans.animRanges[1].second);
	std::filesystem::remove_all(dir);
}

TEST(FbxImport, SideFileThatDoesNotParseLeavesTenSecondPieces)
{
	// XML that does not parse, or nests past the reader's guard, gives no entries; axes stay
	std::string deep;
	for (int i = 0; i < 9000; ++i)
		deep += "<model>";
	// The first text has a valid axis and the deep one a complete entry, so the checks also show
	// that nothing read before the failure is kept. The empty string stands for an empty side
	// file.
	const std::string broken[] = {"<model neck_yaw_axis=\"x\"><anim id=\"4\" starttick=\"0\"", "<model><anim id=\"4\"></model>", "not xml at all",
		deep + "<anim id=\"4\" starttick=\"0\" endtick=\"30\"/>", ""};
	const std::string dir = TempDir("badside");
	for (const std::string& text : broken)
	{
		SCOPED_TRACE(text.substr(0, 40));
		FBXModelInfo info;
		// The reader is tried alone first, then through a whole import, which must go on as if
		// there were no side file.
		EXPECT_FALSE(info.LoadFromBuffer(text.c_str(), (int)text.size()));
		EXPECT_TRUE(info.m_anims.empty());
		EXPECT_EQ(Vector3(0.f, 0.f, 0.f), info.m_neckYawAxis);

		WriteFile(dir + "/hero.xml", text);
		FbxSceneBuilder b;
		b.AddMaterial("m");
		b.AddMesh(b.AddNode(b.Root(), "body"), kTriangle, {0, 1, 2});
		// 60 ticks at 30 per second are two seconds, so cutting by ten seconds gives the single id
		// 0. The id 4 from the broken file would show that part of it was used.
		b.AddAnimation(30.0, 60.0, "body", {{0.0, 0.f}, {60.0, 2.f}});
		FBXParser parser(dir + "/hero.fbx");
		std::unique_ptr<CKelmXModel> model = Convert(parser, b);
		ASSERT_TRUE(model);
		EXPECT_EQ("0;", model->GetStrAnimIds());
	}
	std::filesystem::remove_all(dir);
}

TEST(FbxImport, MaterialNamesGiveFlagsAndSlots)
{
	struct Case
	{
		const char* name;
		int category, order, replaceable;
		bool unlit, noDepth, additive, alphaBlend, noPhysics;
	};
	// Parts of the name between underscores act as flags, some with a number: "c12" sets the
	// category and "l3" the order. The first part counts too, as "u_t" shows. Capital letters do
	// not, so "glass_B" stays plain. A bare "r" means slot 2 and a bare "c" leaves the category at
	// 0, as does the number 12345, which is too long.
	const Case cases[] = {
		{"name_c12_l3_u", 12, 3, -1, true, false, false, false, false},
		{"u_t", 0, 0, -1, true, true, false, false, false},
		{"glass_B", 0, 0, -1, false, false, false, false, false},
		{"leaves_r", 0, 0, 2, false, false, false, false, false},
		{"sky_r7_d_a", 0, 0, 7, false, false, true, false, true},
		{"glass_b_c", 0, 0, -1, false, false, false, true, false},
		{"x_c12345", 0, 0, -1, false, false, false, false, false},
	};
	for (const Case& c : cases)
	{
		FBXMaterial m;
		FBXParser::ParseMaterialByName(c.name, m);
		EXPECT_EQ(c.category, m.categoryId) << c.name;
		EXPECT_EQ(c.order, m.order) << c.name;
		EXPECT_EQ(c.replaceable, m.replaceableTextureId) << c.name;
		EXPECT_EQ(c.unlit, m.unlit) << c.name;
		EXPECT_EQ(c.noDepth, m.noDepthWrite) << c.name;
		EXPECT_EQ(c.additive, m.additive) << c.name;
		EXPECT_EQ(c.alphaBlend, m.alphaBlend) << c.name;
		EXPECT_EQ(c.noPhysics, m.noPhysics) << c.name;
	}

	// textures: found beside the file, shared by path, missing ones warned and white
	const std::string dir = TempDir("tex");
	// The content is no real image; the import only has to find a file by this name.
	WriteFile(dir + "/bark.png", "png");
	FbxSceneBuilder b;
	// A path from another machine, with backslashes and a drive letter. Only its last part can
	// match the file placed beside the model.
	b.AddMaterial("bark_l1", "C:\\art\\bark.png");
	b.AddMaterial("bark2", "/elsewhere/bark.png", 0.5f);
	b.AddMaterial("leaf", "missing.png");
	b.AddMaterial("plain");
	aiNode* n = b.AddNode(b.Root(), "tree");
	for (unsigned int i = 0; i < 4; ++i)
		b.AddMesh(n, kTriangle, {0, 1, 2}, i);
	FBXParser parser(dir + "/tree.fbx");
	LogWatch log;
	std::unique_ptr<CKelmXModel> model = Convert(parser, b);
	ASSERT_TRUE(model);
	// Four materials share three slots: both bark paths lead to the same file, the missing texture
	// takes the white one, and the material without a texture has an empty name.
	ASSERT_EQ(3u, parser.Textures().size());
	EXPECT_EQ(dir + "/bark.png", parser.Textures()[0].fileName);
	EXPECT_EQ("Texture/whitedot.png", parser.Textures()[1].fileName);
	EXPECT_EQ("", parser.Textures()[2].fileName) << "an untextured material after a textured one";
	EXPECT_NE(std::string::npos, log.Text().find("warn: FBX texture " + dir + "/missing.png not exist"));
	EXPECT_FALSE(parser.IsUntextured());
	ASSERT_EQ(4u, model->passes.size());
	// passes sort by order: the l1 pass comes last
	EXPECT_EQ(1, model->passes[3].order);
	// Sorting moved the first material to the end, but its pass still has to refer to slot 0,
	// since texture slots are not reordered with the passes.
	EXPECT_EQ(0u, model->passes[3].tex);
	EXPECT_EQ(0u, model->passes[0].tex) << "same texture path, same slot";
	// The pass now in front is that of "bark2", the only material with an opacity. The value is an
	// index into the transparency list, whose single entry holds the 0.5.
	EXPECT_EQ(0, model->passes[0].opacity);
	ASSERT_EQ(1u, model->transparency.size());
	EXPECT_FLOAT_EQ(0.5f, model->transparency[0].keyValues[0]);
	std::filesystem::remove_all(dir);
}

namespace
{
	std::vector<std::pair<std::string, float>> LinearKeys()
	{
		std::vector<std::pair<std::string, float>> keys;
		// The frame number is padded to three digits, giving "key005" for 5 and "key010" for 10.
		// The values rise by 0.1 per frame, from 0 to 1.
		for (int f = 0; f <= 10; ++f)
			keys.push_back({std::string("TexAnims_key0") + (f < 10 ? "0" : "") + std::to_string(f) + "_t", 0.25f * (float)f / 2.5f});
		return keys;
	}
}

TEST(FbxImport, TextureAnimationKeysAreThinned)
{
	struct Case
	{
		const char* what;
		std::vector<std::pair<std::string, float>> keys; // property key, x value
		std::vector<int32_t> times;
		std::vector<float> values;
	};
	// Frames run at 30 per second, with times truncated: frame 2 is at 66 ms, 3 at 100 and 10 at
	// 333. A key that lies on the line between its neighbours is dropped. In 2, 2, 2, 5 only frame
	// 1 goes, because frame 2 has to hold the value until the jump; without it the texture would
	// slide from the start.
	const Case cases[] = {
		{"one key", {{"$raw.TexAnims_key000_t", 0.5f}}, {0}, {0.5f}},
		{"linear run keeps its ends", LinearKeys(), {0, 333}, {0.f, 1.0f}},
		{"constant then jump", {{"TexAnims_key000_t", 2.f}, {"TexAnims_key001_t", 2.f}, {"TexAnims_key002_t", 2.f}, {"TexAnims_key003_t", 5.f}},
			{0, 66, 100}, {2.f, 2.f, 5.f}},
		{"out of order and repeated frames keep the first", {{"TexAnims_key003_t", 5.f}, {"TexAnims_key000_t", 2.f}, {"$raw.TexAnims_key003_t", 9.f},
			{"TexAnims_key001_t", 2.f}, {"TexAnims_key002_t", 2.f}}, {0, 66, 100}, {2.f, 2.f, 5.f}},
		{"non-digit frames and other letters are ignored", {{"TexAnims_keyx01_t", 3.f}, {"TexAnims_key001_q", 3.f}}, {}, {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		FbxSceneBuilder b;
		const unsigned int m = b.AddMaterial("anim", "");
		for (const auto& k : c.keys)
		{
			float v[3] = {k.second, 0.f, 0.f};
			// The keys are added in the order of the table and not by frame, which is what lets
			// one case test sorting and repeated frames.
			b.Material(m)->AddProperty(v, 3, k.first.c_str(), 0, 0);
		}
		b.AddMesh(b.AddNode(b.Root(), "prop"), kTriangle, {0, 1, 2});
		FBXParser parser("uv.fbx");
		std::unique_ptr<CKelmXModel> model = Convert(parser, b);
		ASSERT_TRUE(model);
		if (c.times.empty())
		{
			EXPECT_TRUE(model->texAnims.empty());
			// A pass refers to its texture animation by index, and -1 says that it has none.
			EXPECT_EQ(-1, model->passes[0].texanim);
			continue;
		}
		ASSERT_EQ(1u, model->texAnims.size());
		const AnimatedVector3& t = model->texAnims[0].trans;
		EXPECT_TRUE(t.isUsed);
		EXPECT_EQ(-2, t.globalSequence);
		EXPECT_EQ(c.times, t.keyTimes);
		ASSERT_EQ(c.values.size(), t.keyValues.size());
		for (size_t i = 0; i < c.values.size(); ++i)
			EXPECT_NEAR(c.values[i], t.keyValues[i].x, 1e-5f);
		// Ranges hold key indices, both ends included, so the last one is the number of keys less
		// one.
		EXPECT_EQ(t.keyTimes.size() - 1, t.animRanges[0].second);
		// Only names ending in "_t" were added, so the rotation track must stay unused.
		EXPECT_FALSE(model->texAnims[0].rot.isUsed);
		// the unanimated prop gets one empty animation and keeps its vertices in place
		EXPECT_EQ(1, model->GetAnimationCount());
		EXPECT_TRUE(model->HasAnimation());
		EXPECT_EQ(255, model->vertices[0].weights[0]);
	}
}

TEST(FbxImport, ParticleParametersAreReadAsDataNeverRun)
{
	struct Case
	{
		const char* what;
		const char* param;
		bool system;
		const char* line;
	};
	// The parameter text is put between braces before it is parsed, as the logged "{} while true
	// do end --}" shows. If it were run, the loop would hang this test and os.exit would end the
	// process, so reaching the checks is part of the proof. Text that fails to parse gives no
	// system, while a readable table with a bad field keeps the system and logs a warning.
	const Case cases[] = {
		{"rate table", "rate={[0]=10}", true, ""},
		{"a loop closing the braces", "} while true do end --", false, "Error parsing: {} while true do end --}."},
		{"a function call", "rate=os.exit(1)", false, "Error parsing: "},
		{"a scalar where a table goes", "rate=5", true, "warning: rate must be table"},
		{"atlas counts out of range", "row=100000,col=3", true, "warning: particle row and col must be 1 to 256"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		FbxSceneBuilder b;
		const unsigned int m = b.AddMaterial("fire", "");
		aiString text(c.param);
		b.Material(m)->AddProperty(&text, "$raw.ps_param", 0, 0);
		b.AddMesh(b.AddNode(b.Root(), "torch"), kTriangle, {0, 1, 2});
		FBXParser parser("ps.fbx");
		LogWatch log;
		std::unique_ptr<CKelmXModel> model = Convert(parser, b);
		ASSERT_TRUE(model);
		EXPECT_EQ(c.system ? 1u : 0u, model->particleSystems.size());
		if (*c.line)
			EXPECT_NE(std::string::npos, log.Text().find(c.line)) << log.Text();
		// Only the first row looks at the fields, to show a value that was given next to the
		// defaults of those that were not.
		if (std::string(c.what) == "rate table")
		{
			const ParticleSystem& ps = *model->particleSystems[0];
			ASSERT_EQ(1u, ps.rate.keyValues.size());
			EXPECT_FLOAT_EQ(10.f, ps.rate.keyValues[0]);
			EXPECT_EQ(0, ps.rate.keyTimes[0]);
			EXPECT_FLOAT_EQ(9.8f, ps.gravity.keyValues[0]);
			EXPECT_FLOAT_EQ(0.5f, ps.mid);
			EXPECT_EQ(0, ps.parent) << "an emitter no node names follows bone 0";
		}
	}
}

TEST(FbxImport, ParticleParameterTablesBecomeTracksAndFields)
{
	struct Case
	{
		const char* param;
		std::vector<int32_t> rateTimes;
		std::vector<float> rateValues;
		uint32_t rateLast; // last key of range 0
		std::vector<int32_t> speedTimes;
		std::vector<float> speedValues;
		bool billboard;
		int emitterType;
		const char* line; // in the log, or "" for no warning
	};
	// Table keys are frames at 30 per second. The first one is moved to time 0 and the later ones
	// keep their place, so frames 10 and 20 give 0 and 666. A list without keys counts from 1:
	// {1,1,1,1,2} puts its change between frame 4 at 133 and frame 5 at 166, and the equal keys
	// between are dropped. A billboard of 0 is still true, as in Lua. The emitter type is case
	// sensitive, so "Sphere" keeps the default 1.
	const Case cases[] = {
		{"rate={[0]=10}", {0}, {10.f}, 0, {}, {}, false, 1, ""},
		{"rate={[10]=5,[20]=6}", {0, 666}, {5.f, 6.f}, 1, {}, {}, false, 1, ""},
		{"speed={1,1,1,1,2}", {}, {}, 0, {0, 133, 166}, {1.f, 1.f, 2.f}, false, 1, ""},
		{"billboard=0, emitterType='Sphere'", {}, {}, 0, {}, {}, true, 1, ""},
		{"emitterType='sphere', color={1,2,3}", {}, {}, 0, {}, {}, false, 2, ""},
		{"rate=5", {}, {}, 0, {}, {}, false, 1, "warning: rate must be table"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.param);
		FbxSceneBuilder b;
		const unsigned int m = b.AddMaterial("fire", "");
		aiString text(c.param);
		b.Material(m)->AddProperty(&text, "$raw.ps_param", 0, 0);
		b.AddMesh(b.AddNode(b.Root(), "torch"), kTriangle, {0, 1, 2});
		FBXParser parser("ps.fbx");
		LogWatch log;
		std::unique_ptr<CKelmXModel> model = Convert(parser, b);
		ASSERT_TRUE(model);
		ASSERT_EQ(1u, model->particleSystems.size());
		const ParticleSystem& ps = *model->particleSystems[0];
		EXPECT_EQ(c.rateTimes, ps.rate.keyTimes);
		EXPECT_EQ(c.rateValues, ps.rate.keyValues);
		// The last key of a range is only compared where keys exist, because at() throws when the
		// track has no range 0.
		if (!c.rateTimes.empty())
			EXPECT_EQ(c.rateLast, ps.rate.animRanges.at(0).second);
		EXPECT_EQ(c.speedTimes, ps.speed.keyTimes);
		EXPECT_EQ(c.speedValues, ps.speed.keyValues);
		if (!c.speedTimes.empty())
			EXPECT_EQ(2u, ps.speed.animRanges.at(0).second);
		EXPECT_EQ(c.billboard, ps.billboard);
		ASSERT_NE(nullptr, ps.GetEmitter());
		EXPECT_EQ(c.emitterType, ps.GetEmitter()->GetEmitterType());
		EXPECT_FLOAT_EQ(9.8f, ps.gravity.keyValues.at(0));
		EXPECT_EQ(1, ps.GetTileCount());
		// each system keeps a random value of its own, and its tracks the model's sequences
		EXPECT_GE(ps.rem, 0.f);
		EXPECT_LE(ps.rem, 1.f);
		// The tracks hold a bare pointer to the model's list of sequence lengths, so it has to be
		// the address in this model, or null when the list is empty.
		for (const AnimatedFloat* t : {&ps.speed, &ps.rate, &ps.gravity, &ps.texRotateSpeed})
			EXPECT_EQ(model->globalSequences.empty() ? nullptr : model->globalSequences.data(), t->globalSequenceLengths);
		const std::string warnings = log.Text();
		if (*c.line)
			EXPECT_NE(std::string::npos, warnings.find(c.line)) << warnings;
		else
			EXPECT_EQ(std::string::npos, warnings.find("warning")) << warnings;
	}
}

TEST(FbxImport, StaticSceneKeepsMeshesAndFirstMeshExtents)
{
	FbxSceneBuilder b;
	b.AddMaterial("stone", "");
	b.AddMaterial("wood", "nowhere/wood.png");
	b.AddMesh(b.Root(), {{0.f, 0.f, 0.f}, {1.f, 2.f, 0.f}, {0.f, 1.f, 3.f}}, {0, 1, 2}, 1);
	// This mesh is far larger than the first one; the header's extents below must not grow to
	// include it.
	b.AddMesh(b.Root(), {{-50.f, 0.f, 0.f}, {100.f, 0.f, 0.f}, {0.f, 100.f, 0.f}}, {0, 1, 2}, 1);
	std::vector<aiVector3D> huge(70000, aiVector3D(0.f, 0.f, 0.f));
	// 70000 vertices cannot all be reached by 16-bit indices, even though the single face here
	// names only three of them.
	b.AddMesh(b.Root(), huge, {0, 1, 69999}, 0);
	FBXParser parser("scene.fbx");
	LogWatch log;
	std::unique_ptr<XFile::Scene> scene(parser.ConvertStaticScene(b.Scene()));
	ASSERT_TRUE(scene);
	ASSERT_EQ(2u, scene->globalMeshes.size()) << "the mesh past 65536 vertices is skipped";
	EXPECT_EQ(Vector3(0.f, 0.f, 0.f), scene->header.minExtent);
	EXPECT_EQ(Vector3(1.f, 2.f, 3.f), scene->header.maxExtent);
	const XFile::Mesh& first = *scene->globalMeshes[0];
	EXPECT_EQ(1u, first.textureCoordSetCount);
	EXPECT_EQ(Vector2(0.f, 0.f), first.textureCoords[0][2]);
	ASSERT_EQ(2u, first.materials.size()) << "material 1 goes to its first mesh, material 0 (unused) to mesh 0";
	EXPECT_EQ("Texture/whitedot.png", first.materials[0].textures[0].fileName);
	EXPECT_EQ("wood", first.materials[1].name);
	// Both meshes use material 1, but it is listed only with the first of them, so the second has
	// no list of its own.
	EXPECT_TRUE(scene->globalMeshes[1]->materials.empty());
	const std::string text = log.Text();
	// The folder "nowhere" is cut off, and the model's path has no folder either, which leaves the
	// bare file name in the warning.
	EXPECT_NE(std::string::npos, text.find("warn: FBX texture wood.png not exist"));
	EXPECT_NE(std::string::npos, text.find("a mesh with more than 65536 vertices is skipped"));

	FBXParser none("empty.fbx");
	FbxSceneBuilder e;
	// A scene without meshes gives no scene, and callers have to be ready for null.
	EXPECT_FALSE(std::unique_ptr<XFile::Scene>(none.ConvertStaticScene(e.Scene())));
}

TEST(FbxImport, SmallOperations)
{
	struct Rgba
	{
		int kind;
		LinearColor colour;
	};
	// The last row's kind 0 matches neither of the two coloured kinds and gives an opaque grey.
	// Only red and alpha are compared.
	for (const Rgba& c : {Rgba{3, {1.f, 0.f, 0.f, 0.f}}, Rgba{2, {0.9f, 0.9f, 0.9f, 0.f}}, Rgba{0, {0.588f, 0.588f, 0.588f, 1.f}}})
	{
		const LinearColor got = FBXParser::GetRGBA(c.kind);
		EXPECT_EQ(c.colour.r, got.r) << c.kind;
		EXPECT_EQ(c.colour.a, got.a) << c.kind;
	}

	// the default material list and texture coordinates of a mesh, twice
	FbxSceneBuilder b;
	// With no parent the mesh belongs to the scene but to no node, which is enough for helpers
	// that take the mesh directly.
	aiMesh* mesh = b.AddMesh(nullptr, kTriangle, {0, 1, 2});
	FBXParser parser("ops.fbx");
	XFile::Mesh target;
	parser.FillMaterialList(*mesh, target);
	// The second call shows that the list is appended to and not replaced, so whoever calls it
	// must do so once per mesh to avoid doubled materials.
	parser.FillMaterialList(*mesh, target);
	ASSERT_EQ(2u, target.materials.size());
	EXPECT_EQ("material1", target.materials[0].name);
	EXPECT_EQ("material1", target.materials[1].name);
	EXPECT_EQ(2u, target.faceMaterials.size());
	FBXParser::FillTextureCoords(*mesh, target);
	FBXParser::ProcessStaticFBXMesh(*mesh, target);
	// Both calls above add a set of coordinates, so together they make two.
	EXPECT_EQ(2u, target.textureCoordSetCount) << "each conversion adds a set";
	EXPECT_EQ(Vector2(0.f, 1.f), target.textureCoords[0][1]);

	// a root bone without a static transform gets the rotation in its upper-left block only
	parser.CreateGetBoneIndex("root");
	parser.MakeAxisY_UP();
	const Matrix4& m = parser.Bones()[0].staticTransform;
	EXPECT_NEAR(1.f, m.m[0][0], 1e-6f);
	// A quarter turn about x keeps the x axis, clears the y diagonal and moves its length to
	// m[1][2]. The absolute value leaves the direction of the turn open.
	EXPECT_NEAR(0.f, m.m[1][1], 1e-6f);
	EXPECT_NEAR(1.f, std::fabs(m.m[1][2]), 1e-6f);
	// The last row must stay 0, 0, 0, 1, since anything else there would move or distort the whole
	// model.
	EXPECT_EQ(1.f, m.m[3][3]);
	EXPECT_EQ(0.f, m.m[3][1]);
	b.Scene(); // the scene takes the mesh and frees it
}

TEST(FbxImport, SceneIndicesOutOfRangeAreDroppedWithOneLine)
{
	struct Case
	{
		const char* what;
		unsigned int meshIndex;     // what the node names before and after mesh 0
		unsigned int materialIndex; // what the mesh names
		int vertices;
		const char* line;
	};
	// In the first row the node names mesh 7 twice and mesh 0 once, so one good mesh leaves 3
	// vertices. In the second all three entries name mesh 0, whose material 4 does not exist, and
	// nothing is left. In the last mesh 0 is named three times and added each time: 9 vertices.
	const Case cases[] = {
		{"node names a mesh past the list", 7, 0, 3, "a node names a mesh out of range; dropped"},
		{"mesh names a material without a pass", 0, 4, 0, "a mesh whose material has no render pass is skipped"},
		{"both in range", 0, 0, 9, ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		FbxSceneBuilder b;
		b.AddMaterial("m");
		aiNode* node = b.AddNode(b.Root(), "prop");
		b.AddMesh(nullptr, kTriangle, {0, 1, 2}, c.materialIndex);
		// The bad index stands on both sides of the good one, so that stopping at the first bad
		// entry, or warning for each of them, would both be noticed.
		b.AttachMesh(node, c.meshIndex);
		b.AttachMesh(node, 0);
		b.AttachMesh(node, c.meshIndex);
		FBXParser parser("indices.fbx");
		LogWatch log;
		std::unique_ptr<CKelmXModel> model = Convert(parser, b);
		ASSERT_TRUE(model);
		EXPECT_EQ(c.vertices, model->GetVertexCount());
		const std::string text = log.Text();
		if (*c.line)
		{
			EXPECT_NE(std::string::npos, text.find(c.line)) << text;
			EXPECT_EQ(text.find(c.line), text.rfind(c.line)) << "one line per file";
		}
		else
			EXPECT_EQ(std::string::npos, text.find("warn:")) << text;
	}
}
