/*
 * Checks CVariable, a value whose kind can change at run time, and AnimatedVariable, the list of
 * timed keys behind its animated kinds. Sampling blends between the keys around a time and holds
 * the end values outside them. Key functions also work on a variable without a track, which then
 * behaves like a single key. Further tests cover copying, which duplicates the keys, and
 * conversion to numbers, text and script literals.
 */
#include "core/Variable.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	// Builds a float track from pairs of time and value, to be listed in ascending time. SetValue
	// comes first because it creates the key that SetTime then stamps.
	CVariable FloatTrack(std::initializer_list<std::pair<int, float>> keys)
	{
		CVariable v(FieldType_Animated_Float);
		int i = 0;
		for (auto& k : keys)
		{
			v.SetValue(i, k.second);
			v.SetTime(i, k.first);
			++i;
		}
		return v;
	}
}

TEST(AnimatedTrackTest, SamplingInterpolatesAndClamps)
{
	CVariable v = FloatTrack({{0, 1.f}, {100, 3.f}});
	// Time 25 is a quarter of the way from 1 to 3, giving 1 + 0.25 * 2 = 1.5. Times -10 and 1000
	// lie outside the keys and take the nearest end value.
	struct { int t; float expected; } cases[] = {{50, 2.f}, {-10, 1.f}, {100, 3.f}, {1000, 3.f}, {0, 1.f}, {25, 1.5f}};
	for (auto& c : cases)
	{
		float f = -1;
		EXPECT_TRUE(v.GetValueByTime(c.t, f));
		EXPECT_FLOAT_EQ(c.expected, f) << "time " << c.t;
	}
}

TEST(AnimatedTrackTest, InterpolationKindThreeStepsBetweenCloseKeys)
{
	AnimatedVariable<float> far;
	// With this kind, keys 100 apart are still blended, giving 2 halfway, but keys 30 apart are
	// not: time 20 keeps the earlier value 1. The test does not settle where between 30 and 100
	// the change lies.
	far.SetInterpolationType(3);
	far.SetValue(0, 1.f);
	far.SetValue(1, 3.f);
	// Key 0 is given no time and stays at 0.
	far.SetTime(1, 100);
	float f = 0;
	far.GetValueByTime(50, f);
	EXPECT_FLOAT_EQ(2.f, f);

	AnimatedVariable<float> close;
	close.SetInterpolationType(3);
	close.SetValue(0, 1.f);
	close.SetValue(1, 3.f);
	close.SetTime(1, 30);
	close.GetValueByTime(20, f);
	EXPECT_FLOAT_EQ(1.f, f);
}

TEST(AnimatedTrackTest, AddKeyKeepsTimeOfFirstKeyAndOrder)
{
	CVariable v(FieldType_Animated_Float);
	// Starts as true so that the check proves AddKey wrote false.
	bool bExist = true;
	EXPECT_EQ(0, v.AddKey(500, &bExist));
	EXPECT_FALSE(bExist);
	EXPECT_EQ(1, v.GetNumKeys());
	EXPECT_EQ(500, v.GetTime(0)); // the given time is kept

	EXPECT_EQ(1, v.AddKey(700, &bExist));
	EXPECT_FALSE(bExist);
	// A time that already has a key returns that key's index and adds nothing.
	EXPECT_EQ(1, v.AddKey(700, &bExist));
	EXPECT_TRUE(bExist);
	// The earliest time goes to the front and shifts the others, so indexes obtained before an
	// AddKey may no longer fit. The flag pointer may be null.
	EXPECT_EQ(0, v.AddKey(100, nullptr));
	EXPECT_EQ(3, v.GetNumKeys());
	EXPECT_EQ(100, v.GetTime(0));
	EXPECT_EQ(500, v.GetTime(1));
	EXPECT_EQ(700, v.GetTime(2));
	EXPECT_EQ(2, v.AddKey(600, nullptr));
	EXPECT_EQ(600, v.GetTime(2));
}

