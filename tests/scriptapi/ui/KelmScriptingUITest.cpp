// KelmUI and KelmUI.KelmUIObject from Lua in a real runtime state, over real controls: creating
// and finding controls, handles that outlive their control, positions and life times, the tree
// (refusing loops), event script texts that come back byte for byte, the root that cannot be
// destroyed, text of edit boxes and layouts saved only where scripts may write.
#include "scriptapi/ui/KelmScriptingPainter.h"
#include "scriptapi/ui/KelmScriptingUI.h"

#include "KelmScriptBindings/luabind/luabind.hpp"
#include "tests/KelmScriptBindings/ScriptApiTestState.h"
#include "tests/painter/PainterTestSupport.h"

#include "core/ObjectManager.h"
#include "gui/GUIPosition.h"
#include "gui/GUIRoot.h"
#include "scene/object/BaseObject.h"
#include "scriptapi/scene/KelmScriptingObject.h"
#include "assets/world/KelmWorldAsset.h"
#include "gui/GUIListBox.h"
#include "gui/GUIScrollBar.h"
#include "gui/GUIVirtualInput.h"
#include "gui/resource/GUIResource.h"
#include "painter/GUIElements.h"
#include <tuple>
#include "io/FileServices.h"
#include "io/FileUtils.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	// Fixture for the whole suite: Run executes a Lua chunk and every test takes an empty result
	// as success, while Get and Str evaluate one Lua expression. The root control is a singleton
	// that outlives a single Lua state, so TearDown deletes it after the base fixture is done.
	// Without that, controls named 'b' or 'c', names that many tests reuse, could still be found
	// by the next test.
	class KelmUIScriptTest : public ScriptApiTest::ScriptTest
	{
	protected:
		void SetUp() override
		{
			KelmScripting::RegisterUiScriptApi();
			ScriptApiTest::ScriptTest::SetUp();
			// Gives the root a size of 800 by 600 before any script creates or attaches a control.
			CGUIRoot::GetInstance()->UpdateViewport(0, 0, 800, 600, true);
		}
		void TearDown() override
		{
			ScriptApiTest::ScriptTest::TearDown();
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}
		// Tests often join several values with '..' in Lua, so that one string comparison covers
		// them all.
		std::string Str(const std::string& expression) { return Get<std::string>(expression); }
	};
}

TEST_F(KelmUIScriptTest, CreateFindAndTypes)
{
	ScriptApiTest::LogCapture log;
	// An unsupported type is no Lua error: the chunk runs through, the caller gets an invalid
	// handle, and the log holds the reason.
	ASSERT_EQ(Run("bad = KelmUI.CreateUIObject('label', 'l', '_lt', 0, 0, 10, 10)"), "");
	EXPECT_FALSE(Get<bool>("bad:IsValid()"));
	EXPECT_TRUE(log.Contains("warning: type label is not supported\n"));
	// the input-method edit box answers the edit box's type
	struct Case { const char* type; const char* answer; };
	// 'imeeditbox' is the one row whose answer differs from the type asked for, so a script cannot
	// tell the two edit boxes apart by type.
	for (const Case& k : {Case{"button", "button"}, Case{"editbox", "editbox"}, Case{"imeeditbox", "editbox"}, Case{"scrollbar", "scrollbar"},
			 Case{"container", "container"}, Case{"text", "text"}, Case{"listbox", "listbox"}, Case{"slider", "slider"}})
	{
		const std::string type = k.type;
		ASSERT_EQ(Run("c = KelmUI.CreateUIObject('" + type + "', 'n_" + type + "', '_lt', 10, 20, 300, 40)"), "") << type;
		EXPECT_EQ(Str("c.type"), k.answer);
		EXPECT_TRUE(Get<bool>(std::string("KelmUI.GetUIObject('n_") + type + "'):IsValid()")) << "found before it has a parent";
		// The lookup takes a number as well as a name: here the id read from the handle leads back
		// to the same control.
		EXPECT_TRUE(Get<bool>("KelmUI.GetUIObject(c.id).id == c.id"));
	}
	// An argument that is neither a name nor an id, such as a table or nil, gives an invalid
	// handle and raises nothing, so scripts can chain IsValid directly.
	EXPECT_FALSE(Get<bool>("KelmUI.GetUIObject({}):IsValid()"));
	EXPECT_FALSE(Get<bool>("KelmUI.GetUIObject(nil):IsValid()"));
	EXPECT_FALSE(Get<bool>("KelmUI.KelmUIObject():IsValid()"));
	EXPECT_EQ(Str("KelmUI.GetUIObject('root').type"), "root");
	ASSERT_EQ(Run("mx, my = KelmUI.GetMousePosition()"), "");
	// The test does not fix where the mouse is, so it only checks that two numbers come back.
	EXPECT_EQ(Str("type(mx) .. type(my)"), "numbernumber");
	EXPECT_EQ(Str("KelmUI.GetCursorFile()"), "");
	EXPECT_FALSE(Get<bool>("KelmUI.GetIMEOpenStatus()"));
	EXPECT_FALSE(Get<bool>("KelmUI.SetHighlightParam('no such highlight', 'speed', '1')"));
}

TEST_F(KelmUIScriptTest, PositionsLifeTimesAndDeadHandles)
{
	ASSERT_EQ(Run("b = KelmUI.CreateUIObject('button', 'b', '_lt', 10, 20, 300, 40); b:AttachToRoot()"), "");
	// The position string is x, y, width and height separated by spaces, the same numbers that
	// CreateUIObject was given after the alignment.
	EXPECT_EQ(Str("b.position"), "10 20 300 40");
	ASSERT_EQ(Run("b.position = '1 2 3'"), "");
	EXPECT_EQ(Str("b.position"), "10 20 300 40") << "three numbers change nothing";
	// The method and the property write the same state. After '5 6 70 80' the single fields read x
	// 5, y 6, width 70 and height 80.
	ASSERT_EQ(Run("b:SetPosition('5 6 70 80')"), "");
	EXPECT_EQ(Str("b.x .. ',' .. b.y .. ',' .. b.width .. ',' .. b.height"), "5,6,70,80");
	ASSERT_EQ(Run("b.lifetime = 3"), "");
	EXPECT_EQ(Get<int>("b.lifetime"), 3);
	// A negative life time is not kept as written: -5 reads back as -1, which is also what a dead
	// handle answers further down.
	ASSERT_EQ(Run("b.lifetime = -5"), "");
	EXPECT_EQ(Get<int>("b.lifetime"), -1);
	// The expression is true only for a valid parent that is not the root, so both the root and no
	// parent at all satisfy this check.
	EXPECT_FALSE(Get<bool>("b.parent:IsValid() and b.parent.type ~= 'root'"));

	// Lua assignment copies the reference, so 'copy' and 'b' are one and the same handle object.
	// It has to notice by itself that its control is gone.
	ASSERT_EQ(Run("copy = b; KelmUI.DestroyUIObject(b)"), "");
	EXPECT_FALSE(Get<bool>("copy:IsValid()"));
	// The two bars are the separators, so "||" means that all three properties read as empty
	// strings.
	EXPECT_EQ(Str("copy.name .. '|' .. copy.type .. '|' .. copy.text"), "||");
	EXPECT_EQ(Get<int>("copy.id"), -1);
	EXPECT_EQ(Get<int>("copy.lifetime"), -1);
	// Writes and method calls on a dead handle, even adding it as its own child, have to end
	// quietly. Only the absence of a Lua error is checked, since no control is left to look at.
	EXPECT_EQ(Run("copy.name = 'x'; copy.onclick = 'a.lua'; copy:AddChild(copy); copy:ActivateScript('onclick')"), "");
}

