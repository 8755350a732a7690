// A tile's drawing on llvmpipe: the layer table through a recording draw target (the
// effect file's and the device's calls), fog and shadow passes, device passes, and the
// tile's own vertex buffer.
#include "tests/scene/SceneAppFrameFixture.h"

#include "app/TerrainSettings.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/DetailTextureFactory.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"
#include "scene/graph/SceneObject.h"
#include "terrain/GlobalTerrain.h"
#include "terrain/TerrainLattice.h"
#include "terrain/tile/GeoMipmapIndicesGroup.h"
#include "terrain/tile/Terrain.h"
#include "terrain/tile/TerrainBlock.h"
#include "terrain/tile/TerrainDrawTarget.h"
#include "terrain/tile/TerrainView.h"
#include "util/Logger.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace KelmTerrain;

namespace
{
	/** One draw as the effect and device saw it: the booleans, blending, the slots set since
	* the previous draw, and the triangles. */
	struct Draw
	{
		bool b10 = false, b11 = false, b12 = false, blend = false;
		std::vector<int> slots;
		uint32_t start = 0, count = 0;
		int pass = -1;
	};

	class RecordingTarget final : public ITerrainDrawTarget
	{
	public:
		bool HasEffect() override { return true; }
		int GetMaxSimultaneousTextures() override { return maxTextures; }
		int GetTechniqueCategory() override { return category; }
		bool Begin() override
		{
			calls += "begin;";
			return true;
		}
		bool BeginPass(int pass) override
		{
			calls += "pass" + std::to_string(pass) + ";";
			m_pass = pass;
			return true;
		}
		void CommitChanges() override {}
		void EndPass(bool) override { calls += "endpass;"; }
		void End(bool) override { calls += "end;"; }
		void SetVector3(const char* name, float, float, float) override { calls += std::string(name) + ";"; }
		void SetBoolean(int index, bool value) override { m_bools[index] = value; }
		void SetTexture(int slot, KelmEngine::GLTexture2D*) override { m_slots.push_back(slot); }
		void EnableAlphaBlending(bool enable) override { m_blend = enable; }
		void SetStreamSource(uint32_t, uint32_t stride) override { this->stride = stride; }
		void DrawTriangles(uint32_t start, uint32_t count) override
		{
			Draw d;
			d.b10 = m_bools[10];
			d.b11 = m_bools[11];
			d.b12 = m_bools[12];
			d.blend = m_blend;
			d.slots = m_slots;
			d.start = start;
			d.count = count;
			d.pass = m_pass;
			m_slots.clear();
			draws.push_back(d);
		}
		KelmEngine::GLTexture2D* GetDefaultTexture() override { return nullptr; }

		int maxTextures = 8;
		int category = 0;
		uint32_t stride = 0;
		std::string calls;
		std::vector<Draw> draws;

	private:
		bool m_bools[16] = {};
		bool m_blend = false;
		int m_pass = -1;
		std::vector<int> m_slots;
	};

	/** a small RGB texture of one colour */
	std::unique_ptr<Texture> Solid(uint8_t r, uint8_t g, uint8_t b)
	{
		std::vector<uint8_t> px;
		for (int i = 0; i < 4; ++i)
			px.insert(px.end(), { r, g, b });
		return std::make_unique<Texture>(px.data(), 2, 2, 2, 0, false, false, false);
	}

	class TerrainDrawGLTest : public KelmEngine::SceneAppFrameTest
	{
	protected:
		const char* TempDirName() const override { return "terrain_draw_gl"; }
		void SetUp() override
		{
			SceneAppFrameTest::SetUp();
			ITerrainDrawTarget::Set(&target);
			TerrainView::Current() = TerrainView();
			TerrainView::Current().eye = KelmEngine::Vector3(8.f, 100.f, 8.f);
			Settings::GetInstance().SetUseNormals(true);
		}
		void TearDown() override
		{
			ITerrainDrawTarget::Set(nullptr);
			TerrainView::Current() = TerrainView();
			Settings::GetInstance().SetUseNormals(false);
			SceneAppFrameTest::TearDown();
		}

