// The client block world in the application's frame on SDL's offscreen driver (llvmpipe):
// blocks set under the script frame's lock are built (on the builder thread), uploaded and
// drawn by the root scene's block passes, and read back from the frame.
#include "tests/scene/SceneAppFrameFixture.h"

#include "OpenGLWrapper/KelmImage.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "blockworld/blocks/BlockMaterial.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorldLayer.h"
#include "blockworld/core/RenderableChunk.h"
#include "blockworld/render/BlockWorldClient.h"
#include "blockworld/render/ChunkVertexBuilderManager.h"
#include "blockworld/render/MultiFrameBlockWorldRenderer.h"
#include "app/IGUIRoot.h"
#include "gui/GUIRootFace.h"
#include "core/AttributeClass.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/SceneObject.h"
#include "scene/object/ContainerObject.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"

#include <gtest/gtest.h>
#include <epoxy/gl.h>
#include "OpenGLWrapper/GLProgram.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectFile.h"
#include "renderer/VertexDeclaration.h"
#include "blockworld/core/BlockCommon.h"
#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace KelmEngine;

namespace
{
	const int W = 640, H = 360;
	const int kX = 1000, kY = 100, kZ = 1000;

	class BlockWorldFrameTest : public SceneAppFrameTest
	{
	protected:
		/** a folder of each test's own: ctest runs the tests of this file side by side */
		const char* TempDirName() const override
		{
			static std::string name;
			name = std::string("block_world_frame_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
			return name.c_str();
		}
		void SetUp() override
		{
			// llvmpipe draws on the calling thread: its own threads would race with
			// ThreadSanitizer, under which the block world's tests also run
			setenv("LP_NUM_THREADS", "0", 1);
			RegisterBlockWorldLayer();
			SceneAppFrameTest::SetUp();
			if (HasFatalFailure())
				return;
			world = BlockWorldClient::GetInstance();
			ASSERT_NE(world, nullptr);
			ASSERT_EQ(static_cast<CBlockWorld*>(world), GetStandInBlockWorld());
		}
		void TearDown() override
		{
			SceneAppFrameTest::TearDown();
			UnregisterBlockWorldLayer();
		}

		std::array<int, 3> Pixel(int x, int y)
		{
			unsigned char rgba[4] = {};
			CGlobals::GetRenderDevice()->ReadPixels(x, y, 1, 1, rgba);
			return { rgba[0], rgba[1], rgba[2] };
		}

		/** frames until pred holds for the centre pixel (at most a few seconds) */
		template <typename Pred>
		bool FramesUntil(Pred pred)
		{
			for (int i = 0; i < 300; ++i)
			{
				if (!RenderFrame())
					return false;
				if (pred(Pixel(W / 2, H / 2)))
					return true;
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
			return false;
		}

		/** a wall of blocks across the view, set as a script frame sets them */
		void SetWall(uint16_t id)
		{
			Scoped_WriteLock frame(world->GetReadWriteLock());
			for (int x = kX - 6; x <= kX + 6; ++x)
				for (int y = kY - 6; y <= kY + 6; ++y)
					world->SetBlockTemplateIdByIdx(static_cast<uint16_t>(x), static_cast<uint16_t>(y), kZ, id);
		}

		/** a 16 x 16 texture file of one colour */
		std::string MakeTexture(const std::string& name, unsigned char r, unsigned char g, unsigned char b)
		{
			std::vector<unsigned char> pixels(16 * 16 * 4);
			for (size_t i = 0; i < pixels.size(); i += 4)
			{
				pixels[i] = r;
				pixels[i + 1] = g;
				pixels[i + 2] = b;
				pixels[i + 3] = 255;
			}
			KelmImage image;
			EXPECT_TRUE(image.initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), 16, 16, 8));
			const std::string texture = writableDir + name;
			EXPECT_TRUE(image.saveToFile(texture, false));
			return texture;
		}
		/** a reddish texture file */
		std::string MakeStoneTexture() { return MakeTexture("stone.png", 230, 40, 30); }

