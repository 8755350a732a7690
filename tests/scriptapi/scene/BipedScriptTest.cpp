// KelmCharacter and its controllers on the engine's real character (CBipedObject): a
// script creates the character, gives it an animated model, plays animations, moves it,
// feeds its state manager and enables its NPC controllers; the test reads the results
// back from the biped itself.
#include "KelmScriptBindings/KelmAssetObject.h"
#include "scriptapi/asset/KelmScriptingAsset.h"
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "character/KelmXModelRuntime.h"
#include "character/animation/BoneAnimProvider.h"
#include "character/biped/AIBase.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "character/movie/MovieLayer.h"
#include "math/Math.h"
#include "scene/effects/SkyMesh.h"
#include "scene/graph/SceneObject.h"
#include "tests/KelmScriptBindings/ScriptApiTestState.h"
#include "tests/character/KelmXModelTestUtil.h"
#include "tests/scene/MeshTestObjects.h"

#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
/** A movie controller as the character layer makes them: a biped controller that scripts can drive. */
class RecordingMovie final : public CBipedController, public IMovieController
{
public:
	explicit RecordingMovie(CAIBase* pAI) : CBipedController(pAI) {}
	// These four are qualified with the base class because an unqualified call would call the
	// override itself without end. Forwarding keeps one clock: the time a script sets is the time
	// the biped controller holds.
	float GetTime() override { return CBipedController::GetTime(); }
	void SetTime(float t) override { CBipedController::SetTime(t); }
	void Suspend() override { CBipedController::Suspend(); }
	void Resume() override { CBipedController::Resume(); }
	bool RecordActionKey(const char* action, float) override
	{
		// Copies the text, so the caller's string need not outlive the call; the pointer must not
		// be null. The time argument is ignored.
		actions.push_back(action);
		return true;
	}
	std::vector<std::string> actions;
};

/** A loaded KelmX asset with the animations 0, 4, 5 and 16. */
ref_ptr<KelmXEntity> AnimatedAsset()
{
	ref_ptr<KelmXEntity> asset(new KelmXEntity("hero.x"));
	KelmXHeaderDef h = KelmXHeaderDef::Default();
	h.AnimationBitwise = 0x05;
	auto* model = new CKelmXModel(h);
	model->bones.resize(1);
	int start = 0;
	// Lays the ranges end to end: animation 0 gets 0 to 1000, 4 gets 1000 to 2000, 5 gets 2000 to
	// 3000 and 16 gets 3000 to 4000.
	for (int id : {0, 4, 5, 16})
	{
		ModelAnimation a;
		a.animID = id;
		a.timeStart = start;
		a.timeEnd = start + 1000;
		a.rad = 2.f;
		a.boxA = Vector3(-1.f, 0.f, 0.f);
		a.boxB = Vector3(1.f, 3.f, 0.f);
		model->anims.push_back(a);
		start += 1000;
	}
	// EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns void.
	EXPECT_TRUE(model->Validate("hero.x"));
	PutLoadedModel(*asset, model);
	return asset;
}

// Gives each test a new scene as the global instance, the registered script namespaces and
// character layers, and the animated asset as the Lua global "model".
class BipedScriptTest : public ScriptApiTest::ScriptTest
{
protected:
	void SetUp() override
	{
		// Registrations and the scene instance come before ScriptTest::SetUp(); the Lua state L is
		// used only after it.
		KelmScripting::RegisterSceneScriptApi();
		KelmScripting::RegisterAssetScriptApi();
		RegisterBipedObjectFactory();
		RegisterCharacterLayer();
		RegisterMovieLayer(); // the action recorder; the controller makers are replaced below
		// Has to follow RegisterMovieLayer(), whose own makers would otherwise replace these two.
		// The null maker is what lets a test see a missing sequence controller.
		CAIModuleNPC::SetSequenceControllerMaker(nullptr);
		CAIModuleNPC::SetMovieControllerMaker([](CAIBase* pAI) -> CBipedController* { return new RecordingMovie(pAI); });
		scene = new CSceneObject();
		IScene::SetInstance(scene.get());
		ScriptTest::SetUp();
		asset = AnimatedAsset();
		luabind::globals(L)["model"] = KelmScripting::KelmAssetObject(asset.get());
	}
	void TearDown() override
	{
		// The script state goes first, while the objects its handles refer to still exist. The
		// global scene pointer is cleared before the last fixture reference is dropped, so it does
		// not point at a freed scene, and the pool is emptied before the layers are unregistered.
		ScriptTest::TearDown();
		scene->Cleanup();
		IScene::SetInstance(nullptr);
		scene.reset();
		CObjectAutoReleasePool::GetInstance()->clear();
		UnregisterMovieLayer();
		UnregisterCharacterLayer();
		KelmScripting::UnregisterAssetScriptApi();
	}

