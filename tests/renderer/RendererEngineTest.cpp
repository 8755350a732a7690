// The application's frame on the real platform context and render device
// (SDL's offscreen driver): what each frame sends, ForceRender, and the
// buffer pools reached from the frame and the engine settings.
#include "../app/AppTestEnvironment.h"
#include "GLCallLog.h"
#include "app/Globals.h"
#include "app/IRenderContext.h"
#include "app/KelmEngineAppOSX.h"
#include "app/KelmEngineSettings.h"
#include "assets/AssetLayer.h"
#include "platform/RenderWindowSDL.h"
#include "tests/OpenGLWrapper/GLDriverLibraries.h"
#include "renderer/EffectManager.h"
#include "renderer/RenderDeviceSDL.h"
#include "renderer/RendererLayer.h"
#include "renderer/VertexBuffer.h"
#include "renderer/VertexBufferPool.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace KelmEngine;

namespace
{
	class RendererEngineTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			setenv("SDL_VIDEODRIVER", "offscreen", 1);
			unsetenv("DISPLAY");
			RenderWindowSDL::RegisterFactories();
			// the world asset manager drives the renderer's pools
			RegisterAssetLayer();
			RegisterRendererLayer();
			m_dir = AppTest::MakeTempDir("renderer_engine");
			m_app = CreateKelmEngineApp();
		}
		void TearDown() override
		{
			if (m_app)
				m_app->OnRendererDestroyed();
			delete m_app;
			UnregisterRendererLayer();
			ShutdownAssetLayer();
			IRenderContext::SetFactory(nullptr);
		}
		bool RunOneFrame()
		{
			const auto start = std::chrono::steady_clock::now();
			while (std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
				if (m_app->DoWork() == 0)
					return true;
			return false;
		}
		std::string m_dir;
		CKelmEngineAppOSX* m_app = nullptr;
	};

	KelmVertexBuffer* FilledChunkBuffer(KelmVertexBufferPool* pool)
	{
		KelmVertexBuffer* b = pool->CreateBuffer(65535);
		void* data = nullptr;
		if (b->Lock(&data))
		{
			std::memset(data, 0, 65535);
			b->Unlock();
		}
		return b;
	}
}

TEST_F(RendererEngineTest, FramesRenderThroughTheOpenGLDevice)
{
	auto* window = new RenderWindowSDL(640, 360);
	const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "writable/\"";
	ASSERT_TRUE(m_app->InitApp(window, cmd.c_str()));
	auto* device = dynamic_cast<RenderDeviceSDL*>(CGlobals::GetRenderDevice());
	ASSERT_NE(device, nullptr);
	// the start-up viewport lands on the drawable, not below it
	GLint viewport[4] = {};
	glGetIntegerv(GL_VIEWPORT, viewport);
	EXPECT_EQ(viewport[1], 0);
	EXPECT_EQ(viewport[3], 360);

	glClearColor(1.f, 0.f, 1.f, 1.f);
	glClear(GL_COLOR_BUFFER_BIT);
	m_app->FrameMove(0.0);
	ASSERT_TRUE(RunOneFrame());
	// the frame cleared to the scene's clear colour (black without a scene) and culls clockwise front faces
	unsigned char rgba[4] = {1, 1, 1, 1};
	device->ReadPixels(320, 180, 1, 1, rgba);
	EXPECT_EQ(rgba[0] + rgba[1] + rgba[2], 0);
	GLint front = 0;
	glGetIntegerv(GL_FRONT_FACE, &front);
	EXPECT_EQ(front, GL_CW);
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
	EXPECT_EQ(device->GetTargetHeight(), 360);

	// the pools: read by the setting, trimmed once per rendered frame
	KelmVertexBufferPool* pool = CVertexBufferPoolManager::GetInstance().CreateGetPool("chunk");
	std::vector<KelmVertexBuffer*> buffers;
	for (int i = 0; i < 12; ++i)
		buffers.push_back(FilledChunkBuffer(pool));
	for (KelmVertexBuffer* b : buffers)
		pool->ReleaseBuffer(b);
	EXPECT_EQ(KelmEngineSettings::GetVertexBufferPoolTotalBytes(), 12 * 65535);
	EXPECT_TRUE(m_app->ForceRender());
	EXPECT_EQ(KelmEngineSettings::GetVertexBufferPoolTotalBytes(), 10 * 65535);
	EXPECT_EQ(pool->GetTotalBufferCount(), 10);

	// a recreated renderer empties the pools and deletes no GL name
	for (int i = 0; i < 10; ++i)
		pool->CreateBuffer(65535);
	KelmTest::GLCallLog log;
	IRenderDevice* first = CGlobals::GetRenderDevice();
	m_app->OnRendererRecreated(window);
	delete first; // the old device went with its context; the application forgets it
	EXPECT_EQ(pool->GetTotalBufferCount(), 0);
	EXPECT_EQ(KelmEngineSettings::GetVertexBufferPoolTotalBytes(), 0);
	EXPECT_EQ(log.Count("DeleteBuffers"), 0);
	EXPECT_NE(dynamic_cast<RenderDeviceSDL*>(CGlobals::GetRenderDevice()), nullptr);
	CVertexBufferPoolManager::GetInstance().Cleanup();
}

