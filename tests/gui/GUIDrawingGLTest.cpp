// Nine-tile drawing and highlights in pixels: the GPU paint engine on SDL's offscreen driver
// (llvmpipe), a 256 x 256 paint device over black.
#include "gui/render/GUIHighlight.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "gui/resource/TextureParams.h"

#include "tests/painter/PainterGLSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KelmEngine;
using KelmTest::PixelTexture;

namespace
{
	/** A solid texture of one colour. */
	PixelTexture* Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b)
	{
		std::vector<uint8_t> texels;
		for (int i = 0; i < w * h; ++i)
			texels.insert(texels.end(), {r, g, b, 255});
		PixelTexture* t = new PixelTexture(texels, w, h);
		t->addref();
		return t;
	}

	class GUIDrawingGLTest : public KelmTest::PainterGLTest
	{
	protected:
		void TearDown() override
		{
			CGUIHighlightManager::DestroyInstance();
			for (TextureEntity* t : m_textures)
				t->Release();
			KelmTest::PainterGLTest::TearDown();
		}
		TextureEntity* Keep(TextureEntity* t)
		{
			m_textures.push_back(t);
			return t;
		}
		std::vector<TextureEntity*> m_textures;
	};
}

TEST_F(GUIDrawingGLTest, NineTilesKeepTheirCornersAndStretchTheRest)
{
	// 12 x 12 skin with 4-pixel margins: red corners, green edges, blue centre
	std::vector<uint8_t> texels;
	for (int y = 0; y < 12; ++y)
		for (int x = 0; x < 12; ++x)
		{
			const int border = (x < 4 || x >= 8 ? 1 : 0) + (y < 4 || y >= 8 ? 1 : 0);
			const uint8_t colours[3][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}};
			texels.insert(texels.end(), {colours[border][0], colours[border][1], colours[border][2], 255});
		}
	PixelTexture* skin = new PixelTexture(texels, 12, 12);
	skin->addref();
	Keep(skin);
	TextureParams params;
	params.Parse("skin.png:4 4 4 4");
	params.texture = skin;
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	// textures are tinted by the pen
	m_painter.setPen(Color(0xFFFFFFFFu));
	params.drawTexture(&m_painter, 20, 20, 200, 50);
	m_painter.end();

	// corners at their source size: 4 x 4 at each end of the 200 x 50 destination
	EXPECT_EQ(CountColour(20, 20, 24, 24, 255, 0, 0), 16);
	EXPECT_EQ(CountColour(216, 66, 220, 70, 255, 0, 0), 16);
	EXPECT_EQ(CountColour(216, 20, 220, 24, 255, 0, 0), 16);
	EXPECT_EQ(CountColour(20, 66, 24, 70, 255, 0, 0), 16);
	// edges stretch in one direction, the centre in both
	EXPECT_EQ(CountColour(24, 20, 216, 24, 0, 255, 0), 192 * 4);
	EXPECT_EQ(CountColour(20, 24, 24, 66, 0, 255, 0), 4 * 42);
	EXPECT_EQ(CountColour(24, 24, 216, 66, 0, 0, 255), 192 * 42);
	EXPECT_EQ(CountColour(0, 0, 256, 256, 0, 0, 0), 256 * 256 - 200 * 50) << "nothing outside the destination";
}

TEST_F(GUIDrawingGLTest, HighlightsAroundAndOverAControl)
{
	CGUIHighlightManager& manager = CGUIHighlightManager::GetInstance();
	CGUI4OutsideArrow* arrows = static_cast<CGUI4OutsideArrow*>(manager.GetHighlight(CGUIHighlight::Kind4OutsideArrow));
	CGUINStageAnimation* stages = static_cast<CGUINStageAnimation*>(manager.GetHighlight(CGUIHighlight::KindNStageAnimation));
	arrows->Init();
	stages->Init();
	const uint8_t colours[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}};
	for (int i = 0; i < 4; ++i)
	{
		GUITextureElement e;
		e.SetElement(Keep(Solid(8, 8, colours[i][0], colours[i][1], colours[i][2])), nullptr, 0xFFFFFFFFu);
		arrows->GetResource()->SetElement(&e, i);
	}
	GUITextureElement stage;
	stage.SetElement(Keep(Solid(4, 4, colours[4][0], colours[4][1], colours[4][2])), nullptr, 0xFFFFFFFFu);
	stages->GetResource()->SetElement(&stage, 0);
	arrows->offset = 20;

	GUIState state;
	state.painter = &m_painter;
	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	const tagRECT control{96, 96, 160, 160};
	// a frame time of 0 keeps the arrows' distance; the stage animation (one stage, 0.3 s) shows
	// its stage after 0.3 s
	manager.AddNewInstance(&state, control, 0.f, CGUIHighlight::Kind4OutsideArrow);
	manager.AddNewInstance(&state, control, 0.3f, CGUIHighlight::KindNStageAnimation);
	manager.Render(&state, 0.f, true);
	m_painter.end();

	// 32 x 32 arrows 20 pixels outside each side, centred on it
	EXPECT_EQ(CountColour(44, 112, 76, 144, 255, 0, 0), 32 * 32) << "left";
	EXPECT_EQ(CountColour(112, 44, 144, 76, 0, 255, 0), 32 * 32) << "top";
	EXPECT_EQ(CountColour(180, 112, 212, 144, 0, 0, 255), 32 * 32) << "right";
	EXPECT_EQ(CountColour(112, 180, 144, 212, 255, 255, 0), 32 * 32) << "bottom";
	EXPECT_EQ(CountColour(96, 96, 160, 160, 255, 0, 255), 64 * 64) << "the stage image covers the control";
	EXPECT_TRUE(IsColour(86, 128, 0, 0, 0)) << "the gap between arrow and control";
	EXPECT_TRUE(manager.GetInstances().empty());
}
