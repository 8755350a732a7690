// Loads arbitrary bytes as a movie key file, writes the keys as key-file text and
// loads that text again: the keys must come back equal. Keys are compared through
// the text they write ("%f" numbers, every list in order), with their counts.
#include "character/movie/MovieCtrler.h"
#include "io/KelmFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	using namespace KelmEngine;

	std::string Load(CMovieCtrler& movie, const char* data, size_t size)
	{
		std::vector<char> bytes(data, data + size);
		CKelmFile file(bytes.data(), (int)bytes.size(), true);
		movie.ReadKeys(file);
		return movie.ToKeyFileText();
	}

	/** An action name whose line reads back as a position or effect key: the key
	* file cannot tell the two apart, so such a name does not come back as an action. */
	bool ReadsAsAnotherKind(const std::string& sName)
	{
		const std::string line = "0 " + sName;
		float f[5];
		int id = 0;
		char word[300];
		return std::sscanf(line.c_str(), "%f pos(%f,%f,%f,%f) %299s", &f[0], &f[1], &f[2], &f[3], &f[4], word) >= 5 ||
			std::sscanf(line.c_str(), "%f e(%d) %299s", &f[0], &id, word) == 3;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1u << 20))
		return 0;
	CMovieCtrler first;
	const std::string text = Load(first, reinterpret_cast<const char*>(data), size);
	for (int i = 0; i < first.GetActionKeys().GetCount(); ++i)
		if (ReadsAsAnotherKind(first.GetActionKeys().GetKey(i).ToString()))
			return 0;
	CMovieCtrler second;
	const std::string again = Load(second, text.data(), text.size());
	if (again != text || first.GetPositionKeys().GetCount() != second.GetPositionKeys().GetCount() ||
		first.GetActionKeys().GetCount() != second.GetActionKeys().GetCount() ||
		first.GetEffectKeys().GetCount() != second.GetEffectKeys().GetCount() ||
		first.GetDialogKeys().GetCount() != second.GetDialogKeys().GetCount())
		std::abort();
	for (int i = 0; i < first.GetDialogKeys().GetCount(); ++i)
		if (first.GetDialogKeys().GetKey(i) != second.GetDialogKeys().GetKey(i))
			std::abort();
	return 0;
}