		/** the camera at block (x, y, z) looking along +z, with the chunk columns within chunkRadius
		 * stamped; the eye */
		DVector3 EnterAt(int x, int y, int z, float farPlane = 200.f, int chunkRadius = 4)
		{
			CSceneObject* scene = CSceneObject::GetInstance();
			scene->EnableScene(true);
			player = new CSphereObject();
			const DVector3 eye((x + 0.5) * BlockConfig::g_dBlockSize, (y + 0.5) * BlockConfig::g_dBlockSize, (z + 0.5) * BlockConfig::g_dBlockSize);
			player->SetPosition(eye);
			scene->AttachObject(player.get());
			scene->SetCurrentPlayer(player.get());
			scene->GetCurrentCamera()->SetProjParams(1.0f, float(W) / H, 0.5f, farPlane);
			scene->GetCurrentCamera()->SetViewParams(eye, DVector3(eye.x, eye.y, eye.z + 10.0));
			world->SetUseAsyncLoadWorld(false);
			world->GetWorldInfo().ResetWorldName(writableDir + "noworld");
			world->EnterWorld("", float(eye.x), float(eye.y), float(eye.z));
			Scoped_WriteLock frame(world->GetReadWriteLock());
			for (int cx = x / 16 - chunkRadius; cx <= x / 16 + chunkRadius; ++cx)
				for (int cz = z / 16 - chunkRadius; cz <= z / 16 + chunkRadius; ++cz)
				{
					world->CreateGetRegion(static_cast<uint16_t>(cx >> 5), static_cast<uint16_t>(cz >> 5));
					world->SetChunkColumnTimeStamp(static_cast<uint16_t>(cx * 16), static_cast<uint16_t>(cz * 16), 1);
				}
			return eye;
		}
		ref_ptr<CSphereObject> player;

		BlockWorldClient* world = nullptr;
	};
}

TEST_F(BlockWorldFrameTest, BlocksSetInTheScriptFrameAppearAndGo)
{
	const std::string texture = MakeStoneTexture();
	CSceneObject::GetInstance()->SetBackGroundColor(LinearColor(0.f, 0.f, 1.f, 1.f));
	BlockTemplate* stone = world->RegisterTemplate(1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL, 0);
	ASSERT_NE(stone, nullptr);
	stone->SetTexture0(texture);
	// columns stamped as a generator would stamp them: unstamped ones are not drawn
	EnterAt(kX, kY, kZ - 10);
	ASSERT_TRUE(world->IsInBlockWorld());
	EXPECT_TRUE(ChunkVertexBuilderManager::GetInstance().IsBuilderRunning());
	SetWall(1);

	const bool shown = FramesUntil([](const std::array<int, 3>& p) { return p[0] > 60 && p[0] > 2 * p[1] + 10 && p[2] < 120; });
	const std::array<int, 3> centre = Pixel(W / 2, H / 2);
	EXPECT_TRUE(shown) << centre[0] << "," << centre[1] << "," << centre[2];
	// the clear colour where no block is
	const std::array<int, 3> clear = Pixel(5, 5);
	EXPECT_FALSE(clear[0] > 60 && clear[0] > 2 * clear[1] + 10) << clear[0] << "," << clear[1] << "," << clear[2];

	SetWall(0);
	const bool gone = FramesUntil([&clear](const std::array<int, 3>& p) {
		return std::abs(p[0] - clear[0]) <= 2 && std::abs(p[1] - clear[1]) <= 2 && std::abs(p[2] - clear[2]) <= 2;
	});
	EXPECT_TRUE(gone) << "the clear colour again once the blocks are removed and rebuilt";

	world->LeaveWorld();
	EXPECT_FALSE(ChunkVertexBuilderManager::GetInstance().IsBuilderRunning());
	EXPECT_EQ(ChunkVertexBuilderManager::GetInstance().GetPendingChunksCount(), 0);
}

