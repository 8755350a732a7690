// The edit box's clipboard shortcuts against the X clipboard of a private Xvfb display:
// Ctrl+C puts the whole text where xclip reads it, text that xclip puts there pastes with
// Ctrl+V, a password box copies nothing, and an owner slow to answer keeps its text.
#include "gui/GUIEditBox.h"
#include "gui/GUIRoot.h"

#include "tests/gui/GUITestSupport.h"
#include "tests/platform/PlatformTestSupport.h"

#include "app/EventIds.h"
#include "core/ObjectManager.h"
#include "gui/event/GUIEvent.h"
#include "platform/Clipboard.h"
#include "platform/RenderWindowSDL.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace KelmEngine;

namespace
{
	class GUIClipboardXTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { s_display = new KelmTest::XvfbDisplay(); }
		static void TearDownTestSuite()
		{
			delete s_display;
			s_display = nullptr;
		}
		void SetUp() override
		{
			// a missing display fails the test: the clipboard cannot be checked without one
			ASSERT_TRUE(s_display && s_display->IsRunning()) << "Xvfb could not be started";
			m_window = new RenderWindowSDL(320, 240);
			ASSERT_TRUE(m_window->IsValid());
			m_window->addref();
			Pump(0.2);
			CGUIRoot::GetInstance()->GetGUIState().width = 320;
			CGUIRoot::GetInstance()->GetGUIState().height = 240;
		}
		void TearDown() override
		{
			CGUIEvent::KeyStates[EM_KEY_LCONTROL] = 0;
			CGUIRoot::DeleteInstance();
			CObjectManager::GetSingleton().Finalize();
			if (m_window)
				m_window->Release();
		}
		void Pump(double seconds)
		{
			KelmTest::PumpFor(seconds, [this] { m_window->PollEvents(); });
		}
		std::string ReadX()
		{
			std::string out;
			EXPECT_EQ(KelmTest::RunProgram({"xclip", "-o", "-selection", "clipboard"}, [this] { m_window->PollEvents(); }, &out), 0);
			return out;
		}
		void WriteX(const std::string& text)
		{
			ASSERT_EQ(KelmTest::RunProgram({"xclip", "-i", "-selection", "clipboard"}, [this] { m_window->PollEvents(); }, nullptr, 20.0, &text), 0);
			// on a busy machine the new owner can take a moment to answer: wait until the window sees the text
			for (int i = 0; i < 50 && CPlatformClipboard::GetTextFromClipboard() != text; ++i)
				Pump(0.1);
		}
		CGUIEditBox* Make(const char* name)
		{
			CGUIEditBox* box = new CGUIEditBox();
			box->InitObject(name, "_lt", 0, 0, 200, 30);
			CGUIRoot::GetInstance()->AttachGUIElement(nullptr, box);
			box->UpdateRects();
			return box;
		}
		static void CtrlKey(CGUIBase* c, int key)
		{
			CGUIEvent::KeyStates[EM_KEY_LCONTROL] = 0x80;
			tagMSG msg{};
			msg.message = static_cast<uint32_t>(key);
			msg.lParam = 0x80;
			c->MsgProc(&msg);
			CGUIEvent::KeyStates[EM_KEY_LCONTROL] = 0;
		}

		static inline KelmTest::XvfbDisplay* s_display = nullptr;
		KelmTest::MapConfig m_config;
		RenderWindowSDL* m_window = nullptr;
	};
}

TEST_F(GUIClipboardXTest, CopyPasteAndPasswordBoxes)
{
	CGUIEditBox* box = Make("copy");
	const std::string text = "h\xC3\xA9llo w\xC3\xB6rld \xE4\xB8\xAD";
	box->SetTextA(text.c_str());
	box->SetCaretPosition(2);
	CtrlKey(box, EM_KEY_C);
	EXPECT_EQ(ReadX(), text) << "the whole text, not the selection";

	WriteX("pasted \xF0\x9F\x98\x80");
	box->SetTextA("ab");
	box->SetCaretPosition(1);
	CtrlKey(box, EM_KEY_V);
	std::string now;
	box->GetTextA(now);
	EXPECT_EQ(now, "apasted \xF0\x9F\x98\x80" "b");
	EXPECT_EQ(box->GetCaretPosition(), 10);

	WriteX("untouched");
	CGUIEditBox* secret = Make("secret");
	secret->SetPasswordChar('*');
	secret->SetTextA("hunter2");
	CtrlKey(secret, EM_KEY_C);
	CtrlKey(secret, EM_KEY_X);
	EXPECT_EQ(ReadX(), "untouched") << "a password box copies nothing";
	std::string kept;
	secret->GetTextA(kept);
	EXPECT_EQ(kept, "hunter2");
}

// A paste while the clipboard's owner is slow to answer (here stopped for a second and a half,
// as a busy machine may keep it) waits for the owner: the text pastes, and the owner keeps the
// clipboard. A reader that gave up after a second took the clipboard with an empty text.
TEST_F(GUIClipboardXTest, ASlowOwnerKeepsItsTextAndPastes)
{
	const std::string text = "slow owner \xC3\xA9";
	// xclip in the foreground (-quiet) owns the clipboard until another program takes it
	int in[2];
	ASSERT_EQ(pipe(in), 0);
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, in[0], 0);
	posix_spawn_file_actions_addclose(&actions, in[1]);
	std::vector<std::string> args = {"xclip", "-i", "-quiet", "-selection", "clipboard"};
	std::vector<char*> argv;
	for (std::string& a : args)
		argv.push_back(a.data());
	argv.push_back(nullptr);
	pid_t owner = 0;
	ASSERT_EQ(posix_spawnp(&owner, "xclip", &actions, nullptr, argv.data(), environ), 0);
	posix_spawn_file_actions_destroy(&actions);
	close(in[0]);
	ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
	close(in[1]);
	std::string held;
	for (int i = 0; i < 100 && held != text; ++i)
	{
		held.clear();
		KelmTest::RunProgram({"xclip", "-o", "-selection", "clipboard"}, [this] { m_window->PollEvents(); }, &held);
		if (held != text)
			Pump(0.1);
	}
	ASSERT_EQ(held, text) << "xclip did not take the clipboard";

	CGUIEditBox* box = Make("paste");
	box->SetTextA("");
	kill(owner, SIGSTOP);
	std::thread resume([owner] {
		std::this_thread::sleep_for(std::chrono::milliseconds(1500));
		kill(owner, SIGCONT);
	});
	CtrlKey(box, EM_KEY_V);
	resume.join();
	std::string pasted;
	box->GetTextA(pasted);
	EXPECT_EQ(pasted, text);
	EXPECT_EQ(ReadX(), text) << "the slow owner keeps the clipboard";
	kill(owner, SIGTERM);
	waitpid(owner, nullptr, 0);
}
