// The face and skin composers on llvmpipe: each is made once in the root
// scene and reused, paints its layers once they are loaded, and saves the
// pixels into the composed texture; the skin composer's colour key cuts opaque
// black out, the face composer keeps it; composed pixels show each layer's
// tint, placement, mirrored copy and skin region.
#include "SceneAppFrameFixture.h"
#include "OpenGLWrapper/GLStateCache.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "OpenGLWrapper/KelmImage.h"
#include "assets/TextureEntity.h"
#include "assets/ImageEntity.h"
#include "app/Globals.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/model/CharFaceSkin.h"
#include "app/KelmEngineSettings.h"
#include "painter/Painter.h"
#include "painter/PainterLayer.h"
#include "renderer/EffectManager.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TextureComposeRenderTarget.h"

#include <epoxy/gl.h>

#include <thread>
#include <vector>

using namespace KelmEngine;

namespace
{
class TextureComposeGLTest : public SceneAppFrameTest
{
protected:
	const char* TempDirName() const override { return "texture_compose_gl"; }
	void SetUp() override
	{
		SceneAppFrameTest::SetUp();
		// as the program and its scripts do: composers paint through the shared GPU
		// paint engine with the effect set's GUI effect
		RegisterPainterLayer();
		KelmEngineSettings::GetSingleton().LoadGameEffectSet(0);
	}
	void TearDown() override
	{
		ShutdownPainterLayer();
		SceneAppFrameTest::TearDown();
	}

	/** An opaque 8 x 8 PNG of one colour (r, g, b). */
	std::string WriteSolidPng(const std::string& name, uint8_t r, uint8_t g, uint8_t b)
	{
		std::vector<uint8_t> pixels;
		for (int i = 0; i < 64; ++i)
			pixels.insert(pixels.end(), {r, g, b, 255});
		KelmImage image;
		const std::string path = writableDir + name;
		EXPECT_TRUE(image.initWithRawData(pixels.data(), (int64_t)pixels.size(), 8, 8, 8, false));
		EXPECT_TRUE(image.saveImageToPNG(path, false));
		return path;
	}

	static TextureComposeRenderTarget* Composer(const char* name)
	{
		CSceneObject* scene = CSceneObject::GetInstance();
		return scene ? dynamic_cast<TextureComposeRenderTarget*>(scene->FindObjectByNameAndType(name, "TextureComposeRenderTarget")) : nullptr;
	}

