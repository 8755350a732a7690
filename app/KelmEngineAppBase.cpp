/*
 * Runs the engine application from start-up to shutdown. InitApp turns the command line into
 * folders, packages, a script runtime, the reference-counted modules and, when there is a window,
 * a render device. The host then calls DoWork repeatedly: when a frame is due it steps simulation,
 * scripts and input through FrameMove, draws through Render and presents the result. The
 * device-object passes carry creation, reset and loss of the device to assets, scene and GUI.
 * StopApp undoes start-up, ending scripts before the scene and the scene before the assets, and
 * the destructor runs it too. The current application, the frame statistics and the hooks are
 * process-wide.
 */
#include "app/KelmEngineAppBase.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "app/AISimulator.h"
#include "app/BootStrapper.h"
#include "app/Event.h"
#include "app/EventsCenter.h"
#include "app/Globals.h"
#include "app/IAsyncLoader.h"
#include "app/IAudioEngine.h"
#include "app/IMoviePlatform.h"
#include "app/IEnvironmentSim.h"
#include "app/IGUIRoot.h"
#include "app/IRenderContext.h"
#include "app/IRenderDevice.h"
#include "app/IRenderWindow.h"
#include "app/IRootScene.h"
#include "app/IViewportManager.h"
#include "app/IWorldAsset.h"
#include "app/KelmEngineSettings.h"
#include "app/KelmTimer.h"
#include "app/PackageLoader.h"
#include "app/RendererHooks.h"
#include "app/RuntimeServices.h"
#include "app/TerrainSettings.h"
#include "core/AttributesManager.h"
#include "core/ObjectManager.h"
#include "core/RefCounted.h"
#include "io/KelmFile.h"
#include "math/Color.h"
#include "math/NumberCast.h"
#include "math/Vector2.h"
#include "qel/net/QELNetworkLayer.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "qel/runtime/QELScriptingState.h"
#include "util/Logger.h"

#include <cstdlib>
#include <ctime>

