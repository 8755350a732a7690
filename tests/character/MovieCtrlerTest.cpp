// The movie controller on real bipeds: recording positions and actions, replay with
// loop points, SetTime, and the movie key file against files and text that Python
// writes with its own "%f".
#include "character/biped/AIBase.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "character/movie/MovieCtrler.h"
#include "character/movie/MovieLayer.h"
#include "io/KelmFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace KelmEngine
{
	namespace
	{
		namespace fs = std::filesystem;

		/** A folder of this test process for key files, removed at the end. */
		class MovieTest : public ::testing::Test
		{
		protected:
			void SetUp() override
			{
				RegisterMovieLayer();
				m_dir = fs::temp_directory_path() / ("kelm_movie_" + std::to_string(getpid()) + "_" +
					::testing::UnitTest::GetInstance()->current_test_info()->name());
				fs::create_directories(m_dir);
			}
			void TearDown() override
			{
				UnregisterMovieLayer();
				fs::remove_all(m_dir);
			}

			/** The biped's movie controller, made through its NPC module. */
			static CMovieCtrler* Movie(CBipedObject& biped)
			{
				auto* npc = static_cast<CAIModuleNPC*>(biped.UseAIModule("NPC"));
				npc->EnableMovieControler(true);
				return dynamic_cast<CMovieCtrler*>(npc->GetMovieController());
			}

			/** Runs a Python program with the folder as its working folder. */
			void Python(const std::string& code)
			{
				const fs::path script = m_dir / "script.py";
				std::ofstream(script) << code;
				const std::string cmd = "cd '" + m_dir.string() + "' && python3 '" + script.string() + "'";
				ASSERT_EQ(0, std::system(cmd.c_str())) << code;
			}

			std::string Read(const std::string& name)
			{
				std::ifstream in(m_dir / name, std::ios::binary);
				std::stringstream s;
				s << in.rdbuf();
				return s.str();
			}

			std::string Path(const std::string& name) const { return (m_dir / name).string(); }

			fs::path m_dir;
		};
	}

	TEST_F(MovieTest, RecordingKeepsOneKeyPerStraightSegmentAndTwoAtAStop)
	{
		struct Case
		{
			const char* name;
			std::vector<std::pair<double, double>> path; // x, z each frame
			bool mounted;
			int keys;
			double lastX, lastZ;
		} cases[] = {
			// the start, then one key that moves along with the biped
			{"straight walk", {{0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 0}, {0.4, 0}, {0.5, 0}, {0.6, 0}}, false, 2, 0.6, 0},
			// a turn once the segment is 0.3 long starts a new key
			{"turn after 0.3", {{0, 0}, {0.2, 0}, {0.4, 0}, {0.4, 0.2}}, false, 3, 0.4, 0.2},
			// a turn on a shorter segment moves the last key
			{"turn before 0.3", {{0, 0}, {0.1, 0}, {0.2, 0}, {0.2, 0.1}}, false, 2, 0.2, 0.1},
			// arrival and the end of the stay, however long it lasts
			{"stop", {{0, 0}, {0.2, 0}, {0.4, 0}, {0.4, 0}, {0.4, 0}, {0.4, 0}}, false, 3, 0.4, 0},
			// a mounted biped adds nothing past the first two keys
			{"mounted", {{0, 0}, {0.2, 0}, {0.4, 0}, {0.4, 0.4}}, true, 2, 0.2, 0},
		};
		for (const Case& c : cases)
		{
			CBipedObject biped;
			biped.SetPosition(DVector3(10.0, 5.0, 10.0));
			CMovieCtrler* movie = Movie(biped);
			ASSERT_NE(nullptr, movie);
			movie->SetMode(CMovieCtrler::MOVIE_RECORDING);
			EXPECT_TRUE(biped.GetBipedStateManager(false)->IsRecording());
			biped.GetBipedStateManager(false)->SetMounted(c.mounted);
			for (const auto& [x, z] : c.path)
			{
				biped.SetPosition(DVector3(10.0 + x, 5.0, 10.0 + z));
				biped.GetAIModule()->FrameMove(0.5f);
			}
			const auto& keys = movie->GetPositionKeys();
			ASSERT_EQ(c.keys, keys.GetCount()) << c.name;
			EXPECT_NEAR(c.lastX, keys.GetKey(c.keys - 1).x, 1e-5) << c.name;
			EXPECT_NEAR(c.lastZ, keys.GetKey(c.keys - 1).z, 1e-5) << c.name;
			EXPECT_FLOAT_EQ(0.5f * c.path.size(), movie->GetTime()) << c.name;
			movie->SetMode(CMovieCtrler::MOVIE_SUSPENDED);
		}
	}

	TEST_F(MovieTest, ActionKeysByTimeAndTheLoopPoint)
	{
		CBipedObject biped;
		CMovieCtrler* movie = Movie(biped);
		movie->SetMode(CMovieCtrler::MOVIE_RECORDING);
		// at movie time 0 a loop point back to 0 makes no sense
		EXPECT_FALSE(movie->RecordActionKey("_toggletowalk", 0.f));
		movie->SetTime(5.f);
		EXPECT_TRUE(movie->RecordActionKey("_toggletowalk", 0.f));
		const auto& actions = movie->GetActionKeys();
		ASSERT_EQ(2, actions.GetCount());
		EXPECT_FLOAT_EQ(5.f, actions.GetTime(0));
		EXPECT_FLOAT_EQ(0.f, actions.GetTime(1));

		// later keys given a time go in order: before the loop point's key, never after it
		struct Insert
		{
			float time;
			const char* name;
		} inserts[] = {{2.f, "b"}, {1.f, "a"}, {3.f, "c"}, {2.f, "b2"}};
		CBipedObject other;
		CMovieCtrler* ordered = Movie(other);
		ordered->SetMode(CMovieCtrler::MOVIE_RECORDING);
		for (const Insert& i : inserts)
			EXPECT_TRUE(ordered->RecordActionKey(i.name, i.time));
		std::string order;
		for (int i = 0; i < ordered->GetActionKeys().GetCount(); ++i)
			order += ordered->GetActionKeys().GetKey(i).ToString() + " ";
		EXPECT_EQ("a b b2 c ", order);
		// a key "now" drops the later ones
		ordered->SetTime(2.5f);
		ordered->SetMode(CMovieCtrler::MOVIE_RECORDING);
		EXPECT_TRUE(ordered->RecordActionKey("now", -1.f));
		order.clear();
		for (int i = 0; i < ordered->GetActionKeys().GetCount(); ++i)
			order += ordered->GetActionKeys().GetKey(i).ToString() + " ";
		EXPECT_EQ("a b b2 now ", order);
		ordered->SetMode(CMovieCtrler::MOVIE_SUSPENDED);

		// replay: reaching 5 starts over from 0, and the key at 5 never fires
		movie->SetTime(0.f);
		movie->SetMode(CMovieCtrler::MOVIE_PLAYING);
		EXPECT_FALSE(movie->RecordActionKey("js", -1.f));
		CBipedStateManager* state = biped.GetBipedStateManager(false);
		for (int i = 0; i < 5; ++i)
			biped.GetAIModule()->FrameMove(1.f);
		EXPECT_FLOAT_EQ(0.f, movie->GetTime());
		EXPECT_FALSE(state->WalkingOrRunning());
	}

	TEST_F(MovieTest, ReplayWalksToKeysAndSetTimeRefiresTheDueAction)
	{
		const std::string file = Path("walk.txt");
		Python("open('walk.txt','wb').write(b'-- position keys #2 offset(0,0,0)\\r\\n"
			"0.0 pos(0,0,0,0)\\r\\n2.0 pos(4,0,0,1.5)\\r\\n"
			"1.5 _toggletowalk\\r\\n')\n");
		CBipedObject biped;
		biped.SetPosition(DVector3(10.0, 5.0, 10.0));
		CBipedStateManager* state = biped.GetBipedStateManager(true);
		CMovieCtrler* movie = Movie(biped);
		movie->LoadFromFile(file);
		ASSERT_EQ(2, movie->GetPositionKeys().GetCount());
		movie->SetMode(CMovieCtrler::MOVIE_PLAYING);
		biped.GetAIModule()->FrameMove(0.5f);
		// the next key's place, offset by where the biped stood at loading
		EXPECT_DOUBLE_EQ(14.0, state->GetPos().x);
		EXPECT_DOUBLE_EQ(10.0, state->GetPos().z);
		EXPECT_FLOAT_EQ(1.5f, state->GetAngleDelta());
		EXPECT_GE(state->FindStateInMemory(CBipedStateManager::STATE_WALK_POINT), 0);
		biped.GetAIModule()->FrameMove(1.f);
		EXPECT_TRUE(state->WalkingOrRunning());

		// SetTime places the biped on the key at the cursor and clears the walk mode
		movie->SetTime(1.7f);
		EXPECT_DOUBLE_EQ(14.0, biped.GetPosition().x);
		EXPECT_FALSE(state->WalkingOrRunning());
		// the action due at that time fires again on the next frame
		biped.GetAIModule()->FrameMove(0.01f);
		EXPECT_TRUE(state->WalkingOrRunning());
	}

	TEST_F(MovieTest, ARecordingStateManagerRecordsItsJumps)
	{
		CBipedObject biped;
		CMovieCtrler* movie = Movie(biped);
		CBipedStateManager* state = biped.GetBipedStateManager(true);
		state->AddAction(CBipedStateManager::S_JUMP_START);
		EXPECT_EQ(0, movie->GetActionKeys().GetCount());
		movie->SetMode(CMovieCtrler::MOVIE_RECORDING);
		biped.GetAIModule()->FrameMove(1.5f);
		state->AddAction(CBipedStateManager::S_JUMP_START);
		ASSERT_EQ(1, movie->GetActionKeys().GetCount());
		EXPECT_EQ("js", movie->GetActionKeys().GetKey(0).ToString());
		EXPECT_FLOAT_EQ(1.5f, movie->GetActionKeys().GetTime(0));
		// play after a suspension waits for Resume
		movie->SetMode(CMovieCtrler::MOVIE_SUSPENDED);
		EXPECT_FALSE(state->IsRecording());
		movie->SetMode(CMovieCtrler::MOVIE_PLAYING);
		EXPECT_FALSE(movie->IsActive());
		movie->Resume();
		EXPECT_TRUE(movie->IsActive());
	}

	TEST_F(MovieTest, ReplayLeavesAWalkUnderWayAndTurnsABipedOnItsKey)
	{
		struct Case
		{
			const char* name;
			bool wayPointToKey; // a walk to the key's place is already under way
			double x;           // where the biped stands
			bool walkPoint;     // a new walk point is given
			float facingTarget; // what the biped turns to (its own 0 when none)
		} cases[] = {
			{"walking there", true, 20.0, false, 0.f},
			{"standing on the key", false, 10.0, false, 1.f},
			{"elsewhere", false, 20.0, true, 0.f},
		};
		for (const Case& c : cases)
		{
			CBipedObject biped;
			biped.SetPosition(DVector3(10.0, 5.0, 10.0));
			biped.SetYaw(1.f);
			CBipedStateManager* state = biped.GetBipedStateManager(true);
			CMovieCtrler* movie = Movie(biped);
			movie->SetMode(CMovieCtrler::MOVIE_RECORDING);
			biped.GetAIModule()->FrameMove(0.5f);
			movie->SetMode(CMovieCtrler::MOVIE_PLAYING);
			biped.SetYaw(0.f);
			biped.SetPosition(DVector3(c.x, 5.0, 10.0));
			if (c.wayPointToKey)
				biped.AddWayPoint(BipedWayPoint(DVector3(10.0, 5.0, 10.0), BipedWayPoint::COMMAND_POINT, -1.f));
			state->ClearMemory();
			biped.GetAIModule()->FrameMove(0.1f);
			EXPECT_EQ(c.walkPoint, state->FindStateInMemory(CBipedStateManager::STATE_WALK_POINT) >= 0) << c.name;
			EXPECT_FLOAT_EQ(c.facingTarget, biped.GetFacingTarget()) << c.name;
		}
	}

	TEST_F(MovieTest, EffectKeysCastThroughTheHookOnce)
	{
		static std::vector<std::string> s_cast;
		s_cast.clear();
		CMovieCtrler::SetEffectCaster([](CBipedObject*, int id, const char* target) { s_cast.push_back(std::to_string(id) + target); });
		CBipedObject biped;
		CMovieCtrler* movie = Movie(biped);
		movie->SetMode(CMovieCtrler::MOVIE_RECORDING);
		movie->RecordEffectKey(7, "<2>", 1.f);
		movie->RecordEffectKey(3, "", 0.f);
		movie->SetMode(CMovieCtrler::MOVIE_PLAYING);
		movie->Resume();
		for (int i = 0; i < 4; ++i)
			biped.GetAIModule()->FrameMove(0.5f);
		EXPECT_EQ((std::vector<std::string>{"3", "7<2>"}), s_cast);
	}

	TEST_F(MovieTest, SavedBytesEqualPythonsText)
	{
		CBipedObject biped;
		biped.SetPosition(DVector3(1.25, 2.0, -3.5));
		CMovieCtrler* movie = Movie(biped);
		movie->SetMode(CMovieCtrler::MOVIE_RECORDING);
		biped.GetAIModule()->FrameMove(0.25f);
		biped.SetPosition(DVector3(2.25, 2.0, -3.5));
		biped.SetYaw(0.5f);
		biped.GetAIModule()->FrameMove(0.25f);
		movie->RecordActionKey("walk", 0.1f);
		movie->RecordActionKey(std::string(400, 'n'), 0.2f); // cut so that the line end stays
		movie->RecordEffectKey(12, "<1>", 0.3f);
		const std::string dialog = "first line\r\nsecond \"line\" " + std::string(400, 'd');
		movie->RecordDialogKey(dialog, 1.f / 3.f);
		movie->SaveToFile(Path("out/saved.txt"));
		EXPECT_EQ(CMovieCtrler::MOVIE_SUSPENDED, movie->GetMode());
		EXPECT_FALSE(movie->IsActive());

		Python("name = 'n' * 400\n"
			"import struct\n"
			"f32 = lambda x: struct.unpack('f', struct.pack('f', x))[0]\n"
			"text = '-- position keys #2 offset(%f,%f,%f)\\r\\n' % (1.25, 2.0, -3.5)\n"
			"text += '%f pos(%f,%f,%f,%f)\\r\\n' % (0, 0, 0, 0, 0)\n"
			"text += '%f pos(%f,%f,%f,%f)\\r\\n' % (0.25, 1, 0, 0, f32(0.5))\n"
			"text += '-- action keys #2\\r\\n' + '%f walk\\r\\n' % f32(0.1) + ('%f ' % f32(0.2) + name)[:297] + '\\r\\n'\n"
			"text += '-- effect keys #1\\r\\n' + '%f e(12) <1>\\r\\n' % f32(0.3)\n"
			"text += '-- dialog keys #1\\r\\n' + '%f\\r\\n' % f32(1/3) + 'first line\\r\\nsecond \"line\" ' + 'd' * 400 + '\\r\\r'\n"
			"open('expected.txt', 'wb').write(text.encode())\n");
		EXPECT_EQ(Read("expected.txt"), Read("out/saved.txt"));
	}

	TEST_F(MovieTest, PythonWrittenFilesLoad)
	{
		Python("open('keys.txt','wb').write(b'-- position keys #1 offset(9,9,9)\\r\\n"
			"1.5 pos(1,2,3,0.5) wave\\r\\n"
			"-- action keys #1\\r\\n2.0 js\\r\\n2.5 two words\\r\\n"
			"-- effect keys #1\\r\\n3.0 e(4) <1>\\r\\n"
			"-- dialog keys #1\\r\\n4.0\\r\\nhello\\r\\nworld\\r\\r"
			"not a key line\\r\\n5.0\\r\\nlast')\n");
		struct Case
		{
			const char* file;
			const char* offset;
			double offX, offY, offZ;
			int positions, actions, effects, dialogs;
		} cases[] = {
			{"keys.txt", "", 10, 5, 10, 1, 3, 1, 2},
			{"keys.txt", " pos(1,0,2)", 11, 5, 12, 1, 3, 1, 2},
			// a missing file sets the offset and keeps the keys
			{"missing.txt", " pos(1,0,2)", 11, 5, 12, 1, 3, 1, 2},
		};
		CBipedObject biped;
		biped.SetPosition(DVector3(10.0, 5.0, 10.0));
		CMovieCtrler* movie = Movie(biped);
		for (const Case& c : cases)
		{
			const std::string fileAndOffset = Path(c.file) + c.offset;
			movie->LoadFromFile(fileAndOffset);
			EXPECT_TRUE(movie->HasOffsetPosition());
			EXPECT_FLOAT_EQ((float)c.offX, movie->GetPosOffset().x) << fileAndOffset;
			EXPECT_FLOAT_EQ((float)c.offY, movie->GetPosOffset().y) << fileAndOffset;
			EXPECT_FLOAT_EQ((float)c.offZ, movie->GetPosOffset().z) << fileAndOffset;
			EXPECT_EQ(c.positions, movie->GetPositionKeys().GetCount()) << fileAndOffset;
			EXPECT_EQ(c.actions, movie->GetActionKeys().GetCount()) << fileAndOffset;
			EXPECT_EQ(c.effects, movie->GetEffectKeys().GetCount()) << fileAndOffset;
			EXPECT_EQ(c.dialogs, movie->GetDialogKeys().GetCount()) << fileAndOffset;
		}
		const auto& actions = movie->GetActionKeys();
		// the position line's word, then the file's action lines; a name with a blank keeps its first word
		EXPECT_EQ("wave", actions.GetKey(0).ToString());
		EXPECT_FLOAT_EQ(1.5f, actions.GetTime(0));
		EXPECT_EQ("js", actions.GetKey(1).ToString());
		EXPECT_EQ("two", actions.GetKey(2).ToString());
		EXPECT_DOUBLE_EQ(3.0, movie->GetPositionKeys().GetKey(0).z);
		EXPECT_EQ(4, movie->GetEffectKeys().GetKey(0).m_nEffectID);
		EXPECT_EQ("<1>", movie->GetEffectKeys().GetKey(0).m_sTarget);
		EXPECT_EQ("hello\r\nworld", movie->GetDialogKeys().GetKey(0));
		EXPECT_EQ("last", movie->GetDialogKeys().GetKey(1));
	}

	TEST_F(MovieTest, SavedKeysLoadBackWhole)
	{
		CBipedObject biped;
		CMovieCtrler* movie = Movie(biped);
		movie->SetMode(CMovieCtrler::MOVIE_RECORDING);
		const std::string dialog = std::string(1000, 'x') + "\r\nend";
		movie->RecordDialogKey(dialog, 2.f);
		movie->RecordActionKey("a", 1.f);
		movie->SaveToFile(Path("round.txt"));
		CBipedObject other;
		CMovieCtrler* loaded = Movie(other);
		loaded->LoadFromFile(Path("round.txt"));
		ASSERT_EQ(1, loaded->GetDialogKeys().GetCount());
		EXPECT_EQ(dialog, loaded->GetDialogKeys().GetKey(0));
		EXPECT_EQ(loaded->ToKeyFileText(), movie->ToKeyFileText());
	}

	// a dialog's text starts at the line after its time, however long the time line is (one
	// that exactly fills the reader's line of 300 bytes left its line end in the text)
	TEST_F(MovieTest, DialogTextStartsAfterItsTimeLineAtAnyLength)
	{
		for (int pad : { 0, 200, 295, 296 })
		{
			Python("open('wide.txt','wb').write(b'-- dialog keys #1\\r\\n4.0' + b' ' * " + std::to_string(pad) + " + b'\\r\\nhello\\r\\r')\n");
			CBipedObject biped;
			CMovieCtrler* movie = Movie(biped);
			movie->LoadFromFile(Path("wide.txt"));
			ASSERT_EQ(1, movie->GetDialogKeys().GetCount()) << pad;
			EXPECT_EQ("hello", movie->GetDialogKeys().GetKey(0)) << pad;
		}
	}

	TEST(MovieActionKey, NamesAndAnimationIds)
	{
		struct Case
		{
			ActionKey key;
			const char* name;
			int animID;
			bool jump, mount;
		} cases[] = {
			{ActionKey(ActionKey::KEY_TOGGLE_TO_WALK), "_toggletowalk", -1, false, false},
			{ActionKey(ActionKey::KEY_JUMP_START), "js", -1, true, false},
			{ActionKey(ActionKey::KEY_MOUNT), "_mount", -1, false, true},
			{ActionKey((ActionKey::KeyID)7), "", -1, false, false},
			{ActionKey(42), "42", 42, false, false},
			{ActionKey("17abc"), "17abc", 17, false, false},
			{ActionKey("99999999999"), "99999999999", -1, false, false},
		};
		for (const Case& c : cases)
		{
			EXPECT_EQ(c.name, c.key.ToString());
			if (c.animID >= 0)
				EXPECT_EQ(c.animID, c.key.ToAnimID()) << c.name;
			EXPECT_EQ(c.jump, c.key.IsJump()) << c.name;
			EXPECT_EQ(c.mount, c.key.IsMount()) << c.name;
		}
	}
}
