// Control resources: layers and states by name, elements by index and name, drawing
// rectangles, colours, cloning, clearing, and the script text that rebuilds a resource.
#include "gui/resource/GUIResource.h"

#include "tests/gui/GUITestSupport.h"

#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"

#include <gtest/gtest.h>

#include <lua.hpp>

using namespace KelmEngine;

namespace
{
	// Holds a resource whose artwork layer is active in the normal state. GoogleTest builds a new
	// fixture for each test, so nothing carries over between them.
	class GUIResourceTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// A resource starts without layers and selecting one creates it. The tests dereference
			// GetActiveLayerObject unchecked and rely on this call.
			m_res.SetActiveLayer(CGUIResource::LAYER_ARTWORK);
			m_res.SetCurrentState(GUIResourceState_Normal);
		}
		// Makes an element without a texture. Its rectangle is not zero, which sets it apart from
		// the padding elements that SetElement creates.
		static GUITextureElement Named(const char* name, uint32_t color = 0xFFFFFFFFu)
		{
			GUITextureElement e;
			e.name = name;
			e.color = LinearColor(color);
			e.rect = tagRECT{1, 2, 3, 4};
			return e;
		}
		CGUIResource m_res;
	};
}

TEST_F(GUIResourceTest, LayersAndStatesByName)
{
	struct Case { const char* name; int layer; bool warns; };
	// Null and empty names select artwork silently. Other unknown names, including one in the
	// wrong case, also select artwork but log a warning.
	const Case layers[] = {{nullptr, 0, false}, {"", 0, false}, {"artwork", 0, false}, {"overlay", 1, false},
		{"background", 2, false}, {"foreground", 0, true}, {"Overlay", 0, true}};
	for (const Case& c : layers)
	{
		KelmTest::GUILogCapture log;
		// A new resource for each case, so that HasLayer below can only be true through this call.
		CGUIResource res;
		EXPECT_FALSE(res.HasLayer(CGUIResource::LAYER_BACKGROUND));
		ASSERT_NE(res.SetActiveLayer(c.name), nullptr);
		EXPECT_EQ(res.GetActiveLayer(), c.layer) << (c.name ? c.name : "null");
		EXPECT_TRUE(res.HasLayer(c.layer));
		EXPECT_EQ(log.Contains("warning: unknown layer name"), c.warns) << (c.name ? c.name : "null");
	}

	struct StateCase { const char* name; GUIResourceState state; bool warns; };
	const StateCase states[] = {{"", GUIResourceState_Normal, false}, {"pressed", GUIResourceState_Pressed, false},
		{"highlight", GUIResourceState_Highlight, false}, {"disabled", GUIResourceState_Disabled, false},
		{"Pressed", GUIResourceState_Normal, true}, {nullptr, GUIResourceState_Normal, false}};
	for (const StateCase& c : states)
	{
		KelmTest::GUILogCapture log;
		// Starting from pressed makes the fallback to normal a visible change.
		m_res.SetCurrentState("pressed");
		m_res.SetCurrentState(c.name);
		EXPECT_EQ(m_res.GetCurrentState(), c.state) << (c.name ? c.name : "null");
		// The layer's currentState points into its own states and has to follow each change of
		// state.
		EXPECT_EQ(m_res.GetActiveLayerObject()->currentState, &m_res.GetActiveLayerObject()->states[c.state]);
		EXPECT_EQ(log.Contains("warning: nState Pressed, is not a valid state."), c.warns) << (c.name ? c.name : "null");
	}
	// states do not fall back on one another
	const GUITextureElement e = Named("bg");
	m_res.SetCurrentState("normal");
	m_res.AddElement(&e, "bg");
	m_res.SetCurrentState("pressed");
	EXPECT_EQ(m_res.GetTextureElement("bg"), nullptr);
	// Copies from the named state into the current one, so pressed gets the element that was added
	// under normal.
	m_res.CloneState("normal");
	ASSERT_NE(m_res.GetTextureElement("bg"), nullptr) << "a whole state copied over the current one";
	m_res.SetActiveLayer("overlay");
	EXPECT_EQ(m_res.GetCurrentState(), GUIResourceState_Pressed) << "a new layer takes the resource's state";
	EXPECT_EQ(m_res.GetTextureElement(0), nullptr) << "nor do layers";
}

