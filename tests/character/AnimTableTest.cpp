/*
 * Checks CAnimTable's name lookup, its default ids and its walk test against fixed expected
 * numbers; the two tests share no state.
 */
#include "character/animation/AnimTable.h"

#include <gtest/gtest.h>

#include <string>

namespace KelmEngine
{
	TEST(AnimTableTest, NamesAndShortKeys)
	{
		struct Case
		{
			const char* name;
			int id;
		};
		// Letter case counts: "Walk" gives 4 but "walk" gives 0, and "F" gives 4 but "f" gives 5.
		// Unknown, empty and null names must give 0, the same id as "Stand", so a 0 alone does not
		// prove a match.
		const Case cases[] = {
			{"Walk", 4}, {"walk", 0}, {"SwimBackwards", 45}, {"GuideArrowBirth", 207}, {"Stand", 0}, {"Fly", 135},
			{"F", 4}, {"Fz", 4}, {"f", 5}, {"fx", 5}, {"l", 93}, {"r", 92}, {"B", 13}, {"b", 13}, {"m", 91}, {"x", 0},
			{"a", 16}, {"a1", 17}, {"a2", 19}, {"a3", 0}, {"j", 38}, {"js", 37}, {"je", 39}, {"jx", 0},
			{"s", 41}, {"sf", 42}, {"sb", 45}, {"sl", 44}, {"sr", 43}, {"sq", 0},
			{"e_d", 69}, {"e_dance", 69}, {"e_x", 0}, {"e_", 0}, {"", 0}, {nullptr, 0}};
		for (const Case& c : cases)
			EXPECT_EQ(c.id, CAnimTable::GetAnimIDByName(c.name)) << (c.name ? c.name : "(null)");
	}

	TEST(AnimTableTest, FallbacksAndWalking)
	{
		EXPECT_EQ(-1, CAnimTable::GetDefaultAnimIDof(0));
		EXPECT_EQ(42, CAnimTable::GetDefaultAnimIDof(44));
		EXPECT_EQ(16, CAnimTable::GetDefaultAnimIDof(19));
		EXPECT_EQ(0, CAnimTable::GetDefaultAnimIDof(100));
		for (int id : {4, 5, 13, 42, 43, 44, 45, 92, 93})
			EXPECT_TRUE(CAnimTable::IsWalkAnimation(id)) << id;
		for (int id : {0, 41, 16, 100, 1000, 10000, -1})
			EXPECT_FALSE(CAnimTable::IsWalkAnimation(id)) << id;
	}
}
