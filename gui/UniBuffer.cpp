/*
 * Keeps each line of an edit box's text in UTF-16 and UTF-8 side by side and converts between
 * character positions and pixels. An edit changes one of the two strings, rebuilds the other from
 * it and marks the line dirty; letters are measured again only when a pixel question arrives.
 * Measuring goes through a replaceable function, by default one that reads the font's glyph atlas.
 * The buffer sends edits at a position to the line that holds it, while setting or reading the
 * text and XYtoCP use the first line.
 */
#include "gui/UniBuffer.h"

#include "OpenGLWrapper/FontFreeType.h"
#include "OpenGLWrapper/GLFontAtlas.h"
#include "OpenGLWrapper/GLLabel.h"
#include "app/Globals.h"
#include "assets/SpriteFontEntity.h"
#include "math/NumberCast.h"
#include "painter/GUIElements.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <memory>

namespace KelmEngine
{
	namespace
	{

		/** Advances and kerning from the font's glyph atlas. */
		bool MeasureWithAtlas(SpriteFontEntity* font, const std::u16string& text, TextMetrics& out)
		{
			SpriteFontEntityOpenGL* gl = dynamic_cast<SpriteFontEntityOpenGL*>(font);
			GLLabel* label = gl ? gl->GetLabel() : nullptr;
			GLFontAtlas* atlas = label ? label->getFontAtlas() : nullptr;
			// A font of another kind, or one without a label or atlas, cannot be measured; out is
			// still untouched at this point.
			if (!atlas)
				return false;
			out.scaling = gl->GetFontScaling();
			out.lineHeight = KelmEngine::SaturatingCast<int>(atlas->getLineHeight());
			// Zeros come first, so a missing Font, a null table or a short count leaves the
			// remaining letters without kerning.
			out.kerning.assign(text.size(), 0);
			if (Font* f = atlas->getFont())
			{
				int count = 0;
				// The returned array belongs to this function and is freed by the unique_ptr.
				std::unique_ptr<int[]> kerning(f->getHorizontalKerningForTextUTF16(text, count));
				for (int i = 0; kerning && i < count && i < static_cast<int>(text.size()); ++i)
					out.kerning[static_cast<size_t>(i)] = kerning[i];
			}
			// The atlas must prepare the glyphs of this text before the loop below looks them up.
			atlas->prepareLetterDefinitions(text);
			out.advances.resize(text.size());
			for (size_t i = 0; i < text.size(); ++i)
			{
				FontLetterDefinition def;
				out.advances[i] = atlas->getLetterDefinitionForChar(text[i], def) ? def.advanceX : -1;
			}
			return true;
		}

		CUniBuffer::Measurer s_measurer = &MeasureWithAtlas;
	}

	// Null brings back the atlas measurer, so s_measurer is never null and Measure can call it
	// unchecked.
	void CUniBuffer::SetMeasurer(Measurer measurer) { s_measurer = measurer ? measurer : &MeasureWithAtlas; }

	bool CUniBuffer::Measure(SpriteFontEntity* font, const std::u16string& text, TextMetrics& out) { return s_measurer(font, text, out); }

	// ---- line ----

	CUniLine::CUniLine(CUniBuffer* buffer, int) : m_pBuffer(buffer) {}

	// Call after each change of m_sTextUTF16; without it the UTF-8 text and the measured letters
	// would be stale.
	void CUniLine::FromUTF16()
	{
		StringHelper::UTF16ToUTF8(m_sTextUTF16, m_sText);
		m_bDirty = true;
	}

	// The counterpart for changes made to m_sText.
	void CUniLine::FromUTF8()
	{
		StringHelper::UTF8ToUTF16_Safe(m_sText, m_sTextUTF16);
		m_bDirty = true;
	}

	void CUniLine::Clear()
	{
		m_sText.clear();
		m_sTextUTF16.clear();
		m_bDirty = true;
	}