TEST_F(GUIResourceTest, ElementsByIndexAndName)
{
	const GUITextureElement a = Named("a", 0xFF112233u), b = Named("b", 0x80445566u);
	GUITextureElement given = Named("given", 0xFF010203u);
	// Index 3 in an empty state first creates elements 0 to 2.
	GUITextureElement* stored = m_res.GetActiveLayerObject()->currentState->SetElement(&given, 3);
	ASSERT_NE(stored, nullptr);
	// This reference stays the current state throughout, because the test does not switch layer or
	// state again.
	GUIStateElement& state = *m_res.GetActiveLayerObject()->currentState;
	ASSERT_EQ(state.textureElements.size(), 4u) << "three new elements, then the given one";
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(static_cast<uint32_t>(state.textureElements[i].color), 0xFFFFFFFFu);
		EXPECT_EQ(state.textureElements[i].texture, nullptr);
		EXPECT_EQ(state.textureElements[i].rect.right, 0);
	}
	EXPECT_EQ(state.textureElements[3].name, "given");

	// A new name is appended after the existing four, at index 4; the name look-up and index 4
	// must then give the same element.
	EXPECT_NE(m_res.AddElement(&a, "x"), nullptr);
	EXPECT_NE(m_res.AddElement(&b, "x"), nullptr);
	EXPECT_EQ(state.textureElements.size(), 5u) << "the second add of a name overwrites the first";
	EXPECT_EQ(static_cast<uint32_t>(m_res.GetTextureElement("x")->color), 0x80445566u);
	EXPECT_EQ(m_res.GetTextureElement("x"), m_res.GetTextureElement(4));
	// An element needs a non-empty name to be added this way.
	EXPECT_EQ(m_res.AddElement(&a, ""), nullptr);
	EXPECT_EQ(m_res.AddElement(&a, nullptr), nullptr);
	EXPECT_EQ(m_res.GetTextureElement(-1), nullptr);
	EXPECT_EQ(m_res.GetTextureElement(5), nullptr);
	EXPECT_EQ(m_res.GetTextureElement("nope"), nullptr);
	// The cast is needed to choose the overload by name, since a bare null could also mean an
	// index.
	EXPECT_EQ(m_res.GetTextureElement(static_cast<const char*>(nullptr)), nullptr);
	// an index past what a state can hold is refused instead of padding without bound
	EXPECT_EQ(state.SetElement(&a, GUIStateElement::MaxElementIndex + 1), nullptr);
	EXPECT_EQ(state.SetElement(&a, 2147483647), nullptr);
	EXPECT_EQ(state.textureElements.size(), 5u);

	GUIFontElement font;
	font.name = "f";
	// Setting index 1 creates font element 0 as well, with its default colour.
	m_res.SetElement(&font, 1);
	ASSERT_NE(m_res.GetFontElement(1), nullptr);
	EXPECT_EQ(static_cast<uint32_t>(m_res.GetFontElement(0)->color), 0xFF000000u) << "a new font element is opaque black";
	// Colour, transparency and format are set separately: 0x40 goes into the top byte, so
	// 0x00FF0000 ends as 0x40FF0000.
	m_res.SetFontColor(0x00FF0000u, 1);
	m_res.SetFontTransparency(0x40, 1);
	m_res.SetFontFormat(0x25, 1);
	EXPECT_EQ(static_cast<uint32_t>(m_res.GetFontElement(1)->color), 0x40FF0000u);
	EXPECT_EQ(m_res.GetFontElement(1)->format, 0x25u);
	// Element 4 was 0x80445566. Only the lower 24 bits are taken from 0x12345678, which gives
	// 0x80345678.
	m_res.SetTextureColor(0x12345678u, 4);
	EXPECT_EQ(static_cast<uint32_t>(m_res.GetTextureElement(4)->color), 0x80345678u) << "the colour keeps its alpha";
	// A value above 255 must not spill into the colour bits; 0x1FF ends as alpha 0xFF.
	m_res.SetTextureTransparency(0x1FF, 4);
	EXPECT_EQ(static_cast<uint32_t>(m_res.GetTextureElement(4)->color), 0xFF345678u);
	// Indices with no element, past the end or negative, are ignored. There is no result to
	// compare, so the test only requires that the calls return.
	m_res.SetTextureColor(0, 99);
	m_res.SetFontFormat(0, -1);
}