TEST_F(KelmUIScriptTest, TreeRefusesLoopsAndFindsChildren)
{
	// With b inside a, a:AddChild(a) is the direct loop and b:AddChild(a) the loop through a
	// descendant. Either would leave a tree that a recursive walk never gets out of. Both are
	// refused without a Lua error.
	ASSERT_EQ(Run("a = KelmUI.CreateUIObject('container', 'a', '_lt', 0, 0, 200, 200); a:AttachToRoot()\n"
		"b = KelmUI.CreateUIObject('container', 'b', '_lt', 0, 0, 100, 100); a:AddChild(b)\n"
		"a:AddChild(a); b:AddChild(a)"), "");
	EXPECT_EQ(Str("a.parent.type"), "root") << "a control never becomes its own or its descendant's child";
	EXPECT_EQ(Str("b.parent.name"), "a");
	EXPECT_EQ(Get<int>("a:GetChildCount()"), 1);
	EXPECT_EQ(Str("a:GetChild('b').name"), "b");
	// The single child has index 0, so -1 and 1 are the nearest indices outside the range. The
	// 'or' makes the check fail if either one gives a valid handle.
	EXPECT_FALSE(Get<bool>("a:GetChildAt(-1):IsValid() or a:GetChildAt(1):IsValid()"));
	ASSERT_EQ(Run("t = KelmUI.CreateUIObject('text', 't', '_lt', 0, 0, 10, 10)"), "");
	// Even on a text control the child lookup returns a handle that can be asked IsValid, not nil.
	EXPECT_FALSE(Get<bool>("t:GetChild('x'):IsValid()"));
	// Assigning parent moves b out of a. An empty handle does not detach the control or leave it
	// where it was.
	ASSERT_EQ(Run("b.parent = KelmUI.KelmUIObject()"), "");
	EXPECT_EQ(Str("b.parent.type"), "root") << "an invalid parent means the root";
	// a frame of input after the whole tree walk still works
	CGUIRoot::GetInstance()->HandleUserInput();
}

TEST_F(KelmUIScriptTest, TheRootIsNotDestroyedByIdOrHandle)
{
	// Tries the three ways to name the root: id 0, a handle and the name. Each is ignored without
	// a Lua error.
	ASSERT_EQ(Run("KelmUI.Destroy(0); KelmUI.DestroyUIObject(KelmUI.GetUIObject('root')); KelmUI.Destroy('root')"), "");
	CGUIRoot* root = CGUIRoot::GetInstance();
	ASSERT_NE(root->GetMouse(), nullptr);
	// Queues a real mouse move, so that the next HandleUserInput has to go through the root's own
	// mouse device and does not return early for lack of input.
	root->GetMouse()->PushMouseEvent(std::make_shared<DeviceMouseMoveEvent>(5, 5));
	EXPECT_EQ(root->HandleUserInput(), 0) << "the root and its devices are still there";
	EXPECT_TRUE(Get<bool>("KelmUI.GetUIObject(0):IsValid()"));
	// The counter-check: Destroy with an id does work on an ordinary control, so the refusals
	// above belong to the root alone.
	ASSERT_EQ(Run("c = KelmUI.CreateUIObject('button', 'gone', '_lt', 0, 0, 10, 10); c:AttachToRoot(); KelmUI.Destroy(c.id)"), "");
	EXPECT_FALSE(Get<bool>("c:IsValid()"));
}

TEST_F(KelmUIScriptTest, EventScriptsComeBackByteForByte)
{
	struct Case { const char* lua; const char* expected; };
	// The escapes in the fifth row are undone twice, by C++ and then by Lua: the script text ends
	// up holding a backslash, a real newline and ']]'. These are the characters that quoting or
	// long brackets would damage. The last rows show that nil and a number both clear the script.
	const Case cases[] = {
		{"'ui.lua;x=1'", "ui.lua;x=1"},
		{"'ui.lua'", "ui.lua"},
		{"';x=1'", ";x=1"},
		{"'f.lua;a=1;b=2'", "f.lua;a=1;b=2"},
		{"'f.lua;s=\"q\\\\\\n]]\"'", "f.lua;s=\"q\\\n]]\""},
		{"''", ""},
		{"nil", ""},
		{"5", ""},
	};
	ASSERT_EQ(Run("b = KelmUI.CreateUIObject('button', 'b', '_lt', 0, 0, 10, 10); b:AttachToRoot()"), "");
	for (const Case& k : cases)
	{
		// Writes 'old.lua' first, so that an empty result proves the setter cleared the script.
		// Without it, a setter that ignored nil or 5 would pass as well.
		ASSERT_EQ(Run(std::string("b.onclick = 'old.lua'; b.onclick = ") + k.lua), "") << k.lua;
		EXPECT_EQ(Str("b.onclick"), k.expected) << k.lua;
	}
	// firing by name queues the script once; "onchange" fires the modify script
	ASSERT_EQ(Run("b.onclick = 'ui.lua;OnOk()'; b.onmodify = 'm.lua;M()'; b:ActivateScript('onclick'); b:ActivateScript('onchange')"), "");
	// ActivateScript runs nothing here; it appends to the root's pending list in call order. The
	// stored text is split at the semicolon, so 'ui.lua;OnOk()' becomes file "ui.lua" and code
	// "OnOk()".
	PendingScriptList& scripts = CGUIRoot::GetInstance()->GetScripts();
	ASSERT_EQ(scripts.size(), 2u);
	EXPECT_EQ(scripts[0].file, "ui.lua");
	EXPECT_EQ(scripts[0].code, "OnOk()");
	EXPECT_EQ(scripts[1].code, "M()");
	// Emptied so that the check for an empty list below speaks only of the two calls that follow.
	scripts.clear();
	ScriptApiTest::LogCapture log;
	// Event names are case-sensitive: 'OnClick' is unknown and logs a warning. 'onload' is a known
	// event for which b has no script, so it neither queues nor logs anything.
	ASSERT_EQ(Run("b:ActivateScript('OnClick'); b:ActivateScript('onload')"), "");
	EXPECT_TRUE(scripts.empty());
	EXPECT_TRUE(log.Contains("warning: OnClick of b of type button is not a valid event type.\n"));
	EXPECT_FALSE(log.Contains("onload"));
}