TEST_F(RendererEngineTest, EffectsMappedAtStartUpReloadAfterTheRendererIsRecreated)
{
	auto* window = new RenderWindowSDL(640, 360);
	const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "writable/\"";
	ASSERT_TRUE(m_app->InitApp(window, cmd.c_str()));
	// the context exists now: keep its driver loaded so its own leaks can be told apart
	KelmTest::KeepGLDriversLoaded();
	EffectManager* manager = CGlobals::GetEffectManager();
	ASSERT_NE(manager, nullptr);
	CEffectFile* single = manager->GetEffectByHandle(TECH_SINGLE_COLOR);
	ASSERT_NE(single, nullptr);
	EXPECT_EQ(manager->GetEffectByHandle(TECH_GUI), manager->GetEffectByName("guiEffect"));
	EXPECT_EQ(manager->GetDefaultEffectMapping(), 20);
	// the device's creation loaded every registered effect
	ASSERT_GT(single->totalPasses(), 0);

	IRenderDevice* first = CGlobals::GetRenderDevice();
	m_app->OnRendererRecreated(window);
	delete first;
	EXPECT_EQ(single->totalPasses(), 0); // programs forgotten with the old context
	IRenderDevice* device = CGlobals::GetRenderDevice();
	ASSERT_NE(device, nullptr);

	// the next BeginEffect loads again and draws
	CEffectFile* effect = nullptr;
	ASSERT_TRUE(manager->BeginEffect(TECH_SINGLE_COLOR, &effect));
	ASSERT_EQ(effect, single);
	ASSERT_TRUE(effect->begin(false));
	ASSERT_TRUE(effect->BeginPass(0));
	const Matrix4 identity = Matrix4::IDENTITY;
	effect->setMatrix(CEffectFile::k_worldViewProjMatrix, &identity);
	effect->CommitChanges();
	device->SetRenderState(RS_ZENABLE, 0);
	device->SetRenderState(RS_CULLMODE, 0);
	device->SetClearColor(Color4f(0.f, 0.f, 0.f, 1.f));
	device->Clear(true, true, false);
	const struct
	{
		float x, y, z;
		uint32_t argb;
	} quad[6] = {{-1, 1, 0, 0xFF00FF00}, {1, 1, 0, 0xFF00FF00}, {1, -1, 0, 0xFF00FF00},
		{-1, 1, 0, 0xFF00FF00}, {1, -1, 0, 0xFF00FF00}, {-1, -1, 0, 0xFF00FF00}};
	device->DrawPrimitiveUP(PT_TRIANGLELIST, 2, quad, sizeof(quad[0]));
	effect->EndPass();
	effect->end();
	manager->EndEffect();
	unsigned char rgba[4] = {};
	device->ReadPixels(320, 180, 1, 1, rgba);
	EXPECT_EQ(rgba[0], 0);
	EXPECT_EQ(rgba[1], 255);
	EXPECT_EQ(rgba[2], 0);
	CVertexBufferPoolManager::GetInstance().Cleanup();
}