	// An empty result means the chunk ran; otherwise it is the Lua error, including the text of a
	// failed assert. The test goes on after a failure.
	void Check(const std::string& code) { EXPECT_EQ(Run(code), "") << code; }

	// Looks up the Lua global "hero" by its id, so a script must have created it first. The result
	// is borrowed, and null when the object is gone or is not a biped.
	CBipedObject* Hero() { return dynamic_cast<CBipedObject*>(CBaseObject::GetObjectByID(Get<int>("hero:GetID()"))); }

	ref_ptr<CSceneObject> scene;
	ref_ptr<KelmXEntity> asset;
};
} // namespace

TEST_F(BipedScriptTest, ScriptPlaysMovesAndFeedsTheRealBiped)
{
	// hero and c are globals on purpose: each Check is a chunk of its own, and locals would be
	// lost between them.
	Check(R"LUA(
hero = KelmScene.CreateCharacter("hero", "", "", true, 0.35, 0, 1)
KelmScene.Attach(hero)
c = hero:ToCharacter()
assert(c:IsValid(), "a real biped is a character")
c:ResetBaseModel(model)
hero:SetPosition(100, 0, 100)
)LUA");
	CBipedObject* biped = Hero();
	ASSERT_NE(biped, nullptr);
	ASSERT_NE(biped->GetKelmXAnimInstance(), nullptr) << "the model reached the biped";

	// Animations: the script's ids reach the biped's player, and the player's id comes back.
	struct AnimCase
	{
		const char* code;
		int current;
	};
	// The rows run in order on one biped. A list ends on its last number, so {16, 5} gives 5, and
	// an entry at index 2 alone is still found. Strings in a list change nothing, so 16 stays from
	// the row before. Mapping 4 to 16 plays 16, and mapping 4 to -1 takes the mapping away again.
	for (const AnimCase& a : {AnimCase{"c:PlayAnimation(4, true, false)", 4}, AnimCase{"c:PlayAnimation(16, false, false)", 16},
			 AnimCase{"c:PlayAnimation({16, 5})", 5}, AnimCase{"c:PlayAnimation({[2] = 16})", 16}, AnimCase{"c:PlayAnimation({\"4\", \"0\"})", 16},
			 AnimCase{"c:EnableAnimIDMap(true); c:AddAnimIDMap(4, 16); c:PlayAnimation(4, true, false)", 16},
			 AnimCase{"c:AddAnimIDMap(4, -1); c:PlayAnimation(4, true, false)", 4}})
	{
		Check(a.code);
		EXPECT_EQ(biped->GetCurrentAnimation(), a.current) << a.code;
		EXPECT_EQ(Get<int>("c:GetAnimID()"), a.current) << a.code;
	}
	EXPECT_TRUE(Get<bool>("c:HasAnimation(16)"));
	EXPECT_TRUE((Eval("c:GetAnimFileName()").type() == LUA_TNIL)) << "animation 4 is the model's own";

	// Moves: a biped that is not sentient is put at its target at once.
	Check("c:MoveTo(1, 0, 2)");
	// MoveTo takes an offset, not a position: from (100, 0, 100) the step (1, 0, 2) ends at (101,
	// 0, 102).
	EXPECT_DOUBLE_EQ(biped->GetPosition().x, 101.0);
	EXPECT_DOUBLE_EQ(biped->GetPosition().z, 102.0);
	Check("c:MoveAndTurn(-1, 0, 0, 1.25)");
	// 101 - 1 = 100, while z keeps its 102 from the move before.
	EXPECT_DOUBLE_EQ(biped->GetPosition().x, 100.0);
	EXPECT_FLOAT_EQ(biped->GetYaw(), 1.25f);
	EXPECT_FLOAT_EQ(Get<float>("hero:GetFacing()"), 1.25f);
	Check("x, y, z = hero:GetPosition()");
	EXPECT_DOUBLE_EQ(Get<double>("x"), 100.0);
	EXPECT_DOUBLE_EQ(Get<double>("z"), 102.0);

	// A sentient biped walks there through its state manager, facing the move (or the given facing).
	Check("hero:SetAlwaysSentient(true); c:MoveTo(0, 0, -4)");
	CBipedStateManager* walker = biped->GetBipedStateManager(false);
	ASSERT_NE(walker, nullptr);
	float facing = 0.f;
	// The target comes first, then the position: from z 102 the offset -4 leads to z 98.
	Math::ComputeFacingTarget(DVector3(100.0, 0.0, 98.0), DVector3(100.0, 0.0, 102.0), facing);
	// No frame is stepped here, so the target waits in the state manager while the biped keeps its
	// place; the yaw is already turned.
	EXPECT_DOUBLE_EQ(biped->GetPosition().z, 102.0) << "it has not moved yet";
	EXPECT_DOUBLE_EQ(walker->GetPos().z, 98.0);
	EXPECT_FLOAT_EQ(biped->GetYaw(), facing);
	EXPECT_FLOAT_EQ(walker->GetAngleDelta(), facing);
	EXPECT_GE(walker->FindStateInMemory(CBipedStateManager::STATE_WALK_POINT), 0);
	Check("c:MoveAndTurn(2, 0, 0, 0.5)");
	// The offset 2 counts from x 100, where the biped still stands, and the given facing 0.5 takes
	// the place of the computed one.
	EXPECT_DOUBLE_EQ(walker->GetPos().x, 102.0);
	EXPECT_FLOAT_EQ(walker->GetAngleDelta(), 0.5f);
	// Ends the pending walk and the sentient mode, so that the action checks below start without a
	// moving state.
	Check("c:Stop(); hero:SetAlwaysSentient(false)");

	// Actions reach the biped's state manager with their data.
	Check("c:AddAction(26, \"_toggletowalk\")");
	CBipedStateManager* states = biped->GetBipedStateManager(false);
	ASSERT_NE(states, nullptr);
	// The answer is true for walking and false for running, as the two toggles show. Action 26
	// takes its key as text or as a number.
	EXPECT_TRUE(states->WalkingOrRunning());
	EXPECT_TRUE(Get<bool>("c:WalkingOrRunning()"));
	Check("c:AddAction(26, 1)");
	EXPECT_FALSE(states->WalkingOrRunning()) << "key id 1 is \"_toggletorun\"";
	Check("c:AddAction(17, 3.5)");
	EXPECT_FLOAT_EQ(states->GetJumpupSpeed(), 3.5f) << "the jump reads its number as a double";
	Check("c:AddAction(6, 0.75)");
	EXPECT_FLOAT_EQ(states->GetAngleDelta(), 0.75f);
	EXPECT_TRUE(states->HasMovingState());
	Check("c:Stop()");
	// Also clears way points, which makes the count of one further down the work of the "walk"
	// event alone.
	EXPECT_FALSE(states->HasMovingState());
	EXPECT_EQ(biped->GetWayPointCount(), 0);
	Check("c:EnableAutoAnimation(false)");
	EXPECT_FALSE(states->IsAutoAnimationEnabled());

	// An object event goes to the biped: "walk" gives it a way point.
	Check("hero:AddEvent(\"walk 10 20\", 0, true)");
	// Fatal, because reading way point 0 needs at least one entry. The two numbers of the event
	// are x and z.
	ASSERT_EQ(biped->GetWayPointCount(), 1);
	EXPECT_DOUBLE_EQ(biped->GetWayPointAt(0).vPos.x, 10.0);
	EXPECT_DOUBLE_EQ(biped->GetWayPointAt(0).vPos.z, 20.0);

	// The model instance answers the model entries: no skin colour mask, slots empty (item 0)
	// and slots outside 0..30 read -1.
	EXPECT_EQ(Get<std::string>("c:GetSkinColorMask()"), "F");
	EXPECT_EQ(Get<int>("c:GetCharacterSlotItemID(3)"), 0);
	EXPECT_EQ(Get<int>("c:GetCharacterSlotItemID(31)"), -1);
}