TEST_F(KelmUIScriptTest, TextOfEditBoxesAndLists)
{
	// The Lua escapes are decimal UTF-8 bytes: 195 169 is C3 A9 (é) and 228 184 173 is E4 B8 AD
	// (中).
	ASSERT_EQ(Run("e = KelmUI.CreateUIObject('editbox', 'e', '_lt', 0, 0, 100, 20); e:AttachToRoot()\n"
		"e.text = 'h\\195\\169llo \\228\\184\\173'"), "");
	EXPECT_EQ(Str("e.text"), "h\xC3\xA9llo \xE4\xB8\xAD");
	// The size counts characters, not bytes: h, é, l, l, o, the space and 中 make 7, while the
	// UTF-8 text is 10 bytes long.
	EXPECT_EQ(Get<int>("e:GetTextSize()"), 7);
	ASSERT_EQ(Run("e:SetCaretPosition(2); e.readonly = true"), "");
	EXPECT_EQ(Get<int>("e:GetCaretPosition()"), 2);
	EXPECT_TRUE(Get<bool>("e.readonly"));
	ASSERT_EQ(Run("s = KelmUI.CreateUIObject('slider', 's', '_lt', 0, 0, 100, 20); s.value = 50"), "");
	EXPECT_EQ(Get<int>("s.value"), 50);
	ScriptApiTest::LogCapture log;
	// Reading a property that the type does not have gives the empty string plus a warning, not a
	// Lua error.
	EXPECT_EQ(Str("s.text"), "");
	EXPECT_TRUE(log.Contains("warning: s of type slider does not support property text.\n"));
}

namespace
{
	// Wraps the current file services and changes one answer, the sandbox mode. Paths stay those
	// of the wrapped services, so a refusal in the test comes from the mode and not from another
	// folder. The wrapped object is not owned and has to outlive this one.
	class Sandbox : public IFileAppServices
	{
	public:
		explicit Sandbox(IFileAppServices* inner) : m_inner(inner) {}
		std::string GetModuleDir() override { return m_inner->GetModuleDir(); }
		bool IsSandboxMode() override { return true; }
		// Passed on, so that singletons registered during the test are released by the real
		// services and do not depend on this short-lived object.
		void AddToSingletonReleasePool(CRefCounted* object) override { m_inner->AddToSingletonReleasePool(object); }

	private:
		IFileAppServices* m_inner;
	};
}

TEST_F(KelmUIScriptTest, LayoutsAreSavedOnlyWhereScriptsMayWrite)
{
	IFileAppServices* old = GetFileAppServices();
	Sandbox sandbox(old);
	// The global services pointer now refers to a local object, so the old pointer has to be put
	// back before the test returns.
	SetFileAppServices(&sandbox);
	ScriptApiTest::LogCapture log;
	ASSERT_EQ(Run("b = KelmUI.CreateUIObject('button', 'b', '_lt', 0, 0, 10, 10); b:AttachToRoot()"), "");
	// Two ways out of the writable folder are refused: an absolute path, and a relative one that
	// climbs with '..'.
	EXPECT_FALSE(Get<bool>("KelmUI.SaveLayout('/etc/kelm_layout.lua')"));
	EXPECT_FALSE(Get<bool>("KelmUI.SaveLayout('../../outside_layout.lua')"));
	EXPECT_TRUE(log.Contains("Can't open output file for saving layout.\n"));
	// a script under the writable folder is one the next start would run as the application's
	// code: a sandboxed script saves its layout under another name there
	const std::string script = "kelm_layout_" + std::to_string(::getpid()) + ".lua";
	EXPECT_FALSE(Get<bool>("KelmUI.SaveLayout('" + script + "')"));
	EXPECT_TRUE(log.Contains("which the next start would read as the application's own code or start file"));
	// The refusal comes before the file is opened for writing, so not even an empty file may be
	// left behind.
	EXPECT_FALSE(std::filesystem::exists(CFileUtils::GetWritableFullPathForFilename(script)));
	// The process id keeps test processes running side by side from writing to the same file.
	// Compared with the refused name, only the extension differs.
	const std::string name = "kelm_layout_" + std::to_string(::getpid()) + ".txt";
	EXPECT_TRUE(Get<bool>("KelmUI.SaveLayout('" + name + "')")) << "a name under the writable folder";
	SetFileAppServices(old);
	const std::string written = CFileUtils::GetWritableFullPathForFilename(name);
	// Read in binary mode, so that the comparison with ToScript sees the bytes as written. Nothing
	// changes the layout between saving and comparing.
	std::ifstream in(written, std::ios::binary);
	const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	EXPECT_EQ(text, Str("KelmUI.ToScript()"));
	std::remove(written.c_str());

	// a layout whose bytes do not reach the disk (a link to a full device): its failure is one
	// line of its own, as the failure to open is
	const std::string full = CFileUtils::GetWritableFullPathForFilename("kelm_full_layout_" + std::to_string(::getpid()) + ".lua");
	// On Linux /dev/full opens normally but fails each write with "no space left", so the error
	// appears only once bytes are written out. The ordinary services are back by now, so the .lua
	// name does not trip the sandbox rule first. Where the link cannot be made, this part is
	// skipped.
	if (::symlink("/dev/full", full.c_str()) == 0)
	{
		ScriptApiTest::LogCapture writeLog;
		EXPECT_FALSE(Get<bool>("KelmUI.SaveLayout('" + full + "')"));
		EXPECT_TRUE(writeLog.Contains("Writing current layout to file failed.\n")) << writeLog.Text();
		// Removes the link itself; the device it points to is untouched.
		std::remove(full.c_str());
	}
}

