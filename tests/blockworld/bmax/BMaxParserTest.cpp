/*
 * Feeds block-max text, and in one test zip bytes, to the parser and checks the result at two
 * stages: the cells, bones, rectangles and scale the parser holds, and the model ParseKelmXModel
 * builds from them. Several tests are tables whose rows are wrapped into a document by Xml or
 * XmlText, read by Parse and compared with the numbers beside them. Each test keeps a TestWorld
 * alive for its whole body. Custom bone states are reached through a static call and outlast the
 * parser that read them; one test adds to them from two threads.
 */
#include "tests/blockworld/bmax/BMaxTestWorld.h"

#include "blockworld/bmax/BMaxAnimGenerator.h"
#include "character/animation/Bone.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

using namespace BMaxTest;

namespace
{
	// GoogleTest builds a new fixture object for each test, so every test has its own world, which
	// is destroyed after the parsers and models local to its body.
	class BMaxReader : public ::testing::Test
	{
	protected:
		TestWorld m_world;
	};

	// Blocks at x 0 and 3 span four cells, so automatic scaling gives 1.0416666 / 4 = 0.26041666.
	// The spellings False and false switch it off and leave 1; FALSE, 0 and a missing attribute
	// keep it on, so the value is not read as a general boolean.
	TEST_F(BMaxReader, AutoScaleOffOnlyForExactFalseWords)
	{
		const struct
		{
			const char* attribute;
			float scale;
		} rows[] = {
			{"auto_scale=\"False\"", 1.f},
			{"auto_scale=\"false\"", 1.f},
			{"auto_scale=\"FALSE\"", 0.26041666f},
			{"auto_scale=\"0\"", 0.26041666f},
			{"", 0.26041666f},
		};
		for (const auto& row : rows)
		{
			auto p = Parse(Xml({{0, 0, 0, kRed, 0}, {3, 0, 0, kRed, 0}}, row.attribute));
			EXPECT_NEAR(p->GetScale(), row.scale, 1e-6f) << row.attribute;
		}
	}

	TEST_F(BMaxReader, PlacesCellsAtTheOriginAndScalesToOneBlock)
	{
		// Cells are moved so that the lowest corner of the bounds becomes (0,0,0): the block at
		// (13,2,5) ends up at (3,0,0). The centre is half the extent in x and z, so four cells by
		// one give 2 and 0.5. The scale is 1.0416666 over the extent, 4 or 1 here, and the second
		// row shows it doubled when one of the blocks is a bone (253): 0.5208333 instead of
		// 0.26041666.
		const struct
		{
			std::vector<BlockRow> blocks;
			Vector3 centre;
			float scale;
		} rows[] = {
			{{{10, 2, 5, kRed, 0}, {11, 2, 5, kRed, 0}, {12, 2, 5, kRed, 0}, {13, 2, 5, kRed, 0}}, Vector3(2, 0, 0.5f), 0.26041666f},
			{{{10, 2, 5, kRed, 0}, {11, 2, 5, kRed, 0}, {12, 2, 5, kRed, 0}, {13, 2, 5, 253, 6}}, Vector3(2, 0, 0.5f), 0.5208333f},
			{{{7, 7, 7, kRed, 0}}, Vector3(0.5f, 0, 0.5f), 1.0416666f},
			// the ignored template and unknown ones leave no cell and take no part in the bounds
			{{{7, 7, 7, kRed, 0}, {100, 0, 0, 90, 0}, {-50, 0, 0, 4000, 0}}, Vector3(0.5f, 0, 0.5f), 1.0416666f},
		};
		for (const auto& row : rows)
		{
			auto p = Parse(Xml(row.blocks));
			EXPECT_EQ(p->GetCenterPos().x, row.centre.x);
			EXPECT_EQ(p->GetCenterPos().z, row.centre.z);
			EXPECT_NEAR(p->GetScale(), row.scale, 1e-6f);
			EXPECT_NE(p->GetBMaxNode(0, 0, 0), nullptr);
			EXPECT_EQ(p->GetBMaxNode(0, 1, 0), nullptr);
			Checked(p->ParseKelmXModel());
		}
		auto p = Parse(Xml(rows[0].blocks));
		// Four blocks fill x 0 to 3, and a lookup just outside the bounds answers null.
		EXPECT_EQ(p->GetNodes().size(), 4u);
		EXPECT_NE(p->GetBMaxNode(3, 0, 0), nullptr);
		EXPECT_EQ(p->GetBMaxNode(-1, 0, 0), nullptr);
	}

