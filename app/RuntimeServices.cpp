/*
 * Connects service interfaces used by lower layers to the application's own objects. The adapter
 * classes hold no data: they forward to singletons or to the current application object, and many
 * answer with a default when that object does not exist. RegisterRuntimeServices hands over one
 * group for the rest of the process, while the two script services can be installed and removed
 * again. The network layer is shared through one atomic pointer: StartNetworkLayer publishes it,
 * the peer tables and FindPublicFile read it, and StopNetworkLayer clears it before destroying the
 * layer.
 */
#include "app/RuntimeServices.h"

#include "app/AISimulator.h"
#include "app/BootStrapper.h"
#include "app/Event.h"
#include "app/EventsCenter.h"
#include "app/Globals.h"
#include "app/IWorldAsset.h"
#include "app/IPlatformShell.h"
#include "app/IViewportManager.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineSettings.h"
#include "app/PluginManager.h"
#include "app/Portability.h"
#include "KelmScriptBindings/KelmScriptingEngineServices.h"
#include "KelmScriptBindings/KelmScriptingGlobalServices.h"
#include "KelmScriptBindings/KelmScriptingNetwork.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "core/ScriptCallback.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "io/watch/FileSystemWatcher.h"
#include "io/watch/ScriptBridge.h"
#include "qel/net/QELDispatcher.h"
#include "qel/net/QELConnection.h"
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELNetServer.h"
#include "qel/net/QELNetworkLayer.h"
#include "qel/net/QELUDPServer.h"
#include "qel/runtime/IQELPluginHost.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Platform.h"

#include <arpa/inet.h>

#include <atomic>
#include <mutex>

