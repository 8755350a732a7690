/*
 * Runs game objects through sentience, simulation steps, physics loading and script events, using
 * a real scene and simulator built anew for each test. Sentient objects stand in a list of the
 * scene; UpdateGameObjects recounts whom they sense and drops those who sense nobody, and Animate
 * passes time on to them. Events do not run scripts here but join the scene's queue, which the
 * tests read and empty. The current scene, the game clock and the movable region outlive a single
 * object, so tests that change them put them back.
 */
#include "scene/object/GameObject.h"

#include "app/FrameRateController.h"
#include "app/Portability.h"
#include "core/AttributeClass.h"
#include "core/RefCounted.h"
#include "math/ShapeAABB.h"
#include "math/ShapeSphere.h"
#include "scene/graph/EnvironmentSim.h"
#include "scene/graph/ObjectEvents.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace KelmEngine;

namespace
{
	/** A game object that records the simulation calls it gets. */
	class RecordingGameObject : public CGameObject
	{
	public:
		explicit RecordingGameObject(const std::string& sName, double x = 100.0, double z = 100.0)
		{
			SetIdentifier(sName);
			SetPosition(DVector3(x, 0.0, z));
			SetAttribute(OBJ_VISITOR);
			// Each callback's code carries its own event id, so a queued e2() proves that the
			// callback registered under id 2 was used.
			for (int id = Type_EnterSentientArea; id <= Type_Net_Receive; ++id)
				AddScriptCallback(id, "f.lua;e" + std::to_string(id) + "()");
		}
		// Records the step and moves nothing, so positions and distances stay as a test set them.
		void PathFinding(double dt) override { pathSteps.push_back(dt); }
		void AnimateBiped(double, bool) override { ++animated; }
		IAIModule* GetAIModule() override { return ai.get(); }

		struct RecordingAI : IAIModule
		{
			void FrameMove(float f) override { steps.push_back(f); }
			std::vector<float> steps;
		};
		std::vector<double> pathSteps;
		int animated = 0;
		// Null unless a test fills it, so by default GetAIModule returns null and the object takes
		// part without an AI module.
		std::unique_ptr<RecordingAI> ai;
	};

	class GameObjectTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			scene = new CSceneObject();
			IScene::SetInstance(scene.get());
			// Animate simulates nothing in a scene that is not enabled.
			scene->EnableScene(true);
			sim = std::make_unique<CEnvironmentSim>(scene.get());
		}
		void TearDown() override
		{
			// The simulator was built on the scene's raw pointer, so it is destroyed while the
			// scene still exists. The global instance is then reset before the fixture releases
			// its own reference, and the pool is cleared last to let go of objects still waiting
			// there.
			sim.reset();
			scene->Cleanup();
			IScene::SetInstance(nullptr);
			CObjectAutoReleasePool::GetInstance()->clear();
		}

		// Files the object in the terrain tile under its position without attaching it to the
		// scene. The returned reference has to be kept: once it is gone and the release pool is
		// cleared, the scene's lists hold just a dead entry.
		ref_ptr<RecordingGameObject> Make(const std::string& sName, double x = 100.0, double z = 100.0)
		{
			ref_ptr<RecordingGameObject> p(new RecordingGameObject(sName, x, z));
			p->UpdateTileContainer();
			return p;
		}
		/** Event ids of the queued scripts of one object, in order, and empties the list. */
		std::vector<int> TakeEvents(const CBaseObject* pObject)
		{
			std::vector<int> ids;
			for (const PendingScript& s : scene->GetScripts())
				if (s.owner == pObject)
					ids.push_back(s.eventId);
			// This drops the scripts of other owners as well, so a test that needs the events of
			// two objects cannot fetch them with two calls in a row.
			scene->GetScripts().clear();
			return ids;
		}
		bool IsListed(IGameObject* p)
		{
			int n = 0;
			for (auto& w : scene->GetSentientObjects())
				n += w.get() == p ? 1 : 0;
			// A duplicate entry fails the test here, and the function then returns false as if the
			// object were absent.
			EXPECT_LE(n, 1);
			return n == 1;
		}

		ref_ptr<CSceneObject> scene;
		std::unique_ptr<CEnvironmentSim> sim;
	};
}