	/** Runs frames (loading the layers) and draws the composer until its tasks are done. */
	bool Compose(TextureComposeRenderTarget* composer)
	{
		for (int i = 0; i < 300 && composer->GetTaskCount() > 0; ++i)
		{
			RenderFrame();
			CAsyncLoader::GetSingleton().ProcessDeviceWorkItems(100, false);
			composer->Draw(nullptr);
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return composer->GetTaskCount() == 0;
	}

	/** RGBA of a texel of the composed texture. */
	static std::vector<uint8_t> Texel(TextureEntity* texture, int x, int y)
	{
		GLTexture2D* gl = texture ? texture->GetTexture() : nullptr;
		if (gl == nullptr)
			return {};
		const int w = gl->getPixelsWide(), h = gl->getPixelsHigh();
		std::vector<uint8_t> all((size_t)w * h * 4);
		glBindTexture(GL_TEXTURE_2D, gl->getName());
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
		glBindTexture(GL_TEXTURE_2D, 0);
		GL::ClearCache();
		const size_t at = ((size_t)y * w + x) * 4;
		return std::vector<uint8_t>(all.begin() + at, all.begin() + at + 4);
	}
};
} // namespace

TEST_F(TextureComposeGLTest, ComposersAreMadeOnceReusedAndFillTheirTextures)
{
	ICharTextureComposer* composer = GetCharTextureComposer();
	ASSERT_NE(nullptr, composer);
	const std::string black = WriteSolidPng("black.png", 0, 0, 0);
	const std::string red = WriteSolidPng("red.png", 255, 0, 0);

	CartoonFace face;
	FaceTextureComponent layer;
	layer.name = black;
	face.SetComponent(0, layer);
	TextureEntity* faceTexture = composer->ComposeFace("composed_face_a.png", face);
	ASSERT_NE(nullptr, faceTexture);
	TextureComposeRenderTarget* faceComposer = Composer("FaceComposer");
	ASSERT_NE(nullptr, faceComposer);
	int w = 0, h = 0;
	faceComposer->GetRenderTargetSize(w, h);
	EXPECT_EQ(256, w);
	EXPECT_EQ(256, h);
	EXPECT_EQ(0u, faceComposer->GetColorKey());
	// the same name is not queued twice; another name reuses the composer
	EXPECT_EQ(faceTexture, composer->ComposeFace("composed_face_a.png", face));
	EXPECT_EQ(1, faceComposer->GetTaskCount());
	TextureEntity* second = composer->ComposeFace("composed_face_b.png", face);
	EXPECT_EQ(faceComposer, Composer("FaceComposer"));
	EXPECT_EQ(2, faceComposer->GetTaskCount());

	// the skin: black over the whole texture, red on the right half
	CCharCustomizeSysSetting::SetCharRegionCoordinates(1, 128, 0, 128, 256);
	CharTexture skin;
	std::vector<CharTextureComponent> layers(2);
	layers[0].name = black;
	layers[1].name = red;
	layers[1].region = 1;
	skin.SetComponents(layers);
	TextureEntity* skinTexture = composer->ComposeSkin("composed_skin.png", skin);
	TextureComposeRenderTarget* skinComposer = Composer("SkinComposer");
	ASSERT_NE(nullptr, skinComposer);
	EXPECT_EQ(0xFF000000u, skinComposer->GetColorKey());

	ASSERT_TRUE(Compose(faceComposer));
	ASSERT_TRUE(Compose(skinComposer));
	for (TextureEntity* composed : {faceTexture, second, skinTexture})
	{
		ASSERT_NE(nullptr, composed->GetTexture()) << composed->GetKey();
		EXPECT_EQ(256, composed->GetTexture()->getPixelsWide()) << composed->GetKey();
	}
	EXPECT_EQ(Composer("FaceComposer"), faceComposer);
	EXPECT_EQ(Composer("SkinComposer"), skinComposer);
}

namespace
{
/** A task that fills the whole target with one colour. */
class SolidTask : public TextureComposeTask
{
public:
	SolidTask(const std::string& name, float r, float g, float b) : TextureComposeTask(name), m_rgb{r, g, b} {}
	void Paint(CPainter&, int) override
	{
		glClearColor(m_rgb[0], m_rgb[1], m_rgb[2], 1.f);
		glClear(GL_COLOR_BUFFER_BIT);
	}

private:
	float m_rgb[3];
};
} // namespace

TEST_F(TextureComposeGLTest, OnlyTheSkinComposerCutsOpaqueBlack)
{
	TextureComposeRenderTarget* face = TextureComposeRenderTarget::GetComposer("FaceComposer", 64, 0);
	TextureComposeRenderTarget* skin = TextureComposeRenderTarget::GetComposer("SkinComposer", 64, 0xFF000000u);
	ASSERT_TRUE(face && skin);
	struct Case
	{
		TextureComposeRenderTarget* composer;
		const char* name;
		float r;
		std::vector<uint8_t> saved;
	} cases[] = {
		{face, "solid_face_black.png", 0.f, {0, 0, 0, 255}},
		{skin, "solid_skin_black.png", 0.f, {0, 0, 0, 0}},
		{skin, "solid_skin_red.png", 1.f, {255, 0, 0, 255}},
	};
	std::vector<ref_ptr<TextureComposeTask>> tasks;
	for (const Case& c : cases)
	{
		tasks.emplace_back(new SolidTask(c.name, c.r, 0.f, 0.f));
		c.composer->AddTask(tasks.back().get());
	}
	ASSERT_TRUE(Compose(face));
	ASSERT_TRUE(Compose(skin));
	for (size_t i = 0; i < tasks.size(); ++i)
		EXPECT_EQ(cases[i].saved, Texel(tasks[i]->GetTexture(), 32, 32)) << cases[i].name;
}

TEST_F(TextureComposeGLTest, ComposedPixelsShowTintPlacementMirroringAndRegions)
{
	ICharTextureComposer* composer = GetCharTextureComposer();
	ASSERT_NE(nullptr, composer);
	// the painter's effect reads its matrices through the scene registered with the effect manager
	ASSERT_NE(nullptr, CGlobals::GetEffectManager()->GetScene());
	const std::string white = WriteSolidPng("white.png", 255, 255, 255);
	const std::string red = WriteSolidPng("red_layer.png", 255, 0, 0);
	const std::string blue = WriteSolidPng("blue_layer.png", 0, 0, 255);

	// the face, 256 square, each part about its region's centre: 0 (face, centre 128, 128,
	// 256 square) white tinted green over all of it; 1 (decoration, the same region) red at
	// scaling -0.5, which scales its place too (x and y 0 to 128); 2 (eye, centre 158, 128,
	// 64 square) blue moved 10 to the right (x 136 to 200, y 96 to 160), drawn again mirrored
	// about the vertical centre line (x 56 to 120)
	CartoonFace face;
	FaceTextureComponent layer;
	layer.name = white;
	layer.color = Color(0xFF00FF00u);
	face.SetComponent(0, layer);
	layer = FaceTextureComponent();
	layer.name = red;
	layer.scaling = -0.5f;
	face.SetComponent(1, layer);
	layer = FaceTextureComponent();
	layer.name = blue;
	layer.position = Vector2(10.f, 0.f);
	face.SetComponent(2, layer);
	TextureEntity* faceTexture = composer->ComposeFace("composed_face_pixels.png", face);
	ASSERT_NE(nullptr, faceTexture);

	// the skin: white tinted green over the whole texture, red in region 2 (the left quarter)
	CCharCustomizeSysSetting::SetCharRegionCoordinates(2, 0, 0, 64, 256);
	CharTexture skin;
	std::vector<CharTextureComponent> layers(2);
	layers[0].name = white;
	layers[0].color = Color(0xFF00FF00u);
	layers[1].name = red;
	layers[1].region = 2;
	skin.SetComponents(layers);
	TextureEntity* skinTexture = composer->ComposeSkin("composed_skin_pixels.png", skin);
	ASSERT_NE(nullptr, skinTexture);

	ASSERT_TRUE(Compose(Composer("FaceComposer")));
	ASSERT_TRUE(Compose(Composer("SkinComposer")));
	const std::vector<uint8_t> green{0, 255, 0, 255}, redTexel{255, 0, 0, 255}, blueTexel{0, 0, 255, 255};
	struct Case
	{
		const char* what;
		TextureEntity* texture;
		int x, y;
		std::vector<uint8_t> texel;
	} cases[] = {
		{"face: tinted ground", faceTexture, 200, 20, green},
		// the saved rows run bottom-up: painter y 0 to 128 are texel rows 128 to 256
		{"face: the scaled decoration", faceTexture, 64, 216, redTexel},
		{"face: below the decoration", faceTexture, 64, 40, green},
		{"face: right of the decoration", faceTexture, 150, 216, green},
		{"face: the moved eye", faceTexture, 195, 150, blueTexel},
		{"face: its mirrored copy", faceTexture, 60, 150, blueTexel},
		{"face: between the eyes", faceTexture, 128, 150, green},
		{"face: right of the eye", faceTexture, 205, 150, green},
		{"skin: the region's layer", skinTexture, 32, 128, redTexel},
		{"skin: outside the region", skinTexture, 128, 128, green},
		{"skin: the far side", skinTexture, 250, 10, green},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.texel, Texel(c.texture, c.x, c.y)) << c.what;
}

namespace
{
/** Paints a one-colour layer over the target through the painter; ready once
* its layer has loaded and the test lets it be. */
class PainterColorTask : public TextureComposeTask
{
public:
	PainterColorTask(const std::string& name, const std::string& layerFile, std::vector<std::string>* completions)
		: TextureComposeTask(name), m_completions(completions)
	{
		AddLayerTexture(layerFile);
	}
	bool IsAssetAllLoaded() override { return loaded && TextureComposeTask::IsAssetAllLoaded(); }
	void Paint(CPainter& painter, int size) override
	{
		++paints;
		TextureEntity* layer = m_layers[0].get();
		GLTexture2D* gl = layer ? layer->GetTexture() : nullptr;
		if (gl == nullptr)
			return;
		painter.setPen(Color(255, 255, 255, 255));
		painter.drawTexture(QRectF(0.f, 0.f, (float)size, (float)size), layer, QRectF(0.f, 0.f, (float)gl->getPixelsWide(), (float)gl->getPixelsHigh()));
	}
	void OnTaskCompleted() override { m_completions->push_back(GetName()); }