TEST_F(BipedScriptTest, ScriptEnablesTheRealNPCControllers)
{
	Check(R"LUA(
hero = KelmScene.CreateCharacter("hero", "", "", true, 0.35, 0, 1)
KelmScene.Attach(hero)
c = hero:ToCharacter()
assert(not c:IsAIControllerEnabled("face"), "asking makes no module")
)LUA");
	CBipedObject* biped = Hero();
	ASSERT_NE(biped, nullptr);
	// Asking about a controller left the biped without an AI module; the assignments in the next
	// script make it.
	EXPECT_EQ(biped->GetAIModuleBase(), nullptr);

	// "face" is switched by a yes or no text, while "follow" takes the name of its target. The
	// movie controller is made on request by the fixture's maker. Its time is cut, not rounded,
	// when turned into text: 75.9 gives "75", and as minutes and seconds 60 + 15 gives "01:15".
	Check(R"LUA(
c:AssignAIController("face", "true")
c:AssignAIController("follow", "villain")
assert(c:IsAIControllerEnabled("face") and c:IsAIControllerEnabled("follow"))
face = c:GetFaceTrackingController()
hero:SetPosition(0, 0, 0); hero:SetFacing(0); c:ResetBaseModel(model)
face:FaceTarget(5, 0, -5, 2)
movie = c:GetMovieController()
assert(movie:IsValid() and c:IsAIControllerEnabled("movie"), "the movie controller is made")
movie:SetTime(75.9)
assert(movie:GetTime("") == "75" and movie:GetTime("%M:%S") == "01:15")
assert(movie:RecordNewAction("wave"))
assert(not c:GetSeqController():IsValid(), "no sequence controller is made without its maker")
)LUA");
	CAIBase* module = biped->GetAIModuleBase();
	ASSERT_NE(module, nullptr);
	// Must hold before the static_cast below, which does not check the type itself.
	ASSERT_EQ(module->GetModuleType(), CAIBase::AIModule_NPC);
	auto* npc = static_cast<CAIModuleNPC*>(module);
	EXPECT_TRUE(npc->IsFaceTrackingEnabled());
	EXPECT_EQ(npc->GetFollowController()->GetFollowTarget(), "villain");
	// The head turns towards the script's point while the face controller runs.
	npc->GetFaceController()->FrameMove(0.1f);
	// No frame loop runs in this test, so the single step above is what turns the head. Only a
	// change from zero is checked, not its size.
	EXPECT_NE(biped->GetHeadTurningAngle(), 0.f);
	// A non-null result also shows that the module used the fixture's maker.
	auto* movie = dynamic_cast<RecordingMovie*>(npc->GetMovieController());
	ASSERT_NE(movie, nullptr);
	// The controller keeps the fraction that the script's text form dropped.
	EXPECT_FLOAT_EQ(movie->CBipedController::GetTime(), 75.9f);

	// A recording character records its jumps on its movie.
	biped->GetBipedStateManager(true)->SetRecording(true);
	Check("c:AddAction(26, 2)");
	// "wave" came from RecordNewAction in the script above, "js" from the jump while recording was
	// on; the order is that of the calls.
	EXPECT_EQ(movie->actions, (std::vector<std::string>{"wave", "js"}));

	Check(R"LUA(
c:AssignAIController("follow", "false")
c:AssignAIController("face", "no")
assert(not c:IsAIControllerEnabled("follow") and not c:IsAIControllerEnabled("face"))
)LUA");
	// "false" switched following off instead of becoming the name of a new target.
	EXPECT_FALSE(npc->IsFollowEnabled());

	// Once the character is gone every handle is invalid and neutral.
	Check("KelmScene.Delete(hero)");
	// Deleting from the script is followed by removing dead objects from the scene and emptying
	// the release pool, so that no reference keeps the character alive. From here on biped,
	// module, npc and movie must not be used.
	scene->RemoveDeadObjects();
	CObjectAutoReleasePool::GetInstance()->clear();
	// The last script line has no result to compare: calls on dead handles just have to return
	// without a Lua error.
	Check(R"LUA(
assert(not c:IsValid() and not movie:IsValid() and not face:IsValid())
assert(movie:GetTime("") == "0" and not movie:RecordNewAction("js"))
face:FaceTarget(1, 2, 3, 1); movie:SetTime(2); c:AddAction(26, 2)
)LUA");
}

