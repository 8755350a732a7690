// The root's look-ups, its four top-level slots, the active window, Clear and the application's
// GUI module face over it.
#include "gui/GUIRoot.h"
#include "gui/GUIContainer.h"
#include "gui/GUIButton.h"
#include "gui/GUIToolTip.h"
#include "gui/GUIRootFace.h"
#include "gui/GUIVirtualInput.h"
#include "scene/IScene.h"
#include "scene/camera/BaseCamera.h"
#include "scene/object/BaseObject.h"

#include "tests/gui/GUITestSupport.h"

#include "app/EventIds.h"
#include "app/IGUIRoot.h"
#include "app/DeviceMouseEvent.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/ObjectManager.h"
#include "math/Vector2.h"
#include "platform/InputReceiver.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	class GUIRootTest : public ::testing::Test
	{
	protected:
		// The root comes without a viewport here; tests that depend on sizes set one themselves.
		void SetUp() override { m_root = CGUIRoot::GetInstance(); }
		void TearDown() override
		{
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
		}
		// Puts a 10 by 10 container at the origin of the root. Controls made this way lie on top
		// of each other, so their order among the children decides which is in front.
		CGUIContainer* Make(const std::string& name)
		{
			auto* c = new CGUIContainer();
			c->InitObject(name.c_str(), "_lt", 0, 0, 10, 10);
			m_root->AttachGUIElement(nullptr, c);
			return c;
		}
		KelmTest::MapConfig m_config;
		CGUIRoot* m_root = nullptr;
	};

	// Keeps the parameter of each activation call and does not pass it on to the base class, so
	// the list holds exactly what the root sent.
	class ActivationRecorder : public CGUIContainer
	{
	public:
		bool OnActivate(int param) override
		{
			calls.push_back(param);
			return true;
		}
		std::vector<int> calls;
	};
}

// The name "root" finds the root although GetName gives "__root", so the look-up treats it as a
// special name. An empty or unknown name gives null, and so does a negative or unused id; id 0 is
// the root.
TEST_F(GUIRootTest, LookUpsByNameAndId)
{
	CGUIContainer* box = Make("box");
	struct Case
	{
		const char* name;
		CGUIBase* expected;
	};
	for (const Case& c : {Case{"root", m_root}, Case{"", nullptr}, Case{"box", box}, Case{"missing", nullptr}})
		EXPECT_EQ(m_root->GetUIObject(std::string(c.name)), c.expected) << c.name;
	const std::pair<int, CGUIBase*> ids[] = {{0, m_root}, {-5, nullptr}, {box->GetID(), box}, {box->GetID() + 1000, nullptr}};
	for (const auto& [id, expected] : ids)
		EXPECT_EQ(m_root->GetUIObject(id), expected) << id;
}

TEST_F(GUIRootTest, TopLevelSlotsKeepFourAndMoveARepeatToTheFront)
{
	// Traced by index: pushing 0 to 3 gives 3,2,1,0. Pushing 1 again moves it to give 1,3,2,0 with
	// no second entry, and pushing 4 gives 4,1,3,2, so 0 is gone.
	std::vector<CGUIContainer*> c;
	for (int i = 0; i < 5; ++i)
		c.push_back(Make("c" + std::to_string(i)));
	for (int i = 0; i < 4; ++i)
		m_root->PushTopLevelControl(c[i]);
	EXPECT_EQ(m_root->GetTopLevelControls(), (std::vector<CGUIBase*>{c[3], c[2], c[1], c[0]}));
	m_root->PushTopLevelControl(c[1]);
	EXPECT_EQ(m_root->GetTopLevelControls(), (std::vector<CGUIBase*>{c[1], c[3], c[2], c[0]}));
	m_root->PushTopLevelControl(c[4]);
	EXPECT_EQ(m_root->GetTopLevelControls(), (std::vector<CGUIBase*>{c[4], c[1], c[3], c[2]})) << "the oldest fell off";
	m_root->RemoveTopLevelControl(c[4]);
	EXPECT_EQ(m_root->GetTopLevelControls(), (std::vector<CGUIBase*>{c[1], c[3], c[2]}));
	// The last child is the front one, so a control that moves up into the first slot must also
	// move to the end of the child list.
	EXPECT_EQ(m_root->GetChildren()->back(), c[1]) << "the new first slot is brought to the front";
}