// The application's device passes reach the drawn world through the root scene: deleting the
// device objects frees the chunks' buffers and empties the queues, and after init and restore
// every chunk is built again and drawn.
TEST_F(BlockWorldFrameTest, DevicePassesOfTheSceneReachTheBlockWorld)
{
	world->RegisterTemplate(1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL, 0)->SetTexture0(MakeStoneTexture());
	EnterAt(kX, kY, kZ - 10);
	SetWall(1);
	auto isStone = [](const std::array<int, 3>& p) { return p[0] > 60 && p[0] > 2 * p[1] + 10 && p[2] < 120; };
	ASSERT_TRUE(FramesUntil(isStone));
	RenderableChunk* wall = world->GetRenderableChunk(Int16x3(kX >> 4, kY >> 4, kZ >> 4));
	ASSERT_NE(wall, nullptr);
	EXPECT_GT(wall->GetVertexBufferBytes(), 0);
	EXPECT_FALSE(world->GetRenderQueueByPass(0).empty());

	app->InvalidateDeviceObjects();
	app->DeleteDeviceObjects();
	EXPECT_EQ(wall->GetVertexBufferBytes(), 0) << "the chunk's device buffers are gone";
	EXPECT_TRUE(world->GetRenderQueueByPass(0).empty());
	app->InitDeviceObjects();
	app->RestoreDeviceObjects();
	EXPECT_TRUE(FramesUntil(isStone)) << "every chunk rebuilt and drawn again";
	EXPECT_GT(wall->GetVertexBufferBytes(), 0);
	world->LeaveWorld();
}