TEST(AnimatedTrackTest, NextKeyIndex)
{
	AnimatedVariable<float> t;
	// An empty track has no key to name, hence -1.
	EXPECT_EQ(-1, t.GetNextKeyIndex(5));
	t.SetNumKeys(3);
	t.SetTime(1, 100);
	t.SetTime(2, 200);
	// The result is the last key at or before the time: 150 lies between key 1 at 100 and key 2 at
	// 200 and gives 1. Times before the first key give 0.
	struct { int time, expected; } cases[] = {{150, 1}, {200, 2}, {250, 2}, {-5, 0}, {0, 0}, {100, 1}};
	for (auto& c : cases)
		EXPECT_EQ(c.expected, t.GetNextKeyIndex(c.time)) << c.time;

	AnimatedVariable<float> dup;
	dup.SetNumKeys(4);
	dup.SetTime(1, 100);
	dup.SetTime(2, 100);
	dup.SetTime(3, 200);
	// Of two keys with the same time the first is returned.
	EXPECT_EQ(1, dup.GetNextKeyIndex(100));
}

TEST(AnimatedTrackTest, SetValueGrowsAndGetValueClamps)
{
	CVariable v(FieldType_Animated_Vector3);
	v.SetValue(0, Vector3(1.f, 1.f, 1.f));
	// Writing to index 3 of a one-key track creates the keys up to it. Key 1 then reads as a zero
	// vector, and key 3 has time 0 until one is set.
	v.SetValue(3, Vector3(4.f, 4.f, 4.f));
	EXPECT_EQ(4, v.GetNumKeys());
	EXPECT_EQ(0, v.GetTime(3));
	Vector3 out(9.f, 9.f, 9.f);
	EXPECT_TRUE(v.GetValue(1, out));
	EXPECT_EQ(Vector3(0.f, 0.f, 0.f), out);
	// An index past the end reads the last key and still succeeds.
	EXPECT_TRUE(v.GetValue(10, out));
	EXPECT_EQ(Vector3(4.f, 4.f, 4.f), out);
	float f;
	EXPECT_FALSE(v.GetValue(0, f)); // the track holds no floats
}

TEST(AnimatedTrackTest, QuaternionTrackDefaultsToIdentityAndSlerps)
{
	CVariable v(FieldType_Animated_Quaternion);
	v.AddKey(0, nullptr);
	v.AddKey(100, nullptr);
	Quaternion q(1.f, 1.f, 1.f, 1.f);
	EXPECT_TRUE(v.GetValue(0, q));
	EXPECT_EQ(1.f, q.w);
	v.SetValue(1, Quaternion(0.f, 1.f, 0.f, 0.f));
	EXPECT_TRUE(v.GetValueByTime(50, q));
	// The second key is a half turn about y, so halfway from the identity is a quarter turn: sine
	// and cosine of 45 degrees, both about 0.7071.
	EXPECT_NEAR(0.70710677f, q.y, 1e-5f);
	EXPECT_NEAR(0.70710677f, q.w, 1e-5f);
}

TEST(VariableTest, CopyingAnimatedVariantCopiesKeys)
{
	CVariable src = FloatTrack({{0, 1.f}, {100, 3.f}});
	CVariable dst;
	dst = src;
	EXPECT_EQ(FieldType_Animated_Float, dst.GetType());
	EXPECT_EQ(2, dst.GetNumKeys());
	float f = 0;
	dst.GetValueByTime(50, f);
	EXPECT_FLOAT_EQ(2.f, f);
	// The copy is independent of its source.
	dst.SetValue(0, 5.f);
	src.GetValue(0, f);
	EXPECT_FLOAT_EQ(1.f, f);

	// The target already has a track of the same kind here. Its key at time 7 must be replaced and
	// not merged with the copied ones.
	CVariable sameType(FieldType_Animated_Float);
	sameType.AddKey(7, nullptr);
	sameType = src;
	EXPECT_EQ(2, sameType.GetNumKeys());
	EXPECT_EQ(100, sameType.GetTime(1));
}

TEST(VariableTest, WithoutTrackKeyOperationsAreNeutral)
{
	CVariable v;
	v = 3;
	// A plain value counts as one key at index 0, and AddKey answers with that index.
	EXPECT_EQ(1, v.GetNumKeys());
	EXPECT_EQ(0, v.AddKey(5, nullptr));
	EXPECT_EQ(0, v.GetNextKeyIndex(5));
	float f = 0;
	EXPECT_FALSE(v.GetValueByTime(0, f));
	v.SetValue(0, 2.f); // the float form changes nothing without a track
	EXPECT_EQ(FieldType_Int, v.GetType());
	v.SetValue(0, 2.5); // the double form turns it into a double
	EXPECT_EQ(FieldType_Double, v.GetType());
	EXPECT_EQ(2.5, v.ToDouble());
	v.SetValue(0, std::string("s"));
	EXPECT_TRUE(v.IsStringType());
}

