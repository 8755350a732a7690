// The scene script API (KelmScene, KelmObject, KelmCharacter, the controllers,
// KelmMiniSceneGraph, KelmCamera) run from scripts of a real runtime state on a
// root scene of the test's own.
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "scriptapi/scene/KelmScriptingSceneApi.h"
#include "scriptapi/scene/KelmScriptingObject.h"
#include "app/Globals.h"
#include "app/KelmEngineSettings.h"
#include "scene/camera/AutoCamera.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "math/ShapeAABB.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/effects/OceanManager.h"
#include "scene/graph/PortalNode.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/SceneWriter.h"
#include "scene/graph/TerrainTile.h"
#include "scene/graph/ZoneNode.h"
#include "scene/graph/SelectionManager.h"
#include "tests/KelmScriptBindings/ScriptApiTestState.h"
#include "tests/scriptapi/scene/SceneScriptTestObjects.h"

#include <fstream>
#include <sstream>
#include <thread>

using namespace KelmEngine;
using namespace SceneScriptTest;

namespace
{
/** Turns the file layer's sandbox on for its lifetime: absolute paths outside the allowed folders are refused. */
class SandboxOn : public IFileAppServices
{
public:
	// The previous services are saved before this object installs itself, as members are
	// initialised ahead of the constructor body. Nested instances must end in reverse order to
	// restore the right one.
	SandboxOn() : m_previous(GetFileAppServices()) { SetFileAppServices(this); }
	~SandboxOn() override { SetFileAppServices(m_previous); }
	// The refused paths used in the tests lie under /etc, outside this folder.
	std::string GetModuleDir() override { return "/tmp/"; }
	bool IsSandboxMode() override { return true; }
	// Takes no ownership: an object handed over while the sandbox is on is not released by it.
	void AddToSingletonReleasePool(CRefCounted*) override {}

private:
	// Not owned, and has to outlive this object, because the destructor puts it back.
	IFileAppServices* m_previous;
};

// Runs scripts against a root scene that lives for one test. The fixture and the scene each hold a
// reference to a placed box, so both must let go before a box can die.
class KelmSceneScriptTest : public ScriptApiTest::ScriptTest
{
protected:
	void SetUp() override
	{
		KelmScripting::RegisterSceneScriptApi();
		// Makes KelmScene.CreateCharacter produce TestCharacter objects; the character test casts
		// to that type to read what was recorded.
		TestCharacterFactory::Register();
		scene = new CSceneObject();
		// Installed before any script runs, since the KelmScene entries work on the current scene
		// instance.
		IScene::SetInstance(scene.get());
		ScriptTest::SetUp();
	}
	void TearDown() override
	{
		// The scripting state goes first, so script handles are finished before the objects they
		// refer to.
		ScriptTest::TearDown();
		// The selection manager is a singleton that outlives the test, and SelectObject may have
		// left a box in one of its groups. It is emptied while the boxes still exist.
		CSelectionManager::GetSingleton()->ClearGroup(-1);
		boxes.clear();
		scene->Cleanup();
		// The global pointer is cleared before the fixture drops its reference, so it does not
		// point at a destroyed scene.
		IScene::SetInstance(nullptr);
		scene.reset();
		CObjectAutoReleasePool::GetInstance()->clear();
	}

	// Returns a plain pointer that stays good while boxes or the scene holds the object. The
	// default class bits of 2 are what the "mesh" pick filter accepts; 0x4000 is accepted by
	// "light".
	TestBox* Place(const char* name, double x, double y, double z, int classBits = 2)
	{
		ref_ptr<TestBox> box(new TestBox(name, classBits));
		// Set before attaching, so that the scene receives the box at its final place.
		box->SetPosition(DVector3(x, y, z));
		scene->AttachObject(box.get());
		boxes.push_back(box);
		return box.get();
	}

	/** Runs a chunk; the test fails with the chunk's error. */
	void Check(const std::string& code) { EXPECT_EQ(Run(code), "") << code; }

	ref_ptr<CSceneObject> scene;
	// Keeps a reference to each placed box, so a test that wants one to die has to clear this list
	// too.
	std::vector<ref_ptr<TestBox>> boxes;
};
} // namespace