	TEST_F(BMaxReader, CellKindsFollowTemplateFlags)
	{
		// Not being solid does not remove a cell: the glass and the plant still have one that
		// carries a template id.
		auto p = Parse(Xml({{0, 0, 0, kRed, 0}, {1, 0, 0, kGlass, 0}, {2, 0, 0, kPlant, 0}}));
		EXPECT_TRUE(p->GetBMaxNode(0, 0, 0)->isSolid());
		EXPECT_EQ(p->GetBMaxNode(1, 0, 0)->templateId, kGlass);
		EXPECT_FALSE(p->GetBMaxNode(1, 0, 0)->isSolid());
		EXPECT_EQ(p->GetBMaxNode(2, 0, 0)->templateId, 118);
		EXPECT_FALSE(p->GetBMaxNode(2, 0, 0)->isSolid());
		// the red block shows its face toward the glass: five faces, top to back
		BMaxNode* red = p->GetBMaxNode(0, 0, 0);
		for (int f = 0; f < 6; ++f)
			EXPECT_NE(red->GetFaceState(f), 0) << f;
	}

	TEST_F(BMaxReader, ModelBlockTransformFromAttr)
	{
		// Of these four blocks only the first two become cells: the third has an empty filename
		// and the fourth has none.
		auto p = Parse(Xml({{0, 0, 0, 254, 0, "{attr={filename=\"m.x\",scale=2,facing=1.5707964,offsetX=1.0416666}}"},
							{1, 0, 0, 254, 0, "{attr={filename=\"n.x\"}}"},
							{2, 0, 0, 254, 0, "{attr={filename=\"\"}}"},
							{3, 0, 0, 254, 0, "{attr={scale=2}}"}}));
		auto* turned = dynamic_cast<BMaxBlockModelNode*>(p->GetBMaxNode(0, 0, 0));
		ASSERT_NE(turned, nullptr);
		ASSERT_TRUE(turned->HasTransform());
		const Matrix4 m = turned->GetTransform();
		// The turn moves the scaled vector from x onto z with length 2, so the 1 left in x is the
		// offset alone. An offsetX of 1.0416666, the size of one block, comes out as one cell.
		const Vector3 x = Vector3(1, 0, 0) * m;
		EXPECT_NEAR(x.x, 1.f, 1e-4f); // (1,0,0) scaled to 2 and turned a quarter to -z, plus one cell
		EXPECT_NEAR(std::fabs(x.z), 2.f, 1e-4f);
		EXPECT_NEAR(m._41, 1.f, 1e-5f);
		auto* plain = dynamic_cast<BMaxBlockModelNode*>(p->GetBMaxNode(1, 0, 0));
		ASSERT_NE(plain, nullptr);
		// A file name alone, without scale, facing or offset, leaves the cell without a transform.
		EXPECT_FALSE(plain->HasTransform());
		EXPECT_EQ(p->GetNodes().size(), 2u);
	}

	TEST_F(BMaxReader, BoneNamesFromExtraTablesCountRepeats)
	{
		// The first use keeps the given name; later ones get 1, 2 and so on in the order of the
		// block list.
		auto p = Parse(Xml({{0, 0, 0, 253, 6, BoneName("arm")}, {2, 0, 0, 253, 6, BoneName("arm")}, {4, 0, 0, 253, 6, BoneName("arm")}}));
		ASSERT_EQ(p->GetBones().size(), 3u);
		EXPECT_EQ(p->GetBones()[0]->GetBone()->GetName(), "arm");
		EXPECT_EQ(p->GetBones()[1]->GetBone()->GetName(), "arm1");
		EXPECT_EQ(p->GetBones()[2]->GetBone()->GetName(), "arm2");
	}

