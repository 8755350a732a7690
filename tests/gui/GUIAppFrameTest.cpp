// The GUI root inside the application object: start-up creates and sets it up as the GUI
// module and the window's input receiver; each input step hands the window's input to the
// controls and leaves the rest for the scene; shutdown destroys it.
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/GUIRootFace.h"
#include "gui/GUIVirtualInput.h"

#include "tests/app/AppTestEnvironment.h"

#include "app/DeviceMouseEvent.h"
#include "app/EventIds.h"
#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/KelmEngineAppOSX.h"
#include "platform/InputReceiver.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	// Keeps only left presses and releases, so any other message that reaches the box cannot upset
	// the exact comparison in the test.
	class RecordingBox : public CGUIContainer
	{
	public:
		bool MsgProc(tagMSG* msg) override
		{
			if (msg->message == EM_MOUSE_LEFTDOWN || msg->message == EM_MOUSE_LEFTUP)
				messages.push_back(msg->message);
			// The container still does its normal handling, but its result is dropped: returning
			// true reports every message as taken, so none should be left for the scene.
			CGUIContainer::MsgProc(msg);
			return true;
		}
		std::vector<uint32_t> messages;
	};
}

TEST(GUIAppFrameTest, TheApplicationsInputStepDrivesTheRoot)
{
	// Comes before InitApp, because the root is expected to exist as soon as that returns.
	RegisterGUILayer();
	const std::string dir = AppTest::MakeTempDir("gui_frame");
	CKelmEngineAppOSX* app = CreateKelmEngineApp();
	ASSERT_TRUE(app->InitApp(nullptr, ("servermode=\"true\" writablepath=\"" + dir + "writable/\"").c_str()));
	CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
	ASSERT_NE(root, nullptr);
	ASSERT_NE(CGlobals::GetGUI(), nullptr);
	ASSERT_NE(root->GetMouse(), nullptr) << "set up once at start-up";
	root->UpdateViewport(0, 0, 320, 200, true);

	auto* box = new RecordingBox();
	// Covers 10 to 60 on both axes: the click at (20, 20) hits it, the press at (200, 150) misses.
	box->InitObject("box", "_lt", 10, 10, 50, 50);
	root->AttachGUIElement(nullptr, box);

	IInputReceiver* window = IInputReceiver::GetInstance();
	// Press and release are both queued before a single input step, which must deliver the two in
	// order.
	window->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(0, 0, 20, 20));
	window->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(0, 1, 20, 20));
	app->HandleUserInput();
	EXPECT_EQ(box->messages, (std::vector<uint32_t>{EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP}));
	EXPECT_TRUE(CGlobals::GetGUI()->GetLeftoverMessages().empty());

	window->PushMouseEvent(std::make_shared<DeviceMouseButtonEvent>(0, 0, 200, 150));
	app->HandleUserInput();
	// Stops the test here when the list is empty, since the next check reads element 0.
	ASSERT_EQ(CGlobals::GetGUI()->GetLeftoverMessages().size(), 1u);
	EXPECT_EQ(CGlobals::GetGUI()->GetLeftoverMessages()[0].x, 200);
	EXPECT_TRUE(root->IsLastMouseDownOnScene());

	delete app;
	EXPECT_EQ(CGUIRoot::GetInstanceIfExists(), nullptr) << "the application's shutdown destroys the root";
	// The factory is static and outlives the application, so it is cleared for later tests in the
	// same process.
	IGUIRoot::SetFactory(nullptr);
}