TEST_F(GUIResourceTest, DrawingRectsLayerTypeCloneAndClear)
{
	for (int i = 0; i < 3; ++i)
	{
		const tagRECT r{i, i, i + 10, i + 10};
		m_res.SetDrawingRects(&r, i);
	}
	// Reading past the end gives a zero rectangle and does not extend the list.
	EXPECT_EQ(m_res.GetDrawingRects(5).right, 0);
	const tagRECT five{5, 6, 7, 8};
	// Writing index 5 extends the list from three to six and leaves zero rectangles at 3 and 4.
	m_res.SetDrawingRects(&five, 5);
	EXPECT_EQ(m_res.GetActiveLayerObject()->drawingRects.size(), 6u);
	EXPECT_EQ(m_res.GetDrawingRects(4).right, 0);
	EXPECT_EQ(m_res.GetDrawingRects(5).bottom, 8);
	EXPECT_EQ(m_res.GetDrawingRects(-1).right, 0);
	// A null rectangle, a negative index and a huge index must all leave the list at six entries.
	m_res.SetDrawingRects(nullptr, 1);
	m_res.SetDrawingRects(&five, -2);
	m_res.SetDrawingRects(&five, 2147483647);
	EXPECT_EQ(m_res.GetActiveLayerObject()->drawingRects.size(), 6u);
	// The type belongs to the active layer, artwork, which is why the copy is switched back to
	// artwork before it is read.
	m_res.SetLayerType(1);

	const GUITextureElement e = Named("e");
	for (const char* state : {"normal", "pressed", "highlight", "disabled"})
	{
		m_res.SetCurrentState(state);
		m_res.AddElement(&e, "e");
	}
	// The resource is still in the disabled state, and a new layer takes that state over, so this
	// element goes into background's disabled state.
	m_res.SetActiveLayer("background");
	m_res.AddElement(&e, "e");

	// Clone returns a base pointer, hence the cast. The caller owns the copy and gives it up with
	// Release.
	CGUIResource* copy = static_cast<CGUIResource*>(m_res.Clone());
	EXPECT_EQ(copy->GetActiveLayer(), CGUIResource::LAYER_BACKGROUND);
	EXPECT_TRUE(copy->HasLayer(CGUIResource::LAYER_ARTWORK));
	EXPECT_FALSE(copy->HasLayer(CGUIResource::LAYER_OVERLAY));
	copy->SetCurrentState(GUIResourceState_Disabled);
	EXPECT_NE(copy->GetTextureElement("e"), nullptr);
	copy->SetActiveLayer("artwork");
	EXPECT_EQ(copy->GetLayerType(), 1);
	EXPECT_EQ(copy->GetDrawingRects(5).bottom, 8);
	copy->Release();

	// Clear selects artwork and normal again and empties three of the four states. Code that needs
	// disabled empty cannot rely on it.
	m_res.Clear();
	EXPECT_EQ(m_res.GetActiveLayer(), CGUIResource::LAYER_ARTWORK);
	EXPECT_EQ(m_res.GetCurrentState(), GUIResourceState_Normal);
	for (const char* state : {"normal", "pressed", "highlight"})
	{
		m_res.SetCurrentState(state);
		EXPECT_EQ(m_res.GetTextureElement(0), nullptr) << state;
	}
	m_res.SetCurrentState("disabled");
	EXPECT_NE(m_res.GetTextureElement("e"), nullptr) << "Clear leaves the disabled state";
}