		/** a flat 17 x 17 tile of one texture cell with a common texture and n detail layers */
		void MakeTile(Terrain& tile, int layers)
		{
			std::vector<float> h(17 * 17, 0.f);
			tile.SetMaximumVisibleBlockSize(4);
			tile.SetAllElevations(h.data(), 17, 17, 16.f, 1.f);
			tile.AllocateTextureCells(1, 1);
			tile.SetCommonTexture(common.release());
			for (int i = 0; i < layers; ++i)
			{
				details.push_back(Solid(static_cast<uint8_t>(40 * i), 0, 0));
				tile.GetTextureCell(0)->AddDetail(new DetailTexture(details.back().get(), static_cast<uint8_t>(255)));
			}
		}

		RecordingTarget target;
		std::unique_ptr<Texture> common = Solid(0, 255, 0);
		std::vector<std::unique_ptr<Texture>> details;
	};
}

TEST_F(TerrainDrawGLTest, CommonTextureWithoutLayersIsOneOpaqueDraw)
{
	Terrain tile;
	MakeTile(tile, 0);
	tile.ModelViewMatrixChanged();
	ASSERT_TRUE(tile.GetBuffer().HasData());
	EXPECT_EQ(tile.GetBuffer().GetTriangleCount(), 32);
	tile.Render();
	EXPECT_EQ(target.stride, 40u);
	ASSERT_EQ(target.draws.size(), 1u);
	const Draw& d = target.draws[0];
	EXPECT_TRUE(d.b10);
	EXPECT_FALSE(d.b11);
	EXPECT_FALSE(d.b12);
	EXPECT_FALSE(d.blend);
	EXPECT_EQ(d.count, 32u);
	EXPECT_EQ(d.pass, 0);
	EXPECT_EQ(target.calls.find("pass1"), std::string::npos) << "fog off: the fog pass is never begun";
	EXPECT_EQ(tile.GetRenderReport(), "(0,0)=32");

	// each draw ages the tile's detail texture cache once
	CDetailTextureFactory& factory = *tile.GetTextureFactory();
	factory.SetTextureFileNames({ "Texture/detail.png" });
	ASSERT_NE(factory.GetTexture(0), nullptr);
	tile.Render();
	EXPECT_EQ(factory.GetUsage(0), 0x40000000u);
	tile.Render();
	EXPECT_EQ(factory.GetUsage(0), 0x20000000u);
}

TEST_F(TerrainDrawGLTest, FourLayersSplitByTheSlots)
{
	Terrain tile;
	MakeTile(tile, 4);
	tile.ModelViewMatrixChanged();
	tile.Render();
	ASSERT_EQ(target.draws.size(), 2u);
	// base and layers 0 and 1, opaque; then layers 2 and 3 blended over it
	EXPECT_FALSE(target.draws[0].b10);
	EXPECT_TRUE(target.draws[0].b11);
	EXPECT_TRUE(target.draws[0].b12);
	EXPECT_FALSE(target.draws[0].blend);
	EXPECT_EQ(target.draws[0].slots, (std::vector<int>{ 2, 0, 1, 3, 4, 5, 6 }));
	EXPECT_TRUE(target.draws[1].b10);
	EXPECT_TRUE(target.draws[1].b11);
	EXPECT_FALSE(target.draws[1].b12);
	EXPECT_TRUE(target.draws[1].blend);
	EXPECT_EQ(target.draws[1].slots, (std::vector<int>{ 0, 1, 3, 4 }));

	// five slots: one layer per draw after the base's
	target.draws.clear();
	target.maxTextures = 5;
	tile.Render();
	ASSERT_EQ(target.draws.size(), 5u);
	for (size_t i = 0; i < 5; ++i)
	{
		EXPECT_EQ(target.draws[i].blend, i > 0) << i;
		EXPECT_EQ(target.draws[i].b10, i == 4) << i;
	}
}

