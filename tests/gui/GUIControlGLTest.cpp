// Controls in pixels on SDL's offscreen driver (llvmpipe), a 256 x 256 device over black: a
// button in its four states (texel times state colour), a colour mask that halves alpha, a
// rotated button, and a scrollable container that cuts a child sticking out of it.
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/GUIScrollBar.h"

#include "tests/gui/GUITestSupport.h"
#include "tests/painter/PainterGLSupport.h"

#include "app/EventIds.h"
#include "core/ObjectManager.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"

#include <gtest/gtest.h>

using namespace KelmEngine;
using KelmTest::PixelTexture;

namespace
{
	class GUIControlGLTest : public KelmTest::PainterGLTest
	{
	protected:
		void SetUp() override
		{
			KelmTest::PainterGLTest::SetUp();
			std::vector<uint8_t> texels;
			for (int i = 0; i < 16; ++i)
				texels.insert(texels.end(), {255, 0, 0, 255});
			m_red = new PixelTexture(texels, 4, 4);
			m_red->addref();
			GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
			state.width = 256;
			state.height = 256;
		}
		void TearDown() override
		{
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
			m_red->Release();
			KelmTest::PainterGLTest::TearDown();
		}

		/** A button skinned with the red texture, keeping the state colours of its prototype. */
		CGUIButton* Button(const char* name, CGUIBase* parent, int x, int y, int w, int h)
		{
			CGUIButton* b = new CGUIButton();
			b->InitObject(name, "_lt", x, y, w, h);
			CGUIRoot::GetInstance()->AttachGUIElement(parent, b);
			for (GUIResourceState s : {GUIResourceState_Normal, GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Disabled})
			{
				b->GetResource()->SetCurrentState(s);
				GUITextureElement* e = b->GetResource()->GetTextureElement(0);
				const LinearColor colour = e->color;
				e->SetElement(m_red, nullptr, 0xffffffff);
				e->color = colour;
			}
			b->GetResource()->SetCurrentState(GUIResourceState_Normal);
			return b;
		}

		/** Draws the root's tree as one frame. */
		void DrawTree()
		{
			GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
			ASSERT_TRUE(m_painter.begin(m_paintDevice));
			m_painter.setPen(Color(0xFFFFFFFFu));
			state.painter = &m_painter;
			CGUIRoot* root = CGUIRoot::GetInstance();
			root->UpdateRects();
			for (CGUIBase* child : *root->GetChildren())
				child->DoRender(&state, 0.f);
			m_painter.end();
			state.painter = nullptr;
		}

		KelmTest::MapConfig m_config;
		PixelTexture* m_red = nullptr;
	};
}

TEST_F(GUIControlGLTest, ButtonStatesTintTheSkin)
{
	CGUIButton* normal = Button("normal", nullptr, 0, 0, 60, 40);
	CGUIButton* pressed = Button("pressed", nullptr, 64, 0, 60, 40);
	CGUIButton* highlighted = Button("highlighted", nullptr, 128, 0, 60, 40);
	CGUIButton* disabled = Button("disabled", nullptr, 192, 0, 60, 40);
	KelmTest::AddControlMappings(m_config);
	tagMSG down{};
	down.message = EM_BTN_DOWN;
	pressed->MsgProc(&down);
	highlighted->OnMouseEnter();
	disabled->SetEnabled(false);
	DrawTree();
	EXPECT_EQ(CountColour(0, 0, 60, 40, 0xe6, 0, 0), 60 * 40) << "normal: 0xffe6e6e6";
	EXPECT_EQ(CountColour(64, 0, 124, 40, 0xa0, 0, 0), 60 * 40) << "pressed: 0xffa0a0a0";
	EXPECT_EQ(CountColour(128, 0, 188, 40, 0xff, 0, 0), 60 * 40) << "highlight: white";
	EXPECT_EQ(CountColour(192, 0, 252, 40, 0x80, 0, 0), 60 * 40) << "disabled: half alpha over black";
	EXPECT_TRUE(IsColour(62, 20, 0, 0, 0));
	(void)normal;
}

TEST_F(GUIControlGLTest, ColourMaskHalvesAlphaAndRotationTurns)
{
	CGUIButton* masked = Button("masked", nullptr, 10, 10, 40, 40);
	masked->OnMouseEnter();
	masked->SetColorMask(0x80ffffff);
	CGUIButton* turned = Button("turned", nullptr, 100, 100, 100, 20);
	turned->OnMouseEnter();
	turned->SetRotation(3.14159265f / 2.f);
	DrawTree();
	EXPECT_EQ(CountColour(10, 10, 50, 50, 0x80, 0, 0), 40 * 40) << "the mask halves alpha";
	// a quarter turn about the centre (150, 110): 20 wide and 100 high
	EXPECT_TRUE(IsColour(150, 65, 255, 0, 0));
	EXPECT_TRUE(IsColour(150, 155, 255, 0, 0));
	EXPECT_TRUE(IsColour(110, 110, 0, 0, 0)) << "the unturned ends are empty";
	EXPECT_TRUE(IsColour(190, 110, 0, 0, 0));
}

TEST_F(GUIControlGLTest, ScrollableContainerCutsAProtrudingChild)
{
	CGUIContainer* box = new CGUIContainer();
	box->InitObject("box", "_lt", 50, 50, 100, 100);
	CGUIRoot::GetInstance()->AttachGUIElement(nullptr, box);
	box->GetResource()->SetCurrentState(GUIResourceState_Normal);
	box->GetResource()->GetTextureElement(0)->color = LinearColor(0.f, 0.f, 0.f, 0.f);
	box->SetScrollable(true);
	box->SetScrollbarWidth(16);
	CGUIButton* child = Button("child", box, 20, 20, 200, 40);
	child->OnMouseEnter();
	box->GetScrollBar(0)->SetVisible(false);
	box->GetScrollBar(1)->SetVisible(false);
	DrawTree();
	// the child reaches x = 270 but the box ends at 150, less the clip's inner pixel
	EXPECT_TRUE(IsColour(100, 90, 255, 0, 0));
	EXPECT_TRUE(IsColour(147, 90, 255, 0, 0));
	EXPECT_TRUE(IsColour(160, 90, 0, 0, 0)) << "cut at the container's edge";
	EXPECT_TRUE(IsColour(250, 90, 0, 0, 0));
}