TEST_F(GameObjectTest, DefaultsRadiiAndGroups)
{
	IGameObject g;
	EXPECT_EQ(g.GetSentientRadius(), 50.f);
	EXPECT_EQ(g.GetPerceptiveRadius(), 7.f);
	EXPECT_EQ(g.GetGroupID(), 0);
	EXPECT_EQ(g.GetSentientField(), 0u);
	EXPECT_TRUE(g.IsGlobal());
	EXPECT_FALSE(g.IsSentient());
	EXPECT_FALSE(g.IsPersistent());
	EXPECT_EQ(g.GetType(), 0x2000);
	EXPECT_STREQ(g.GetAttributeClassName(), "IGameObject");
	EXPECT_EQ(g.QueryIGameObject(), nullptr);

	// The sentient radius is never smaller than the perceptive one: 80 pulls it up from 50, and
	// going back to 5 leaves it at 80.
	g.SetPerceptiveRadius(80.f);
	EXPECT_EQ(g.GetPerceptiveRadius(), 80.f);
	EXPECT_EQ(g.GetSentientRadius(), 80.f);
	g.SetPerceptiveRadius(5.f);
	EXPECT_EQ(g.GetSentientRadius(), 80.f);

	// With true the number is a group whose bit is added, so 3 gives 8, and 35 lies beyond the 32
	// bits and changes nothing. With false the number is the whole mask, so 3 means groups 0 and
	// 1.
	g.SetSentientField(3, true);
	EXPECT_EQ(g.GetSentientField(), 8u);
	g.SetSentientField(35, true);
	EXPECT_EQ(g.GetSentientField(), 8u);
	g.SetSentientField(3, false);
	EXPECT_EQ(g.GetSentientField(), 3u);

	IGameObject other;
	other.SetGroupID(1);
	// Sensing is one-sided: g has the bit of group 1 set, while the mask of the other object is
	// still 0.
	EXPECT_TRUE(g.IsSentientWith(&other));
	EXPECT_FALSE(other.IsSentientWith(&g));
	other.SetGroupID(40);
	// Even a full mask does not cover group 40, since there are bits for groups 0 to 31 only.
	g.SetSentientField(0xFFFFFFFFu, false);
	EXPECT_FALSE(g.IsSentientWith(&other));
	EXPECT_FALSE(g.IsSentientWith(nullptr));
	EXPECT_EQ(g.GetDistanceSq2D(nullptr), 0.f);
	EXPECT_EQ(g.GetPerceivedObject(0), nullptr);
	EXPECT_EQ(g.GetPerceivedObject(-1), nullptr);
	EXPECT_FALSE(g.SaveToDB());
}

TEST_F(GameObjectTest, MovableRegionIsSharedByEveryGameObject)
{
	IGameObject a, b;
	EXPECT_EQ(b.GetMovableRegion()->GetCenter(), Vector3(16000.f, 0.f, 16000.f));
	const CShapeAABB box(Vector3(1.f, 2.f, 3.f), Vector3(4.f, 5.f, 6.f));
	a.SetMovableRegion(&box);
	// Null is ignored and keeps the box just set, which b then sees although it was set through a.
	a.SetMovableRegion(nullptr);
	EXPECT_EQ(b.GetMovableRegion()->GetCenter(), Vector3(1.f, 2.f, 3.f));
	EXPECT_EQ(b.GetMovableRegion()->GetExtents(), Vector3(4.f, 5.f, 6.f));
	const CShapeAABB initial(Vector3(16000.f, 0.f, 16000.f), Vector3(16000.f, 16000.f, 16000.f));
	// The region is shared by all game objects, so the initial box is put back for the tests that
	// run after this one.
	b.SetMovableRegion(&initial);
}

TEST_F(GameObjectTest, MakeSentientListsOnceAndLeavesOnce)
{
	auto g = Make("g");
	g->MakeSentient(true);
	g->MakeSentient(true);
	EXPECT_TRUE(IsListed(g.get()));
	EXPECT_EQ(TakeEvents(g.get()), (std::vector<int>{Type_EnterSentientArea}));
	// The count is 1 straight after entering, before an update pass has looked for neighbours.
	EXPECT_EQ(g->GetSentientObjCount(), 1);

	g->SetAlwaysSentient(true);
	// An explicit false beats the always-sentient flag and clears it too.
	g->MakeSentient(false);
	EXPECT_FALSE(IsListed(g.get()));
	EXPECT_FALSE(g->IsAlwaysSentient());
	EXPECT_EQ(TakeEvents(g.get()), (std::vector<int>{Type_LeaveSentientArea}));

	// Leaving every tile ends the simulation with the leave event.
	g->ForceSentient(true);
	// Throws away what ForceSentient queued, so that the last check sees the leave event alone.
	TakeEvents(g.get());
	g->SetTileContainer(nullptr);
	EXPECT_FALSE(IsListed(g.get()));
	EXPECT_FALSE(g->IsSentient());
	EXPECT_EQ(TakeEvents(g.get()), (std::vector<int>{Type_LeaveSentientArea}));
}

