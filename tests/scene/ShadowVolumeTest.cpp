/*
 * Tests the two halves of the shadow volume: its growing vertex array, which a caster fills by
 * reserving, writing and committing, and its occlusion pyramid, the region between the camera's
 * near plane and the light. The pyramid depends on the light handed to BuildFromShadowCaster, so
 * that call comes before ReCalculateOcclusionPyramid, and the point tests come after both.
 */
#include "CameraTestSupport.h"
#include "scene/camera/BaseCamera.h"
#include "scene/effects/ShadowVolume.h"
#include "scene/light/LightParam.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KelmEngine;
using CameraTest::FakeScene;
using CameraTest::StackedMatrices;

namespace
{
	/** adds a triangle of vertices */
	struct TriangleCaster : IShadowCaster
	{
		void BuildShadowVolume(ShadowVolume& volume, const CLightParam&) override
		{
			Vector3* v = nullptr;
			volume.ReserveNewBlock(&v, 3);
			v[0] = Vector3(0.f, 0.f, 0.f);
			v[1] = Vector3(1.f, 0.f, 0.f);
			v[2] = Vector3(0.f, 1.f, 0.f);
			volume.CommitBlock(3);
		}
	};
}

TEST(ShadowVolume, VerticesGrowInBlocksBehindTheCommittedOnes)
{
	ShadowVolume volume;
	EXPECT_EQ(volume.GetVertexCapacity(), 32000);
	Vector3* room = nullptr;
	volume.ReserveNewBlock(&room, 5);
	EXPECT_EQ(room, volume.GetVertices());
	volume.CommitBlock(5);
	// The 5 committed vertices plus 32000 more exceed the capacity of 32000, so it grows by
	// another 32000. The write pointer is fetched anew and starts right behind the 5, at the
	// committed count rather than at the old capacity.
	volume.ReserveNewBlock(&room, 32000);
	EXPECT_EQ(volume.GetVertexCapacity(), 64000);
	EXPECT_EQ(room, volume.GetVertices() + 5);
	volume.CommitBlock(32000);
	EXPECT_EQ(volume.GetVertexCount(), 32005);

	CLightParam light;
	TriangleCaster caster;
	volume.BuildFromShadowCaster(&caster, &light);
	EXPECT_EQ(volume.GetVertexCount(), 32008);
	EXPECT_EQ(volume.GetLight(), &light);
	// The caster's triangle starts at 32005, so 32006 is its second corner, (1, 0, 0).
	EXPECT_FLOAT_EQ(volume.GetVertices()[32006].x, 1.f);
	EXPECT_EQ(volume.Render(), ShadowVolume::NOT_DRAWN);
}

TEST(ShadowVolume, TheOcclusionPyramidReachesFromTheNearPlaneToTheLight)
{
	// the camera at the origin looks along +z; its near plane is at z = 1
	FakeScene scene;
	CBaseCamera camera;
	StackedMatrices stacks(camera.GetViewMatrix(), camera.GetProjMatrix());
	camera.UpdateFrustum();
	struct Case
	{
		const char* what;
		int type;
		Vector3 position, direction;
		float insideZ, outsideZ;
	};
	// The inside point lies on the light's side of the near plane: a sun shining along -z stands
	// towards +z, so 50 is inside and -5 is not. The lamp at z = -10 ends its pyramid, so -20 lies
	// beyond it.
	const Case cases[] = {
		{ "sun ahead, shining at the camera", CLightParam::Light_Directional, Vector3(0.f, 0.f, 0.f), Vector3(0.f, 0.f, -1.f), 50.f, -5.f },
		{ "sun behind, shining along the view", CLightParam::Light_Directional, Vector3(0.f, 0.f, 0.f), Vector3(0.f, 0.f, 1.f), -50.f, 5.f },
		{ "lamp behind the camera", CLightParam::Light_Point, Vector3(0.f, 0.f, -10.f), Vector3(0.f, 0.f, 1.f), -5.f, -20.f },
	};
	for (const Case& c : cases)
	{
		CLightParam light;
		light.Type = c.type;
		light.Position = c.position;
		light.Direction = c.direction;
		ShadowVolume volume;
		// No caster is needed here; the call just hands the volume its light.
		volume.BuildFromShadowCaster(nullptr, &light);
		volume.ReCalculateOcclusionPyramid(&camera);
		const Vector3 inside[2] = { Vector3(0.f, 0.f, c.insideZ), Vector3(0.1f, 0.1f, c.insideZ) };
		const Vector3 outside[2] = { Vector3(0.f, 0.f, c.outsideZ), Vector3(0.1f, 0.1f, c.outsideZ) };
		// a box beside the pyramid: every corner beyond the same side plane
		const Vector3 beside[2] = { Vector3(500.f, 0.f, c.insideZ), Vector3(600.f, 0.f, c.insideZ) };
		// one corner inside is enough
		const Vector3 straddling[2] = { inside[0], outside[0] };
		EXPECT_TRUE(volume.PointsInsideOcclusionPyramid(inside, 2)) << c.what;
		EXPECT_FALSE(volume.PointsInsideOcclusionPyramid(outside, 2)) << c.what;
		EXPECT_FALSE(volume.PointsInsideOcclusionPyramid(beside, 2)) << c.what;
		EXPECT_TRUE(volume.PointsInsideOcclusionPyramid(straddling, 2)) << c.what;
		EXPECT_FALSE(volume.PointsInsideOcclusionPyramid(inside, 0)) << c.what;
	}
}