	bool CUniLine::InsertChar(int index, char16_t ch)
	{
		// An index equal to the length is allowed and appends. Positions count UTF-16 units, so a
		// surrogate pair takes two.
		if (index < 0 || index > GetTextSize())
			return false;
		m_sTextUTF16.insert(m_sTextUTF16.begin() + index, ch);
		FromUTF16();
		return true;
	}

	bool CUniLine::RemoveChar(int index)
	{
		const int length = GetTextSize();
		if (length == 0)
			return true;
		// a position outside the line (negative, the end or beyond) removes the last character
		if (index < 0 || index >= length)
			index = length - 1;
		int start = index, count = 1;
		const char16_t c = m_sTextUTF16[static_cast<size_t>(index)];
		// For "a", a pair and "b", the units are 0 to 3. Index 1 finds the high half and removes
		// units 1 and 2; index 2 finds the low half, steps back and removes the same two. Removing
		// one unit would leave a lone surrogate, which has no valid UTF-8 form.
		if (IsHighSurrogate(c) && index + 1 < length && IsLowSurrogate(m_sTextUTF16[static_cast<size_t>(index) + 1]))
			count = 2;
		else if (IsLowSurrogate(c) && index > 0 && IsHighSurrogate(m_sTextUTF16[static_cast<size_t>(index) - 1]))
		{
			start = index - 1;
			count = 2;
		}
		m_sTextUTF16.erase(static_cast<size_t>(start), static_cast<size_t>(count));
		FromUTF16();
		return true;
	}

	bool CUniLine::ReplaceChar(int index, char16_t ch)
	{
		// A position outside the line changes nothing and still returns true, unlike in
		// InsertChar.
		if (index >= 0 && index < GetTextSize())
		{
			m_sTextUTF16[static_cast<size_t>(index)] = ch;
			FromUTF16();
		}
		return true;
	}

	bool CUniLine::InsertString(int index, const char16_t* str, int)
	{
		if (!str || index < 0 || index > GetTextSize())
			return false;
		// The unnamed count is ignored: the string is inserted up to its terminating zero.
		m_sTextUTF16.insert(static_cast<size_t>(index), str);
		FromUTF16();
		return true;
	}

	bool CUniLine::InsertStringA(int index, const char* utf8, int)
	{
		if (!utf8)
			return false;
		// Appending needs no position, so it works on the UTF-8 text directly. Any other index
		// counts UTF-16 units, so the new text is converted first.
		if (index < 0)
		{
			m_sText += utf8;
			FromUTF8();
			return true;
		}
		std::u16string text;
		StringHelper::UTF8ToUTF16_Safe(utf8, text);
		return InsertString(index, text.c_str());
	}

	bool CUniLine::SetText(const char16_t* str)
	{
		m_sTextUTF16 = str ? str : u"";
		FromUTF16();
		return true;
	}

	bool CUniLine::SetTextA(const char* utf8)
	{
		m_sText = utf8 ? utf8 : "";
		FromUTF8();
		return true;
	}

	int CUniLine::GetBufferA(std::string& out) const
	{
		out = m_sText;
		return static_cast<int>(out.size());
	}

	SpriteFontEntity* CUniLine::GetFontEntity() const
	{
		return m_pBuffer && m_pBuffer->m_pFontNode ? m_pBuffer->m_pFontNode->font : nullptr;
	}

