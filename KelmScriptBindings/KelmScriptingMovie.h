/*
 * Declares a class of static functions that serves as the C++ side of one script table; no object
 * of it is needed. RegisterNamespace binds the functions to a Lua state and has to run before
 * scripts can call them. A digit at the end of a name is the number of arguments: such functions
 * share one script name, and distinct C++ names let each address be taken without a cast. Pointer
 * parameters are outputs, which scripts receive as results.
 */
#pragma once
// The script namespace KelmMovie: screenshots of the render window, resizing
// and measuring image files, and capture sessions. The entries keep nothing:
// each forwards to the movie platform that the character layer registers
// (KelmScriptingMovieServices.h).

#include <string>

struct lua_State;

namespace luabind
{
class object;
}

namespace KelmScripting
{
// A forward declaration is enough to declare a function returning this type by value; code that
// calls GetAttributeObject needs the full definition.
class KelmAttributeObject;

class KelmMovie
{
public:
	static void RegisterNamespace(lua_State* L);

	static KelmAttributeObject GetAttributeObject();
	static bool TakeScreenShot(const luabind::object& fileName);
	static bool TakeScreenShot3(const luabind::object& fileName, int width, int height);
	static bool TakeScreenShot4(const luabind::object& fileName, int width, int height, bool flag);
	// The callback is a string of script code or nil, not a Lua function.
	static void TakeScreenShot_Async(const luabind::object& fileName, const luabind::object& callback);
	static void TakeScreenShot_Async3(const luabind::object& fileName, bool flag, const luabind::object& callback);
	static void TakeScreenShot_Async5(const luabind::object& fileName, bool flag, int width, int height, const luabind::object& callback);
	static bool RenderToTexture(const luabind::object& fileName, int width, int height);
	static bool ResizeImage(const luabind::object& fileName, int width, int height, const luabind::object& destination);
	static void GetImageInfo(const luabind::object& fileName, int* width, int* height, int* fileSize);
	static void SetEncodeMethod(int method);
	static int GetEncodeMethod();
	static bool BeginCapture(const luabind::object& fileName);
	static bool EndCapture();
	static void PauseCapture();
	static void ResumeCapture();
	static bool IsInCaptureSession();
	static bool IsRecording();
	static void SetMovieScreenSize(int width, int height);
	// Both pointers are written unconditionally, so C++ callers must pass valid ones.
	static void GetMovieScreenSize(int* width, int* height);
	static void SetCaptureGUI(bool capture);
	static bool CaptureGUI();
	static std::string GetMovieFileName();
	static void SetRecordingFPS(int fps);
	static int GetRecordingFPS();
	static void SetStereoCaptureMode(int mode);
	static int GetStereoCaptureMode();
	static void SetStereoEyeSeparation(float separation);
	static float GetStereoEyeSeparation();
};
} // namespace KelmScripting
