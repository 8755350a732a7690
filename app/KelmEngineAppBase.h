#pragma once
#include "app/AppStartup.h"
#include "app/CommandLineParams.h"
#include "app/FrameRateController.h"
#include "app/IKelmEngineApp.h"
#include "core/IObject.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace QEL
{
class CQELNetworkLayer;
}

namespace KelmEngine
{
class CObjectAutoReleasePool;
class CPackageLoader;
class IGUIRoot;
class IRenderContext;
class IRenderDevice;
class IRootScene;
class IWorldAsset;
class KelmTimer;
struct RenderConfiguration;

/// The platform-neutral application object: state, top-level modules,
/// start-up, frame and shutdown. Main thread only. The process-wide current
/// application (GetInstance) is set by the constructor and cleared by the
/// destructor.
class CKelmEngineAppBase : public IKelmEngineApp,
                           public CCommandLineParams,
                           public IObject,
                           public IStartupHost
{
public:
    CKelmEngineAppBase();
    explicit CKelmEngineAppBase(const char* commandLine);
    ~CKelmEngineAppBase() override;

    static CKelmEngineAppBase* GetInstance();
    /** Runs in InitApp right after the GUI's one-time set-up (the global ocean's
     * start-up); none by default. */
    static void SetAfterGUIInitHook(void (*hook)());

    /** What start-up and shutdown ask of the layers above the application; a
     * null entry does nothing. */
    struct LayerHooks
    {
        /// Maps a font name to the face it stands for (the GUI font mapping of start-up).
        void (*addFontName)(const std::string& name, const std::string& face) = nullptr;
        /// Destroys the named block worlds (the first step of the final clean-up).
        void (*cleanupBlockWorlds)() = nullptr;
        /// Forgets the GUI highlights and releases their effects (before the assets go).
        void (*finalizeGUIHighlights)() = nullptr;
    };
    static void SetLayerHooks(const LayerHooks& hooks);

    // ---- identity and reference counting of the interface ----
    int GetInterfaceKind() override { return 2; }
    BaseInterface* AddInterfaceRef() override;
    void ReleaseInterfaceRef() override;
    void DeleteInterface() override;

    // ---- start-up ----
    IRenderWindow* GetRenderWindow() override { return m_pRenderWindow; }
    /// Runs the start-up steps; false when a required step failed (the
    /// rendering context or device of a window), after which the application
    /// must not run.
    bool InitApp(IRenderWindow* window, const char* commandLine) override;
    bool StartApp() override { return true; }
    void StopApp() override;
    int Run(void* instance) override { return 0; }
    int DoWork() override;

    int InitDeviceObjects() override;
    int RestoreDeviceObjects() override;
    int InvalidateDeviceObjects() override;
    int DeleteDeviceObjects() override;

    void EnablePassiveRendering(bool) override {}
    bool IsPassiveRenderingEnabled() override { return false; }
    void Enable3DRendering(bool enable) override { m_bEnable3DRendering = enable; }
    bool Is3DRenderingEnabled() override { return m_bEnable3DRendering; }
    void SetFullScreenMode(bool) override {}
    bool IsFullScreenMode() override { return false; }
    void BringWindowToTop() override {}
    void SetAllowWindowClosing(bool) override {}
    bool IsWindowClosingAllowed() override { return false; }
    int GetMultiSampleType() override { return 0; }
    void SetMultiSampleType(int) override {}
    bool SetWindowedMode(bool) override { return false; }
    bool IsWindowedMode() override { return true; }
    void SetWindowText(const char*) override {}
    const char* GetWindowText() override { return ""; }
    void GameToClient(int&, int&, bool) override {}
    void ClientToGame(int&, int&, bool) override {}
    void WriteConfigFile(const char*) override {}
    bool HasNewConfig() override { return false; }
    void SetHasNewConfig(bool) override {}
    void SetIgnoreWindowSizeChange(bool) override {}
    bool GetIgnoreWindowSizeChange() override { return false; }

    void SetRefreshTimer(float interval, int frameRateControl = 0) override;
    float GetRefreshTimer() override { return m_fRefreshTimerInterval; }

    KelmEngineAppState GetAppState() override { return m_nAppState; }
    void SetAppState(KelmEngineAppState state) override { m_nAppState = state; }
    void ActivateApp(bool active) override { m_bActive = active; }
    bool IsAppActive() override { return m_bActive; }
    unsigned GetCoreUsage() override { return 49; }
    void SetCoreUsage(unsigned) override {}

    void Exit(int code = 0) override;
    void SetReturnCode(int code) override { m_nReturnCode = code; }
    int GetReturnCode() override { return m_nReturnCode; }
    QEL::IQELRuntime* GetQELRuntime() override;
    bool IsTouchInputting() override { return m_bIsTouchInputting; }
    bool IsSlateMode() override { return false; }

    void WriteToLog(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void AppLog(const char* text) override;
    void SetTouchInputting(bool touch) override { m_bIsTouchInputting = touch; }
    void SystemMessageBox(const std::string& text) override;
    /// Sets the parameters, applies the engine's keys and, once per process,
    /// writes the start-up lines.
    void SetAppCommandLine(const char* commandLine) override;
    const char* GetAppCommandLineByParam(const char* name, const char* defaultValue) override;
    const char* GetAppCommandLine() override;

    void GetScreenResolution(Vector2* out) override;
    void SetScreenResolution(const Vector2&) override {}
    float GetFPS() override { return m_fFPS; }
    CRefCounted* AddToSingletonReleasePool(CRefCounted* object) override;
    bool IsServerMode() override { return true; }
    bool HasClosingRequest() override { return m_hasClosingRequest; }
    void SetHasClosingRequest(bool request) override { m_hasClosingRequest = request; }
    bool LoadQELPackage(const char* path, std::string& mainFile) override;
    bool ForceRender() override;
    const char* GetModuleDir() override { return m_sModuleDir.c_str(); }
    IAttributeFields* GetAttributeObject() override;
    void ShowWindow(bool) override {}

    bool AppHasFocus() override { return true; }
    bool FrameMove(double time) override;
    int FinalCleanup() override;
    void GetStats(std::string&, unsigned) override {}
    bool WriteRegStr(const std::string&, const std::string&, const std::string&, const std::string&) override { return false; }
    void SetAutoLowerFrameRateWhenNotFocused(bool) override {}
    const char* ReadRegStr(const std::string&, const std::string&, const std::string&) override { return nullptr; }
    bool WriteRegDWORD(const std::string&, const std::string&, const std::string&, unsigned) override { return false; }
    unsigned ReadRegDWORD(const std::string&, const std::string&, const std::string&) override { return 0; }
    bool GetAutoLowerFrameRateWhenNotFocused() override { return false; }
    void SetToggleSoundWhenNotFocused(bool) override {}
    bool GetToggleSoundWhenNotFocused() override { return false; }
    IViewportManager* GetViewportManager() override;
    void setIMEKeyboardState(bool, bool, int, const std::string&) override {}
    void SetWindowMaximized(bool) override {}
    bool IsWindowMaximized() override { return false; }
    void GetVisibleSize(Vector2*) override {}

    // ---- the base's own operations ----
    virtual void OnPause();
    virtual void OnResume();
    virtual void OnRendererRecreated(IRenderWindow* window);
    virtual void OnRendererDestroyed();
    /// Logs the text and fires the command-line system event. Until a script
    /// frame has run the game-loop file (whose handlers hear the event), the
    /// event waits and is fired after that frame.
    virtual void onCmdLine(const std::string& text);
    virtual void OnFrameEnded();
    virtual bool FindKelmEngineDirectory(const char* hint);
    virtual void UpdateFrameStats(double time);
    virtual bool FindBootStrapper();
    virtual bool InitCommandLineParams();
    virtual void VerifyCommandLine(const char* commandLine, std::string& out);

    void Render();
    bool HandleUserInput();
    void InitRenderEnvironment();
    void ResetRenderEnvironment();
    void DestroySingletons();
    /// Registers one default object factory per creatable class.
    void RegisterObjectClasses();
    /// Creates the world asset manager, the root scene, the GUI root and the viewport manager.
    void InitSystemModules();
    /// Maps the font names of the configuration value "GUI_font_mapping", taken in
    /// (name, face) pairs, through the font-name hook.
    void MapGUIFontNames();
    void RegisterObjectClass(IAttributeFields* prototype);
    void AutoSetLocale();

    double GetAppTime() const { return m_fTime; }
    double GetElapsedTime() const { return m_fElapsedTime; }
    bool IsAudioStarted() const { return m_bAudioEngineInitialized; }
    bool IsRenderingAllowed() const { return m_bAllowRendering; }
    IRootScene* GetRootScene() const { return m_pRootScene; }
    IGUIRoot* GetGUIRoot() const { return m_pGUIRoot; }
    IWorldAsset* GetWorldAsset() const { return m_pWorldAsset; }
    QEL::CQELNetworkLayer* GetNetworkLayer() const { return m_networkLayer.get(); }
    IRenderDevice* GetRenderDevice() const { return m_pRenderDevice; }
    CFrameRateController& GetFrameController() { return m_doWorkFRC; }
    const std::string& GetPackagesDir() const;

    /// Every adaptive pacing call: how many frames are due; see the frame documentation.
    int CalculateRenderTime(double* sleepTime);

    // ---- IStartupHost ----
    void SetAssetLoaderLogLevel(int level) override;
    void LoadSettingsFromString(const std::string& text) override;
    void LoadFileInMainState(const std::string& file) override;

protected:
    /// Clears the current-application pointer early (the desktop class's destructor).
    bool CreateRenderer(RenderConfiguration& config);
    RenderConfiguration MakeRenderConfiguration() const;

    bool m_bEnable3DRendering = true;
    bool m_bIsTouchInputting = false;
    bool m_hasClosingRequest = false;
    /// The return code and the state are atomic: Exit may come from a script of a state on
    /// a thread of its own while the frames read them.
    std::atomic<int> m_nReturnCode{0};
    std::vector<std::string> m_pendingCmdLines;
    CObjectAutoReleasePool* m_pSingletonReleasePool = nullptr;
    std::string m_sPackagesDir;
    std::string m_sModuleDir;
    std::string m_sWorkingDir;
    std::atomic<KelmEngineAppState> m_nAppState{KelmEngineAppState_None};
    IGUIRoot* m_pGUIRoot = nullptr;
    IRootScene* m_pRootScene = nullptr;
    IViewportManager* m_pViewportManager = nullptr;
    IWorldAsset* m_pWorldAsset = nullptr;
    /// A loader log level asked for before the world asset manager started the loader; -1 none.
    int m_nPendingAssetLogLevel = -1;
    KelmTimer* m_pKelmTimer = nullptr;
    IRenderContext* m_pRenderContext = nullptr;
    IRenderDevice* m_pRenderDevice = nullptr;
    IRenderWindow* m_pRenderWindow = nullptr;
    CFrameRateController m_doWorkFRC;
    float m_fRefreshTimerInterval = -1.f;
    int m_nFrameRateControl = 0;
    double m_fTime = 0;
    double m_fElapsedTime = 0;
    float m_fFPS = 0;
    bool m_bActive = true;
    bool m_bAllowRendering = true;
    bool m_bAudioEngineInitialized = false;

private:
    void Construct();
    /// Fires the command-line events that waited for the game-loop file.
    void FirePendingCmdLines();
    void ReleaseModules();
    /// Deletes the render device and context the application created.
    void ReleaseRenderer();
    std::unique_ptr<CPackageLoader> m_packageLoader;
    /// The runtime's network layer while the application runs.
    std::unique_ptr<QEL::CQELNetworkLayer> m_networkLayer;
};
} // namespace KelmEngine
