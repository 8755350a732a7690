/*
 * Checks the named values that can be attached to one object at run time, and their text form of
 * one "name = value" line per field. Fields keep the order in which they were added, and removing
 * one moves the later ones down. Saving writes values without their types, so loading gives
 * strings throughout. The set shares its fields by reference count, so a held field can outlive
 * it.
 */
#include "core/DynamicAttributeField.h"
#include "core/IAttributeFields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	CVariable Int(int v) { CVariable x; x = v; return x; }
	CVariable Str(const char* v) { CVariable x; x = v; return x; }
}

// SetDynamicField tells what it did: 1 for a field added, 2 for one removed, 0 for a value changed
// in place or nothing to do.
TEST(DynamicAttributesSetTest, RemovingShiftsLaterPositions)
{
	CDynamicAttributesSet set;
	EXPECT_EQ(1, set.SetDynamicField("a", Int(1)));
	EXPECT_EQ(1, set.SetDynamicField("b", Int(2)));
	EXPECT_EQ(1, set.SetDynamicField("c", Int(3)));
	// An empty variable means removal. With a, b, c at 0, 1, 2, taking out b moves c to 1, so
	// positions must not be kept across a removal.
	EXPECT_EQ(2, set.SetDynamicField("b", CVariable()));
	EXPECT_EQ(2, set.GetDynamicFieldCount());
	EXPECT_EQ(1, set.GetDynamicFieldIndex("c"));
	ASSERT_NE(nullptr, set.GetDynamicField("c"));
	EXPECT_EQ(set.GetDynamicField(1), set.GetDynamicField("c"));
	EXPECT_STREQ("c", set.GetDynamicFieldNameByIndex(1));
	EXPECT_EQ(nullptr, set.GetDynamicFieldNameByIndex(2));
	EXPECT_EQ(0, set.SetDynamicField("b", CVariable())); // nothing to remove
}

TEST(DynamicAttributesSetTest, AssignmentChangesTypeAndAddKeepsExisting)
{
	CDynamicAttributesSet set;
	set.SetDynamicField("hp", Int(5));
	EXPECT_EQ(0, set.SetDynamicField("hp", Str("five")));
	EXPECT_EQ(FieldType_String, set.GetDynamicField("hp")->GetValue().GetType());

	// Adding an existing name returns 0 and leaves both value and type alone, unlike setting it.
	EXPECT_EQ(0, set.AddDynamicField("hp", FieldType_Float));
	EXPECT_EQ(FieldType_String, set.GetDynamicField("hp")->GetValue().GetType());
	EXPECT_EQ(1, set.AddDynamicField("speed", FieldType_Float));
	EXPECT_EQ(FieldType_Float, set.GetDynamicField(1)->GetValue().GetType());
}

TEST(DynamicAttributesSetTest, HeldFieldOutlivesRemoval)
{
	CDynamicAttributesSet set;
	set.SetDynamicField("a", Int(1));
	// The pointer takes a second count, so the removal below only drops the set's count and leaves
	// 1.
	ref_ptr<CDynamicAttributeField> held(set.GetDynamicField("a"));
	set.RemoveAllDynamicFields();
	EXPECT_EQ(0, set.GetDynamicFieldCount());
	EXPECT_EQ(1, held->GetRefCount());
	EXPECT_EQ("a", held->GetFieldname());
}

TEST(DynamicFieldsTextTest, SaveWritesEachValuesOwnTextInPositionOrder)
{
	IAttributeFields obj;
	obj.SetDynamicField("hp", Int(5));
	obj.SetDynamicField("tag", Str("hero"));
	CVariable f;
	f = 1.5f;
	obj.SetDynamicField("speed", f);
	CVariable b;
	b = true;
	obj.SetDynamicField("alive", b);
	CVariable v;
	v = Vector3(1.f, 2.f, 3.f);
	obj.SetDynamicField("pos", v);
	obj.SetDynamicField("say", Str("a \"b\" c"));
	// Saving appends, so text already in the string must survive.
	std::string out = "keep\n";
	EXPECT_EQ(0, obj.SaveDynamicFieldsToString(out));
	// Floats get six decimals, a vector has no text and leaves an empty value, and quotes are
	// written without escaping.
	EXPECT_EQ("keep\nhp = 5\ntag = hero\nspeed = 1.500000\nalive = true\npos = \nsay = a \"b\" c\n", out);
}

