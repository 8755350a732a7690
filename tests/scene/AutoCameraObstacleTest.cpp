#include "CameraTestSupport.h"

#include "scene/camera/AutoCamera.h"
#include "scene/object/TileObject.h"

#include <cmath>

using namespace KelmEngine;
using namespace CameraTest;

namespace
{
/** A scene whose rays hit at chosen distances: sideways rays at `hit` with
* `normal`, rays straight down at `ground` (one of them missing when asked). */
class WallScene : public FakeScene
{
public:
	float PickClosest(const Vector3&, const Vector3& dir, Vector3*, Vector3* pNormal, float, uint32_t, bool) override
	{
		if (dir.y < -0.999f)
			return (missOneGroundRay && ++groundRays == 2) ? -1.f : ground;
		if (pNormal)
			*pNormal = normal;
		return hit;
	}
	float GetTerrainElevation(float, float) override { return terrain; }
	float hit = -1.f;
	Vector3 normal = Vector3(0.f, 0.f, 0.f);
	float ground = -1.f;
	bool missOneGroundRay = false;
	int groundRays = 0;
	float terrain = -100.f;
};

class Character : public CTileObject
{
public:
	Character() { SetMyType(_Biped); addref(); }
	float GetPhysicsRadius() override { return 0.5f; }
};

class TestCamera : public CAutoCamera
{
public:
	using CAutoCamera::AvoidObstacles;
	using CAutoCamera::LiftNearPlane;
	using CAutoCamera::m_dLastUsedDistance;
	using CAutoCamera::m_fCameraRollbackSpeed;
	using CAutoCamera::m_nRollbackHoldCount;
};
} // namespace

TEST(AutoCameraObstacles, PhysicsRayPlacesTheEye)
{
	struct Case
	{
		const char* what;
		float hit;
		Vector3 normal;
		double eyeDistance;  // from the look-at point along the ray
		bool atHead;
	};
	const Case cases[] = {
		{"nothing hit", -1.f, Vector3(0.f, 0.f, 0.f), 6.0, false},
		{"beyond the wanted eye", 7.f, Vector3(1.f, 0.f, 0.f), 6.0, false},
		{"wall in the head room", 1.f, Vector3(1.f, 0.f, 0.f), 0.0, true},
		{"head-on wall at 4", 4.f, Vector3(-1.f, 0.f, 0.f), 3.5, false},
		{"grazing surface at 4", 4.f, Vector3(0.f, 1.f, 0.f), 0.25, false},
		{"grazing at c 0.005", 4.f, Vector3(-0.005f, 0.9999875f, 0.f), 0.25, false},
	};
	for (const Case& c : cases)
	{
		WallScene scene;
		scene.hit = c.hit;
		scene.normal = c.normal;
		Character character;
		TestCamera camera;
		camera.SetNearPlane(0.5f);
		camera.m_fCameraRollbackSpeed = 1000.f;
		const DVector3 lookAt(0.0, 1.0, 0.0), eye(6.0, 1.0, 0.0);
		DVector3 finalEye, finalLookAt;
		double glide = 0.0;
		bool show = false;
		camera.AvoidObstacles(&character, lookAt, eye, 0.1, finalEye, finalLookAt, glide, show);
		EXPECT_TRUE(show) << c.what;
		if (c.atHead)
		{
			EXPECT_EQ(finalEye, lookAt) << c.what;
			EXPECT_EQ(finalLookAt, DVector3(-1.0, 1.0, 0.0)) << c.what;
		}
		else
		{
			EXPECT_EQ(finalLookAt, lookAt) << c.what;
			EXPECT_NEAR(finalEye.x, c.eyeDistance, 1e-5) << c.what;
		}
		EXPECT_EQ(glide, c.hit < 0.f || c.hit > 6.f ? 4.0 : 20.0) << c.what;
	}
}

TEST(AutoCameraObstacles, RollbackMovesOutGradually)
{
	struct Case
	{
		float speed;
		int hold;
		double expected;
	};
	// A gap of 10 at speed 6 in a 1/60 s step: out by about 1.1.
	const double allowed = 2.0 + (1.0 / 60.0) * (10.0 * 6.0 + 6.0 + 0.1);
	EXPECT_NEAR(allowed - 2.0, 1.1, 0.01);
	for (const Case& c : {Case{6.f, 0, allowed}, Case{1000.f, 0, 12.0}, Case{6.f, 1, 12.0}})
	{
		WallScene scene;
		Character character;
		TestCamera camera;
		camera.m_fCameraRollbackSpeed = c.speed;
		camera.m_dLastUsedDistance = 2.0;
		camera.m_nRollbackHoldCount = c.hold;
		DVector3 finalEye, finalLookAt;
		double glide = 0.0;
		bool show = false;
		camera.AvoidObstacles(&character, DVector3(0.0, 0.0, 0.0), DVector3(12.0, 0.0, 0.0), 1.0 / 60.0, finalEye, finalLookAt, glide, show);
		EXPECT_NEAR(finalEye.x, c.expected, 1e-9) << c.speed << " " << c.hold;
		EXPECT_NEAR(camera.m_dLastUsedDistance, c.expected, 1e-9) << c.speed << " " << c.hold;
	}
}

TEST(AutoCameraObstacles, NearPlaneLiftAboveGroundAndTerrain)
{
	// Eye at height 1 looking level along +z; the near plane (0.5 away, 60 degrees) is 2 x 0.2887 tall.
	const double half = std::tan(30.0 * 3.14159265358979 / 180.0) * 0.5;
	struct Case
	{
		const char* what;
		float ground;
		bool missOne;
		float terrain;
		bool skipTerrain;
		double lift;
	};
	const Case cases[] = {
		{"nothing below", -1.f, false, -100.f, false, 0.0},
		{"ground 0.2 below the centre", 0.2f, false, -100.f, false, half - 0.2 + 0.1},
		{"one ground ray misses: terrain depth only", 0.2f, true, 1.f, false, 1.0 - (1.0 - half)},
		{"terrain skipped", 0.2f, true, 1.f, true, 0.0},
		{"eye far below the terrain", -1.f, false, 5.f, false, 0.0},
	};
	for (const Case& c : cases)
	{
		WallScene scene;
		scene.ground = c.ground;
		scene.missOneGroundRay = c.missOne;
		scene.terrain = c.terrain;
		TestCamera camera;
		camera.SetViewParams(DVector3(0.0, 1.0, 0.0), DVector3(0.0, 1.0, 1.0));
		camera.LiftNearPlane(Vector3(0.f, 1.f, 0.f), c.skipTerrain);
		EXPECT_NEAR(camera.GetEyePosition().y - 1.0, c.lift, 1e-4) << c.what;
		EXPECT_NEAR(camera.GetLookAtPosition().y - 1.0, c.lift, 1e-4) << c.what;
	}
}
