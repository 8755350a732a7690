/*
 * Checks which size the shadow map picks, which matrices it has without casters, and how
 * FitOrthoProjection fits a light box around a camera frustum. The turning test feeds
 * FrustumCorners into the fit and lets BoxOf recover the box edges from the resulting matrix, so
 * that they can be compared in texels. The size test changes a class-wide level and has to put it
 * back.
 */
#include "math/MatrixFunctions.h"
#include "renderer/ShadowMap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

namespace
{
	/** The eight corners of a view frustum from the origin looking along the yaw (radians), near then far. */
	void FrustumCorners(float yaw, Vector3 out[8])
	{
		// t is the tangent of half the vertical field of view, and 1.5 below is the aspect ratio.
		// Corner 0 is near, lower left; corner 6 is far, upper left.
		const float n = 1.f, f = 40.f, t = std::tan(0.5f);
		int i = 0;
		for (float d : {n, f})
			for (float y : {-1.f, 1.f})
				for (float x : {-1.f, 1.f})
				{
					const Vector3 local(x * d * t * 1.5f, y * d * t, d);
					out[i++] = Vector3(local.x * std::cos(yaw) + local.z * std::sin(yaw), local.y, -local.x * std::sin(yaw) + local.z * std::cos(yaw));
				}
	}

	/** Left, right, bottom and top of the orthographic box inside a fitted light view-projection. */
	void BoxOf(const Matrix4& viewProj, const Vector3& sunDirection, float& l, float& r, float& b, float& t)
	{
		// The view rebuilt here must match the one inside viewProj, or its inverse would not leave
		// the bare projection. Near the vertical the usual up vector is almost parallel to the sun
		// and gives no side axis, hence the switch to z.
		const Vector3 eye(0.f, 0.f, 0.f), up = std::fabs(sunDirection.y) > 0.99f ? Vector3(0.f, 0.f, 1.f) : Vector3(0.f, 1.f, 0.f);
		Matrix4 view;
		KelmMatrixLookAtLH(&view, &eye, &sunDirection, &up);
		const Matrix4 ortho = view.inverse() * viewProj;
		const float w = 2.f / ortho.m[0][0], h = 2.f / ortho.m[1][1];
		// Row 3 holds minus the centre over the half size. For a box from -10 to 30, m[0][0] is
		// 0.05 and m[3][0] is -0.5, so w = 40, cx = 10 and l = 10 - 20 = -10.
		const float cx = -ortho.m[3][0] * w * 0.5f, cy = -ortho.m[3][1] * h * 0.5f;
		l = cx - w * 0.5f;
		r = cx + w * 0.5f;
		b = cy - h * 0.5f;
		t = cy + h * 0.5f;
	}
}

TEST(ShadowMap, SizesByLevel)
{
	const int saved = CShadowMap::g_nShadowMapTexelSizeLevel;
	struct Case
	{
		int level, size;
	};
	for (const Case c : {Case{0, 1024}, Case{-3, 1024}, Case{1, 2048}, Case{5, 2048}})
	{
		CShadowMap map;
		map.SetShadowMapTexelSizeLevel(c.level);
		EXPECT_EQ(map.GetShadowMapTexelSize(), c.size) << c.level;
		EXPECT_EQ(map.GetShadowMapTexelHeight(), c.size) << c.level;
	}
	CShadowMap::g_nShadowMapTexelSizeLevel = 1;
	EXPECT_EQ(CShadowMap().GetShadowMapTexelSize(), 2048) << "a new map takes the class-wide level";
	CShadowMap::g_nShadowMapTexelSizeLevel = saved;
}

TEST(ShadowMap, NoCastersGiveTheIdentity)
{
	CShadowMap map;
	EXPECT_TRUE(map.ComputeVirtualCameraParameters());
	EXPECT_TRUE(map.BuildOrthoShadowProjectionMatrix());
	EXPECT_EQ(*map.GetViewProjMatrix(), Matrix4::IDENTITY);
	EXPECT_EQ(*map.GetTexViewProjMatrix(), Matrix4::IDENTITY);
}

TEST(ShadowMap, TurningTheCameraMovesTheBoxByWholeTexels)
{
	const int texels = 1024;
	const Vector3 sun = Vector3(0.3f, -0.8f, 0.2f) / std::sqrt(0.09f + 0.64f + 0.04f);
	Vector3 corners[8];
	FrustumCorners(0.f, corners);
	const Vector3 diagonal = corners[0] - corners[6];
	const float D = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
	const float k = D / texels;
	float l0, r0, b0, t0;
	BoxOf(CShadowMap::FitOrthoProjection(sun, corners, texels), sun, l0, r0, b0, t0);
	for (float yaw : {0.01f, 0.3f, 1.2f, 2.5f})
	{
		FrustumCorners(yaw, corners);
		float l, r, b, t;
		BoxOf(CShadowMap::FitOrthoProjection(sun, corners, texels), sun, l, r, b, t);
		// A turn keeps lengths, so the D measured at yaw 0 still applies. A box sliding by
		// fractions of a texel would make still shadow edges shimmer, so the shift must be nearly
		// a whole number.
		const float texelsMoved = (l - l0) / k;
		EXPECT_NEAR(texelsMoved, std::round(texelsMoved), 0.02f) << yaw;
		EXPECT_NEAR((b - b0) / k, std::round((b - b0) / k), 0.02f) << yaw;
		EXPECT_NEAR(r - l, D, k * 1.05f) << "the box keeps the frustum's diagonal width";
		EXPECT_NEAR(t - b, D, k * 1.05f);
	}

	// the sun straight overhead looks down with (0, 0, 1) as up: a proper matrix, no NaN
	const Matrix4 overhead = CShadowMap::FitOrthoProjection(Vector3(0.f, -1.f, 0.f), corners, texels);
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 4; ++j)
			ASSERT_FALSE(std::isnan(overhead.m[i][j]));
	Vector3 p;
	const Vector3 above(0.f, 10.f, 0.f), below(0.f, -10.f, 0.f);
	Vector3 q;
	KelmVec3TransformCoord(&p, &above, &overhead);
	KelmVec3TransformCoord(&q, &below, &overhead);
	EXPECT_LT(p.z, q.z) << "higher points are nearer the sun";
}
