/*
 * Tests CSelectionManager with scene objects and a stub control, then some small event, world info
 * and number helpers. A group lists its entries oldest first; when it is over its maximum the
 * oldest drop out, and a dropped scene object's group index returns to -1. Selection changes also
 * post to the events center, a singleton shared by the whole process, so the fixture resets it
 * before and after each test.
 */
#include "scene/graph/ObjectEvents.h"
#include "scene/graph/SelectionManager.h"
#include "tests/scene/SceneTestObjects.h"

#include "app/EventsCenter.h"
#include "core/RefCounted.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::CTestSceneObject;

namespace
{
	class TestControl : public IAttributeFields, public ISelectableControl
	{
	public:
		IObject* GetSelectableObject() override { return this; }
		void SetHighlightStyle(int nStyle) override { highlight = nStyle; }
		// Starts at a value the tests never expect, so a later 0 or 1 must have been set by the
		// manager.
		int highlight = -5;
	};

	class SelectionManagerTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			CEventsCenter::GetInstance()->Reset();
			for (int i = 0; i < 6; ++i)
				objects.emplace_back(new CTestSceneObject(("o" + std::to_string(i)).c_str()));
		}
		void TearDown() override { CEventsCenter::GetInstance()->Reset(); }

		/** The names of a group's entries, "-" where an object died. */
		std::string Names(int nGroup)
		{
			std::string s;
			SelectedItem item;
			// GetObject fails only past the last entry. A dead object still yields an item, but
			// one without a scene object.
			for (int i = 0; manager.GetObject(nGroup, i, &item); ++i)
				s += item.GetSceneObject() ? item.GetSceneObject()->GetIdentifier() : std::string("-");
			return s;
		}

		// Declared before the objects, so it is destroyed after them and may still list objects
		// that are already gone.
		CSelectionManager manager;
		std::vector<ref_ptr<CTestSceneObject>> objects;
	};
}

TEST_F(SelectionManagerTest, GroupsKeepTheirNewestEntries)
{
	// No maximum was set, so the group holds one entry and the second object pushes out the first.
	manager.AddObject(objects[0].get(), 0);
	manager.AddObject(objects[1].get(), 0);
	EXPECT_EQ("o1", Names(0));
	EXPECT_EQ(-1, objects[0]->GetSelectGroupIndex());
	EXPECT_EQ(0, objects[1]->GetSelectGroupIndex());

	manager.SetMaxItemNumberInGroup(1, 3);
	// With room for three, adding o0 to o4 pushes out o0 and then o1. Object o1 also leaves group
	// 0 on the way.
	for (int i = 0; i < 5; ++i)
		manager.AddObject(objects[i].get(), 1);
	EXPECT_EQ("o2o3o4", Names(1));
	EXPECT_EQ(-1, objects[0]->GetSelectGroupIndex());
	EXPECT_EQ(-1, objects[1]->GetSelectGroupIndex());
	// Adding a listed object again moves it to the end.
	manager.AddObject(objects[2].get(), 1);
	EXPECT_EQ("o3o4o2", Names(1));
	EXPECT_EQ(1, manager.GetObjectCount(objects[2].get()));

	// Moving to another group leaves every other group.
	manager.AddObject(objects[3].get(), 5);
	EXPECT_EQ("o4o2", Names(1));
	EXPECT_EQ(1, manager.GetObjectCount(objects[3].get()));
	// Group -1 means no group: the object is taken out and deselected.
	manager.AddObject(objects[3].get(), -1);
	EXPECT_EQ(0, manager.GetObjectCount(objects[3].get()));
	EXPECT_EQ(-1, objects[3]->GetSelectGroupIndex());

	// A negative maximum counts as 0 and empties the group.
	manager.SetMaxItemNumberInGroup(1, -4);
	EXPECT_EQ(0, manager.GetMaxItemNumberInGroup(1));
	EXPECT_EQ(0, manager.GetItemNumInGroup(1));
	EXPECT_EQ(-1, objects[4]->GetSelectGroupIndex());
}