	TEST_F(BMaxReader, ZipHoldingTheTextReadsAsTheText)
	{
		const std::string dir = std::string(KELM_BMAX_FIXTURES);
		for (const char* name : {"slab.bmax", "slab_zip.bmax"})
		{
			FILE* f = std::fopen((dir + "/" + name).c_str(), "rb");
			ASSERT_NE(f, nullptr) << name;
			std::string bytes;
			char buf[4096];
			size_t n;
			// Bytes are appended by count, because zip data can hold zero bytes that would end a C
			// string.
			while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
				bytes.append(buf, n);
			std::fclose(f);
			auto p = Parse(bytes);
			EXPECT_TRUE(p->IsBlockTemplate()) << name;
			EXPECT_EQ(p->GetNodes().size(), 16u) << name;
			EXPECT_EQ(p->GetRectangles().size(), 6u) << name;
		}
	}

	// ---- cells and bones ----------------------------------------------------------

	uint32_t Shade(uint32_t c, int keep)
	{
		// Scales red, green and blue by keep/255 and leaves alpha alone. The integer division
		// rounds down, and the tests compare for equality: a channel of 128 kept at 210 gives
		// 26880 / 255 = 105.
		return (c & 0xFF000000u) | ((((c >> 16) & 0xFF) * keep / 255) << 16) | ((((c >> 8) & 0xFF) * keep / 255) << 8) | ((c & 0xFF) * keep / 255);
	}

	TEST_F(BMaxReader, AmbientOcclusionDarkensTopVerticesOnTheEdge)
	{
		// a neighbour above the +x edge of the top face darkens that edge's two vertices
		auto p = Parse(Xml({{0, 0, 0, kRed, 0}, {1, 1, 0, kRed, 0}}), false);
		BlockModel* m = p->GetBMaxNode(0, 0, 0)->GetBlockModel();
		ASSERT_NE(m, nullptr);
		int darkened = 0;
		// The first four vertices belong to the top face. A vertex either has the full template
		// colour or must match the 210 shade exactly, so the count of two also proves that the
		// other two are untouched.
		for (int v = 0; v < 4; ++v)
		{
			const BlockVertexCompressed& vx = m->GetVertices()[v];
			if (vx.color2 != kRedColor)
			{
				EXPECT_EQ(vx.color2, Shade(kRedColor, 210));
				// Positions are relative to the model's centre and still in cells: the blocks span
				// x 0 to 2, the centre is 1, and the edge at x = 1 lands at 0.
				EXPECT_EQ(vx.position[0], 1.f - p->GetCenterPos().x); // on the +x edge
				++darkened;
			}
		}
		EXPECT_EQ(darkened, 2);
		// two bits on one vertex: 165/255; template 50 is never darkened
		auto two = Parse(Xml({{0, 0, 0, kRed, 0}, {1, 1, 0, kRed, 0}, {0, 1, 1, kRed, 0}}), false);
		// The third block stands above the +z edge, so the vertex shared by the +x and +z edges
		// has two neighbours. Each takes 45 from 255: 210 for one, 165 for both.
		bool found165 = false;
		for (int v = 0; v < 4; ++v)
			found165 |= two->GetBMaxNode(0, 0, 0)->GetBlockModel()->GetVertices()[v].color2 == Shade(kRedColor, 165);
		EXPECT_TRUE(found165);
		auto plain = Parse(Xml({{0, 0, 0, kPlain50, 0}, {1, 1, 0, kPlain50, 0}}), false);
		// The neighbour is only diagonal and covers no face, so all six faces remain with four
		// vertices each, 24 in all.
		for (int v = 0; v < 24; ++v)
			EXPECT_EQ(plain->GetBMaxNode(0, 0, 0)->GetBlockModel()->GetVertices()[v].color2, kRedColor);
	}