// Faces with a block material are drawn by the material pass, which holds the material's
// parameters once the frame has drawn them, and shows the material's own diffuse texture
// times its base colour: not black (no texture), not yellow (the default white texture),
// not the template's reddish stone.
TEST_F(BlockWorldFrameTest, MaterialRunsHandTheMaterialToTheMaterialPass)
{
	const std::string stone = MakeStoneTexture(), teal = MakeTexture("teal.png", 40, 220, 200);
	world->RegisterTemplate(1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL, 0)->SetTexture0(stone);
	CBlockMaterialManager* materials = CBlockMaterialManager::GetRegistered();
	ASSERT_NE(materials, nullptr);
	CBlockMaterial* material = materials->CreateGetBlockMaterialByID(7);
	ASSERT_NE(material, nullptr);
	const Vector4 base(1.f, 1.f, 0.f, 1.f), uv(2.f, 2.f, 0.5f, 0.25f), emissive(0.25f, 0.5f, 0.75f, 0.f);
	CBlockMaterial::SetBaseColor_s(material, base);
	CBlockMaterial::SetMaterialUV_s(material, uv);
	CBlockMaterial::SetEmissiveColor_s(material, emissive);
	CBlockMaterial::SetDiffuseFullPath_s(material, teal.c_str());
	EnterAt(kX, kY, kZ - 10);
	SetWall(1);
	{
		// the faces the camera sees (front, -z) carry material 7
		Scoped_WriteLock frame(world->GetReadWriteLock());
		for (int x = kX - 6; x <= kX + 6; ++x)
			for (int y = kY - 6; y <= kY + 6; ++y)
				ASSERT_TRUE(world->SetBlockMaterial(static_cast<uint16_t>(x), static_cast<uint16_t>(y), kZ, 1, 7));
	}
	auto materialQueued = [this]() {
		for (BlockRenderTask* task : world->GetRenderQueueByPass(0))
			if (task->GetMaterialId() == 7 && task->GetFaceCount() > 0)
				return true;
		return false;
	};
	for (int i = 0; i < 300 && !materialQueued(); ++i)
	{
		ASSERT_TRUE(RenderFrame());
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	ASSERT_TRUE(materialQueued());
	ASSERT_TRUE(RenderFrame());
	CEffectFile* effect = CGlobals::GetEffectManager()->GetEffectByHandle(29);
	ASSERT_NE(effect, nullptr);
	GLProgram* program = effect->GetGLProgram(0, BlockWorldClient::g_materialPass);
	ASSERT_NE(program, nullptr);
	const std::pair<const char*, Vector4> expected[] = { { "materialBaseColor", base }, { "materialUV", uv }, { "materialEmissiveColor", emissive } };
	for (const auto& [name, value] : expected)
	{
		const int location = program->getUniformLocation(name);
		ASSERT_GE(location, 0) << name;
		float v[4] = {};
		glGetUniformfv(program->getProgram(), location, v);
		EXPECT_FLOAT_EQ(v[0], value.x) << name;
		EXPECT_FLOAT_EQ(v[1], value.y) << name;
		EXPECT_FLOAT_EQ(v[2], value.z) << name;
		EXPECT_FLOAT_EQ(v[3], value.w) << name;
	}
	// the texture loads on the asset loader's threads: a few frames may pass first
	const bool drawn = FramesUntil([](const std::array<int, 3>& p) { return p[1] > 60 && p[1] > 2 * p[0] && p[2] < 30; });
	const std::array<int, 3> centre = Pixel(W / 2, H / 2);
	EXPECT_TRUE(drawn) << centre[0] << "," << centre[1] << "," << centre[2];
	world->LeaveWorld();
}

// With the eye inside water the liquid's faces are drawn with the other winding culled, so the
// pool around the eye is seen from inside.
TEST_F(BlockWorldFrameTest, WaterSeenFromInsideWithTheEyeInIt)
{
	CSceneObject::GetInstance()->SetBackGroundColor(LinearColor(0.f, 0.f, 0.f, 1.f));
	BlockTemplate* water = world->RegisterTemplate(2, BlockTemplate::ATT_LIQUID | BlockTemplate::ATT_TRANSPARENT | BlockTemplate::ATT_BLENDED | BlockTemplate::ATT_CUBE_MODEL, 0);
	ASSERT_NE(water, nullptr);
	water->SetTexture0(MakeTexture("water.png", 40, 220, 60));
	EnterAt(kX, kY, kZ);
	{
		// a pool around the eye: only its outer faces are made, their fronts facing out
		Scoped_WriteLock frame(world->GetReadWriteLock());
		for (int x = kX - 4; x <= kX + 4; ++x)
			for (int y = kY - 4; y <= kY + 4; ++y)
				for (int z = kZ - 4; z <= kZ + 4; ++z)
					world->SetBlockTemplateIdByIdx(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z), 2);
	}
	const bool seen = FramesUntil([](const std::array<int, 3>& p) { return p[1] > 30 && p[1] > p[0] + 10 && p[1] > p[2] + 10; });
	const std::array<int, 3> centre = Pixel(W / 2, H / 2);
	EXPECT_TRUE(seen) << centre[0] << "," << centre[1] << "," << centre[2];
	EXPECT_TRUE(world->IsEyeInLiquid());
	world->LeaveWorld();
}

