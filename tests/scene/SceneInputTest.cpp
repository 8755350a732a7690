/*
 * Feeds hand-made GUI messages to CSceneObject::HandleUserInput and compares the events that come
 * out with expected lists. The path runs from TestGUIRoot, which supplies messages and mouse
 * state, through the scene to the events centre, where a RecordingHandler writes into a vector
 * shared with the fixture. Run clears that vector, handles one batch and returns a copy. The last
 * test leaves input aside and covers how the scene picks the next player character.
 */
#include "scene/graph/SceneObject.h"

#include "app/Event.h"
#include "app/EventHandler.h"
#include "app/EventIds.h"
#include "app/EventsCenter.h"
#include "app/IGUIRoot.h"
#include "core/RefCounted.h"
#include "scene/camera/BaseCamera.h"
#include "tests/scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::CTestSceneObject;

namespace
{
	/** A GUI root whose leftover messages and mouse device the test sets. */
	class TestGUIRoot : public IGUIRoot
	{
	public:
		PendingScriptList& GetScripts() override { return scripts; }
		const std::vector<GUILeftoverMessage>& GetLeftoverMessages() override { return leftovers; }
		bool HasMouseDevice() override { return hasMouse; }
		bool IsMouseLocked() override { return locked; }
		int GetMouseXDeltaSteps() override { return dx; }
		int GetMouseYDeltaSteps() override { return dy; }
		bool IsActive() override { return active; }

		PendingScriptList scripts;
		std::vector<GUILeftoverMessage> leftovers;
		// The defaults describe an active window with a free mouse; a test changes just the state
		// it is about.
		bool hasMouse = true;
		bool locked = false;
		bool active = true;
		int dx = 0;
		int dy = 0;
	};

	/** One fired event as "type:message,a,b". */
	struct FiredEvent
	{
		// For a mouse event a and b are the coordinates; for a key event message is the key, a its
		// state, and b stays 0.
		int type;
		int message;
		int a;
		int b;
		bool operator==(const FiredEvent& o) const { return type == o.type && message == o.message && a == o.a && b == o.b; }
	};

	// Lets GoogleTest print the events in readable form when two lists differ.
	std::ostream& operator<<(std::ostream& os, const FiredEvent& e)
	{
		return os << e.type << ":" << e.message << "," << e.a << "," << e.b;
	}

	/** Hears every event type and records the mouse and key events. */
	class RecordingHandler : public CEventHandler
	{
	public:
		// The mask has every bit set, so no event type is filtered out, and the name is what
		// TearDown unregisters by.
		explicit RecordingHandler(std::shared_ptr<std::vector<FiredEvent>> out) : CEventHandler(0xFFFFFFFFu, "scene_input_test", ""), m_out(std::move(out)) {}
		int OnEvent(const IEvent* event, const std::string&) override
		{
			if (auto* m = dynamic_cast<const MouseEvent*>(event))
				m_out->push_back({m->m_nEventType, (int)m->m_MouseState, m->m_x, m->m_y});
			else if (auto* k = dynamic_cast<const KeyEvent*>(event))
				m_out->push_back({k->m_nEventType, k->m_nKey, k->m_keystate, 0});
			return 0;
		}

	private:
		std::shared_ptr<std::vector<FiredEvent>> m_out;
	};

	class TestCharacter : public CTestSceneObject
	{
	public:
		// The biped type makes the scene treat this object as a player candidate, while the two
		// overrides below record the sentient calls instead of acting on them.
		explicit TestCharacter(const char* sName) : CTestSceneObject(sName) { SetMyType(_Biped); }
		bool IsGlobal() override { return true; }
		void SetAlwaysSentient(bool b) override { alwaysSentient = b; }
		void MakeSentient(bool b) override { sentient = b; }
		bool alwaysSentient = false;
		bool sentient = false;
	};

	/** A camera that records whom it follows. */
	class FollowCamera : public CBaseCamera
	{
	public:
		void SetFollowTarget(CBaseObject* pObj) override { followed = pObj; }
		CBaseObject* followed = nullptr;
	};

