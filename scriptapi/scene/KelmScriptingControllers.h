#pragma once
// KelmMovieCtrler, KelmSeqCtrler, KelmFaceTrackingCtrler: script handles of a
// character's NPC controllers. A handle holds the character weakly and fetches
// the controller at every call, so once the character, its NPC module or the
// controller is gone the handle reads invalid and every entry is neutral.
#include "core/RefCounted.h"
#include "KelmScriptBindings/luabind/scope.hpp"

#include <string>

namespace KelmEngine
{
class CBaseObject;
class IObject;
class IMovieController;
class ISequenceController;
class IFaceTrackingController;
class INPCModule;
} // namespace KelmEngine

namespace KelmScripting
{
/** The character's controllers through its NPC module, or null. */
KelmEngine::INPCModule* NPCModuleOf(KelmEngine::CBaseObject* character);

/** The movie time as text: the whole seconds for an empty format, else strftime of the
 * seconds, minutes and hours (the hours wrap at 60); "" when the text does not fit. */
std::string FormatMovieTime(float seconds, const char* format);

class KelmControllerHandle
{
public:
	KelmControllerHandle() = default;
	explicit KelmControllerHandle(KelmEngine::CBaseObject* character) : m_character(character) {}

protected:
	KelmEngine::INPCModule* Module() const;

private:
	KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::CBaseObject> m_character;
};

class KelmMovieCtrler : public KelmControllerHandle
{
public:
	using KelmControllerHandle::KelmControllerHandle;
	KelmEngine::IMovieController* get() const;
	bool IsValid() const { return get() != nullptr; }

	std::string GetTime(const char* format) const;
	void SetTime(float seconds);
	void Suspend();
	void Resume();
	void Play();
	void Record();
	void RecordNewDialog(const char* text);
	bool RecordNewAction(const char* action);
	bool RecordNewAction2(const char* action, float time);
	/** Native only: records an effect key at the current time. */
	void RecordNewEffect(int effectID, const char* target);
	void GetOffsetPosition(float* x, float* y, float* z) const;
	void SetOffsetPosition(float x, float y, float z);
	void SaveMovie(const char* fileName);
	void LoadMovie(const char* fileName);

	static luabind::scope Registration();
};

class KelmSeqCtrler : public KelmControllerHandle
{
public:
	using KelmControllerHandle::KelmControllerHandle;
	KelmEngine::ISequenceController* get() const;
	bool IsValid() const { return get() != nullptr; }

	bool Save(bool) { return true; }
	bool LoadByID(int) { return true; }
	bool LoadFromFile(const char*) { return true; }
	int Create(const char*, const char*, const char*, bool) { return 0; }
	std::string ToString() const { return std::string(); }
	int GetSequenceID() const { return 0; }
	int GetKeyPos() const;
	void SetKeyPos(int pos);
	int GetTotalKeys() const;
	int AdvanceKey(int offset);
	void BeginAddKeys();
	void EndAddKeys();
	bool DeleteKeysRange(int first, int last);
	bool GetPlayDirection() const;
	void SetPlayDirection(bool forward);
	float GetInterval() const;
	void SetInterval(float f);
	void GetStartPos(float* x, float* y, float* z) const;
	void SetStartPos(float x, float y, float z);
	float GetStartFacing() const;
	void SetStartFacing(float f);
	int GetPlayMode() const;
	void SetPlayMode(int mode);
	float GetMovingTimeout() const;
	void SetMovingTimeout(float f);
	void Suspend();
	void Resume();
	void RunTo(float x, float y, float z);
	void WalkTo(float x, float y, float z);
	void MoveTo(float x, float y, float z);
	void MoveAndTurn(float x, float y, float z, float facing);
	void PlayAnim(const char* name);
	void PlayAnimID(int id);
	void Wait(float seconds);
	void Exec(const char* code);
	void Pause();
	void Turn(float facing);
	void MoveForward(float d);
	void MoveBack(float d);
	void MoveLeft(float d);
	void MoveRight(float d);
	void Jump();
	void Goto(int offset);
	void GotoLabel(const char* label);
	void Lable(const char* label);

	static luabind::scope Registration();
};

class KelmFaceTrackingCtrler : public KelmControllerHandle
{
public:
	using KelmControllerHandle::KelmControllerHandle;
	KelmEngine::IFaceTrackingController* get() const;
	bool IsValid() const { return get() != nullptr; }
	void FaceTarget(float x, float y, float z, float seconds);

	static luabind::scope Registration();
};
} // namespace KelmScripting
