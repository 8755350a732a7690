// KelmWorld, KelmDataProvider and KelmSelection run from scripts of a real
// runtime state: empty and stale provider handles, the world record's entries,
// selection groups holding a control, and states on threads of their own.
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "database/attribute/DataProviderManager.h"
#include "database/sql/ICDBManager.h"
#include "io/KelmFile.h"
#include "scene/ISceneTerrain.h"
#include "scene/graph/ObjectEvents.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/SelectionManager.h"
#include "terrain/GlobalTerrain.h"
#include "tests/KelmScriptBindings/ScriptApiTestState.h"
#include "tests/scriptapi/scene/SceneScriptTestObjects.h"

#include <filesystem>
#include <thread>

using namespace KelmEngine;
using namespace SceneScriptTest;

namespace
{
// A selectable item that is its own attribute object. It keeps the last highlight style it was
// given, so -1 means that the selection manager has not called it yet.
class TestControl : public IAttributeFields, public ISelectableControl
{
public:
	IObject* GetSelectableObject() override { return this; }
	void SetHighlightStyle(int style) override { highlight = style; }
	int highlight = -1;
};

class KelmWorldScriptTest : public ScriptApiTest::ScriptTest
{
protected:
	void SetUp() override
	{
		KelmScripting::RegisterSceneScriptApi();
		ScriptTest::SetUp();
	}
	void TearDown() override
	{
		ScriptTest::TearDown();
		// These managers are singletons that outlive the fixture, so groups, the open provider and
		// the database manager are emptied here. Otherwise the next test would start with this
		// one's selection or database.
		CSelectionManager::GetSingleton()->ClearGroup(-1);
		CDataProviderManager::GetSingleton()->SetAttributeProvider("");
		CDataProviderManager::GetSingleton()->Cleanup();
		KelmInfoCenter::CICDBManager::Finalize();
	}
	void Check(const std::string& code) { EXPECT_EQ(Run(code), "") << code; }
};
} // namespace

TEST_F(KelmWorldScriptTest, EmptyAndDroppedProviderHandlesAreNeutral)
{
	// The Lua function is local to its chunk, so its text is put in front of each script that
	// needs it. It fixes the answers of a handle with no provider: -1 for counts and ids, the
	// caller's own default from GetAttribute, false from writes. SetTableName comes last and must
	// merely not raise an error.
	const char* neutral = R"LUA(
local function neutral(p)
    assert(not p:IsValid() and p:GetNPCCount() == -1 and p:GetNPCIDByName("a") == -1)
    assert(not p:DoesAttributeExists("a") and p:GetAttribute("a", 5) == 5 and p:GetAttribute("a", "d") == "d")
    assert(not p:UpdateAttribute("a", 1) and not p:InsertAttribute("a", true) and not p:DeleteAttribute("a"))
    assert(not p:ExecSQL("create table t(x)") and p:GetTableName() == "")
    p:SetTableName("Other")
end
)LUA";
	Check(std::string(neutral) + "neutral(KelmWorld.KelmDataProvider())");
	const std::string db = dir + "/stale.db";
	// The handle p is a Lua global, so the separate scripts below still see it after the provider
	// is gone.
	Check("KelmWorld.SetAttributeProvider('" + db + "'); p = KelmWorld.GetAttributeProvider(); p:SetTableName('T'); assert(p:UpdateAttribute('n', 1.5))");
	// A number is stored as text with six decimals, which a string default brings back
	// unconverted: 1.5 reads as '1.500000'.
	Check("assert(p:GetAttribute('n', 'x') == '1.500000' and not p:ExecSQL(nil))");
	// The manager drops its provider (shutdown): the handle no longer reaches it.
	CDataProviderManager::GetSingleton()->Cleanup();
	Check(std::string(neutral) + "neutral(p)");
	// Asking again opens a usable handle, but the old one stays dead: p is not tied to whichever
	// provider is current.
	Check("q = KelmWorld.GetAttributeProvider(); assert(q:IsValid() and not p:IsValid())");
}

TEST_F(KelmWorldScriptTest, WorldRecordSandboxAndFixedAnswers)
{
	CWorldInfo& info = CWorldInfo::GetSingleton();
	// Taken from the record itself, so the test depends on no particular default names.
	const std::string name = info.GetWorldName(), directory = info.GetWorldDirectory();
	EXPECT_EQ(Get<std::string>("KelmWorld.GetWorldName()"), name);
	EXPECT_EQ(Get<std::string>("KelmWorld.GetWorldDirectory()"), directory);
	// The loop sets "box" again before each value that is not a string, so the nil read afterwards
	// comes from that value clearing the sandbox and not from the previous round.
	Check(R"LUA(
KelmWorld.SetScriptSandBox("box")
assert(KelmWorld.GetScriptSandBox() == "box")
for _, other in ipairs({5, true, {}}) do
    KelmWorld.SetScriptSandBox("box")
    KelmWorld.SetScriptSandBox(other)
    assert(KelmWorld.GetScriptSandBox() == nil, tostring(other))
end
KelmWorld.SetScriptSandBox(nil)
assert(KelmWorld.GetScriptSandBox() == nil)
assert(KelmWorld.GetStringbyID(1) == "" and KelmWorld.InsertString("a", "b") == 0 and KelmWorld.GetServerState() == 0)
assert(KelmWorld.SendTerrainUpdate("a", 1, 2, 3, 4, 5) == true)
KelmWorld.DeleteWorld("worlds/none"); KelmWorld.SetServerState(3); KelmWorld.SetNpcDB("npc.db")
-- no scene: the switch has nowhere to live
KelmWorld.SetEnablePathEncoding(true)
assert(KelmWorld.GetEnablePathEncoding() == false)
)LUA");
	// The scene's terrain keeps the path-encoding switch.
	KelmTerrain::RegisterTerrainLayer();
	ref_ptr<CSceneObject> scene(new CSceneObject());
	IScene::SetInstance(scene.get());
	Check("KelmWorld.SetEnablePathEncoding(true); assert(KelmWorld.GetEnablePathEncoding())");
	EXPECT_TRUE(scene->GetGlobalTerrain().IsPathEncodingEnabled());
	Check("KelmWorld.SetEnablePathEncoding(false); assert(not KelmWorld.GetEnablePathEncoding())");
	// The instance is cleared before the scene is cleaned up and released, so nothing can reach a
	// half-destroyed scene through IScene.
	IScene::SetInstance(nullptr);
	scene->Cleanup();
	scene.reset();
	// Leaves no terrain factory behind for later tests.
	ISceneTerrain::SetFactory(nullptr);
}

