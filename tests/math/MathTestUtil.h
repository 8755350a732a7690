/*
 * Comparison helpers for the math tests that return a gtest AssertionResult, so a failed
 * EXPECT_TRUE prints the values that differ. The tolerance is absolute and applies to each
 * component, so tests with very large or very small numbers should pass their own.
 */
#pragma once

#include <gtest/gtest.h>
#include "math/Matrix3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

namespace KelmEngine
{
	inline ::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol = 1e-5f)
	{
		if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y << ", " << b.z << ")";
	}

	inline ::testing::AssertionResult Near(const Matrix4& a, const Matrix4& b, float tol = 1e-5f)
	{
		/* The test is written as !(difference <= tol) because a NaN makes both <= and > false; in
		   this form a NaN element counts as a mismatch. */
		for (int i = 0; i < 16; ++i)
			if (!(std::fabs(a._m[i] - b._m[i]) <= tol))
				return ::testing::AssertionFailure() << "element " << i << ": " << a._m[i] << " vs " << b._m[i];
		return ::testing::AssertionSuccess();
	}

	inline ::testing::AssertionResult Near(const Matrix3& a, const Matrix3& b, float tol = 1e-5f)
	{
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				if (!(std::fabs(a.m[i][j] - b.m[i][j]) <= tol))
					return ::testing::AssertionFailure() << "[" << i << "][" << j << "]: " << a.m[i][j] << " vs " << b.m[i][j];
		return ::testing::AssertionSuccess();
	}

	/** Same rotation: q or -q. */
	inline ::testing::AssertionResult SameRotation(const Quaternion& a, const Quaternion& b, float tol = 1e-5f)
	{
		bool same = std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol && std::fabs(a.w - b.w) <= tol;
		/* The sign must flip on all four components together: (0, 0, 0, 1) and (0, 0, 0, -1) are
		   the same rotation, but a mix of signs generally is not. */
		bool neg = std::fabs(a.x + b.x) <= tol && std::fabs(a.y + b.y) <= tol && std::fabs(a.z + b.z) <= tol && std::fabs(a.w + b.w) <= tol;
		if (same || neg)
			return ::testing::AssertionSuccess();
		return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
	}
}