TEST_F(TerrainDrawGLTest, FogGroupAndTheShadowTechnique)
{
	Terrain tile;
	MakeTile(tile, 1);
	TerrainView& view = TerrainView::Current();
	view.fogEnabled = true;
	view.hasFogPlane = true;
	view.fogPlane = KelmEngine::Plane(1.f, 0.f, 0.f, -8.f); // beyond: x above 8
	tile.ModelViewMatrixChanged();
	const std::vector<TerrainTextureGroup>& groups = tile.GetBuffer().GetGroups();
	ASSERT_EQ(groups.size(), 2u);
	EXPECT_GT(groups[0].count, 0);
	EXPECT_GT(groups[1].count, 0);
	EXPECT_EQ(groups[1].first, groups[0].count) << "the fog group comes after every cell";

	tile.Render();
	ASSERT_EQ(target.draws.size(), 2u);
	EXPECT_NE(target.calls.find("pass1;"), std::string::npos);
	EXPECT_EQ(target.draws[1].pass, 1);
	EXPECT_TRUE(target.draws[1].slots.empty());
	EXPECT_EQ(target.draws[1].count, static_cast<uint32_t>(groups[1].count));

	// the shadow technique draws the cell groups untextured, never the last group
	target.draws.clear();
	target.calls.clear();
	target.category = 1;
	tile.Render();
	ASSERT_EQ(target.draws.size(), 1u);
	EXPECT_TRUE(target.draws[0].slots.empty());
	EXPECT_EQ(target.draws[0].count, static_cast<uint32_t>(groups[0].count));
	EXPECT_EQ(target.calls, "begin;posScaleOffset;pass0;endpass;end;");
}

TEST_F(TerrainDrawGLTest, DevicePassesAndTheLodStyle)
{
	Terrain tile;
	MakeTile(tile, 2);
	tile.ModelViewMatrixChanged();
	const int triangles = tile.GetBuffer().GetTriangleCount();

	const int pos = KelmEngine::CLogger::GetSingleton().GetPos();
	tile.SwitchLodStyle(true);
	EXPECT_NE(std::string(KelmEngine::CLogger::GetSingleton().GetLog(pos, -1)).find("warning: GeoMipmap rendering is disabled for opengl"), std::string::npos);
	EXPECT_FALSE(tile.IsGeoMipmap());

	tile.DeleteDeviceObjects();
	EXPECT_FALSE(tile.AreTexturesLoaded());
	EXPECT_FALSE(tile.GetBuffer().HasData());
	tile.InitDeviceObjects(); // editor mode: only the flag
	EXPECT_TRUE(tile.AreTexturesLoaded());

	// after the renderer is recreated, in and out of editor mode, the same draws come again
	for (bool editor : { true, false })
	{
		tile.SetEditorMode(editor);
		tile.RendererRecreated();
		target.draws.clear();
		tile.Render();
		ASSERT_EQ(target.draws.size(), 1u) << editor;
		EXPECT_EQ(target.draws[0].count, static_cast<uint32_t>(triangles));
		EXPECT_EQ(tile.GetTextureCell(0)->GetNumberOfDetails(), 2);
	}
	// a smaller second list keeps the buffer and its capacity
	const int capacity = tile.GetBuffer().GetCapacity();
	TerrainView::Current().eye = KelmEngine::Vector3(8.f, 10000.f, 8.f);
	tile.SetMaximumVisibleBlockSize(16);
	tile.ModelViewMatrixChanged();
	EXPECT_LT(tile.GetBuffer().GetTriangleCount(), triangles);
	EXPECT_EQ(tile.GetBuffer().GetCapacity(), capacity);
}

