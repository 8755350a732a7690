/*
 * Checks the table that swaps %NAME% variables in a path for their values and back again.
 * DecodePath goes from names to values and EncodePath from values to names, both working on
 * whatever AddVariable has put in the one shared table. The last test covers who may overwrite or
 * remove an entry. Because that table is a singleton, a variable left behind would change the
 * results of the next test.
 */
#include "io/PathReplaceables.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	/** each test works on a cleared table and leaves it cleared */
	class PathReplaceablesTest : public testing::Test
	{
	protected:
		void SetUp() override { table.Clear(); }
		void TearDown() override { table.Clear(); }
		CPathReplaceables& table = CPathReplaceables::GetSingleton();
	};

	TEST_F(PathReplaceablesTest, Decode)
	{
		table.AddVariable(CPathVariable("WORLD", "w/x"));
		// A is added before the B its value refers to, so the inner name has to be resolved while
		// decoding: %A% becomes %B%/x and then y/x.
		table.AddVariable(CPathVariable("A", "%B%/x"));
		table.AddVariable(CPathVariable("B", "y"));
		// An unknown name stops the whole path from being decoded: after %NONE% even the known
		// %WORLD% stays as written. A lone percent sign is plain text.
		struct { const char* in; const char* out; } cases[] = {
			{ "%WORLD%/a.txt", "w/x/a.txt" },
			{ "%NONE%/%WORLD%/a", "%NONE%/%WORLD%/a" },
			{ "100%", "100%" },
			{ "%%WORLD%", "%%WORLD%" },
			{ "%A%", "y/x" },
			{ "%WORLD%/%B%", "w/x/y" },
			{ "", "" },
		};
		for (const auto& c : cases)
		{
			std::string out;
			table.DecodePath(out, c.in);
			EXPECT_EQ(out, c.out) << c.in;
		}
		// Input and output are the same string here, so DecodePath must not overwrite the output
		// while it still needs the input.
		std::string same = "%WORLD%/z";
		table.DecodePath(same, same);
		EXPECT_EQ(same, "w/x/z");
	}

	TEST_F(PathReplaceablesTest, SelfReferenceStops)
	{
		// LOOP contains itself, and P and Q name each other. What matters is that decoding ends;
		// the exact text left over is not fixed.
		table.AddVariable(CPathVariable("LOOP", "%LOOP%x"));
		table.AddVariable(CPathVariable("P", "%Q%"));
		table.AddVariable(CPathVariable("Q", "%P%"));
		std::string out;
		table.DecodePath(out, "%LOOP%");
		EXPECT_NE(out.find("%LOOP%"), std::string::npos);
		table.DecodePath(out, "%P%/a");
		EXPECT_FALSE(out.empty());
	}

	TEST_F(PathReplaceablesTest, Encode)
	{
		// Both values begin r/w/a, and ROOT is used although WORLD is the longer match, which
		// leaves w/a behind it.
		table.AddVariable(CPathVariable("ROOT", "r/"));
		table.AddVariable(CPathVariable("WORLD", "r/w/"));
		std::string out;
		table.EncodePath(out, "r/w/a");
		EXPECT_EQ(out, "%ROOT%w/a");

		table.Clear();
		table.AddVariable(CPathVariable("WORLD", "worlds/w1"));
		table.AddVariable(CPathVariable("HIDDEN", "worlds", false, false));
		table.AddVariable(CPathVariable("EMPTY", ""));
		table.EncodePath(out, "worlds/w1/a.txt");
		EXPECT_EQ(out, "%WORLD%/a.txt");
		// A value must end at a path separator: worlds/w1 also begins worlds/w10, but a 0 follows
		// it.
		table.EncodePath(out, "worlds/w10/a.txt");
		EXPECT_EQ(out, "worlds/w10/a.txt");
		table.EncodePath(out, "worlds/w1/x;worlds/w1/y");
		EXPECT_EQ(out, "%WORLD%/x;%WORLD%/y");
		// The third argument names a variable to leave out of the encoding.
		table.EncodePath(out, "worlds/w1/a", "WORLD");
		EXPECT_EQ(out, "worlds/w1/a");
	}

	TEST_F(PathReplaceablesTest, EditRules)
	{
		CPathVariable found;
		const auto value = [&](const char* name) { return table.GetVariable(name, found) ? found.m_sVarValue : std::string("(none)"); };
		EXPECT_TRUE(table.AddVariable(CPathVariable("FIXED", "old"), true));
		// With true as second argument an entry that is not editable keeps its old value; with
		// false it is replaced, flags included. That makes FIXED editable for a moment, so "newer"
		// gets in with true, and its default flags lock the entry again.
		EXPECT_FALSE(table.AddVariable(CPathVariable("FIXED", "new"), true));
		EXPECT_EQ(value("FIXED"), "old");
		EXPECT_TRUE(table.AddVariable(CPathVariable("FIXED", "new", true, true), false));
		EXPECT_EQ(value("FIXED"), "new");
		EXPECT_TRUE(table.AddVariable(CPathVariable("FIXED", "newer"), true));
		ASSERT_TRUE(table.GetVariable("FIXED", found));
		EXPECT_FALSE(found.m_bEditable);
		EXPECT_FALSE(table.RemoveVariable("FIXED", true));
		EXPECT_TRUE(table.RemoveVariable("FIXED", false));
		EXPECT_FALSE(table.RemoveVariable("FIXED", false));
		EXPECT_FALSE(table.GetVariable(nullptr, found));
		EXPECT_FALSE(table.GetVariable("FIXED", found));
	}
}
