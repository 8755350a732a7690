#pragma once
// The engine's one object for screen capture: screenshots of the render window,
// the size and resizing of image files, and capture sessions that pace the
// frame loop at a fixed step and feed each rendered frame to the movie-codec
// plug-in when one is found.
#include "KelmScriptBindings/KelmScriptingMovieServices.h"
#include "app/IMoviePlatform.h"
#include "core/IAttributeFields.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
class IMovieCodec;

/// Stereo capture modes (`SetStereoCaptureMode`); each selects a viewport layout.
enum MOVIE_CAPTURE_MODE
{
	MOVIE_CAPTURE_MODE_NORMAL = 0,
	MOVIE_CAPTURE_MODE_STEREO_LINE_INTERLACED = 1,
	MOVIE_CAPTURE_MODE_STEREO_LEFT_RIGHT = 2,
	MOVIE_CAPTURE_MODE_STEREO_ABOVE_BELOW = 3,
	MOVIE_CAPTURE_MODE_STEREO_RED_BLUE = 4,
	MOVIE_CAPTURE_MODE_STEREO_RENDER_TARGET = 5,
	MOVIE_CAPTURE_MODE_STEREO_OMNI = 6,
	MOVIE_CAPTURE_MODE_STEREO_OMNI_SINGLE_EYE = 7,
	MOVIE_CAPTURE_MODE_STEREO_CUBE = 8,
};

/// Main-thread object; the codec is loaded on first need and at most once per process.
class CMoviePlatform : public IAttributeFields, public IMoviePlatform, public KelmScripting::IScriptMovieServices
{
public:
	/// The movie-codec plug-in's file names, tried in this order.
	static const char* const PluginFileNames[2];

	static CMoviePlatform& GetSingleton();

	// ---- attribute object --------------------------------------------------------
	int GetAttributeClassID() override { return AttributeClassId::MoviePlatform; }
	const char* GetAttributeClassName() override { return "MoviePlatform"; }
	const char* GetAttributeClassDescription() override { return ""; }
	int InstallFields(CAttributeClass* pClass, bool bOverride) override;
	IAttributeFields* GetAttributeObject() override { return this; }

	// ---- codec ---------------------------------------------------------------------
	/// The codec; with create, the first call loads the plug-in (once per process).
	IMovieCodec* GetMovieCodec(bool create = true);
	bool HasMoviePlugin() { return GetMovieCodec(true) != nullptr; }
	/// Releases the codec and forgets it.
	void Cleanup() override;
	virtual void SetCodec(int codecId);
	virtual int GetCodec();
	/// Encodes the codec's test video into a file scripts may write.
	void video_encode_example(const char* fileName, int codecId);
	void SetVideoBitRate(int bitRate);
	int GetVideoBitRate();
	void SetCaptureAudio(bool capture);
	bool IsCaptureAudio();
	void SetCaptureMic(bool capture);
	bool IsCaptureMic();
	std::string GetMovieFileName() override;

	// ---- screenshots and image files -------------------------------------------------
	bool TakeScreenShot(const std::string& fileName) override;
	bool TakeScreenShot(const std::string& fileName, int width, int height) override;
	bool TakeScreenShot(const std::string& fileName, int width, int height, bool flag) override;
	bool GetImageInfo(const std::string& fileName, int* width, int* height, int* fileSize) override;
	bool ResizeImage(const std::string& fileName, int width, int height, const std::string& destination) override;
	/// The default screenshot name of the current date and time.
	static std::string GetDefaultScreenShotName();

	// ---- capture sessions ------------------------------------------------------------
	bool BeginCapture(const std::string& fileName) override;
	bool EndCapture() override;
	void PauseCapture() override;
	void ResumeCapture() override;
	bool IsInCaptureSession() override { return m_nCaptureState != 2; }
	bool IsRecording() override { return m_nCaptureState == 0; }
	int GetCurrentFrameNumber();
	bool FrameCaptureFFMPEG();
	bool SaveCapturedFrame(int frame);
	void BeginCaptureFrame() override {}
	void EndCaptureFrame() override;
	/// The movie file a capture of that name writes: the name when it ends in a
	/// three-letter extension, else with ".avi"; "kelmengine.avi" for "".
	static std::string MovieFileNameOf(const std::string& fileName);

	void SetMovieScreenSize(int width, int height) override;
	void GetMovieScreenSize(int* width, int* height) override;
	void SetRecordingFPS(int fps) override;
	int GetRecordingFPS() override { return m_nRecordingFPS; }
	void SetStereoCaptureMode(int mode) override;
	int GetStereoCaptureMode() override { return m_nStereoCaptureMode; }
	void SetStereoEyeSeparation(float separation) override { m_fStereoEyeSeparation = separation; }
	float GetStereoEyeSeparation() override { return m_fStereoEyeSeparation; }
	void SetCaptureGUI(bool capture) override { m_bCaptureGUI = capture; }
	bool IsCaptureGUI() override { return m_bCaptureGUI; }
	void EnableCodecSelection(bool enable) { m_bCodecSelection = enable; }
	bool IsCodecSelectionEnabled() const { return m_bCodecSelection; }
	void SetUseGDI(bool use) { m_bUseGDI = use; }
	bool IsUseGDI() const { return m_bUseGDI; }

	int m_nMarginLeft = 16;
	int m_nMarginRight = 16;
	int m_nMarginTop = 16;
	int m_nMarginBottom = 16;

private:
	CMoviePlatform() = default;
	/// Reads x, y, width, height of the render window (rows bottom first) into m_pixels.
	bool ReadFramePixels(int x, int y, int width, int height);
	/// Renders the frame as ForceRender does and saves the block of the window;
	/// a negative width takes the whole window.
	bool SaveScreenShot(const std::string& fileName, int width, int height);
	void SetSceneStereo(bool stereo);

	struct SavedController
	{
		int type = 0;
		float interval = 0.f;
		float minDelta = 0.f;
		float maxDelta = 0.f;
	};

	IMovieCodec* m_pCodec = nullptr;
	float m_fSavedRefreshInterval = -1.f;
	SavedController m_savedControllers[3];
	bool m_bUseGDI = true;
	int m_nCaptureState = 2;
	int m_nScreenWidth = 640;
	int m_nScreenHeight = 480;
	int m_nRecordingFPS = 25;
	bool m_bCodecSelection = false;
	int m_nStereoCaptureMode = 0;
	float m_fStereoEyeSeparation = 0.06f;
	bool m_bCaptureGUI = false;
	/// The movie file of the session; the codec opens it with the first frame.
	std::string m_sMovieFile;
	bool m_bCodecStarted = false;
	/// Set when the codec could not open the session's movie file.
	bool m_bCodecFailed = false;
	/// Set while a screenshot renders its frame, which is not a movie frame.
	bool m_bTakingScreenShot = false;
	std::vector<unsigned char> m_pixels;
};

/// Registers the platform as the application's movie platform and the KelmMovie services.
void RegisterMoviePlatform();
void UnregisterMoviePlatform();
} // namespace KelmEngine