TEST_F(TerrainDrawGLTest, DifferentGridsAmongNeighboursDrawWithoutTouchingEachOther)
{
	Terrain small, big;
	std::vector<float> a(129 * 129, 1.f), b(257 * 257, 2.f);
	small.SetAllElevations(a.data(), 129, 129, 64.f, 1.f);
	big.SetOffset(64.f, 0.f);
	big.SetLatticePosition(1, 0);
	big.SetAllElevations(b.data(), 257, 257, 64.f, 1.f);
	TerrainView::Current().eye = KelmEngine::Vector3(64.f, 1.f, 32.f);
	small.Tessellate();
	big.Tessellate();
	small.UpdateNeighbor(&big, 3);
	big.UpdateNeighbor(&small, 7);
	small.RepairCracks();
	big.RepairCracks();
	small.RebuildRenderBuffer();
	big.RebuildRenderBuffer();
	EXPECT_TRUE(small.GetBuffer().HasData());
	EXPECT_TRUE(big.GetBuffer().HasData());
	small.Render();
	big.Render();
	EXPECT_FALSE(target.draws.empty());
}


namespace
{
	/** the bytes of a GL buffer, read back from the device */
	std::vector<uint8_t> ReadBuffer(uint32_t name, uint32_t target, size_t bytes)
	{
		std::vector<uint8_t> out(bytes);
		glBindBuffer(target, name);
		glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(bytes), out.data());
		glBindBuffer(target, 0);
		return out;
	}
}

TEST_F(TerrainDrawGLTest, GeoMipmapTileLaysItsBufferOutChunkByChunk)
{
	Settings::GetInstance().SetUseNormals(false);
	Terrain tile;
	std::vector<float> h(33 * 33);
	for (int i = 0; i < 33 * 33; ++i)
		h[static_cast<size_t>(i)] = static_cast<float>(i % 33 + 100 * (i / 33));
	tile.SetGeoMipmapStyle(true);
	tile.SetMaximumVisibleBlockSize(16);
	tile.SetAllElevations(h.data(), 33, 33, 32.f, 1.f);
	tile.AllocateTextureCells(2, 2);
	tile.BuildGeoMipmapBuffer();
	const uint32_t name = tile.GetBuffer().GetVertexBufferDevicePtr();
	ASSERT_NE(name, 0u);
	const size_t count = 4 * 17 * 17;
	const std::vector<uint8_t> bytes = ReadBuffer(name, GL_ARRAY_BUFFER, count * sizeof(terrain_vertex));
	const terrain_vertex* v = reinterpret_cast<const terrain_vertex*>(bytes.data());
	// chunk row i, chunk column j, vertex row k and column m: tile vertex (16 i + k, 16 j + m)
	struct Row
	{
		int i, j, k, m;
	};
	const Row rows[] = { { 0, 0, 0, 0 }, { 0, 1, 0, 0 }, { 1, 0, 16, 16 }, { 1, 1, 3, 7 }, { 0, 0, 16, 16 } };
	for (const Row& r : rows)
	{
		const terrain_vertex& out = v[(r.i * 2 + r.j) * 289 + r.k * 17 + r.m];
		const int column = 16 * r.j + r.m, row = 16 * r.i + r.k;
		EXPECT_FLOAT_EQ(out.x, static_cast<float>(column));
		EXPECT_FLOAT_EQ(out.y, static_cast<float>(column + 100 * row));
		EXPECT_FLOAT_EQ(out.z, static_cast<float>(row));
		// the base texture coordinates count cells from the chunk's own corner
		EXPECT_NEAR(out.u0, 2.f * static_cast<float>(column) / 32.f - static_cast<float>(r.j), 1e-5f);
		EXPECT_NEAR(out.v0, 2.f * static_cast<float>(row) / 32.f - static_cast<float>(r.i), 1e-5f);
	}
	// the chunks are drawn from the index tables, which the tile never switches on: no draw
	tile.ModelViewMatrixChanged();
	target.draws.clear();
	tile.Render();
	EXPECT_TRUE(target.draws.empty());
	tile.SwitchLodStyle(false);
	EXPECT_FALSE(tile.IsGeoMipmap());
	EXPECT_FALSE(tile.GetRootBlock()->IsGeoMipmap());
}

