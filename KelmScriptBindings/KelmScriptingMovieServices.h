#pragma once
// What the KelmMovie script entries need from the movie platform: screenshots,
// image files and capture sessions. The platform lives in the character layer,
// above the script layer, so it registers itself at start-up
// (SetScriptMovieServices). Until then the entries answer as an engine
// without a movie platform: false, 0 or "", and nothing is saved.

#include <string>

namespace KelmEngine
{
class IAttributeFields;
}

namespace KelmScripting
{
class IScriptMovieServices
{
public:
	virtual ~IScriptMovieServices() = default;

	/** The platform's attribute object. */
	virtual KelmEngine::IAttributeFields* GetAttributeObject() = 0;

	// ---- screenshots and image files ------------------------------------------
	/** The whole render window; an empty name gives the dated default. */
	virtual bool TakeScreenShot(const std::string& fileName) = 0;
	/** The whole window, then resized over itself when both sizes are non-zero. */
	virtual bool TakeScreenShot(const std::string& fileName, int width, int height) = 0;
	/** A width x height block from the centre of the window. */
	virtual bool TakeScreenShot(const std::string& fileName, int width, int height, bool flag) = 0;
	virtual bool ResizeImage(const std::string& fileName, int width, int height, const std::string& destination) = 0;
	/** Any output may be null. */
	virtual bool GetImageInfo(const std::string& fileName, int* width, int* height, int* fileSize) = 0;

	// ---- capture sessions ---------------------------------------------------------
	virtual bool BeginCapture(const std::string& fileName) = 0;
	virtual bool EndCapture() = 0;
	virtual void PauseCapture() = 0;
	virtual void ResumeCapture() = 0;
	virtual bool IsInCaptureSession() = 0;
	virtual bool IsRecording() = 0;
	virtual void SetMovieScreenSize(int width, int height) = 0;
	virtual void GetMovieScreenSize(int* width, int* height) = 0;
	virtual void SetCaptureGUI(bool capture) = 0;
	virtual bool IsCaptureGUI() = 0;
	virtual std::string GetMovieFileName() = 0;
	virtual void SetRecordingFPS(int fps) = 0;
	virtual int GetRecordingFPS() = 0;
	virtual void SetStereoCaptureMode(int mode) = 0;
	virtual int GetStereoCaptureMode() = 0;
	virtual void SetStereoEyeSeparation(float separation) = 0;
	virtual float GetStereoEyeSeparation() = 0;
};

/** Registers the services (not owned; they must outlive their use). Null removes them. */
void SetScriptMovieServices(IScriptMovieServices* services);
/** The registered services, or null. */
IScriptMovieServices* GetScriptMovieServices();
} // namespace KelmScripting