namespace KelmEngine
{
namespace
{
// The application constructed last, not owned. Shutdown code compares it with this, so that
// destroying an older instance leaves the script services and the pointer of a newer one alone.
CKelmEngineAppBase* g_pCurrentApp = nullptr;

// DoWork's answer when no frame is due. The set top bit makes it negative as an int, which keeps
// it apart from the 0 and 1 that DoWork also returns.
constexpr int kFailed = (int)0x80000008;

/// Frame statistics of UpdateFrameStats (process-wide).
unsigned g_statsFrameCount = 0;
// Application time at which the current measuring window began; it stays 0 until the first window
// closes.
double g_statsStartTime = 0;

// Drops one reference and empties the slot. The slot is cleared before Release because Release may
// run a destructor that reaches back into the application; it then finds null and not a
// half-destroyed module. A null slot is left as it is.
template <class T>
void ReleaseModule(T*& module)
{
    if (module)
    {
        T* old = module;
        module = nullptr;
        old->Release();
    }
}

// Makes the slot own a reference to the module. Factories hand out modules with count 0, so the
// addref here is what makes the slot their first owner. The new module is referenced before the
// old one is released, in case the old one holds the last reference to it. Storing the same
// pointer again changes no count, and null simply empties the slot.
template <class T>
void HoldModule(T*& slot, T* module)
{
    if (slot == module)
        return;
    if (module)
        module->addref();
    ReleaseModule(slot);
    slot = module;
}
} // namespace

CKelmEngineAppBase::CKelmEngineAppBase() : m_doWorkFRC(CFrameRateController::FRC_CONSTANT_SCHEDULED)
{
    Construct();
}

CKelmEngineAppBase::CKelmEngineAppBase(const char* commandLine)
    : CCommandLineParams(commandLine), m_doWorkFRC(CFrameRateController::FRC_CONSTANT_SCHEDULED)
{
    Construct();
}

// Shared by both constructors. The package loader receives this object as two of its base classes,
// so it must not outlive the application. The newest application becomes the current one, and the
// refresh rate starts at 60 frames per second without the scheduled limiter. SetRefreshTimer is
// named with its class so that the call plainly means this version: a derived override could not
// run yet.
void CKelmEngineAppBase::Construct()
{
    m_packageLoader = std::make_unique<CPackageLoader>(static_cast<CCommandLineParams&>(*this),
                                                       static_cast<IStartupHost&>(*this));
    g_pCurrentApp = this;
    CKelmEngineAppBase::SetRefreshTimer(1.f / 60.f, 0);
    RegisterRuntimeServices();
}

// Virtual calls made from here resolve to this class, so a derived application that needs its own
// overrides during shutdown has to call StopApp before its destructor ends. After an earlier
// StopApp the call below returns at once, and the remaining steps find null pointers where their
// work is already done.
CKelmEngineAppBase::~CKelmEngineAppBase()
{
    StopApp();
    // Start-up may have stopped before the frame's modules existed, which StopApp skips.
    StopNetworkLayer(m_networkLayer);
    if (g_pCurrentApp == this)
        UnregisterAppScriptServices();
    CObjectAutoReleasePool::DestoryInstance();
    if (m_pSingletonReleasePool)
    {
        delete m_pSingletonReleasePool;
        m_pSingletonReleasePool = nullptr;
    }
    if (g_pCurrentApp == this)
        g_pCurrentApp = nullptr;
    ReleaseModules();
    // The window belongs to whoever made it; the device and context are ours
    // also when the window's owner never called OnRendererDestroyed.
    ReleaseRenderer();
    delete m_pKelmTimer;
    m_pKelmTimer = nullptr;
}

CKelmEngineAppBase* CKelmEngineAppBase::GetInstance() { return g_pCurrentApp; }

namespace
{
// Returns a reference to the function-local pointer, so the same function serves for setting and
// calling the hook. The pointer exists from the first call on, which lets other translation units
// register during static initialisation. InitApp reads it once, right after the GUI's one-time
// set-up, so a later registration has no effect on that start-up.
void (*&AfterGUIInitHook())()
{
    static void (*s_hook)() = nullptr;
    return s_hook;
}
} // namespace

void CKelmEngineAppBase::SetAfterGUIInitHook(void (*hook)()) { AfterGUIInitHook() = hook; }

namespace
{
CKelmEngineAppBase::LayerHooks& Hooks()
{
    static CKelmEngineAppBase::LayerHooks s_hooks;
    return s_hooks;
}
} // namespace

void CKelmEngineAppBase::SetLayerHooks(const LayerHooks& hooks) { Hooks() = hooks; }

BaseInterface* CKelmEngineAppBase::AddInterfaceRef()
{
    addref();
    return this;
}

// The counterpart of AddInterfaceRef. The count is compared before it is decremented: at 1 the
// last reference goes and the object deletes itself, and at 0, an application nobody referenced,
// it is deleted as well. The object must not be touched after that.
void CKelmEngineAppBase::ReleaseInterfaceRef()
{
    if (m_refcount-- <= 1)
        DeleteInterface();
}

void CKelmEngineAppBase::DeleteInterface() { delete this; }

// ---------------------------------------------------------------------------
// start-up

bool CKelmEngineAppBase::InitApp(IRenderWindow* window, const char* commandLine)
{
    SetAppState(KelmEngineAppState_Initializing);

    // The checked command line is stored before anything else because the folders, the log file
    // and the package search all read their parameters from it.
    std::string completed;
    VerifyCommandLine(commandLine, completed);
    SetAppCommandLine(completed.c_str());

    m_pRenderWindow = window;
    InitCommandLineParams();
    // The built-in effect texts become embedded files.
    if (GetRendererHooks().staticInit)
        GetRendererHooks().staticInit();

    std::srand((unsigned)std::time(nullptr));
    FindKelmEngineDirectory(nullptr);
    RegisterObjectClasses();
    CFrameRateController::LoadFRCNormal(-1.f);
    m_packageLoader->LoadPackages();
    m_sPackagesDir = m_packageLoader->GetPackagesDir();
    // The boot-strapper has to be found before InitSystemModules, which asks it for the main loop
    // file.
    FindBootStrapper();
    CAppStartup::LoadEngineConfig(*this);
    // The runtime's main state (made again after an earlier application's shutdown).
    QEL::CQELRuntime::GetInstance()->Init();
    if (!m_networkLayer)
        m_networkLayer = StartNetworkLayer();
    // The script services are registered once the runtime's main state exists and before the
    // configuration script runs.
    RegisterAppScriptServices();
    CAISimulator::GetSingleton()->ResetCleanUp();
    InitSystemModules();
    // The configuration script runs before audio starts and the GUI reads its keys. It is
    // optional: without it the engine keeps its defaults, and the log says so in those words
    // rather than as a script that a load could not find.
    // The log's start-up lines (written again at the top of each new log file) are the
    // engine's: they end before the application's first script runs, the configuration
    // script or else the game loop of the first frame.
    std::string configPath;
    // Remembered because the log's start-up lines must end exactly once: here before the
    // configuration script, or at the end of InitApp when there is no such script.
    const bool hasConfig = KelmScripting::CQELScriptingState::GetScriptDiskPath("script/config.lua", configPath) != 0;
    if (hasConfig)
    {
        CLogger::GetSingleton().EndStartupLines();
        CGlobals::GetICConfigManager()->LoadFromFile(nullptr, true);
    }
    else
        CLogger::GetSingleton().WriteFormated(
            "the optional configuration script script/config.lua (or its compiled copy bin/script/config.o) is not found: the default configuration is used\n");

    IAudioEngine* audio = IAudioEngine::GetInstance();
    if (audio && audio->InitAudioEngine() == 0)
        m_bAudioEngineInitialized = true;
    else
    {
        CLogger::GetSingleton().WriteFormated("Audio engine init fail!(audio engine plugin)\n");
        if (audio)
            audio->CleanupAudioEngine();
        // A missing or failed audio engine does not stop start-up. The flag keeps FrameMove from
        // updating it and FinalCleanup from cleaning it up a second time.
        m_bAudioEngineInitialized = false;
    }

    if (m_pRootScene)
    {
        m_pRootScene->SetBoundRect(1000.f, 1000.f, 0.f);
        m_pRootScene->SetMyType(5);
    }
    // Font names map to their faces before the GUI loads its system font.
    MapGUIFontNames();
    if (m_pGUIRoot)
        m_pGUIRoot->OneTimeGUIInit();
    if (AfterGUIInitHook())
        AfterGUIInitHook()();
    KelmEngineSettings::GetSingleton().LoadGameEffectSet(0);

    if (m_pKelmTimer == nullptr)
        m_pKelmTimer = new KelmTimer();
    // From here on DoWork has a clock; before the timer exists it returns 1 without running a
    // frame.
    m_pKelmTimer->Start();

    if (m_pRenderWindow)
    {
        // A window needs its context and device: without them the frame would
        // draw through a missing device, so start-up fails instead.
        RenderConfiguration config = MakeRenderConfiguration();
        // On failure InitApp returns false with the state still Initializing. The modules made so
        // far are kept and are released by StopApp or the destructor.
        if (!CreateRenderer(config))
        {
            CLogger::GetSingleton().WriteFormated("error: the rendering context or render device could not be created\n");
            return false;
        }
    }

    if (!hasConfig)
        CLogger::GetSingleton().EndStartupLines();
    SetAppState(KelmEngineAppState_Running);
    return true;
}

// Fills in just the window. The other fields keep their defaults, so the screen size reads 1024 by
// 768 whatever the window measures; CreateRenderer takes the viewport from the window itself.
RenderConfiguration CKelmEngineAppBase::MakeRenderConfiguration() const
{
    RenderConfiguration config;
    config.renderWindow = m_pRenderWindow;
    return config;
}

// Needs a window, which both callers check first. An existing context is reused, so a call after a
// failed device creation tries again with the same one. The device is published through CGlobals
// before the device-object passes, because the objects created there may look it up. Init runs
// before Restore, the order in which objects are first made and then given their size-dependent
// parts.
bool CKelmEngineAppBase::CreateRenderer(RenderConfiguration& config)
{
    if (m_pRenderContext == nullptr)
        m_pRenderContext = IRenderContext::Create();
    if (m_pRenderContext == nullptr)
        return false;
    m_pRenderDevice = m_pRenderContext->CreateDevice(config);
    if (m_pRenderDevice == nullptr)
        return false;
    CGlobals::SetRenderDevice(m_pRenderDevice);
    KelmViewport viewport{0, 0, (uint32_t)m_pRenderWindow->GetWidth(), (uint32_t)m_pRenderWindow->GetHeight(), 0.f, 1.f};
    m_pRenderDevice->SetViewport(viewport);
    InitDeviceObjects();
    RestoreDeviceObjects();
    return true;
}

void CKelmEngineAppBase::InitRenderEnvironment()
{
    if (m_pRenderWindow == nullptr)
        return;
    RenderConfiguration config = MakeRenderConfiguration();
    CreateRenderer(config);
}

// Objects are invalidated before the device is reset and restored only when the reset succeeds.
// After a failure, or without a context, they stay invalidated and the log records it.
void CKelmEngineAppBase::ResetRenderEnvironment()
{
    InvalidateDeviceObjects();
    RenderConfiguration config = MakeRenderConfiguration();
    if (m_pRenderContext && m_pRenderContext->ResetDevice(m_pRenderDevice, config))
        RestoreDeviceObjects();
    else
        CLogger::GetSingleton().WriteFormated("reset d3d device failed because Reset function failed\n");
}

void CKelmEngineAppBase::InitSystemModules()
{
    // the root scene made below creates the global terrain: its settings come first
    KelmTerrain::Settings::GetInstance().SetVerbose(false);
    KelmTerrain::Settings::GetInstance().SetEditor(true);
    HoldModule(m_pWorldAsset, IWorldAsset::Create());
    // A level at or above 0 was given on the command line before a loader existed. The world asset
    // manager created just above may have started the loader, so the level is handed on now; if
    // there is still none, SetAssetLoaderLogLevel stores it again.
    if (m_nPendingAssetLogLevel >= 0)
        SetAssetLoaderLogLevel(m_nPendingAssetLogLevel);
    // The driver runs the event handlers' scripts in the main runtime state.
    CEventsCenter::SetScriptRunner(CAISimulator::GetSingleton());
    CAISimulator::GetSingleton()->SetGameLoop(CBootStrapper::GetSingleton()->GetMainLoopFile());
    HoldModule(m_pRootScene, IRootScene::Create());
    HoldModule(m_pGUIRoot, IGUIRoot::Create());
    HoldModule(m_pViewportManager, IViewportManager::Create());
    // The layout refers to the scene and the GUI root, so the viewport manager is made after both.
    // Either may be null when its factory gives nothing.
    if (m_pViewportManager)
        m_pViewportManager->SetLayout(0, m_pRootScene, m_pGUIRoot);
}

void CKelmEngineAppBase::MapGUIFontNames()
{
    if (Hooks().addFontName == nullptr)
        return;
    static const char* const kKey = "GUI_font_mapping";
    KelmInfoCenter::IConfigManager* store = CGlobals::GetICConfigManager();
    // Starts at 0, so a status other than the two tested below with no entries leaves the loop
    // idle. Testing i + 1 < count also avoids the wrap that count - 1 would give for an empty
    // list. With five entries the loop maps 0 to 1 and 2 to 3 and stops before entry 4.
    unsigned int count = 0;
    const int status = store->GetSize(kKey, &count);
    if (status == KelmInfoCenter::CONFIG_E_INVALIDARG || status == KelmInfoCenter::CONFIG_E_LOCKED)
        return;
    // pairs of a name and its face; an odd last entry has no face and is left out
    for (unsigned int i = 0; i + 1 < count; i += 2)
    {
        std::string name, face;
        if (store->GetTextValue(kKey, name, (int)i) != KelmInfoCenter::CONFIG_OK ||
            store->GetTextValue(kKey, face, (int)i + 1) != KelmInfoCenter::CONFIG_OK)
            break;
        Hooks().addFontName(name, face);
    }
}

void CKelmEngineAppBase::RegisterObjectClasses()
{
    // The creatable scene classes (weather, meshes, particles, containers,
    // render targets, overlays, lights, ...) register their factories with
    // the attributes manager from their own subsystems as those are linked in.
}

void CKelmEngineAppBase::RegisterObjectClass(IAttributeFields* prototype)
{
    if (prototype == nullptr)
        return;
    // The reference pair keeps the prototype alive while its class is built. A prototype passed in
    // with count 0 loses its last reference at Release, so the caller must not use it afterwards.
    prototype->addref();
    prototype->GetAttributeClass();
    prototype->Release();
}

void CKelmEngineAppBase::AutoSetLocale()
{
    KelmEngineSettings& settings = KelmEngineSettings::GetSingleton();
    settings.SetLocale(settings.GetCurrentLanguage() == 1 ? "zhCN" : "enUS");
}

// ---------------------------------------------------------------------------
// command line, folders, boot-strapper

void CKelmEngineAppBase::VerifyCommandLine(const char* commandLine, std::string& out)
{
    CAppStartup::VerifyCommandLine(commandLine, out);
}

void CKelmEngineAppBase::SetAppCommandLine(const char* commandLine)
{
    CCommandLineParams::SetAppCommandLine(commandLine);
    InitCommandLineParams();
    CAppStartup::LogStartupLinesOnce(m_sModuleDir, m_sPackagesDir, m_sWorkingDir);
}

const char* CKelmEngineAppBase::GetAppCommandLineByParam(const char* name, const char* defaultValue)
{
    return CCommandLineParams::GetAppCommandLineByParam(name, defaultValue);
}

const char* CKelmEngineAppBase::GetAppCommandLine() { return CCommandLineParams::GetAppCommandLine(); }

bool CKelmEngineAppBase::InitCommandLineParams()
{
    // Taken before the parameters are applied, since they may move the writable folder. The log is
    // reopened only if the path really changed, which matters because this method runs more than
    // once during start-up.
    const std::string writableBefore = CKelmFile::GetWritablePath();
    CAppStartup::InitCommandLineParams(*this, *this);
    // The log lives in the writable folder: follow it there unless the command
    // line named a log file of its own.
    const char* logFile = CCommandLineParams::GetAppCommandLineByParam("logfile", nullptr);
    if ((logFile == nullptr || logFile[0] == '\0') && CKelmFile::GetWritablePath() != writableBefore)
        CLogger::GetSingleton().SetLogFile("log.txt");
    return true;
}

// Takes a command line that arrives while the program runs. It is queued first and then fired if
// possible, so lines that come during start-up wait and keep their order.
void CKelmEngineAppBase::onCmdLine(const std::string& text)
{
    CLogger::GetSingleton().WriteFormated("onCmdLine: %s", text.c_str());
    m_pendingCmdLines.push_back(text);
    FirePendingCmdLines();
}

// Lines stay queued until the application is running and the game loop script has started, as no
// handler could receive them earlier. FrameMove tries again after each simulation step.
void CKelmEngineAppBase::FirePendingCmdLines()
{
    if (m_pendingCmdLines.empty() || m_nAppState != KelmEngineAppState_Running ||
        !CAISimulator::GetSingleton()->IsGameLoopStarted())
        return;
    std::vector<std::string> pending;
    // The queue is emptied before the events fire. A handler may call onCmdLine, which would
    // otherwise grow the vector being walked and invalidate the loop's iterators.
    pending.swap(m_pendingCmdLines);
    for (const std::string& text : pending)
        CAppStartup::FireCmdLineEvent(text);
}

bool CKelmEngineAppBase::FindKelmEngineDirectory(const char* hint)
{
    m_packageLoader->FindKelmEngineDirectory(hint);
    m_sModuleDir = m_packageLoader->GetModuleDir();
    m_sPackagesDir = m_packageLoader->GetPackagesDir();
    return true;
}

bool CKelmEngineAppBase::FindBootStrapper() { return CAppStartup::FindBootStrapper(*this); }

bool CKelmEngineAppBase::LoadQELPackage(const char* path, std::string& mainFile)
{
    if (path == nullptr)
        return false;
    return m_packageLoader->LoadQELPackage(path, &mainFile);
}

const std::string& CKelmEngineAppBase::GetPackagesDir() const { return m_sPackagesDir; }

// Without a loader the level is kept until InitSystemModules passes it on.
void CKelmEngineAppBase::SetAssetLoaderLogLevel(int level)
{
    // the command line is read before the world asset manager starts the loader
    if (IAsyncLoader* loader = IAsyncLoader::GetInstance())
        loader->SetLogLevel(level);
    else
        m_nPendingAssetLogLevel = level;
}

void CKelmEngineAppBase::LoadSettingsFromString(const std::string& text)
{
    KelmEngineSettings::GetSingleton().LoadDynamicFieldsFromString(text);
}

void CKelmEngineAppBase::LoadFileInMainState(const std::string& file)
{
    if (QEL::CQELRuntimeState_ptr state = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState())
        state->Loadfile_async(file, 0);
}

// ---------------------------------------------------------------------------
// small operations

void CKelmEngineAppBase::Exit(int code)
{
    // Only records the code and the new state. Nothing is torn down here, so the current frame
    // finishes normally and the code that drives the loop has to notice the state and stop.
    CLogger::GetSingleton().WriteFormated("program exited with code %d\n", code);
    SetReturnCode(code);
    SetAppState(KelmEngineAppState_Exiting);
}

QEL::IQELRuntime* CKelmEngineAppBase::GetQELRuntime() { return QEL::CQELRuntime::GetInstance(); }

void CKelmEngineAppBase::WriteToLog(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CLogger::GetSingleton().WriteFormatedVarList(format, args);
    va_end(args);
}

void CKelmEngineAppBase::AppLog(const char* text)
{
    CLogger::GetSingleton().WriteFormated_WithTime("%s\n", text ? text : "");
}

void CKelmEngineAppBase::SystemMessageBox(const std::string& text)
{
    CLogger::GetSingleton().WriteFormated("System Message: %s \n", text.c_str());
}

void CKelmEngineAppBase::GetScreenResolution(Vector2* out)
{
    if (out)
        *out = Vector2(0.f, 0.f);
}

// Hands the object to a pool that lives until shutdown, creating the pool on first use, and
// returns the same pointer so that a call can wrap an expression. Null is accepted and returned;
// nothing is added for it.
CRefCounted* CKelmEngineAppBase::AddToSingletonReleasePool(CRefCounted* object)
{
    if (m_pSingletonReleasePool == nullptr)
        m_pSingletonReleasePool = new CObjectAutoReleasePool();
    if (object)
        m_pSingletonReleasePool->AddObject(object);
    return object;
}

IAttributeFields* CKelmEngineAppBase::GetAttributeObject() { return &KelmEngineSettings::GetSingleton(); }

IViewportManager* CKelmEngineAppBase::GetViewportManager() { return m_pViewportManager; }

// ---------------------------------------------------------------------------
// frame

void CKelmEngineAppBase::SetRefreshTimer(float interval, int frameRateControl)
{
    // Control 1 spaces frames by a schedule; other values let DoWork run each time it is called
    // and leave the pacing to the host. The global controllers are reloaded with the raw interval,
    // while the limiter of DoWork falls back to 1/30 second for an interval of 0 or less.
    if (frameRateControl == 1)
    {
        CFrameRateController::LoadFRCNormal(interval);
        m_doWorkFRC.SetType(CFrameRateController::FRC_CONSTANT_SCHEDULED);
    }
    else
    {
        CFrameRateController::LoadFRCRealtime(interval);
        m_doWorkFRC.SetType(CFrameRateController::FRC_NONE);
    }
    m_fRefreshTimerInterval = interval;
    m_nFrameRateControl = frameRateControl;
    m_doWorkFRC.SetInterval(interval > 0 ? interval : 1.f / 30.f);
}

// One turn of the main loop. It returns 1 before the timer exists, kFailed when the limiter says
// no frame is due, and 0 after a frame. FrameMove runs before Render so that the picture shows the
// state just simulated.
int CKelmEngineAppBase::DoWork()
{
    if (m_pKelmTimer == nullptr)
        return 1;
    m_fTime = m_pKelmTimer->GetAppTime();
    // Without a window (server mode) frames still run their simulation and
    // script steps; only drawing needs the window.
    if (m_doWorkFRC.FrameMove(m_fTime) <= 0)
        return kFailed;
    FrameMove(m_fTime);
    if (m_pRenderWindow == nullptr)
    {
        // Render normally counts the frame; without a window it never runs, so the count is kept
        // here.
        UpdateFrameStats(m_fTime);
        return 0;
    }
    if (m_bAllowRendering)
    {
        Render();
        if (m_pRenderDevice)
            m_pRenderDevice->Present();
    }
    return 0;
}

bool CKelmEngineAppBase::FrameMove(double time)
{
    m_fTime = time;
    // A suspended application returns before any controller advances, and the end-of-frame release
    // is skipped too.
    if (m_nAppState == KelmEngineAppState_Suspended)
        return true;

    CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME)->FrameMove(time);
    const double simStep = CFrameRateController::GetGlobal(CFrameRateController::FRC_SIM)->FrameMove(time);
    if (simStep > 0)
    {
        // The simulator goes first because its step can start the game loop, which
        // FirePendingCmdLines waits for. The environment then animates with the effects of the
        // scripts of this same step.
        CAISimulator::GetSingleton()->FrameMove((float)simStep);
        FirePendingCmdLines();
        if (m_pRootScene)
            if (IEnvironmentSim* envSim = m_pRootScene->GetEnvSim())
                envSim->Animate(simStep);
        if (m_bAudioEngineInitialized)
            if (IAudioEngine* audio = IAudioEngine::GetInstance())
                audio->Update();
    }
    const double ioStep = CFrameRateController::GetGlobal(CFrameRateController::FRC_IO)->FrameMove(time);
    if (ioStep > 0 && IsAppActive())
    {
        // The GUI handles input before the camera and the scene. Input runs at its own rate and is
        // skipped while the application is inactive, although the simulation above continues.
        if (m_pGUIRoot)
            m_pGUIRoot->HandleUserInput();
        if (m_pRootScene)
        {
            m_pRootScene->HandleCameraInput();
            m_pRootScene->HandleUserInput();
        }
    }
    // The scene is also animated when only input was due, with a step of 0: camera changes are
    // applied but no time passes. The step is narrowed to float so that the scene receives the
    // same value as the simulator.
    if ((simStep > 0 || ioStep > 0) && m_pRootScene)
        m_pRootScene->Animate((double)(float)(simStep > 0 ? simStep : 0.0), 0);
    OnFrameEnded();
    return true;
}

