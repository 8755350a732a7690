/*
 * Splits address texts with QELFileName and compares the parts with a table of expected values,
 * then writes two parsed addresses back as text.
 */
#include "qel/runtime/QELFileName.h"

#include <gtest/gtest.h>

using namespace QEL;

namespace
{
struct AddressCase
{
	const char* text;
	const char* state;
	const char* nid;
	const char* path;
	const char* server;
};

class QELFileNameTest : public ::testing::TestWithParam<AddressCase>
{
};

TEST_P(QELFileNameTest, Parses)
{
	const AddressCase& c = GetParam();
	QELFileName f(c.text);
	EXPECT_EQ(c.state, f.stateName);
	EXPECT_EQ(c.nid, f.nid);
	EXPECT_EQ(c.path, f.relativePath);
	EXPECT_EQ(c.server, f.serverName);
}

// A server is split off only after a name and colon: script/a.lua@srv stays one path. Backslashes
// turn into slashes only behind such a name, and the colon of C:\a.lua does not make C a name.
INSTANTIATE_TEST_SUITE_P(Addresses, QELFileNameTest,
	::testing::Values(AddressCase{"(gl)script/a.lua", "", "", "script/a.lua", ""},
		AddressCase{"script/a.lua", "", "", "script/a.lua", ""},
		AddressCase{"(main)script/a.lua", "main", "", "script/a.lua", ""},
		AddressCase{"(w1)peer1:script/a.lua@srv", "w1", "peer1", "script/a.lua", "srv"},
		AddressCase{"peer1:a\\b\\c.lua", "", "peer1", "a/b/c.lua", ""},
		AddressCase{"a\\b.lua", "", "", "a\\b.lua", ""},
		AddressCase{"C:\\a.lua", "", "", "C:\\a.lua", ""},
		AddressCase{"C:\\x:y\\z.lua", "", "C:\\x", "y/z.lua", ""}, AddressCase{"peer1:", "", "peer1", "", ""},
		AddressCase{"script/a.lua@srv", "", "", "script/a.lua@srv", ""},
		AddressCase{"peer1:@srv", "", "peer1", "", "srv"},
		AddressCase{"(abc", "abc", "", "", ""}, AddressCase{"", "", "", "", ""}));

TEST(QELFileNameToStringTest, RoundTrips)
{
	EXPECT_EQ("(w1)peer1:a.lua@srv", QELFileName("(w1)peer1:a.lua@srv").ToString());
	// The (gl) prefix parses to an empty state name, so nothing is left of it to write back.
	EXPECT_EQ("a.lua", QELFileName("(gl)a.lua").ToString());
}
} // namespace
