/*
 * Checks a square grid of heights that can be scaled to the range 0 to 1 and back. Normalize
 * stores the minimum and the range, and Recover uses them to restore the heights, so the tests run
 * the two as a pair. Further tests cover plane creation, raising heights to a minimum, and the
 * power-of-two helpers.
 */
#include "terrain/HeightFieldBuffer.h"

#include <gtest/gtest.h>

#include <vector>

using KelmEngine::TTerrain;

namespace
{
	/** a 2 x 2 buffer holding the four heights */
	void FillTwoByTwo(TTerrain& t, const std::vector<float>& heights)
	{
		ASSERT_TRUE(t.CreatePlane(2, 0.f, 1.f));
		// Fills row by row: the four heights go to (0, 0), (1, 0), (0, 1) and (1, 1).
		for (int i = 0; i < 4; ++i)
			t.SetHeight(i % 2, i / 2, heights[static_cast<size_t>(i)]);
	}

	TEST(HeightFieldBuffer, NormalizeAndRecover)
	{
		struct Case
		{
			std::vector<float> heights;
			float min, max, yScale;
			std::vector<float> normalized;
		};
		// Normalized is (height - min) / range: in the last row (4 + 2) / 12 = 0.5. A flat buffer
		// has range 0 and gives zeros.
		const Case cases[] = {
			{ { 2, 4, 6, 10 }, 2, 10, 8, { 0, 0.25f, 0.5f, 1 } },
			{ { 5, 5, 5, 5 }, 5, 5, 0, { 0, 0, 0, 0 } },
			{ { 10, -2, 4, 6 }, -2, 10, 12, { 1, 0, 0.5f, 8.f / 12.f } },
		};
		for (const Case& c : cases)
		{
			TTerrain t;
			FillTwoByTwo(t, c.heights);
			t.Normalize();
			EXPECT_TRUE(t.IsNormalized());
			EXPECT_FLOAT_EQ(t.GetMinHeight(), c.min);
			EXPECT_FLOAT_EQ(t.GetMaxHeight(), c.max);
			EXPECT_FLOAT_EQ(t.GetYScale(), c.yScale);
			for (int i = 0; i < 4; ++i)
			{
				EXPECT_FLOAT_EQ(t.GetHeight(i % 2, i / 2), c.normalized[static_cast<size_t>(i)]);
				EXPECT_FLOAT_EQ(t.GetHeightFinal(i % 2, i / 2), c.heights[static_cast<size_t>(i)]);
			}
			float outside = c.max;
			t.NormalizeHeight(outside);
			EXPECT_FLOAT_EQ(outside, c.yScale != 0.f ? 1.f : 0.f);
			t.Normalize(); // a second call changes nothing
			t.Recover();
			EXPECT_FALSE(t.IsNormalized());
			for (int i = 0; i < 4; ++i)
				EXPECT_FLOAT_EQ(t.GetHeight(i % 2, i / 2), c.heights[static_cast<size_t>(i)]);
		}
	}

	TEST(HeightFieldBuffer, PlanesMinimumAndEmptyBuffer)
	{
		TTerrain t;
		t.Normalize(); // no heights yet: nothing happens
		EXPECT_FALSE(t.IsNormalized());
		EXPECT_FALSE(t.CreatePlane(0, 1.f, 1.f));
		EXPECT_FALSE(t.CreatePlane(-3, 1.f, 1.f));
		ASSERT_TRUE(t.CreatePlane(3, 7.f, 2.5f));
		EXPECT_EQ(t.GetGridSize(), 3);
		EXPECT_FLOAT_EQ(t.GetVertexSpacing(), 2.5f);
		EXPECT_FLOAT_EQ(t.GetHeight(2, 2), 7.f);

		TTerrain m;
		FillTwoByTwo(m, { 2, 4, 6, 2 });
		m.Normalize();
		m.Recover(); // min height 2 is kept
		m.SetMinHeight(1.f);
		EXPECT_FLOAT_EQ(m.GetHeight(0, 0), 2.f);
		// Lifts only the heights below 3: both 2s change, 4 stays. The stored minimum is not
		// updated and still reads 2.
		m.SetMinHeight(3.f);
		EXPECT_FLOAT_EQ(m.GetHeight(0, 0), 3.f);
		EXPECT_FLOAT_EQ(m.GetHeight(1, 0), 4.f);
		EXPECT_FLOAT_EQ(m.GetHeight(1, 1), 3.f);
		EXPECT_FLOAT_EQ(m.GetMinHeight(), 2.f);
	}

	TEST(HeightFieldBuffer, PowersOfTwo)
	{
		EXPECT_TRUE(KelmEngine::IsPowerOf2(64));
		EXPECT_TRUE(KelmEngine::IsPowerOf2(1));
		EXPECT_FALSE(KelmEngine::IsPowerOf2(65));
		EXPECT_FALSE(KelmEngine::IsPowerOf2(0));
		EXPECT_TRUE(KelmEngine::IsPowerOf2Plus1(65));
		// 2 is 2^0 + 1, the smallest such number.
		EXPECT_TRUE(KelmEngine::IsPowerOf2Plus1(2));
		EXPECT_FALSE(KelmEngine::IsPowerOf2Plus1(64));
	}
}
