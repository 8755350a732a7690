/*
 * Builds small CAttributeClass tables by hand and checks how fields are added, replaced, found and
 * removed, then checks the text helpers of a lone CAttributeField. The tables are keyed by a hash
 * of the field name, and a lookup by name may reorder them, so an index holds only until the table
 * changes. No table is given to a manager, so the tests share none of them. The accessor stubs are
 * stored and compared here but not called, which is why they leave their arguments alone.
 */
#include "core/AttributeClass.h"
#include "core/IAttributeFields.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace KelmEngine;

namespace
{
	int SetA(IAttributeFields*, int) { return 0; }
	int GetA(IAttributeFields*, int*) { return 0; }
	int SetB(IAttributeFields*, float) { return 0; }
	int GetB(IAttributeFields*, float*) { return 0; }

	// Wraps a bare setter, because m_setter holds an accessor and can only be compared with
	// another accessor.
	AttributeAccessor Acc(int (*f)(IAttributeFields*, int)) { return MakeAttributeAccessor(f); }
}

TEST(AttributeClassTest, AddFieldKeepsOrReplacesByOverrideFlag)
{
	CAttributeClass cls(1044, "C", "");
	cls.AddField("x", FieldType_Int, SetA, GetA, ":int", "help", false);

	// Without the override flag a second "x" is dropped whole: type and setter stay those of the
	// first add.
	cls.AddField("x", FieldType_Float, SetB, GetB, ":float", "other", false);
	CAttributeField* f = cls.GetField("x");
	ASSERT_NE(nullptr, f);
	EXPECT_EQ(FieldType_Int, f->m_type);
	EXPECT_EQ(Acc(SetA), f->m_setter);

	// Override replaces type and accessors; null texts keep the old ones.
	cls.AddField("x", FieldType_Float, SetB, GetB, nullptr, nullptr, true);
	// Fetched again, so that the checks do not rest on the old pointer surviving an add.
	f = cls.GetField("x");
	EXPECT_EQ(FieldType_Float, f->m_type);
	EXPECT_EQ(MakeAttributeAccessor(GetB), f->m_getter);
	EXPECT_EQ(":int", f->m_sSchematics);
	EXPECT_EQ("help", f->m_sHelpString);
	EXPECT_EQ(1, cls.GetFieldNum());

	// Texts that are not null do replace the old ones when overriding.
	cls.AddField("x", FieldType_Float, SetB, GetB, ":float", "new", true);
	EXPECT_EQ(":float", cls.GetField("x")->m_sSchematics);
	EXPECT_EQ("new", cls.GetField("x")->m_sHelpString);
}

TEST(AttributeClassTest, IndicesFollowHashOrderAfterLookup)
{
	CAttributeClass cls(1044, "C", "");
	cls.AddField("b", FieldType_Int, nullptr, GetA, nullptr, nullptr, false);
	cls.AddField("a", FieldType_Int, nullptr, GetA, nullptr, nullptr, false);
	cls.AddField("c", FieldType_Int, nullptr, GetA, nullptr, nullptr, false);

	// Adding looks each name up first, so only the last addition trails unsorted.
	EXPECT_EQ("c", cls.GetField(2)->GetFieldname());
	// "b" and "a" were sorted when "c" was looked up, but which comes first depends on their
	// hashes, so the expected name is computed.
	const uint64_t ha = CAttributeField::HashName("a");
	const uint64_t hb = CAttributeField::HashName("b");
	EXPECT_EQ(ha < hb ? "a" : "b", cls.GetField(0)->GetFieldname());

	// This lookup sorts "c" in as well. Positions read before it, such as 2 for "c", may be stale
	// afterwards.
	ASSERT_GE(cls.GetFieldIndex("a"), 0);
	for (int i = 0; i + 1 < cls.GetFieldNum(); ++i)
		EXPECT_LT(cls.GetField(i)->GetHash(), cls.GetField(i + 1)->GetHash());
	for (const char* name : {"a", "b", "c"})
		EXPECT_EQ(name, cls.GetField(cls.GetFieldIndex(name))->GetFieldname());
}

TEST(AttributeClassTest, LookupMissesAndOutOfRange)
{
	CAttributeClass cls(1044, "C", "");
	cls.AddField("a", FieldType_Int, nullptr, GetA, nullptr, nullptr, false);
	EXPECT_EQ(nullptr, cls.GetField(-1));
	EXPECT_EQ(nullptr, cls.GetField(cls.GetFieldNum()));
	EXPECT_EQ(-1, cls.GetFieldIndex("missing"));
	// The cast picks the const char* overload, which must answer null like an unknown name, with
	// -1.
	EXPECT_EQ(-1, cls.GetFieldIndex(static_cast<const char*>(nullptr)));
	EXPECT_EQ(nullptr, cls.GetField(std::string("missing")));
}

TEST(AttributeClassTest, ManyFieldsAreAllFound)
{
	CAttributeClass cls(1044, "C", "");
	for (int i = 0; i < 200; ++i)
		cls.AddField(("field" + std::to_string(i)).c_str(), FieldType_Int, nullptr, GetA, nullptr, nullptr, false);
	EXPECT_EQ(200, cls.GetFieldNum());
	for (int i = 0; i < 200; ++i)
	{
		std::string name = "field" + std::to_string(i);
		int idx = cls.GetFieldIndex(name);
		ASSERT_GE(idx, 0) << name;
		// Reading the name back at the found index would expose a lookup that lands on another
		// field.
		EXPECT_EQ(name, cls.GetField(idx)->GetFieldname());
	}
}

