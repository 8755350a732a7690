#pragma once

#include <map>
#include <string>

namespace KelmEngine
{
	/** The fixed table of animation names and short keys to animation ids 0 to 207, with the
	* fallback id of each. Built on first use and read-only afterwards, so lookups need no lock. */
	class CAnimTable
	{
	public:
		static CAnimTable& GetInstance();

		/** The id of a name or a one- or two-character key; 0 ("Stand") when nothing matches. */
		static int GetAnimIDByName(const char* sName);
		/** The id to try when a model lacks nAnimID: -1 for 0, 0 for ids without an entry. */
		static int GetDefaultAnimIDof(int nAnimID);
		/** True for walking and moving ids (those whose fallback chain reaches 4, "Walk"). */
		static bool IsWalkAnimation(int nAnimID);

	private:
		CAnimTable();
		std::map<std::string, int> m_names;
		std::map<int, int> m_defaults;
	};
}