	// The data value holds a direction plus a level in steps of 256: 6 + 512 is direction 6 at
	// level 2. GetBones keeps the order of the block list, so a parentIndex can be read against
	// the rows.
	TEST_F(BMaxReader, BoneParentsByWalkAndLevel)
	{
		// data 4: pointing +y; the upper one walks down to the lower one
		auto p = Parse(Xml({{0, 0, 0, 253, 4}, {0, 3, 0, 253, 4}}));
		EXPECT_EQ(p->GetBones()[1]->GetBone()->parentIndex, 0);
		EXPECT_EQ(p->GetBones()[0]->GetBone()->parentIndex, -1);
		// searches toward each other: only the one searching toward -x takes the other
		auto q = Parse(Xml({{0, 0, 0, 253, 1}, {3, 0, 0, 253, 0}}));
		EXPECT_EQ(q->GetBones()[0]->GetBone()->parentIndex, -1);
		EXPECT_EQ(q->GetBones()[1]->GetBone()->parentIndex, 0);
		// no direction: the nearest bone of a higher level
		auto r = Parse(Xml({{0, 0, 0, 253, 6}, {9, 0, 0, 253, 6 + 512}, {3, 0, 0, 253, 6 + 256}}));
		// Bone 0 has two candidates of a higher level: index 1 at x 9 and index 2 at x 3. Distance
		// decides, not the greater level, so it takes index 2, which itself can only take index 1.
		EXPECT_EQ(r->GetBones()[0]->GetBone()->parentIndex, 2);
		EXPECT_EQ(r->GetBones()[2]->GetBone()->parentIndex, 1);
	}

	TEST_F(BMaxReader, AutomaticBoneNames)
	{
		// root with two children; A below the root in z; chain root-A-B-C
		auto chain = Parse(Xml({{0, 0, 1, 253, 6 + 512},
								{0, 0, 0, 253, 6 + 256},
								{0, 1, 0, 253, 4 + 256},
								{0, 2, 0, 253, 4 + 256},
								{0, 0, 3, 253, 6 + 256}}));
		// the root (level 2) has two children: bone 1 (z 0 < 1) and bone 4 (z 3 > 1)
		const auto& bones = chain->GetBones();
		// The number after p is the depth below the root. The side is chosen at the fork by
		// comparing z with the root's and is passed down to the descendants. Bone 3 ends a chain
		// of three and gets _IK; bone 4 is also a leaf but hangs directly from the root and gets
		// none.
		EXPECT_EQ(bones[0]->GetBone()->GetName(), "bone_p0");
		EXPECT_EQ(bones[1]->GetBone()->GetName(), "bone_right_p1");
		EXPECT_EQ(bones[2]->GetBone()->GetName(), "bone_right_p2");
		EXPECT_EQ(bones[3]->GetBone()->GetName(), "bone_right_p3_IK");
		EXPECT_EQ(bones[4]->GetBone()->GetName(), "bone_left_p1");
		// Both bones have level 0 and no direction, so neither finds a parent and both would be
		// bone_p0. A repeated automatic name gets an underscore before its number, unlike a
		// repeated given name, which becomes arm1.
		auto two = Parse(Xml({{0, 0, 0, 253, 6}, {5, 0, 0, 253, 6}}));
		EXPECT_EQ(two->GetBones()[0]->GetBone()->GetName(), "bone_p0");
		EXPECT_EQ(two->GetBones()[1]->GetBone()->GetName(), "bone_p0_1");
	}

