// A control's drawing frame through a painter over a recording engine: Begin, Render and End,
// owner drawing, self-painted controls on another device, clipping rectangles, and elements
// and text with and without the animation transform and colour mask.
#include "gui/GUIBase.h"
#include "gui/GUIRoot.h"

#include "tests/gui/GUITestSupport.h"
#include "tests/painter/PainterTestSupport.h"

#include "core/ObjectManager.h"
#include "gui/render/GUIHighlight.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "painter/Painter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::PaintCall;
using KelmTest::RecordingDevice;
using KelmTest::RecordingEngine;
using KelmTest::SizedTexture;

namespace
{
	/** A control that notes which drawing steps ran. */
	class StepControl : public CGUIBase
	{
	public:
		// The base call keeps the real frame set-up, so the recorded order is that of a working
		// control.
		void Begin(GUIState* s, float dt) override
		{
			steps.push_back("Begin");
			CGUIBase::Begin(s, dt);
		}
		// Stands in for the base's drawing without calling it, so a plain control paints nothing
		// of its own and DoRender reports this 0.
		int Render(GUIState*, float) override
		{
			steps.push_back("Render");
			return 0;
		}
		// Forwarding matters here: the base's End registers the highlight that the owner-draw test
		// counts.
		void End(GUIState* s, float dt) override
		{
			steps.push_back("End");
			CGUIBase::End(s, dt);
		}
		// Holds the steps in call order. The test compares the whole list, so a missing, repeated
		// or swapped step fails.
		std::vector<std::string> steps;
	};

	class GUIControlDrawingTest : public ::testing::Test
	{
	protected:
		// The painter must have begun on the device before the shared state points to it. A failed
		// ASSERT here skips the test body, but TearDown still runs.
		void SetUp() override
		{
			ASSERT_TRUE(m_painter.begin(&m_device));
			GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
			state.painter = &m_painter;
			// Same size as the recording device. The clipping test reads its outer bound of 800 x
			// 600 from these two values.
			state.width = 800;
			state.height = 600;
			// The texture is a member of the fixture and not a heap object, so the fixture keeps a
			// reference of its own while elements take and drop theirs.
			m_texture.addref();
			m_element.SetElement(&m_texture, nullptr, 0xffffffff);
		}
		// The highlight manager, the root and the object manager are singletons that outlive the
		// fixture. Without this reset, controls and highlights would carry over and upset exact
		// counts such as the two highlights in the owner-draw test.
		void TearDown() override
		{
			m_element.Cleanup();
			m_painter.end();
			CGUIHighlightManager::GetInstance().ClearAllInstance();
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}

		// Attaches the control straight under the root, by way of the null parent. The pointer
		// handed back is for use within the test; x and y count from the root's top left corner.
		template <class T = CGUIBase>
		T* Make(const char* name, int x, int y, int w, int h)
		{
			T* c = new T();
			c->InitObject(name, "_lt", x, y, w, h);
			CGUIRoot::GetInstance()->AttachGUIElement(nullptr, c);
			return c;
		}

		KelmTest::MapConfig m_config;
		RecordingEngine m_engine;
		// Takes the engine's address while it is constructed, so m_engine has to stay declared
		// above it. Reverse destruction then also removes the device before the engine.
		RecordingDevice m_device{&m_engine, 800, 600};
		CPainter m_painter;
		SizedTexture m_texture{64, 64};
		GUITextureElement m_element;
	};
}

TEST_F(GUIControlDrawingTest, OwnerDrawSkipsRenderButKeepsTheFrame)
{
	struct Case { const char* name; bool ownerDraw; bool selfPaint; int result; std::vector<std::string> steps; };
	// Owner drawing drops just the Render step and still succeeds. Self painting without a target
	// fails before Begin, so its step list is empty.
	const Case cases[] = {
		{"plain", false, false, 0, {"Begin", "Render", "End"}},
		{"owner drawn without script", true, false, 0, {"Begin", "End"}},
		{"self painted, no render target", false, true, static_cast<int>(0x80000008), {}},
	};
	for (const Case& k : cases)
	{
		StepControl* c = Make<StepControl>(k.name, 10, 10, 50, 50);
		c->SetOwnerDraw(k.ownerDraw);
		c->EnableSelfPaint(k.selfPaint);
		// All three controls ask for a highlight, but the self-painted one never reaches End,
		// which is why two instances are expected and not three.
		c->SetHighlightStyle(1);
		c->SetLifeTime(100);
		EXPECT_EQ(c->DoRender(nullptr, 0.05f), k.result) << k.name;
		EXPECT_EQ(c->steps, k.steps) << k.name;
		EXPECT_EQ(c->GetLifeTime(), 100) << k.name << ": nothing drawn, no frame move";
		c->Release();
	}
	// the highlight of the two drawn controls was registered by End
	EXPECT_EQ(CGUIHighlightManager::GetInstance().GetInstances().size(), 2u);
}

