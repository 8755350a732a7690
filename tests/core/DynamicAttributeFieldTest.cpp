#include "core/DynamicAttributeField.h"
#include "core/IAttributeFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	CVariable Int(int v) { CVariable x; x = v; return x; }
	CVariable Str(const char* v) { CVariable x; x = v; return x; }
}

TEST(DynamicAttributesSetTest, RemovingShiftsLaterPositions)
{
	CDynamicAttributesSet set;
	EXPECT_EQ(1, set.SetDynamicField("a", Int(1)));
	EXPECT_EQ(1, set.SetDynamicField("b", Int(2)));
	EXPECT_EQ(1, set.SetDynamicField("c", Int(3)));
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

	EXPECT_EQ(0, set.AddDynamicField("hp", FieldType_Float));
	EXPECT_EQ(FieldType_String, set.GetDynamicField("hp")->GetValue().GetType());
	EXPECT_EQ(1, set.AddDynamicField("speed", FieldType_Float));
	EXPECT_EQ(FieldType_Float, set.GetDynamicField(1)->GetValue().GetType());
}

TEST(DynamicAttributesSetTest, HeldFieldOutlivesRemoval)
{
	CDynamicAttributesSet set;
	set.SetDynamicField("a", Int(1));
	ref_ptr<CDynamicAttributeField> held(set.GetDynamicField("a"));
	set.RemoveAllDynamicFields();
	EXPECT_EQ(0, set.GetDynamicFieldCount());
	EXPECT_EQ(1, held->GetRefCount());
	EXPECT_EQ("a", held->GetFieldname());
}

TEST(DynamicFieldsTextTest, SaveWritesOneLinePerFieldInPositionOrder)
{
	IAttributeFields obj;
	obj.SetDynamicField("hp", Int(5));
	obj.SetDynamicField("tag", Str("hero"));
	std::string out = "keep\n";
	EXPECT_EQ(0, obj.SaveDynamicFieldsToString(out));
	EXPECT_EQ("keep\nhp = 5\ntag = \"hero\"\n", out);
}

TEST(DynamicFieldsTextTest, LoadParsesLinesAndSkipsOthers)
{
	IAttributeFields obj;
	EXPECT_EQ(0, obj.LoadDynamicFieldsFromString(""));
	EXPECT_EQ(nullptr, obj.GetDynamicAttributes());

	std::string crlf = "a = 1\r\n  b=two\r\n= 5\r\n\r\nx == y\r\nq.k = v\r\nk =\r\n";
	std::string lf = "a = 1\n  b=two\n= 5\n\nx == y\nq.k = v\nk =\n";
	for (const std::string& text : {crlf, lf})
	{
		IAttributeFields o;
		EXPECT_EQ(5, o.LoadDynamicFieldsFromString(text));
		EXPECT_EQ(1, o.GetDynamicField("a")->GetValue().ToInt());
		EXPECT_EQ(FieldType_Int, o.GetDynamicField("a")->GetValue().GetType());
		EXPECT_EQ("two", o.GetDynamicField("b")->GetValue().ToString());
		EXPECT_EQ("= y", o.GetDynamicField("x")->GetValue().ToString());
		EXPECT_EQ("", o.GetDynamicField("k")->GetValue().ToString()); // the last line: 'k =' sets the empty text
		EXPECT_EQ(nullptr, o.GetDynamicField("q"));
	}
}

namespace
{
	struct RoundTripCase
	{
		const char* name;
		std::function<CVariable()> make;
	};

	void ExpectSameValue(CVariable& a, CVariable& b)
	{
		ASSERT_EQ(a.GetType(), b.GetType());
		switch (a.GetType())
		{
		case FieldType_Double:
			if (std::isnan(a.ToDouble()))
				EXPECT_TRUE(std::isnan(b.ToDouble()));
			else
				EXPECT_EQ(a.ToDouble(), b.ToDouble());
			break;
		case FieldType_Float: EXPECT_EQ(a.ToFloat(), b.ToFloat()); break;
		case FieldType_Vector3: EXPECT_EQ(a.ToVector3(), b.ToVector3()); break;
		case FieldType_Quaternion:
		{
			Quaternion p = a.ToQuaternion(), q = b.ToQuaternion();
			EXPECT_EQ(p.x, q.x); EXPECT_EQ(p.y, q.y); EXPECT_EQ(p.z, q.z); EXPECT_EQ(p.w, q.w);
			break;
		}
		case FieldType_Bool: EXPECT_EQ(a.ToBool(), b.ToBool()); break;
		case FieldType_String: EXPECT_EQ(a.ToString(), b.ToString()); break;
		default: EXPECT_EQ(a.ToUInt(), b.ToUInt()); break;
		}
	}
}

class DynamicFieldRoundTripTest : public ::testing::TestWithParam<RoundTripCase>
{
};

TEST_P(DynamicFieldRoundTripTest, SaveAndReloadGiveTheSameTypedValue)
{
	IAttributeFields saved;
	CVariable value = GetParam().make();
	saved.SetDynamicField("first", Int(1));
	saved.SetDynamicField("v", value);
	saved.SetDynamicField("last", Str("end"));
	std::string text;
	saved.SaveDynamicFieldsToString(text);

	IAttributeFields loaded;
	EXPECT_EQ(3, loaded.LoadDynamicFieldsFromString(text)) << text;
	ASSERT_NE(nullptr, loaded.GetDynamicField("v")) << text;
	ExpectSameValue(value, loaded.GetDynamicField("v")->GetValue());
	EXPECT_EQ("end", loaded.GetDynamicField("last")->GetValue().ToString()) << text;
	EXPECT_STREQ("last", loaded.GetDynamicFieldNameByIndex(2));
}

