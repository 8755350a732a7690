// Movies and sequences in a server-mode application as kelm runs it: the NPC module
// of a biped that the environment simulation steps, sequences kept by the world
// asset manager, an Exec key's script run by the next script frame, and dialogs
// shown through the main script state.
#include "../app/AppTestEnvironment.h"

#include "app/KelmEngineAppOSX.h"
#include "assets/AssetLayer.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/KelmXModelRuntime.h"
#include "character/biped/AIBase.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "character/movie/MovieCtrler.h"
#include "character/movie/MovieLayer.h"
#include "character/movie/SequenceCtrler.h"
#include "core/AttributesManager.h"
#include "core/LuaStringLiteral.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "scene/SceneLayer.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"

#include <gtest/gtest.h>
#include <lua.hpp>

using namespace KelmEngine;

namespace
{
	class MovieAppTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// the application's world asset manager keeps the sequences
			RegisterAssetLayer();
			RegisterSceneLayer();
			RegisterCharacterLayer();
			RegisterMovieLayer();
			m_dir = AppTest::MakeTempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
			m_app = CreateKelmEngineApp();
			const std::string cmd = "servermode=\"true\" writablepath=\"" + m_dir + "w/\"";
			ASSERT_TRUE(m_app->InitApp(nullptr, cmd.c_str()));
			m_scene = GetHostedRootScene(m_app->GetRootScene());
			ASSERT_NE(nullptr, m_scene);
			m_scene->EnableScene(true);
			ref_ptr<IAttributeFields> made(CAttributesManager::GetSingleton().CreateObject("CBipedObject"));
			m_biped = dynamic_cast<CBipedObject*>(made.get());
			ASSERT_NE(nullptr, m_biped);
			m_biped->SetIdentifier("actor");
			m_biped->SetPosition(DVector3(100.0, 0.0, 100.0));
			m_scene->AttachObject(m_biped);
			m_biped->SetAlwaysSentient(true);
			m_biped->MakeSentient(true);
			m_npc = static_cast<CAIModuleNPC*>(m_biped->UseAIModule("NPC"));
		}
		void TearDown() override
		{
			delete m_app;
			UnregisterMovieLayer();
			UnregisterCharacterLayer();
			ShutdownAssetLayer();
		}
		void Frames(int n)
		{
			for (int i = 0; i < n; ++i)
			{
				m_time += 1.0 / 30.0;
				m_app->FrameMove(m_time);
			}
		}
		/** Runs a chunk in the application's main script state; "" or the error or result. */
		std::string Run(const std::string& code)
		{
			lua_State* L = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState()->GetLuaState();
			std::string result;
			if (luaL_loadbuffer(L, code.data(), code.size(), "=test") != 0 || lua_pcall(L, 0, 1, 0) != 0)
				result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "error";
			else if (!lua_isnil(L, -1))
				result = lua_isstring(L, -1) ? lua_tostring(L, -1) : "non-string result";
			lua_pop(L, 1);
			return result;
		}

		std::string m_dir;
		CKelmEngineAppOSX* m_app = nullptr;
		CSceneObject* m_scene = nullptr;
		CBipedObject* m_biped = nullptr;
		CAIModuleNPC* m_npc = nullptr;
		static inline double m_time = 5000.0;
	};
}