// Drains the per-frame pool, so an object placed in it stays valid until the end of the frame and
// no longer. Keep a reference of your own to hold it across frames.
void CKelmEngineAppBase::OnFrameEnded() { CObjectAutoReleasePool::GetInstance()->clear(); }

// Draws one frame but does not show it: DoWork presents afterwards, while ForceRender only
// flushes. BeginCaptureFrame and EndCaptureFrame stay paired on each path, also when there is no
// device.
void CKelmEngineAppBase::Render()
{
    UpdateFrameStats(m_fTime);
    IMoviePlatform* movie = CGlobals::GetMoviePlatform();
    if (movie)
        movie->BeginCaptureFrame();
    const double step = CFrameRateController::GetGlobal(CFrameRateController::FRC_RENDER)->FrameMove(m_fTime);
    m_fElapsedTime = (float)step;
    if (m_pRenderDevice == nullptr)
    {
        if (movie)
            movie->EndCaptureFrame();
        return;
    }
    m_pRenderDevice->BeginScene();
    if (m_pWorldAsset)
        m_pWorldAsset->RenderFrameMove((float)step);
    const LinearColor clearColor = m_pRootScene ? m_pRootScene->GetClearColor() : LinearColor(0.f, 0.f, 0.f, 1.f);
    // Depth writing must be on before Clear, because OpenGL applies the depth mask to clearing as
    // well; a pass that left it off in the last frame would otherwise keep the old depth values.
    m_pRenderDevice->SetRenderState(RS_ZWRITEENABLE, 1);
    m_pRenderDevice->SetRenderState(RS_ZENABLE, 1);
    m_pRenderDevice->SetRenderState(RS_ZFUNC, CMP_LESSEQUAL);
    m_pRenderDevice->SetRenderState(RS_CULLMODE, CULL_CW);
    m_pRenderDevice->SetClearColor(Color4f(clearColor.r, clearColor.g, clearColor.b, clearColor.a));
    m_pRenderDevice->SetClearDepth(1.f);
    m_pRenderDevice->SetClearStencil(0);
    m_pRenderDevice->Clear(true, true, true);
    if (m_pViewportManager && m_pRenderWindow)
    {
        m_pViewportManager->UpdateViewport(m_pRenderWindow->GetWidth(), m_pRenderWindow->GetHeight());
        // The order of the stages decides what covers what: the scene is drawn first, the GUI over
        // it and the overlay last.
        m_pViewportManager->Render(step, 1);
        m_pViewportManager->Render(step, 50);
        m_pViewportManager->Render(step, 51);
    }
    if (m_pWorldAsset)
        m_pWorldAsset->FrameRendered();
    m_pRenderDevice->EndScene();
    // A capture reads the finished frame here, before it is presented.
    if (movie)
        movie->EndCaptureFrame();
}