namespace KelmEngine
{
namespace
{
/// What the file layer asks of the application.
class CAppFileServices : public IFileAppServices
{
public:
    // Prefers the directory the application reports and falls back to the executable's parent
    // folder when there is no application, or when its directory is null or empty. Null has to be
    // ruled out first, since a std::string cannot be built from a null pointer.
    std::string GetModuleDir() override
    {
        if (CKelmEngineAppBase* app = CKelmEngineAppBase::GetInstance())
            if (app->GetModuleDir() && app->GetModuleDir()[0] != '\0')
                return app->GetModuleDir();
        return CKelmFile::GetParentDirectoryFromPath(GetExecutablePath(), 0);
    }
    bool IsSandboxMode() override { return KelmEngineSettings::IsSandboxMode(); }
    void AddToSingletonReleasePool(CRefCounted* object) override
    {
        if (CKelmEngineAppBase* app = CKelmEngineAppBase::GetInstance())
            app->AddToSingletonReleasePool(object);
        else if (object)
            object->addref(); // no application: kept until process exit
    }
};

/// Script activations of the object model, run in the main runtime state.
class CMainStateActivator : public IScriptActivator
{
public:
    int ActivateAsync(const std::string& file, const char* code, int length) override
    {
        // The main state is looked up for each activation and not kept, so the adapter never holds
        // on to a state that the runtime has since replaced.
        QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
        return runtime->QEL_Activate(runtime->GetMainRuntimeState(), file.c_str(), code, length, 0, 2, 3);
    }
    int ActivateLocalNow(const std::string& file, const char* code, int length) override
    {
        return QEL::CQELRuntime::GetInstance()->ActivateLocalNow(file.c_str(), code, length);
    }
};

/// Messages of the file layer's device readers for scripts of the main state.
class CMainStateMessageBridge : public IScriptMessageBridge
{
public:
    // Drops the message when the runtime has no main state. The sender learns nothing of the
    // outcome, unlike with ActivateInMainState, which returns the activation's result.
    void PostToMainState(const std::string& file, const std::string& msgText) override
    {
        if (QEL::CQELRuntimeState_ptr state = QEL::CQELRuntime::GetInstance()->GetMainRuntimeState())
            state->Activate_async(file, msgText.c_str(), (int)msgText.size(), 0);
    }
    int ActivateInMainState(const std::string& file, const std::string& msgText) override
    {
        return QEL::CQELRuntime::GetInstance()->ActivateLocalNow(file.c_str(), msgText.c_str(), (int)msgText.size());
    }
};

// Gives the runtime a callable without parameters, so that it can have watcher events dispatched
// without knowing the watcher service.
void DispatchWatcherEvents() { CFileSystemWatcherService::GetInstance()->DispatchEvents(); }

/// What the script entries ask of the application: the current application
/// object, the simulation driver, the events centre, the engine's clock and
/// random numbers, and the platform shell's process, shell and file-dialog
/// operations.
class CAppScriptServices : public KelmScripting::IScriptAppServices
{
public:
    void Exit(int code) override
    {
        // Without a current application the request is ignored; ShowWindow does the same.
        if (CKelmEngineAppBase* app = CGlobals::GetApp())
            app->Exit(code);
    }
    void ShowWindow(bool show) override
    {
        if (CKelmEngineAppBase* app = CGlobals::GetApp())
            app->ShowWindow(show);
    }
    double GetGameTime() override { return CGlobals::GetGameTime(); }
    // A null file name is passed on as empty text, so the simulator never receives a null pointer
    // from here.
    void SetGameLoop(const char* file) override { CAISimulator::GetSingleton()->SetGameLoop(file ? file : ""); }
    void SetGameLoopInterval(float seconds) override { CAISimulator::GetSingleton()->SetGameLoopInterval(seconds); }
    int Rand() override { return my_rand(); }
    // The leading :: is needed: an unqualified call would find this member first and recurse
    // without end.
    uint32_t GetTickCount() override { return ::GetTickCount(); }
    void RegisterEvent(const std::string& key, const std::string& script) override
    {
        CEventsCenter::GetInstance()->RegisterEvent(key, script);
    }
    void RegisterEvent(unsigned int typeMask, const std::string& key, const std::string& script) override
    {
        CEventsCenter::GetInstance()->RegisterEvent(typeMask, key, script);
    }
    void UnregisterEvent(const std::string& key) override { CEventsCenter::GetInstance()->UnregisterEvent(key); }
    // Reset is given no key or owner, so it cannot spare handlers that were registered by
    // something other than a script.
    void UnregisterAllEvents() override { CEventsCenter::GetInstance()->Reset(); }
    bool ShellExecute(const char* operation, const char* file, const char* parameters) override
    {
        return IPlatformShell::GetInstance().ShellExecute(operation, file, parameters);
    }
    bool CreateProcess(const char* path, const char* arguments, bool wait) override
    {
        return IPlatformShell::GetInstance().CreateProcess(path, arguments, wait);
    }
    bool OpenFileDialog(lua_State* L, int index) override { return IPlatformShell::GetInstance().OpenFileDialog(L, index); }
    std::string GetTextFromClipboard() override { return IPlatformShell::GetInstance().GetTextFromClipboard(); }
    bool CopyTextToClipboard(const char* text) override { return IPlatformShell::GetInstance().CopyTextToClipboard(text); }
    std::string LuaCallNative(const luabind::object& arg) override { return IPlatformShell::GetInstance().LuaCallNative(arg); }
};

/// The KelmEngine and KelmBootStrapper script entries over the engine
/// settings object, the application object and the boot-strapper. There are
/// no viewports or textures in the engine yet: those entries answer empty.
class CAppScriptEngineServices : public KelmScripting::IScriptEngineServices
{
public:
    // Hands out the address of the settings singleton, not a copy: a change made through it
    // reaches the live settings. The caller does not own it.
    IAttributeFields* GetSettingsObject() override { return &Settings(); }
    std::string GetLocale() override { return Settings().GetLocale(); }
    void SetLocale(const char* locale) override
    {
        // A null locale leaves the current one in place, whereas SetAppCommandLine turns null into
        // empty text and stores that.
        if (locale)
            Settings().SetLocale(locale);
    }
    bool GetMouseInverse() override { return Settings().GetMouseInverse(); }
    void SetMouseInverse(bool invert) override { Settings().SetMouseInverse(invert); }
    float GetCtorHeight() override { return Settings().GetCtorHeight(); }
    void SetCtorHeight(float height) override { Settings().SetCtorHeight(height); }
    float GetCtorSpeed() override { return Settings().GetCtorSpeed(); }
    void SetCtorSpeed(float speed) override { Settings().SetCtorSpeed(speed); }
    bool IsEditing() override { return KelmEngineSettings::IsEditing(); }
    void SetEditingMode(bool editing) override { KelmEngineSettings::SetEditingMode(editing); }
    void LoadGameEffectSet(int id) override { Settings().LoadGameEffectSet(id); }
    int GetGameEffectSet() override { return Settings().GetGameEffectSet(); }
    int GetAsyncLoaderItemsLeft(int selector) override { return KelmEngineSettings::GetAsyncLoaderItemsLeft(selector); }
    int GetAsyncLoaderBytesReceived(int selector) override
    {
        return KelmEngineSettings::GetAsyncLoaderBytesReceived(selector);
    }