TEST_F(GameObjectTest, MakeGlobalRefilesOnlyOnChange)
{
	ref_ptr<CGameObject> g(new CGameObject());
	g->SetIdentifier("g_walker");
	g->SetPosition(DVector3(300.0, 0.0, 300.0));
	scene->AttachObject(g.get());
	CTerrainTileRoot* root = scene->GetTileRoot();
	// A new game object is global, so attaching lists it at the root, although it also has a tile
	// as its container.
	ASSERT_GE(root->m_listSolidObj.find(g.get()), 0);
	CTerrainTile* tile = g->GetTileContainer();
	ASSERT_NE(tile, nullptr);

	g->MakeGlobal(true);
	EXPECT_EQ(g->GetTileContainer(), tile);
	EXPECT_GE(root->m_listSolidObj.find(g.get()), 0);

	// The change moves the object from the root's list to the list of its container tile; being in
	// both would make it turn up twice.
	g->MakeGlobal(false);
	EXPECT_FALSE(g->IsGlobal());
	EXPECT_LT(root->m_listSolidObj.find(g.get()), 0);
	ASSERT_NE(g->GetTileContainer(), nullptr);
	EXPECT_GE(g->GetTileContainer()->m_listSolidObj.find(g.get()), 0);

	// An object that was never attached has no list to move between, so just the flag changes.
	IGameObject loose;
	loose.MakeGlobal(false);
	EXPECT_FALSE(loose.IsGlobal());

	// The only character, followed by the camera as the player, is kept where it is.
	ref_ptr<CGameObject> player(new CGameObject());
	player->SetIdentifier("g_player");
	player->SetMyType(_Biped);
	player->SetPosition(DVector3(200.0, 0.0, 200.0));
	scene->AttachObject(player.get());
	scene->SetCurrentPlayer(player.get());
	player->MakeGlobal(false);
	EXPECT_TRUE(player->IsGlobal());
	// Counts entries instead of using find, because a refused change must not leave a second entry
	// behind.
	int listed = 0;
	for (size_t i = 0; i < root->m_listSolidObj.size(); ++i)
		listed += root->m_listSolidObj[i] == player.get() ? 1 : 0;
	EXPECT_EQ(listed, 1);
	player->MakeSentient(false);
}

TEST_F(GameObjectTest, SentienceWakesCountsAndPerceivesByGroup)
{
	struct Case
	{
		float perceptive;
		bool perceived;
	};
	for (const Case c : {Case{7.f, false}, Case{10.f, true}})
	{
		auto g = Make("G", 100.0, 100.0);
		// The offset (6, 8) gives distance 10, inside the default sentient radius of 50 in both
		// cases. A perceptive radius of 7 misses it, while 10 reaches it, so the limit itself
		// counts as perceived.
		auto o = Make("O", 106.0, 108.0); // distance 10
		g->SetGroupID(1);
		// Each object has the other's group in its mask, so after waking O also senses G and stays
		// listed.
		g->SetSentientField(2, true);
		g->SetPerceptiveRadius(c.perceptive);
		o->SetGroupID(2);
		o->SetSentientField(1, true);
		// Only G is made sentient; O has to be woken by the update pass.
		g->MakeSentient(true);
		// Empties the queue of everything the setup produced, so that the enter event found later
		// comes from the pass.
		TakeEvents(o.get());
		sim->UpdateGameObjects();

		EXPECT_TRUE(IsListed(o.get())) << c.perceptive;
		EXPECT_EQ(g->GetSentientObjCount(), 1) << c.perceptive;
		EXPECT_EQ(g->GetNumOfPerceivedObject(), c.perceived ? 1 : 0) << c.perceptive;
		if (c.perceived)
		{
			EXPECT_EQ(g->GetPerceivedObjects()[0], "O");
		}
		// O was woken and processed in the same pass: it counts G afresh.
		EXPECT_EQ(o->GetSentientObjCount(), 1);
		EXPECT_EQ(g->GetSimTag(), 0);
		EXPECT_EQ(TakeEvents(o.get()), (std::vector<int>{Type_EnterSentientArea}));
		// Both leave the list before their references end, so the next case starts without dead
		// entries.
		g->MakeSentient(false);
		o->MakeSentient(false);
		scene->GetScripts().clear();
	}
}