// Draws outside the main loop and waits for GL to finish. The result tells whether rendering is
// allowed, not whether a device was there to draw with.
bool CKelmEngineAppBase::ForceRender()
{
    if (m_bAllowRendering)
    {
        Render();
        if (m_pRenderDevice)
            m_pRenderDevice->Flush();
    }
    return m_bAllowRendering;
}

bool CKelmEngineAppBase::HandleUserInput()
{
    if (!IsAppActive())
        return false;
    if (m_pGUIRoot)
        m_pGUIRoot->HandleUserInput();
    if (m_pRootScene == nullptr)
        return false;
    m_pRootScene->HandleCameraInput();
    return m_pRootScene->HandleUserInput();
}

void CKelmEngineAppBase::UpdateFrameStats(double time)
{
    ++g_statsFrameCount;
    // The rate is renewed after each window longer than one second and stays constant in between.
    // For 61 frames in 1.02 seconds it becomes about 59.8. The test also guarantees a divisor
    // above 1.
    if (time - g_statsStartTime > 1.0)
    {
        m_fFPS = (float)(g_statsFrameCount / (time - g_statsStartTime));
        g_statsStartTime = time;
        g_statsFrameCount = 0;
    }
}

void CKelmEngineAppBase::OnPause()
{
    // The flags change before the event fires, so its handlers already see an inactive application
    // and ForceRender refuses to draw.
    ActivateApp(false);
    m_bAllowRendering = false;
    SystemEvent event(SystemEvent::SYS_APP_PAUSED, "", true);
    CEventsCenter::GetInstance()->FireEvent(event);
}