TEST_F(KelmSceneScriptTest, ObjectHandleReadsAndWritesItsObject)
{
	// The two neighbours lie on either side of the DistanceTo threshold. At 0.02 the square is
	// 0.0004, below 0.001, and is returned as it is; at 0.1 the square is 0.01, so the root is
	// taken and 0.1 comes back.
	TestBox* box = Place("g_box", 100.0, 0.0, 100.0);
	Place("g_near", 100.02, 0.0, 100.0);
	Place("g_tenth", 100.1, 0.0, 100.0);
	// Table arguments are read leniently: {w = 0.5} leaves the missing components at 0, while a
	// string in x is not converted and gives the identity rotation. GetRotation and GetViewBox
	// fill the table passed in and return that same table, and GetViewBox hands a non-table
	// straight back.
	Check(R"LUA(
local o = KelmScene.GetObject("g_box")
assert(o:IsValid() and o:GetName() == "g_box" and o.name == "g_box")
assert(KelmScene.GetObject(o:GetID()):equals(o))
o:SetPosition(101, 2, 103)
local x, y, z = o:GetPosition()
assert(x == 101 and y == 2 and z == 103, "position")
o:OffsetPosition(1, 0, -1)
x, y, z = o:GetPosition()
assert(x == 102 and z == 102, "offset")
o:SetPosition(100, 0, 100)
o:SetScaling(2); o:SetScaling(2)
assert(o:GetScale() == 4, "scaling multiplies")
o:SetScale(2); o:SetScale(2)
assert(o:GetScale() == 2, "scale sets")
local t = {}
assert(o:GetRotation(t) == t and t.w == 1 and t.x == 0, "rotation table")
o:SetRotation({w = 0.5})
o:GetRotation(t)
assert(t.x == 0 and t.w == 0.5, "only w")
o:SetRotation({x = "1"})
o:GetRotation(t)
assert(t.x == 0 and t.w == 1, "a string keeps the identity")
local box = {}
assert(o:GetViewBox(box) == box and box.pos_x == 100 and box.obb_y == 1, "view box")
assert(o:GetViewBox(5) == 5)
assert(math.abs(o:DistanceTo(KelmScene.GetObject("g_near")) - 0.0004) < 1e-6, "square below 0.001")
assert(math.abs(o:DistanceTo(KelmScene.GetObject("g_tenth")) - 0.1) < 1e-5, "root above 0.001")
assert(o:ToString("nothing") == "" and o:GetField("facing", 7) ~= nil)
assert(o:GetAttributeObject():QueryObject():equals(o), "the attribute object's scene object")
assert(not KelmScene.KelmObject():GetAttributeObject():QueryObject():IsValid(), "an empty attribute object")
o.onclick = "click()"
assert(o.onclick == "", "a box is no game object")
o:SetHeadOnTextColor("255 0 0", 0)
)LUA");
	// Three numbers give an opaque colour: 255 0 0 becomes 0xFFFF0000, with alpha in the top byte.
	EXPECT_EQ(box->GetHeadOnTextColor(0), 0xFFFF0000u);
	// Two numbers are not a full colour. The text falls back to opaque white and does not keep the
	// red set before.
	Check(R"LUA(KelmScene.GetObject("g_box"):SetHeadOnTextColor("1 2", 0))LUA");
	EXPECT_EQ(box->GetHeadOnTextColor(0), 0xFFFFFFFFu);
	// The script's last rotation was the one with a string, so the box itself holds the identity,
	// not the earlier w of 0.5.
	EXPECT_FLOAT_EQ(box->m_rotation.w, 1.f);
}

// A handle can be neutral in two ways: its object has died, or it never had one. Both must give
// the same default answers and ignore setters.
TEST_F(KelmSceneScriptTest, DeadAndEmptyHandlesAreNeutral)
{
	Place("g_doomed", 50.0, 0.0, 50.0);
	// The handles are globals so that they survive this chunk and can be used after the object is
	// gone.
	Check(R"LUA(
doomed = KelmScene.GetObject("g_doomed")
same = KelmScene.GetObject("g_doomed")
)LUA");
	// The scene, the boxes list and the release pool may each hold a reference, so all three are
	// emptied. The detach comes first because it still needs the pointer from the list.
	scene->DetachObject(boxes[0].get());
	boxes.clear();
	CObjectAutoReleasePool::GetInstance()->clear();
	// Defaults are not uniformly zero: scale and density read 1, and visible, standing and
	// persistent read true. Two handles of the same dead object still compare equal, yet neither
	// equals an empty handle.
	Check(R"LUA(
for _, o in ipairs({doomed, KelmScene.KelmObject()}) do
  assert(not o:IsValid() and o:GetName() == "")
  local x, y, z = o:GetPosition()
  assert(x == 0 and y == 0 and z == 0)
  assert(o:GetScale() == 1 and o:GetDensity() == 1 and o:IsVisible() and o:IsStanding() and o:IsPersistent())
  assert(o:GetHomeZone() == nil and not o:ToCharacter():IsValid())
  o:SetPosition(1, 2, 3); o:SetName("x"); o:SetScaling(3)
end
assert(doomed:equals(same), "two handles of the dead object")
assert(not doomed:equals(KelmScene.KelmObject()))
assert(KelmScene.KelmObject():equals(KelmScene.KelmObject()))
)LUA");
}

