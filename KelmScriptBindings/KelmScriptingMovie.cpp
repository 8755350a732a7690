// The script namespace KelmMovie and the registration of the movie services.
#include "KelmScriptBindings/KelmScriptingMovie.h"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/KelmScriptingMovieServices.h"
#include "KelmScriptBindings/KelmScriptingQEL.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELWriter.h"
#include "util/Logger.h"

#include <atomic>

namespace KelmScripting
{
namespace
{
// Atomic, so registering and reading may happen on different threads. It protects the pointer
// only, not the lifetime of the object behind it. The entries below load it once into a local and
// test that local, so a removal in between cannot turn a tested pointer into null.
std::atomic<IScriptMovieServices*> s_movieServices{nullptr};

/** A file name argument: a Lua string as it is (embedded zeros cut it, as the
 * file layer would), anything else the empty name. */
std::string FileNameOf(const luabind::object& value)
{
	// The type is tested first because lua_tostring would also accept a number and convert it to
	// text; here a number gives the empty name.
	if (value.type() != LUA_TSTRING)
		return std::string();
	lua_State* L = value.interpreter();
	value.push(L);
	const char* text = lua_tostring(L, -1);
	// Copied before the pop, after which the stack no longer holds the Lua string.
	std::string name = text ? text : "";
	lua_pop(L, 1);
	return name;
}
} // namespace

void SetScriptMovieServices(IScriptMovieServices* services)
{
	s_movieServices.store(services);
}

IScriptMovieServices* GetScriptMovieServices()
{
	return s_movieServices.load();
}

// Without services the script still receives an attribute object, one built on a null pointer, and
// not nil.
KelmAttributeObject KelmMovie::GetAttributeObject()
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return KelmAttributeObject(s ? s->GetAttributeObject() : nullptr);
}

// A name that is no string arrives at the services as "", which they take as a request for the
// dated default name, so a shot may be saved even when the script passes nil.
bool KelmMovie::TakeScreenShot(const luabind::object& fileName)
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s && s->TakeScreenShot(FileNameOf(fileName));
}

// Width and height here resize the picture of the whole window; the variant with a fourth argument
// cuts a block from its centre instead. The two reach different overloads of the services.
bool KelmMovie::TakeScreenShot3(const luabind::object& fileName, int width, int height)
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s && s->TakeScreenShot(FileNameOf(fileName), width, height);
}

bool KelmMovie::TakeScreenShot4(const luabind::object& fileName, int width, int height, bool flag)
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s && s->TakeScreenShot(FileNameOf(fileName), width, height, flag);
}

namespace
{
/** Queues the callback code of a screen shot behind what the calling state
 * runs now, with msg = {res = saved, filename = file} set before it. */
void PostScreenShotCallback(const luabind::object& callback, bool saved, const std::string& file)
{
	// Nil means that no callback is wanted and passes silently; any other value that is not a
	// string ends in the warning below, since no state is looked up for it.
	if (callback.type() == LUA_TNIL)
		return;
	// Holding the shared pointer keeps the state alive until the activation has been handed to it.
	std::shared_ptr<QEL::CQELRuntimeState> state = callback.type() == LUA_TSTRING ? CQEL::GetCallingState(callback) : nullptr;
	if (!state)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("warning: KelmMovie.TakeScreenShot_Async: the callback of %s is not code the calling state can run; it is not called\n",
			file.c_str());
		return;
	}
	// The code is copied with its length, so embedded zeros survive, and the activation below is
	// passed on with its size for the same reason.
	lua_State* L = callback.interpreter();
	callback.push(L);
	std::size_t length = 0;
	const char* text = lua_tolstring(L, -1, &length);
	const std::string code(text ? text : "", text ? length : 0);
	lua_pop(L, 1);
	// The message is written as text in front of the callback's code, so msg is already set when
	// the code's first statement runs. A saved shot of a.jpg gives res true and filename a.jpg.
	QEL::CQELWriterT<std::string> writer;
	writer.WriteName("msg");
	writer.BeginTable();
	writer.WriteName("res");
	writer.WriteValue(saved ? "true" : "false", false);
	writer.WriteName("filename");
	writer.WriteValue(file);
	writer.EndTable();
	writer.WriteParamDelimiter();
	writer.Append(code);
	const std::string activation = writer.ToString();
	// Any result but 0 means that the activation was not queued. The script learns of it only
	// through the log, as the entry returns nothing.
	if (state->Activate_async("", activation.c_str(), static_cast<int>(activation.size()), 0) != 0)
		KelmEngine::CLogger::GetSingleton().WriteFormated("warning: KelmMovie.TakeScreenShot_Async: the callback of %s could not be queued (the state's queue is full); it is not called\n",
			file.c_str());
}
} // namespace