TEST_F(GameObjectTest, SentienceDropsWhoSensesNobody)
{
	struct Case
	{
		const char* what;
		double x;
		bool always;
		bool staysListed;
	};
	// Neither object has a bit in its mask, so they do not sense each other although they stand 1
	// apart. The always-sentient flag is then the one thing that can keep an object listed, and
	// the negative x repeats both cases where no tile covers the position.
	for (const Case c : {Case{"alone", 100.0, false, false}, Case{"always sentient alone", 100.0, true, true},
			 Case{"outside the tile tree", -100.0, false, false}, Case{"outside, always sentient", -100.0, true, true}})
	{
		auto a = Make("a", c.x, 100.0);
		auto b = Make("b", c.x + 1.0, 100.0); // group 0, senses nobody
		a->ForceSentient(true);
		b->ForceSentient(true);
		a->SetAlwaysSentient(c.always);
		TakeEvents(a.get());
		sim->UpdateGameObjects();
		EXPECT_EQ(IsListed(a.get()), c.staysListed) << c.what;
		EXPECT_FALSE(IsListed(b.get())) << c.what;
		// Staying listed by the flag does not raise the count: an always-sentient object that
		// senses nobody still has 0.
		EXPECT_EQ(a->GetSentientObjCount(), 0) << c.what;
		EXPECT_EQ(a->GetNumOfPerceivedObject(), 0) << c.what;
		EXPECT_EQ(TakeEvents(a.get()), c.staysListed ? std::vector<int>{} : std::vector<int>{Type_LeaveSentientArea}) << c.what;
		a->MakeSentient(false);
		scene->GetSentientObjects().clear();
		scene->GetScripts().clear();
	}
}

TEST_F(GameObjectTest, SentienceCountsAtTheRadiusAndPurgesDeadEntries)
{
	auto g = Make("g", 100.0, 100.0);
	// The offset (30, 40) makes the distance exactly 50, equal to the default sentient radius, and
	// it still counts.
	auto o = Make("o", 130.0, 140.0); // exactly 50 away
	g->SetSentientField(0, true);
	g->MakeSentient(true);
	{
		// The only reference ends with this block, so the object dies while the sentient list and
		// its tile still have entries for it.
		ref_ptr<RecordingGameObject> gone = Make("gone", 101.0, 100.0);
		gone->ForceSentient(true);
	}
	// Releases references the pool may still hold; without this the object could outlive the
	// block.
	CObjectAutoReleasePool::GetInstance()->clear();
	// Dead entries are not removed at once: g and the dead object are both still counted until the
	// update pass.
	ASSERT_EQ(scene->GetSentientObjects().size(), 2u);
	sim->UpdateGameObjects();
	EXPECT_EQ(g->GetSentientObjCount(), 1);
	EXPECT_EQ(scene->GetSentientObjects().size(), 1u);
	// The tile where the dead object stood has to be purged as well, not just the sentient list.
	CTerrainTile* tile = scene->GetTileRoot()->GetTileByPoint(101.f, 100.f);
	for (auto& v : tile->GetVisitors())
		EXPECT_NE(v.get(), nullptr);
}