TEST_F(KelmSceneScriptTest, NamesLookupsAndRenaming)
{
	// The test keeps its own reference, because the character is made directly and is not in the
	// boxes list that the fixture clears.
	ref_ptr<TestCharacter> hero(new TestCharacter());
	hero->SetIdentifier("hero");
	hero->SetPosition(DVector3(200.0, 0.0, 200.0));
	scene->AttachObject(hero.get());
	scene->SetCurrentPlayer(hero.get());
	Place("g_taken", 10.0, 0.0, 10.0);
	Place("g_free", 12.0, 0.0, 10.0);
	// A name may begin with a kind in angle brackets. The player and root kinds ignore the text
	// after them, an empty kind means a plain look-up, and an unknown or 48-character kind finds
	// nothing. Renaming must also update the scene's look-up, while the current player refuses a
	// new name.
	Check(R"LUA(
assert(KelmScene.GetObject("<player>whatever"):GetName() == "hero")
assert(KelmScene.GetPlayer():GetName() == "hero")
assert(KelmScene.GetObject("<>g_taken"):GetName() == "g_taken")
assert(not KelmScene.GetObject("<unknown>g_taken"):IsValid())
assert(not KelmScene.GetObject("<" .. string.rep("k", 48) .. ">x"):IsValid())
assert(KelmScene.GetObject("<root>"):GetType() == "CSceneObject")
local free = KelmScene.GetObject("g_free")
free:SetName("g_renamed")
assert(KelmScene.GetObject("g_renamed"):equals(free), "the scene finds the new name")
KelmScene.GetPlayer():SetName("villain")
assert(KelmScene.GetPlayer():GetName() == "hero", "the player keeps its name")
)LUA");
	scene->DetachObject(hero.get());
}

TEST_F(KelmSceneScriptTest, PickFiltersAndSpatialQueries)
{
	// The pick ray starts at x = 90 and runs along +x, so the crate at 100 is met before the lamp
	// at 105. A filter that returns the lamp must therefore have skipped the crate.
	Place("g_crate", 100.0, 0.0, 100.0);
	Place("g_lamp", 105.0, 0.0, 100.0, 0x4000);
	// A leading number in a filter is a bit mask: 12 is 8 + 4 and shares no bit with the crate's 2
	// or the lamp's 0x4000, so "12abc" finds nothing, while "2abc" matches the crate. The sphere
	// query writes keys 1 to n and leaves the table's other keys alone; with two hits, keys 4 and
	// 5 survive.
	Check(R"LUA(
local function pick(filter) return KelmScene.Pick(90, 0.25, 100, 1, 0, 0, 60, filter):GetName() end
assert(pick("mesh") == "g_crate", "mesh")
assert(pick("cmesh") == "g_crate", "cmesh as mesh")
assert(pick("light") == "g_lamp", "light")
assert(pick("12abc") == "", "12abc as 12: no biped or sky")
assert(pick("2abc") == "g_crate", "a leading number is a class mask")
assert(pick("p:") == "g_crate", "p: alone takes every object")
assert(pick("nonsense") == "g_crate")
local t = {[4] = "kept", [5] = "kept"}
local n = KelmScene.GetObjectsBySphere(t, 102, 0, 100, 10, "")
assert(n == 2 and t[1]:IsValid() and t[2]:IsValid() and t[4] == "kept" and t[5] == "kept", "keys 1..n")
local empty = {}
assert(KelmScene.GetObjectsBySphere(empty, 1000, 0, 1000, 1, "") == 0 and next(empty) == nil)
assert(KelmScene.GetObjectsByScreenRect({}, 10, 10, 10, 20, "", 100) == 0, "no width")
assert(KelmScene.GetObjectByViewBox({pos_x = 100, pos_y = 0, pos_z = 100, obb_x = 1, obb_y = 1, obb_z = 1}):GetName() == "g_crate")
assert(not KelmScene.GetObjectByViewBox(7):IsValid())
assert(KelmScene.SelectObject(1, 100, 0, 100, 2, "mesh") == 1)
)LUA");
}

TEST_F(KelmSceneScriptTest, ScreenPositionsOfPoints)
{
	CBaseCamera* camera = scene->GetCurrentCamera();
	ASSERT_NE(camera, nullptr);
	// The eye is at (100, 1, 100) and looks along +z, so a point at z = 90 is 10 units behind it
	// and one at z = 110 is straight ahead.
	camera->SetViewParams(DVector3(100.0, 1.0, 100.0), DVector3(100.0, 1.0, 110.0));
	camera->SetProjParams(1.f, 1.f, 0.5f, 200.f);
	// The frustum follows the engine's matrix stacks, as during a frame.
	CGlobals::GetViewMatrixStack().push_back(camera->GetViewMatrix());
	CGlobals::GetProjectionMatrixStack().push_back(camera->GetProjMatrix());
	camera->UpdateFrustum();
	// The matrices are popped once the frustum has been computed, leaving the shared stacks as
	// they were for other tests.
	CGlobals::GetViewMatrixStack().pop_back();
	CGlobals::GetProjectionMatrixStack().pop_back();
	// A point behind the camera returns false and writes just the distance, so the old visible
	// value stays. The near point is 0.05 away: its square, 0.0025, is below 0.01 and is returned
	// without taking the root.
	Check(R"LUA(
local t = {visible = "old"}
assert(not KelmScene.GetScreenPosFrom3DPoint(100, 1, 90, t), "behind")
assert(t.visible == "old" and math.abs(t.distance - 10) < 1e-4 and t.x == nil)
local near = {}
KelmScene.GetScreenPosFrom3DPoint(100, 1.05, 100, near)
assert(math.abs(near.distance - 0.0025) < 1e-6, "squared below 0.01")
local ahead = {}
assert(KelmScene.GetScreenPosFrom3DPoint(100, 1, 110, ahead) and ahead.visible == true and ahead.x ~= nil and ahead.z ~= nil)
)LUA");
}