	bool loaded = true;
	int paints = 0;

private:
	std::vector<std::string>* m_completions;
};
} // namespace

TEST_F(TextureComposeGLTest, BatchesCompleteWhenEveryTaskIsPaintedAndNamesComposeOnce)
{
	ref_ptr<TextureComposeRenderTarget> target(new TextureComposeRenderTarget());
	target->SetIdentifier("composer_test");
	ASSERT_TRUE(target->InitWithWidthAndHeight(64, 64, 21, 80));
	std::vector<std::string> completed;
	const std::string redFile = WriteSolidPng("layer_red.png", 255, 0, 0), blueFile = WriteSolidPng("layer_blue.png", 0, 0, 255),
					  greenFile = WriteSolidPng("layer_green.png", 0, 255, 0);
	ref_ptr<PainterColorTask> red(new PainterColorTask("compose_red.png", redFile, &completed));
	ref_ptr<PainterColorTask> blue(new PainterColorTask("compose_blue.png", blueFile, &completed));
	ref_ptr<PainterColorTask> again(new PainterColorTask("compose_red.png", greenFile, &completed));
	blue->loaded = false;
	target->AddTask(red.get());
	target->AddTask(blue.get());
	target->AddTask(again.get()); // the same name: not composed
	EXPECT_EQ(target->GetTaskCount(), 2);
	EXPECT_TRUE(target->IsDirty());

	// draws the target in frames until the task has been painted (its layer loads meanwhile)
	auto drawUntilPainted = [&](PainterColorTask& task) {
		for (int i = 0; i < 300 && task.paints == 0; ++i)
		{
			RenderFrame();
			CAsyncLoader::GetSingleton().ProcessDeviceWorkItems(100, false);
			target->Draw(nullptr);
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
	};
	// the red task is ready, the blue one still loading: red is painted, nothing completes yet
	drawUntilPainted(*red);
	EXPECT_EQ(red->paints, 1);
	EXPECT_EQ(blue->paints, 0);
	EXPECT_TRUE(completed.empty());
	EXPECT_TRUE(target->IsDirty());
	EXPECT_EQ(target->GetTaskCount(), 1);

	blue->loaded = true;
	drawUntilPainted(*blue);
	EXPECT_EQ(blue->paints, 1);
	EXPECT_EQ(completed, (std::vector<std::string>{"compose_red.png", "compose_blue.png"}));
	EXPECT_FALSE(target->IsDirty());
	EXPECT_EQ(again->paints, 0);
	EXPECT_EQ(again->GetTexture(), red->GetTexture()) << "the same name shares the texture asset";
	EXPECT_EQ(Texel(red->GetTexture(), 32, 32), (std::vector<uint8_t>{255, 0, 0, 255}));
	EXPECT_EQ(Texel(blue->GetTexture(), 5, 60), (std::vector<uint8_t>{0, 0, 255, 255}));

	// a task added after a completed batch starts a new one; a name composed before is refused
	ref_ptr<PainterColorTask> green(new PainterColorTask("compose_green.png", greenFile, &completed));
	target->AddTask(green.get());
	target->AddTask(again.get());
	EXPECT_EQ(target->GetTaskCount(), 1);
	drawUntilPainted(*green);
	EXPECT_EQ(completed.back(), "compose_green.png");
	EXPECT_EQ(completed.size(), 3u);
	EXPECT_EQ(Texel(green->GetTexture(), 10, 10), (std::vector<uint8_t>{0, 255, 0, 255}));
}