// The shot is taken at once (the namespace runs on the main thread, where the
// frame is); the callback runs after the calling script, as other engine callbacks do.
void KelmMovie::TakeScreenShot_Async(const luabind::object& fileName, const luabind::object& callback)
{
	// Both the shot and the name are evaluated before the callback is posted, so "res" holds the
	// final result. "filename" is the name as the script gave it: it is empty when the services
	// chose the dated default.
	PostScreenShotCallback(callback, TakeScreenShot(fileName), FileNameOf(fileName));
}

// The bool is accepted but not used; the call does the same as the form with two arguments.
void KelmMovie::TakeScreenShot_Async3(const luabind::object& fileName, bool, const luabind::object& callback)
{
	PostScreenShotCallback(callback, TakeScreenShot(fileName), FileNameOf(fileName));
}

void KelmMovie::TakeScreenShot_Async5(const luabind::object& fileName, bool centred, int width, int height,
	const luabind::object& callback)
{
	// For 256 x 256, centred cuts a block of that size from the middle of the window, while the
	// other branch takes the whole window and scales it to that size.
	const bool saved = centred ? TakeScreenShot4(fileName, width, height, true) : TakeScreenShot3(fileName, width, height);
	PostScreenShotCallback(callback, saved, FileNameOf(fileName));
}

bool KelmMovie::RenderToTexture(const luabind::object&, int, int)
{
	return true;
}

bool KelmMovie::ResizeImage(const luabind::object& fileName, int width, int height, const luabind::object& destination)
{
	IScriptMovieServices* s = GetScriptMovieServices();
	const std::string source = FileNameOf(fileName);
	std::string target = FileNameOf(destination);
	// Without a destination the resized image replaces the source file.
	if (target.empty())
		target = source;
	return s && s->ResizeImage(source, width, height, target);
}

// The three pointers must not be null: they are written on every path. Without services the script
// gets three zeros.
void KelmMovie::GetImageInfo(const luabind::object& fileName, int* width, int* height, int* fileSize)
{
	*width = *height = *fileSize = 0;
	IScriptMovieServices* s = GetScriptMovieServices();
	// The services may have filled some outputs before failing; resetting them keeps a failed read
	// from looking like a partly valid one.
	if (s && !s->GetImageInfo(FileNameOf(fileName), width, height, fileSize))
		*width = *height = *fileSize = 0;
}

void KelmMovie::SetEncodeMethod(int) {}

int KelmMovie::GetEncodeMethod()
{
	return -1;
}

bool KelmMovie::BeginCapture(const luabind::object& fileName)
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s && s->BeginCapture(FileNameOf(fileName));
}

// With no services the answer is true, whereas BeginCapture answers false in that case.
bool KelmMovie::EndCapture()
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s ? s->EndCapture() : true;
}

void KelmMovie::PauseCapture()
{
	if (IScriptMovieServices* s = GetScriptMovieServices())
		s->PauseCapture();
}

void KelmMovie::ResumeCapture()
{
	if (IScriptMovieServices* s = GetScriptMovieServices())
		s->ResumeCapture();
}

bool KelmMovie::IsInCaptureSession()
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s && s->IsInCaptureSession();
}

bool KelmMovie::IsRecording()
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s && s->IsRecording();
}

void KelmMovie::SetMovieScreenSize(int width, int height)
{
	if (IScriptMovieServices* s = GetScriptMovieServices())
		s->SetMovieScreenSize(width, height);
}

// The outputs are zeroed first because they go back to the script even when no services are there
// to fill them.
void KelmMovie::GetMovieScreenSize(int* width, int* height)
{
	*width = *height = 0;
	if (IScriptMovieServices* s = GetScriptMovieServices())
		s->GetMovieScreenSize(width, height);
}