TEST_F(KelmUIScriptTest, FontAndTextureHandlesFollowTheirControl)
{
	ASSERT_EQ(Run("b = KelmUI.CreateUIObject('button', 'b', '_lt', 0, 0, 10, 10); b:AttachToRoot()\n"
		"f = b:GetFont(0); t = b:GetTexture(nil)"), "");
	ASSERT_TRUE(Get<bool>("f:IsValid() and t:IsValid()"));
	// The first colour sets alpha to 128 with its fourth number; the second has three numbers and
	// shows which parts a shorter string overwrites.
	ASSERT_EQ(Run("f.color = '10 20 30 128'; f.color = '1 2 3'"), "");
	EXPECT_EQ(Str("f.color"), "1 2 3");
	EXPECT_EQ(Get<int>("f.transparency"), 128) << "three numbers keep the font's alpha";
	// With two numbers the missing blue becomes 255 and so does alpha: the 128 from before is
	// lost, unlike with three numbers.
	ASSERT_EQ(Run("f.color = '10 20'"), "");
	EXPECT_EQ(Str("f.color .. ' ' .. f.transparency"), "10 20 255 255");
	// 300 is 256 + 44, and only the low byte is stored.
	ASSERT_EQ(Run("t.transparency = 300"), "");
	EXPECT_EQ(Get<int>("t.transparency"), 44) << "the low 8 bits";
	ASSERT_EQ(Run("t.color = '1 2 3'"), "");
	EXPECT_EQ(Get<int>("t.transparency"), 255) << "a texture colour is replaced whole";
	// A rectangle needs four numbers. The second write has three and is dropped whole, so the
	// first value stays.
	ASSERT_EQ(Run("t.rect = '0 0 32 16'; t.rect = '1 2 3'"), "");
	EXPECT_EQ(Str("t.rect"), "0 0 32 16");
	ASSERT_EQ(Run("t.texture = 'unknown(n).png'"), "");
	EXPECT_EQ(Str("t.texture"), "") << "(n) looks up known textures only";
	ScriptApiTest::LogCapture log;
	// The ':' suffix for nine tiles is understood by a control's background property, but on a
	// single texture handle it only logs this message.
	ASSERT_EQ(Run("t.texture = 'skin.png:4 4 4 4'"), "");
	EXPECT_TRUE(log.Contains("with 9 tile \":\" is not supported yet."));

	// a handle after its control is gone reads nothing and writes nowhere
	ASSERT_EQ(Run("KelmUI.DestroyUIObject(b); f.format = 5; t.color = '1 1 1'"), "");
	EXPECT_FALSE(Get<bool>("f:IsValid() or t:IsValid()"));
	EXPECT_EQ(Str("f.color .. '|' .. t.rect .. '|' .. f.font"), "||");
	// One sum covers three properties: each of them has to be 0 on a dead handle.
	EXPECT_EQ(Get<int>("f.transparency + f.format + t.transparency"), 0);
	EXPECT_FALSE(Get<bool>("KelmUI.KelmUIObject():GetFont(0):IsValid()"));
}

TEST_F(KelmUIScriptTest, AppearanceTransformsColoursAndExtraElements)
{
	ASSERT_EQ(Run("b = KelmUI.CreateUIObject('button', 'b', '_lt', 0, 0, 10, 10); b:AttachToRoot()\n"
		"b.scalingx = 2; b.translationy = 5; b.rotation = 0.5; b.spacing = 3; b.shadow = true; b.colormask = '#ffffff80'"), "");
	// Only scalingx and translationy were written, so the 1 and the 0 between them are the
	// defaults of the other axis.
	EXPECT_EQ(Str("b.scalingx .. ' ' .. b.scalingy .. ' ' .. b.translationx .. ' ' .. b.translationy"), "2 1 0 5");
	EXPECT_EQ(Get<int>("b.spacing"), 3);
	EXPECT_TRUE(Get<bool>("b.shadow"));
	// In '#ffffff80' the last pair is alpha: hex 80 is 128, and it comes last in the string read
	// back too.
	EXPECT_EQ(Str("b.colormask"), "255 255 255 128");
	ASSERT_EQ(Run("b.color = '10 20 30'"), "");
	EXPECT_EQ(Str("b.color"), "10 20 30");

	// a texture handle keeps naming its element while more elements are added
	ref_ptr<CKelmWorldAsset> world(new CKelmWorldAsset());
	// After 'extra1' the loop adds 39 more elements to the same control. A handle that kept an
	// address into a growing container would point to old storage by then, so 'first' has to find
	// its element anew.
	ASSERT_EQ(Run("first = b:CreateTexture('extra1', 'a.png;0 0 8 4')\n"
		"for i = 2, 40 do b:CreateTexture('extra' .. i, 'b.png') end\n"
		"f = b:CreateFont('label_font', 'no such font')"), "");
	EXPECT_EQ(Str("first.rect"), "0 0 8 4");
	EXPECT_EQ(Str("b:GetTexture('extra1').rect"), "0 0 8 4");
	// An unknown font name still creates the element: the handle is valid, its font reads as empty
	// and its colour is black.
	EXPECT_TRUE(Get<bool>("f:IsValid() and f.font == '' and f.color == '0 0 0'"));
	ASSERT_EQ(Run("t = KelmUI.CreateUIObject('text', 't', '_lt', 0, 0, 10, 10); t.fastrender = true"), "");
	EXPECT_FALSE(Get<bool>("t.fastrender")) << "containers only";
}