	void CUniLine::updateLettersInfo()
	{
		if (!m_bDirty)
			return;
		// Old letters go before anything can fail. Each early return below leaves the line dirty,
		// so the next pixel question tries again, for example once a font is set.
		m_letters.clear();
		SpriteFontEntity* font = GetFontEntity();
		if (!font || m_sTextUTF16.empty())
			return;
		std::u16string copy = m_sTextUTF16;
		// Carriage returns get no letter: "a\rb" has 3 units but 2 entries in m_letters.
		copy.erase(std::remove(copy.begin(), copy.end(), u'\r'), copy.end());
		TextMetrics metrics;
		if (!CUniBuffer::Measure(font, copy, metrics))
			return;
		m_fScaling = metrics.scaling;
		m_nLineHeight = metrics.lineHeight;
		m_letters.resize(copy.size());
		int sum = 0;
		for (size_t i = 0; i < copy.size(); ++i)
		{
			// A measurer may return shorter arrays; a missing advance counts as -1 and a missing
			// kerning as 0.
			const int advance = i < metrics.advances.size() ? metrics.advances[i] : -1;
			const int kerning = i < metrics.kerning.size() ? metrics.kerning[i] : 0;
			const int w = advance + kerning;
			// Each letter starts where the widths before it end. Advances 10 and 12 with kerning 0
			// and -1 give letters at 0 and 10, of widths 10 and 11.
			m_letters[i] = LetterInfo{static_cast<float>(sum), static_cast<float>(w)};
			sum += w;
		}
		m_bDirty = false;
	}

	int CUniLine::CPtoX(int pos, bool, int* x)
	{
		updateLettersInfo();
		if (m_letters.empty())
		{
			if (x)
				*x = 0;
			return 0;
		}
		const int n = static_cast<int>(m_letters.size());
		// Position p lies on the right edge of letter p - 1, and 0 on the left edge of the first.
		// Positions past the end clamp to the last letter: with widths 10 and 11 and scale 2,
		// position 1 gives 20 and position 5 gives 42.
		const int b = std::min(std::max(pos - 1, 0), n - 1);
		const LetterInfo& letter = m_letters[static_cast<size_t>(b)];
		const float edge = pos >= 1 ? letter.x + letter.width : letter.x;
		if (x)
			*x = KelmEngine::SaturatingCast<int>(edge * m_fScaling + 0.5f);
		return 0;
	}

	int CUniLine::XtoCP(int x, int* pos, int* trail)
	{
		updateLettersInfo();
		int p = 0, t = 0;
		if (m_letters.empty())
		{
			p = 0;
			t = 0;
		}
		else if (x < 0)
		{
			p = 0;
			t = 1;
		}
		else
		{
			// Letters are in unscaled pixels, so x is divided by the scale, unless that is 0. With
			// widths 10 and 11 and scale 2, x 25 becomes 12.5 and hits letter 1; x 50 becomes 25,
			// hits none and gives position 2 with trail 1.
			const float fx = GetFontEntity() && m_fScaling != 0.f ? x / m_fScaling : static_cast<float>(x);
			p = static_cast<int>(m_letters.size());
			t = 1;
			for (size_t i = 0; i < m_letters.size(); ++i)
				if (m_letters[i].x <= fx && fx < m_letters[i].x + m_letters[i].width)
				{
					p = static_cast<int>(i);
					t = 0;
					break;
				}
		}
		if (pos)
			*pos = p;
		if (trail)
			*trail = t;
		return 0;
	}

	int CUniLine::GetHeight()
	{
		updateLettersInfo();
		// An empty or unmeasurable line is left dirty by the call above and so has height 0.
		return GetFontEntity() && !m_bDirty ? m_nLineHeight : 0;
	}

	// ---- buffer ----

	CUniBuffer::CUniBuffer(int) { m_lines.push_back(new CUniLine(this, 0)); }

	CUniBuffer::~CUniBuffer()
	{
		// The list owns its lines through raw pointers; this is their only delete.
		for (CUniLine* line : m_lines)
			delete line;
	}

	CUniLine* CUniBuffer::Locate(int pos, int* inLine)
	{
		if (pos < 0)
			return nullptr;
		// Adds line sizes until pos is covered. With lines of 3 and 4 units, pos 2 is in the
		// first, pos 3 is place 0 of the second, pos 7 is the second's end and pos 8 gives null.
		// Only a hit writes inLine and moves m_pCurLine.
		int sum = 0;
		CUniLine* found = nullptr;
		for (CUniLine* line : m_lines)
		{
			if (pos < sum)
				break;
			sum += line->GetTextSize();
			found = line;
		}
		if (!found || sum < pos)
			return nullptr;
		*inLine = pos - (sum - found->GetTextSize());
		m_pCurLine = found;
		return found;
	}