TEST_F(GUIControlDrawingTest, ElementsTakeTheColourMaskAndTransform)
{
	CGUIBase* c = Make("sprite", 0, 0, 100, 100);
	// 64 x 64 pixels, the size of the texture, so the element is drawn unscaled.
	const tagRECT r{10, 20, 74, 84};
	struct Case { const char* name; uint32_t mask; float rotation; uint32_t colour; };
	// The element itself is white, so the expected quad colour is the mask unchanged: 0xffffffff
	// times 0x80ffffff gives 0x80ffffff. Rotation must leave the colour alone.
	const Case cases[] = {
		{"identity", 0xffffffff, 0.f, 0xffffffff},
		{"half alpha", 0x80ffffff, 0.f, 0x80ffffff},
		{"red mask", 0xffff0000, 0.f, 0xffff0000},
		{"rotated", 0xffffffff, 0.5f, 0xffffffff},
	};
	for (const Case& k : cases)
	{
		// Drops the previous row's calls, so that exactly one quad can be demanded for each row.
		m_engine.calls.clear();
		c->SetColorMask(k.mask);
		c->SetRotation(k.rotation);
		EXPECT_EQ(c->DrawElement(&m_element, &r, nullptr), 0) << k.name;
		// The painter may still hold the quad back, so it is flushed before the engine's record is
		// read.
		m_painter.Flush();
		const std::vector<PaintCall> quads = m_engine.Named("DrawQuad");
		ASSERT_EQ(quads.size(), 1u) << k.name;
		EXPECT_EQ(quads[0].color, k.colour) << k.name;
		// The off-diagonal terms of the quad's transform are zero without rotation. At 0.5 radians
		// they have a size of sin 0.5, about 0.48.
		const bool rotated = quads[0].device._12 != 0.f || quads[0].device._21 != 0.f;
		EXPECT_EQ(rotated, k.rotation != 0.f) << k.name;
	}
	// A missing element and a missing rectangle give the same failure code, and so does DrawRect
	// without a rectangle.
	EXPECT_EQ(c->DrawElement(nullptr, &r, nullptr), static_cast<int>(0x80000008));
	EXPECT_EQ(c->DrawElement(&m_element, nullptr, nullptr), static_cast<int>(0x80000008));
	EXPECT_EQ(c->DrawRect(Color(0xff00ff00u), nullptr, nullptr), static_cast<int>(0x80000008));

	// a filled rectangle borrows the shared element and puts its colour back (no world asset
	// here: the test gives it a texture)
	CGUIBase::GetPredefinedTextureElement(0)->SetElement(&m_texture, nullptr, 0xffffffff);
	m_engine.calls.clear();
	// The last table row left a rotation of 0.5 on the control.
	c->SetRotation(0.f);
	c->SetColorMask(0xffffffff);
	EXPECT_EQ(c->DrawRect(Color(0xff00ff00u), &r, nullptr), 0);
	m_painter.Flush();
	ASSERT_EQ(m_engine.Named("DrawQuad").size(), 1u);
	EXPECT_EQ(m_engine.Named("DrawQuad")[0].color, 0xff00ff00u);
	const LinearColor white = CGUIBase::GetPredefinedTextureElement(0)->color;
	EXPECT_EQ(std::make_tuple(white.r, white.g, white.b, white.a), std::make_tuple(1.f, 1.f, 1.f, 1.f));
	EXPECT_EQ(CGUIBase::GetPredefinedTextureElement(0)->name, "initialized");
	// An index without a predefined element gives null, so callers have to check the result.
	EXPECT_EQ(CGUIBase::GetPredefinedTextureElement(3), nullptr);
	// The predefined elements are static and would otherwise go on referring to this fixture's
	// texture after the test.
	CGUIBase::ClearPredefinedTextureElement();
	EXPECT_EQ(CGUIBase::GetPredefinedTextureElement(0)->texture, nullptr) << "not set up again once cleared";
}