TEST(DynamicFieldsTextTest, LoadSetsAStringForEveryNameEqualsValueLine)
{
	IAttributeFields obj;
	EXPECT_EQ(0, obj.LoadDynamicFieldsFromString(""));
	// Loading nothing does not even create the set.
	EXPECT_EQ(nullptr, obj.GetDynamicAttributes());

	struct Case { const char* name; const char* value; };
	const std::vector<Case> expected = {
		{"a", "1"}, {"b", "two"}, {"x", "= y"}, {"k", "q.k = v"}, {"pad", "v  "}, {"c", "1"}, {"t", "true"}, {"e", ""},
	};
	// The split is at the first "=", so "x == y" gives x the value "= y". Blanks before a value
	// are dropped but those after it stay, as in "v  ". "= 5" has no name and is skipped, while
	// "#c = 1" is no comment and sets c.
	const std::string lf = "a = 1\n  b=two\n= 5\n\nx == y\nk = q.k = v\npad =\tv  \n#c = 1\nt = true\ne =\n";
	std::string crlf;
	for (char c : lf)
		crlf += (c == '\n') ? std::string("\r\n") : std::string(1, c);
	std::string cr;
	for (char c : lf)
		cr += (c == '\n') ? '\r' : c;
	// The same lines must load alike with LF, CRLF and CR endings.
	for (const std::string& text : {lf, crlf, cr})
	{
		IAttributeFields o;
		CVariable before;
		before = 7;
		// An int under a name that the text also sets: loading must turn it into a string without
		// adding a ninth field.
		o.SetDynamicField("a", before);
		EXPECT_EQ((int)expected.size(), o.LoadDynamicFieldsFromString(text));
		ASSERT_EQ((int)expected.size(), o.GetDynamicFieldCount());
		for (const Case& c : expected)
		{
			CDynamicAttributeField* field = o.GetDynamicField(c.name);
			ASSERT_NE(nullptr, field) << c.name;
			EXPECT_EQ(FieldType_String, field->GetValue().GetType()) << c.name;
			EXPECT_EQ(c.value, field->GetValue().ToString()) << c.name;
		}
	}
}

TEST(DynamicFieldsTextTest, SavedFieldsLoadBackAsTheirText)
{
	IAttributeFields saved;
	saved.SetDynamicField("hp", Int(5));
	saved.SetDynamicField("tag", Str("hero"));
	// This field has a type but no text for its value, so it is saved as "track = " and comes back
	// as an empty string.
	saved.AddDynamicField("track", FieldType_Animated_Float);
	std::string text;
	saved.SaveDynamicFieldsToString(text);
	EXPECT_EQ("hp = 5\ntag = hero\ntrack = \n", text);

	IAttributeFields loaded;
	EXPECT_EQ(3, loaded.LoadDynamicFieldsFromString(text));
	EXPECT_EQ("5", loaded.GetDynamicField("hp")->GetValue().ToString());
	EXPECT_EQ(FieldType_String, loaded.GetDynamicField("hp")->GetValue().GetType());
	EXPECT_EQ("hero", loaded.GetDynamicField("tag")->GetValue().ToString());
	EXPECT_STREQ("track", loaded.GetDynamicFieldNameByIndex(2));
}

TEST(DynamicFieldsTextTest, VeryLongLinesAreReadWhole)
{
	const std::string longValue(4 << 20, 'v');
	// About four million characters without "=". The line is skipped as a whole, and the line
	// after it must still be read.
	const std::string longJunk(4 << 20, '.');
	IAttributeFields obj;
	EXPECT_EQ(2, obj.LoadDynamicFieldsFromString("big = " + longValue + "\n" + longJunk + "\nafter = 1\n"));
	EXPECT_EQ(longValue, obj.GetDynamicField("big")->GetValue().ToString());
	// The loaded value is the string "1", which ToInt converts.
	EXPECT_EQ(1, obj.GetDynamicField("after")->GetValue().ToInt());
}