TEST_F(KelmUIScriptTest, BackgroundsPlainAndNineTiles)
{
	ref_ptr<CKelmWorldAsset> world(new CKelmWorldAsset());
	// After C++ and Lua have undone their escapes the path holds one backslash. It is stored as a
	// forward slash, and that is how it reads back.
	ASSERT_EQ(Run("c = KelmUI.CreateUIObject('container', 'c', '_lt', 0, 0, 100, 100); c:AttachToRoot()\n"
		"c.background = 'Texture\\\\skin.png;4 8 16 32'"), "");
	EXPECT_EQ(Str("c.background"), "Texture/skin.png;4 8 16 32");
	// The part after the colon gives the four borders. A 30 by 30 image with borders of 10 is cut
	// into nine 10 by 10 pieces.
	ASSERT_EQ(Run("c.background = 'Texture/nine.png;0 0 30 30:10 10 10 10'"), "");
	CGUIBase* c = CGUIRoot::GetInstance()->GetUIObject(std::string("c"));
	ASSERT_NE(c, nullptr);
	CGUIResource* r = c->GetResource();
	EXPECT_EQ(r->GetLayerType(), 1);
	struct Piece { int index; tagRECT rect; };
	// Element 0 is the centre piece, not the top left one. Of the outer pieces, 1 is the top left
	// corner, 5 the right edge at middle height (x 20 to 30, y 10 to 20) and 8 the bottom right
	// corner.
	const Piece pieces[] = {{0, {10, 10, 20, 20}}, {1, {0, 0, 10, 10}}, {5, {20, 10, 30, 20}}, {8, {20, 20, 30, 30}}};
	for (const Piece& p : pieces)
	{
		const GUITextureElement* e = r->GetTextureElement(p.index);
		ASSERT_NE(e, nullptr) << p.index;
		// The rectangle type has no comparison of its own, so the edges are compared as tuples.
		EXPECT_EQ(std::make_tuple(e->rect.left, e->rect.top, e->rect.right, e->rect.bottom),
			std::make_tuple(p.rect.left, p.rect.top, p.rect.right, p.rect.bottom)) << p.index;
	}
	ScriptApiTest::LogCapture log;
	ASSERT_EQ(Run("s = KelmUI.CreateUIObject('scrollbar', 's', '_lt', 0, 0, 10, 10); s.background = 'a.png'"), "");
	EXPECT_TRUE(log.Contains("warning: s of type scrollbar does not support background image\n"));
}

TEST_F(KelmUIScriptTest, TextSettersTakeColoursAndRefuseOtherKinds)
{
	ScriptApiTest::LogCapture log;
	// A list box takes its text through AddTextItem. Writing the text property only logs, here
	// with "\r\n" at the end, so the expected string has to carry the same ending.
	ASSERT_EQ(Run("l = KelmUI.CreateUIObject('listbox', 'l', '_lt', 0, 0, 100, 60); l:AddTextItem('alpha'); l.text = 'x'"), "");
	EXPECT_TRUE(log.Contains("warning: listbox does not support property text\r\n"));
	ASSERT_EQ(Run("t = KelmUI.CreateUIObject('text', 't', '_lt', 0, 0, 100, 20); t.text = 'old'; t.text = 5"), "");
	EXPECT_EQ(Str("t.text"), "") << "a number sets the empty text";

	// a button's colour goes to font element 0 of pressed, highlight and normal, alpha kept
	ASSERT_EQ(Run("b = KelmUI.CreateUIObject('button', 'b', '_lt', 0, 0, 100, 20); b:SetText('ok', '1 0 0', '')"), "");
	EXPECT_EQ(Str("b.text"), "ok");
	CGUIResource* res = CGUIRoot::GetInstance()->GetUIObject(std::string("b"))->GetResource();
	ASSERT_NE(res, nullptr);
	// The colour reaches three states, but the control has to be left in the normal one.
	EXPECT_EQ(res->GetCurrentState(), GUIResourceState_Normal);
	for (GUIResourceState state : {GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Normal})
	{
		// Each state has its own font elements and GetFontElement reads those of the current
		// state, so the loop has to switch states. The mask drops alpha, which SetText does not
		// set.
		res->SetCurrentState(state);
		ASSERT_NE(res->GetFontElement(0), nullptr);
		const uint32_t c = static_cast<uint32_t>(res->GetFontElement(0)->color);
		EXPECT_EQ(c & 0xFFFFFF, 0xFF0000u) << state;
	}
	res->SetCurrentState(GUIResourceState_Disabled);
	EXPECT_NE(static_cast<uint32_t>(res->GetFontElement(0)->color) & 0xFFFFFF, 0xFF0000u) << "the disabled state keeps its colour";
	res->SetCurrentState(GUIResourceState_Normal);

	// two numbers: the warning, then red 1, green 0, blue 0 on the current state
	ASSERT_EQ(Run("e = KelmUI.CreateUIObject('editbox', 'e', '_lt', 0, 0, 100, 20); e:SetText('typed', '1 0')"), "");
	EXPECT_TRUE(log.Contains("warning: invalid SetText3 color field\r\n"));
	EXPECT_EQ(Str("e.text"), "typed");
	CGUIResource* editRes = CGUIRoot::GetInstance()->GetUIObject(std::string("e"))->GetResource();
	EXPECT_EQ(static_cast<uint32_t>(editRes->GetFontElement(0)->color) & 0xFFFFFF, 0xFF0000u);
	// Both text setters have to accept an empty handle without a Lua error.
	EXPECT_EQ(Run("dead = KelmUI.KelmUIObject(); dead:SetText('x', '1 1 1', ''); dead:SetTextAutoTranslate('x', 'c_S2T')"), "");
}

TEST_F(KelmUIScriptTest, AutoTranslationFollowsTheTranslatorName)
{
	// the locale file maps 中 to 钟 (after a tab) and 文 to 汶; a line without a value adds nothing
	const std::string path = CFileUtils::GetWritableFullPathForFilename("locale/c_simpl_to_trad.txt");
	// An output stream creates no folders, so 'locale' has to exist before the file is opened.
	CFileUtils::MakeDirectoryFromFilePath(path.c_str());
	{
		// The inner block closes the stream, so the whole table is on disk before the first
		// translation reads it.
		std::ofstream out(path, std::ios::binary);
		out << "\xE4\xB8\xAD\t\xE9\x92\x9F\n\xE6\x96\x87 \xE6\xB1\xB6\n\xE5\xAD\x97\n";
	}
	struct Case { const char* type; const char* translator; const char* shown; };
	// The input is a中文字. Names beginning with 'c_S2T' translate it, so the longer 'c_S2T_x' works
	// too, and 字 stays because its line has no value. 'c_other' sets the text untranslated. Plain
	// 'S2T' leaves 'before' on a text control, while an edit box takes the text as it is.
	const Case cases[] = {
		{"text", "c_S2T", "a\xE9\x92\x9F\xE6\xB1\xB6\xE5\xAD\x97"},
		{"button", "c_S2T_x", "a\xE9\x92\x9F\xE6\xB1\xB6\xE5\xAD\x97"},
		{"text", "c_other", "a\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"},
		{"text", "S2T", "before"},
		{"editbox", "S2T", "a\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97"},
	};
	for (const Case& k : cases)
	{
		// The result is copied to 'shown' before the control is destroyed, because a dead handle
		// reads as empty text. Destroying it frees the name 'c' for the next row.
		ASSERT_EQ(Run(std::string("c = KelmUI.CreateUIObject('") + k.type + "', 'c', '_lt', 0, 0, 100, 20); c.text = 'before'\n"
			"c:SetTextAutoTranslate('a\\228\\184\\173\\230\\150\\135\\229\\173\\151', '" + k.translator + "'); shown = c.text\n"
			"KelmUI.DestroyUIObject(c)"), "");
		EXPECT_EQ(Str("shown"), k.shown) << k.type << " " << k.translator;
	}
	std::remove(path.c_str());
}