	int CUniBuffer::GetLineAt(int pos)
	{
		int inLine = -1;
		// The result is a place within the line, not a line number.
		return Locate(pos, &inLine) ? inLine : -1;
	}

	void CUniBuffer::Clear()
	{
		// The line objects stay, because the single-line calls rely on m_lines.front() existing.
		for (CUniLine* line : m_lines)
			line->Clear();
		m_pCurLine = nullptr;
	}

	int CUniBuffer::GetTextSize() const
	{
		int n = 0;
		for (const CUniLine* line : m_lines)
			n += line->GetTextSize();
		return n;
	}

	bool CUniBuffer::IsEmpty() const
	{
		return std::all_of(m_lines.begin(), m_lines.end(), [](const CUniLine* l) { return l->IsEmpty(); });
	}

	const char16_t* CUniBuffer::GetBuffer() const { return m_bMultiline ? nullptr : m_lines.front()->GetBuffer(); }
	int CUniBuffer::GetBufferA(std::string& out) const { return m_lines.front()->GetBufferA(out); }
	const std::string& CUniBuffer::GetUtf8Text() const { return m_lines.empty() ? CGlobals::GetString(0) : m_lines.front()->GetUtf8Text(); }

	const std::u16string& CUniBuffer::GetUtf16Text() const
	{
		return m_lines.empty() ? CGlobals::GetUTF16String(0) : m_lines.front()->GetUtf16Text();
	}

	bool CUniBuffer::SetText(const char16_t* text) { return m_lines.front()->SetText(text); }
	bool CUniBuffer::SetTextA(const char* utf8) { return m_lines.front()->SetTextA(utf8); }

	bool CUniBuffer::InsertChar(int pos, char16_t ch)
	{
		int inLine = 0;
		CUniLine* line = Locate(pos, &inLine);
		return line && line->InsertChar(inLine, ch);
	}

	bool CUniBuffer::RemoveChar(int pos)
	{
		int inLine = 0;
		CUniLine* line = Locate(pos, &inLine);
		return line && line->RemoveChar(inLine);
	}

	bool CUniBuffer::ReplaceChar(int pos, char16_t ch)
	{
		int inLine = 0;
		CUniLine* line = Locate(pos, &inLine);
		return line && line->ReplaceChar(inLine, ch);
	}

	bool CUniBuffer::InsertString(int pos, const char16_t* str, int count)
	{
		int inLine = 0;
		CUniLine* line = Locate(pos, &inLine);
		return line && line->InsertString(inLine, str, count);
	}

	bool CUniBuffer::InsertStringA(int pos, const char* utf8, int count)
	{
		int inLine = 0;
		CUniLine* line = Locate(pos, &inLine);
		return line && line->InsertStringA(inLine, utf8, count);
	}

	int CUniBuffer::CPtoXY(int pos, bool trail, int* x, int* y)
	{
		if (pos >= 0 && m_bMultiline)
		{
			int inLine = 0;
			CUniLine* found = Locate(pos, &inLine);
			int height = 0;
			for (CUniLine* line : m_lines)
			{
				if (line == found)
					break;
				// y becomes the summed height of the lines above the found one. For a position
				// past the text no line matches, so y is the full height and x is 0.
				height += std::max(line->GetHeight(), 0);
			}
			*y = height;
			if (found)
				found->CPtoX(inLine, trail, x);
			else if (x)
				*x = 0;
			return 0;
		}
		*y = 0;
		// Single-line text comes here, as does a negative position in multi-line mode, which CPtoX
		// clamps to the left edge. x may be null, y may not.
		m_lines.front()->CPtoX(pos, trail, x);
		return 0;
	}

	// The vertical coordinate is ignored.
	int CUniBuffer::XYtoCP(int x, int, int* pos, int* trail) { return m_lines.front()->XtoCP(x, pos, trail); }
}