TEST_F(KelmSceneScriptTest, CharacterEntriesAndControllers)
{
	// The script keeps hero, c, movie and seq as globals, because later chunks use them both while
	// the character lives and after it is deleted. What the calls did is then read from the logs
	// of the test character. Slots and face components outside their range are ignored on writing
	// and read as -1 and 0.
	Check(R"LUA(
hero = KelmScene.CreateCharacter("hero", "", "", false, 0.5, 0, 1)
assert(hero:IsValid() and hero:IsCharacter() and hero:GetMyType() == 42, "created")
KelmScene.Attach(hero)
c = hero:ToCharacter()
assert(c:IsValid() and not KelmScene.GetObject("g_none"):ToCharacter():IsValid())
c:PlayAnimation({5, 6}); c:PlayAnimation({[2] = 6}); c:PlayAnimation({"a", "b"})
c:AddAction(26, 2); c:PlayAnimation(2); c:AddAction(17, 3.0); c:AddAction(20, "horse"); c:AddAction(6, {})
c:SetSkinColorMask("a1b2c3"); m1 = c:GetSkinColorMask()
c:SetSkinColorMask("F"); m2 = c:GetSkinColorMask()
c:SetSkinColorMask("00ff00"); m3 = c:GetSkinColorMask()
c:SetCharacterSlot(-1, 5); c:SetCharacterSlot(3, 7)
assert(c:GetCharacterSlotItemID(3) == 7 and c:GetCharacterSlotItemID(-1) == -1 and c:GetCharacterSlotItemID(31) == -1)
c:SetCartoonFaceComponent(-1, 0, 4); c:SetCartoonFaceComponent(8, 0, 4)
assert(c:GetCartoonFaceComponent(8, 0) == 0 and c:GetCartoonFaceComponent(-1, 0) == 0)
c:CastEffect(7, "<>"); c:CastEffect(7, "<3>"); c:CastEffect(9)
assert(not c:IsAIControllerEnabled("movie"), "no module is made by the test")
movie = c:GetMovieController()
assert(movie:IsValid() and c:IsAIControllerEnabled("movie"))
assert(movie:GetTime("") == "0")
seq = c:GetSeqController()
seq:SetPlayMode(3); d3 = seq:GetPlayDirection()
seq:SetPlayMode(4); d4 = seq:GetPlayDirection()
assert(seq:Save(true) and seq:LoadByID(3) and seq:GetSequenceID() == 0)
assert(not KelmScene.KelmMovieCtrler():RecordNewAction("js"))
c:EnableAnimIDMap(true); assert(c:IsAnimIDMapEnabled())
assert(c:AddAnimIDMap(4, 9) and c:AddAnimIDMap(5, 1) and c:AddAnimIDMap(4, -1) and c:AddAnimIDMap(7, -1))
)LUA");
	EXPECT_EQ(Get<std::string>("m1"), "a1b2c3");
	EXPECT_EQ(Get<std::string>("m2"), "F");
	// The mask comes back as a hexadecimal number without padding, so "00ff00" loses its leading
	// zeros.
	EXPECT_EQ(Get<std::string>("m3"), "ff00");
	EXPECT_FALSE(Get<bool>("d3"));
	EXPECT_TRUE(Get<bool>("d4"));
	// The native object is reached through the id that the script reports. The pointer is borrowed
	// and must not be used once the script deletes the character.
	auto* hero = dynamic_cast<TestCharacter*>(CBaseObject::GetObjectByID(Get<int>("hero:GetID()")));
	ASSERT_NE(hero, nullptr);
	// {5, 6} gives the first two entries and {[2] = 6} the third, so a gap at index 1 does not
	// hide index 2. The table of strings adds nothing.
	EXPECT_EQ(hero->played, (std::vector<std::string>{"5+", "6+", "6+"}));
	// The kind of the second argument decides how an action is logged: 3.0 appears as 17#3,
	// "horse" as 20$horse, and an empty table as a bare 6.
	EXPECT_EQ(hero->states.log, (std::vector<std::string>{"26:js", "26:2", "17#3", "20$horse", "6"}));
	// Three calls give two casts: "<>" names no target and is dropped, "<3>" casts at 3, and
	// leaving the target out casts 9 at 2.
	EXPECT_EQ(hero->model.casts, (std::vector<std::string>{"7@3", "9@2"}));
	// Mapping to -1 removes an entry: 4 is added and then removed, which leaves 5 to 1. Removing
	// 7, which was never mapped, still reported success in the script.
	EXPECT_EQ(hero->anim.GetAnimIDMap(), (std::map<int, int>{{5, 1}}));

	// The movie time as text.
	struct TimeCase
	{
		float seconds;
		const char* format;
		const char* text;
	};
	// Seconds are cut, not rounded: 75.9 gives 75, or 01:15. Hours wrap at 60 and not at 24, so 61
	// hours reads 01, where a 24-hour clock would give 13.
	for (const TimeCase& t : {TimeCase{75.9f, "", "75"}, TimeCase{75.9f, "%M:%S", "01:15"}, TimeCase{3661.f, "%H:%M:%S", "01:01:01"},
			 TimeCase{61.f * 3600.f, "%H", "01"}})
	{
		// The time is set on the recorded controller directly, so the script call is tested for
		// its formatting alone.
		hero->npc->movie.time = t.seconds;
		EXPECT_EQ(Get<std::string>(std::string("movie:GetTime('") + t.format + "')"), t.text) << t.seconds << " " << t.format;
	}
	// A refused movie file is not written; an allowed one is.
	{
		// The inner block ends the sandbox before the allowed save below.
		SandboxOn sandbox;
		Check(R"LUA(movie:SaveMovie("/etc/kelm_refused.movie"))LUA");
		EXPECT_TRUE(hero->npc->movie.saved.empty());
	}
	Check(R"LUA(movie:SaveMovie("hero.movie"))LUA");
	EXPECT_EQ(hero->npc->movie.saved, (std::vector<std::string>{"hero.movie"}));
	// While recording is on, a cast also goes to the movie controller, which receives the target
	// text "<2>" unparsed.
	hero->states.recording = true;
	Check(R"LUA(c:CastEffect(4, "<2>"))LUA");
	EXPECT_EQ(hero->npc->movie.effects, (std::vector<std::string>{"4:<2>"}));

	// After Delete the character handle and every controller handle read invalid and neutral.
	Check(R"LUA(
KelmScene.Delete(hero)
assert(not hero:IsValid(), "the handle passed in is emptied")
)LUA");
	// Delete has emptied the handle passed in, but the object may still be referenced until dead
	// objects are removed and the pool is cleared. From here on the native hero pointer must not
	// be used.
	scene->RemoveDeadObjects();
	CObjectAutoReleasePool::GetInstance()->clear();
	// The handles made before the deletion must notice it by themselves, since nothing resets
	// them. Setters do nothing and getters fall back, the skin mask to "F" and walking or running
	// to true. A second Delete through the emptied handle is accepted.
	Check(R"LUA(
assert(not c:IsValid() and not movie:IsValid() and not seq:IsValid())
assert(movie:GetTime("") == "0" and not movie:RecordNewAction("js") and seq:GetPlayMode() == 0)
movie:SetTime(3); seq:RunTo(1, 2, 3); c:PlayAnimation(3)
assert(c:GetSkinColorMask() == "F" and c:WalkingOrRunning() == true)
KelmScene.Delete(hero)
)LUA");
}