	TEST_F(BMaxReader, BoneColourAndSkin)
	{
		// a bone beside a solid unbound red block takes red; alone it is white
		auto p = Parse(Xml({{0, 0, 0, 253, 6}, {1, 0, 0, kRed, 0}, {2, 0, 0, kBlue, 0}, {9, 0, 0, kBlue, 0}}));
		EXPECT_EQ(p->GetBones()[0]->GetColor(), kRedColor);
		// Binding does not depend on colour: the blue block at x 2 joins the same bone as the red
		// one it touches.
		EXPECT_EQ(p->GetBMaxNode(1, 0, 0)->GetBoneIndex(), 0);
		EXPECT_EQ(p->GetBMaxNode(2, 0, 0)->GetBoneIndex(), 0); // spread from its bound neighbour
		EXPECT_EQ(p->GetBMaxNode(9, 0, 0)->GetBoneIndex(), -1); // reached by no bone
		// Only the bone at x 1 touches the red block. The other two search toward -x, so the
		// colour has to reach them along the chain.
		auto chain = Parse(Xml({{0, 0, 0, kRed, 0}, {1, 0, 0, 253, 0}, {2, 0, 0, 253, 0}, {3, 0, 0, 253, 0}}));
		EXPECT_EQ(chain->GetBones()[0]->GetColor(), kRedColor);
		EXPECT_EQ(chain->GetBones()[2]->GetColor(), kRedColor);
		auto alone = Parse(Xml({{0, 0, 0, 253, 6}}));
		EXPECT_EQ(alone->GetBones()[0]->GetColor(), 0xFFFFFFFFu);
		auto m = Checked(p->ParseKelmXModel());
		EXPECT_EQ(m->GetBoneCount(), 1);
	}

	// ---- animations -------------------------------------------------------------------

	TEST_F(BMaxReader, ModelWithoutBonesKeepsThreeAnimationsButTheModelNone)
	{
		// The parser lists its animations even for a single block, but the model drops them when
		// there is no bone to move.
		auto p = Parse(Xml({{0, 0, 0, kRed, 0}}));
		ASSERT_EQ(p->GetAnimationsCount(), 3);
		EXPECT_EQ(p->Animations()[0].animID, 0u);
		EXPECT_EQ(p->Animations()[1].animID, 4u);
		EXPECT_EQ(p->Animations()[1].timeStart, 4000u);
		EXPECT_EQ(p->Animations()[1].timeEnd, 5000u);
		EXPECT_EQ(p->Animations()[1].moveSpeed, 4.f);
		EXPECT_EQ(p->Animations()[2].animID, 135u);
		auto m = Checked(p->ParseKelmXModel());
		EXPECT_EQ(m->GetAnimationCount(), 0);
		EXPECT_FALSE(m->HasAnimation());
		// Without bones each vertex still carries a full binding: weight 255 on index 0.
		for (const ModelVertex& v : m->vertices)
		{
			EXPECT_EQ(v.bones[0], 0);
			EXPECT_EQ(v.weights[0], 255);
		}
	}

	TEST_F(BMaxReader, GeneratedKeysAndSigns)
	{
		const struct
		{
			const char* name;
			int data;
			const char* attr;
			float sign;
		} rows[] = {
			{"wing", 0, "{bx=0,by=0,bz=10}", -1.f}, // bz above the middle: left
			{"wing", 0, "{bx=0,by=0,bz=0}", 1.f},
			{"wheel", 0, "{bx=0,by=0,bz=5}", -1.f}, // axis +x: z = 0
			{"wheel", 2, "{bx=0,by=0,bz=5}", 1.f},  // axis +z
		};
		std::vector<BlockRow> blocks;
		int x = 0;
		// The bones stand at x 3, 6, 9 and 12 in row order, so row i, parser bone i and model bone
		// i are the same one below.
		for (const auto& row : rows)
			blocks.push_back({x += 3, 0, 0, 253, row.data, BoneName(row.name, row.attr)});
		auto p = Parse(Xml(blocks));
		auto m = Checked(p->ParseKelmXModel());
		ASSERT_EQ(m->GetBoneCount(), 4);
		for (size_t i = 0; i < 4; ++i)
		{
			const Bone& b = m->bones[i];
			// Animation 4 runs from 4000 to 5000, and the built-in motions put keys at its start,
			// middle and end.
			ASSERT_EQ(b.rot.keyValues.size(), 3u) << i;
			EXPECT_EQ(b.rot.keyTimes[0], 4000);
			EXPECT_EQ(b.rot.keyTimes[1], 4500);
			EXPECT_EQ(b.rot.keyTimes[2], 5000);
			ASSERT_EQ(b.rot.animRanges.size(), 2u); // animation 0, then 4; none for 135
			// The range holds key indices with both ends included, so 0 to 2 covers all three
			// keys.
			EXPECT_EQ(b.rot.animRanges[1].first, 0u);
			EXPECT_EQ(b.rot.animRanges[1].second, 2u);
			// Turn of the middle key in radians before the sign: the left wing gets -0.942 * -1 =
			// 0.942, the +x wheel 3.14 * -1 = -3.14. The axes lie along x or z, so a wrong sign
			// flips one of the two components compared.
			const float builtIn = std::string(rows[i].name) == "wheel" ? 3.14f : -0.942f;
			const Quaternion expected(Radian(builtIn * rows[i].sign), p->GetBones()[i]->GetAxis());
			EXPECT_NEAR(b.rot.keyValues[1].x, expected.x, 1e-5f) << i;
			EXPECT_NEAR(b.rot.keyValues[1].z, expected.z, 1e-5f) << i;
		}
		EXPECT_EQ(m->GetAnimationCount(), 3);
	}