TEST_F(BlockWorldFrameTest, AttributeFieldsThroughTheScriptApi)
{
	QEL::CQELRuntimeState_ptr state = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState();
	const std::string code = R"LUA(
local w = KelmEngine.GetAttributeObject():GetChild("Scene"):GetChild("BlockWorld")
local function check()
    if not w:IsValid() then return 1 end
    if w:GetField("MaxBufferRebuildPerTick", 0) ~= 4 then return 2 end
    w:SetField("MaxBufferRebuildPerTick_FarChunk", 10)
    if w:GetField("MaxBufferRebuildPerTick", 0) ~= 10 or w:GetField("MaxBufferRebuildPerTick_FarChunk", 0) ~= 10 then return 3 end
    w:SetField("MaxBufferRebuildPerTick", 3)
    if w:GetField("MaxBufferRebuildPerTick_FarChunk", 0) ~= 10 then return 4 end
    w:SetField("MovieOutputMode", true)
    if w:GetField("MovieOutputMode", true) ~= false then return 5 end
    w:SetField("BlockLightColor", {0.5, 0.4, 0.3})
    local c = w:GetField("BlockLightColor", {0, 0, 0})
    if math.abs(c[1] - 0.5) > 1e-6 or math.abs(c[2] - 0.4) > 1e-6 or math.abs(c[3] - 0.3) > 1e-6 then return 6 end
    if not w:GetChild("ChunkVertexBuilderManager"):IsValid() then return 7 end
    if not w:GetChild("LightGrid"):IsValid() then return 8 end
    if w:GetField("AsyncChunkMode", false) ~= true then return 9 end
    local b = w:GetChild("ChunkVertexBuilderManager")
    b:SetField("MaxChunksToUploadPerTick", 2)
    if b:GetField("MaxChunksToUploadPerTick", 0) ~= 2 or b:GetField("PendingChunksCount", -1) ~= 0 then return 10 end
    return 0
end
block_world_check = check()
)LUA";
	state->DoString(code.c_str(), static_cast<int>(code.size()), nullptr, true);
	lua_State* L = state->GetLuaState();
	lua_getglobal(L, "block_world_check");
	const int result = lua_isnumber(L, -1) ? static_cast<int>(lua_tonumber(L, -1)) : -1;
	lua_pop(L, 1);
	EXPECT_EQ(result, 0);
	EXPECT_FLOAT_EQ(world->GetBlockLightColor().a, 1.f);
	EXPECT_EQ(world->GetAttributeClassID(), 35);
}

TEST_F(BlockWorldFrameTest, SelectionTexturesAndOutlines)
{
	const std::string file = writableDir + "select.png";
	world->SetSelectionTexture(("3:" + file).c_str());
	ASSERT_NE(world->GetSelectionTextureOf(3), nullptr);
	EXPECT_EQ(world->GetSelectionTextureOf(3)->GetKey(), file);
	EXPECT_EQ(world->GetSelectionTexture(), "");
	world->SetSelectionTexture(file.c_str());
	TextureEntity* first = world->GetSelectionTextureOf(0);
	EXPECT_EQ(world->GetSelectionTexture(), file);
	world->SetSelectionTexture(file.c_str());
	EXPECT_EQ(world->GetSelectionTextureOf(0), first) << "the same name loads nothing";

	// an air block selected in a wire-frame group is outlined with template 1's box
	world->SetUseAsyncLoadWorld(false);
	world->GetWorldInfo().ResetWorldName(writableDir + "noworld");
	world->RegisterTemplate(1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_CUBE_MODEL, 0);
	world->EnterWorld("", kX * BlockConfig::g_blockSize, kY * BlockConfig::g_blockSize, kZ * BlockConfig::g_blockSize);
	world->SelectBlock(kX, kY, kZ, 4);
	world->GetSelectedBlocks(4)->m_bWireFrame = true;
	CSceneObject* scene = CSceneObject::GetInstance();
	CBatchedElementDraw* drawer = scene->GetSceneState()->GetBatchedElementDrawer();
	ASSERT_NE(drawer, nullptr);
	drawer->ClearAll();
	ASSERT_TRUE(drawer->IsEmpty());
	world->RenderWireFrameBlock(4, 1.f, nullptr);
	EXPECT_FALSE(drawer->IsEmpty());
	drawer->ClearAll();
	world->LeaveWorld();
}