void CKelmEngineAppBase::OnResume()
{
    ActivateApp(true);
    m_bAllowRendering = true;
    SystemEvent event(SystemEvent::SYS_APP_RESUMED, "", true);
    CEventsCenter::GetInstance()->FireEvent(event);
}

// Tells a host that paces itself how many frames to render now and, through sleepTime if not null,
// how long to sleep between calls. Its statics are shared by the whole process and begin at the
// first call, so it suits a single calling loop.
int CKelmEngineAppBase::CalculateRenderTime(double* sleepTime)
{
    static double s_lastInterval = 1.0 / 30.0;
    static double s_sleepTime = 1.0 / 60.0;
    static int s_frameCount = 0;
    const double now = KelmTimer::GetAbsoluteTime();
    static double s_lastCall = now;
    static double s_nextRender = now;
    static double s_lastAdjust = now;

    const double interval = GetRefreshTimer();
    if (interval != s_lastInterval)
    {
        if (s_lastInterval > interval)
            s_sleepTime = interval;
        s_lastInterval = interval;
    }
    ++s_frameCount;
    if (now - s_lastAdjust > 1.0)
    {
        // Calls made in the last second or so, measured in intervals. At 1/60 second, 120 calls
        // give 2.0 and lengthen the sleep by 2 ms, 84 give 1.4 and add 1 ms, and 50 give 0.83 and
        // take 1 ms off, never below 0. Between 1.0 and 1.3 the sleep is left alone; the limit
        // below caps it at 10 ms.
        const double load = s_frameCount * interval;
        if (load > 1.5)
            s_sleepTime += 0.002;
        else if (load > 1.3)
            s_sleepTime += 0.001;
        else if (load < 1.0)
            s_sleepTime = s_sleepTime > 0.001 ? s_sleepTime - 0.001 : 0.0;
        s_lastAdjust = now;
        s_frameCount = 0;
    }
    if (s_sleepTime > 0.01)
        s_sleepTime = 0.01;
    int renderCount;
    if (now - s_lastCall > 1.0)
    {
        // After a gap of more than a second the schedule restarts at now, so a pause of three
        // seconds costs two frames and not 180 at 60 per second.
        renderCount = 2;
        s_nextRender = now;
    }
    else
    {
        // Adding 0.5 before the cast rounds to the nearest whole frame, and the schedule advances
        // by just the frames granted, so the remainder carries over. At 1/60 second a lag of 20 ms
        // is 1.2 intervals: one frame is granted and about 3.3 ms stay for the next call. An
        // interval of 0 or less gives one frame per call.
        renderCount = interval > 0 ? KelmEngine::SaturatingCast<int>((now - s_nextRender) / interval + 0.5) : 1;
        s_nextRender += renderCount * interval;
    }
    s_lastCall = now;
    if (sleepTime)
        *sleepTime = s_sleepTime;
    return renderCount;
}