	TEST_F(BMaxReader, NameTextSplitsIntoNameAndType)
	{
		// A bar starts a custom state and a dash starts the type. With a dash alone the name stops
		// at the dash; with a bar it runs up to the bar, dash included. The type is everything
		// after the dash, state text included, or default when there is no dash.
		const struct
		{
			const char* text;
			const char* name;
			const char* type;
		} rows[] = {
			{"leg-biped", "leg", "biped"},
			{"tail|{{4,{{0,0.5},{0.5,0.25},{1,0.5}}}}", "tail", "default"},
			{"leg-biped|{{4,{{0,0.25}}}}", "leg-biped", "biped|{{4,{{0,0.25}}}}"},
		};
		for (const auto& row : rows)
		{
			auto p = Parse(Xml({{0, 0, 0, 253, 6, BoneName(row.text)}}));
			BMaxAnimGenerator* g = p->GetAnimGenerator();
			ASSERT_EQ(g->GetBones().size(), 1u) << row.text;
			EXPECT_EQ(g->GetBones().begin()->first.first, row.name);
			EXPECT_EQ(g->GetBones().begin()->first.second, row.type);
		}
		BMaxAnimGenerator::BoneState state;
		// The parser that read the tail row has gone out of scope by now, so the state must be
		// kept outside any single parser.
		ASSERT_TRUE(BMaxAnimGenerator::GetBoneState("tail", "default", 4, &state));
		ASSERT_EQ(state.size(), 3u);
		// The text writes a key as time, value, but the pair holds the value first: {0.5,0.25}
		// becomes (0.25, 0.5).
		EXPECT_EQ(state[0], std::make_pair(0.5f, 0.f));
		EXPECT_EQ(state[1], std::make_pair(0.25f, 0.5f));
		// a custom state without keys leaves the bone at rest and the model valid
		auto rest = Parse(Xml({{0, 0, 0, 253, 6, BoneName("still|{{4,{}}}")}}));
		auto m = Checked(rest->ParseKelmXModel());
		EXPECT_FALSE(m->bones[0].rot.isUsed);
	}
}

#include <thread>

namespace
{
	TEST(BMaxThreads, BoneStatesParsedOnTwoThreadsAtOnce)
	{
		TestWorld world;
		auto parseMany = [](int seed) {
			for (int i = 0; i < 40; ++i)
			{
				// Each round has a name no other round uses, so both threads keep adding states
				// while they look up the built-in ones for wing and wheel.
				const std::string own = "spin" + std::to_string(seed) + "_" + std::to_string(i) + "|{{4,{{0,0.5},{1,0.25}}}}";
				auto p = Parse(Xml({{0, 0, 0, 253, 0, BoneName(own)}, {3, 0, 0, 253, 0, BoneName("wing", "{bx=0,by=0,bz=" + std::to_string(i) + "}")},
									{0, 0, 3, 253, 2, BoneName("wheel")}}));
				// The caller owns the returned model.
				std::unique_ptr<CKelmXModel> m(p->ParseKelmXModel());
				EXPECT_TRUE(m->Validate("threads"));
				EXPECT_EQ(m->bones[0].rot.keyValues.size(), 2u);
			}
		};
		std::thread loader(parseMany, 1);
		parseMany(2);
		// The join ensures that the loader's last state, from round 39, exists before it is looked
		// up. A std::thread destroyed while still joinable would end the program.
		loader.join();
		BMaxAnimGenerator::BoneState state;
		EXPECT_TRUE(BMaxAnimGenerator::GetBoneState("spin1_39", "default", 4, &state));
		EXPECT_TRUE(BMaxAnimGenerator::GetBoneState("spin2_39", "default", 4, &state));
	}
}