TEST_F(TerrainDrawGLTest, GeoMipmapLatticeCopiesTheIndexTablesToTheDevice)
{
	GeoMipmapIndicesGroup expected;
	expected.CreateIndex(0, 129, 1, 3);
	TerrainLattice lattice(nullptr, true);
	GeoMipmapIndicesGroup* group = lattice.GetGeoMipmapIndices();
	ASSERT_NE(group, nullptr);
	EXPECT_EQ(group->GetIndices(), nullptr); // released once copied
	ASSERT_EQ(group->GetIndexCount(), 19488);
	const GeoMipmapChunkIndexInfo* info = group->GetChunkIndexInfo(2, ChunkStitchYMin);
	ASSERT_NE(info, nullptr);
	EXPECT_EQ(info->start, 19398);
	EXPECT_EQ(info->count, 90);
	const KelmEngine::KelmVertexBuffer& buffer = lattice.GetGeoMipmapIndexBuffer();
	ASSERT_TRUE(buffer.IsValid());
	const std::vector<uint8_t> bytes = ReadBuffer(buffer.GetDevicePointer(), GL_ELEMENT_ARRAY_BUFFER, 19488 * 2);
	EXPECT_EQ(0, std::memcmp(bytes.data(), expected.GetIndices(), bytes.size()));
	// a lattice in the quadtree style builds no tables
	TerrainLattice plain(nullptr, false);
	EXPECT_EQ(plain.GetGeoMipmapIndices(), nullptr);
	EXPECT_FALSE(plain.GetGeoMipmapIndexBuffer().IsValid());
}

namespace
{
	/** The application with the terrain layer registered: the root scene owns a global terrain. */
	class SceneTerrainDeviceGLTest : public TerrainDrawGLTest
	{
	protected:
		void SetUp() override
		{
			KelmTerrain::RegisterTerrainLayer();
			TerrainDrawGLTest::SetUp();
		}
		void TearDown() override
		{
			TerrainDrawGLTest::TearDown();
			KelmEngine::ISceneTerrain::SetFactory(nullptr);
		}
	};
}

TEST_F(SceneTerrainDeviceGLTest, TheScenesDevicePassesReachTheTerrainTile)
{
	KelmEngine::CSceneObject* scene = KelmEngine::CSceneObject::GetInstance();
	ASSERT_NE(scene, nullptr);
	auto* terrain = dynamic_cast<CGlobalTerrain*>(&scene->GetGlobalTerrain());
	ASSERT_NE(terrain, nullptr);
	std::vector<float> h(17 * 17);
	for (int i = 0; i < 17 * 17; ++i)
		h[static_cast<size_t>(i)] = static_cast<float>((i * 7) % 5);
	const std::string map = writableDir + "ground.raw";
	AppTest::WriteFile(map, std::string(reinterpret_cast<const char*>(h.data()), h.size() * sizeof(float)));
	terrain->CreateSingleTerrain(map.c_str(), 16.f, 1.f, 0, "", "", 4, 10.f);
	Terrain* tile = terrain->GetSingleTile();
	ASSERT_NE(tile, nullptr);
	ASSERT_FALSE(tile->IsEmpty());

	tile->ModelViewMatrixChanged();
	ASSERT_TRUE(tile->GetBuffer().HasData());
	const int triangles = tile->GetBuffer().GetTriangleCount();
	auto drawn = [&] {
		target.draws.clear();
		tile->Render();
		uint32_t sum = 0;
		for (const Draw& d : target.draws)
			sum += d.count;
		return sum;
	};
	ASSERT_EQ(drawn(), static_cast<uint32_t>(triangles));

	// each pass of the scene reaches the tile: the buffer goes, the next draw builds it again
	struct Pass
	{
		const char* name;
		void (KelmEngine::CSceneObject::*run)();
		bool buffered, texturesLoaded;
	};
	const Pass passes[] = {
		{ "invalidate", &KelmEngine::CSceneObject::InvalidateDeviceObjects, false, true },
		{ "restore", &KelmEngine::CSceneObject::RestoreDeviceObjects, true, true },
		{ "delete", &KelmEngine::CSceneObject::DeleteDeviceObjects, false, false },
		{ "init", &KelmEngine::CSceneObject::InitDeviceObjects, true, true },
		{ "renderer recreated", &KelmEngine::CSceneObject::RendererRecreated, false, true },
	};
	for (const Pass& p : passes)
	{
		const bool before = tile->GetBuffer().HasData();
		(scene->*p.run)();
		EXPECT_EQ(tile->GetBuffer().HasData(), p.buffered && before) << p.name;
		EXPECT_EQ(tile->AreTexturesLoaded(), p.texturesLoaded) << p.name;
		EXPECT_EQ(drawn(), static_cast<uint32_t>(triangles)) << p.name;
		EXPECT_TRUE(tile->GetBuffer().HasData()) << p.name;
	}
}