// ---------------------------------------------------------------------------
// device objects and renderer

int CKelmEngineAppBase::InitDeviceObjects()
{
    if (m_pWorldAsset)
        m_pWorldAsset->InitDeviceObjects();
    if (GetRendererHooks().initDeviceObjects)
        GetRendererHooks().initDeviceObjects();
    if (m_pRootScene)
        m_pRootScene->InitDeviceObjects();
    if (m_pGUIRoot)
        m_pGUIRoot->InitDeviceObjects();
    return 0;
}

int CKelmEngineAppBase::RestoreDeviceObjects()
{
    const int width = m_pRenderWindow ? m_pRenderWindow->GetWidth() : 0;
    const int height = m_pRenderWindow ? m_pRenderWindow->GetHeight() : 0;
    // The terrain settings get the new size before the scene is restored, so that its objects can
    // read it. Without a window both values are 0.
    KelmTerrain::Settings::GetInstance().SetScreenWidth(width);
    KelmTerrain::Settings::GetInstance().SetScreenHeight(height);
    if (m_pRootScene)
        m_pRootScene->RestoreDeviceObjects();
    if (m_pWorldAsset)
        m_pWorldAsset->RestoreDeviceObjects();
    if (GetRendererHooks().restoreDeviceObjects)
        GetRendererHooks().restoreDeviceObjects();
    if (m_pGUIRoot)
        m_pGUIRoot->RestoreDeviceObjects(width, height);
    return 0;
}

