// Render targets on llvmpipe: drawing goes into the target's texture between
// Begin and End, pixels read back through NewImage and SaveToFile, and a scene
// viewport naming a render target draws the scene into it.
#include "SceneAppFrameFixture.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "app/KelmEngineSettings.h"
#include "assets/ImageEntity.h"
#include "assets/TextureEntity.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/Viewport.h"
#include "scene/graph/ViewportManager.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <fstream>
#include <vector>

using namespace KelmEngine;

namespace
{
class RenderTargetGLTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "render_target_gl"; }

	/** A target of the size with its texture made, owned by the test. */
	ref_ptr<CRenderTarget> MakeTarget(const char* name, int width, int height)
	{
		ref_ptr<CRenderTarget> target(new CRenderTarget());
		target->SetIdentifier(name);
		target->SetRenderTargetSize(width, height);
		target->GetPrimaryAsset();
		return target;
	}

	/** RGBA bytes of the target's pixel at (x, y), y counted as GL counts it (bottom row 0). */
	static std::vector<uint8_t> PixelAt(CRenderTarget* target, int x, int y)
	{
		ImageEntity* image = target->NewImage(false, Color(0u), x, y, 1, 1);
		std::vector<uint8_t> out(4, 0);
		if (image != nullptr)
		{
			if (image->data != nullptr)
				out.assign(image->data, image->data + 4);
			image->Release();
		}
		return out;
	}

	/** Width and height of a PNG file from its header; 0, 0 when there is no PNG. */
	static std::pair<int, int> PngSize(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		unsigned char h[24] = {};
		if (!in.read(reinterpret_cast<char*>(h), sizeof(h)) || h[1] != 'P' || h[2] != 'N' || h[3] != 'G')
			return {0, 0};
		auto be = [&](int o) { return (h[o] << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3]; };
		return {be(16), be(20)};
	}
};
} // namespace

