#include "CameraTestSupport.h"

#include "scene/ISceneBlockWorld.h"
#include "scene/camera/AutoCamera.h"
#include "scene/object/TileObject.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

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
	using CAutoCamera::m_bCloseView;
};

/** An entered block world: the ray toward the eye meets a block at `hit` on
* `side`, the ray back from the eye at `back`; blocks of x at or below `wallX`
* stop the camera; the sun light everywhere is `sun`. */
class BlockWorld : public ISceneBlockWorld
{
public:
	BlockWorld() { SetInstance(this); }
	~BlockWorld() override { SetInstance(nullptr); }
	bool IsObstructionBlock(uint16_t, uint16_t, uint16_t) override { return false; }
	uint8_t GetBlockBrightness(uint16_t, uint16_t, uint16_t) override { return sun; }
	uint8_t GetBlockSunLight(uint16_t, uint16_t, uint16_t) override { return sun; }
	bool IsInBlockWorld() override { return true; }
	bool PickBlock(const Vector3&, const Vector3& dir, float length, uint32_t flags, float& distance, int& hitSide) override
	{
		EXPECT_EQ(flags, 0x10004u);
		distance = dir.x < 0.f ? hit : back;
		hitSide = side;
		return distance >= 0.f && distance <= length;
	}
	bool GetBlockTemplateInfo(uint16_t x, uint16_t y, uint16_t z, uint32_t& flags, float& height) override
	{
		const bool alone = std::find(solids.begin(), solids.end(), std::array<int, 3>{x, y, z}) != solids.end();
		if ((int)x > wallX && !alone)
			return false;
		flags = 0x4;
		height = 1.f;
		return true;
	}
	float hit = -1.f, back = -1.f;
	int side = 1;
	int wallX = -1;
	std::vector<std::array<int, 3>> solids; // single solid blocks besides the wall
	uint8_t sun = 0;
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
		bool show = false, skipTerrain = false;
		camera.AvoidObstacles(&character, lookAt, eye, 0.1, finalEye, finalLookAt, glide, show, skipTerrain);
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
		bool show = false, skipTerrain = false;
		camera.AvoidObstacles(&character, DVector3(0.0, 0.0, 0.0), DVector3(12.0, 0.0, 0.0), 1.0 / 60.0, finalEye, finalLookAt, glide, show,
			skipTerrain);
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

// The blocks of an entered world on the ray from the look-at point toward the
// wanted eye 6 units along -x (block size g = 1.0417, face margin 0.15 g), for an
// object and for a character, which the same rules fade out.
TEST(AutoCameraObstacles, BlockRayPlacesTheEye)
{
	const double g = ISceneBlockWorld::kBlockSize, k = 0.15 * g;
	struct Case
	{
		const char* what;
		float hit, back;
		int wallX;
		uint8_t sun;
		double eyeX;
		bool closeView, show;
	};
	const Case cases[] = {
		{"no block", -1.f, -1.f, -1, 0, 94.0, false, true},
		{"a block past the wanted eye", 7.f, -1.f, -1, 0, 94.0, false, true},
		{"a block at 0.1 block: a close view, 0.01 off the face", (float)(0.1 * g), -1.f, -1, 0, 100.0 - 0.1 * g + 0.01, true, false},
		{"a block two blocks away: pushed back from its face", (float)(2 * g), -1.f, 97, 0, 100.0 - 2 * g + k, false, false},
		{"a block five blocks away: the character stays shown", (float)(5 * g), -1.f, 94, 0, 100.0 - 5 * g + k, false, true},
		{"a roof over an outdoor eye leaves it where it is", (float)(2 * g), 3.f, -1, 15, 94.0, false, true},
		{"the same in the dark", (float)(2 * g), 3.f, -1, 10, 100.0 - 2 * g + k, false, false},
	};
	for (const bool character : {false, true})
		for (const Case& c : cases)
		{
			const std::string what = std::string(c.what) + (character ? " (a character)" : " (an object)");
			WallScene scene;
			BlockWorld world;
			world.hit = c.hit;
			world.back = c.back;
			world.wallX = c.wallX;
			world.sun = c.sun;
			Character hero;
			TestCamera camera;
			camera.SetNearPlane(0.5f);
			camera.m_fCameraRollbackSpeed = 1000.f;
			const DVector3 lookAt(100.0, 50.0, 50.5), eye(94.0, 50.0, 50.5);
			DVector3 finalEye, finalLookAt;
			double glide = 0.0;
			bool show = true, skipTerrain = false;
			camera.AvoidObstacles(character ? &hero : nullptr, lookAt, eye, 0.1, finalEye, finalLookAt, glide, show, skipTerrain);
			EXPECT_NEAR(finalEye.x, c.eyeX, 1e-4) << what;
			EXPECT_EQ(camera.m_bCloseView, c.closeView) << what;
			EXPECT_EQ(show, c.show) << what;
			EXPECT_EQ(glide, c.closeView ? 20.0 : 4.0) << what;
		}
}

// A ray that grazes the ground (the camera low behind its target) and meets it 4 units
// out keeps the eye the face margin over the ground, 4 units out: not pulled back along
// the ray, so that the eye of a farther zoom is never nearer than that of a nearer one.
TEST(AutoCameraObstacles, AGrazingBlockRayKeepsTheEyeOutAtTheHit)
{
	const double k = 0.15 * ISceneBlockWorld::kBlockSize;
	const DVector3 lookAt(100.0, 50.0, 50.5);
	// 12 and 3 units out along -x, sinking 1 unit in 12
	const DVector3 down(-12.0, -1.0, 0.0);
	const DVector3 D = down * (1.0 / down.length());
	double nearer = 0.0, farther = 0.0;
	for (const double distance : {3.0, 12.0})
	{
		WallScene scene;
		BlockWorld world;
		// the ray toward the eye meets the top face of the ground 4 units out
		world.hit = 4.f;
		world.side = 5;
		TestCamera camera;
		camera.SetNearPlane(0.5f);
		camera.m_fCameraRollbackSpeed = 1000.f;
		DVector3 finalEye, finalLookAt;
		double glide = 0.0;
		bool show = true, skipTerrain = false;
		camera.AvoidObstacles(nullptr, lookAt, lookAt + D * distance, 0.1, finalEye, finalLookAt, glide, show, skipTerrain);
		EXPECT_EQ(finalLookAt, lookAt);
		(distance < 4.0 ? nearer : farther) = (finalEye - lookAt).length();
		if (distance > 4.0)
		{
			const DVector3 expected = lookAt + D * 4.0 + DVector3(0.0, k, 0.0);
			EXPECT_NEAR((finalEye - expected).length(), 0.0, 1e-4) << finalEye.x << " " << finalEye.y;
		}
	}
	EXPECT_NEAR(nearer, 3.0, 1e-9);
	EXPECT_GT(farther, nearer);
}

// The eye keeps 0.35 block from the centre of its block towards each solid face neighbour.
TEST(AutoCameraObstacles, EyePushedOutOfTheBlocksRoundIt)
{
	const double g = ISceneBlockWorld::kBlockSize;
	WallScene scene;
	BlockWorld world;
	// blocks of x up to 94 are solid; the wanted eye is near the -x face of block 95
	world.wallX = 94;
	TestCamera camera;
	camera.SetNearPlane(0.5f);
	camera.m_fCameraRollbackSpeed = 1000.f;
	const DVector3 lookAt(100.0 * g, 50.5 * g, 50.5 * g), eye(95.05 * g, 50.5 * g, 50.5 * g);
	DVector3 finalEye, finalLookAt;
	double glide = 0.0;
	bool show = true, skipTerrain = false;
	camera.AvoidObstacles(nullptr, lookAt, eye, 0.1, finalEye, finalLookAt, glide, show, skipTerrain);
	EXPECT_NEAR(finalEye.x, 95.5 * g - 0.35 * g, 1e-4);
	EXPECT_NEAR(finalEye.y, eye.y, 1e-9);
	EXPECT_EQ(finalLookAt, lookAt);
}

// A solid block that shares only an edge with the eye's block keeps the eye 0.15 block from it
// as well: the eye moves along the axis that needs the smallest move, here x.
TEST(AutoCameraObstacles, EyePushedOffABlockThatSharesOnlyAnEdge)
{
	const double g = ISceneBlockWorld::kBlockSize;
	WallScene scene;
	BlockWorld world;
	// the eye's block is 95, 50, 50; the block at +x and -z of it is solid
	world.solids = {{96, 50, 49}};
	TestCamera camera;
	camera.SetNearPlane(0.5f);
	camera.m_fCameraRollbackSpeed = 1000.f;
	const DVector3 eye(95.95 * g, 50.5 * g, 50.02 * g), lookAt = eye - DVector3(5.0, 0.0, 0.0);
	DVector3 finalEye, finalLookAt;
	double glide = 0.0;
	bool show = true, skipTerrain = false;
	camera.AvoidObstacles(nullptr, lookAt, eye, 0.1, finalEye, finalLookAt, glide, show, skipTerrain);
	EXPECT_NEAR(finalEye.x, 95.85 * g, 1e-4);
	EXPECT_NEAR(finalEye.y, eye.y, 1e-9);
	EXPECT_NEAR(finalEye.z, eye.z, 1e-9);
}
