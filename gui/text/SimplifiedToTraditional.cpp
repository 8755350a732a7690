/*
 * Translates by way of whole code points, so that a character which takes two UTF-16 units counts
 * as one key. GetInstance fills the table through Load and ReadLine, which also widen the key
 * range as entries arrive. Translate then only reads: it decodes the text, looks up the characters
 * inside that range and encodes the result again.
 */
#include "gui/text/SimplifiedToTraditional.h"

#include "io/KelmFile.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <algorithm>

namespace KelmEngine
{
	namespace
	{
		const char* const kLocaleFile = "locale/c_simpl_to_trad.txt";

		/** UTF-8 to code points; invalid sequences are dropped. */
		std::u32string CodePoints(const std::string& utf8)
		{
			std::u16string units;
			StringHelper::UTF8ToUTF16(utf8, units);
			std::u32string out;
			out.reserve(units.size());
			for (size_t i = 0; i < units.size(); ++i)
			{
				const char16_t u = units[i];
				// Joins a surrogate pair: D840 DC0B gives 0x10000 + (0x40 << 10) + 0x0B = 0x2000B.
				// A unit without its partner goes to the else branch and is kept as it is.
				if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
				{
					out += static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
					++i;
				}
				else
					out += u;
			}
			return out;
		}

		std::string ToUTF8(const std::u32string& points)
		{
			std::u16string units;
			for (char32_t c : points)
			{
				if (c >= 0x10000 && c <= 0x10FFFF)
				{
					units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
					units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
				}
				else
					units += static_cast<char16_t>(c);
			}
			std::string out;
			StringHelper::UTF16ToUTF8(units, out);
			return out;
		}
	}

	CSimplifiedToTraditional& CSimplifiedToTraditional::GetInstance()
	{
		// The initializer runs once even when the load fails, so a missing file leaves an empty
		// table with no second try, and Translate returns its input.
		static CSimplifiedToTraditional* s_table = [] {
			auto* table = new CSimplifiedToTraditional();
			CKelmFile file;
			if (file.OpenAssetFile(kLocaleFile) && file.getSize() > 0)
				table->Load(file);
			else
				CLogger::GetSingleton().WriteFormated("error: unable to open locale file %s\n", kLocaleFile);
			return table;
		}();
		return *s_table;
	}

	void CSimplifiedToTraditional::Load(CKelmFile& file)
	{
		char line[256];
		while (file.GetNextLine(line, sizeof(line)) > 0)
			ReadLine(line);
	}

	void CSimplifiedToTraditional::ReadLine(const char* utf8)
	{
		const std::u32string line = CodePoints(utf8 ? utf8 : "");
		size_t i = 1;
		while (i < line.size() && (line[i] == U'\t' || line[i] == U' '))
			++i;
		if (line.empty() || i >= line.size())
			return;
		const char32_t key = line[0];
		m_table[key] = line[i];
		m_minKey = std::min(m_minKey, key);
		m_maxKey = std::max(m_maxKey, key);
	}

	std::string CSimplifiedToTraditional::Translate(const std::string& utf8) const
	{
		if (m_table.empty())
			return utf8;
		std::u32string text = CodePoints(utf8);
		for (char32_t& ch : text)
		{
			// Spares the map lookup for characters that cannot be keys.
			if (ch < m_minKey || ch > m_maxKey)
				continue;
			auto it = m_table.find(ch);
			if (it != m_table.end())
				ch = it->second;
		}
		return ToUTF8(text);
	}
}