    bool ForceRender() override
    {
        CKelmEngineAppBase* app = CGlobals::GetApp();
        // False also covers the case where no application exists to draw a frame.
        return app ? app->ForceRender() : false;
    }
    void SetWindowText(const char* text) override { KelmEngineSettings::SetWindowText(text); }
    std::string GetWindowText() override { return Text(KelmEngineSettings::GetWindowText()); }
    void WriteConfigFile(const char* fileName) override { KelmEngineSettings::WriteConfigFile(fileName); }
    std::string GetAppCommandLine() override { return Text(KelmEngineSettings::GetAppCommandLine()); }
    void SetAppCommandLine(const char* commandLine) override
    {
        KelmEngineSettings::SetAppCommandLine(commandLine ? commandLine : "");
    }
    // Passes on the raw pointer that the settings return, without the copy that GetAppCommandLine
    // makes. Its lifetime is therefore decided by the settings or, when the default comes back, by
    // the caller's own string.
    const char* GetAppCommandLineByParam(const char* name, const char* defaultValue) override
    {
        return KelmEngineSettings::GetAppCommandLineByParam(name, defaultValue);
    }
    bool IsWindowedMode() override { return KelmEngineSettings::IsWindowedMode(); }
    bool SetWindowedMode(bool windowed) override { return KelmEngineSettings::SetWindowedMode(windowed); }
    std::string GetStats(unsigned kind) override { return Text(KelmEngineSettings::GetStats(kind)); }
    bool IsPassiveRenderingEnabled() override { return KelmEngineSettings::IsPassiveRenderingEnabled(); }
    void EnablePassiveRendering(bool enable) override { KelmEngineSettings::EnablePassiveRendering(enable); }

    IAttributeFields* CreateGetViewport(int index) override
    {
        IViewportManager* manager = CGlobals::GetViewportManager();
        // Callers must be ready for null, which is the answer whenever no viewport manager is set.
        return manager ? manager->CreateGetViewport(index) : nullptr;
    }
    void DrawQuad() override
    {
        if (IViewportManager* manager = CGlobals::GetViewportManager())
            manager->DrawQuad();
    }
    bool HasTexture(const std::string& key) override
    {
        IWorldAsset* assets = CGlobals::GetAssetManager();
        // A missing asset manager counts as "no such texture", so scripts can ask before the
        // assets exist.
        return assets != nullptr && assets->HasTexture(key);
    }