TEST_F(BlockWorldFrameTest, FarWorldImageGrowsOverFramesAndRestartsWhenTheCameraMoves)
{
	world->RegisterTemplate(1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL, 0)->SetTexture0(MakeStoneTexture());
	const DVector3 eye = EnterAt(kX, kY, kZ - 10, 200.f, 6);
	CBaseCamera* camera = CSceneObject::GetInstance()->GetCurrentCamera();
	SetWall(1);

	CMultiFrameBlockWorldRenderer* far = world->GetMultiFrameRenderer();
	ASSERT_NE(far, nullptr);
	EXPECT_EQ(world->GetChildAttributeObject("CMultiFrameBlockWorldRenderer"), far);
	EXPECT_EQ(world->GetChildAttributeObject(2, 1), far);
	// the wall lit and built in the main view first: the image reuses those chunks
	ASSERT_TRUE(FramesUntil([](const std::array<int, 3>& p) { return p[0] > 60 && p[0] > 2 * p[1] + 10; }));
	far->SetRenderDistance(64);
	far->SetEnabled(true);
	ASSERT_TRUE(RenderFrame());
	// the first step clears the image and takes the view: progress 1, phase 0
	EXPECT_EQ(far->GetPhase(), 0);
	EXPECT_EQ(far->GetProgress(), 1);
	EXPECT_NE(far->CreateGetRenderTarget(false), nullptr);

	std::vector<int> phases;
	int lastProgress = far->GetProgress(), maxColumn = 0;
	bool monotonic = true;
	for (int i = 0; i < 400 && !far->IsFinished(); ++i)
	{
		ASSERT_TRUE(RenderFrame());
		if (phases.empty() || phases.back() != far->GetPhase())
			phases.push_back(far->GetPhase());
		else if (far->GetPhase() == 0 && far->GetProgress() < lastProgress)
			monotonic = false;
		lastProgress = far->GetProgress();
		if (far->GetPhase() == 0)
			maxColumn = std::max(maxColumn, lastProgress);
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	EXPECT_TRUE(far->IsFinished());
	EXPECT_TRUE(monotonic);
	ASSERT_FALSE(phases.empty());
	EXPECT_EQ(phases.back(), 3) << "opaque columns, then passes 1, 2 and 3";
	EXPECT_GT(maxColumn, 2) << "the spiral walked several columns, one drawn per frame";
	// the image holds the wall where the camera looks, the cleared (transparent) image elsewhere
	CRenderTarget* target = far->CreateGetRenderTarget(false);
	ASSERT_NE(target, nullptr);
	unsigned char centre[4] = {}, corner[4] = {};
	ASSERT_TRUE(target->Begin());
	CGlobals::GetRenderDevice()->ReadPixels(W / 2, H / 2, 1, 1, centre);
	CGlobals::GetRenderDevice()->ReadPixels(2, 2, 1, 1, corner);
	target->End();
	EXPECT_EQ(corner[3], 0);
	EXPECT_GT(centre[3], 0);
	EXPECT_GT(centre[0], 2 * centre[1]) << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);

	// a finished image is kept; a moving camera starts a new one
	ASSERT_TRUE(RenderFrame());
	EXPECT_TRUE(far->IsFinished());
	camera->SetViewParams(DVector3(eye.x + 1.0, eye.y, eye.z), DVector3(eye.x + 1.0, eye.y, eye.z + 10.0));
	ASSERT_TRUE(RenderFrame());
	EXPECT_FALSE(far->IsFinished());
	EXPECT_EQ(far->GetPhase(), 0);
	EXPECT_LE(far->GetProgress(), 2);
	far->SetEnabled(false);
	world->LeaveWorld();
}

namespace
{
	/** the frame with the GUI root, whose painter lays the far image behind the scene */
	class BlockWorldSkyFrameTest : public BlockWorldFrameTest
	{
	protected:
		void SetUp() override
		{
			RegisterGUILayer();
			BlockWorldFrameTest::SetUp();
		}
		void TearDown() override
		{
			BlockWorldFrameTest::TearDown();
			IGUIRoot::SetFactory(nullptr);
		}
	};
}