int CKelmEngineAppBase::InvalidateDeviceObjects()
{
    if (m_pRootScene)
        m_pRootScene->InvalidateDeviceObjects();
    if (m_pWorldAsset)
        m_pWorldAsset->InvalidateDeviceObjects();
    if (m_pGUIRoot)
        m_pGUIRoot->InvalidateDeviceObjects();
    return 0;
}

int CKelmEngineAppBase::DeleteDeviceObjects()
{
    if (m_pRootScene)
        m_pRootScene->DeleteDeviceObjects();
    if (m_pGUIRoot)
        m_pGUIRoot->DeleteDeviceObjects();
    if (m_pWorldAsset)
        m_pWorldAsset->DeleteDeviceObjects();
    return 0;
}

// Used when the window and its GL context were replaced from outside. Modules are told through
// RendererRecreated to forget their GL names; the usual Invalidate and Delete passes are not run,
// as those names belong to a context that is gone. If no device can be made, null is published and
// the modules and event handlers are still notified. The application is inactive meanwhile.
void CKelmEngineAppBase::OnRendererRecreated(IRenderWindow* window)
{
    ActivateApp(false);
    m_pRenderWindow = window;
    // The old device went with the old window; its context is the application's.
    delete m_pRenderContext;
    m_pRenderContext = IRenderContext::Create();
    RenderConfiguration config = MakeRenderConfiguration();
    m_pRenderDevice = m_pRenderContext ? m_pRenderContext->CreateDevice(config) : nullptr;
    CGlobals::SetRenderDevice(m_pRenderDevice);
    if (m_pRenderDevice && m_pRenderWindow)
    {
        KelmViewport viewport{0, 0, (uint32_t)m_pRenderWindow->GetWidth(), (uint32_t)m_pRenderWindow->GetHeight(), 0.f, 1.f};
        m_pRenderDevice->SetViewport(viewport);
    }
    if (m_pWorldAsset)
        m_pWorldAsset->RendererRecreated();
    if (m_pRootScene)
        m_pRootScene->RendererRecreated();
    SystemEvent event(SystemEvent::SYS_RENDERER_RECREATED, "", true);
    CEventsCenter::GetInstance()->FireEvent(event);
    ActivateApp(true);
}