TEST_F(GameObjectTest, AnimateClampsTheStep)
{
	struct Case
	{
		double requested;
		double simulated;
	};
	// A step of 2.5 is not cut to 1 but replaced by 1/15, while 1.0 itself passes unchanged. The
	// -1.0 is a marker meaning that a zero step must simulate nothing.
	for (const Case c : {Case{2.5, (double)(1.f / 15.f)}, Case{1.0, 1.0}, Case{0.25, 0.25}, Case{0.0, -1.0}})
	{
		auto g = Make("g");
		g->AddScriptCallback(Type_FrameMove, "");
		// Without this flag a lone object senses nobody and would drop out of the sentient list.
		g->SetAlwaysSentient(true);
		g->MakeSentient(true);
		sim->Animate(c.requested);
		if (c.simulated < 0)
		{
			EXPECT_TRUE(g->pathSteps.empty());
		}
		else
		{
			ASSERT_EQ(g->pathSteps.size(), 1u) << c.requested;
			EXPECT_EQ(g->pathSteps[0], c.simulated);
		}
		g->MakeSentient(false);
	}
	EXPECT_NEAR(CEnvironmentSim::ClampStep(2.5), 0.06666667, 1e-8);
	// The exact value is the float quotient 1.f / 15.f widened to double, which differs from 1.0 /
	// 15.0 in the ninth decimal place. Dividing in doubles would pass the check above and fail
	// this one.
	EXPECT_EQ(CEnvironmentSim::ClampStep(2.5), 0.06666667014360428);
}

TEST_F(GameObjectTest, PausedSceneAndPausedGameClock)
{
	auto g = Make("g");
	g->AddScriptCallback(Type_FrameMove, "");
	g->SetAlwaysSentient(true);
	g->MakeSentient(true);

	scene->PauseScene(true);
	sim->Animate(0.1);
	EXPECT_TRUE(g->pathSteps.empty());
	scene->PauseScene(false);
	// Being disabled stops the simulation in the same way as being paused, and each is tested with
	// the other condition removed.
	scene->EnableScene(false);
	sim->Animate(0.1);
	EXPECT_TRUE(g->pathSteps.empty());
	scene->EnableScene(true);

	CFrameRateController* gameTime = CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME);
	// The game clock is global, so its last step is saved here and restored below, together with
	// the paused flag.
	const double oldLast = gameTime->GetLastStep();
	gameTime->SetPaused(true);
	gameTime->SetLastStep(0.0);
	const double before = gameTime->GetTimeSec();
	// The requested 0.1 is ignored while the clock is paused: the objects get the clock's last
	// step, first 0.0 and then 0.03. Unlike a requested step of 0 on a running clock, this zero
	// still reaches them.
	sim->Animate(0.1);
	EXPECT_EQ(gameTime->GetTimeSec(), before);
	gameTime->SetLastStep(0.03);
	sim->Animate(0.1);
	gameTime->SetPaused(false);
	gameTime->SetLastStep(oldLast);
	// While the clock is paused the step is its last one (zero: the clock stands
	// still), and the objects are still simulated.
	EXPECT_EQ(g->pathSteps, (std::vector<double>{0.0, 0.03}));
}

TEST_F(GameObjectTest, ReferencedObjectsAreSimulatedOnceAndAIModulesEveryStep)
{
	auto a = Make("a");
	auto b = Make("b", 102.0, 100.0);
	// Not made sentient itself, so the simulation reaches it just through the references of a and
	// b.
	ref_ptr<RecordingGameObject> shared(new RecordingGameObject("shared", 104.0, 100.0));
	a->ai = std::make_unique<RecordingGameObject::RecordingAI>();
	for (RecordingGameObject* p : {a.get(), b.get()})
	{
		p->SetAlwaysSentient(true);
		p->MakeSentient(true);
		p->AddReference(shared.get(), 0);
	}
	sim->Animate(0.05);
	// Two sentient objects refer to it, yet it moves and animates once; the simulation tag of 1
	// marks it as done for this step.
	EXPECT_EQ(shared->pathSteps.size(), 1u);
	EXPECT_EQ(shared->animated, 1);
	EXPECT_EQ(shared->GetSimTag(), 1);
	EXPECT_EQ(a->pathSteps.size(), 1u);
	ASSERT_EQ(a->ai->steps.size(), 1u);
	// The module takes a float, so the double step 0.05 arrives as 0.05f.
	EXPECT_EQ(a->ai->steps[0], 0.05f);
	for (RecordingGameObject* p : {a.get(), b.get()})
		p->MakeSentient(false);
}

