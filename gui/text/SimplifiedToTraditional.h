#pragma once
// The character table that turns simplified Chinese text into traditional characters for
// controls whose script asks for automatic translation.
#include <map>
#include <string>

namespace KelmEngine
{
	class CKelmFile;

	/** One code point to one code point, read from "locale/c_simpl_to_trad.txt" on first use
	 * and kept until exit. Main thread only. */
	class CSimplifiedToTraditional
	{
	public:
		/** The process-wide table, loaded from the locale file when first asked for. */
		static CSimplifiedToTraditional& GetInstance();

		/** Reads every line of the file: its first character is the key; after tabs and blanks
		 * the next character is the value. A line without a value adds nothing; a later line
		 * with the same key replaces the value. */
		void Load(CKelmFile& file);
		void ReadLine(const char* utf8);
		/** The UTF-8 text with every character that has an entry replaced by its value. */
		std::string Translate(const std::string& utf8) const;
		size_t GetSize() const { return m_table.size(); }

	private:
		std::map<char32_t, char32_t> m_table;
		char32_t m_minKey = 0xFFFF;
		char32_t m_maxKey = 0;
	};
}