namespace
{
	template <class T>
	std::function<CVariable()> Of(T v)
	{
		return [v]() { CVariable x; x = v; return x; };
	}

	std::function<CVariable()> OfType(int type, int v)
	{
		return [type, v]() { CVariable x; x = v; x.ChangeType(type); return x; };
	}
}

INSTANTIATE_TEST_SUITE_P(Values, DynamicFieldRoundTripTest,
	::testing::Values(
		RoundTripCase{"int", Of(-42)},
		RoundTripCase{"enum", OfType(FieldType_Enum, 3)},
		RoundTripCase{"dword", OfType(FieldType_DWORD, -1)},
		RoundTripCase{"bool", Of(true)},
		RoundTripCase{"float", Of(0.1f)},
		RoundTripCase{"double", Of(0.1)},
		RoundTripCase{"doubleWhole", Of(5.0)},
		RoundTripCase{"doubleTiny", Of(1e-300)},
		RoundTripCase{"doubleHuge", Of(-1.7976931348623157e308)},
		RoundTripCase{"doubleInf", Of(std::numeric_limits<double>::infinity())},
		RoundTripCase{"vector3", Of(Vector3(0.1f, -2.f, 3e10f))},
		RoundTripCase{"quaternion", Of(Quaternion(0.f, 0.70710677f, 0.f, 0.70710677f))},
		RoundTripCase{"string", Of("hero")},
		RoundTripCase{"stringLooksLikeNumber", Of("5")},
		RoundTripCase{"stringLooksLikeBool", Of("true")},
		RoundTripCase{"stringEmpty", Of("")},
		RoundTripCase{"stringLineBreaks", Of("line1\nfake = 1\r\nline3")},
		RoundTripCase{"stringQuotesAndEscapes", Of("say \"hi\" \\ 'there'\t\x01")},
		RoundTripCase{"stringTrailingSpace", Of("pad  ")},
		RoundTripCase{"stringUtf8", Of("\xe4\xbd\xa0\xe5\xa5\xbd")}),
	[](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST(DynamicFieldsTextTest, AnimatedFieldsAreLeftOutOfTheText)
{
	IAttributeFields obj;
	obj.AddDynamicField("track", FieldType_Animated_Float);
	obj.SetDynamicField("n", Int(1));
	std::string text;
	obj.SaveDynamicFieldsToString(text);
	EXPECT_EQ("n = 1\n", text);
}

TEST(DynamicFieldsTextTest, UnquotedLegacyTextLoadsAsString)
{
	IAttributeFields obj;
	obj.LoadDynamicFieldsFromString("tag = hero\nbad = \"open\nweird = float(x)\n");
	EXPECT_EQ("hero", obj.GetDynamicField("tag")->GetValue().ToString());
	EXPECT_EQ("\"open", obj.GetDynamicField("bad")->GetValue().ToString());
	EXPECT_EQ("float(x)", obj.GetDynamicField("weird")->GetValue().ToString());
	EXPECT_EQ(FieldType_String, obj.GetDynamicField("weird")->GetValue().GetType());
}

TEST(DynamicFieldsTextTest, NamesThatAreNotOneWordAreQuotedAndReadBackEqual)
{
	const std::vector<std::string> names = {"two words", "a.b", "x=y", "", "end", "quote\"and\\slash",
		"line\nbreak", "\xe4\xbd\xa0", "]", "['x']"};
	IAttributeFields saved;
	for (size_t i = 0; i < names.size(); ++i)
		saved.SetDynamicField(names[i], Int((int)i));
	std::string text;
	saved.SaveDynamicFieldsToString(text);
	EXPECT_NE(std::string::npos, text.find("[\"two words\"] = 0\n")) << text;
	EXPECT_NE(std::string::npos, text.find("\nend = 4\n")) << text; // a plain word stays bare

	IAttributeFields loaded;
	EXPECT_EQ((int)names.size(), loaded.LoadDynamicFieldsFromString(text)) << text;
	ASSERT_EQ((int)names.size(), loaded.GetDynamicFieldCount());
	for (size_t i = 0; i < names.size(); ++i)
	{
		ASSERT_NE(nullptr, loaded.GetDynamicField(names[i])) << names[i];
		EXPECT_EQ((int)i, loaded.GetDynamicField(names[i])->GetValue().ToInt()) << names[i];
	}
}

TEST(DynamicFieldsTextTest, VeryLongLinesAreReadWhole)
{
	const std::string longValue(4 << 20, 'v');
	const std::string longJunk(4 << 20, '.');
	IAttributeFields obj;
	EXPECT_EQ(2, obj.LoadDynamicFieldsFromString("big = " + longValue + "\n" + longJunk + "\nafter = 1\n"));
	EXPECT_EQ(longValue, obj.GetDynamicField("big")->GetValue().ToString());
	EXPECT_EQ(1, obj.GetDynamicField("after")->GetValue().ToInt());
}