TEST_F(GUIControlDrawingTest, TextNeedsAFontWithAlphaAndSomeText)
{
	CGUIBase* c = Make("text", 0, 0, 100, 100);
	const tagRECT r{0, 0, 50, 20};
	GUIFontElement font;
	// Alpha is zero, so text in this font would be invisible.
	font.color = LinearColor(1.f, 1.f, 1.f, 0.f);
	// Empty text succeeds even with this font, while the next line fails with the same font and
	// one letter: the empty case is settled before the font is judged.
	EXPECT_EQ(c->DrawText(u"", &font, &r, nullptr, true, -1, 0, Color(0u)), 0);
	EXPECT_EQ(c->DrawText(u"a", &font, &r, nullptr, true, -1, 0, Color(0u)), static_cast<int>(0x80000008));
	EXPECT_EQ(c->DrawText(u"a", nullptr, &r, nullptr, true, -1, 0, Color(0u)), static_cast<int>(0x80000008));
	EXPECT_EQ(c->DrawText(u"a", &font, nullptr, nullptr, true, -1, 0, Color(0u)), static_cast<int>(0x80000008));
	m_painter.Flush();
	EXPECT_TRUE(m_engine.Named("drawTextW").empty());
}

TEST_F(GUIControlDrawingTest, ClippingRectangleNarrowsToTheAncestors)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	const tagRECT parent{100, 100, 300, 200};
	root->GetResource()->SetDrawingRects(&parent, 0);
	CGUIBase* c = Make("clip", 0, 0, 10, 10);
	struct Case { const char* name; tagRECT own; tagRECT clip; };
	// Where the parent cuts, its edge moves in by one pixel: left 50 becomes 101, right 350
	// becomes 299 and bottom 250 becomes 199. Edges already inside stay as they are. The touching
	// row ends with left 300 and right 299, a rectangle without width, whereas no overlap at all
	// gives zeros.
	const Case cases[] = {
		{"inside", {120, 120, 150, 150}, {120, 120, 150, 150}},
		{"sticks out left", {50, 120, 150, 150}, {101, 120, 150, 150}},
		{"sticks out right and bottom", {250, 150, 350, 250}, {250, 150, 299, 199}},
		{"touching counts as overlapping", {300, 120, 320, 150}, {300, 120, 299, 150}},
		{"wholly outside", {400, 400, 450, 450}, {0, 0, 0, 0}},
	};
	for (const Case& k : cases)
	{
		// Sets the drawing rectangle directly, so the size given to Make plays no part in the
		// result.
		c->GetResource()->SetDrawingRects(&k.own, 0);
		const tagRECT got = c->GetClippingRect();
		EXPECT_EQ(std::make_tuple(got.left, got.top, got.right, got.bottom), std::make_tuple(k.clip.left, k.clip.top, k.clip.right, k.clip.bottom))
			<< k.name;
	}
	// the viewport bounds the rectangle
	const tagRECT huge{-50, -50, 5000, 5000};
	root->GetResource()->SetDrawingRects(&huge, 0);
	// Lies wholly inside the root's rectangle, so only the viewport can cut it. That cut goes
	// exactly to 0, 0, 800, 600, without the one-pixel inset.
	const tagRECT big{-10, -10, 2000, 2000};
	c->GetResource()->SetDrawingRects(&big, 0);
	const tagRECT got = c->GetClippingRect();
	EXPECT_EQ(std::make_tuple(got.left, got.top, got.right, got.bottom), std::make_tuple(0, 0, 800, 600));
}

TEST_F(GUIControlDrawingTest, DirtyAndNeedUpdateLookAtVisibleChildren)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	CGUIBase* c = Make("child", 0, 0, 10, 10);
	// The root's own flags are cleared first, so that a true answer below can come from the child
	// alone.
	root->SetDirty(false);
	root->SetNeedUpdate(false);
	c->SetNeedUpdate(true);
	c->SetDirty(true);
	EXPECT_TRUE(root->IsDirtyRecursive());
	EXPECT_TRUE(root->IsNeedUpdate(true));
	// Without recursion only the root's own flag counts, and that was cleared.
	EXPECT_FALSE(root->IsNeedUpdate(false));
	c->SetVisible(false);
	// Clears the root's own flag again after the visibility change, which leaves the hidden child
	// as the only possible source.
	root->SetDirty(false);
	EXPECT_FALSE(root->IsDirtyRecursive()) << "a hidden child does not count";
	EXPECT_FALSE(root->IsNeedUpdate(true));
	c->EnableSelfPaint(true);
	// A self-painting control is its own paint device: it accepts itself and refuses the device
	// that the rest of the tree draws on.
	EXPECT_EQ(c->GetPainterWindow(), c);
	EXPECT_FALSE(c->CanPaintOnDevice(&m_device));
	EXPECT_TRUE(c->CanPaintOnDevice(c));
}