TEST(VariableTest, AnimatedKindsWithoutTrack)
{
	// Kind 21 counts as animated yet has no track, so IsAnimated does not promise a non-null
	// GetAnimatedTrack. Callers have to check the pointer.
	CVariable v(21);
	EXPECT_TRUE(v.IsAnimated());
	EXPECT_EQ(nullptr, v.GetAnimatedTrack());
	EXPECT_EQ(1, v.GetNumKeys());
	CVariable w(-1);
	EXPECT_TRUE(w.IsAnimated()); // taken as unsigned
}

TEST(VariableTest, TextConversion)
{
	CVariable v;
	v = 7;
	EXPECT_EQ("7", v.ToString());
	// Asking for the text does not turn the variable into a string.
	EXPECT_EQ(FieldType_Int, v.GetType());
	EXPECT_TRUE(v == "7");
	v = true;
	EXPECT_EQ("true", v.ToString());
	v = 1.5f;
	EXPECT_EQ("1.500000", v.ToString());
	v = 0.1;
	EXPECT_EQ("0.1", v.ToString()); // doubles are written exactly
	v = 1e300;
	// Reading the text back checks the value without fixing how such a large number is written.
	EXPECT_EQ(1e300, std::stod(v.ToString()));
	v = Vector3(1.f, 2.f, 3.f);
	EXPECT_EQ(FieldType_Vector3, v.GetType());
	EXPECT_EQ(Vector3(1.f, 2.f, 3.f), v.ToVector3());
}

TEST(VariableTest, Conversions)
{
	CVariable v;
	v = "12.7";
	EXPECT_EQ(12, v.ToInt());
	EXPECT_FLOAT_EQ(12.7f, v.ToFloat());
	EXPECT_DOUBLE_EQ(12.7, v.ToDouble());
	v = -2.9f;
	// Floats are cut towards zero, so -2.9 gives -2. ToUInt gives that value wrapped to unsigned,
	// 4294967294.
	EXPECT_EQ(-2, v.ToInt());
	EXPECT_EQ((unsigned)-2, v.ToUInt());
	v = -1;
	EXPECT_EQ(0xffffffffu, v.ToUInt());
	// For an int the quaternion's w is 0, not the 1 of an identity.
	EXPECT_EQ(Quaternion(0.f, 0.f, 0.f, 0.f).w, v.ToQuaternion().w);
	// Only the exact lower-case word counts as true, so even the text 1 is false.
	struct { const char* text; bool expected; } bools[] = {{"true", true}, {"TRUE", false}, {"1", false}, {"", false}};
	for (auto& b : bools)
	{
		v = b.text;
		EXPECT_EQ(b.expected, v.ToBool()) << b.text;
	}
}

TEST(VariableTest, ToQELString)
{
	struct Case
	{
		CVariable v;
		const char* expected;
	};
	CVariable i; i = -5;
	CVariable s; s = "a\"b\nc\\";
	CVariable vec; vec = Vector3(1.f, 2.f, 3.f);
	CVariable b; b = false;
	CVariable d; d = 0.1;
	CVariable nil;
	// Strings come out quoted and escaped. A vector and a variable that was never set are both
	// written as nil.
	Case cases[] = {{i, "-5"}, {s, "\"a\\\"b\\nc\\\\\""}, {vec, "nil"}, {b, "false"}, {d, "0.1"}, {nil, "nil"}};
	for (auto& c : cases)
	{
		// Text already in the string shows that ToQELString appends and does not overwrite.
		std::string out = "x=";
		c.v.ToQELString(out);
		EXPECT_EQ(std::string("x=") + c.expected, out);
	}
}

TEST(VariableTest, ChangeTypeClearsStringAndKeepsBytes)
{
	CVariable v;
	v = "text";
	v.ChangeType(FieldType_Vector3);
	EXPECT_EQ("", v.ToString()); // kinds without a text form return the (cleared) text
	v = 9;
	// The stored bytes are kept, so an int relabelled as an enum still reads 9.
	v.ChangeType(FieldType_Enum);
	EXPECT_EQ(9, v.ToInt());
}