TEST_F(RenderTargetGLTest, BeginRedirectsDrawingAndEndLeavesTheGivenViewport)
{
	ref_ptr<CRenderTarget> target = MakeTarget("rt_begin", 64, 32);
	IRenderDevice* device = CGlobals::GetRenderDevice();
	GLint windowFbo = -1;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &windowFbo);

	ASSERT_TRUE(target->Begin(10, 20, 300, 200));
	const KelmViewport inside = device->GetViewport();
	EXPECT_EQ(inside.Width, 64u);
	EXPECT_EQ(inside.Height, 32u);
	target->Clear(LinearColor(1.f, 0.f, 0.f, 1.f));
	target->End();

	const KelmViewport after = device->GetViewport();
	EXPECT_EQ(after.X, 10u);
	EXPECT_EQ(after.Y, 20u);
	EXPECT_EQ(after.Width, 300u);
	EXPECT_EQ(after.Height, 200u);
	GLint fbo = -1;
	glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
	EXPECT_EQ(fbo, windowFbo);
	EXPECT_EQ(PixelAt(target.get(), 63, 31), (std::vector<uint8_t>{255, 0, 0, 255}));

	// Outside Begin a clear changes nothing; a second End only warns.
	target->Clear(LinearColor(0.f, 0.f, 1.f, 1.f));
	target->End();
	EXPECT_EQ(PixelAt(target.get(), 0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(RenderTargetGLTest, FlippedImagesStartWithTheLastRowRead)
{
	ref_ptr<CRenderTarget> target = MakeTarget("rt_flip", 8, 4);
	ASSERT_TRUE(target->Begin());
	target->Clear(LinearColor(0.f, 1.f, 0.f, 1.f));
	// The top GL row (y = 3) becomes blue.
	glEnable(GL_SCISSOR_TEST);
	glScissor(0, 3, 8, 1);
	glClearColor(0.f, 0.f, 1.f, 1.f);
	glClear(GL_COLOR_BUFFER_BIT);
	glDisable(GL_SCISSOR_TEST);
	target->End();

	for (bool flip : {false, true})
	{
		ImageEntity* image = target->NewImage(flip, Color(0u), 0, 0, 0, 0);
		ASSERT_NE(image, nullptr);
		ASSERT_NE(image->data, nullptr);
		const unsigned char* first = image->data;
		EXPECT_EQ(first[2], flip ? 255 : 0) << "flip " << flip;
		EXPECT_EQ(first[1], flip ? 0 : 255) << "flip " << flip;
		image->Release();
	}
	// A key equal to a pixel's four bytes makes it transparent black.
	ImageEntity* keyed = target->NewImage(false, Color(0xFF00FF00u), 0, 0, 1, 1);
	ASSERT_NE(keyed, nullptr);
	EXPECT_EQ(keyed->data[3], 0);
	keyed->Release();
}

TEST_F(RenderTargetGLTest, SaveToFileWritesTheRegionCutToTheTarget)
{
	ref_ptr<CRenderTarget> target = MakeTarget("rt_save", 64, 48);
	ASSERT_TRUE(target->Begin());
	target->Clear(LinearColor(0.f, 0.f, 1.f, 1.f));
	target->End();

	struct Case
	{
		const char* name;
		const char* file;
		int result;
		int width;
		int height;
	};
	const Case cases[] = {
		{"rt_whole.png", "rt_whole.png", 0, 64, 48},
		{"rt_part.png#10 20 30 40", "rt_part.png", 0, 30, 28},
		{"rt_semi.png;10 20 30 20", "rt_semi.png", 0, 30, 20},
		{"rt_negative.png#-10 -10 30 40", "rt_negative.png", 0, 20, 30},
		{"rt_outside.png#100 100 10 10", "rt_outside.png", CRenderTarget::E_SAVE_FAILED, 0, 0},
		{"rt_empty.png#0 0 0 10", "rt_empty.png", CRenderTarget::E_SAVE_FAILED, 0, 0},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(target->SaveToFile(c.name), c.result) << c.name;
		const std::pair<int, int> size = PngSize(writableDir + c.file);
		EXPECT_EQ(size.first, c.width) << c.name;
		EXPECT_EQ(size.second, c.height) << c.name;
	}

	// In the sandbox a name leaving the writable folder is refused before anything is written.
	KelmEngineSettings::SetSandboxMode(true);
	const int escaped = target->SaveToFile("../../../rt_escape.png#0 0 4 4");
	KelmEngineSettings::SetSandboxMode(false);
	EXPECT_EQ(escaped, CRenderTarget::E_SAVE_FAILED);
	EXPECT_EQ(PngSize(writableDir + "../../../rt_escape.png").first, 0);

	// Sizes of no pixels are refused; the target keeps its size and image.
	target->SetRenderTargetSize(-10, 40);
	EXPECT_FALSE(target->InitWithWidthAndHeight(0, 48));
	EXPECT_EQ(target->GetRenderTargetSize(), Vector2(64.f, 48.f));
	EXPECT_EQ(PixelAt(target.get(), 0, 0), (std::vector<uint8_t>{0, 0, 255, 255}));

	ref_ptr<CRenderTarget> bare(new CRenderTarget());
	EXPECT_EQ(bare->SaveToFile("rt_bare.png"), CRenderTarget::E_NO_TEXTURE);
	EXPECT_EQ(bare->NewImage(false, Color(0u), 0, 0, 0, 0), nullptr);
}

TEST_F(RenderTargetGLTest, IncompleteFrameBufferRefusesBegin)
{
	ref_ptr<CRenderTarget> target = MakeTarget("rt_incomplete", 16, 16);
	target->SetDepthStencilFormat(0);
	// A texture that makes no GL texture leaves the frame buffer without attachments.
	target->GetTexture()->SetSurfaceType(TextureEntity::SysMemoryTexture);
	EXPECT_FALSE(target->Begin());
	EXPECT_FALSE(target->IsInBegin());
	target->End();
}

TEST_F(RenderTargetGLTest, SceneViewportDrawsIntoItsNamedTargetInTheFogColour)
{
	auto* manager = dynamic_cast<CViewportManager*>(CGlobals::GetViewportManager()->GetAttributeObject());
	ASSERT_NE(manager, nullptr);
	CSceneObject* scene = GetHostedRootScene(CGlobals::GetScene());
	ASSERT_NE(scene, nullptr);
	scene->SetFogColor(LinearColor(1.f, 0.5f, 0.f, 1.f));
	scene->SetFogDensity(0.5f);
	CViewport* viewport = manager->CreateGetViewPort(1);
	ASSERT_EQ(viewport->GetIdentifier(), "scene");
	viewport->SetRenderTargetName("rt_view");
	CRenderTarget* target = viewport->GetRenderTarget();
	ASSERT_NE(target, nullptr);
	EXPECT_EQ(scene->FindObjectByNameAndType("rt_view", "CRenderTarget"), target);
	EXPECT_FALSE(target->IsVisible());

	// A second viewport naming the same target shares it.
	CViewport* other = manager->CreateGetViewPort(2);
	other->SetRenderTargetName("rt_view");
	EXPECT_EQ(other->GetRenderTarget(), target);
	other->SetRenderTargetName("");
	EXPECT_EQ(other->GetRenderTarget(), nullptr);

	ASSERT_TRUE(RenderFrame());
	int width = 0;
	int height = 0;
	target->GetRenderTargetSize(width, height);
	EXPECT_EQ(width, viewport->GetWidth());
	EXPECT_EQ(height, viewport->GetHeight());
	const LinearColor fog = scene->GetFogColor();
	const std::vector<uint8_t> pixel = PixelAt(target, width / 2, height / 2);
	EXPECT_NEAR(pixel[0], fog.r * 255.f, 1.5f);
	EXPECT_NEAR(pixel[1], fog.g * 255.f, 1.5f);
	EXPECT_NEAR(pixel[2], fog.b * 255.f, 1.5f);
}

namespace
{
/** Paints itself in one colour, counting its paints. */
class ColourPaintTarget : public CRenderTarget
{
public:
	void DoPaint(CPainter*) override
	{
		Clear(LinearColor(0.f, 1.f, 1.f, 1.f));
		++paints;
	}
	int paints = 0;
};
} // namespace

TEST_F(RenderTargetGLTest, SceneDrawsVisibleDirtyTargetsOnceAndDropsExpiredOnes)
{
	CSceneObject* scene = GetHostedRootScene(CGlobals::GetScene());
	ASSERT_NE(scene, nullptr);
	ref_ptr<ColourPaintTarget> target(new ColourPaintTarget());
	target->SetIdentifier("rt_scene");
	target->SetRenderTargetSize(16, 16);
	target->GetPrimaryAsset();
	target->SetLifeTime(3);
	scene->AttachObject(target.get());

	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(target->paints, 1);
	EXPECT_FALSE(target->IsDirty());
	EXPECT_EQ(PixelAt(target.get(), 8, 8), (std::vector<uint8_t>{0, 255, 255, 255}));
	// Not dirty: the next frame does not paint it again.
	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(target->paints, 1);
	// Three prepared frames count the lifetime down; then the scene drops the target.
	EXPECT_EQ(target->GetLifeTime(), 1);
	ASSERT_TRUE(RenderFrame());
	EXPECT_TRUE(target->IsDead());
	ASSERT_TRUE(RenderFrame());
	EXPECT_EQ(scene->FindObjectByNameAndType("rt_scene", "CRenderTarget"), nullptr);
}