TEST_F(KelmUIScriptTest, EditBoxQueriesOnEditBoxesAndOtherControls)
{
	ASSERT_EQ(Run("e = KelmUI.CreateUIObject('editbox', 'e', '_lt', 0, 0, 100, 20); e.text = 'hello'\n"
		"t = KelmUI.CreateUIObject('text', 't', '_lt', 0, 0, 100, 20)"), "");
	// The second argument is the fallback for controls that are not edit boxes. An edit box
	// answers 3 here and not the 9, whereas the text control below returns its 9.
	EXPECT_EQ(Get<int>("e:GetPriorWordPos(3, 9)"), 3) << "the line has no word steps: the position comes back";
	EXPECT_EQ(Get<int>("e:GetNextWordPos(2, 9)"), 2);
	EXPECT_EQ(Get<int>("e:GetFirstVisibleCharIndex()"), 0);
	// Text set from a script does not count as a modification.
	EXPECT_FALSE(Get<bool>("e.ismodified"));
	// The last two arguments are again fallbacks, picked so that no real answer looks like them:
	// an x other than -7 or a position other than 99 shows that the edit box computed it.
	ASSERT_EQ(Run("x, y = e:CPtoXY(0, false, -7, -8); p, trail = e:XYtoCP(-5, 0, 99, 99)"), "");
	EXPECT_EQ(Str("type(x) .. type(y)"), "numbernumber");
	EXPECT_NE(Get<int>("x"), -7);
	EXPECT_EQ(Get<int>("p"), 0) << "a negative x gives position 0";
	ASSERT_EQ(Run("w, h = e:GetTextLineSize()"), "");
	EXPECT_EQ(Str("type(w) .. type(h)"), "numbernumber");

	// on a text control each edit-box method logs its own warning and gives its neutral value
	struct Case { const char* call; const char* result; const char* warning; };
	// Methods without a fallback argument answer -1; the others hand the fallback back unchanged,
	// as CPtoXY does with 4 and 5. table.concat joins the two return values into one string.
	const Case cases[] = {
		{"t:GetFirstVisibleCharIndex()", "-1", "GetFirstVisibleCharIndex"},
		{"t:GetCaretPosition()", "-1", "GetCaretPosition"},
		{"t:GetTextSize()", "-1", "GetTextSize"},
		{"t:GetPriorWordPos(3, 9)", "9", "GetPriorWordPos"},
		{"t:GetNextWordPos(3, 9)", "9", "GetNextWordPos"},
		{"table.concat({t:CPtoXY(1, true, 4, 5)}, ',')", "4,5", "CPtoXY"},
		{"table.concat({t:XYtoCP(1, 1, 6, 1)}, ',')", "6,1", "XYtoCP"},
	};
	for (const Case& k : cases)
	{
		// A fresh capture for each row, so that a warning logged by an earlier call cannot satisfy
		// the check.
		ScriptApiTest::LogCapture log;
		EXPECT_EQ(Str(std::string("tostring(") + k.call + ")"), k.result) << k.call;
		EXPECT_TRUE(log.Contains(std::string("warning: method ") + k.warning + "() is only valid on edit box control.\r\n")) << k.call;
	}
	ScriptApiTest::LogCapture log;
	// The edit box above answered GetTextLineSize, so the method is not limited to one type. A
	// button gives 0 for both values and logs.
	ASSERT_EQ(Run("b = KelmUI.CreateUIObject('button', 'b', '_lt', 0, 0, 10, 10); bw, bh = b:GetTextLineSize(); b.readonly = true"), "");
	EXPECT_EQ(Str("bw .. ',' .. bh"), "0,0");
	EXPECT_TRUE(log.Contains("warning: method GetTextLineSize() is only valid on text control.\r\n"));
	EXPECT_TRUE(log.Contains("warning: b of type button does not support property readonly.\n"));
}