// The tree operations scripts reach through KelmUI, natively: destroying by control and by name
// with their results, emptying the top-level slots, and the instance made once.
TEST_F(GUIRootTest, DestroyingControlsEmptyingTopLevelSlotsAndTheOneInstance)
{
	// A second CreateInstance hands back the existing root and does not replace it, so pointers to
	// it stay valid.
	EXPECT_EQ(CGUIRoot::CreateInstance(), m_root);
	EXPECT_EQ(m_root->GetName(), "__root");
	CGUIContainer* panel = Make("panel");
	auto* inner = new CGUIButton();
	inner->InitObject("inner", "_lt", 0, 0, 5, 5);
	m_root->AttachGUIElement(panel, inner);
	m_root->PushTopLevelControl(Make("dialog"));
	m_root->ClearAllTopLevelControls();
	EXPECT_TRUE(m_root->GetTopLevelControls().empty());
	// The root cannot be destroyed by name: it gives -1, the same answer as an unknown name or a
	// null control, while a real deletion gives 0.
	EXPECT_EQ(m_root->DestroyGUIElement(std::string("root")), -1);
	EXPECT_EQ(m_root->DestroyGUIElement(std::string("missing")), -1);
	EXPECT_EQ(m_root->DestroyGUIElement(static_cast<CGUIBase*>(nullptr)), -1);
	EXPECT_EQ(m_root->DestroyGUIElement(std::string("panel")), 0);
	EXPECT_EQ(m_root->GetUIObject(std::string("panel")), nullptr);
	EXPECT_EQ(m_root->GetUIObject(std::string("inner")), nullptr) << "the children went with it";
	EXPECT_EQ(m_root->GetUIObject(std::string("root")), m_root);
}

// Activating the window that is already active sends nothing, so the 3 never arrives. The change
// to b sends 0 to a and 1 to b, and deleting b must clear the root's pointer to it.
TEST_F(GUIRootTest, TheActiveWindowChangeDeactivatesTheOldOne)
{
	auto* a = new ActivationRecorder();
	a->InitObject("a", "_lt", 0, 0, 10, 10);
	auto* b = new ActivationRecorder();
	b->InitObject("b", "_lt", 0, 0, 10, 10);
	m_root->AttachGUIElement(nullptr, a);
	m_root->AttachGUIElement(nullptr, b);
	m_root->SetActiveWindow(a, 2);
	m_root->SetActiveWindow(a, 3);
	m_root->SetActiveWindow(b, 1);
	EXPECT_EQ(a->calls, (std::vector<int>{2, 0}));
	EXPECT_EQ(b->calls, (std::vector<int>{1}));
	m_root->DeleteGUIObject(b);
	EXPECT_EQ(m_root->GetActiveWindow(), nullptr);
}

// Of the two pending scripts the focus one is dropped and the one with id 288 stays, so it can
// still run after its control is gone. The child list is emptied in the same call.
TEST_F(GUIRootTest, ClearKeepsOnlyDestroyScripts)
{
	Make("box");
	m_root->GetScripts().push_back(PendingScript{"f", "click", EM_CTRL_FOCUSIN, nullptr});
	m_root->GetScripts().push_back(PendingScript{"f", "gone", 288, nullptr});
	m_root->Clear();
	ASSERT_EQ(m_root->GetScripts().size(), 1u);
	EXPECT_EQ(m_root->GetScripts()[0].code, "gone");
	EXPECT_EQ(m_root->GetUIObject(std::string("box")), nullptr);
	EXPECT_TRUE(m_root->GetChildren()->empty());
}

// Posted deletions are carried out in the input step, which runs on the root itself; deleting it
// there would leave the rest of the step and m_root with a dead object.
TEST_F(GUIRootTest, PostedDeletionOfTheRootIsSkipped)
{
	m_root->OneTimeGUIInit();
	m_root->PostDeleteGUIObject(m_root);
	m_root->GetScripts().clear();
	m_root->HandleUserInput();
	EXPECT_NE(m_root->GetMouse(), nullptr);
	EXPECT_EQ(m_root->GetUIObject(0), m_root);
}