namespace
{
	/** The cells a parser holds, as sorted (x, y, z, template, data) rows. */
	std::vector<std::array<int, 5>> Cells(const BMaxParser& parser)
	{
		std::vector<std::array<int, 5>> cells;
		for (const auto& entry : parser.GetNodes())
		{
			const BMaxNode& n = *entry.second;
			cells.push_back({n.x, n.y, n.z, n.templateId, n.blockData});
		}
		// Sorting makes two lists comparable whatever order the parser's container yields its
		// cells in.
		std::sort(cells.begin(), cells.end());
		return cells;
	}

	TEST_F(BMaxReader, WrittenListsReadAsTheGeneralTableReaderReadsThem)
	{
		// The second text of each row holds a number form the direct list reading leaves to the
		// general table reader; both must give the same cells, scale and faces.
		const struct
		{
			// The rows cover spaces and line breaks, a trailing comma, missing and surplus fields,
			// empty tables, negative zero, very large coordinates, text after the list and a list
			// that is never closed.
			const char* plain;
			const char* general;
		} rows[] = {
			{"{ {-3, 0,2,10,0} ,\n{4,1,-2,11,0},}", "{{-3.0,0,2,10,0},{4,1,-2,11,0}}"},
			{"{{1,2,3,10},{0,0,0,11,0,7}}", "{{1,2,3,10.0},{0,0,0,11,0,7}}"},
			{"{{999999999,0,0,10,0},{0,-999999999,0,10,0}}", "{{999999999.0,0,0,10,0},{0,-999999999,0,10,0}}"},
			{"{{1000000000,0,0,10,0}}", "{{1e9,0,0,10,0}}"},
			{"{{},{0,0,0,10,0},{0,-0,1,10,-0}}", "{{},{0,0,0,10.0,0},{0,-0,1,10,-0}}"},
			{"{{0,0,0,10,0}};", "{{0,0,0,10,0.0}};"},
			{"{{0,0,0,10,0},{1,0,0,10,0,{}}}", "{{0,0,0,10,0},{1,0,0,10,0.0,{}}}"},
			{"{{0,0,0,10,0}", "{{0,0,0,10,0.0}"},
			{"{{0,0,0,10,0}} x", "{{0,0,0,10,0.0}} x"},
		};
		for (const auto& row : rows)
		{
			auto plain = Parse(XmlText(row.plain));
			auto general = Parse(XmlText(row.general));
			EXPECT_EQ(Cells(*plain), Cells(*general)) << row.plain;
			EXPECT_EQ(plain->GetScale(), general->GetScale()) << row.plain;
			EXPECT_EQ(plain->GetRectangles().size(), general->GetRectangles().size()) << row.plain;
		}
		// Equality alone would also hold if both readings came out empty, so the first row must
		// give its two cells. The unclosed list in row 7 must give none, not the cell read before
		// the text ran out.
		EXPECT_EQ(2u, Cells(*Parse(XmlText(rows[0].plain))).size());
		EXPECT_TRUE(Cells(*Parse(XmlText(rows[7].plain))).empty());
	}

