// The edit box's text buffer: positions over lines, edits with their refusals, surrogate pairs
// removed whole, and the conversions between positions and pixels with a fixed-advance font.
#include "gui/UniBuffer.h"

#include "assets/SpriteFontEntity.h"
#include "painter/GUIElements.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	float g_scaling = 1.f;

	/** a 10, b 12, c 8, '~' undefined, anything else 10 pixels; no kerning. */
	bool FixedAdvances(SpriteFontEntity*, const std::u16string& text, TextMetrics& out)
	{
		out.scaling = g_scaling;
		out.lineHeight = 16;
		for (char16_t c : text)
			out.advances.push_back(c == u'a' ? 10 : c == u'b' ? 12 : c == u'c' ? 8 : c == u'~' ? -1 : 10);
		// One kerning entry per character, matching the advances.
		out.kerning.assign(text.size(), 0);
		return true;
	}

	class UniBufferTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// An earlier test may have left another scaling behind in the global.
			g_scaling = 1.f;
			CUniBuffer::SetMeasurer(&FixedAdvances);
			m_font.font = &m_sprite;
			m_buffer.m_pFontNode = &m_font;
		}
		void TearDown() override
		{
			// The sprite font is a member of the fixture and only lent to the element, which lets
			// go of it before both are destroyed.
			m_font.font = nullptr;
			// The measurer is shared by the class, so leaving it set would change the widths in
			// other tests.
			CUniBuffer::SetMeasurer(nullptr);
		}
		std::u16string Text() const { return m_buffer.GetUtf16Text(); }

		SpriteFontEntityOpenGL m_sprite{"fixed"};
		GUIFontElement m_font;
		CUniBuffer m_buffer;
	};
}

TEST_F(UniBufferTest, EditsAndTheirRefusals)
{
	// Starting at -1 shows that CPtoXY really writes both zeros for an empty text.
	int x = -1, y = -1;
	EXPECT_EQ(m_buffer.GetTextSize(), 0);
	EXPECT_TRUE(m_buffer.IsEmpty());
	EXPECT_EQ(std::u16string(m_buffer.GetBuffer()), u"");
	m_buffer.CPtoXY(0, false, &x, &y);
	EXPECT_EQ(std::make_pair(x, y), std::make_pair(0, 0));

	// The op letters: s inserts "abc", i inserts an X, r removes and p replaces with an X.
	struct Case { const char* name; std::u16string start; char op; int pos; bool result; std::u16string after; };
	// Positions count UTF-16 units and may equal the length. There an insert appends, a remove
	// takes the last character and a replace succeeds without changing anything. The emoji fills
	// units 1 and 2, so removing at either one takes both; half a pair would be broken text.
	const Case cases[] = {
		{"insert text at 0", u"", 's', 0, true, u"abc"},
		{"insert X at the end", u"abc", 'i', 3, true, u"abcX"},
		{"insert past the end", u"abc", 'i', 5, false, u"abc"},
		{"insert at -1", u"abc", 'i', -1, false, u"abc"},
		{"remove inside", u"abc", 'r', 1, true, u"ac"},
		{"remove at the end removes the last character", u"abc", 'r', 3, true, u"ab"},
		{"remove at the end takes a last pair whole", u"a\U0001F600", 'r', 3, true, u"a"},
		{"remove on an empty text", u"", 'r', 0, true, u""},
		{"remove past the end", u"abc", 'r', 4, false, u"abc"},
		{"remove negative", u"abc", 'r', -1, false, u"abc"},
		{"replace at the end", u"abc", 'p', 3, true, u"abc"},
		{"replace inside", u"abc", 'p', 0, true, u"Xbc"},
		{"remove a pair at its high half", u"a\U0001F600b", 'r', 1, true, u"ab"},
		{"remove a pair at its low half", u"a\U0001F600b", 'r', 2, true, u"ab"},
	};
	for (const Case& k : cases)
	{
		m_buffer.SetText(k.start.c_str());
		bool result = false;
		switch (k.op)
		{
		case 's': result = m_buffer.InsertString(k.pos, u"abc"); break;
		case 'i': result = m_buffer.InsertChar(k.pos, u'X'); break;
		case 'r': result = m_buffer.RemoveChar(k.pos); break;
		case 'p': result = m_buffer.ReplaceChar(k.pos, u'X'); break;
		}
		EXPECT_EQ(result, k.result) << k.name;
		EXPECT_EQ(Text(), k.after) << k.name;
		std::string utf8;
		std::u16string back;
		m_buffer.GetBufferA(utf8);
		CUniBuffer other;
		other.SetTextA(utf8.c_str());
		// Reading the UTF-8 form into a second buffer must give the same text, also after a
		// refused edit.
		EXPECT_EQ(other.GetUtf16Text(), Text()) << k.name << ": the UTF-8 form follows";
	}

	m_buffer.SetTextA("h\xc3\xa9llo");
	std::string utf8;
	// The result counts UTF-8 bytes, where é takes two, while GetTextSize counts 5 UTF-16 units.
	EXPECT_EQ(m_buffer.GetBufferA(utf8), 6);
	EXPECT_EQ(m_buffer.GetTextSize(), 5);
	// Position 5 is the end in UTF-16 units; taken as a byte offset it would fall before the o.
	EXPECT_TRUE(m_buffer.InsertStringA(5, " w\xc3\xb6rld"));
	EXPECT_EQ(Text(), u"h\u00e9llo w\u00f6rld");
}