TEST_F(GameObjectTest, EventsQueueTheirTextsWithTheName)
{
	auto g = Make("a\"b");
	// The text before the semicolon is the script file and the rest is the code. The on-load
	// script is queued ahead of the first event, so the click below leaves two entries.
	g->SetOnLoadScript("load.lua;L()");
	g->On_Click(0, 5, 6);
	ASSERT_EQ(scene->GetScripts().size(), 2u);
	EXPECT_EQ(scene->GetScripts()[0].file, "load.lua");
	// The quote in the name is escaped, since the name is put into the code as a string literal
	// and would otherwise end it early.
	EXPECT_EQ(scene->GetScripts()[0].code, "sensor_name=\"a\\\"b\";L()");
	EXPECT_EQ(scene->GetScripts()[0].eventId, Type_OnLoadScript);
	EXPECT_EQ(scene->GetScripts()[1].file, "f.lua");
	EXPECT_EQ(scene->GetScripts()[1].code, "sensor_name=\"a\\\"b\";e2()");
	scene->GetScripts().clear();

	// The on-load script does not come again, so this click queues a single entry.
	g->On_Click(1, 5, 6); // a mouse event adds the mouse variables
	ASSERT_EQ(scene->GetScripts().size(), 1u);
	const std::string& code = scene->GetScripts()[0].code;
	// Searching backwards from position 0 can match only at the start, so this is a prefix test.
	EXPECT_EQ(code.rfind("sensor_name=\"a\\\"b\";mouse_", 0), 0u) << code;
	EXPECT_EQ(code.substr(code.size() - 5), ";e2()");
	scene->GetScripts().clear();

	// The plus sign turns each lambda into a plain function pointer, giving the list one common
	// element type.
	for (auto fire : {+[](IGameObject* p) { p->On_Event(1, 2, 3); }, +[](IGameObject* p) { p->On_Net_Send(1, 2, 3); },
			 +[](IGameObject* p) { p->On_Net_Receive(1, 2, 3); }})
		fire(g.get());
	EXPECT_EQ(TakeEvents(g.get()), (std::vector<int>{Type_Event, Type_Net_Send, Type_Net_Receive}));

	// The same on-load text queues nothing; a new one on a loaded object is queued at once.
	g->SetOnLoadScript("load.lua;L()");
	EXPECT_TRUE(scene->GetScripts().empty());
	g->SetOnLoadScript("other.lua;M()");
	ASSERT_EQ(scene->GetScripts().size(), 1u);
	EXPECT_EQ(scene->GetScripts()[0].file, "other.lua");
	EXPECT_TRUE(g->IsLoaded());
}

TEST_F(GameObjectTest, FrameMoveAndPerceptionAreThrottled)
{
	while (GetTickCount() < 2)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	ref_ptr<CGameObject> g(new CGameObject());
	g->SetOnLoadScript("load.lua;");
	g->On_FrameMove(); // no frame-move script: only the on-load script
	ASSERT_EQ(scene->GetScripts().size(), 1u);
	EXPECT_EQ(scene->GetScripts()[0].eventId, Type_OnLoadScript);
	scene->GetScripts().clear();

	g->AddScriptCallback(Type_FrameMove, "f.lua;fm()");
	g->AddScriptCallback(Type_Perception, "f.lua;pe()");
	// With no interval each callback fires at most once a millisecond: two frame moves in
	// one millisecond queue one script. The calls are made again when the clock moved on
	// between them (a busy machine can pause the test for longer than that).
	std::vector<int> events;
	for (int attempt = 0; attempt < 100; ++attempt)
	{
		// Waits for a new tick, so that calls made in an earlier attempt cannot hold back the ones
		// below.
		const uint32_t last = GetTickCount();
		while (GetTickCount() == last)
			std::this_thread::sleep_for(std::chrono::microseconds(100));
		const uint32_t tick = GetTickCount();
		g->On_FrameMove();
		g->On_FrameMove();
		g->On_Perception();
		events = TakeEvents(g.get());
		// An unchanged tick proves that the three calls fell within the same millisecond;
		// otherwise the attempt is repeated.
		if (GetTickCount() == tick)
			break;
	}
	EXPECT_EQ(events, (std::vector<int>{Type_FrameMove, Type_Perception}));

	// The interval holds back perception as well as frame moves. The 3 ms pause gets past the
	// one-millisecond limit, so silence here is due to the interval.
	g->SetFrameMoveInterval(1000000);
	std::this_thread::sleep_for(std::chrono::milliseconds(3));
	g->On_FrameMove();
	g->On_Perception();
	EXPECT_TRUE(TakeEvents(g.get()).empty());
	g->SetFrameMoveInterval(0);
	g->On_FrameMove();
	EXPECT_EQ(TakeEvents(g.get()), (std::vector<int>{Type_FrameMove}));
}