TEST_F(KelmSceneScriptTest, BadCallsRaiseErrorsNamingTheEntry)
{
	Place("g_crate", 100.0, 0.0, 100.0);
	struct Case
	{
		const char* code;
		// Text the error has to contain, so that a script writer can tell which call went wrong.
		const char* entry;
	};
	// The cases cover an argument of the wrong type, a method called with a string for a number,
	// too few arguments, and a number where the result table belongs.
	const Case cases[] = {
		{"KelmScene.GetObject({})", "GetObject"},
		{"KelmScene.GetObject('g_crate'):SetPosition('a', 1, 2)", "SetPosition"},
		{"KelmScene.Pick(1, 2)", "Pick"},
		{"KelmCamera.FollowObject(5)", "FollowObject"},
		{"KelmScene.GetObjectsBySphere(4, 100, 0, 100, 5, '')", "KelmScene.GetObjectsBySphere"},
	};
	for (const Case& c : cases)
	{
		const std::string error = Run(c.code);
		EXPECT_NE(error, "") << c.code;
		EXPECT_NE(error.find(c.entry), std::string::npos) << error;
	}
	// The state runs on.
	EXPECT_EQ(Get<std::string>("KelmScene.GetObject('g_crate'):GetName()"), "g_crate");
	// A refused export path: false; so are refused STL outputs, the one derived from the input too.
	SandboxOn sandbox;
	// With an empty output name, the STL export works out the output from the input path, so that
	// derived path has to pass the same check as one given outright.
	EXPECT_FALSE(Get<bool>("KelmScene.GetObject('g_crate'):Export('/etc/kelm_refused.gltf', '')"));
	EXPECT_FALSE(Get<bool>("KelmScene.BmaxExportToSTL('/etc/passwd', '', true)"));
	EXPECT_FALSE(Get<bool>("KelmScene.BmaxExportToSTL('model.bmax', '/etc/kelm_refused.stl', true)"));
	// Checked only for not raising a script error; the value it returns is not looked at.
	EXPECT_EQ(Run("KelmScene.BlocksExportTo_glTF('{}', '/etc/kelm_refused.gltf')"), "");
}

