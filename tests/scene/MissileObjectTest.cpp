/*
 * Steps missiles by fixed amounts of time and compares position, end of flight and animation frame
 * with values worked out by hand. The fixture gives each test a new missile, while the scene is a
 * global instance through which named targets are looked up. One test leaves the stepping to a
 * scene with its own pool of missiles. The animation tests put a fixture model into an asset and
 * read back what was drawn with it. Where a test calls both, InitObject comes before SetPosition.
 */
#include "scene/IScene.h"
#include "scene/effects/MissileObject.h"
#include "scene/graph/EnvironmentSim.h"
#include "scene/graph/SceneObject.h"
#include "scene/object/TileObject.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	/** A scene that knows one named object. */
	class NamedObjectScene : public IScene
	{
	public:
		// Any name but "target" gives null, which is how a test asks for a target that does not
		// exist.
		CBaseObject* GetGlobalObject(const std::string& sName) override { return sName == "target" ? target : nullptr; }
		CBaseObject* target = nullptr;
	};

	class MissileTest : public ::testing::Test
	{
	protected:
		// Runs even when an ASSERT leaves a test early, so no later test starts with a scene
		// instance set by this one.
		void TearDown() override { IScene::SetInstance(nullptr); }
		ref_ptr<CMissileObject> missile{new CMissileObject()};
	};
}

TEST_F(MissileTest, FliesOneUnitPerStepAndFinishesAtTheTarget)
{
	// Speed 10 times a step of 0.1 is one unit, so a target 5 units away takes four moving steps
	// and a fifth that finishes.
	missile->InitObject(nullptr, Vector3(5.f, 0.f, 0.f), 10.f);
	missile->SetPosition(DVector3(0.0, 0.0, 0.0));
	EXPECT_FALSE(missile->IsFlying()) << "not drawn before the first step";
	for (int step = 1; step <= 4; ++step)
	{
		missile->Animate(0.1);
		EXPECT_TRUE(missile->IsFlying());
		EXPECT_NEAR(missile->GetCurrentPosition().x, (double)step, 1e-5) << step;
		EXPECT_NEAR(missile->GetPosition().x, (double)step, 1e-5);
	}
	missile->Animate(0.1); // the remaining unit is not more than the step
	EXPECT_TRUE(missile->IsExploded());
	EXPECT_FALSE(missile->IsFlying());
	EXPECT_EQ(missile->GetCurrentPosition().x, 0.0) << "finishing resets the position to the origin";
	EXPECT_EQ(missile->GetSpeed(), 10.f);
	const double x = missile->GetPosition().x;
	missile->Animate(0.1);
	EXPECT_EQ(missile->GetPosition().x, x) << "a finished missile stays";
}

TEST_F(MissileTest, FinishesAfterFiveSecondsOrWithoutItsTarget)
{
	// At speed 1 the missile covers about 5 of the 1000 units in 5 s, so only the time limit can
	// end this flight. Steps of 0.25 are exact in binary, and 20 of them make exactly 5. The bound
	// of 100 keeps the loop from running forever if the limit fails.
	missile->InitObject(nullptr, Vector3(1000.f, 0.f, 0.f), 1.f);
	int steps = 0;
	while (!missile->IsExploded() && steps < 100)
	{
		missile->Animate(0.25);
		++steps;
	}
	EXPECT_EQ(steps, 20) << "the flight time limit is 5 s";

	NamedObjectScene scene;
	IScene::SetInstance(&scene);
	// InitObject puts the exploded missile back into flight. The scene answers null for this name,
	// and the first step ends the flight.
	missile->InitObject(nullptr, std::string("nobody"), 10.f);
	missile->Animate(0.1);
	EXPECT_TRUE(missile->IsExploded());

	// a named target is followed as it moves
	ref_ptr<CTileObject> target(new CTileObject());
	// With a box of all zeros, the expected numbers follow from the target's position alone.
	target->SetBoundingBox(0.f, 0.f, 0.f, 0.f);
	target->SetPosition(DVector3(0.0, 0.0, 10.0));
	scene.target = target.get();
	missile->InitObject(nullptr, std::string("target"), 10.f);
	missile->SetPosition(DVector3(0.0, 0.0, 0.0));
	missile->Animate(0.1);
	EXPECT_NEAR(missile->GetCurrentPosition().z, 1.0, 1e-5);
	// The missile is at (0, 0, 1) by now, so the way to the moved target runs purely along x. Had
	// it kept its old aim, z would grow to 2.
	target->SetPosition(DVector3(10.0, 0.0, 1.0));
	missile->Animate(0.1);
	EXPECT_NEAR(missile->GetCurrentPosition().x, 1.0, 1e-5) << "turned toward the moved target";
	EXPECT_NEAR(missile->GetCurrentPosition().z, 1.0, 1e-5);
}