TEST_F(BipedScriptTest, AnimationFileNamesOfBoneAnimationProviders)
{
	// Id 2001 is none of the model's own 0, 4, 5 and 16, so playing it depends on this provider,
	// which has to exist before PlayAnimation.
	CBoneAnimProvider::CreateProvider(2001, "wave", "anims/wave.x");
	Check(R"LUA(
hero = KelmScene.CreateCharacter("hero", "", "", true, 0.35, 0, 1)
KelmScene.Attach(hero)
c = hero:ToCharacter()
c:ResetBaseModel(model)
)LUA");
	CBipedObject* biped = Hero();
	ASSERT_NE(biped, nullptr);
	Check("c:PlayAnimation(2001, false, false)");
	ASSERT_EQ(biped->GetCurrentAnimation(), 2001);
	EXPECT_EQ(Get<std::string>("c:GetAnimFileName()"), "anims/wave.x");
	Check("c:PlayAnimation(5, false, false)");
	EXPECT_TRUE((Eval("c:GetAnimFileName()").type() == LUA_TNIL));
	// A character handle made without a biped answers nil as well, rather than raising an error.
	EXPECT_TRUE((Eval("KelmScene.KelmCharacter():GetAnimFileName()").type() == LUA_TNIL));
	// Providers are registered through the class, not the scene, so the fixture's teardown would
	// not remove this one.
	CBoneAnimProvider::DeleteProvider(2001);
}