TEST_F(GUIRootTest, TheApplicationsGUIModuleIsTheRootAndTheWindowsInputReceiver)
{
	// The fixture's root is removed first, so the one used below comes from the factory that
	// RegisterGUILayer installs.
	CGUIRoot::DeleteInstance();
	RegisterGUILayer();
	IGUIRoot* gui = IGUIRoot::Create();
	ASSERT_NE(gui, nullptr);
	// Paired with the Release below, which gives up this reference and ends the root.
	gui->addref();
	gui->OneTimeGUIInit();
	m_root = CGUIRoot::GetInstance();
	gui->UpdateViewport(0, 0, 400, 300, true);
	EXPECT_EQ(m_root->GetGUIState().width, 400);
	IInputReceiver* receiver = IInputReceiver::GetInstance();
	receiver->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(0, 0, 30, 40));
	// A wheel event carries no position; its turn arrives unchanged as the message's param, sign
	// included.
	receiver->PushMouseEvent(std::make_shared<DeviceMouseWheelEvent>(-120));
	receiver->SendKeyDownEvent(300); // outside the key table: dropped
	gui->HandleUserInput();
	const std::vector<GUILeftoverMessage>& left = gui->GetLeftoverMessages();
	ASSERT_EQ(left.size(), 2u);
	EXPECT_EQ(left[0].message, EM_MOUSE_LEFTDOWN);
	EXPECT_EQ(left[0].x, 30);
	EXPECT_EQ(left[0].y, 40);
	EXPECT_EQ(left[1].message, EM_MOUSE_WHEEL);
	EXPECT_EQ(left[1].param, -120);
	EXPECT_FALSE(receiver->SendCharToKeyFocus(u'a')) << "no control has the key focus";
	// the window's backing scale keeps the minimum screen size
	receiver->SetUIScale(2.f, 2.f);
	EXPECT_FLOAT_EQ(gui->GetUIScalingX(), 2.f);
	gui->Release();
	// Asked through GetInstanceIfExists, because GetInstance would make a new root and hide
	// whether the old one had gone.
	EXPECT_EQ(CGUIRoot::GetInstanceIfExists(), nullptr);
	// The old receiver is compared by address and not used, since it may no longer exist.
	EXPECT_NE(IInputReceiver::GetInstance(), receiver);
	// The factory is global, so it is taken out again before other tests run. A fresh root then
	// gives m_root a live object in place of the released one.
	IGUIRoot::SetFactory(nullptr);
	m_root = CGUIRoot::GetInstance();
}

TEST_F(GUIRootTest, FieldsReachTheKeyboardScaleAndFocus)
{
	m_root->OneTimeGUIInit();
	m_root->UpdateViewport(0, 0, 200, 300, true);
	CAttributeClass* cls = m_root->GetAttributeClass();
	ASSERT_NE(cls, nullptr);
	struct Case
	{
		int key;
		bool pressed;
	};
	// Key 65 is inside the key table and leaves one pending event; 300, 0 and -1 must be ignored
	// without touching the state or the queue.
	for (const Case& c : {Case{65, true}, Case{300, false}, Case{0, false}, Case{-1, false}})
	{
		// Setting this field acts as a call: the value written is the key that goes down.
		cls->GetField("SendKeyDownEvent")->Set<int>(m_root, c.key);
		EXPECT_EQ(m_root->GetKeyboard()->IsKeyPressed(c.key), c.pressed) << c.key;
		EXPECT_EQ(m_root->GetKeyboard()->GetPendingCount(), c.pressed ? 1 : 0) << c.key;
		cls->GetField("SendKeyUpEvent")->Set<int>(m_root, c.key);
		EXPECT_FALSE(m_root->GetKeyboard()->IsKeyPressed(c.key)) << c.key;
		// Uses up the pending events, so the count checked in the next round starts from zero.
		m_root->HandleUserInput();
	}
	// The view is 200 by 300 and the minimum 400 by 300, so the ratios are 0.5 and 1. The smaller
	// one is used on both axes, which makes the GUI's size 200 / 0.5 = 400 by 300 / 0.5 = 600.
	cls->GetField("MinimumScreenSize")->Set<Vector2>(m_root, Vector2(400.f, 300.f));
	Vector2 scale;
	cls->GetField("UIScale")->Get<Vector2>(m_root, &scale);
	EXPECT_FLOAT_EQ(scale.x, 0.5f);
	Vector2 size;
	cls->GetField("BackBufferSize")->Get<Vector2>(m_root, &size);
	EXPECT_FLOAT_EQ(size.x, 400.f);
	EXPECT_FLOAT_EQ(size.y, 600.f);
	// Starts at 0, which is the root's id, so the -1 for no key focus has to come from the field.
	int keyFocus = 0;
	cls->GetField("KeyFocusObjectId")->Get<int>(m_root, &keyFocus);
	EXPECT_EQ(keyFocus, -1);
	CGUIContainer* box = Make("box");
	m_root->SetKeyFocus(box);
	cls->GetField("KeyFocusObjectId")->Get<int>(m_root, &keyFocus);
	EXPECT_EQ(keyFocus, box->GetID());
}

