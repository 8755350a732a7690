// The sequence controller on real bipeds: compiled key places, play modes and the
// cursor rules, waits, pauses, gotos and the key range deletion.
#include "character/biped/AIBase.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "character/movie/MovieLayer.h"
#include "character/movie/SequenceCtrler.h"
#include "core/RefCounted.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace KelmEngine
{
	namespace
	{
		// A biped with an NPC module whose sequence controller plays m_entity. Tests add keys
		// through Build, play them through Frame and read the compiled keys through Key.
		class SequenceTest : public ::testing::Test
		{
		protected:
			void SetUp() override
			{
				RegisterMovieLayer();
				m_biped.GetBipedStateManager(true);
				auto* npc = static_cast<CAIModuleNPC*>(m_biped.UseAIModule("NPC"));
				npc->EnableSequenceControler(true);
				// The cast gives null if the controller is of another class, and the ASSERT then
				// stops the test before m_seq is used. The pointer is borrowed from the module.
				m_seq = dynamic_cast<CSequenceCtler*>(npc->GetSequenceController());
				ASSERT_NE(nullptr, m_seq);
				m_entity = new SequenceEntity("walker");
				m_seq->SetEntity(m_entity.get());
			}
			void TearDown() override { UnregisterMovieLayer(); }

			/** Adds keys between BeginAddKeys and EndAddKeys. */
			void Build(const std::function<void(CSequenceCtler&)>& add)
			{
				m_seq->BeginAddKeys();
				add(*m_seq);
				m_seq->EndAddKeys();
			}
			// Steps the AI module rather than the controller, so the tests also cover the module
			// passing its frames on.
			void Frame(float dt) { m_biped.GetAIModule()->FrameMove(dt); }
			const SequenceKey& Key(int i) const { return m_entity->m_items[i]; }

			static std::string LogText()
			{
				std::ifstream in(CLogger::GetSingleton().GetLogFile());
				std::stringstream s;
				s << in.rdbuf();
				return s.str();
			}

			CBipedObject m_biped;
			CSequenceCtler* m_seq = nullptr;
			ref_ptr<SequenceEntity> m_entity;
		};
	}

	TEST_F(SequenceTest, CompiledPlacesAndFacings)
	{
		Build([](CSequenceCtler& s) {
			s.RunTo(3, 0, 4);
			s.MoveForward(2);
			s.MoveLeft(1);
			s.Turn(0);
			s.MoveBack(1);
			s.MoveRight(0.5f);
		});
		// adding more later compiles again: the steps keep their places
		Build([](CSequenceCtler& s) { s.Wait(1.f); });
		// Each step starts at the place before it and uses the cosine 0.6 and sine -0.8 of the
		// facing. MoveForward(2) adds (1.2, -1.6) to (3, 4), giving (4.2, 2.4), and MoveLeft(1)
		// adds (-0.8, -0.6). Turn(0) and Wait keep the place, and after the turn MoveBack(1)
		// changes x alone.
		struct Case
		{
			double x, z;
		} places[] = {{3, 4}, {4.2, 2.4}, {3.4, 1.8}, {3.4, 1.8}, {2.4, 1.8}, {2.4, 2.3}, {2.4, 2.3}};
		ASSERT_EQ(7, m_seq->GetTotalKeys());
		for (int i = 0; i < 7; ++i)
		{
			EXPECT_NEAR(places[i].x, Key(i).m_vPos.x, 1e-5) << i;
			EXPECT_NEAR(0.0, Key(i).m_vPos.y, 1e-5) << i;
			EXPECT_NEAR(places[i].z, Key(i).m_vPos.z, 1e-5) << i;
		}
		// Cosine and sine are compared because the same facing may be stored as angles a full turn
		// apart.
		EXPECT_NEAR(0.6f, std::cos(Key(0).m_fFacing), 1e-5);
		EXPECT_NEAR(-0.8f, std::sin(Key(0).m_fFacing), 1e-5);
		EXPECT_FLOAT_EQ(Key(0).m_fFacing, Key(1).m_fFacing);
		EXPECT_FLOAT_EQ(0.f, Key(4).m_fFacing);
	}

	TEST_F(SequenceTest, LabelsGotosAndWarnings)
	{
		// The test reads the log file while the logger is still open, so the lines must be written
		// out at once.
		CLogger::GetSingleton().SetForceFlush(true);
		Build([](CSequenceCtler& s) {
			s.Wait(0.f);
			s.Lable("top");
			s.Wait(0.f);
			s.Wait(0.f);
			s.Goto("top");
			s.Goto("nowhere");
			s.MoveAndTurn(1, 0, 0, 1.f);
		});
		// The label adds no key and MoveAndTurn is refused, which leaves three waits and two
		// gotos. The label was set after one key, so it stands for key 1.
		ASSERT_EQ(5, m_seq->GetTotalKeys());
		EXPECT_EQ(1, Key(3).m_nValue);
		// A goto to an unknown label stays in the list with target 0, besides the warning.
		EXPECT_EQ(0, Key(4).m_nValue);
		const std::string log = LogText();
		EXPECT_NE(std::string::npos, log.find("warning: label nowhere not found\r\n")) << log;
		EXPECT_NE(std::string::npos, log.find("warning: MoveAndTurn() is only supported outside sequence adding\n")) << log;
		// Build has already closed its own pair, so this second EndAddKeys has no BeginAddKeys
		// before it.
		m_seq->EndAddKeys();
		EXPECT_NE(std::string::npos, LogText().find("warning: CSequenceCtler::BeginAddKeys not called. "));

		// playing: key 3 jumps back to the label's key, which is tested at the next step
		std::string trace;
		for (int i = 0; i < 5; ++i)
		{
			Frame(0.2f);
			trace += std::to_string(m_seq->GetKeyPos()) + " ";
		}
		// The third step reaches the goto at key 3 and lands on key 1 within the same step, so 3
		// never shows in the trace.
		EXPECT_EQ("1 2 1 2 1 ", trace);
	}

	TEST_F(SequenceTest, PlayModesWalkTheKeys)
	{
		// Modes 0 and 2 stop at the last and the first key: the step that finds no further key
		// suspends and leaves the cursor. Modes 1 and 3 wrap around, forwards and backwards. Mode
		// 4 turns at both ends, but with a single key it has nowhere to go and suspends.
		struct Case
		{
			int mode;
			int keys;
			int start;
			int frames;
			const char* trace; // the cursor after each step, "S" once suspended
		} cases[] = {
			{0, 3, 0, 4, "1 2 2S 2S "},
			{1, 3, 0, 5, "1 2 0 1 2 "},
			{2, 3, 2, 4, "1 0 0S 0S "},
			{3, 3, 0, 5, "2 1 0 2 1 "},
			// back and forth turns onto the key before the end and after the start
			{4, 3, 0, 7, "1 2 1 0 1 2 1 "},
			{4, 1, 0, 2, "0S 0S "},
		};
		for (const Case& c : cases)
		{
			// A case that ran to its end left the controller suspended, and the next one would not
			// move without this.
			m_seq->Resume();
			Build([&](CSequenceCtler& s) {
				for (int i = 0; i < c.keys; ++i)
					s.Wait(0.f);
			});
			m_seq->SetPlayMode(c.mode);
			m_seq->SetKeyPos(c.start);
			std::string trace;
			for (int i = 0; i < c.frames; ++i)
			{
				Frame(0.2f);
				trace += std::to_string(m_seq->GetKeyPos()) + (m_seq->IsActive() ? " " : "S ");
			}
			EXPECT_EQ(c.trace, trace) << "mode " << c.mode;
			// Build appends to the keys already there, so they are removed before the next case.
			m_seq->DeleteKeysRange(0, -1);
		}
	}

	TEST_F(SequenceTest, AWaitEndsAtTheFirstStepPastItsTime)
	{
		struct Case
		{
			// Six steps of 0.25 s make exactly 1.5 s, and reaching the time is enough to leave.
			// With 0.2 s, seven steps make 1.4 s, so the eighth ends the wait. 0.25 and 1.5 are
			// exact as floats, so the first case does not hang on rounding.
			float dt;
			int frames; // the frame whose step leaves the wait
		} cases[] = {{0.25f, 6}, {0.2f, 8}};
		for (const Case& c : cases)
		{
			Build([](CSequenceCtler& s) {
				s.Wait(1.5f);
				s.Wait(0.f);
			});
			m_seq->SetPlayMode(0);
			m_seq->SetKeyPos(0);
			for (int i = 1; i <= c.frames; ++i)
			{
				Frame(c.dt);
				EXPECT_EQ(i == c.frames ? 1 : 0, m_seq->GetKeyPos()) << c.dt << " frame " << i;
			}
			m_seq->DeleteKeysRange(0, -1);
		}
	}

	TEST_F(SequenceTest, PauseSuspendsAndResumeMovesOn)
	{
		Build([](CSequenceCtler& s) {
			s.Wait(0.f);
			s.Pause();
			s.Wait(0.f);
			s.Wait(0.f);
		});
		Frame(0.2f);
		// One step both leaves the wait and runs into the pause, so the controller is suspended
		// with the cursor on the pause key.
		EXPECT_EQ(1, m_seq->GetKeyPos());
		EXPECT_FALSE(m_seq->IsActive());
		Frame(0.2f);
		EXPECT_EQ(1, m_seq->GetKeyPos());
		m_seq->Resume();
		// After Resume the step goes on from the pause key instead of pausing there again.
		Frame(0.2f);
		EXPECT_EQ(2, m_seq->GetKeyPos());
		EXPECT_TRUE(m_seq->IsActive());
	}

	TEST_F(SequenceTest, CursorRules)
	{
		Build([](CSequenceCtler& s) {
			for (int i = 0; i < 5; ++i)
				s.Jump();
		});
		// Without looping the cursor stops at the ends and the result is the distance really
		// moved, without a sign: 3 + 4 stops at 4 and gives 1. Looping modes return the offset as
		// given and wrap the cursor: 4 + 3 = 7 becomes 2, and 1 - 3 = -2 becomes 3. In mode 4 a
		// step past an end goes to the key next to it and reverses the direction. Mode 9, which is
		// not a known mode, behaves like mode 0.
		struct Case
		{
			int mode;
			int from;
			int offset;
			int result;
			int cursor;
			bool forward;
		} cases[] = {
			{0, 3, 1, 1, 4, true},
			{0, 3, 4, 1, 4, true},
			{0, 2, -4, 2, 0, true},
			{1, 4, 3, 3, 2, true},
			{1, 1, -3, -3, 3, true},
			// a whole number of turns back lands on key 0
			{1, 0, -5, -5, 0, true},
			{3, 0, -10, -10, 0, false},
			{4, 4, 1, 1, 3, false},
			{4, 0, -1, -1, 1, true},
			{9, 4, 1, 1, 4, true},
		};
		for (const Case& c : cases)
		{
			m_seq->SetPlayMode(c.mode);
			m_seq->SetKeyPos(c.from);
			EXPECT_EQ(c.result, m_seq->AdvanceKey(c.offset)) << c.mode << " " << c.from << " " << c.offset;
			EXPECT_EQ(c.cursor, m_seq->GetKeyPos()) << c.mode << " " << c.from << " " << c.offset;
			EXPECT_EQ(c.forward, m_seq->GetPlayDirection()) << c.mode << " " << c.from << " " << c.offset;
		}

		// The rows run in order on one controller, each starting from the cursor the row before
		// left, so reordering them can change what a row tests.
		struct Pos
		{
			int mode;
			int pos;
			int cursor;
			bool forward;
		} positions[] = {
			{0, 9, 4, true}, {2, -3, 0, false}, {1, 7, 2, true}, {1, -1, 2, true}, {4, 5, 4, false}, {4, -1, 4, true},
		};
		for (const Pos& p : positions)
		{
			m_seq->SetPlayMode(p.mode);
			m_seq->SetKeyPos(p.pos);
			EXPECT_EQ(p.cursor, m_seq->GetKeyPos()) << p.mode << " " << p.pos;
			EXPECT_EQ(p.forward, m_seq->GetPlayDirection()) << p.mode << " " << p.pos;
		}
	}

	TEST_F(SequenceTest, DeleteKeysRange)
	{
		// The end is exclusive, so 1 to 3 removes keys 1 and 2 and leaves three. An end of -1
		// means up to the last key. An end of 5 is refused with five keys, and a refused range
		// removes nothing.
		struct Case
		{
			int from, to;
			bool result;
			int left;
		} cases[] = {
			{2, -1, true, 2},
			{1, 5, false, 5},
			{1, 3, true, 3},
			{3, 2, false, 5},
			{-1, 2, false, 5},
			// a start past the keys erases nothing
			{6, -1, false, 5},
		};
		for (const Case& c : cases)
		{
			// Refused cases keep their five keys, so the list is emptied before each Build.
			m_seq->DeleteKeysRange(0, -1);
			Build([](CSequenceCtler& s) {
				for (int i = 0; i < 5; ++i)
					s.PlayAnim(i);
			});
			EXPECT_EQ(c.result, m_seq->DeleteKeysRange(c.from, c.to)) << c.from << " " << c.to;
			EXPECT_EQ(c.left, m_seq->GetTotalKeys()) << c.from << " " << c.to;
		}
		// keys deleted under the cursor: playing goes on inside the keys left
		m_seq->SetPlayMode(1);
		// The cursor is on key 4 when keys 2 to 4 go, so it points past the two that remain until
		// the next step.
		m_seq->SetKeyPos(4);
		ASSERT_TRUE(m_seq->DeleteKeysRange(2, -1));
		Frame(0.2f);
		EXPECT_EQ(0, m_seq->GetKeyPos());
		EXPECT_TRUE(m_seq->IsActive());
	}

	TEST_F(SequenceTest, MovesOutsideAddingGoAtOnce)
	{
		// The offset (3, 0, 4) is added to the biped's place (10, 0, 10). A sentient biped gets a
		// walk point in its state manager and still stands at 10 right after the call, while one
		// that is not sentient is put at 13 directly.
		struct Case
		{
			bool sentient;
			bool walkPoint;
			double x;
		} cases[] = {{true, true, 10.0}, {false, false, 13.0}};
		for (const Case& c : cases)
		{
			CBipedObject biped;
			biped.SetPosition(DVector3(10.0, 0.0, 10.0));
			biped.SetAlwaysSentient(c.sentient);
			CBipedStateManager* state = biped.GetBipedStateManager(true);
			CSequenceCtler::MoveCommand(&biped, DVector3(3.0, 0.0, 4.0), false, true, nullptr);
			// FindStateInMemory gives a negative number when the state is absent.
			EXPECT_EQ(c.walkPoint, state->FindStateInMemory(CBipedStateManager::STATE_WALK_POINT) >= 0);
			EXPECT_DOUBLE_EQ(c.x, biped.GetPosition().x);
			if (c.sentient)
			{
				EXPECT_DOUBLE_EQ(13.0, state->GetPos().x);
				EXPECT_DOUBLE_EQ(14.0, state->GetPos().z);
				EXPECT_TRUE(state->WalkingOrRunning());
				// The yaw already faces the target: over 3 in x and 4 in z the distance is 5, and
				// 3 / 5 = 0.6.
				EXPECT_NEAR(0.6f, std::cos(biped.GetYaw()), 1e-5);
			}
		}
	}
}