TEST_F(TerrainDrawGLTest, EachCellsTrianglesLieInItsOwnGroupAndAnEmptyGroupSitsBetween)
{
	// a 17 x 17 tile of 2 x 2 cells, one block of 8 a cell; cell 1 (column 1, row 0) is cut out whole
	Terrain tile;
	std::vector<float> h(17 * 17);
	for (int i = 0; i < 17 * 17; ++i)
		h[static_cast<size_t>(i)] = static_cast<float>((i * 7) % 3);
	tile.SetMaximumVisibleBlockSize(8);
	tile.SetAllElevations(h.data(), 17, 17, 16.f, 1.f);
	tile.AllocateTextureCells(2, 2);
	for (float x = 8.5f; x < 16.f; x += 1.f)
		for (float y = 0.5f; y < 8.f; y += 1.f)
			tile.SetHole(x, y, true);
	tile.UpdateHoles();
	TerrainView::Current().eye = KelmEngine::Vector3(3.f, 4.f, 3.f);
	tile.ModelViewMatrixChanged();
	const std::vector<TerrainTextureGroup>& groups = tile.GetBuffer().GetGroups();
	ASSERT_EQ(groups.size(), 5u);
	EXPECT_EQ(groups[1].count, 0);
	EXPECT_EQ(groups[1].first, groups[2].first);
	int total = 0;
	for (size_t i = 0; i < groups.size(); ++i)
	{
		EXPECT_EQ(groups[i].first, total) << i;
		total += groups[i].count;
	}
	ASSERT_EQ(total, tile.GetBuffer().GetTriangleCount());

	const std::vector<uint8_t> bytes =
		ReadBuffer(tile.GetBuffer().GetVertexBufferDevicePtr(), GL_ARRAY_BUFFER, static_cast<size_t>(total) * 3 * sizeof(terrain_vertex_normal));
	const terrain_vertex_normal* v = reinterpret_cast<const terrain_vertex_normal*>(bytes.data());
	for (int cell : { 0, 2, 3 })
	{
		ASSERT_GT(groups[static_cast<size_t>(cell)].count, 0) << cell;
		const float x0 = 8.f * static_cast<float>(cell % 2), y0 = 8.f * static_cast<float>(cell / 2);
		for (int t = 0; t < groups[static_cast<size_t>(cell)].count; ++t)
		{
			float cx = 0.f, cz = 0.f;
			for (int k = 0; k < 3; ++k)
			{
				cx += v[3 * (groups[static_cast<size_t>(cell)].first + t) + k].x / 3.f;
				cz += v[3 * (groups[static_cast<size_t>(cell)].first + t) + k].z / 3.f;
			}
			// the triangle's centre lies in its cell, and never in the cut-out one
			EXPECT_TRUE(cx > x0 && cx < x0 + 8.f && cz > y0 && cz < y0 + 8.f) << cell << ": " << cx << "," << cz;
		}
	}
}

#include "app/Globals.h"
#include "assets/world/KelmWorldAsset.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "renderer/EffectManager.h"

