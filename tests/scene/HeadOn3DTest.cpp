/*
 * Pins down how head-on display slots come into being and what the getters answer without them,
 * using a fresh object in each test and drawing nothing.
 */
#include "scene/object/HeadOn3D.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

TEST(HeadOn3D, WritingASlotCreatesItAndThoseBefore)
{
	IHeadOn3D h;
	EXPECT_FALSE(h.HasHeadOnDisplay(0));
	h.SetHeadOnText("label", 2);
	EXPECT_TRUE(h.HasHeadOnDisplay(0));
	EXPECT_TRUE(h.HasHeadOnDisplay(2));
	EXPECT_FALSE(h.HasHeadOnDisplay(3));
	// Slots 0 and 1 were only filled in on the way to 2, so they hold defaults; their text is
	// empty but not null, unlike that of a missing slot.
	for (int slot : {0, 1})
	{
		EXPECT_STREQ(h.GetHeadOnText(slot), "");
		EXPECT_EQ(h.GetHeadOnTextColor(slot), 0xff008f00u);
		EXPECT_TRUE(h.IsHeadOnDisplayShown(slot));
	}
	EXPECT_STREQ(h.GetHeadOnText(2), "label");
}

TEST(HeadOn3D, MissingSlotsAnswerFixedValues)
{
	IHeadOn3D h;
	EXPECT_FALSE(h.IsHeadOnDisplayShown(0));
	EXPECT_TRUE(h.IsHeadOnSolid(0));
	EXPECT_TRUE(h.IsHeadOnZEnabled(0));
	EXPECT_FALSE(h.IsHeadOn3DScalingEnabled(0));
	EXPECT_EQ(h.GetHeadOnTextColor(0), 0xffffffffu);
	EXPECT_EQ(h.GetHeadOnText(0), nullptr);
	EXPECT_EQ(h.GetHeadOnUITemplateName(0), nullptr);
	EXPECT_EQ(h.GetHeadOnUITemplateNameS(0), "");
	EXPECT_FLOAT_EQ(h.GetHeadOnFarZoomDist(0), 50.f);
	// The sevens show that the getter leaves its output alone for a missing slot, so callers must
	// initialise the vector.
	Vector3 v(7.f, 7.f, 7.f);
	h.GetHeadOnOffset(&v, 0);
	EXPECT_EQ(v, Vector3(7.f, 7.f, 7.f));
	EXPECT_EQ(h.GetHeadOnUIObject(0), nullptr);
	EXPECT_FALSE(h.HasHeadOnDisplay(0));
}

TEST(HeadOn3D, NullTextAndOutOfRangeSlotsCreateNothing)
{
	IHeadOn3D h;
	h.SetHeadOnText(nullptr, 5);
	h.SetHeadOnText("x", -1);
	h.SetHeadOnText("x", IHeadOn3D::MaxSlot + 1);
	// The colour is 1 and the slot two billion; filling every slot up to it would exhaust memory.
	h.SetHeadOnTextColor(1, 2000000000);
	EXPECT_EQ(h.GetHeadOn3DData(2000000000), nullptr);
	EXPECT_FALSE(h.HasHeadOnDisplay(0));
	// MaxSlot itself is still a valid slot.
	h.SetHeadOnText("x", IHeadOn3D::MaxSlot);
	EXPECT_TRUE(h.HasHeadOnDisplay(IHeadOn3D::MaxSlot));
}

TEST(HeadOn3D, FacingMarksTheSlotEvenWithZero)
{
	IHeadOn3D h;
	h.SetHeadOn3DFacing(0.f, 0);
	HeadOn3DData* d = h.GetHeadOn3DData(0);
	ASSERT_NE(d, nullptr);
	EXPECT_TRUE(d->HasFlag(HeadOn3DData::Flag_3DFacing));
	h.SetHeadOnSolid(true, 0);
	EXPECT_TRUE(h.IsHeadOnSolid(0));
	h.ShowHeadOnDisplay(false, 0);
	EXPECT_FALSE(h.IsHeadOnDisplayShown(0));
}