	class SceneInputTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			scene = new CSceneObject();
			// HandleUserInput refuses to work on a scene that is not initialised.
			scene->SetInitialized(true);
			fired = std::make_shared<std::vector<FiredEvent>>();
			CEventsCenter::GetInstance()->AddEventHandler(new RecordingHandler(fired));
			// Starts every test with a mouse-down record away from the test's points.
			gui.leftovers = {{EM_MOUSE_LEFTDOWN, 0, -1000, -1000}};
			scene->HandleUserInput(&gui);
			gui.leftovers.clear();
			// The handler was already listening when the priming mouse-down was sent, so its event
			// has to be dropped as well.
			fired->clear();
		}
		void TearDown() override
		{
			// Unregistered first, so that neither the clean-up nor a later test reaches this
			// test's handler.
			CEventsCenter::GetInstance()->UnregisterEvent("scene_input_test");
			scene->Cleanup();
			scene.reset();
			CObjectAutoReleasePool::GetInstance()->clear();
		}

		std::vector<FiredEvent> Run(std::vector<GUILeftoverMessage> messages)
		{
			fired->clear();
			gui.leftovers = std::move(messages);
			scene->HandleUserInput(&gui);
			return *fired;
		}

		ref_ptr<CSceneObject> scene;
		TestGUIRoot gui;
		std::shared_ptr<std::vector<FiredEvent>> fired;
	};
}

