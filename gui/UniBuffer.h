#pragma once

#include "util/WinTypes.h"

#include <list>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CUniBuffer;
	class SpriteFontEntity;
	class GUIFontElement;

	inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
	inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

	/** One measured letter: left edge and advance (kerning included) in unscaled font pixels. */
	struct LetterInfo
	{
		float x = 0.f;
		float width = 0.f;
	};

	/** What measuring a text asks of a font: one advance per letter (-1 for a letter the font
	 * cannot define) plus the kerning before it, the line height and the drawn scale. */
	struct TextMetrics
	{
		std::vector<int> advances;
		std::vector<int> kerning;
		int lineHeight = 0;
		float scaling = 1.f;
	};

	/** One line of an edit box's text, in UTF-16 (what positions count) and UTF-8 (what
	 * scripts read), with its letters measured lazily from the owner's font. */
	class CUniLine
	{
	public:
		CUniLine(CUniBuffer* buffer, int unused);

		void Clear();
		bool InsertChar(int index, char16_t ch);
		/** Removes the character at index; a surrogate pair goes whole when index is on either
		 * of its units. At the length nothing is removed (true); outside the line false. */
		bool RemoveChar(int index);
		bool ReplaceChar(int index, char16_t ch);
		bool InsertString(int index, const char16_t* str, int count = -1);
		/** A negative index appends. */
		bool InsertStringA(int index, const char* utf8, int count = -1);
		bool SetText(const char16_t* str);
		bool SetTextA(const char* utf8);

		/** Measures the letters when the line is dirty and a font with letter metrics exists. */
		void updateLettersInfo();
		bool IsDirty() const { return m_bDirty; }
		void SetDirty(bool dirty) { m_bDirty = dirty; }
		SpriteFontEntity* GetFontEntity() const;
		const char16_t* GetBuffer() const { return m_sTextUTF16.c_str(); }
		int GetBufferA(std::string& out) const;
		const std::string& GetUtf8Text() const { return m_sText; }
		const std::u16string& GetUtf16Text() const { return m_sTextUTF16; }
		int GetTextSize() const { return static_cast<int>(m_sTextUTF16.size()); }
		bool IsEmpty() const { return m_sTextUTF16.empty(); }
		int CPtoX(int pos, bool trail, int* x);
		int XtoCP(int x, int* pos, int* trail);
		int GetHeight();
		void GetPriorItemPos(int pos, int* out) const { *out = pos; }
		void GetNextItemPos(int pos, int* out) const { *out = pos; }
		const std::vector<LetterInfo>& GetLetters() const { return m_letters; }

	private:
		void FromUTF16();
		void FromUTF8();

		std::string m_sText;
		std::u16string m_sTextUTF16;
		CUniBuffer* m_pBuffer;
		bool m_bDirty = true;
		std::vector<LetterInfo> m_letters;
		float m_fScaling = 1.f;
		int m_nLineHeight = 0;
	};

	/** The text of an edit box: lines of UTF-16 and UTF-8 text (one in practice) and the
	 * conversions between character positions and pixels. Main thread only. */
	class CUniBuffer
	{
	public:
		/** Measures text with a font; false when the font has no letter metrics. */
		typedef bool (*Measurer)(SpriteFontEntity* font, const std::u16string& text, TextMetrics& out);

		explicit CUniBuffer(int initialSize = 1);
		~CUniBuffer();
		CUniBuffer(const CUniBuffer&) = delete;
		CUniBuffer& operator=(const CUniBuffer&) = delete;

		/** The position inside the line holding pos, or -1 (the line becomes the current one). */
		int GetLineAt(int pos);
		CUniLine* GetCurLine() const { return m_pCurLine; }
		void Clear();
		int GetTextSize() const;
		bool IsEmpty() const;
		/** Null in multi-line mode. */
		const char16_t* GetBuffer() const;
		int GetBufferA(std::string& out) const;
		const std::string& GetUtf8Text() const;
		const std::u16string& GetUtf16Text() const;
		bool SetText(const char16_t* text);
		bool SetTextA(const char* utf8);
		bool InsertChar(int pos, char16_t ch);
		bool RemoveChar(int pos);
		bool ReplaceChar(int pos, char16_t ch);
		bool InsertString(int pos, const char16_t* str, int count = -1);
		bool InsertStringA(int pos, const char* utf8, int count = -1);
		int CPtoXY(int pos, bool trail, int* x, int* y);
		int XYtoCP(int x, int y, int* pos, int* trail);
		void GetPriorItemPos(int pos, int* out) const { *out = pos; }
		void GetNextItemPos(int pos, int* out) const { *out = pos; }
		bool GetMultiline() const { return m_bMultiline; }
		void SetMultiline(bool multiline) { m_bMultiline = multiline; }

		/** The measuring of fonts (the glyph atlas by default; tests give fixed advances). */
		static void SetMeasurer(Measurer measurer);
		static bool Measure(SpriteFontEntity* font, const std::u16string& text, TextMetrics& out);

		bool m_bMultiline = false;
		CUniLine* m_pCurLine = nullptr;
		std::list<CUniLine*> m_lines;
		tagRECT m_rcText{0, 0, 0, 0};
		GUIFontElement* m_pFontNode = nullptr;

	private:
		/** The line holding pos and the position inside it; null when pos is outside the text. */
		CUniLine* Locate(int pos, int* inLine);
	};
}
