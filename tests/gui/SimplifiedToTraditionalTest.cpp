// The simplified-to-traditional character table: lines of the locale file and the text they
// translate.
#include "gui/text/SimplifiedToTraditional.h"

#include "io/KelmFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace KelmEngine;

TEST(SimplifiedToTraditional, LinesAndTranslation)
{
	// key, blanks or tabs, value; a line without value adds nothing; a later line replaces;
	// a character outside the basic plane is one key
	std::string text = "\xE4\xB8\xAD\t \t\xE9\x92\x9F\n"      // 中 -> 钟
					   "\xE6\x96\x87\n"                       // 文 alone
					   "\xE5\xAD\x97 a\n\xE5\xAD\x97 b\r\n"  // 字 -> a, then b
					   "\xF0\x9F\x98\x80 \xF0\x9F\x98\x81\n"; // 😀 -> 😁
	CKelmFile file(text.data(), static_cast<int>(text.size()), true);
	CSimplifiedToTraditional table;
	table.Load(file);
	EXPECT_EQ(table.GetSize(), 3u);

	struct Case { const char* in; const char* out; };
	const Case cases[] = {
		{"\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97", "\xE9\x92\x9F\xE6\x96\x87" "b"},
		{"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x81!"},
		{"plain", "plain"},
		{"", ""},
	};
	for (const Case& k : cases)
		EXPECT_EQ(table.Translate(k.in), k.out) << k.in;
}

TEST(SimplifiedToTraditional, AnEmptyTableChangesNothing)
{
	CSimplifiedToTraditional table;
	EXPECT_EQ(table.Translate("\xE4\xB8\xAD"), "\xE4\xB8\xAD");
}