TEST_F(BlockWorldSkyFrameTest, FarImageIsLaidBehindTheScene)
{
	CSceneObject::GetInstance()->SetBackGroundColor(LinearColor(0.f, 0.f, 1.f, 1.f));
	world->RegisterTemplate(1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL, 0)->SetTexture0(MakeStoneTexture());
	EnterAt(kX, kY, kZ - 10, 200.f, 6);
	CBaseCamera* camera = CSceneObject::GetInstance()->GetCurrentCamera();
	SetWall(1);
	auto isStone = [](const std::array<int, 3>& p) { return p[0] > 60 && p[0] > 2 * p[1] + 10 && p[2] < 120; };
	auto same = [](const std::array<int, 3>& a, const std::array<int, 3>& b) {
		return std::abs(a[0] - b[0]) <= 3 && std::abs(a[1] - b[1]) <= 3 && std::abs(a[2] - b[2]) <= 3;
	};
	// the wall lit, textured and shown by the scene first; then it lies beyond the camera's far
	// plane, where the scene's own passes cannot show it
	ASSERT_TRUE(FramesUntil(isStone));
	camera->SetProjParams(1.0f, float(W) / H, 0.5f, 5.f);
	ASSERT_TRUE(FramesUntil([&](const std::array<int, 3>& p) { return !isStone(p); }));
	const std::array<int, 3> before = Pixel(W / 2, H / 2), cornerBefore = Pixel(3, 3);
	ASSERT_FALSE(isStone(before)) << before[0] << "," << before[1] << "," << before[2];

	CMultiFrameBlockWorldRenderer* far = world->GetMultiFrameRenderer();
	far->SetRenderDistance(64);
	far->SetEnabled(true);
	for (int i = 0; i < 400 && !far->IsFinished(); ++i)
		ASSERT_TRUE(RenderFrame());
	ASSERT_TRUE(far->IsFinished());
	ASSERT_TRUE(RenderFrame());
	std::array<int, 3> centre = Pixel(W / 2, H / 2);
	EXPECT_TRUE(isStone(centre)) << "the far image shows the wall: " << centre[0] << "," << centre[1] << "," << centre[2];
	const std::array<int, 3> corner = Pixel(3, 3);
	EXPECT_TRUE(same(corner, cornerBefore)) << "the image's empty parts let the scene through: " << corner[0] << "," << corner[1] << "," << corner[2];

	// without the sky-box drawing the image stays off screen
	far->SetDrawToSkybox(false);
	ASSERT_TRUE(RenderFrame());
	centre = Pixel(W / 2, H / 2);
	EXPECT_TRUE(same(centre, before)) << centre[0] << "," << centre[1] << "," << centre[2];
	far->SetEnabled(false);
	world->LeaveWorld();
}

