/*
 * Block lists are parsed from table text and built into models, and the tests check the resulting
 * faces, passes, bones and extents. Each Build loads a fresh BlocksParser against the templates
 * TestWorld has made current for the parsers, and keeps that parser so a test can read its face
 * lists beside the model.
 */
#include "tests/blockworld/bmax/BMaxTestWorld.h"

#include "blockworld/bmax/BMaxLayer.h"
#include "blockworld/bmax/BlocksParser.h"
#include "model/gltf/GltfModel.h"

#include <filesystem>

using namespace BMaxTest;

namespace
{
	class BlockList : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const uint32_t solid = BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL;
			m_world.World().RegisterTemplate(5, solid, 0);
			m_world.World().RegisterTemplate(2, solid, 0);
		}
		std::unique_ptr<CKelmXModel> Build(const std::vector<BlockRow>& blocks)
		{
			// A second Build in one test replaces the parser, so GetFacesByTemplate then answers
			// for the latest block list only.
			m_parser = std::make_unique<BlocksParser>();
			m_parser->Load(BlockTable(blocks).c_str());
			return Checked(m_parser->ParseKelmXModel());
		}

		TestWorld m_world;
		std::unique_ptr<BlocksParser> m_parser;
	};

	TEST_F(BlockList, OnePassPerTemplateInIdOrder)
	{
		auto pair = Build({{0, 0, 0, 5, 0}, {1, 0, 0, 5, 0}});
		// Two touching cubes have 12 faces, and the two facing each other are dropped: 12 - 2 =
		// 10.
		EXPECT_EQ(m_parser->GetFacesByTemplate().at(5).size(), 10u);
		ASSERT_EQ(pair->passes.size(), 1u);
		EXPECT_EQ(pair->passes[0].tex, 0u);
		EXPECT_EQ(pair->GetTextureCount(), 1);
		EXPECT_EQ(pair->GetHeader().type, 1u);
		EXPECT_NE(pair->GetRenderMethod(), CKelmXModel::BMAX_MODEL);

		auto two = Build({{0, 0, 0, 5, 0}, {4, 0, 0, 2, 0}});
		ASSERT_EQ(two->passes.size(), 2u);
		EXPECT_EQ(two->passes[0].tex, 0u);
		EXPECT_EQ(two->passes[1].tex, 1u);
		// the first pass holds template 2's block at x = 4
		EXPECT_GE(two->vertices[two->geosets[(size_t)two->passes[0].geoset].GetVertexStart()].pos.x, 4.f);
	}

	TEST_F(BlockList, GlassCellsKeepFacesBesideThemVisible)
	{
		// Only solid neighbours hide a face; kGlass lacks ATT_SOLID, so the block keeps 6 faces
		// instead of 5.
		auto m = Build({{0, 0, 0, 5, 0}, {1, 0, 0, kGlass, 0}});
		EXPECT_EQ(m_parser->GetFacesByTemplate().at(5).size(), 6u);
		EXPECT_EQ(m->passes.size(), 2u); // the solid block's faces, then the glass cell
	}

	TEST_F(BlockList, BlocksKeepTheirCoordinates)
	{
		auto m = Build({{-3, 0, 0, 5, 0}, {-2, 0, 0, 5, 0}, {0, 0, 0, 253, 6, BoneName("tail")}});
		// negative cells are never found as neighbours: both show all six faces
		EXPECT_EQ(m_parser->GetFacesByTemplate().at(5).size(), 12u);
		EXPECT_EQ(m->GetMinExtent().x, -3.f);
		ASSERT_EQ(m->GetBoneCount(), 1);
		EXPECT_EQ(m->bones[0].GetName(), "tail");
		EXPECT_EQ(m->bones[0].parentIndex, -1);
	}

	TEST_F(BlockList, GltfExportBuildsTheModelOfABlockList)
	{
		const std::filesystem::path out = std::filesystem::temp_directory_path() / ("blocks_" + std::to_string(::getpid()) + ".gltf");
		// The export relies on RegisterBMaxLayer: it fails before that call and succeeds between
		// registering and unregistering.
		EXPECT_FALSE(GltfModel::ExportBlocks("{{0,0,0,5,0}}", out.string().c_str()));
		RegisterBMaxLayer();
		EXPECT_TRUE(GltfModel::ExportBlocks("{{0,0,0,5,0},{1,0,0,2,0}}", out.string().c_str()));
		UnregisterBMaxLayer();
		EXPECT_TRUE(std::filesystem::exists(out));
		std::filesystem::remove(out);
	}
}
