/*
 * Gives scripts access to a character's movie, sequence and face-tracking controllers. Each call
 * walks the same path again: the weakly held character, then its NPC module, then the controller,
 * and a null at any step turns the call into a no-op or a neutral result. No controller pointer is
 * kept between calls, so a handle may outlive what it points at. The Registration functions
 * describe the handles to luabind as main-thread classes, so methods added here reach scripts only
 * when they are also listed there.
 */
#include "scriptapi/scene/KelmScriptingControllers.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "math/NumberCast.h"
#include "scene/IBipedCharacter.h"
#include "scene/IBipedScripting.h"
#include "scene/object/BaseObject.h"

#include <ctime>

using namespace KelmEngine;

namespace KelmScripting
{
// Serves as the single gate for the handles: the type test runs before QueryBipedCharacter, so
// objects with a lower type code are never asked for the character interface. The comparison
// relies on the order of the type codes, where _Biped and everything above it counts as a
// character. Null comes back for a null object, a lower type or a failed query.
INPCModule* NPCModuleOf(CBaseObject* character)
{
	if (character == nullptr || character->GetMyType() < _Biped)
		return nullptr;
	IBipedCharacter* biped = character->QueryBipedCharacter();
	return biped ? biped->GetNPCModule() : nullptr;
}

std::string FormatMovieTime(float seconds, const char* format)
{
	// A plain cast of a float outside the range of int is undefined in C++, which is why the
	// conversion saturates.
	const int s = KelmEngine::SaturatingCast<int>(seconds);
	if (format == nullptr || format[0] == '\0')
		return std::to_string(s);
	// Zeroing the whole struct matters because strftime may read any field the format names. Only
	// the time fields are filled: 3725 seconds give 5 seconds, 2 minutes and 1 hour, so "%H:%M:%S"
	// yields "01:02:05", while "%Y" yields 1900 from the zero year.
	std::tm t{};
	t.tm_sec = s % 60;
	t.tm_min = (s / 60) % 60;
	t.tm_hour = (s / 3600) % 60;
	char buffer[100];
	const size_t n = std::strftime(buffer, sizeof(buffer), format, &t);
	// strftime returns 0 when the text and its terminator exceed the 100 bytes, and the buffer
	// content is then unspecified, so it must not be read. At most 99 characters can come back.
	return n > 0 ? std::string(buffer, n) : std::string();
}

// The weak reference is resolved here on every call; a character that is gone arrives in
// NPCModuleOf as null and stops there.
INPCModule* KelmControllerHandle::Module() const { return NPCModuleOf(m_character.get()); }

// ---- KelmMovieCtrler

IMovieController* KelmMovieCtrler::get() const
{
	INPCModule* m = Module();
	return m ? m->GetMovieController() : nullptr;
}

std::string KelmMovieCtrler::GetTime(const char* format) const
{
	IMovieController* c = get();
	// Without a controller the time counts as 0, so an empty format gives "0" and not an empty
	// text. Use IsValid to tell this from a movie at its start.
	return FormatMovieTime(c ? c->GetTime() : 0.f, format);
}

void KelmMovieCtrler::SetTime(float seconds)
{
	if (IMovieController* c = get())
		c->SetTime(seconds);
}

// Suspend, Play and Record are mode switches on the controller: 2, 0 and 1 in that order. Resume
// has its own controller call instead of a mode number.
void KelmMovieCtrler::Suspend()
{
	if (IMovieController* c = get())
		c->SetMode(2);
}

void KelmMovieCtrler::Resume()
{
	if (IMovieController* c = get())
		c->Resume();
}

void KelmMovieCtrler::Play()
{
	if (IMovieController* c = get())
		c->SetMode(0);
}

void KelmMovieCtrler::Record()
{
	if (IMovieController* c = get())
		c->SetMode(1);
}

void KelmMovieCtrler::RecordNewDialog(const char* text)
{
	// A null text drops the key entirely. The time passed is -1, as in the other recording calls
	// that take no time from the caller.
	if (IMovieController* c = get(); c && text)
		c->RecordDialogKey(text, -1.f);
}

// The form without a time is the timed form with -1, so both share the same null tests and the
// same result.
bool KelmMovieCtrler::RecordNewAction(const char* action) { return RecordNewAction2(action, -1.f); }

bool KelmMovieCtrler::RecordNewAction2(const char* action, float time)
{
	IMovieController* c = get();
	// The tests short-circuit, so false can mean no controller, a null action or a refusal by the
	// controller itself.
	return c != nullptr && action != nullptr && c->RecordActionKey(action, time);
}

void KelmMovieCtrler::RecordNewEffect(int effectID, const char* target)
{
	// A null target is turned into an empty text and the effect is still recorded, unlike a null
	// dialog text or action, which records nothing.
	if (IMovieController* c = get())
		c->RecordEffectKey(effectID, target ? target : "", -1.f);
}

// All three outputs are cleared before the lookup because the binding returns them to the script
// in any case; without a controller the script receives 0, 0, 0. The pointers are written untested
// and must not be null.
void KelmMovieCtrler::GetOffsetPosition(float* x, float* y, float* z) const
{
	*x = *y = *z = 0.f;
	if (IMovieController* c = get())
		c->GetPosOffset(*x, *y, *z);
}

void KelmMovieCtrler::SetOffsetPosition(float x, float y, float z)
{
	if (IMovieController* c = get())
		c->SetPosOffset(x, y, z);
}

void KelmMovieCtrler::SaveMovie(const char* fileName)
{
	IMovieController* c = get();
	// The path test comes before the controller sees the name. A refused path is silent: nothing
	// is written and the script gets no result to check.
	if (c != nullptr && fileName != nullptr && KelmIO::IsScriptWritablePath(fileName))
		c->SaveToFile(fileName);
}

void KelmMovieCtrler::LoadMovie(const char* fileName)
{
	if (IMovieController* c = get(); c && fileName)
		c->LoadFromFile(fileName);
}

luabind::scope KelmMovieCtrler::Registration()
{
	using namespace luabind;
	// The two RecordNewAction entries share a script name and differ by argument count. In the
	// out-value policies _1 is the handle itself, so _2 to _4 are x, y and z, which the script
	// receives as return values and does not pass in.
	typedef KelmMovieCtrler T;
	luabind::class_<T> c("KelmMovieCtrler", luabind::main_thread_only);
	c.def(luabind::constructor<>())
		.def("GetTime", &T::GetTime)
		.def("SetTime", &T::SetTime)
		.def("Suspend", &T::Suspend)
		.def("Resume", &T::Resume)
		.def("Play", &T::Play)
		.def("Record", &T::Record)
		.def("RecordNewDialog", &T::RecordNewDialog)
		.def("RecordNewAction", &T::RecordNewAction)
		.def("RecordNewAction", &T::RecordNewAction2)
		.def("GetOffsetPosition", &T::GetOffsetPosition, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
		.def("SetOffsetPosition", &T::SetOffsetPosition)
		.def("SaveMovie", &T::SaveMovie)
		.def("LoadMovie", &T::LoadMovie)
		.def("IsValid", &T::IsValid);
	return c;
}

// ---- KelmSeqCtrler

ISequenceController* KelmSeqCtrler::get() const
{
	INPCModule* m = Module();
	return m ? m->GetSequenceController() : nullptr;
}

// In these one-line entries 0 or false also stands for a missing controller, so a key position of
// 0 alone does not prove that a sequence exists.
int KelmSeqCtrler::GetKeyPos() const { return get() ? get()->GetKeyPos() : 0; }
int KelmSeqCtrler::GetTotalKeys() const { return get() ? get()->GetTotalKeys() : 0; }
bool KelmSeqCtrler::GetPlayDirection() const { return get() && get()->GetPlayDirection(); }
float KelmSeqCtrler::GetInterval() const { return get() ? get()->GetInterval() : 0.f; }
float KelmSeqCtrler::GetStartFacing() const { return get() ? get()->GetStartFacing() : 0.f; }
int KelmSeqCtrler::GetPlayMode() const { return get() ? get()->GetPlayMode() : 0; }
float KelmSeqCtrler::GetMovingTimeout() const { return get() ? get()->GetMovingTimeout() : 0.f; }
int KelmSeqCtrler::AdvanceKey(int offset) { return get() ? get()->AdvanceKey(offset) : 0; }
bool KelmSeqCtrler::DeleteKeysRange(int first, int last) { return get() && get()->DeleteKeysRange(first, last); }

// Follows the same rule as GetOffsetPosition: the outputs are cleared first, so they are defined
// even when there is no controller to fill them.
void KelmSeqCtrler::GetStartPos(float* x, float* y, float* z) const
{
	*x = *y = *z = 0.f;
	if (ISequenceController* c = get())
		c->GetStartPos(*x, *y, *z);
}

// The remaining entries forward to the controller when there is one.
#define KELM_SEQ_FORWARD(Decl, Call) \
	void KelmSeqCtrler::Decl \
	{ \
		if (ISequenceController* c = get()) \
			c->Call; \
	}
// Each line expands to one complete member function, so its declaration must match the header.
// Null texts become "" before they reach the controller. Positions are widened from float to
// double because the controller's movement calls receive doubles, which adds no precision.
// PlayAnim and PlayAnimID, like Goto and GotoLabel, end in the same controller name and are told
// apart by argument type.
KELM_SEQ_FORWARD(SetKeyPos(int pos), SetKeyPos(pos))
KELM_SEQ_FORWARD(BeginAddKeys(), BeginAddKeys())
KELM_SEQ_FORWARD(EndAddKeys(), EndAddKeys())
KELM_SEQ_FORWARD(SetPlayDirection(bool forward), SetPlayDirection(forward))
KELM_SEQ_FORWARD(SetInterval(float f), SetInterval(f))
KELM_SEQ_FORWARD(SetStartPos(float x, float y, float z), SetStartPos(x, y, z))
KELM_SEQ_FORWARD(SetStartFacing(float f), SetStartFacing(f))
KELM_SEQ_FORWARD(SetPlayMode(int mode), SetPlayMode(mode))
KELM_SEQ_FORWARD(SetMovingTimeout(float f), SetMovingTimeout(f))
KELM_SEQ_FORWARD(Suspend(), Suspend())
KELM_SEQ_FORWARD(Resume(), Resume())
KELM_SEQ_FORWARD(RunTo(float x, float y, float z), RunTo((double)x, (double)y, (double)z))
KELM_SEQ_FORWARD(WalkTo(float x, float y, float z), WalkTo((double)x, (double)y, (double)z))
KELM_SEQ_FORWARD(MoveTo(float x, float y, float z), MoveTo((double)x, (double)y, (double)z))
KELM_SEQ_FORWARD(MoveAndTurn(float x, float y, float z, float facing), MoveAndTurn((double)x, (double)y, (double)z, facing))
KELM_SEQ_FORWARD(PlayAnim(const char* name), PlayAnim(name ? name : ""))
KELM_SEQ_FORWARD(PlayAnimID(int id), PlayAnim(id))
KELM_SEQ_FORWARD(Wait(float seconds), Wait(seconds))
KELM_SEQ_FORWARD(Exec(const char* code), Exec(code ? code : ""))
KELM_SEQ_FORWARD(Pause(), Pause())
KELM_SEQ_FORWARD(Turn(float facing), Turn(facing))
KELM_SEQ_FORWARD(MoveForward(float d), MoveForward(d))
KELM_SEQ_FORWARD(MoveBack(float d), MoveBack(d))
KELM_SEQ_FORWARD(MoveLeft(float d), MoveLeft(d))
KELM_SEQ_FORWARD(MoveRight(float d), MoveRight(d))
KELM_SEQ_FORWARD(Jump(), Jump())
KELM_SEQ_FORWARD(Goto(int offset), Goto(offset))
KELM_SEQ_FORWARD(GotoLabel(const char* label), Goto(label ? label : ""))
KELM_SEQ_FORWARD(Lable(const char* label), Lable(label ? label : ""))
#undef KELM_SEQ_FORWARD

luabind::scope KelmSeqCtrler::Registration()
{
	using namespace luabind;
	// PlayAnim and Goto are each bound twice under one script name, once for a text and once for a
	// number, so the argument type picks the method. The script name "Lable" is spelled as the
	// method is.
	typedef KelmSeqCtrler T;
	luabind::class_<T> c("KelmSeqCtrler", luabind::main_thread_only);
	c.def(luabind::constructor<>())
		.def("Save", &T::Save)
		.def("LoadByID", &T::LoadByID)
		.def("LoadFromFile", &T::LoadFromFile)
		.def("Create", &T::Create)
		.def("ToString", &T::ToString)
		.def("GetKeyPos", &T::GetKeyPos)
		.def("SetKeyPos", &T::SetKeyPos)
		.def("GetTotalKeys", &T::GetTotalKeys)
		.def("AdvanceKey", &T::AdvanceKey)
		.def("BeginAddKeys", &T::BeginAddKeys)
		.def("EndAddKeys", &T::EndAddKeys)
		.def("GetSequenceID", &T::GetSequenceID)
		.def("DeleteKeysRange", &T::DeleteKeysRange)
		.def("GetPlayDirection", &T::GetPlayDirection)
		.def("SetPlayDirection", &T::SetPlayDirection)
		.def("GetInterval", &T::GetInterval)
		.def("SetInterval", &T::SetInterval)
		.def("GetStartPos", &T::GetStartPos, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4))
		.def("SetStartPos", &T::SetStartPos)
		.def("GetStartFacing", &T::GetStartFacing)
		.def("SetStartFacing", &T::SetStartFacing)
		.def("GetPlayMode", &T::GetPlayMode)
		.def("SetPlayMode", &T::SetPlayMode)
		.def("GetMovingTimeout", &T::GetMovingTimeout)
		.def("SetMovingTimeout", &T::SetMovingTimeout)
		.def("Suspend", &T::Suspend)
		.def("Resume", &T::Resume)
		.def("RunTo", &T::RunTo)
		.def("WalkTo", &T::WalkTo)
		.def("MoveTo", &T::MoveTo)
		.def("MoveAndTurn", &T::MoveAndTurn)
		.def("PlayAnim", &T::PlayAnim)
		.def("PlayAnim", &T::PlayAnimID)
		.def("Wait", &T::Wait)
		.def("Exec", &T::Exec)
		.def("Pause", &T::Pause)
		.def("Turn", &T::Turn)
		.def("MoveForward", &T::MoveForward)
		.def("MoveBack", &T::MoveBack)
		.def("MoveLeft", &T::MoveLeft)
		.def("MoveRight", &T::MoveRight)
		.def("Jump", &T::Jump)
		.def("Goto", &T::Goto)
		.def("Goto", &T::GotoLabel)
		.def("Lable", &T::Lable)
		.def("IsValid", &T::IsValid);
	return c;
}

// ---- KelmFaceTrackingCtrler

IFaceTrackingController* KelmFaceTrackingCtrler::get() const
{
	INPCModule* m = Module();
	return m ? m->GetFaceController() : nullptr;
}

void KelmFaceTrackingCtrler::FaceTarget(float x, float y, float z, float seconds)
{
	// Target and duration are passed on unchanged; the call returns nothing, so a script learns of
	// a missing controller only through IsValid.
	if (IFaceTrackingController* c = get())
		c->FaceTarget(x, y, z, seconds);
}

luabind::scope KelmFaceTrackingCtrler::Registration()
{
	typedef KelmFaceTrackingCtrler T;
	luabind::class_<T> c("KelmFaceTrackingCtrler", luabind::main_thread_only);
	c.def(luabind::constructor<>()).def("FaceTarget", &T::FaceTarget).def("IsValid", &T::IsValid);
	return c;
}
} // namespace KelmScripting