	TEST_F(BMaxReader, CellsAndRectanglesKeptByACallerOutliveTheirParser)
	{
		// Cells and rectangles share large blocks of memory with the rest of their parse; one
		// a caller keeps stays whole through coarser levels and the parser's end.
		std::vector<BlockRow> blocks;
		// 1728 cells whose colour alternates in x and y but stays the same along z. Cell (3,4,5)
		// has an odd x + y and is therefore red, which is checked after the parser has gone.
		for (int x = 0; x < 12; ++x)
			for (int y = 0; y < 12; ++y)
				for (int z = 0; z < 12; ++z)
					blocks.push_back({x, y, z, (x + y) % 2 ? kRed : kBlue, 0});
		// Declared outside the parser's block, so these references are the ones still held when it
		// ends.
		ref_ptr<BMaxNode> cell;
		ref_ptr<BMaxRectangle> rect;
		uint32_t rectFace = 0;
		BlockVertexCompressed corner = {};
		{
			auto p = Parse(Xml(blocks));
			cell = p->GetBMaxNode(3, 4, 5);
			ASSERT_TRUE(cell);
			ASSERT_FALSE(p->GetRectangles().empty());
			rect = p->GetRectangles().front();
			rectFace = rect->GetFace();
			corner = rect->GetVertices()[2];
			// The budgets shrink and then grow again, so the parser has to rebuild its levels
			// while the two references are held.
			for (uint32_t budget : {2000u, 200u, 20u, 2000u})
				Checked(p->ParseKelmXModel(budget));
			// Shows that a coarser level was really built; without one the checks below would not
			// cover that case.
			EXPECT_GT(p->GetDetailLevel(), 0);
		}
		EXPECT_EQ(cell->x, 3);
		EXPECT_EQ(cell->y, 4);
		EXPECT_EQ(cell->z, 5);
		EXPECT_EQ(cell->GetColor(), kRedColor);
		EXPECT_EQ(rect->GetFace(), rectFace);
		EXPECT_EQ(0, std::memcmp(&rect->GetVertices()[2], &corner, sizeof corner));
	}

	TEST_F(BMaxReader, PlainListsAreReadFromTheElementTheDocumentHolds)
	{
		// A written list is read apart from the rest of the document; the text that looks like
		// the first list element may sit in a comment, an attribute or a deeper element.
		typedef std::vector<std::array<int, 5>> CellRows;
		const struct
		{
			// Decoy lists use template 10 and the real ones 11, so the colour of the cells tells
			// which text was read. A list inside a deeper element is not the document's list and
			// gives no cells, yet the document still counts as a block template.
			const char* name;
			std::string text;
			CellRows cells;
			float scale; // 0: not checked
		} rows[] = {
			{"comment first",
				"<ke:blocktemplate><!-- <ke:blocks>{{0,0,0,10,0}}</ke:blocks> --><ke:blocks>{{0,0,0,11,0},{0,1,0,11,0}}</ke:blocks></ke:blocktemplate>",
				{{0, 0, 0, kBlue, 0}, {0, 1, 0, kBlue, 0}}, 0.f},
			{"attribute first", "<ke:blocktemplate a='<ke:blocks>{{0,0,0,10,0}}</ke:blocks>'><ke:blocks>{{3,0,0,11,0}}</ke:blocks></ke:blocktemplate>",
				{{0, 0, 0, kBlue, 0}}, 0.f},
			{"deeper element", "<ke:blocktemplate><x><ke:blocks>{{0,0,0,10,0}}</ke:blocks></x></ke:blocktemplate>", {}, 0.f},
			{"element after the list", "<ke:blocktemplate><ke:blocks>{{0,0,0,10,0}}<y/></ke:blocks></ke:blocktemplate>", {{0, 0, 0, kRed, 0}}, 0.f},
			{"root attributes", "<ke:blocktemplate auto_scale=\"false\" n=\"kelm:plain-block-list\">\r\n<ke:blocks>\r\n {{0, 0,0,10,0} ,\r\n\t{1,0,0,10,0}};\r\n</ke:blocks></ke:blocktemplate>",
				{{0, 0, 0, kRed, 0}, {1, 0, 0, kRed, 0}}, 1.f},
		};
		for (const auto& row : rows)
		{
			auto p = Parse(row.text);
			EXPECT_TRUE(p->IsBlockTemplate()) << row.name;
			EXPECT_EQ(Cells(*p), row.cells) << row.name;
			if (row.scale > 0.f)
				EXPECT_EQ(p->GetScale(), row.scale) << row.name;
		}
	}
}
