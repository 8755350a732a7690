/*
 * Drives bipeds through their NPC module one frame at a time, without an application. Controllers
 * resolve perceived names through the current scene, then leave their result as a walk state in
 * the biped's state manager or as a head angle, which the tests read back. A CNamedScene must
 * therefore exist before a frame that has names to resolve. Head tracking also needs the character
 * layer registered and a loaded model.
 */
#include "KelmXModelTestUtil.h"
#include "character/KelmXModelRuntime.h"
#include "character/biped/AIBase.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "scene/IScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace KelmEngine
{
	namespace
	{
		/** A scene that finds global objects by name in a map. */
		class CNamedScene : public IScene
		{
		public:
			// Installs itself as the process-wide scene. The destructor sets that to null and does
			// not bring back an earlier scene, so two of these must not overlap.
			CNamedScene() { IScene::SetInstance(this); }
			~CNamedScene() override { IScene::SetInstance(nullptr); }
			// A name that was not added gives null, which is how the tests make perceived objects
			// that no longer exist.
			CBaseObject* GetGlobalObject(const std::string& sName) override
			{
				auto it = objects.find(sName);
				return it == objects.end() ? nullptr : it->second;
			}
			// The map holds a plain pointer and does not own the biped. A second biped added under
			// the same name replaces the first.
			void Add(CBipedObject& biped, const std::string& sName)
			{
				biped.SetIdentifier(sName);
				objects[sName] = &biped;
			}
			std::map<std::string, CBaseObject*> objects;
		};

		// Global because the maker creates the controller out of the test's reach. It has to be
		// set to zero before counting.
		int g_movieFrames = 0;
		/** A stand-in movie controller that counts its frames. */
		class CCountingController : public CBipedController
		{
		public:
			explicit CCountingController(CAIBase* pAI) : CBipedController(pAI) {}
			void FrameMove(float) override { ++g_movieFrames; }
		};

		/** A loaded KelmX asset with one stand animation, so the biped has a character model (head angles). */
		ref_ptr<KelmXEntity> HeadAsset()
		{
			ref_ptr<KelmXEntity> asset(new KelmXEntity("npc.x"));
			KelmXHeaderDef h = KelmXHeaderDef::Default();
			auto* model = new CKelmXModel(h);
			model->bones.resize(1);
			ModelAnimation a;
			a.animID = 0;
			a.timeEnd = 1000;
			a.rad = 1.f;
			a.boxB = Vector3(1.f, 2.f, 1.f);
			model->anims.push_back(a);
			// EXPECT rather than ASSERT, since a failing ASSERT returns without a value and this
			// function must return one.
			EXPECT_TRUE(model->Validate("npc.x"));
			PutLoadedModel(*asset, model);
			return asset;
		}

		// The cast is unchecked and relies on the name "NPC" yielding a CAIModuleNPC.
		CAIModuleNPC* Npc(CBipedObject& biped) { return static_cast<CAIModuleNPC*>(biped.UseAIModule("NPC")); }

		constexpr float kDeg = 3.14159265f / 180.f;
	}

	TEST(BipedAI, FollowPoints)
	{
		// The text is a name or pattern, then an optional distance and angle. "guard 4 0" puts the
		// point 4 units along the guard's facing, at 100 + 4 = 104. The plain name uses the
		// opposite side at 2.5 units, at 100 - 2.5 = 97.5.
		struct Case
		{
			const char* text;
			double followerX;
			bool moves;
			double pointX;
		} cases[] = {
			{"guard 4 0", 110.0, true, 104.0},
			{"guard", 110.0, true, 97.5},
			{"guard", 103.0, false, 0.0}, // exactly 3 units away: close enough
			{"gua*", 110.0, true, 97.5},
			{"nobody", 110.0, false, 0.0},
		};
		for (const Case& c : cases)
		{
			CNamedScene scene;
			CBipedObject guard, follower;
			scene.Add(guard, "guard");
			scene.Add(follower, "follower");
			guard.SetPosition(DVector3(100.0, 0.0, 100.0));
			follower.SetPosition(DVector3(c.followerX, 0.0, 100.0));
			// a name no object bears perceives as null and is skipped
			follower.GetPerceivedObjects() = {"ghost", "guard"};
			Npc(follower)->FollowBiped(c.text);
			follower.GetAIModule()->FrameMove(0.1f);
			CBipedStateManager* s = follower.GetBipedStateManager(true);
			EXPECT_EQ(c.moves, s->FindStateInMemory(CBipedStateManager::STATE_WALK_POINT) >= 0) << c.text;
			if (c.moves)
			{
				EXPECT_NEAR(c.pointX, s->GetPos().x, 1e-5) << c.text;
				EXPECT_NEAR(100.0, s->GetPos().z, 1e-5) << c.text;
				EXPECT_FLOAT_EQ(0.f, s->GetAngleDelta());
				// it faces the point at once
				EXPECT_NEAR(3.1415927f, std::fabs(follower.GetYaw()), 1e-5);
			}
		}
		CFollowCtrler follow(nullptr);
		follow.SetFollowTarget("guard 4");
		EXPECT_FLOAT_EQ(4.f, follow.GetFollowDistance());
		EXPECT_FLOAT_EQ(3.1415927f, follow.GetFollowAngle());
		// A text without numbers changes the name alone; the distance 4 stays from the call
		// before.
		follow.SetFollowTarget("other");
		EXPECT_EQ("other", follow.GetFollowTarget());
		EXPECT_FLOAT_EQ(4.f, follow.GetFollowDistance());
	}

	TEST(BipedAI, ClosestAndFoundBipedsSkipNullEntries)
	{
		CNamedScene scene;
		CBipedObject me, near, far;
		scene.Add(near, "near");
		scene.Add(far, "far");
		me.SetPosition(DVector3(100.0, 0.0, 100.0));
		near.SetPosition(DVector3(101.0, 0.0, 100.0));
		far.SetPosition(DVector3(105.0, 0.0, 100.0));
		// The far biped, 5 units away, is listed before the near one at 1 unit, so taking the
		// first match would fail.
		me.GetPerceivedObjects() = {"gone", "far", "gone", "near"};
		EXPECT_EQ(&near, CBipedController::GetClosestBiped(&me));
		EXPECT_EQ(&far, CBipedController::FindBiped(&me, "f*"));
		EXPECT_EQ(nullptr, CBipedController::FindBiped(&me, "zzz"));
		me.GetPerceivedObjects() = {"gone"};
		EXPECT_EQ(nullptr, CBipedController::GetClosestBiped(&me));
		EXPECT_EQ(nullptr, CBipedController::GetClosestBiped(nullptr));
	}

	TEST(BipedAI, FaceTrackingTurnsTheHead)
	{
		RegisterCharacterLayer();
		ref_ptr<KelmXEntity> asset = HeadAsset();
		// At 80 degrees the head turns, but only by 0.4 radians of the roughly 1.4 needed. At 90
		// degrees the target is not followed and the angle stays 0.
		for (float fDegrees : {80.f, 90.f})
		{
			CNamedScene scene;
			CBipedObject me, other;
			me.InitObject(asset.get());
			ASSERT_NE(nullptr, me.GetCharModelInstance());
			scene.Add(other, "other");
			me.SetPosition(DVector3(100.0, 0.0, 100.0));
			// With the biped facing +x, its left is toward -z, hence the minus sign before the
			// sine.
			other.SetPosition(DVector3(100.0 + 5.0 * std::cos(fDegrees * kDeg), 0.0, 100.0 - 5.0 * std::sin(fDegrees * kDeg)));
			me.GetPerceivedObjects() = {"other"};
			Npc(me)->EnableFaceTracking(true);
			me.GetAIModule()->FrameMove(0.1f);
			EXPECT_NEAR(fDegrees == 80.f ? 0.4f : 0.f, me.GetHeadTurningAngle(), 1e-5) << fDegrees;
		}
		// a given target wins for its time; null keeps the stored one
		CBipedObject me;
		me.InitObject(asset.get());
		me.SetPosition(DVector3(100.0, 0.0, 100.0));
		CAIModuleNPC* npc = Npc(me);
		npc->EnableFaceTracking(true);
		const Vector3 left(105.f, 0.f, 95.f); // 45 degrees to the left
		// This biped perceives nothing, so a turn can come only from the target given here.
		npc->GetFaceController()->FaceTarget(&left, 1.f);
		npc->GetFaceController()->FaceTarget(nullptr, 2.f);
		me.GetAIModule()->FrameMove(0.1f);
		EXPECT_NEAR(0.4f, me.GetHeadTurningAngle(), 1e-5);
		UnregisterCharacterLayer();
	}

	TEST(BipedAI, MovieRunsAloneBeforeFollowing)
	{
		CNamedScene scene;
		CBipedObject guard, npcBiped;
		scene.Add(guard, "guard");
		guard.SetPosition(DVector3(100.0, 0.0, 100.0));
		npcBiped.SetPosition(DVector3(110.0, 0.0, 100.0));
		npcBiped.GetPerceivedObjects() = {"guard"};
		CAIModuleNPC* npc = Npc(npcBiped);
		// without makers the movie and sequence slots stay empty
		npc->EnableMovieControler(true);
		npc->EnableSequenceControler(true);
		EXPECT_EQ(nullptr, npc->GetMovieController());
		EXPECT_EQ(nullptr, npc->GetSequenceController());
		// an empty name makes no follow controller
		npc->FollowBiped("");
		EXPECT_EQ(nullptr, npc->GetFollowController());
		CAIModuleNPC::SetMovieControllerMaker([](CAIBase* pAI) -> CBipedController* { return new CCountingController(pAI); });
		npc->EnableMovieControler(true);
		// The maker is static and would otherwise still be set for later tests. The controller
		// already made goes on working.
		CAIModuleNPC::SetMovieControllerMaker(nullptr);
		npc->FollowBiped("guard");
		g_movieFrames = 0;
		// The follower is 10 units from the guard and would start walking at once, so the missing
		// walk state shows that the movie kept the follow controller from running.
		npc->FrameMove(0.1f);
		CBipedStateManager* s = npcBiped.GetBipedStateManager(true);
		EXPECT_EQ(1, g_movieFrames);
		EXPECT_EQ(-1, s->FindStateInMemory(CBipedStateManager::STATE_WALK_POINT));
		npc->EnableMovieControler(false);
		npc->FrameMove(0.1f);
		EXPECT_EQ(1, g_movieFrames);
		EXPECT_GE(s->FindStateInMemory(CBipedStateManager::STATE_WALK_POINT), 0);
		// an empty name now suspends following
		npc->FollowBiped("");
		EXPECT_FALSE(npc->IsFollowEnabled());
	}
}

namespace KelmEngine
{
	TEST(BipedAI, FollowTextsOutOfFloatRangeKeepTheSettings)
	{
		CFollowCtrler follow(nullptr);
		follow.SetFollowTarget("guard 4 0.5");
		// 1e999 does not fit a float. The name is still taken, while 4 and 0.5 stay from the call
		// before.
		follow.SetFollowTarget("guard 1e999 1e999");
		EXPECT_EQ("guard", follow.GetFollowTarget());
		EXPECT_FLOAT_EQ(4.f, follow.GetFollowDistance());
		EXPECT_FLOAT_EQ(0.5f, follow.GetFollowAngle());
	}
}