TEST_F(GameObjectTest, ResetFieldWritesDefaultScripts)
{
	const std::string dir = CWorldInfo::GetSingleton().GetWorldCharacterDirectory();
	ref_ptr<CGameObject> g(new CGameObject());
	g->SetIdentifier("hero");
	CAttributeClass* cls = g->GetAttributeClass();
	const int perception = cls->GetFieldIndex("On_Perception");
	ASSERT_TRUE(g->ResetField(perception));
	// The default text loads a file named after the object from the world's character directory,
	// then calls the function named after the event in the object's table.
	EXPECT_EQ(g->GetScriptCallback(Type_Perception)->GetScriptFunc(),
		";QEL.load(\"(gl)" + dir + "hero.lua\");_character.hero.On_Perception();");
	ASSERT_TRUE(g->ResetField(cls->GetFieldIndex("OnLoadScript")));
	EXPECT_EQ(g->GetOnLoadScript(), ";QEL.load(\"(gl)" + dir + "hero.lua\");_character.hero.On_Load();");

	const int group = cls->GetFieldIndex("GroupID");
	g->SetGroupID(5);
	// A field without a default script reports false and keeps its value, and so does an index
	// outside the class.
	EXPECT_FALSE(g->ResetField(group));
	EXPECT_EQ(g->GetGroupID(), 5);
	EXPECT_FALSE(g->ResetField(100000));

	// A name that is no plain identifier is a quoted key, never cut.
	const std::string name = "x\"]);os.exit();--" + std::string(2000, 'n');
	g->SetIdentifier(name);
	ASSERT_TRUE(g->ResetField(perception));
	const std::string& text = g->GetScriptCallback(Type_Perception)->GetScriptFunc();
	EXPECT_NE(text.find("_character[\"x\\\"]);os.exit();--"), std::string::npos);
	// The closing quote, the bracket and the call make exactly 19 characters, so this shows that
	// the end of the text survived the long name.
	EXPECT_EQ(text.substr(text.size() - 19), "\"].On_Perception();");
	// The name has 2017 characters and appears twice, in the file path and as the key, so an uncut
	// text must exceed 4000.
	EXPECT_GT(text.size(), 4000u);
}

namespace
{
	/** A free-space object that counts its physics loads. */
	class PhysicsProbe : public CTileObject
	{
	public:
		explicit PhysicsProbe(double x, double z)
		{
			SetPosition(DVector3(x, 0.0, z));
			SetBoundingBox(1.f, 1.f, 1.f, 0.f);
			SetAttribute(OBJ_FREESPACE);
		}
		// Declares the object as able to have physics; LoadPhysics then counts the calls instead
		// of creating anything.
		bool CanHasPhysics() override { return true; }
		void LoadPhysics() override { ++loads; }
		int loads = 0;
	};
}

TEST_F(GameObjectTest, PhysicsLoadsOnlyNearThePlayerAndCamera)
{
	ref_ptr<PhysicsProbe> near(new PhysicsProbe(100.0, 100.0));
	// Its centre is 3.5 from a sphere of radius 3, so it loads because its bounding box is tested
	// and not just its position.
	ref_ptr<PhysicsProbe> touching(new PhysicsProbe(103.5, 100.0));
	ref_ptr<PhysicsProbe> far(new PhysicsProbe(1000.0, 1000.0));
	for (PhysicsProbe* p : {near.get(), touching.get(), far.get()})
		scene->AttachObject(p);
	CShapeSphere spheres[2] = {CShapeSphere(Vector3(100.f, 0.f, 100.f), 3.f), CShapeSphere(Vector3(2000.f, 0.f, 2000.f), 900.f)};
	// The second argument is the number of spheres to use, so with 0 the filled array is not
	// looked at.
	sim->CheckLoadPhysics(spheres, 0);
	EXPECT_EQ(near->loads, 0);
	sim->CheckLoadPhysics(spheres, 2);
	EXPECT_EQ(near->loads, 1);
	EXPECT_EQ(touching->loads, 1);
	// The far object lies inside the large sphere, but its tiles are more than 50 from the centres.
	EXPECT_EQ(far->loads, 0);
	for (PhysicsProbe* p : {near.get(), touching.get(), far.get()})
		scene->DetachObject(p);
}