namespace
{
	constexpr int kImageWidth = 320, kImageHeight = 180;

	/** The scene's terrain drawn through the engine's own target and the built-in terrain
	* effect, seen from above its middle, read back whole. */
	class TerrainImageGLTest : public SceneTerrainDeviceGLTest
	{
	protected:
		void SetUp() override
		{
			SceneTerrainDeviceGLTest::SetUp();
			if (HasFatalFailure())
				return;
			ITerrainDrawTarget::Set(nullptr);
			scene = KelmEngine::CSceneObject::GetInstance();
			ASSERT_NE(scene, nullptr);
			terrain = dynamic_cast<CGlobalTerrain*>(&scene->GetGlobalTerrain());
			ASSERT_NE(terrain, nullptr);
		}
		void TearDown() override
		{
			Settings::GetInstance().SetEditor(false);
			SceneTerrainDeviceGLTest::TearDown();
		}

		/** A tile of 33 x 33 gentle bumps, 64 units wide, with a white base texture and a green
		* common texture, described by a configuration file of the default world. */
		std::string WriteTile()
		{
			for (const char* c : { "white", "green:rgb(0,255,0)", "red:rgb(255,0,0)" })
			{
				const std::string entry = c;
				const size_t colon = entry.find(':');
				const std::string name = entry.substr(0, colon), colour = colon == std::string::npos ? entry : entry.substr(colon + 1);
				const std::string command = "convert -size 16x16 'xc:" + colour + "' '" + writableDir + name + ".png'";
				EXPECT_EQ(0, std::system(command.c_str())) << command;
			}
			std::vector<float> h(33 * 33);
			for (int i = 0; i < 33 * 33; ++i)
				h[static_cast<size_t>(i)] = 0.2f * static_cast<float>((i * 7) % 5);
			AppTest::WriteFile(writableDir + "tile.raw", std::string(reinterpret_cast<const char*>(h.data()), h.size() * sizeof(float)));
			// where saving the tile of the default world puts its configuration, beside its mask file
			const std::string config = writableDir + "_emptyworld/config/_emptyworld_0_0.config.txt";
			AppTest::WriteFile(config, "Heightmapfile = " + writableDir + "tile.raw\nMainTextureFile = " + writableDir + "white.png\nCommonTextureFile = " + writableDir +
				"green.png\nSize = 64\nElevScale = 1\nMaxBlockSize = 8\n");
			return config;
		}