TEST_F(KelmUIScriptTest, ListScrollBarSliderButtonAndToolTipEntries)
{
	ASSERT_EQ(Run("bar = KelmUI.CreateUIObject('scrollbar', 'bar', '_lt', 0, 0, 16, 100)\n"
		"e = KelmUI.CreateUIObject('editbox', 'e', '_lt', 0, 0, 100, 20)\n"
		"ime = KelmUI.CreateUIObject('imeeditbox', 'ime', '_lt', 0, 0, 100, 20)\n"
		"s = KelmUI.CreateUIObject('slider', 's', '_lt', 0, 0, 100, 20); s:SetTrackRange(0, 100)\n"
		"l = KelmUI.CreateUIObject('listbox', 'l', '_lt', 0, 0, 100, 60)\n"
		"l:AddTextItem('alpha'); l:AddTextItem('beta'); l:AddTextItem('gamma')"), "");
	struct Case { const char* lua; const char* expected; };
	// A thumb size of 3 is raised to 8, while 20 is kept. Writing l.value = 1 selects 'beta', as
	// l.text shows, although l.value itself reads 0. The input-method edit box ignores
	// PasswordChar, and a number written to tooltip leaves the old tip, unlike text, which a
	// number empties.
	const Case cases[] = {
		{"bar.thumbsize = 3; r = bar.thumbsize", "8"},
		{"bar.thumbsize = 20; r = bar.thumbsize", "20"},
		{"r = table.concat({s:GetTrackRange()}, ',')", "0,100"},
		{"bar:SetTrackRange(5, 50); r = table.concat({bar:GetTrackRange()}, ',')", "5,50"},
		{"bar:SetStep(7); r = bar:GetStep()", "7"},
		{"bar.fixedthumb = false; r = tostring(bar.fixedthumb)", "false"},
		{"l.value = 1; r = l.value", "0"},
		{"r = tostring(l.text)", "beta"},
		{"l.multiselect = true; r = tostring(l.multiselect)", "true"},
		{"l.itemheight = 18; r = l.itemheight", "18"},
		{"l:RemoveItem(0); l:RemoveItem(9); r = l.value", "0"},
		{"r = s.itemheight", "-1"},
		{"e.PasswordChar = '*'; r = e.PasswordChar", "*"},
		{"e.PasswordChar = ''; r = e.PasswordChar", ""},
		{"ime.PasswordChar = '*'; r = ime.PasswordChar", ""},
		{"e.tooltip = 'tip \"q\" ]]'; r = e.tooltip", "tip \"q\" ]]"},
		{"e.tooltip = 5; r = e.tooltip", "tip \"q\" ]]"},
	};
	// The rows share the controls created above and run in order: l.text depends on the selection
	// made one row earlier, and the last tooltip row on the tip set before it.
	for (const Case& k : cases)
	{
		ASSERT_EQ(Run(k.lua), "") << k.lua;
		EXPECT_EQ(Str("tostring(r)"), k.expected) << k.lua;
	}
	// The cast holds because 'l' was created as a list box. Of its three rows RemoveItem(0) takes
	// one, and RemoveItem(9) is out of range and takes none.
	auto* list = static_cast<CGUIListBox*>(CGUIRoot::GetInstance()->GetUIObject(std::string("l")));
	EXPECT_EQ(list->GetItemCount(), 2) << "RemoveItem took one row";

	ScriptApiTest::LogCapture log;
	const int width = Get<int>("bar.scrollbarwidth");
	// Zero is refused with a message. The width was read beforehand, so the check does not depend
	// on the default size.
	ASSERT_EQ(Run("bar.scrollbarwidth = 0"), "");
	EXPECT_TRUE(log.Contains("Scrollbar Width should >0.\r\n"));
	EXPECT_EQ(Get<int>("bar.scrollbarwidth"), width);
	// An unsupported write is logged as a warning, an unsupported read of autosize as an error, so
	// the two expected strings begin differently.
	ASSERT_EQ(Run("b = KelmUI.CreateUIObject('button', 'b', '_lt', 0, 0, 10, 10); b:SetTrackRange(1, 2); a = b.autosize"), "");
	EXPECT_TRUE(log.Contains("warning: b of type button does not support property SetTrackRange.\n"));
	EXPECT_TRUE(log.Contains("error: b of type button does not support property autosize.\n"));

	auto* bar = static_cast<CGUIScrollBar*>(CGUIRoot::GetInstance()->GetUIObject(std::string("bar")));
	// Binds a real target first, so that the null pointer after the second call shows a change and
	// not the initial state.
	ASSERT_EQ(Run("bar:SetBindingObj(l)"), "");
	EXPECT_EQ(bar->GetScrollTarget(), list);
	ASSERT_EQ(Run("bar:SetBindingObj(KelmUI.KelmUIObject())"), "");
	EXPECT_EQ(bar->GetScrollTarget(), nullptr) << "an invalid handle clears the target";
}

namespace
{
	/** Answers kind 1 (texture) for the one texture it knows. */
	class OneTextureServices : public KelmScripting::IAssetScriptServices
	{
	public:
		// Keeps a plain pointer and no reference, so the texture has to outlive this object.
		explicit OneTextureServices(TextureEntity* texture) : m_texture(texture) {}
		int GetType(IAttributeFields* asset) override { return asset == m_texture ? 1 : 0; }
		// Answers true for every asset, so that a handle to another asset is turned down for its
		// kind and not for being dead.
		bool IsValid(IAttributeFields*) override { return true; }
		TextureEntity* AsTexture(IAttributeFields* asset) override { return asset == m_texture ? m_texture : nullptr; }

	private:
		TextureEntity* m_texture;
	};
}

