#pragma once

#include "character/biped/AIBase.h"
#include "character/biped/BipedStateManager.h"
#include "character/movie/MovieKeyList.h"
#include "math/Vector3.h"
#include "scene/IBipedScripting.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	class CKelmFile;

	/** An effect cast by a biped: the effect id and its target (empty for the
	* caster, "<n>" for the caster's attachment n, else a target object's name). */
	struct EffectKey
	{
		EffectKey() = default;
		EffectKey(int nID, const std::string& sTarget) : m_nEffectID(nID), m_sTarget(sTarget) {}
		EffectKey(int nID, const char* sTarget) : m_nEffectID(nID), m_sTarget(sTarget ? sTarget : "") {}
		int32_t m_nEffectID = 0;
		std::string m_sTarget;
	};

	/** A place of the movie's biped, relative to the movie's position offset, and its facing. */
	struct MoviePositionKey
	{
		double x = 0.0;
		double y = 0.0;
		double z = 0.0;
		float fFacing = 0.f;
	};

	/** Records and replays one biped's path, actions, effects and dialogs. The NPC
	* AI module makes it on demand and, while it is active, runs it alone. The
	* controller's time is the movie time. Movies are kept in the movie key file,
	* a text file of "%f" numbers. Main thread only. */
	class CMovieCtrler : public CBipedController, public IMovieController
	{
	public:
		enum MovieMode
		{
			MOVIE_PLAYING = 0,
			MOVIE_RECORDING = 1,
			MOVIE_SUSPENDED = 2,
		};

		CMovieCtrler() = default;
		explicit CMovieCtrler(CAIBase* pAI) : CBipedController(pAI) {}
		/** Still recording: saves to the default movie key file first. */
		~CMovieCtrler() override;

		/** How effect keys are cast on replay (the script layer's character handle);
		* none: effect keys do nothing. */
		typedef void (*EffectCaster)(CBipedObject* pBiped, int nEffectID, const char* sTarget);
		static void SetEffectCaster(EffectCaster caster);

		static constexpr const char* kDefaultMovieFile = "script/movie/movie_recorded.txt";

		MovieMode GetMode() const { return m_nMode; }
		void SetMode(MovieMode mode);
		void SetMode(int nMode) override { SetMode((MovieMode)nMode); }

		void Suspend() override;
		void Resume() override;
		float GetTime() override { return m_fTimeElapsed; }
		void SetTime(float fTime) override;
		void FrameMove(float fDeltaTime) override;

		void SetPosOffset(const Vector3& v);
		const Vector3& GetPosOffset() const { return m_vPosOffset; }
		bool HasOffsetPosition() const { return (m_flags & kHasOffset) != 0; }
		void GetPosOffset(float& x, float& y, float& z) override;
		void SetPosOffset(float x, float y, float z) override { SetPosOffset(Vector3(x, y, z)); }

		/** A time below 0 means now (later keys are dropped); 0 makes a loop point
		* back to 0 (false at movie time 0); above 0 inserts in time order. False in
		* play mode. */
		bool RecordActionKey(const std::string& sName, float fTime);
		bool RecordActionKey(const ActionKey* pKey, float fTime);
		bool RecordActionKey(const char* sAction, float fTime) override;
		void RecordEffectKey(int nEffectID, const std::string& sTarget, float fTime);
		void RecordEffectKey(int nEffectID, const char* sTarget, float fTime) override;
		void RecordDialogKey(const std::string& sText, float fTime);
		void RecordDialogKey(const char* sText, float fTime) override;
		/** Loops come from loop points: nothing to do. */
		void AddLoopingFrame(float) {}

		/** Writes the movie key file (folders made as needed; nothing when it cannot
		* be created), then suspends the controller. */
		void SaveToFile(const std::string& sFileName);
		void SaveToFile(const char* sFileName) override { SaveToFile(std::string(sFileName ? sFileName : "")); }
		/** "file [pos(x,y,z)]": the offset becomes the biped's position (plus the
		* given one); the keys are replaced by the file's unless it is missing or empty. */
		void LoadFromFile(const std::string& sSpec);
		void LoadFromFile(const char* sSpec) override { LoadFromFile(std::string(sSpec ? sSpec : "")); }

		/** The text SaveToFile writes. */
		std::string ToKeyFileText() const;
		/** Replaces the keys with the ones read from the file's current position on. */
		void ReadKeys(CKelmFile& file);

		/** Shows the text above the biped for a time by its length (3 s at least). */
		void DisplayDialog(const std::string& sText);

		const MovieKeyList<MoviePositionKey>& GetPositionKeys() const { return m_positionKeys; }
		const MovieKeyList<ActionKey>& GetActionKeys() const { return m_actionKeys; }
		const MovieKeyList<EffectKey>& GetEffectKeys() const { return m_effectKeys; }
		const MovieKeyList<std::string>& GetDialogKeys() const { return m_dialogKeys; }

	private:
		enum : uint8_t
		{
			kHasOffset = 1,
		};
		void RecordFrame(float fDeltaTime);
		void PlayFrame(float fDeltaTime);
		void PlayPosition(CBipedObject* pBiped);

		MovieKeyList<MoviePositionKey> m_positionKeys;
		Vector3 m_vPosOffset{0.f, 0.f, 0.f};
		MovieKeyList<ActionKey> m_actionKeys;
		MovieKeyList<EffectKey> m_effectKeys;
		int32_t m_nLastActionCursor = -1;
		int32_t m_nLastEffectCursor = -1;
		uint8_t m_flags = 0;
		MovieKeyList<std::string> m_dialogKeys;
		int32_t m_nLastDialogCursor = -1;
		MovieMode m_nMode = MOVIE_SUSPENDED;
	};
}