TEST(AttributeClassTest, DeprecatedDuplicatesAndRemoval)
{
	CAttributeClass cls(1044, "C", "");
	cls.AddField("a", FieldType_Int, nullptr, GetA, nullptr, nullptr, false);
	// A deprecated entry is added without regard to the existing "a", so the table holds two
	// entries under one name.
	cls.AddField_Deprecated("a");
	EXPECT_EQ(2, cls.GetFieldNum());
	CAttributeField* f = cls.GetField("a");
	ASSERT_NE(nullptr, f);
	EXPECT_EQ("a", f->GetFieldname());

	// Each call takes out a single entry: two succeed for the two entries, and the third finds
	// nothing.
	EXPECT_TRUE(cls.RemoveField("a"));
	EXPECT_TRUE(cls.RemoveField("a"));
	EXPECT_FALSE(cls.RemoveField("a"));
	EXPECT_EQ(0, cls.GetFieldNum());
}

TEST(AttributeClassTest, InsertField)
{
	CAttributeClass cls(1044, "C", "");
	CAttributeField field;
	field.SetFieldname("a");
	field.m_type = FieldType_Bool;
	EXPECT_TRUE(cls.InsertField(field, false));
	// Changing the local field must not reach the table, which keeps its own copy: the stored type
	// is still bool after the refused insert.
	field.m_type = FieldType_Int;
	EXPECT_FALSE(cls.InsertField(field, false));
	EXPECT_EQ(FieldType_Bool, cls.GetField("a")->m_type);
	EXPECT_TRUE(cls.InsertField(field, true));
	EXPECT_EQ(FieldType_Int, cls.GetField("a")->m_type);
	EXPECT_EQ(1, cls.GetFieldNum());
}

TEST(AttributeClassTest, BaseClassCannotCreate)
{
	CAttributeClass cls(1044, "C", "");
	EXPECT_EQ(nullptr, cls.Create());
}

TEST(AttributeFieldTest, DefaultsAndTypeNames)
{
	CAttributeField f;
	// A field that was never named or typed has type -1, which reads as "deprecated", and a hash
	// with every bit set.
	EXPECT_EQ(-1, f.m_type);
	EXPECT_EQ(~uint64_t(0), f.GetHash());
	EXPECT_STREQ("deprecated", f.GetTypeAsString());
	// A type number without a name gives an empty text and not null, so the result can be printed
	// directly.
	EXPECT_STREQ("", CAttributeField::GetTypeAsString(0));
	EXPECT_STREQ("int", CAttributeField::GetTypeAsString(2));
	EXPECT_STREQ("string", CAttributeField::GetTypeAsString(13));
	EXPECT_STREQ("float_float_float_float", CAttributeField::GetTypeAsString(16));
	EXPECT_STREQ("", CAttributeField::GetTypeAsString(17));
	EXPECT_STREQ("", CAttributeField::GetTypeAsString(29));
}

struct SchemaTypeCase
{
	const char* schematics;
	const char* expected;
};

class SchematicsTypeTest : public ::testing::TestWithParam<SchemaTypeCase>
{
};

TEST_P(SchematicsTypeTest, Prefix)
{
	CAttributeField f;
	f.m_sSchematics = GetParam().schematics;
	EXPECT_STREQ(GetParam().expected, f.GetSchematicsType());
}

// A text cut short matches the first known type that it begins: ":" gives ":rgb", and ":f" gives
// ":file" although ":float" starts the same way. Without the colon, or with an unknown word, the
// answer is empty.
INSTANTIATE_TEST_SUITE_P(Texts, SchematicsTypeTest,
	::testing::Values(
		SchemaTypeCase{":file{x}", ":file"},
		SchemaTypeCase{"rgb", ""},
		SchemaTypeCase{":", ":rgb"},
		SchemaTypeCase{":f", ":file"},
		SchemaTypeCase{":int{0,10}", ":int"},
		SchemaTypeCase{":float{1,2}", ":float"},
		SchemaTypeCase{":abc", ""},
		SchemaTypeCase{"", ""}));

struct MinMaxCase
{
	const char* schematics;
	float fMin, fMax;
	bool bResult;
};

class SchematicsMinMaxTest : public ::testing::TestWithParam<MinMaxCase>
{
};

TEST_P(SchematicsMinMaxTest, Range)
{
	CAttributeField f;
	f.m_sSchematics = GetParam().schematics;
	float a = 0, b = 0;
	// Both outputs are written even when the result is false, so callers get the default bounds
	// and not their old values.
	EXPECT_EQ(GetParam().bResult, f.GetSchematicsMinMax(a, b));
	EXPECT_FLOAT_EQ(GetParam().fMin, a);
	EXPECT_FLOAT_EQ(GetParam().fMax, b);
}

// The result is true only when both bounds were read. ":float{3}" sets the minimum to 3, leaves
// the maximum at its default and returns false; braces in the wrong order count as no range.
INSTANTIATE_TEST_SUITE_P(Texts, SchematicsMinMaxTest,
	::testing::Values(
		MinMaxCase{":float{0.5,2}", 0.5f, 2.f, true},
		MinMaxCase{":int", -100000000.f, 100000000.f, false},
		MinMaxCase{":int}{", -100000000.f, 100000000.f, false},
		MinMaxCase{":float{3}", 3.f, 100000000.f, false}));

TEST(AttributeFieldTest, SimpleSchemaTextsShareOneBuffer)
{
	EXPECT_STREQ(":dialog", CAttributeField::GetSimpleSchema(SCHEMA_DIALOG));
	const char* s = CAttributeField::GetSimpleSchemaOfInt(0, 100);
	EXPECT_STREQ(":int{0,100}", s);
	// The second call overwrites the text behind s, so a caller must use or copy a schema before
	// asking for the next one.
	const char* t = CAttributeField::GetSimpleSchemaOfFloat(0.5f, 1.f);
	EXPECT_EQ(s, t);
	EXPECT_STREQ(":float{0.500000,1.000000}", s);
}