TEST_F(KelmUIScriptTest, ButtonImagesAssetBackgroundsLayersCursorsAndHighlights)
{
	ref_ptr<CKelmWorldAsset> world(new CKelmWorldAsset());
	ASSERT_EQ(Run("b = KelmUI.CreateUIObject('button', 'b', '_lt', 0, 0, 100, 20)\n"
		"s = KelmUI.CreateUIObject('slider', 's', '_lt', 0, 0, 100, 20)\n"
		"b.button = 'Texture/btn.png;0 0 32 16'; s.button = 'Texture/thumb.png;2 4 8 8'"), "");
	EXPECT_EQ(Str("b.button"), "Texture/btn.png;0 0 32 16");
	EXPECT_EQ(Str("s.button"), "Texture/thumb.png;2 4 8 8");
	CGUIResource* r = CGUIRoot::GetInstance()->GetUIObject(std::string("b"))->GetResource();
	// One write to the button property reaches all four states, the disabled one included, unlike
	// the text colour of SetText. Reading a state's element means switching to that state first.
	for (GUIResourceState state : {GUIResourceState_Normal, GUIResourceState_Highlight, GUIResourceState_Pressed, GUIResourceState_Disabled})
	{
		r->SetCurrentState(state);
		ASSERT_NE(r->GetTextureElement(0), nullptr) << state;
		EXPECT_EQ(r->GetTextureElement(0)->rect.right, 32) << state;
	}
	r->SetCurrentState(GUIResourceState_Normal);
	{
		ScriptApiTest::LogCapture log;
		ASSERT_EQ(Run("t = KelmUI.CreateUIObject('text', 't', '_lt', 0, 0, 10, 10); t.button = 'Texture/btn.png'; x = t.button"), "");
		EXPECT_TRUE(log.Contains("error: t of type text does not support button image.\n"));
		EXPECT_EQ(Str("x"), "");
	}

	// a texture asset handle of kind 1 sets the background; other handles change nothing
	KelmTest::SizedTexture texture(64, 32);
	// The texture is a local variable, yet the control and the Lua handles take and drop
	// references to it. This extra reference keeps the count from reaching zero, which would
	// delete an object that was never allocated on the heap.
	texture.addref();
	IAttributeFields other;
	OneTextureServices services(&texture);
	// Another global pointer to a local object; it is reset to null as soon as the script that
	// needs it has run.
	KelmScripting::SetAssetScriptServices(&services);
	// luabind can push only objects of a registered class. No methods are bound, because the
	// script merely hands the object on.
	luabind::module(L)[luabind::class_<KelmScripting::KelmAssetObject>("KelmAssetObject")];
	luabind::object(L, KelmScripting::KelmAssetObject(&texture)).push(L);
	lua_setglobal(L, "tex");
	luabind::object(L, KelmScripting::KelmAssetObject(&other)).push(L);
	lua_setglobal(L, "notex");
	// The chunk stores each result in a Lua global while the asset services are installed, so the
	// checks can follow after they have been removed. The rejected handle goes first, while the
	// background is still the original one.
	ASSERT_EQ(Run("c = KelmUI.CreateUIObject('container', 'c', '_lt', 0, 0, 100, 100); orig = c.background; c:SetBGImage(notex)\n"
		"unchanged = c.background == orig\n"
		"c:SetBGImage(tex); whole = c:GetTexture(nil).rect; c:SetBGImageAndRect(tex, 1, 2, 10, 20); part = c:GetTexture(nil).rect"), "");
	KelmScripting::SetAssetScriptServices(nullptr);
	EXPECT_TRUE(Get<bool>("unchanged"));
	EXPECT_EQ(Str("whole"), "0 0 64 32") << "no rectangle: the whole texture";
	EXPECT_EQ(Str("part"), "1 2 10 20");
	// Compares addresses: the element has to point to this very texture, not to one loaded again
	// by name.
	EXPECT_EQ(CGUIRoot::GetInstance()->GetUIObject(std::string("c"))->GetResource()->GetTextureElement(0)->texture, &texture);
	ASSERT_EQ(Run("KelmUI.DestroyUIObject(c)"), "") << "the control lets go of the texture before the texture goes";
	ASSERT_FALSE(Get<bool>("c:IsValid()"));

	// layers and states by name, the rotation origin, the cursor and the highlight style
	struct Case { const char* lua; const char* expected; };
	// The rows build on each other. The overlay layer exists only once it has been made active. An
	// unknown highlight style is tried twice, because from 'none' a reset and no change look
	// alike; after '4outsideArrow' the old style visibly stays. The cursor reads back as its file
	// alone, without the hot spot 2, 3.
	const Case cases[] = {
		{"r = tostring(b:HasLayer('overlay'))", "false"},
		{"b:SetActiveLayer('overlay'); r = tostring(b:HasLayer('overlay'))", "true"},
		{"b:SetActiveLayer('artwork'); b:SetCurrentState('pressed'); b:CloneState('highlight'); b:SetCurrentState('normal'); r = 'ok'", "ok"},
		{"b:SetRotOriginOffset(3, 4); r = table.concat({b:GetRotOriginOffset()}, ',')", "3,4"},
		{"b:ApplyAnim(); r = 'ok'", "ok"},
		{"b.cursor = 'Texture/hand.png'; r = b.cursor", "Texture/hand.png"},
		{"b:SetCursor('Texture/arrow.png', 2, 3); r = b.cursor", "Texture/arrow.png"},
		{"r = b.highlightstyle", "none"},
		{"b.highlightstyle = 'no such highlight'; r = b.highlightstyle", "none"},
		{"b.highlightstyle = '4outsideArrow'; r = b.highlightstyle", "4outsideArrow"},
		{"b.highlightstyle = 'no such highlight'; r = b.highlightstyle", "4outsideArrow"},
		{"b.highlightstyle = 'none'; r = b.highlightstyle", "none"},
	};
	for (const Case& k : cases)
	{
		ASSERT_EQ(Run(k.lua), "") << k.lua;
		EXPECT_EQ(Str("tostring(r)"), k.expected) << k.lua;
	}
	EXPECT_EQ(Run("dead = KelmUI.KelmUIObject(); dead:SetBGImage(tex); dead.button = 'x.png'; dead:SetCursor('x', 1, 1)"), "");
	// The Lua state lives until TearDown, but the assets are locals of this test. Dropping the
	// handles and collecting now lets them be destroyed while the assets still exist.
	ASSERT_EQ(Run("tex = nil; notex = nil; collectgarbage()"), "");
}

TEST_F(KelmUIScriptTest, AttachTo3DAnchorsAndAttachesToTheRoot)
{
	CBaseObject object;
	luabind::module(L)[luabind::class_<KelmScripting::KelmObject>("KelmObject")];
	// Two handles go to the script: one to a live scene object and one that was constructed empty.
	luabind::object(L, KelmScripting::KelmObject(&object)).push(L);
	lua_setglobal(L, "obj");
	luabind::object(L, KelmScripting::KelmObject()).push(L);
	lua_setglobal(L, "dead");
	// AttachTo3D takes a scene object's handle or just a name. The three controls cover the empty
	// handle, the live one and the name 'tree'.
	ASSERT_EQ(Run("a = KelmUI.CreateUIObject('text', 'a', '_lt', 0, 0, 10, 10); a:AttachTo3D(dead)\n"
		"b = KelmUI.CreateUIObject('text', 'b', '_lt', 0, 0, 10, 10); b:AttachTo3D(obj)\n"
		"c = KelmUI.CreateUIObject('text', 'c', '_lt', 0, 0, 10, 10); c:AttachTo3D('tree')"), "");
	EXPECT_FALSE(Get<bool>("a.parent:IsValid()")) << "a dead scene object: not even the root attachment";
	EXPECT_TRUE(Get<bool>("a.visible"));
	struct Case { const char* name; std::string objectName; int objectId; };
	// The anchor stores either the id or the name: a handle gives the object's id with an empty
	// name, a string gives the name with id 0.
	for (const Case& k : {Case{"b", "", object.GetID()}, Case{"c", "tree", 0}})
	{
		EXPECT_EQ(Str(std::string(k.name) + ".parent.type"), "root") << k.name;
		EXPECT_FALSE(Get<bool>(std::string(k.name) + ".visible")) << "hidden until the root places it";
		const CGUIPosition* pos = CGUIRoot::GetInstance()->GetUIObject(std::string(k.name))->GetPosition();
		EXPECT_EQ(pos->relativeTo, CGUIPosition::RelativeTo3DObject);
		EXPECT_EQ(pos->objectName, k.objectName);
		EXPECT_EQ(pos->objectId, k.objectId);
	}
	// Here too the handles have to be collected before the local scene object goes out of scope,
	// since the Lua state lasts longer than it does.
	ASSERT_EQ(Run("obj = nil; dead = nil; collectgarbage()"), "");
}