// Runs without the fixture and so has to delete the root and finalize the object manager itself at
// the end.
TEST(GUIRootDefaults, PrototypesByScriptTypeAndDevicePassesOverEveryControl)
{
	CGUIRoot* root = CGUIRoot::GetInstance();
	// the input-method edit box answers the edit box's type code
	struct Case { const char* type; int code; };
	const Case cases[] = {{"button", 13}, {"editbox", 14}, {"imeeditbox", 14}, {"scrollbar", 16}, {"container", 23}, {"text", 11},
		{"listbox", 17}, {"slider", 20}, {"tooltip", 18}};
	for (const Case& k : cases)
	{
		auto* prototype = dynamic_cast<CGUIBase*>(root->GetDefaultObject(k.type));
		ASSERT_NE(prototype, nullptr) << k.type;
		EXPECT_EQ(prototype->GetTypeCode(), k.code) << k.type;
	}
	EXPECT_EQ(root->GetDefaultObject("label"), nullptr);
	// The tooltip's prototype is the root's own tooltip and not a separate object, so changing one
	// changes the other.
	EXPECT_EQ(dynamic_cast<CGUIBase*>(root->GetDefaultObject("tooltip")), static_cast<CGUIBase*>(root->GetToolTip()));

	auto* box = new CGUIContainer();
	box->InitObject("box", "_lt", 0, 0, 50, 50);
	root->AttachGUIElement(nullptr, box);
	auto* inner = new CGUIButton();
	inner->InitObject("inner", "_lt", 0, 0, 10, 10);
	root->AttachGUIElement(box, inner);
	std::vector<std::string> seen;
	root->VisitAllObjects([&](CGUIBase* c) { seen.push_back(c->GetName()); });
	// Parents come before their children, and the tooltip comes last although nobody attached it
	// here.
	EXPECT_EQ(seen, (std::vector<std::string>{"box", "inner", "__tooltip"}));
	EXPECT_EQ(root->RestoreDeviceObjects(), 0);
	EXPECT_EQ(root->DeleteDeviceObjects(), 0);
	CGUIRoot::DeleteInstance();
	CObjectManager::GetSingleton().Finalize();
}

namespace
{
	/** A scene object at a fixed render position with a height. */
	class AnchorObject : public CBaseObject
	{
	public:
		AnchorObject(const Vector3& at, float height) : m_at(at), m_height(height) {}
		Vector3 GetRenderOffset() override { return m_at; }
		float GetHeight() override { return m_height; }

	private:
		Vector3 m_at;
		float m_height;
	};

	/** A scene with a camera at the origin looking down +z and objects by name. */
	class AnchorScene : public IScene
	{
	public:
		AnchorScene()
		{
			camera.SetViewParams(DVector3(0, 0, 0), DVector3(0, 0, 10));
			camera.SetProjParams(1.0f, 1.0f, 0.5f, 100.f);
			// Built from the view and projection just set, so the frustum has to be updated after
			// both; a later change to either would need this step again.
			const Matrix4 inverse = (camera.GetViewMatrix() * camera.GetProjMatrix()).inverse();
			camera.GetFrustum()->UpdateFrustum(&inverse, true, 0.f, 1.f);
		}
		CBaseCamera* GetCurrentCamera() override { return &camera; }
		// An unknown name gives null, which the case with the missing anchor relies on.
		CBaseObject* GetGlobalObject(const std::string& name) override
		{
			auto it = objects.find(name);
			return it == objects.end() ? nullptr : it->second;
		}
		CBaseCamera camera;
		std::map<std::string, CBaseObject*> objects;
	};
}

TEST_F(GUIRootTest, ControlsAnchoredTo3DObjectsShowWhileTheAnchorIsInView)
{
	AnchorScene scene;
	// The camera looks along +z, so the second object is behind it. The last one is 10 ahead and
	// 50 up, about 79 degrees above the line of sight, and so out of view. The hidden one stands
	// where the visible one does and differs in its visibility alone.
	AnchorObject ahead(Vector3(0, 0, 10), 1.f), behind(Vector3(0, 0, -10), 1.f), hidden(Vector3(0, 0, 10), 1.f), high(Vector3(0, 50, 10), 1.f);
	hidden.SetVisibility(false);
	scene.objects = {{"ahead", &ahead}, {"behind", &behind}, {"hidden", &hidden}, {"high", &high}};
	IScene::SetInstance(&scene);
	struct Case { const char* anchor; bool shown; };
	const Case cases[] = {{"ahead", true}, {"behind", false}, {"hidden", false}, {"high", false}, {"nothing", false}};
	std::vector<CGUIBase*> controls;
	for (const Case& k : cases)
	{
		CGUIBase* c = Make(std::string("label_") + k.anchor);
		c->GetPosition()->SetRelatveTo3DObject(k.anchor, 0.f);
		// Starts as the opposite of what is expected, so each case passes only if the update
		// really changed it.
		c->SetVisible(!k.shown);
		controls.push_back(c);
	}
	CGUIContainer* plain = Make("plain");
	// Hidden from the start: an update that treated it as anchored and in view would show it.
	plain->SetVisible(false);
	m_root->Update3DObject(0.f);
	// The scene is a local object, so the global pointer to it is cleared as soon as the update is
	// done.
	IScene::SetInstance(nullptr);
	for (size_t i = 0; i < controls.size(); ++i)
		EXPECT_EQ(controls[i]->GetVisible(), cases[i].shown) << cases[i].anchor;
	EXPECT_FALSE(plain->GetVisible()) << "controls placed on the GUI are left alone";
}