TEST_F(SceneInputTest, MouseMessagesBecomeEventsInFixedOrder)
{
	struct Case
	{
		const char* name;
		std::vector<GUILeftoverMessage> messages;
		std::vector<FiredEvent> expected;
	};
	// Keys fire while the messages are read, mouse events afterwards, which puts both key events
	// ahead of a button press that arrived between them. A wheel step is 120 units: 240 gives 2
	// and -360 gives -3, while -60 still gives -1 and 0 counts as -1 too. A click, type 0, follows
	// the up event when down and up share a pixel.
	const Case cases[] = {
		{"down and up at one pixel click",
			{{EM_MOUSE_LEFTDOWN, 0, 10, 20}, {EM_MOUSE_LEFTUP, 0, 10, 20}},
			{{6, EM_MOUSE_LEFTDOWN, 10, 20}, {7, EM_MOUSE_LEFTUP, 10, 20}, {0, EM_MOUSE_LEFTUP, 10, 20}}},
		{"an up one pixel away does not click",
			{{EM_MOUSE_LEFTDOWN, 0, 10, 20}, {EM_MOUSE_LEFTUP, 0, 11, 20}},
			{{6, EM_MOUSE_LEFTDOWN, 10, 20}, {7, EM_MOUSE_LEFTUP, 11, 20}}},
		{"a wheel and two downs: the second down is ignored, down fires before wheel",
			{{EM_MOUSE_WHEEL, 240, 0, 0}, {EM_MOUSE_RIGHTDOWN, 0, 1, 1}, {EM_MOUSE_LEFTDOWN, 0, 5, 5}},
			{{6, EM_MOUSE_RIGHTDOWN, 1, 1}, {9, EM_MOUSE_WHEEL, 2, 0}}},
		{"wheel -60 gives -1", {{EM_MOUSE_WHEEL, -60, 0, 0}}, {{9, EM_MOUSE_WHEEL, -1, 0}}},
		{"wheel 0 gives -1", {{EM_MOUSE_WHEEL, 0, 0, 0}}, {{9, EM_MOUSE_WHEEL, -1, 0}}},
		{"wheel -360 gives -3", {{EM_MOUSE_WHEEL, -360, 0, 0}}, {{9, EM_MOUSE_WHEEL, -3, 0}}},
		{"keys fire at once: down with bit 0x80, up without",
			{{EM_KEY_A, 0x80, 0, 0}, {EM_MOUSE_LEFTDOWN, 0, 3, 4}, {EM_KEY_A, 0, 0, 0}},
			{{1, EM_KEY_A, 0x80, 0}, {8, EM_KEY_A, 0, 0}, {6, EM_MOUSE_LEFTDOWN, 3, 4}}},
		{"unknown ids are passed over", {{-5, 0, 0, 0}, {9999, 0, 0, 0}}, {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.expected, Run(c.messages));
	}
}

TEST_F(SceneInputTest, ClickCompletesInALaterStepUnlessTheMouseWasLocked)
{
	Run({{EM_MOUSE_LEFTDOWN, 0, 7, 8}});
	// The position of the press is kept between calls, so the up completes the click one step
	// later.
	EXPECT_EQ((std::vector<FiredEvent>{{7, EM_MOUSE_LEFTUP, 7, 8}, {0, EM_MOUSE_LEFTUP, 7, 8}}), Run({{EM_MOUSE_LEFTUP, 0, 7, 8}}));

	gui.locked = true;
	Run({{EM_MOUSE_LEFTDOWN, 0, 7, 8}});
	gui.locked = false;
	// This pixel was clicked a moment ago, so the absent click also shows that the older press is
	// not used again.
	EXPECT_EQ((std::vector<FiredEvent>{{7, EM_MOUSE_LEFTUP, 7, 8}}), Run({{EM_MOUSE_LEFTUP, 0, 7, 8}}));
}

TEST_F(SceneInputTest, LockedMouseReportsMovesWithMessageZero)
{
	gui.locked = true;
	gui.dx = 3;
	gui.dy = -2;
	EXPECT_EQ((std::vector<FiredEvent>{{5, 0, 3, -2}}), Run({}));
	// The event carries the device's steps, 3 and -2, not the position 50, 50 of the message.
	EXPECT_EQ((std::vector<FiredEvent>{{5, EM_MOUSE_MOVE, 3, -2}}), Run({{EM_MOUSE_MOVE, 0, 50, 50}}));
	gui.active = false;
	EXPECT_TRUE(Run({}).empty());
	gui.active = true;
	gui.hasMouse = false;
	EXPECT_TRUE(Run({{EM_MOUSE_LEFTDOWN, 0, 1, 1}}).empty());
}

TEST_F(SceneInputTest, PauseBlockAndInitialisation)
{
	scene->PauseScene(true);
	// A paused scene drops mouse messages but still passes keys on.
	EXPECT_EQ((std::vector<FiredEvent>{{1, EM_KEY_A, 0x80, 0}}), Run({{EM_MOUSE_LEFTDOWN, 0, 1, 1}, {EM_KEY_A, 0x80, 0, 0}}));
	scene->PauseScene(false);

	scene->BlockInput(true);
	fired->clear();
	gui.leftovers = {{EM_KEY_A, 0x80, 0, 0}};
	// Called directly because Run discards the return value that matters here.
	EXPECT_FALSE(scene->HandleUserInput(&gui));
	scene->BlockInput(false);
	scene->SetInitialized(false);
	EXPECT_FALSE(scene->HandleUserInput(&gui));
	// Nothing was cleared between the two refused calls, so one check covers both.
	EXPECT_TRUE(fired->empty());
	scene->SetInitialized(true);
	EXPECT_TRUE(scene->HandleUserInput(&gui));
}

TEST_F(SceneInputTest, PlayersAndToggling)
{
	ref_ptr<FollowCamera> camera(new FollowCamera());
	scene->SetCurrentCamera(camera.get());
	ref_ptr<TestCharacter> a(new TestCharacter("a"));
	a->SetPosition(DVector3(10.0, 0.0, 10.0));
	scene->AttachObject(a.get());
	ref_ptr<CTestSceneObject> box(new CTestSceneObject("box"));
	box->SetPosition(DVector3(12.0, 0.0, 12.0));
	scene->AttachObject(box.get());

	// Toggling starts from a current player; without one it returns null although a character is
	// attached.
	EXPECT_EQ(nullptr, scene->TogglePlayer());
	scene->SetCurrentPlayer(a.get());
	EXPECT_TRUE(a->alwaysSentient);
	EXPECT_TRUE(a->sentient);
	EXPECT_EQ(a.get(), scene->GetNextPlayer(nullptr));
	// The only character: no next player, and toggling keeps it and follows it again.
	EXPECT_EQ(nullptr, scene->GetNextPlayer(a.get()));
	EXPECT_EQ(a.get(), scene->TogglePlayer());
	EXPECT_EQ(a.get(), camera->followed);

	ref_ptr<TestCharacter> b(new TestCharacter("b"));
	b->SetPosition(DVector3(20.0, 0.0, 20.0));
	scene->AttachObject(b.get());
	// With two characters the search wraps round, from a to b and from b back to a. The box is no
	// character, so it is neither a result nor a valid starting point.
	EXPECT_EQ(b.get(), scene->GetNextPlayer(a.get()));
	EXPECT_EQ(a.get(), scene->GetNextPlayer(b.get()));
	EXPECT_EQ(nullptr, scene->GetNextPlayer(box.get()));
	a->SetOpacity(0.3f);
	scene->SetCanShowMainPlayer(false);
	EXPECT_EQ(b.get(), scene->TogglePlayer());
	EXPECT_EQ(b.get(), camera->followed);
	// Toggling away restores the old player's full opacity and lifts the ban on showing the main
	// player, both set just before.
	EXPECT_FLOAT_EQ(1.f, a->GetOpacity());
	EXPECT_TRUE(scene->CanShowMainPlayer());

	// A character referenced under tag 0 is preferred.
	ref_ptr<TestCharacter> c(new TestCharacter("c"));
	c->SetPosition(DVector3(30.0, 0.0, 30.0));
	scene->AttachObject(c.get());
	// By now b is the current player, so it is b's reference that steers the next toggle.
	b->AddReference(c.get(), 0);
	EXPECT_EQ(c.get(), scene->TogglePlayer());
	b->DeleteAllRefs();
}