TEST_F(SelectionManagerTest, GroupNumbersAndClearing)
{
	// Group numbers end at 31. Number 32 gives no group, and adding to it creates none either.
	EXPECT_EQ(nullptr, manager.CreateGroup(32));
	manager.AddObject(objects[0].get(), 32);
	EXPECT_EQ(0, manager.GetChildAttributeObjectCount(0));
	EXPECT_EQ(nullptr, manager.GetGroup(-1));
	EXPECT_EQ(1, manager.GetMaxItemNumberInGroup(9));
	// 1 is already the maximum of a group that does not exist, so setting it creates nothing,
	// whereas the 4 set below does create a group.
	manager.SetMaxItemNumberInGroup(9, 1);
	EXPECT_EQ(nullptr, manager.GetGroup(9));

	manager.SetMaxItemNumberInGroup(2, 4);
	manager.SetMaxItemNumberInGroup(7, 4);
	manager.AddObject(objects[0].get(), 2);
	manager.AddObject(objects[1].get(), 7);
	// Clearing group 2 keeps the group and its maximum of 4, but clearing group 7 removes it, so
	// its maximum reads 1 again.
	manager.ClearGroup(2);
	manager.ClearGroup(7);
	ASSERT_NE(nullptr, manager.GetGroup(2));
	EXPECT_EQ(4, manager.GetMaxItemNumberInGroup(2));
	EXPECT_EQ(nullptr, manager.GetGroup(7));
	EXPECT_EQ(1, manager.GetMaxItemNumberInGroup(7));
	EXPECT_EQ(-1, objects[1]->GetSelectGroupIndex());

	// A dead object leaves an empty entry that still counts.
	manager.AddObject(objects[5].get(), 2);
	// This was the last reference: being listed in a group does not keep an object alive.
	objects[5].reset();
	EXPECT_EQ(1, manager.GetItemNumInGroup(2));
	EXPECT_EQ("-", Names(2));
	EXPECT_EQ(nullptr, manager.GetGroup(2)->GetChildAttributeObject(0, 0));
	manager.ClearGroup(-1);
	EXPECT_EQ(0, manager.GetItemNumInGroup(2));
}

TEST_F(SelectionManagerTest, ControlsAndOneEventPerBurst)
{
	TestControl control;
	manager.AddObject(&control, 3);
	manager.AddObject(&control, 3);
	EXPECT_EQ(1, control.highlight);
	manager.SetMaxItemNumberInGroup(3, 5);
	// Unlike a scene object, which moves to the end, a control added again is listed twice once
	// the maximum allows it. RemoveObject then takes out both entries.
	manager.AddObject(&control, 3);
	EXPECT_EQ(2, manager.GetItemNumInGroup(3));
	manager.RemoveObject(&control);
	EXPECT_EQ(0, manager.GetItemNumInGroup(3));
	EXPECT_EQ(0, control.highlight);

	// Removing an object in no group still deselects it.
	objects[0]->OnSelect(9);
	manager.RemoveObject(objects[0].get());
	EXPECT_EQ(-1, objects[0]->GetSelectGroupIndex());

	// All the changes above share one queued event, as nothing empties the queue in between.
	EXPECT_EQ(1, CEventsCenter::GetInstance()->GetEventQueueSize());
}

TEST(ObjectEvents, EventsPowersAndSandbox)
{
	ObjectEvent a("walk", 1), b("walk", 2);
	EXPECT_FALSE(a == b);
	// Setting a type clears the string, and setting a string below puts the type back to 0.
	b.SetEvent(1);
	EXPECT_EQ("", b.GetEventString());
	ObjectEvent c("x", 5);
	c.SetEvent("walk");
	EXPECT_EQ(0, c.GetEventType());

	// Powerof2 gives the largest power of two not above n, so 9 yields exponent 3 and power 8. Its
	// result is true for 2 and 8 but false for 1, and a negative n yields exponent 0 and power 1.
	struct Case
	{
		int n, exponent, power;
		bool exact;
	};
	for (const Case& k : {Case{1, 0, 1, false}, Case{2, 1, 2, true}, Case{3, 1, 2, false}, Case{8, 3, 8, true}, Case{9, 3, 8, false}, Case{-4, 0, 1, false}})
	{
		int e = -1, p = -1;
		EXPECT_EQ(k.exact, Powerof2(k.n, &e, &p)) << k.n;
		EXPECT_EQ(k.exponent, e) << k.n;
		EXPECT_EQ(k.power, p) << k.n;
	}

	CWorldInfo info;
	info.SetScriptSandBox("box");
	EXPECT_STREQ("box", info.GetScriptSandBox());
	info.SetScriptSandBox(nullptr);
	EXPECT_EQ(nullptr, info.GetScriptSandBox());
	EXPECT_EQ("_emptyworld/_emptyworld.worldconfig.txt", CWorldInfo::GetSingleton().GetWorldConfigFile());
}

TEST(ObjectEvents, GaussPairDrawsAgainAtTheCentre)
{
	// A source that first lands exactly on the centre (s = 0), then on (0.5, 0.5).
	static const float draws[] = {0.5f, 0.5f, 0.75f, 0.75f};
	// Static because the lambda captures nothing; it is set to 0 again below so that a repeated
	// run starts from the first draw.
	static int next = 0;
	next = 0;
	float a = 0.f, b = 0.f;
	GaussRandomPair(a, b, 10.f, 2.f, [] { return draws[next++ % 4]; });
	// Each draw u becomes 2u - 1, so the first pair is (0, 0) and is rejected, and the second is
	// (0.5, 0.5) with s = 0.5. That makes four draws; using s = 0 would give 0 times infinity, a
	// NaN.
	EXPECT_EQ(4, next);
	EXPECT_FALSE(std::isnan(a));
	// About 1.665, so both results are 0.5 * 1.665 * 2 + 10, about 11.665, for mean 10 and
	// deviation 2.
	const float f = std::sqrt(-2.f * std::log(0.5f) / 0.5f);
	EXPECT_FLOAT_EQ(0.5f * f * 2.f + 10.f, a);
	EXPECT_FLOAT_EQ(a, b);
}
