/*
 * Checks a scope guard that switches two sampler states of stage 0 when constructed, to 1 for
 * point and otherwise to 2, and puts the old values back when destroyed. A counting table shows
 * that equal values are not written.
 */
#include "scene/draw/EffectTextureStateStack.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

using namespace KelmEngine;

namespace
{
/** A default sampler table that counts writes. */
class SamplerTable : public IDefaultSamplerStates
{
public:
	uint32_t GetDefaultSamplerState(int stage, int type) override { return states[{stage, type}]; }
	uint32_t Min() { return states[{0, 6}]; }
	uint32_t Mag() { return states[{0, 5}]; }
	void SetDefaultSamplerState(int stage, int type, uint32_t value) override
	{
		states[{stage, type}] = value;
		++writes;
	}
	std::map<std::pair<int, int>, uint32_t> states;
	int writes = 0;
};
} // namespace

TEST(EffectTextureStateStack, SetsAndRestoresOnlyWhatDiffers)
{
	// With 1 and 2 under a non-point guard just the first differs: one write to set, one to
	// restore.
	struct Case { uint32_t min, mag; bool point; uint32_t insideMin, insideMag; int writes; };
	const Case cases[] = {
		{2, 2, true, 1, 1, 4},
		{1, 1, true, 1, 1, 0},
		{1, 2, false, 2, 2, 2},
	};
	for (const Case& c : cases)
	{
		SamplerTable table;
		// Seeded directly in the map, so this does not count as a write.
		table.states[{0, 6}] = c.min;
		table.states[{0, 5}] = c.mag;
		{
			EffectTextureStateStack guard(&table, c.point);
			EXPECT_EQ(table.Min(), c.insideMin);
			EXPECT_EQ(table.Mag(), c.insideMag);
		}
		EXPECT_EQ(table.Min(), c.min);
		EXPECT_EQ(table.Mag(), c.mag);
		EXPECT_EQ(table.writes, c.writes);
	}
}