TEST_F(KelmWorldScriptTest, SelectionGroupsGiveNoHandleForControlsAndIgnoreBadItems)
{
	ref_ptr<TestControl> control(new TestControl());
	ref_ptr<TestBox> box(new TestBox("g_sel", 2));
	CSelectionManager* manager = CSelectionManager::GetSingleton();
	manager->SetMaxItemNumberInGroup(3, 4);
	// The order of adding sets the index: the control becomes item 0 of group 3 and the box item
	// 1, which the script below relies on.
	manager->AddObject(control.get(), 3);
	manager->AddObject(box.get(), 3);
	EXPECT_EQ(control->highlight, 1);
	// A control counts as an item but has no scene object, so its index gives an invalid handle,
	// as do an index past the end, a negative index and a group out of range. Adding or removing
	// an invalid handle must leave the count at 2.
	Check(R"LUA(
assert(KelmSelection.GetItemNumInGroup(3) == 2 and KelmSelection.GetMaxItemNumberInGroup(3) == 4)
assert(not KelmSelection.GetObject(3, 0):IsValid(), "a control's index")
assert(KelmSelection.GetObject(3, 1):GetName() == "g_sel")
for _, at in ipairs({{3, 2}, {3, -1}, {31, 0}, {-1, 0}, {1000, 0}}) do
    assert(not KelmSelection.GetObject(at[1], at[2]):IsValid())
end
KelmSelection.AddObject(KelmScene.KelmObject(), 3)
KelmSelection.RemoveObject(KelmScene.KelmObject())
assert(KelmSelection.GetItemNumInGroup(3) == 2 and KelmSelection.GetItemNumInGroup(77) == 0)
assert(not KelmSelection.AddUIObject("no_such", 3) and not KelmSelection.AddUIObject(nil, 3) and not KelmSelection.RemoveUIObject(nil))
KelmSelection.SelectGroup(3, true)
)LUA");
	EXPECT_TRUE(manager->GetGroup(3)->m_bSelected);
	// A control that died leaves an entry that is still no object.
	control.reset();
	Check("assert(not KelmSelection.GetObject(3, 0):IsValid()); KelmSelection.ClearGroup(-1); assert(KelmSelection.GetItemNumInGroup(3) == 0)");
	// A group of the wrong type raises a script error, unlike a number out of range, which just
	// gives an invalid handle.
	const std::string error = Run("KelmSelection.GetObject('a', 0)");
	EXPECT_NE(error, "");
}

TEST_F(KelmWorldScriptTest, OnlyNewWorldsRunOffTheMainThread)
{
	// The handle is made here on the main thread, so the error expected from p:IsValid() below
	// comes from the method and not from creating the handle.
	ASSERT_EQ(Run("p = KelmWorld.KelmDataProvider()"), "");
	struct Case
	{
		std::string code;
		std::string error; // "" when the entry runs
	};
	const std::vector<Case> cases = {
		{"KelmWorld.GetWorldName()", "KelmWorld.GetWorldName: main thread only"},
		{"KelmWorld.GetAttributeProvider()", "KelmWorld.GetAttributeProvider: main thread only"},
		{"p:IsValid()", "KelmDataProvider.IsValid: main thread only"},
		{"KelmWorld.SetScriptSandBox('x')", "KelmWorld.SetScriptSandBox: main thread only"},
		{"KelmSelection.GetItemNumInGroup(1)", "KelmSelection.GetItemNumInGroup: main thread only"},
		{"KelmSelection.AddUIObject('b', 1)", "KelmSelection.AddUIObject: main thread only"},
		{"assert(KelmWorld.NewEmptyWorld('" + dir + "/threaded', 10, 2) == '" + dir + "/threaded/worldconfig.txt')", ""},
		{"assert(KelmWorld.NewWorld('" + dir + "/copied', '') == '" + dir + "/copied/worldconfig.txt')", ""},
	};
	std::vector<std::string> errors;
	// The worker just collects the error texts. They are compared after the join, so the vector
	// and the script state are never used by two threads at once.
	std::thread worker([&] {
		for (const Case& c : cases)
			errors.push_back(Run(c.code));
	});
	worker.join();
	// The loop below indexes both lists together, so their sizes must match first.
	ASSERT_EQ(errors.size(), cases.size());
	for (size_t i = 0; i < cases.size(); ++i)
	{
		if (cases[i].error.empty())
			EXPECT_EQ(errors[i], "") << cases[i].code;
		else
			EXPECT_NE(errors[i].find(cases[i].error), std::string::npos) << cases[i].code << ": " << errors[i];
	}
	// The returned path alone would not prove that anything was written, so the height map made on
	// the worker thread is looked for on disk.
	EXPECT_TRUE(std::filesystem::exists(dir + "/copied/flat.raw"));
}
