// Controls in pixels on SDL's offscreen driver (llvmpipe), a 256 x 256 device over black: a
// button in its four states (texel times state colour), a colour mask that halves alpha, a
// rotated button, a scrollable container that cuts a child sticking out of it, a selected list
// row, a slider button at its value and a tool tip's text.
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIListBox.h"
#include "gui/GUIRoot.h"
#include "gui/GUIScrollBar.h"
#include "gui/GUIVirtualInput.h"
#include "gui/GUISlider.h"
#include "gui/GUIToolTip.h"

#include "tests/gui/GUITestSupport.h"
#include "tests/OpenGLWrapper/FontTestPaths.h"
#include "tests/painter/PainterGLSupport.h"

#include "app/EventIds.h"
#include "assets/SpriteFontEntity.h"
#include "core/ObjectManager.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "assets/world/KelmWorldAsset.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/SceneObject.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"

#include <gtest/gtest.h>

using namespace KelmEngine;
using KelmTest::PixelTexture;

namespace
{
	// A measurer that ignores the font: every character is 10 wide without kerning, so position n
	// lies 10 * n pixels from the start of the text.
	bool TenPixels(SpriteFontEntity*, const std::u16string& text, TextMetrics& out)
	{
		out.advances.assign(text.size(), 10);
		out.kerning.assign(text.size(), 0);
		return true;
	}