TEST_F(UniBufferTest, PositionsAndPixels)
{
	m_buffer.SetText(u"abc");
	struct ToX { int pos; int x; };
	// The letters span 0 to 10, 10 to 22 and 22 to 30. Positions below 0 or past the end clamp to
	// the text's edges.
	for (const ToX& k : {ToX{-2, 0}, ToX{0, 0}, ToX{1, 10}, ToX{2, 22}, ToX{3, 30}, ToX{4, 30}, ToX{9, 30}})
	{
		int x = -1, y = -1;
		m_buffer.CPtoXY(k.pos, false, &x, &y);
		EXPECT_EQ(x, k.x) << k.pos;
		EXPECT_EQ(y, 0);
	}
	struct ToCP { int x; int pos; int trail; };
	// 15 falls in b and 29 in c. A point left of the text or at its right end still gives a
	// position, with trail 1 to tell it from a hit.
	for (const ToCP& k : {ToCP{15, 1, 0}, ToCP{0, 0, 0}, ToCP{29, 2, 0}, ToCP{30, 3, 1}, ToCP{-1, 0, 1}})
	{
		int pos = -1, trail = -1;
		m_buffer.XYtoCP(k.x, 0, &pos, &trail);
		EXPECT_EQ(std::make_pair(pos, trail), std::make_pair(k.pos, k.trail)) << k.x;
	}

	// scaling 2: the line is measured again after the change of text
	g_scaling = 2.f;
	m_buffer.SetText(u"abc");
	int x = 0, y = 0, pos = -1;
	m_buffer.CPtoXY(1, false, &x, &y);
	EXPECT_EQ(x, 20);
	// At double size b spans 20 to 44, so 21 hits it. The trail pointer may be null.
	m_buffer.XYtoCP(21, 0, &pos, nullptr);
	EXPECT_EQ(pos, 1);

	// an undefined letter advances by -1 and is never hit; a carriage return has no letter
	g_scaling = 1.f;
	m_buffer.SetText(u"a~b");
	m_buffer.CPtoXY(2, false, &x, &y);
	EXPECT_EQ(x, 9);
	m_buffer.XYtoCP(15, 0, &pos, nullptr);
	EXPECT_EQ(pos, 2) << "x 15 lies in b (9 to 21), the undefined letter holds nothing";
	m_buffer.SetText(u"a\rb");
	m_buffer.CPtoXY(3, false, &x, &y);
	// The carriage return adds no width: 10 + 12 = 22.
	EXPECT_EQ(x, 22) << "the last position clamps to the last letter";
	EXPECT_EQ(m_buffer.m_lines.front()->GetLetters().size(), 2u);
}

TEST_F(UniBufferTest, NoFontMeasuresNothing)
{
	m_buffer.m_pFontNode = nullptr;
	m_buffer.SetText(u"abc");
	int x = -1, y = -1, pos = -1, trail = -1;
	m_buffer.CPtoXY(2, false, &x, &y);
	m_buffer.XYtoCP(15, 0, &pos, &trail);
	EXPECT_EQ(std::make_tuple(x, y, pos, trail), std::make_tuple(0, 0, 0, 0));
	// The line stays dirty, so it still counts as unmeasured rather than as measured with zero
	// width.
	EXPECT_TRUE(m_buffer.m_lines.front()->IsDirty());
	EXPECT_EQ(m_buffer.m_lines.front()->GetHeight(), 0);
}