TEST_F(KelmSceneScriptTest, EntriesOffTheMainThreadRaiseTheMainThreadError)
{
	Place("g_crate", 100.0, 0.0, 100.0);
	// Fetched on the main thread, because the worker would already be refused at GetObject and
	// never reach the method call on a handle.
	ASSERT_EQ(Run("crate = KelmScene.GetObject('g_crate')"), "");
	std::vector<std::string> errors;
	std::thread worker([&] {
		for (const char* code : {"KelmScene.GetObject('g_crate')", "crate:GetPosition()", "KelmCamera.GetPosition()"})
			errors.push_back(Run(code));
	});
	// The join has to come before errors is read, and it also keeps the state from being used by
	// two threads at once.
	worker.join();
	ASSERT_EQ(errors.size(), 3u);
	EXPECT_NE(errors[0].find("KelmScene.GetObject: main thread only"), std::string::npos) << errors[0];
	EXPECT_NE(errors[1].find("KelmObject.GetPosition: main thread only"), std::string::npos) << errors[1];
	EXPECT_NE(errors[2].find("KelmCamera.GetPosition: main thread only"), std::string::npos) << errors[2];
	// The handle itself is unharmed by the refused call and works again on the main thread.
	EXPECT_EQ(Run("crate:GetPosition()"), "");
}

TEST_F(KelmSceneScriptTest, CameraFollowsAndChangesModes)
{
	// The scene's camera is replaced by an auto camera of the test's own, so that its follow
	// target can be inspected directly.
	ref_ptr<CAutoCamera> camera(new CAutoCamera());
	scene->SetCurrentCamera(camera.get());
	TestBox* box = Place("g_crate", 100.0, 0.0, 100.0);
	Check(R"LUA(
KelmCamera.FollowObject("g_crate")
KelmCamera.FollowObject("g_missing")
KelmCamera.ThirdPerson(0, 0, 0.4, 0)
KelmCamera.SetKeyMap(3, 77)
assert(KelmCamera.GetKeyMap(3) == 77 and KelmCamera.GetKeyMap(12) == 0)
)LUA");
	// Following "g_missing" must keep the earlier target and not clear it.
	EXPECT_EQ(camera->GetFollowTarget(), box);
	// Following an object does not make it the current player.
	EXPECT_EQ(scene->GetCurrentPlayer(), nullptr);
}

TEST_F(KelmSceneScriptTest, SceneSwitchesAndTexts)
{
	// These switches are run in one chunk, and their effects on the scene are checked natively
	// further down. Of the negative inputs, shadow method -2 is stored as 0. Deleting the scene
	// graphs with "*" counts the one made here and leaves its handle g neutral, with a nil name.
	Check(R"LUA(
KelmScene.SetShadowMethod(1); assert(KelmScene.GetShadowMethod() == 1)
KelmScene.SetShadowMethod(-2); assert(KelmScene.GetShadowMethod() == 0)
KelmScene.SetFog(true, "0.5 0.5", 1, 50, 1)
KelmScene.Execute("Show report")
KelmScene.Execute("show OBB")
KelmScene.EnableLighting(false); assert(not KelmScene.IsLightingEnabled())
KelmScene.SetCharacterRegionPath(42, "x"); KelmScene.SetCharacterRegionPath(-1, "x")
KelmScene.FireMissile(-1, 1, 0, 0, 0, 1, 1, 1)
local root = KelmScene.CreateCharacter("<root>guard", "", "", false, 0, 0, 1)
assert(root:GetName() == "<root>guard", "a name whose kind ignores the name is taken as given")
assert(type(dummy) == "function")
g = KelmScene.GetMiniSceneGraph("mini")
assert(g:IsValid() and g:GetName() == "mini")
assert(KelmScene.DeleteMiniSceneGraph("*") == 1)
assert(not g:IsValid() and g:GetName() == nil and g:CreateSkyBox("s", "k", 1, 1, 1, 0) == false)
-- the water, the sun and loaders are the scene's own
KelmScene.SetGlobalWater(true, 5)
assert(KelmScene.IsGlobalWaterEnabled() and KelmScene.GetGlobalWaterLevel() == 5)
assert(KelmScene.GetAttributeObjectOcean():IsValid())
KelmScene.SetGlobalWater(false, 0)
assert(not KelmScene.IsGlobalWaterEnabled())
local sun = KelmScene.GetAttributeObjectSunLight()
assert(sun:IsValid())
sun:SetField("TimeOfDaySTD", 0.25)
assert(math.abs(sun:GetField("TimeOfDaySTD", 0) - 0.25) < 1e-4)
local loader = KelmScene.CreateManagedLoader("group")
assert(loader:IsValid() and KelmScene.CreateManagedLoader("group"):GetName() == loader:GetName())
)LUA");
	// "Show report" leaves the report off, whereas "show OBB" in the same script does turn the
	// bounding boxes on, as checked below.
	EXPECT_FALSE(scene->IsGenerateReport());
	// Loading the game effect set turns lighting on and shadows off.
	scene->SetShadow(true);
	// The script switched lighting off and the line above switched shadows on, so both checks
	// would fail if loading the set changed nothing.
	KelmEngineSettings::GetSingleton().LoadGameEffectSet(3);
	EXPECT_TRUE(scene->IsLightEnabled());
	EXPECT_FALSE(scene->IsShadowsOn());
	EXPECT_TRUE(scene->IsShowBoundingBox());
	const LinearColor fog = scene->GetFogColor();
	// The script passed only two numbers, "0.5 0.5", as the fog colour. Red and green read 1, so
	// the incomplete text was not taken over in part.
	EXPECT_FLOAT_EQ(fog.r, 1.f);
	EXPECT_FLOAT_EQ(fog.g, 1.f);
	// Capturing starts only here, so the bad slot is used once more to get its warning into the
	// log.
	ScriptApiTest::LogCapture log;
	Check(R"LUA(KelmScene.SetCharacterRegionPath(42, "x"); KelmScene.SetCharRegionCoordinates(30, 0, 0, 1, 1))LUA");
	EXPECT_TRUE(log.Contains("warning: SetCharacterRegionPath with invalid slot 42"));
	EXPECT_TRUE(log.Contains("warning: SetCharRegionCoordinates with invalid nRegionIndex 30"));
	// A negative missile model fires nothing (no missile is asked of the scene).
	Check(R"LUA(KelmScene.FireMissile(-1, 1, 0, 0, 0, 1, 1, 1))LUA");
	// The log accumulates, so the negative model has to be tried before model 2, whose failure
	// writes this very line.
	EXPECT_FALSE(log.Contains("failed creating missile object."));
	Check(R"LUA(KelmScene.FireMissile(2, 1, 0, 0, 0, 1, 1, 1))LUA");
	EXPECT_TRUE(log.Contains("failed creating missile object."));
}