namespace
{
	/** A texture asset of a given key and size without a GL object. */
	class KeyedTexture : public TextureEntity
	{
	public:
		KeyedTexture(const std::string& key, int w, int h) : TextureEntity(key), m_info(w, h) {}
		// Points into this object, so the result is valid only as long as the texture lives.
		const TextureInfo* GetTextureInfo() override { return &m_info; }

	private:
		TextureInfo m_info;
	};
}

TEST_F(GUIResourceTest, ElementGetRectResolvesNegativeEdges)
{
	GUITextureElement e;
	// A right or bottom of -1 stands for the texture's own width or height, which GetRect can fill
	// in only once a texture is set.
	e.rect = tagRECT{0, 0, -1, -1};
	tagRECT out{};
	e.GetRect(&out);
	EXPECT_EQ(out.right, -1) << "no texture: unchanged";
	KeyedTexture* t = new KeyedTexture("t", 128, 64);
	// The rectangle passed in is the element's own, so SetElement must cope with source and target
	// being the same.
	e.SetElement(t, &e.rect, 0xFFFFFFFFu);
	e.GetRect(&out);
	EXPECT_EQ(out.right, 128);
	EXPECT_EQ(out.bottom, 64);
	// GetRect writes the resolved edges back into the element, so the -1 is gone after the first
	// call with a texture.
	EXPECT_EQ(e.rect.right, 128) << "kept";
}

TEST_F(GUIResourceTest, ScriptTextRebuildsTheResourceAndEscapesKeys)
{
	// keys come from configuration, files and downloaded worlds: they must stay data
	const std::string hostile = "a\"b\\c\nd]]e\");os.exit(1)--";
	TextureEntity* texture = new KeyedTexture(hostile, 8, 8);
	// Confirms that the texture keeps the key unchanged, so a difference found later must come
	// from the script text.
	ASSERT_EQ(texture->GetKey(), hostile);

	GUITextureElement white;
	white.SetElement(texture, nullptr, 0xFFFFFFFFu);
	m_res.SetElement(&white, 0);
	GUITextureElement bare;
	// Appears in the script as "16 32 48" and 128: 0x10, 0x20 and 0x30 are the colour bytes and
	// 0x80 the alpha.
	bare.color = LinearColor(0x80102030u);
	m_res.SetElement(&bare, 1);
	GUIFontElement font;
	font.format = 37;
	m_res.SetElement(&font, 0);
	m_res.SetActiveLayer("background");
	m_res.SetCurrentState("disabled");
	m_res.SetElement(&bare, 0);

	const std::string text = m_res.ToScript();
	// The order matters when the script runs: layer first, then state, then the elements that go
	// into them.
	EXPECT_NE(text.find("__res1:SetActiveLayer(\"artwork\");\n__res1:SetCurrentState(\"normal\");\n__res1:SetTexture("), std::string::npos) << text;
	EXPECT_NE(text.find(",\"255 255 255\",255,0);\n"), std::string::npos) << text;
	EXPECT_NE(text.find("__res1:SetTexture(\"\",\"16 32 48\",128,1);\n"), std::string::npos) << "an element without asset writes an empty key";
	EXPECT_NE(text.find("__res1:SetFont(\"\",\"0 0 0\",255,37,0);\n"), std::string::npos) << text;
	// The highlight state has no elements here, yet its line must be found for this comparison to
	// hold, so empty states are written too.
	EXPECT_LT(text.find("SetCurrentState(\"highlight\")"), text.find("SetCurrentState(\"pressed\")")) << "normal, highlight, pressed, disabled";
	EXPECT_NE(text.find("__res1:SetActiveLayer(\"background\");"), std::string::npos);
	EXPECT_EQ(text.find("\"overlay\""), std::string::npos) << "only existing layers";

	// run in Lua against a recording __res1: the key comes back byte for byte and runs nothing
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	// Every method looked up on __res1 yields a function that drops the object itself and appends
	// the method name and its arguments to calls.
	const char* recorder = "calls = {} __res1 = setmetatable({}, {__index = function(_, name) return function(_, ...) "
						   "calls[#calls + 1] = {name, ...} end end})";
	ASSERT_EQ(luaL_dostring(L, recorder), 0);
	// On an error Lua leaves the message on top of the stack, which is what lua_tostring prints.
	ASSERT_EQ(luaL_dostring(L, text.c_str()), 0) << lua_tostring(L, -1);
	// Entry 1 of a call is the method name and entry 2 its first argument, here the key of the
	// first SetTexture, artwork's element 0.
	ASSERT_EQ(luaL_dostring(L, "for _, c in ipairs(calls) do if c[1] == 'SetTexture' then return c[2] end end"), 0);
	// The std::string copies the text while the Lua state still owns it; after lua_close the
	// pointer would be invalid.
	EXPECT_EQ(std::string(lua_tostring(L, -1)), hostile);
	lua_close(L);

	m_res.SetActiveLayer("artwork");
	m_res.SetCurrentState("normal");
	m_res.SetElement(&bare, 0);
}