		/** tessellates for an eye above the middle and draws one frame; RGB rows bottom up */
		std::vector<uint8_t> Draw()
		{
			Terrain* tile = terrain->GetSingleTile();
			EXPECT_NE(tile, nullptr);
			if (tile == nullptr)
				return {};
			using namespace KelmEngine;
			const Vector3 eye(32.f, 16.f, 32.f);
			TerrainView::Current().eye = eye;
			tile->ModelViewMatrixChanged();
			Matrix4 view, proj;
			const Vector3 at(32.f, 0.f, 32.01f), up(0.f, 1.f, 0.f);
			KelmMatrixLookAtLH(&view, &eye, &at, &up);
			KelmMatrixPerspectiveFovLH(&proj, Math::PI / 2, static_cast<float>(kImageWidth) / kImageHeight, 0.5f, 200.f);
			CGlobals::GetViewMatrixStack().push_back(view);
			CGlobals::GetProjectionMatrixStack().push_back(proj);
			glViewport(0, 0, kImageWidth, kImageHeight);
			glClearColor(1.f, 0.f, 1.f, 1.f);
			glClearDepth(1.0);
			glDepthMask(GL_TRUE);
			glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
			EffectManager* manager = CGlobals::GetEffectManager();
			EXPECT_NE(manager, nullptr);
			if (manager != nullptr && manager->BeginEffect(TECH_TERRAIN))
				terrain->Render();
			glFinish();
			std::vector<uint8_t> rgb(static_cast<size_t>(kImageWidth) * kImageHeight * 3);
			glPixelStorei(GL_PACK_ALIGNMENT, 1);
			glReadPixels(0, 0, kImageWidth, kImageHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
			CGlobals::GetProjectionMatrixStack().pop_back();
			CGlobals::GetViewMatrixStack().pop_back();
			return rgb;
		}

		/** draws until the textures have loaded: two frames in a row give the same image */
		std::vector<uint8_t> DrawLoaded()
		{
			std::vector<uint8_t> last = Draw();
			for (int i = 0; i < 50; ++i)
			{
				RenderFrame();
				std::vector<uint8_t> next = Draw();
				if (next == last && i >= 2)
					break;
				last = std::move(next);
			}
			return last;
		}

		/** the pixel at a fraction of the image's width and height */
		static std::vector<int> At(const std::vector<uint8_t>& rgb, float fx, float fy)
		{
			const size_t i = (static_cast<size_t>(fy * kImageHeight) * kImageWidth + static_cast<size_t>(fx * kImageWidth)) * 3;
			return { rgb[i], rgb[i + 1], rgb[i + 2] };
		}

		KelmEngine::CSceneObject* scene = nullptr;
		CGlobalTerrain* terrain = nullptr;
	};
}

TEST_F(TerrainImageGLTest, AfterTheRendererIsRecreatedTheSameImageIsDrawnInAndOutOfEditorMode)
{
	const std::string config = WriteTile();
	// in editor mode a red layer is painted over the middle and saved with the tile
	Settings::GetInstance().SetEditor(true);
	terrain->CreateTerrain(config.c_str());
	ASSERT_NE(terrain->GetSingleTile(), nullptr);
	ASSERT_FALSE(terrain->GetSingleTile()->IsEmpty());
	KelmEngine::TextureEntity* red = KelmEngine::CKelmWorldAsset::GetSingleton()->LoadTexture("", writableDir + "red.png", 1);
	ASSERT_NE(red, nullptr);
	terrain->Paint(red, 6.f, 1.f, 1.f, false, 32.f, 32.f);
	terrain->SetAllLoadedModified(true, 7);
	terrain->SaveTerrain(true, true);

	std::vector<uint8_t> editorImage;
	for (bool editor : { true, false })
	{
		SCOPED_TRACE(editor ? "editor mode" : "outside editor mode");
		if (!editor)
		{
			// outside editor mode the tile comes from its files again
			Settings::GetInstance().SetEditor(false);
			terrain->CreateTerrain(config.c_str());
			ASSERT_NE(terrain->GetSingleTile(), nullptr);
		}
		const std::vector<uint8_t> before = DrawLoaded();
		ASSERT_FALSE(before.empty());
		// the painted middle is red, the ground around it green, and no pixel shows the clear colour
		const std::vector<int> middle = At(before, 0.5f, 0.5f), side = At(before, 0.05f, 0.1f);
		EXPECT_GT(middle[0], 100) << middle[0] << "," << middle[1] << "," << middle[2];
		EXPECT_LT(middle[1], 60) << middle[0] << "," << middle[1] << "," << middle[2];
		EXPECT_GT(side[1], 100) << side[0] << "," << side[1] << "," << side[2];
		EXPECT_LT(side[0], 60) << side[0] << "," << side[1] << "," << side[2];
		size_t clear = 0;
		for (size_t i = 0; i + 2 < before.size(); i += 3)
			clear += before[i] == 255 && before[i + 1] == 0 && before[i + 2] == 255 ? 1 : 0;
		EXPECT_EQ(clear, 0u);

		scene->RendererRecreated();
		const std::vector<uint8_t> after = DrawLoaded();
		ASSERT_EQ(after.size(), before.size());
		size_t differing = 0;
		for (size_t i = 0; i < after.size(); ++i)
			differing += after[i] != before[i] ? 1 : 0;
		EXPECT_EQ(differing, 0u);
		if (editor)
			editorImage = before;
		else
			EXPECT_EQ(before, editorImage) << "the saved tile draws as it did while it was edited";
	}
}