TEST_F(MissileTest, RootSceneReusesFinishedMissilesAndStepsTheFlyingOnes)
{
	ref_ptr<CSceneObject> scene(new CSceneObject());
	IScene::SetInstance(scene.get());
	scene->EnableScene(true);
	CMissileObject* first = scene->NewMissile();
	first->InitObject(nullptr, Vector3(0.f, 0.f, 3.f), 10.f);
	first->SetPosition(DVector3(0.0, 0.0, 0.0));
	// The first missile has not been stepped yet, and IsFlying is false at that point, so being
	// initialised must be enough to keep it from being reused. The pool grows to two instead.
	EXPECT_NE(scene->NewMissile(), first) << "a flying missile is not handed out again";
	EXPECT_EQ(scene->GetMissiles().size(), 2u);
	{
		// The block ends the simulator before the scene is cleaned up. Three units at one per step
		// need three steps; the four made here leave one to spare.
		CEnvironmentSim sim(scene.get());
		sim.Simulate(0.1);
		EXPECT_NEAR(first->GetCurrentPosition().z, 1.0, 1e-5);
		for (int i = 0; i < 3; ++i)
			sim.Simulate(0.1);
	}
	EXPECT_TRUE(first->IsExploded());
	CMissileObject* reused = scene->NewMissile();
	EXPECT_EQ(reused, first) << "the first finished missile of the pool";
	EXPECT_EQ(scene->GetMissiles().size(), 2u);
	scene->Cleanup();
	IScene::SetInstance(nullptr);
	// This pool is shared by the whole process, so it is emptied here to keep objects of this test
	// from reaching later ones.
	CObjectAutoReleasePool::GetInstance()->clear();
}

#include "assets/model/KelmXEntity.h"
#include "scene/SceneState.h"
#include "tests/assets/FixtureKelmXModel.h"

#include <memory>

namespace
{
	/** A KelmX asset already loaded with one fixture model. */
	struct LoadedMissileModel
	{
		// The level of detail has to exist before its model can be set. The qualified call runs
		// the AssetEntity version directly, bypassing any override in KelmXEntity.
		LoadedMissileModel() : asset(new KelmXEntity("missile.x"))
		{
			asset->CreateMeshLODLevel(30.f, "missile.x");
			model = std::make_shared<KelmTest::FixtureKelmXModel>();
			asset->GetLodLevels()[0].model = model;
			asset->AssetEntity::InitDeviceObjects();
		}
		ref_ptr<KelmXEntity> asset;
		std::shared_ptr<KelmTest::FixtureKelmXModel> model;
	};
}

TEST_F(MissileTest, AnimationAdvancesByMillisecondsAndGoesBackByItsLengthOncePastTheEnd)
{
	LoadedMissileModel m;
	m.model->animations[0] = KelmTest::FixtureAnimation{2, 1000, 1500};
	// The target is far and the missile slow, so the 1.65 s of steps below end neither by arrival
	// nor by the 5 s limit.
	missile->InitObject(m.asset.get(), Vector3(0.f, 0.f, 1000.f), 1.f);
	missile->SetPosition(DVector3(0.0, 0.0, 0.0));
	SceneState state;
	missile->Draw(&state);
	EXPECT_TRUE(m.model->drawnWith.empty()) << "not drawn before the first step";

	// 1500 is the end but not past it, so it stays. The next step gives 1700 - 500 = 1200, then
	// 1200 + 900 = 2100 loses 500 only once and stays at 1600. The last step first clamps 1600 to
	// 1500, and 1550 - 500 = 1050.
	struct Step { double dt; int frame; };
	// the first step takes animation 0 at its start; then frame = clamped frame + 1000 dt,
	// less the length (500) once when past the end
	for (const Step& s : {Step{0.1, 1100}, Step{0.2, 1300}, Step{0.2, 1500}, Step{0.2, 1200}, Step{0.9, 1600}, Step{0.05, 1050}})
	{
		missile->Animate(s.dt);
		EXPECT_EQ(missile->GetAnimationFrame(), s.frame) << "after a step of " << s.dt;
	}
	ASSERT_TRUE(missile->HasAnimation());
	missile->Draw(&state);
	EXPECT_EQ(m.model->drawnWith.size(), 1u);
	EXPECT_EQ(m.model->current.index, 2) << "the model plays its animation of id 0";
	EXPECT_EQ(m.model->current.current, 1050);
	EXPECT_EQ(m.model->blending.index, 2) << "also as the blending animation";
	EXPECT_EQ(m.model->second.index, -1) << "with no next animation";
	EXPECT_EQ(m.model->blendingFactor, 0.f);

	missile->Explode();
	EXPECT_EQ(missile->GetAnimationFrame(), 1000) << "finishing rewinds to the start frame";
}

TEST_F(MissileTest, AModelWithoutAnimationZeroPlaysNone)
{
	LoadedMissileModel m;
	// The key 4 is the animation's id, while its index is 0. Looking up by index would wrongly
	// find it; looking up id 0 finds nothing, and the model keeps index -1.
	m.model->animations[4] = KelmTest::FixtureAnimation{0, 0, 800};
	missile->InitObject(m.asset.get(), Vector3(0.f, 0.f, 1000.f), 1.f);
	missile->Animate(0.1);
	EXPECT_FALSE(missile->HasAnimation());
	SceneState state;
	missile->Draw(&state);
	EXPECT_EQ(m.model->drawnWith.size(), 1u) << "the model is still drawn";
	EXPECT_EQ(m.model->current.index, -1);
}