TEST_F(GUIResourceTest, SetTextureAndFontByKey)
{
	CKelmWorldAsset* world = new CKelmWorldAsset();
	// The test holds its own reference to the world until the Release at the end.
	world->addref();
	world->LoadTexture("skin", "Texture/skin.png", TextureEntity::StaticTexture);
	GUITextureElement e;
	e.color = LinearColor(0x80FF0000u);
	m_res.SetElement(&e, 0);
	// Only a key is passed, so the texture has to be loaded under "skin" beforehand.
	m_res.SetTexture("skin", 0);
	EXPECT_EQ(m_res.GetTextureElement(0)->texture, world->GetTexture("skin"));
	EXPECT_EQ(static_cast<uint32_t>(m_res.GetTextureElement(0)->color), 0x80FF0000u) << "own colour kept";
	// An unknown key removes the previous texture; it does not keep "skin".
	m_res.SetTexture("unknown", 0);
	EXPECT_EQ(m_res.GetTextureElement(0)->texture, nullptr) << "no loaded asset of that key";
	// Unlike SetElement, SetTexture creates no elements: only index 0 exists, so index 3 stays
	// empty.
	m_res.SetTexture("skin", 3);
	EXPECT_EQ(m_res.GetTextureElement(3), nullptr);

	GUIFontElement f;
	f.format = 5;
	m_res.SetElement(&f, 0);
	// An unknown font leaves the font null but keeps the element's format.
	m_res.SetFont("nofont", 0);
	EXPECT_EQ(m_res.GetFontElement(0)->font, nullptr);
	EXPECT_EQ(m_res.GetFontElement(0)->format, 5u);

	// The text after "#" is x, y, width and height, stored as edges: right is 1 + 30 = 31 and
	// bottom 2 + 40 = 42. The helper also creates the missing element at index 2.
	SetElementHelper("Texture/arrow.png#1 2 30 40", &m_res, 2);
	ASSERT_NE(m_res.GetTextureElement(2), nullptr);
	EXPECT_EQ(m_res.GetTextureElement(2)->rect.right, 31);
	EXPECT_EQ(m_res.GetTextureElement(2)->rect.bottom, 42);
	EXPECT_EQ(static_cast<uint32_t>(m_res.GetTextureElement(2)->color), 0xFFFFFFFFu);
	// Everything was added in the normal state, which Clear empties, so no texture element is left
	// when the world is released.
	m_res.Clear();
	world->Release();
}