void CKelmEngineAppBase::ReleaseRenderer()
{
    if (m_pRenderDevice)
    {
        // The global pointer is cleared only if it still names this device, so another
        // application's device stays published. The device is deleted before the context that
        // created it.
        if (CGlobals::GetRenderDevice() == m_pRenderDevice)
            CGlobals::SetRenderDevice(nullptr);
        delete m_pRenderDevice;
        m_pRenderDevice = nullptr;
    }
    delete m_pRenderContext;
    m_pRenderContext = nullptr;
}

// Device and context go before the window they draw into. This path deletes the window, so its
// maker must not delete it again.
void CKelmEngineAppBase::OnRendererDestroyed()
{
    ReleaseRenderer();
    if (m_pRenderWindow)
    {
        IRenderWindow* window = m_pRenderWindow;
        m_pRenderWindow = nullptr;
        delete window;
    }
}

// ---------------------------------------------------------------------------
// shutdown

void CKelmEngineAppBase::StopApp()
{
    // The world asset manager marks a started application. ReleaseModules empties it below, which
    // makes a second call harmless and lets the destructor call StopApp unconditionally.
    if (m_pWorldAsset == nullptr)
        return;
    FinalCleanup();
    ReleaseModules();
    CObjectAutoReleasePool::DestoryInstance();
    if (m_pSingletonReleasePool)
    {
        CObjectAutoReleasePool* pool = m_pSingletonReleasePool;
        // The member is cleared first: a destructor run by the pool that calls
        // AddToSingletonReleasePool then gets a new pool and does not add to the one being
        // destroyed.
        m_pSingletonReleasePool = nullptr;
        delete pool;
    }
}

void CKelmEngineAppBase::ReleaseModules()
{
    ReleaseModule(m_pWorldAsset);
    ReleaseModule(m_pRootScene);
    if (m_pGUIRoot)
        m_pGUIRoot->ClearGUI();
    ReleaseModule(m_pGUIRoot);
    ReleaseModule(m_pViewportManager);
}

void CKelmEngineAppBase::DestroySingletons()
{
    CObjectAutoReleasePool::DestoryInstance();
    if (m_pSingletonReleasePool)
    {
        CObjectAutoReleasePool* pool = m_pSingletonReleasePool;
        m_pSingletonReleasePool = nullptr;
        delete pool;
    }
}

// Shuts the subsystems down but keeps the modules themselves, which ReleaseModules drops
// afterwards. The order follows who uses whom: scripts end first, then the GUI and the scene, and
// the assets they draw with come after them.
int CKelmEngineAppBase::FinalCleanup()
{
    if (Hooks().cleanupBlockWorlds)
        Hooks().cleanupBlockWorlds();
    CAISimulator* sim = CAISimulator::GetSingleton();
    if (!sim->IsCleanedUp())
    {
        // Fired while the simulator and the script runtime still work, so handlers can save their
        // state. The check keeps a repeated clean-up from announcing the end twice.
        SystemEvent event(SystemEvent::SYS_SIMULATION_ENDED, "", false);
        CEventsCenter::GetInstance()->FireEvent(event);
    }
    sim->CleanUp();
    // The network layer goes first so that no connection delivers into states being torn down.
    StopNetworkLayer(m_networkLayer);
    QEL::CQELRuntime::GetInstance()->Cleanup();
    if (g_pCurrentApp == this)
        UnregisterAppScriptServices();
    if (IMoviePlatform* movie = CGlobals::GetMoviePlatform())
        movie->Cleanup();
    if (m_pGUIRoot)
        m_pGUIRoot->ClearGUI();
    if (m_pRootScene)
        m_pRootScene->Cleanup();
    CObjectManager::GetSingleton().Finalize();
    if (Hooks().finalizeGUIHighlights)
        Hooks().finalizeGUIHighlights();
    if (m_pWorldAsset)
        m_pWorldAsset->Cleanup();
    if (m_bAudioEngineInitialized)
        if (IAudioEngine* audio = IAudioEngine::GetInstance())
            audio->CleanupAudioEngine();
    return 0;
}
} // namespace KelmEngine