TEST_F(BipedScriptTest, SkyBoxesAreDeletedByName)
{
	struct SkyCase
	{
		const char* code;
		const char* current; // null: no sky
	};
	// In turn, on the skies "a" and "b" ("b" current).
	ref_ptr<KelmTest::LoadedMeshEntity> mesh(new KelmTest::LoadedMeshEntity("sky.x", 3));
	scene->CreateSkyBox("a", mesh.get(), 1.f, 1.f, 1.f, 0.f);
	scene->CreateSkyBox("b", mesh.get(), 1.f, 1.f, 1.f, 0.f);
	// The rows build on each other. Nil and an unknown name delete nothing; deleting "b" makes "a"
	// current again; the empty name then removes the sky that is left.
	for (const SkyCase& s : {SkyCase{"KelmScene.DeleteSkyBox(nil)", "b"}, SkyCase{"KelmScene.DeleteSkyBox(\"none\")", "b"},
			 SkyCase{"KelmScene.DeleteSkyBox(\"b\")", "a"}, SkyCase{"KelmScene.DeleteSkyBox(\"\")", nullptr}})
	{
		Check(s.code);
		CSkyMesh* sky = scene->GetCurrentSky();
		if (s.current == nullptr)
			EXPECT_EQ(sky, nullptr) << s.code;
		else
		{
			ASSERT_NE(sky, nullptr) << s.code;
			EXPECT_EQ(sky->GetIdentifier(), s.current) << s.code;
		}
	}
}

TEST_F(BipedScriptTest, MousePickWithoutAWindowPicksNothing)
{
	// Both filters return an invalid handle, not nil, so IsValid() can be called on the result
	// straight away.
	Check(R"LUA(assert(not KelmScene.MousePick(100, "mesh"):IsValid() and not KelmScene.MousePick(100, "point"):IsValid()))LUA");
}