TEST_F(MovieAppTest, AnExecKeyRunsAtTheNextScriptFrame)
{
	m_npc->EnableSequenceControler(true);
	auto* seq = dynamic_cast<CSequenceCtler*>(m_npc->GetSequenceController());
	ASSERT_NE(nullptr, seq);
	seq->BeginAddKeys();
	seq->Wait(0.f);
	seq->Exec(";exec_count = (exec_count or 0) + 1");
	seq->Wait(100.f);
	seq->EndAddKeys();
	// the sequence is the world asset manager's, under the biped's name
	ASSERT_NE(nullptr, seq->GetEntity());
	EXPECT_EQ(seq->GetEntity(), CKelmWorldAsset::GetSingleton()->GetSequenceManager().GetEntity("actor"));
	EXPECT_EQ(3, seq->GetTotalKeys());

	int frames = 0;
	while (seq->GetKeyPos() == 0 && frames < 30)
	{
		Frames(1);
		++frames;
	}
	ASSERT_EQ(1, seq->GetKeyPos());
	// queued by the simulation after this frame's script frame ran
	EXPECT_EQ("nil", Run("return tostring(exec_count)"));
	Frames(1);
	EXPECT_EQ("1", Run("return tostring(exec_count)"));
	Frames(10);
	EXPECT_EQ("1", Run("return tostring(exec_count)"));
	EXPECT_EQ(2, seq->GetKeyPos());
}

TEST_F(MovieAppTest, SequenceMovesSteerTheBipedToTheirPlaces)
{
	m_npc->EnableSequenceControler(true);
	auto* seq = dynamic_cast<CSequenceCtler*>(m_npc->GetSequenceController());
	ASSERT_NE(nullptr, seq);
	seq->BeginAddKeys();
	seq->Wait(0.f);
	seq->WalkTo(2, 0, 0);
	seq->Pause();
	seq->EndAddKeys();
	// the state manager walks toward the key's place at the walking speed of the
	// biped's (here the dummy) animation instance
	int frames = 0;
	CBipedStateManager* state = nullptr;
	while ((state = m_biped->GetBipedStateManager(false)) == nullptr || !state->WalkingOrRunning())
	{
		ASSERT_LT(frames++, 30);
		Frames(1);
	}
	EXPECT_NEAR(102.0, state->GetPos().x, 1e-5);
	EXPECT_NEAR(100.0, state->GetPos().z, 1e-5);
	EXPECT_EQ(1, seq->GetKeyPos());
	EXPECT_TRUE(seq->IsActive());
	// once there, the next key (a pause) plays and suspends the controller
	while (seq->GetKeyPos() == 1)
	{
		ASSERT_LT(frames++, 300);
		Frames(1);
	}
	EXPECT_EQ(2, seq->GetKeyPos());
	EXPECT_FALSE(seq->IsActive());
	EXPECT_NEAR(102.0, m_biped->GetPosition().x, 0.5);
	EXPECT_NEAR(100.0, m_biped->GetPosition().z, 0.5);
}

TEST_F(MovieAppTest, DialogsShowWholeThroughTheMainScriptState)
{
	m_biped->SetIdentifier("it's \"me\"");
	ASSERT_EQ("", Run("speeches = {}; headon_speech = {Speek = function(id, text, seconds) "
		"speeches[#speeches + 1] = id .. '|' .. seconds .. '|' .. text end}"));
	std::string longText;
	for (int i = 0; i < 100; ++i)
		longText += "ab\"c\\d'\n]]x";
	ASSERT_GE(longText.size(), 1000u);
	struct Case
	{
		std::string text;
		int seconds;
	} cases[] = {{"0123456789", 3}, {"01234567890123456789", 5}, {longText, (int)longText.size() / 4}};
	m_npc->EnableMovieControler(true);
	auto* movie = dynamic_cast<CMovieCtrler*>(m_npc->GetMovieController());
	ASSERT_NE(nullptr, movie);
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		movie->DisplayDialog(cases[i].text);
		const std::string shown = Run("return speeches[" + std::to_string(i + 1) + "]");
		EXPECT_EQ("it's \"me\"|" + std::to_string(cases[i].seconds) + "|" + cases[i].text, shown) << i;
	}

	// replay shows a dialog key once, when its time comes
	movie->SetMode(CMovieCtrler::MOVIE_RECORDING);
	movie->RecordDialogKey("hello there", 0.1f);
	movie->SetMode(CMovieCtrler::MOVIE_PLAYING);
	Frames(10);
	EXPECT_EQ("4 it's \"me\"|3|hello there", Run("return #speeches .. ' ' .. speeches[4]"));
}