TEST_F(KelmSceneScriptTest, WrittenWorldReloadsThroughKelmScene)
{
	// Written out unescaped, the quote in this name would close the Lua string, and os.exit would
	// run and end the test process when the file is loaded. It therefore checks the writer's
	// quoting.
	const char* hostile = "a\");os.exit(1)--";
	// Creates the zone, places it and attaches it to the tile root, in that order, so that the
	// region written below contains it. The pointer is borrowed from the scene.
	auto named = [&](const char* name, double x, double z) {
		auto* zone = static_cast<CZoneNode*>(scene->CreateGetZoneNode(name));
		zone->SetPosition(DVector3(x, 0.0, z));
		scene->GetTileRoot()->AttachLocalObject(zone);
		return zone;
	};
	CZoneNode* plain = named("hall", 105.0, 105.0);
	// The tiny negative component checks that a very small number survives being written as text
	// and read back; the planes are compared for equality later.
	plain->SetZonePlanes("2,0,0;-2,0,-0.0000001;0,3,0;");
	CZoneNode* odd = named(hostile, 106.0, 104.0);
	odd->SetZonePlanes("0,1,0;");
	CPortalNode* portal = scene->CreateGetPortalNode("door");
	portal->SetHomeZone("hall");
	// The awkward name appears again as a reference from the portal, so it has to be quoted here
	// as well as in the zone's own entry.
	portal->SetTargetZone(hostile);
	portal->SetPosition(DVector3(106.0, 1.0, 106.0));
	portal->SetPortalPoints("1,0,1;1,2,1;2,2,1;2,0,-0.0000001;");
	scene->GetTileRoot()->AttachLocalObject(portal);
	const std::string path = dir + "/world.lua";
	{
		// The scope ends the writer and the file before the script is read back. The region has to
		// be written between the begin and end of the loader.
		CKelmFile file;
		ASSERT_TRUE(file.CreateNewFile(path.c_str()));
		CSceneWriter writer(file);
		writer.BeginManagedLoader(hostile);
		// The box is centred on (105, 0, 105) with a half size of 5, so it spans 100 to 110 in x
		// and z and takes in both zones and the portal.
		writer.WriteRegion(*scene, CShapeAABB(Vector3(105.f, 0.f, 105.f), Vector3(5.f, 5.f, 5.f)));
		writer.EndManagedLoader();
		writer.Close();
	}
	// Binary mode hands the bytes to the script unchanged.
	std::ifstream in(path, std::ios::binary);
	std::stringstream written;
	written << in.rdbuf();

	// A new root scene; the written script rebuilds the zones and the portal through KelmScene.
	ref_ptr<CSceneObject> rebuilt(new CSceneObject());
	// From here KelmScene works on the new scene, while the old one stays alive through the
	// fixture so that the originals can be compared.
	IScene::SetInstance(rebuilt.get());
	EXPECT_EQ(Run(written.str()), "");
	for (CZoneNode* original : {plain, odd})
	{
		SCOPED_TRACE(original->GetIdentifier());
		CZoneNode* copy = rebuilt->GetZoneNode(original->GetIdentifier());
		ASSERT_NE(nullptr, copy);
		EXPECT_EQ(original->GetZonePlanes(), copy->GetZonePlanes());
		// Exact comparison is right here, because 105 and 106 are whole numbers that a double
		// holds without rounding.
		EXPECT_EQ(original->GetPosition().x, copy->GetPosition().x);
		EXPECT_EQ(original->GetPosition().z, copy->GetPosition().z);
	}
	CPortalNode* door = rebuilt->GetPortalNode("door");
	ASSERT_NE(nullptr, door);
	EXPECT_EQ(portal->GetPortalPoints(), door->GetPortalPoints());
	EXPECT_EQ(std::string(hostile), door->GetTargetZone());
	EXPECT_EQ("hall", door->GetHomeZone());
	EXPECT_EQ(1.0, door->GetPosition().y);
	// The new scene dies at the end of this test, so it is cleaned up and the fixture's scene is
	// installed again before TearDown runs.
	rebuilt->Cleanup();
	IScene::SetInstance(scene.get());
}