    bool LoadBootStrapper(const std::string& fileName) override
    {
        // Loads into the shared boot-strapper, the same object that GetMainLoopFile,
        // SetMainLoopFile and SaveBootStrapper work on.
        return CBootStrapper::GetSingleton()->LoadFromFile(fileName);
    }
    bool SaveBootStrapper(const std::string& fileName) override
    {
        return CBootStrapper::GetSingleton()->SaveToFile(fileName);
    }
    void LoadDefaultBootStrapper() override { CBootStrapper::GetSingleton()->LoadDefault(); }
    std::string GetMainLoopFile() override { return CBootStrapper::GetSingleton()->GetMainLoopFile(); }
    void SetMainLoopFile(const std::string& file) override { CBootStrapper::GetSingleton()->SetMainLoopFile(file); }

private:
    static KelmEngineSettings& Settings() { return KelmEngineSettings::GetSingleton(); }
    // Maps null to empty text for the getters above that receive a C string, because constructing
    // a std::string from null is undefined.
    static std::string Text(const char* text) { return text ? text : ""; }
};

/// Network events (connections opened, closed, refused) reach the scripts'
/// network handlers through the events centre; a queued event of the same
/// kind is not queued twice.
class CNetworkEventSink : public QEL::IQELNetworkEventSink
{
public:
    bool PostNetworkEvent(const std::string& msgText) override
    {
        // The text is handed over as a bare pointer without its length, so a message must not
        // contain a zero byte: whatever follows it would be lost. The final argument, true, asks
        // for the duplicate check.
        return CEventsCenter::GetInstance()->PostEvent(Event(4, -1, msgText.c_str()), true);
    }
};

/// The application's network layer while it runs (see StartNetworkLayer).
std::atomic<QEL::CQELNetworkLayer*> g_networkLayer{nullptr};

/// The scripts' peer tables over the running network layer; without one,
/// the answers of an engine without networking.
class CAppNetworkPeers : public KelmScripting::IScriptNetworkPeers
{
public:
    bool AddTCPAddress(const std::string& host, const std::string& port, const std::string& nid) override
    {
        // The atomic is read once, so the null test and the call use the same pointer even if the
        // global changes in between. The pointer carries no ownership; that stays with the
        // unique_ptr returned by StartNetworkLayer.
        QEL::CQELNetworkLayer* layer = g_networkLayer.load();
        return layer && layer->GetTcpServer().GetDispatcher().AddQELRuntimeAddress(
                            std::make_shared<QEL::QELRuntimeAddress>(host, port, nid));
    }
    bool AddUDPAddress(uint32_t address, uint16_t port, const std::string& nid) override
    {
        QEL::CQELNetworkLayer* layer = g_networkLayer.load();
        // Address and port arrive in network byte order and are stored in host order. On a
        // little-endian machine a port whose bytes are 1F 90 reads as 0x901F, and ntohs makes it
        // 0x1F90, which is 8080.
        return layer && layer->GetUdpServer().GetDispatcher().AddQELUDPAddress(
                            std::make_shared<QEL::QELUDPAddress>(ntohl(address), ntohs(port), nid));
    }
    int GetConnectionCount() override
    {
        QEL::CQELNetworkLayer* layer = g_networkLayer.load();
        // Counts the TCP server's connections only. It can exceed the size of the GetAcceptedNids
        // list, which leaves out connections that are not authenticated or have an empty nid.
        return layer ? layer->GetTcpServer().GetConnectionManager().get_connection_count() : 0;
    }
    // Collects the nids by visiting the TCP connections; the result is empty when no layer runs.
    // Duplicates are kept, so two authenticated connections with the same nid give two entries.
    std::vector<std::string> GetAcceptedNids() override
    {
        std::vector<std::string> nids;
        if (QEL::CQELNetworkLayer* layer = g_networkLayer.load())
            layer->GetTcpServer().GetConnectionManager().ForEachConnection([&nids](const QEL::CQELConnection_ptr& c) {
                if (c && c->IsAuthenticated())
                {
                    // A local copy is taken so that the string tested for emptiness is the very
                    // one moved into the list.
                    std::string nid = c->GetNID();
                    if (!nid.empty())
                        nids.push_back(std::move(nid));
                }
                return 0;
            });
        return nids;
    }
};

/// Package folders, plug-in libraries and (absent) managed code for the
/// runtime's file loading.
class CAppPluginHost : public QEL::IQELPluginHost
{
public:
    bool LoadQELPackage(const std::string& path, std::string& mainFile) override
    {
        CKelmEngineAppBase* app = CKelmEngineAppBase::GetInstance();
        // Without an application this fails before the call, and mainFile keeps the value the
        // caller gave it.
        return app && app->LoadQELPackage(path.c_str(), mainFile);
    }
    // Returns the plug-in as an opaque handle for ActivatePlugin. An entity that exists but is not
    // valid is reported as null, so the runtime has a single failure value to test.
    void* GetOrLoadPlugin(const std::string& fileName) override
    {
        DLLPlugInEntity* entity = CPluginManager::GetInstance()->LoadDLL("", fileName);
        return entity && entity->IsValid() ? entity : nullptr;
    }
    int LoadAllPluginsInDirectory(const std::string& path) override
    {
        return CPluginManager::GetInstance()->LoadAllDLLinDirectory(path);
    }
    int ActivatePlugin(void* plugin, int type, void* data) override
    {
        // The cast from void* checks nothing, so the handle must be one that GetOrLoadPlugin
        // returned. A null handle gives -1 instead of a call.
        return plugin ? static_cast<DLLPlugInEntity*>(plugin)->Activate(type, data) : -1;
    }
    QEL::IQELManagedCodeState* CreateManagedCodeState(const std::string&, const std::string&,
                                                      QEL::IQELRuntimeState*) override
    {
        return nullptr; // no managed-code plug-in in this engine
    }
};

// These two live at namespace scope because registration passes their addresses on; they must
// outlast every period in which the script layer points to them.
CAppScriptServices g_appScriptServices;
CAppScriptEngineServices g_appScriptEngineServices;
} // namespace

void RegisterRuntimeServices()
{
    // Later calls return without registering again, and threads that arrive during the first call
    // wait until it has finished. Should the body throw, the flag stays unset and the next call
    // runs it again.
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        // Static objects, because the registration calls below receive bare addresses that are
        // used long after this lambda has returned. Locals would leave those pointers dangling.
        static CAppFileServices s_fileServices;
        static CMainStateActivator s_activator;
        static CMainStateMessageBridge s_bridge;
        SetFileAppServices(&s_fileServices);
        IScriptActivator::SetActivator(&s_activator);
        SetScriptMessageBridge(&s_bridge);
        QEL::CQELRuntime::SetWatcherDispatchFunc(&DispatchWatcherEvents);
        CGlobals::RegisterMatrixStacks();
        // The script API goes into every scripting state made from now on.
        KelmScripting::RegisterScriptApis();
        static CNetworkEventSink s_networkEvents;
        static CAppNetworkPeers s_networkPeers;
        static CAppPluginHost s_pluginHost;
        QEL::SetQELNetworkEventSink(&s_networkEvents);
        KelmScripting::SetScriptNetworkPeers(&s_networkPeers);
        QEL::CQELRuntimeState::SetPluginHost(&s_pluginHost);
    });
}