void KelmMovie::SetCaptureGUI(bool capture)
{
	if (IScriptMovieServices* s = GetScriptMovieServices())
		s->SetCaptureGUI(capture);
}

bool KelmMovie::CaptureGUI()
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s && s->IsCaptureGUI();
}

std::string KelmMovie::GetMovieFileName()
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s ? s->GetMovieFileName() : std::string();
}

// Setters like this one do nothing without services, and the value is not remembered for services
// registered later.
void KelmMovie::SetRecordingFPS(int fps)
{
	if (IScriptMovieServices* s = GetScriptMovieServices())
		s->SetRecordingFPS(fps);
}

int KelmMovie::GetRecordingFPS()
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s ? s->GetRecordingFPS() : 0;
}

void KelmMovie::SetStereoCaptureMode(int mode)
{
	if (IScriptMovieServices* s = GetScriptMovieServices())
		s->SetStereoCaptureMode(mode);
}

int KelmMovie::GetStereoCaptureMode()
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s ? s->GetStereoCaptureMode() : 0;
}

// The matching getter answers 0 until services are registered, whatever was set before.
void KelmMovie::SetStereoEyeSeparation(float separation)
{
	if (IScriptMovieServices* s = GetScriptMovieServices())
		s->SetStereoEyeSeparation(separation);
}

float KelmMovie::GetStereoEyeSeparation()
{
	IScriptMovieServices* s = GetScriptMovieServices();
	return s ? s->GetStereoEyeSeparation() : 0.f;
}

void KelmMovie::RegisterNamespace(lua_State* L)
{
	using namespace luabind;
	using T = KelmMovie;
	// The thread rule stands on the namespace and so covers every entry in it. Definitions sharing
	// a name are overloads told apart by their arguments. pure_out_value takes a parameter out of
	// the script's argument list and returns it as a result: GetImageInfo is called with a file
	// name alone and yields three numbers, and GetMovieScreenSize takes nothing and yields two.
	module(L)
	[
		namespace_("KelmMovie", main_thread_only)
		[
			def("GetAttributeObject", &T::GetAttributeObject),
			def("TakeScreenShot", &T::TakeScreenShot),
			def("TakeScreenShot", &T::TakeScreenShot3),
			def("TakeScreenShot", &T::TakeScreenShot4),
			def("TakeScreenShot_Async", &T::TakeScreenShot_Async),
			def("TakeScreenShot_Async", &T::TakeScreenShot_Async3),
			def("TakeScreenShot_Async", &T::TakeScreenShot_Async5),
			def("RenderToTexture", &T::RenderToTexture),
			def("ResizeImage", &T::ResizeImage),
			def("GetImageInfo", &T::GetImageInfo, pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4)),
			def("SetEncodeMethod", &T::SetEncodeMethod),
			def("GetEncodeMethod", &T::GetEncodeMethod),
			def("BeginCapture", &T::BeginCapture),
			def("EndCapture", &T::EndCapture),
			def("PauseCapture", &T::PauseCapture),
			def("ResumeCapture", &T::ResumeCapture),
			def("IsInCaptureSession", &T::IsInCaptureSession),
			def("IsRecording", &T::IsRecording),
			def("SetMovieScreenSize", &T::SetMovieScreenSize),
			def("GetMovieScreenSize", &T::GetMovieScreenSize, pure_out_value(_1) + pure_out_value(_2)),
			def("SetCaptureGUI", &T::SetCaptureGUI),
			def("CaptureGUI", &T::CaptureGUI),
			def("GetMovieFileName", &T::GetMovieFileName),
			def("SetRecordingFPS", &T::SetRecordingFPS),
			def("GetRecordingFPS", &T::GetRecordingFPS),
			def("SetStereoCaptureMode", &T::SetStereoCaptureMode),
			def("GetStereoCaptureMode", &T::GetStereoCaptureMode),
			def("SetStereoEyeSeparation", &T::SetStereoEyeSeparation),
			def("GetStereoEyeSeparation", &T::GetStereoEyeSeparation)
		]
	];
}
} // namespace KelmScripting