// An effect mapped to the block technique that declares the world position as four floats and
// samples the sun's shadow texture projection: the pass hands it both, the projection only while
// the effect manager uses a shadow map. The layouts are the block vertex (40 bytes) and the
// selection vertex (20 bytes).
TEST_F(BlockWorldFrameTest, EffectsGetTheFourFloatWorldPositionAndTheShadowProjection)
{
	BlockTemplate* stone = world->RegisterTemplate(1, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL, 0);
	stone->SetTexture0(MakeStoneTexture());
	const std::string file = writableDir + "block_shadowed.fx";
	std::ofstream(file) << R"FX(// the world position in four floats and the shadow texture projection
float4x4 mWorldViewProj : worldviewprojection;
float4x4 mShadow : texworldviewproj;
float4 vWorldPos : worldpos;

struct VIn
{
	float4 pos : POSITION;
	float3 normal : NORMAL;
	float4 light : COLOR0;
	float4 tint : COLOR1;
	float2 uv : TEXCOORD0;
};

struct VOut
{
	float4 pos : POSITION;
	float4 shadow : TEXCOORD0;
	float4 world : TEXCOORD1;
};

VOut ShadowedVS(VIn input)
{
	VOut output;
	output.pos = mul(input.pos, mWorldViewProj);
	output.shadow = mul(input.pos, mShadow);
	output.world = vWorldPos;
	return output;
}

float4 ShadowedPS(VOut input) : COLOR
{
	return float4(saturate(input.shadow.x * 0.001 + input.world.w * 0.5), 0.5, 0.5, 1.0);
}

technique Shadowed_vs20_ps20
{
	pass P0
	{
		VertexShader = compile vs_2_0 ShadowedVS();
		PixelShader = compile ps_2_0 ShadowedPS();
	}
}
)FX";
	EffectManager* manager = CGlobals::GetEffectManager();
	CEffectFile* builtin = manager->GetEffectByHandle(29);
	CEffectFile* effect = manager->CreateEntity("block_shadowed", file).first;
	ASSERT_NE(effect, nullptr);
	effect->SetFileName(file);
	manager->MapHandleToEffect(29, effect);
	manager->GetShadowMap();
	manager->EnableUsingShadowMap(true);
	EnterAt(kX, kY, kZ - 10);
	SetWall(1);
	auto queued = [this]() { return !world->GetRenderQueueByPass(0).empty(); };
	for (int i = 0; i < 300 && !queued(); ++i)
	{
		ASSERT_TRUE(RenderFrame());
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	ASSERT_TRUE(queued());
	ASSERT_TRUE(RenderFrame());
	GLProgram* program = effect->GetGLProgram(0, BlockWorldClient::g_TexPass);
	ASSERT_NE(program, nullptr);
	const auto uniform = [&](const char* name, float* out) {
		const int location = program->getUniformLocation(name);
		if (location >= 0)
			glGetUniformfv(program->getProgram(), location, out);
		return location >= 0;
	};
	float worldPos[4] = {};
	ASSERT_TRUE(uniform("vWorldPos", worldPos));
	EXPECT_FLOAT_EQ(worldPos[3], 1.f) << "the fourth float of the world position";
	BlockRenderTask* task = world->GetRenderQueueByPass(0).back();
	EXPECT_NEAR(worldPos[1], task->GetMinBlockPos().y * BlockConfig::g_blockSize + BlockCommon::GetVerticalOffset(), 1e-3f);
	float shadow[16] = {};
	ASSERT_TRUE(uniform("mShadow", shadow));
	EXPECT_NE(std::vector<float>(shadow, shadow + 16), std::vector<float>(16, 0.f)) << "the shadow texture projection reached the effect";
	// it is the task's own world matrix (the block size on the diagonal, the task's place
	// relative to the render origin) times the shadow map's texture projection
	const DVector3 origin = IScene::GetInstance().GetRenderOrigin();
	Matrix4 taskWorld = Matrix4::IDENTITY;
	taskWorld._11 = taskWorld._22 = taskWorld._33 = BlockConfig::g_blockSize;
	taskWorld.setTrans(Vector3(worldPos[0] - (float)origin.x, worldPos[1] - (float)origin.y, worldPos[2] - (float)origin.z));
	ASSERT_NE(manager->GetTexViewProjMatrix(), nullptr);
	const Matrix4 expected = taskWorld * *manager->GetTexViewProjMatrix();
	for (int k = 0; k < 16; ++k)
		EXPECT_NEAR(shadow[k], expected.m[k / 4][k % 4], 1e-3f) << "element " << k;
	manager->EnableUsingShadowMap(false);
	manager->MapHandleToEffect(29, builtin);

	ASSERT_NE(BlockWorldClient::GetVertexLayout(), nullptr);
	ASSERT_NE(BlockWorldClient::GetSelectBlockVertexLayout(), nullptr);
	EXPECT_EQ(BlockWorldClient::GetVertexLayout()->GetStride(), static_cast<int>(sizeof(BlockVertexCompressed)));
	EXPECT_EQ(BlockWorldClient::GetSelectBlockVertexLayout()->GetStride(), static_cast<int>(sizeof(SelectBlockVertex)));
	world->LeaveWorld();
}