// Has no once-guard, so the services can be installed again after UnregisterAppScriptServices;
// repeating the call merely sets the same pointers.
void RegisterAppScriptServices()
{
    KelmScripting::SetScriptAppServices(&g_appScriptServices);
    KelmScripting::SetScriptEngineServices(&g_appScriptEngineServices);
}

void UnregisterAppScriptServices()
{
    // Only the pointers are withdrawn. The service objects stay alive, ready for another
    // registration.
    KelmScripting::SetScriptAppServices(nullptr);
    KelmScripting::SetScriptEngineServices(nullptr);
}

std::unique_ptr<QEL::CQELNetworkLayer> StartNetworkLayer()
{
    auto layer = std::make_unique<QEL::CQELNetworkLayer>(QEL::CQELRuntime::GetInstance());
    // Published only after construction has finished, so a reader sees either no layer or a
    // complete one.
    g_networkLayer.store(layer.get());
    // The caller becomes the owner and must end the layer through StopNetworkLayer. Just dropping
    // the unique_ptr would leave g_networkLayer pointing at a destroyed object.
    return layer;
}

// Tries the text as a public name first and as an id second, so a file published under the name
// "12" wins over the file with id 12.
bool FindPublicFile(const std::string& nameOrId, std::string& fileName)
{
    QEL::CQELNetworkLayer* layer = g_networkLayer.load();
    if (layer == nullptr || nameOrId.empty())
        return false;
    QEL::CQELDispatcher& dispatcher = layer->GetTcpServer().GetDispatcher();
    // The lookup answers -1 for a name that is not in the public table.
    if (dispatcher.GetIDByPubFileName(nameOrId) != -1)
    {
        fileName = nameOrId;
        return true;
    }
    // Keeps std::stoi from throwing: only digits get through, and nine of them reach at most
    // 999999999, below the int limit of 2147483647. Signs and spaces are refused, while "007" is
    // accepted as id 7. The limit counts leading zeros too.
    if (nameOrId.size() > 9 || nameOrId.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return dispatcher.GetPubFileNameByID(fileName, std::stoi(nameOrId));
}

void StopNetworkLayer(std::unique_ptr<QEL::CQELNetworkLayer>& layer)
{
    // A null pointer is accepted, which makes a second stop a no-op, since the first one leaves
    // layer empty.
    if (!layer)
        return;
    QEL::CQELNetworkLayer* expected = layer.get();
    // Clears the global only if it still points to this layer. If layer B was started after A,
    // stopping A leaves B published. A failed exchange writes the current pointer into expected,
    // which is not used again.
    g_networkLayer.compare_exchange_strong(expected, nullptr);
    // Destruction comes last, so that lookups starting from now on find null and not a pointer to
    // a dying layer.
    layer.reset();
}
} // namespace KelmEngine