	class GUIControlGLTest : public KelmTest::PainterGLTest
	{
	protected:
		// The base comes first because it sets up the GL device that the texture and the drawing
		// need.
		void SetUp() override
		{
			KelmTest::PainterGLTest::SetUp();
			// Sixteen opaque red texels make a solid 4 x 4 texture. Stretching it cannot change
			// its colour, so the red channel on screen shows the tint directly.
			std::vector<uint8_t> texels;
			for (int i = 0; i < 16; ++i)
				texels.insert(texels.end(), {255, 0, 0, 255});
			m_red = new PixelTexture(texels, 4, 4);
			// The fixture's own reference keeps the texture alive until TearDown, whatever the
			// skinned elements do with theirs.
			m_red->addref();
			GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
			state.width = 256;
			state.height = 256;
		}
		// The GUI goes first because its elements use the texture; the texture is released next,
		// while the GL context still exists, and the base closes the context last.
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
			// Each state has a texture element of its own, and GetTextureElement answers for the
			// current state, so the state must be switched before each lookup.
			for (GUIResourceState s : {GUIResourceState_Normal, GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Disabled})
			{
				b->GetResource()->SetCurrentState(s);
				GUITextureElement* e = b->GetResource()->GetTextureElement(0);
				// SetElement overwrites the colour with white, so the state's tint is saved before
				// the call and put back after it.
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
			// A failed ASSERT leaves only this helper and not the calling test, whose pixel checks
			// would then run on an undrawn surface.
			ASSERT_TRUE(m_painter.begin(m_paintDevice));
			m_painter.setPen(Color(0xFFFFFFFFu));
			state.painter = &m_painter;
			CGUIRoot* root = CGUIRoot::GetInstance();
			// The drawing rectangles must be worked out from the controls' positions before
			// anything is rendered.
			root->UpdateRects();
			// Renders the children directly rather than through the root's own frame. A time step
			// of zero keeps animations from moving on.
			for (CGUIBase* child : *root->GetChildren())
				child->DoRender(&state, 0.f);
			m_painter.end();
			// The painter is valid only between begin and end, so the shared state must not keep
			// it.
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
	// The mappings have to be in place before the press is sent, as they tie the message to the
	// control.
	KelmTest::AddControlMappings(m_config);
	tagMSG down{};
	down.message = EM_BTN_DOWN;
	pressed->MsgProc(&down);
	highlighted->OnMouseEnter();
	disabled->SetEnabled(false);
	DrawTree();
	// The red texel times the state colour: 255 * 0xe6 / 255 gives 0xe6 in red, while green and
	// blue stay 0. The disabled button is blended at half alpha over black, which gives 0x80.
	EXPECT_EQ(CountColour(0, 0, 60, 40, 0xe6, 0, 0), 60 * 40) << "normal: 0xffe6e6e6";
	EXPECT_EQ(CountColour(64, 0, 124, 40, 0xa0, 0, 0), 60 * 40) << "pressed: 0xffa0a0a0";
	EXPECT_EQ(CountColour(128, 0, 188, 40, 0xff, 0, 0), 60 * 40) << "highlight: white";
	EXPECT_EQ(CountColour(192, 0, 252, 40, 0x80, 0, 0), 60 * 40) << "disabled: half alpha over black";
	// This point lies in the gap between the first button, ending at 60, and the second, starting
	// at 64.
	EXPECT_TRUE(IsColour(62, 20, 0, 0, 0));
	(void)normal;
}

TEST_F(GUIControlGLTest, ColourMaskHalvesAlphaAndRotationTurns)
{
	CGUIButton* masked = Button("masked", nullptr, 10, 10, 40, 40);
	// Hovering selects the white highlight colour, so the mask is the only thing left that can
	// darken the texel.
	masked->OnMouseEnter();
	masked->SetColorMask(0x80ffffff);
	CGUIButton* turned = Button("turned", nullptr, 100, 100, 100, 20);
	turned->OnMouseEnter();
	// The angle is in radians. Half the width, 50, now spans y 60 to 160, and half the height, 10,
	// spans x 140 to 160.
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
	// The box's own background is made transparent, so that red can come only from the child.
	box->GetResource()->GetTextureElement(0)->color = LinearColor(0.f, 0.f, 0.f, 0.f);
	box->SetScrollable(true);
	box->SetScrollbarWidth(16);
	// Placed relative to the box: x runs from 70 to 270 and y from 70 to 110, so the samples at y
	// 90 cross its middle.
	CGUIButton* child = Button("child", box, 20, 20, 200, 40);
	child->OnMouseEnter();
	// Both scroll bars are hidden so that neither covers the sampled points near the box's edge.
	box->GetScrollBar(0)->SetVisible(false);
	box->GetScrollBar(1)->SetVisible(false);
	DrawTree();
	// the child reaches x = 270 but the box ends at 150, less the clip's inner pixel
	EXPECT_TRUE(IsColour(100, 90, 255, 0, 0));
	EXPECT_TRUE(IsColour(147, 90, 255, 0, 0));
	EXPECT_TRUE(IsColour(160, 90, 0, 0, 0)) << "cut at the container's edge";
	// Still within the child's unclipped width, so only the container's cut can leave this point
	// black.
	EXPECT_TRUE(IsColour(250, 90, 0, 0, 0));
}

TEST_F(GUIControlGLTest, EditBoxSelectionAndCaretAtTheirPositions)
{
	// the buffer measures with a fixed-advance font of its own; the drawn font element has none,
	// so only the frame, the selection and the caret show
	CUniBuffer::SetMeasurer(&TenPixels);
	SpriteFontEntityOpenGL fixed("fixed");
	GUIFontElement measuring;
	measuring.font = &fixed;
	CGUIEditBox* box = new CGUIEditBox();
	box->InitObject("edit", "_lt", 20, 20, 200, 30);
	CGUIRoot::GetInstance()->AttachGUIElement(nullptr, box);
	box->GetResource()->SetCurrentState(GUIResourceState_Normal);
	GUITextureElement* frame = box->GetResource()->GetTextureElement(0);
	// Black times the red texture is opaque black, a background against which the selection and
	// the caret stand out.
	frame->SetElement(m_red, nullptr, 0xff000000);
	box->GetBuffer().m_pFontNode = &measuring;
	box->UpdateRects();
	box->SetTextA("hello world");
	// The first call sets the start of the selection at 2. PlaceCaret then moves only the caret to
	// 5, which leaves the characters between them selected.
	box->SetCaretPosition(2);
	box->PlaceCaret(5);
	box->Focus();
	ASSERT_TRUE(box->HasFocus());
	box->GetResource()->SetCurrentState(GUIResourceState_Normal);
	CAttributeClass* cls = box->GetAttributeClass();
	// White sets the caret apart from both the black frame and the selection colour.
	cls->GetField("CaretColor")->Set<uint32_t>(box, 0xffffffffu);
	DrawTree();
	// text rectangle 25..215 x 25..45: selection from x 45 (position 2) to 75 (position 5)
	EXPECT_EQ(CountColour(46, 26, 73, 44, 0x28, 0x32, 0x5c), 27 * 18) << "the selection background";
	EXPECT_TRUE(IsColour(40, 35, 0, 0, 0)) << "left of the selection: the black frame";
	EXPECT_TRUE(IsColour(80, 35, 0, 0, 0));
	EXPECT_EQ(CountColour(74, 26, 76, 44, 255, 255, 255), 2 * 18) << "the caret, two pixels at position 5";
	const tagRECT caret = box->GetCaretRect();
	EXPECT_EQ(std::make_tuple(caret.left, caret.top, caret.right, caret.bottom), std::make_tuple(74, 25, 76, 45));
	// The box lives on until TearDown, but the font element and its font are locals of this test,
	// so the pointers to them are cleared first.
	box->GetBuffer().m_pFontNode = nullptr;
	measuring.font = nullptr;
	CUniBuffer::SetMeasurer(nullptr);
}

TEST_F(GUIControlGLTest, TheRootsFrameTakesAPressAndDrawsThePressedButton)
{
	KelmTest::AddControlMappings(m_config);
	CGUIRoot* root = CGUIRoot::GetInstance();
	root->OneTimeGUIInit();
	Button("idle", nullptr, 0, 0, 60, 40);
	Button("held", nullptr, 64, 0, 60, 40);
	root->UpdateViewport(0, 0, 256, 256, true);
	// The point (80, 20) falls inside the held button, which covers x 64 to 124 and y 0 to 40.
	root->GetMouse()->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(0, 0, 80, 20));
	// Turns the queued mouse event into a message for the control under it. This must come before
	// AdvanceGUI, so that the frame shows the new state.
	root->HandleUserInput();
	EXPECT_TRUE(root->GetUnhandledMessages().empty()) << "the button took the press";
	// The root begins, paints and ends this frame itself, without DrawTree.
	root->AdvanceGUI(0.f);
	EXPECT_EQ(CountColour(0, 0, 60, 40, 0xe6, 0, 0), 60 * 40) << "idle keeps the normal colour";
	EXPECT_EQ(CountColour(64, 0, 124, 40, 0xa0, 0, 0), 60 * 40) << "held shows the pressed colour";
	EXPECT_TRUE(IsColour(200, 200, 0, 0, 0));
}

TEST_F(GUIControlGLTest, SelectedListRowGetsTheSelectionBar)
{
	// rows of 20 from y = 12 inside the 2-pixel border; the background is see-through and the
	// font elements hold no font, so only the selection bar shows
	CGUIListBox* list = new CGUIListBox();
	// Less the 2-pixel border on each side, the height of 104 leaves 100, exactly five rows of 20,
	// and the width of 200 leaves 196.
	list->InitObject("list", "_lt", 10, 10, 200, 104);
	CGUIRoot::GetInstance()->AttachGUIElement(nullptr, list);
	list->SetItemHeight(20);
	for (const char* t : {"a", "b", "c", "d", "e"})
		list->AddTextItemA(t);
	list->GetResource()->SetCurrentState(GUIResourceState_Normal);
	list->GetResource()->GetTextureElement(0)->color = LinearColor(0.f, 0.f, 0.f, 0.f);
	list->GetResource()->GetTextureElement("selection")->SetElement(m_red, nullptr, 0xffffffff);
	// Indices start at zero, so this is the second row: y from 12 + 20 = 32 to 52.
	list->SelectItem(1);
	DrawTree();
	EXPECT_EQ(CountColour(12, 32, 208, 52, 255, 0, 0), 196 * 20) << "the second row, across rectangle 0";
	EXPECT_TRUE(IsColour(100, 30, 0, 0, 0)) << "the first row is not selected";
	EXPECT_TRUE(IsColour(100, 54, 0, 0, 0)) << "nor the third";
}

TEST_F(GUIControlGLTest, SliderButtonAtItsValue)
{
	struct Case { int value; int top; int buttonLeft; };
	// The button is 20 wide on a track of 220, which leaves 200 pixels of travel: its left edge is
	// 10 + 200 * value / 100, so a value of 50 gives 110.
	const Case cases[] = {{0, 120, 10}, {50, 150, 110}, {100, 180, 210}};
	for (const Case& k : cases)
	{
		CGUISlider* slider = new CGUISlider();
		// The value is part of the name, so each slider gets a different one.
		slider->InitObject(("slider" + std::to_string(k.value)).c_str(), "_lt", 10, k.top, 220, 20);
		CGUIRoot::GetInstance()->AttachGUIElement(nullptr, slider);
		slider->SetValue(k.value);
		CGUIResource* r = slider->GetResource();
		r->SetCurrentState(GUIResourceState_Normal);
		r->GetTextureElement(0)->color = LinearColor(0.f, 0.f, 0.f, 0.f);
		// Element 0 is the track, made transparent above; element 1 is the button.
		r->GetTextureElement(1)->SetElement(m_red, nullptr, 0xffffffff);
	}
	DrawTree();
	for (const Case& k : cases)
	{
		EXPECT_EQ(CountColour(k.buttonLeft, k.top, k.buttonLeft + 20, k.top + 20, 255, 0, 0), 20 * 20) << k.value;
		// Counting the whole track gives the same 400 pixels as the button's square, so nothing
		// red lies outside it.
		EXPECT_EQ(CountColour(10, k.top, 230, k.top + 20, 255, 0, 0), 20 * 20) << k.value << ": nothing else on the track";
	}
}

TEST_F(GUIControlGLTest, SelfPaintedContainerShowsItsChildrenThroughItsRenderTarget)
{
	// The world and the scene have to exist before the box makes its target. Neither is passed to
	// the box, yet the target ends up in the scene.
	ref_ptr<CKelmWorldAsset> world(new CKelmWorldAsset());
	ref_ptr<CSceneObject> scene(new CSceneObject());
	CGUIContainer* box = new CGUIContainer();
	box->InitObject("painted_box", "_lt", 40, 40, 100, 60);
	CGUIRoot::GetInstance()->AttachGUIElement(nullptr, box);
	box->GetResource()->SetCurrentState(GUIResourceState_Normal);
	box->GetResource()->GetTextureElement(0)->color = LinearColor(0.f, 0.f, 0.f, 0.f);
	CGUIButton* child = Button("painted_child", box, 10, 10, 30, 20);
	child->OnMouseEnter();
	box->EnableSelfPaint(true);
	GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
	// Self painting needs the device in the state; DrawTree sets only the painter.
	state.renderDevice = m_device;

	// the first frame makes the target and paints into it after the tree; the second shows it
	for (int frame = 0; frame < 2; ++frame)
	{
		// Clearing before each frame makes sure that the final pixels come from the second frame
		// alone.
		ClearBlack();
		DrawTree();
		// Drawing the tree queues the self-painting controls here. The list can hold other kinds
		// of entry, which the cast skips.
		for (const auto& entry : state.postRenderingList)
			if (CGUIBase* control = dynamic_cast<CGUIBase*>(entry.get()))
				control->DoSelfPaint(&state, 0.f);
		// Entries left in the list would be painted again in the next frame.
		state.postRenderingList.clear();
	}
	CRenderTarget* target = box->CreateGetRenderTarget(false);
	ASSERT_NE(target, nullptr);
	EXPECT_EQ(scene->FindObjectByNameAndType("painted_box", "CRenderTarget"), target) << "kept in the scene under the container's name";
	EXPECT_EQ(box->CreateGetRenderTarget(true), target) << "found again, not made twice";
	EXPECT_TRUE(box->CanPaintOnDevice(target));
	EXPECT_FALSE(box->CanPaintOnDevice(m_paintDevice));
	// The child sits at (10, 10) inside the target, and the box at (40, 40) on screen, so its
	// picture starts at (50, 50).
	EXPECT_EQ(CountColour(50, 50, 80, 70, 255, 0, 0), 30 * 20) << "the child inside the container's picture";
	EXPECT_TRUE(IsColour(45, 45, 0, 0, 0));
	EXPECT_TRUE(IsColour(85, 60, 0, 0, 0));

	CGUIRoot::GetInstance()->DeleteGUIObject(box);
	// The scene still holds the target, so the pointer stays valid after the box is gone; a life
	// time of 0 marks it for removal.
	EXPECT_EQ(target->GetLifeTime(), 0) << "the scene frees the target of a destroyed container";
	state.renderDevice = nullptr;
	scene->Cleanup();
}

// A tip that a script sets while it builds the GUI, before the first frame (when the root's
// state holds no painter yet), is measured all the same: its box fits the text, and the text
// shows in it.
TEST_F(GUIControlGLTest, AToolTipSetBeforeTheFirstFrameFitsAndShowsItsText)
{
	SpriteFontEntityOpenGL font("tip");
	font.SetFontName(KelmTest::DejaVuSans());
	font.SetFontSize(14);
	CGUIRoot* root = CGUIRoot::GetInstance();
	GUIState& state = root->GetGUIState();
	// Makes sure that the tip below really is measured without a painter.
	ASSERT_EQ(state.painter, nullptr);
	CGUIToolTip* tip = root->GetToolTip();
	CGUIResource* res = tip->GetResource();
	res->SetCurrentState(GUIResourceState_Normal);
	GUIFontElement* text = tip->GetFontElement(0);
	ASSERT_NE(text, nullptr);
	// The element's own font is kept and restored at the end, because the local font is destroyed
	// before TearDown deletes the root.
	SpriteFontEntity* const configured = text->font;
	text->font = &font;
	text->color = LinearColor(1.f, 0.f, 0.f, 1.f);
	// a frame that does not show: only the text draws
	for (int i = 0; i < 9; ++i)
		res->GetTextureElement(i)->color = LinearColor(0.f, 0.f, 0.f, 0.f);
	CGUIBase* slot = new CGUIBase();
	slot->InitObject("slot", "_lt", 100, 200, 40, 40);
	root->AttachGUIElement(nullptr, slot);
	tip->SetToolTipA(slot, "Sand (4)");
	// The tip is placed from the mouse position, so this is set before the tip is activated and
	// drawn.
	root->SetMousePosition(120, 100);
	tip->ActivateTip(slot);
	ASSERT_NE(tip->GetActiveTip(), nullptr);
	// 14-pixel text some 55 wide, plus the word-break margins of 8 and 6 (alone: 8 x 6)
	const tagRECT measured = tip->GetActiveTip()->textRect;
	// The bounds are loose because exact glyph widths depend on how the font is rasterised. They
	// still tell real text from a box that holds only the margins.
	EXPECT_GT(measured.right, 8 + 40);
	EXPECT_LT(measured.right, 8 + 100);
	EXPECT_GT(measured.bottom, 6 + 10);

	ASSERT_TRUE(m_painter.begin(m_paintDevice));
	state.painter = &m_painter;
	// Renders the tip alone, so no other control adds pixels to the count.
	tip->Render(&state, 0.016f);
	m_painter.end();
	state.painter = nullptr;
	tagRECT window = res->GetDrawingRects(0);
	// The drawing rectangle is grown by 8 on every side to get the area searched for text.
	CGUIBase::InflateRect(&window, 8, 8);
	// The mouse is at y 100, so the area starts 32 pixels below it.
	EXPECT_EQ(window.top, 132) << "below the cursor";
	const int red = CountColour(window.left, window.top, window.right, window.bottom, 255, 0, 0);
	EXPECT_GT(red, 40) << "the text in the tip's box";
	// The count over the whole surface equals the count in the box, so no text was drawn outside
	// it.
	EXPECT_EQ(CountColour(0, 0, 256, 256, 255, 0, 0), red) << "and nowhere else";
	text->font = configured;
}