namespace
{
/** A physics world that records the dynamics switch. */
class SwitchWorld : public IPhysicsWorldSeam
{
public:
	void SetDynamicsSimulationEnabled(bool enable) override { enabled = enable; }
	bool IsDynamicsSimulationEnabled() override { return enabled; }
	// Starts true, so that the first call in the test, which passes false, is a visible change.
	bool enabled = true;
};
} // namespace

// The native forms scripts do not reach: the dynamics switch goes to the scene's physics world,
// and the by-reference forms replace what the handle held with the entry's result.
TEST_F(KelmSceneScriptTest, NativeSwitchAndByReferenceForms)
{
	using KelmScripting::KelmAttributeObject;
	using KelmScripting::KelmObject;
	using KelmScripting::KelmSceneApi;
	SwitchWorld world;
	// The instance is a plain pointer to a local object and has to be reset before that object
	// goes out of scope.
	IPhysicsWorldSeam::SetInstance(&world);
	KelmSceneApi::DynamicSimulation(false);
	EXPECT_FALSE(world.enabled);
	KelmSceneApi::DynamicSimulation(true);
	EXPECT_TRUE(world.enabled);
	IPhysicsWorldSeam::SetInstance(nullptr);

	TestBox* box = Place("g_box", 1, 2, 3);
	// The handle begins with a real object, so a look-up that simply left it untouched would be
	// noticed.
	KelmObject handle(box);
	KelmSceneApi::GetObject(handle, "g_none");
	EXPECT_FALSE(handle.IsValid()) << "a look-up that finds nothing empties the handle";
	KelmSceneApi::GetObject(handle, "g_box");
	EXPECT_EQ(handle.get(), box);
	// The current player can be a plain box, which gives GetPlayer and the player's attribute
	// object something definite to return.
	scene->SetCurrentPlayer(box);
	KelmObject player;
	KelmSceneApi::GetPlayer(player);
	EXPECT_EQ(player.get(), box);
	// Holds the box at first, so the name "walker" proves that the handle was given the new
	// character.
	KelmObject made(box);
	KelmSceneApi::CreateCharacter(made, "walker", KelmScripting::KelmAssetObject(), "", false, 0.5f, 0.f, 1.f);
	ASSERT_TRUE(made.IsValid());
	EXPECT_EQ(made.get()->GetIdentifier(), "walker");
	// The handle still holds the walker from the call before, so a creation that fails has to
	// empty it actively.
	KelmSceneApi::CreateMeshPhysicsObject(made, "mesh", KelmScripting::KelmAssetObject(), 1, 1, 1, true, "");
	EXPECT_FALSE(made.IsValid()) << "no usable mesh asset";

	// The one handle is passed from call to call. Each result differs from the one before, so a
	// form that did nothing would fail its comparison.
	KelmAttributeObject fields(box);
	KelmSceneApi::GetAttributeObject(fields);
	// Both sides are compared as IAttributeFields pointers, because the address of that base may
	// differ from the address of the whole object.
	EXPECT_EQ(fields.get(), static_cast<IAttributeFields*>(scene.get()));
	KelmSceneApi::GetAttributeObjectSunLight(fields);
	EXPECT_EQ(fields.get(), static_cast<IAttributeFields*>(scene->GetSunLight()));
	KelmSceneApi::GetAttributeObjectPlayer(fields);
	EXPECT_EQ(fields.get(), static_cast<IAttributeFields*>(box));
	KelmSceneApi::GetAttributeObjectSky(fields);
	EXPECT_EQ(fields.get(), static_cast<IAttributeFields*>(scene->GetCurrentSky()));
	KelmSceneApi::GetAttributeObjectOcean(fields);
	EXPECT_EQ(fields.get(), static_cast<IAttributeFields*>(COceanManager::GetInstance()));
	// Dropped before TearDown, so that the scene does not go on naming a box as its player while
	// the boxes are released.
	scene->SetCurrentPlayer(nullptr);
}
