/*
 * Puts the engine's global settings behind one process-wide object and exposes them to scripts and
 * tools as named fields. InstallFields ties each field name to small setter and getter functions,
 * which call the methods above it; those keep a value in the object or in a static, or forward to
 * the application, scene, GUI, loader, audio engine or renderer hooks if these exist. Where a
 * subsystem is absent, the calls mostly fall back to a fixed default. Other layers plug in through
 * function pointers (machine id, Python translator, console opener, scene hook, child queries), so
 * these have to be registered before the matching call has an effect.
 */
#include "app/KelmEngineSettings.h"

#include "app/FrameRateController.h"
#include "app/Globals.h"
#include "app/IAsyncLoader.h"
#include "app/IAudioEngine.h"
#include "app/IGUIRoot.h"
#include "app/IRootScene.h"
#include "app/IViewportManager.h"
#include "app/IWorldAsset.h"
#include "app/RendererHooks.h"
#include "app/KelmEngineAppBase.h"
#include "core/AttributeClass.h"
#include "io/KelmFile.h"
#include "math/NumberCast.h"
#include "qel/runtime/QELRuntime.h"
#include "util/Logger.h"
#include "util/NetworkAdapter.h"
#include "util/Platform.h"
#include "util/Profiler.h"
#include "util/StringHelper.h"

#include <mutex>
#include <stdexcept>

namespace KelmEngine
{
// Static rather than per object, so the flag holds for the whole process. It starts off, and the
// SandboxMode field can switch it on but refuses to switch it off again.
bool KelmEngineSettings::m_bSandboxMode = false;
int KelmEngineSettings::s_textureLOD = 0;
bool KelmEngineSettings::s_enable32bitsTexture = true;

namespace
{
// Both pointers stay null until their setter is called. GetMachineID then answers with an empty
// string, and SetPythonToLua logs a warning and empties the last translation.
std::string (*g_machineIdProvider)() = nullptr;
std::string (*g_pythonTranslator)(const std::string&) = nullptr;
// The Lua text of the last translation, shared by every script state; the
// lock covers the translation and the text.
std::mutex g_pythonToLuaMutex;
std::string g_pythonToLua;

// Looks the application up afresh on each use instead of caching it, so the forwarders follow an
// application that is created or goes away later. The result may be null, which is why they test
// it before the call.
CKelmEngineAppBase* App() { return CGlobals::GetApp(); }

// One overload per interface, so the switch in GetChildAttributeObject can pass any of these
// managers straight in. A manager that does not exist gives a null child instead of a call through
// a null pointer.
IAttributeFields* AttributeObjectOf(IWorldAsset* m) { return m ? m->GetAttributeObject() : nullptr; }
IAttributeFields* AttributeObjectOf(IGUIRoot* m) { return m ? m->GetAttributeObject() : nullptr; }
IAttributeFields* AttributeObjectOf(IRootScene* m) { return m ? m->GetAttributeObject() : nullptr; }
IAttributeFields* AttributeObjectOf(IViewportManager* m) { return m ? m->GetAttributeObject() : nullptr; }
IAttributeFields* AttributeObjectOf(IAsyncLoader* m) { return m ? m->GetAttributeObject() : nullptr; }
IAttributeFields* AttributeObjectOf(IAudioEngine* m) { return m ? m->GetAttributeObject() : nullptr; }
} // namespace

// A language of -1 means "not decided yet"; GetCurrentLanguage replaces it on first request. The
// selection colour starts half transparent (alpha 0.5), unlike the opaque constructor colour. The
// name index has to be filled here because lookup by name relies on it.
KelmEngineSettings::KelmEngineSettings()
    : m_ctorColor(1.f, 1.f, 1.f, 1.f), m_selectionColor(1.f, 1.f, 1.f, 0.5f), m_ctorHeight(0.2f), m_ctorSpeed(1.0f),
      m_bEditingMode(false), m_sScriptEditor("editor\\notepad.exe"), m_bMouseInverse(false), m_currentLanguage(-1),
      m_sLocale("zhCN")
{
    LoadNameIndex();
}

KelmEngineSettings::~KelmEngineSettings() = default;

// The object is made on the first call; C++ runs the initializer of a local static once, even if
// several threads arrive together. The static is a plain pointer, so no destructor runs at exit
// and the returned reference stays usable during the teardown of other statics.
KelmEngineSettings& KelmEngineSettings::GetSingleton()
{
    static KelmEngineSettings* s_instance = [] {
        auto* settings = new KelmEngineSettings();
        settings->addref(); // held for the life of the process
        return settings;
    }();
    return *s_instance;
}

// Numbers the child names by their position in the array. These numbers are the case labels in
// GetChildAttributeObject and the keys of ChildQueries, so the three must change together.
// "AsyncLoader" is the tenth entry, gets row 9, and is answered by case 9. A name inserted in the
// middle would shift all later rows; add new ones at the end.
void KelmEngineSettings::LoadNameIndex()
{
    // Clearing first lets the index be rebuilt from scratch if this is called again.
    m_name_index.clear();
    static const char* const names[] = {"AssetManager", "GUI", "Scene", "ViewportManager",
                                        "QEL", "SelectionManager", "Painter", "BufferPicking",
                                        "OverlayPicking", "AsyncLoader", "gameFRC", "AudioEngine"};
    int row = 0;
    for (const char* name : names)
        m_name_index[name] = row++;
}

// Maps a row to a live subsystem. The second argument, the column, is ignored. Rows 0 to 4 and 9
// to 11 are answered directly; rows 5 to 8 (SelectionManager, Painter, BufferPicking,
// OverlayPicking) have no case and go to the registered queries. A row nobody knows gives null, as
// does a subsystem that is not there yet, so callers must check the result.
IAttributeFields* KelmEngineSettings::GetChildAttributeObject(int nRowIndex, int)
{
    switch (nRowIndex)
    {
    case 0: return AttributeObjectOf(CGlobals::GetAssetManager());
    case 1: return AttributeObjectOf(CGlobals::GetGUI());
    case 2: return AttributeObjectOf(CGlobals::GetScene());
    case 3: return AttributeObjectOf(CGlobals::GetViewportManager());
    case 4: return QEL::CQELRuntime::GetInstance();
    case 9: return AttributeObjectOf(CGlobals::GetAsyncLoader());
    case 10: return CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME);
    case 11: return AttributeObjectOf(CGlobals::GetAudioEngine());
    default:
    {
        // the selection manager, the painter and the picking buffers belong to
        // subsystems that hand them out when they exist
        auto it = ChildQueries().find(nRowIndex);
        // Uses the iterator from find, not operator[], so that asking for an unknown row does not
        // add an empty entry. The query runs on each lookup and its result is not kept, so a
        // subsystem may create or drop its object between two calls.
        return it != ChildQueries().end() && it->second != nullptr ? it->second() : nullptr;
    }
    }
}

// A local static is built on first use, so a subsystem can register a query even from its own
// static initializer, whatever the order in which the files are initialized. The map has no lock
// of its own.
std::map<int, KelmEngineSettings::ChildQuery>& KelmEngineSettings::ChildQueries()
{
    static std::map<int, ChildQuery> queries;
    return queries;
}

// Registers the function that hands out the child for a row, replacing an earlier one; null
// removes the entry. Only rows without a case in GetChildAttributeObject ever reach this table: a
// query for row 6 is used, one for row 2 is not, since the switch answers with the scene first.
void KelmEngineSettings::SetChildAttributeObjectQuery(int nRowIndex, ChildQuery query)
{
    if (query == nullptr)
        ChildQueries().erase(nRowIndex);
    else
        ChildQueries()[nRowIndex] = query;
}

// Turns the name into its row and lets the overload above do the rest, so "Painter" becomes row 6
// and ends in the query table. The match is exact. A null or unknown name gives null, which a
// caller cannot tell from a known child that does not exist at the moment.
IAttributeFields* KelmEngineSettings::GetChildAttributeObject(const char* sName)
{
    if (sName == nullptr)
        return nullptr;
    auto it = m_name_index.find(sName);
    return it == m_name_index.end() ? nullptr : GetChildAttributeObject(it->second, 0);
}

// Null keeps the current locale, which lets the Locale field pass on a script's value without a
// test of its own.
void KelmEngineSettings::SetLocale(const char* s)
{
    if (s)
        m_sLocale = s;
}

// Settles the undecided value -1 to 0 on first request and stores it, so callers do not see a
// negative language. This makes the getter a write to the object.
LanguageType KelmEngineSettings::GetCurrentLanguage()
{
    if (m_currentLanguage < 0)
        m_currentLanguage = 0;
    return m_currentLanguage;
}

// The flag is stored even without a scene, and it is what the getter reports. The camera is told
// only if a scene exists at this moment; a scene created afterwards does not get the value from
// here.
void KelmEngineSettings::SetMouseInverse(bool invert)
{
    m_bMouseInverse = invert;
    if (IRootScene* scene = CGlobals::GetScene())
        scene->SetCameraInvertPitch(invert);
}

// The editing flag is a member of the object, so these static functions go through the singleton.
// The "Is Editing" field therefore ignores the object it was called on.
bool KelmEngineSettings::IsEditing() { return GetSingleton().m_bEditingMode; }
void KelmEngineSettings::SetEditingMode(bool editing) { GetSingleton().m_bEditingMode = editing; }

// ---- application forwarders ----
bool KelmEngineSettings::SetWindowedMode(bool v) { return App() ? App()->SetWindowedMode(v) : false; }
// The forwarders below share one pattern: with no application, a setter does nothing and a getter
// returns a neutral default. A caller cannot tell that default from a real answer of the
// application.
bool KelmEngineSettings::IsWindowedMode() { return App() ? App()->IsWindowedMode() : false; }
void KelmEngineSettings::SetWindowMaximized(bool v) { if (App()) App()->SetWindowMaximized(v); }
bool KelmEngineSettings::IsWindowMaximized() { return App() ? App()->IsWindowMaximized() : false; }
// The size is filled in beforehand and the application overwrites it, so 1024 x 768 is the answer
// while there is no application. GetScreenResolution works the same way.
Vector2 KelmEngineSettings::GetVisibleSize()
{
    Vector2 size(1024.f, 768.f);
    if (App())
        App()->GetVisibleSize(&size);
    return size;
}
void KelmEngineSettings::SetAllowWindowClosing(bool v) { if (App()) App()->SetAllowWindowClosing(v); }
bool KelmEngineSettings::IsWindowClosingAllowed() { return App() ? App()->IsWindowClosingAllowed() : false; }
// A null text is dropped here. Other string forwarders, such as WriteConfigFile and
// SetAppCommandLine, hand their pointer on unchecked, so there the application receives the null.
void KelmEngineSettings::SetWindowText(const char* text) { if (App() && text) App()->SetWindowText(text); }
const char* KelmEngineSettings::GetWindowText() { return App() ? App()->GetWindowText() : ""; }
void KelmEngineSettings::WriteConfigFile(const char* file) { if (App()) App()->WriteConfigFile(file); }
void KelmEngineSettings::EnablePassiveRendering(bool v) { if (App()) App()->EnablePassiveRendering(v); }
bool KelmEngineSettings::IsPassiveRenderingEnabled() { return App() ? App()->IsPassiveRenderingEnabled() : false; }
void KelmEngineSettings::Enable3DRendering(bool v) { if (App()) App()->Enable3DRendering(v); }
bool KelmEngineSettings::Is3DRenderingEnabled() { return App() ? App()->Is3DRenderingEnabled() : false; }
// Without an application this gives null, whereas GetWindowText gives an empty string. Test the
// pointer before using it as text.
const char* KelmEngineSettings::GetAppCommandLine() { return App() ? App()->GetAppCommandLine() : nullptr; }
void KelmEngineSettings::SetAppCommandLine(const char* s) { if (App()) App()->SetAppCommandLine(s); }
// The default value is applied by the application, not here: with no application, or with a null
// name, the result is null and defaultValue is not used.
const char* KelmEngineSettings::GetAppCommandLineByParam(const char* name, const char* defaultValue)
{
    return App() && name ? App()->GetAppCommandLineByParam(name, defaultValue) : nullptr;
}
Vector2 KelmEngineSettings::GetScreenResolution()
{
    Vector2 size(1024.f, 768.f);
    if (App())
        App()->GetScreenResolution(&size);
    return size;
}
void KelmEngineSettings::SetScreenResolution(const Vector2& v) { if (App()) App()->SetScreenResolution(v); }
void KelmEngineSettings::SetFullScreenMode(bool v) { if (App()) App()->SetFullScreenMode(v); }
bool KelmEngineSettings::IsFullScreenMode() { return App() ? App()->IsFullScreenMode() : false; }
void KelmEngineSettings::BringWindowToTop() { if (App()) App()->BringWindowToTop(); }
int KelmEngineSettings::GetMultiSampleType() { return App() ? App()->GetMultiSampleType() : 0; }
void KelmEngineSettings::SetMultiSampleType(int v) { if (App()) App()->SetMultiSampleType(v); }
void KelmEngineSettings::SetIgnoreWindowSizeChange(bool v) { if (App()) App()->SetIgnoreWindowSizeChange(v); }
bool KelmEngineSettings::GetIgnoreWindowSizeChange() { return App() ? App()->GetIgnoreWindowSizeChange() : false; }
bool KelmEngineSettings::HasNewConfig() { return App() ? App()->HasNewConfig() : false; }
void KelmEngineSettings::SetHasNewConfig(bool v) { if (App()) App()->SetHasNewConfig(v); }
// The exception among the boolean getters: a process without an application counts as a server, so
// code that skips window or rendering work in server mode also skips it then.
bool KelmEngineSettings::IsServerMode() { return App() ? App()->IsServerMode() : true; }
int KelmEngineSettings::GetCoreUsage() { return App() ? (int)App()->GetCoreUsage() : 0; }
void KelmEngineSettings::SetCoreUsage(unsigned v) { if (App()) App()->SetCoreUsage(v); }
bool KelmEngineSettings::GetAppHasFocus() { return App() ? App()->AppHasFocus() : false; }
void KelmEngineSettings::SetAppHasFocus(bool)
{
    CLogger::GetSingleton().WriteFormated("warning: SetAppHasFocus is not implemented \n");
}
float KelmEngineSettings::GetFPS() { return App() ? App()->GetFPS() : 0.f; }
bool KelmEngineSettings::HasClosingRequest() { return App() ? App()->HasClosingRequest() : false; }
void KelmEngineSettings::SetHasClosingRequest(bool v) { if (App()) App()->SetHasClosingRequest(v); }
float KelmEngineSettings::GetRefreshTimer() { return App() ? App()->GetRefreshTimer() : 0.f; }
void KelmEngineSettings::SetRefreshTimer(float v) { if (App()) App()->SetRefreshTimer(v, 0); }
bool KelmEngineSettings::IsTouchInputting() { return App() ? App()->IsTouchInputting() : false; }
bool KelmEngineSettings::IsSlateMode() { return App() ? App()->IsSlateMode() : false; }
// The text lives in a buffer of the calling thread, so two threads can ask at once. The pointer
// holds until the same thread calls again; copy the text to keep it. The buffer is cleared first,
// so without an application the result is an empty string and not the previous statistics.
const char* KelmEngineSettings::GetStats(unsigned kind)
{
    static thread_local std::string s_stats;
    s_stats.clear();
    if (App())
        App()->GetStats(s_stats, kind);
    return s_stats.c_str();
}

// ---- rendering and loader settings ----
namespace
{
// Set through SetGameEffectSetSceneHook and null until then. It lets the scene's side of an effect
// set be applied without this code knowing the scene's implementation.
void (*g_gameEffectSetSceneHook)() = nullptr;
}

void KelmEngineSettings::LoadGameEffectSet(int)
{
    // One effect set in this system, whatever the id: default effect mapping,
    // lighting on, shadows and full-screen glow off. The renderer and the
    // scene apply it when they exist; the set id stays 0.
    if (GetRendererHooks().loadGameEffectSet)
        GetRendererHooks().loadGameEffectSet();
    // Tested apart from the renderer's hook, so either half can be missing: a process with a scene
    // but no renderer hook still updates the scene. With neither, only the stored id changes.
    if (g_gameEffectSetSceneHook)
        g_gameEffectSetSceneHook();
    // Stored whatever was asked for: after LoadGameEffectSet(3) the id is 0.
    m_nEffectSet = 0;
}

void KelmEngineSettings::EnableProfiling(bool v) { CProfiler::EnableProfiling_S(v); }
bool KelmEngineSettings::IsProfilingEnabled() { return CProfiler::IsProfilingEnabled_S(); }
void KelmEngineSettings::SetCaptureMouse(bool v) { if (IGUIRoot* gui = CGlobals::GetGUI()) gui->SetCaptureMouse(v); }
// With no GUI the mouse counts as free, and SetCaptureMouse is likewise ignored, so a capture
// requested before the GUI exists is not remembered.
bool KelmEngineSettings::IsMouseCaptured()
{
    IGUIRoot* gui = CGlobals::GetGUI();
    return gui ? gui->IsMouseCaptured() : false;
}
const char* KelmEngineSettings::GetWritablePath() { return CKelmFile::GetWritablePath().c_str(); }
void KelmEngineSettings::SetWritablePath(const char* path) { if (path) CKelmFile::SetWritablePath(path); }
// Like the two loader getters below, this reports 0 when there is no loader, so zero can mean
// either an idle loader or none at all.
int KelmEngineSettings::GetAsyncLoaderItemsLeft(int queue)
{
    IAsyncLoader* loader = CGlobals::GetAsyncLoader();
    return loader ? loader->GetItemsLeft(queue) : 0;
}
int KelmEngineSettings::GetAsyncLoaderBytesReceived(int queue)
{
    IAsyncLoader* loader = CGlobals::GetAsyncLoader();
    return loader ? loader->GetBytesProcessed(queue) : 0;
}
int KelmEngineSettings::GetAsyncLoaderRemainingBytes()
{
    IAsyncLoader* loader = CGlobals::GetAsyncLoader();
    return loader ? loader->GetEstimatedSizeInBytes() : 0;
}

// ---- process and machine ----
int KelmEngineSettings::GetProcessId() { return GetProcessID(); }

// Gives the file name without its folder. The path is kept in a member and the result points into
// it, so it holds until the next call on this object.
const char* KelmEngineSettings::GetModuleFileName()
{
    m_sModuleFileName = GetExecutablePath();
    // Cuts after the last slash, and looks for a backslash only if there is no slash at all.
    // "/opt/tools/engine" gives "engine" and "C:\\tools\\engine.exe" gives "engine.exe"; in a
    // mixed path the slash wins, so "C:/tools\\engine.exe" gives "tools\\engine.exe". With neither
    // separator the whole path is returned.
    size_t pos = m_sModuleFileName.rfind('/');
    if (pos == std::string::npos)
        pos = m_sModuleFileName.rfind('\\');
    return pos == std::string::npos ? m_sModuleFileName.c_str() : m_sModuleFileName.c_str() + pos + 1;
}

// Script integers are signed 32-bit, so the count is cut to its low 32 bits and then
// reinterpreted. A count of 3221225472 comes back as -1073741824; casting that to unsigned
// restores it. Counts of 4294967296 and more start again from zero. GetPeakMemoryUse does the
// same.
int KelmEngineSettings::GetCurrentMemoryUse() { return (int)(uint32_t)KelmEngine::GetCurrentMemoryUse(); }
int KelmEngineSettings::GetPeakMemoryUse() { return (int)(uint32_t)KelmEngine::GetPeakMemoryUse(); }
// The renderer supplies the count through an optional hook. With no hook installed the answer is
// 0, the same as for an empty pool.
int KelmEngineSettings::GetVertexBufferPoolTotalBytes()
{
    const RendererHooks& hooks = GetRendererHooks();
    return hooks.vertexBufferPoolTotalBytes ? (int)hooks.vertexBufferPoolTotalBytes() : 0;
}
const char* KelmEngineSettings::GetMaxMacAddress() { return NetworkAdapter::GetInstance().GetMaxMacAddress().c_str(); }
const char* KelmEngineSettings::GetMaxIPAddress() { return NetworkAdapter::GetInstance().GetMaxIPAddress().c_str(); }

// Asks the provider on each call, so a provider installed later takes effect at once. The text
// sits in one static string that the next call overwrites; copy it before asking again. With no
// provider it is empty.
const char* KelmEngineSettings::GetMachineID()
{
    static std::string s_id;
    s_id = g_machineIdProvider ? g_machineIdProvider() : std::string();
    return s_id.c_str();
}

void KelmEngineSettings::SetMachineIDProvider(std::string (*provider)()) { g_machineIdProvider = provider; }

// ---- audio, translation, encoding ----
void KelmEngineSettings::ResetAudioDevice(const char* deviceName)
{
    // Only null is filtered out; any other name, even an empty one, goes on to the audio engine.
    if (deviceName == nullptr)
        return;
    if (IAudioEngine* audio = CGlobals::GetAudioEngine())
        audio->ResetAudioDevice(deviceName);
}

// Builds the list of device names, each followed by a semicolon, in a member string; the pointer
// holds until the next call on this object. Despite the singular name it covers all devices.
// Without an audio engine it is empty.
const char* KelmEngineSettings::GetAudioDeviceName()
{
    m_sAudioDeviceNames.clear();
    if (IAudioEngine* audio = CGlobals::GetAudioEngine())
    {
        const int count = audio->GetDeviceCount();
        for (int i = 0; i < count; ++i)
        {
            const std::string name = audio->GetDeviceName(i);
            // Nameless devices are skipped, so a position in the list need not be the device's
            // index: names "A", "" and "B" give "A;B;", where "B" comes second but has index 2.
            // The last name also carries a semicolon, so splitting the text yields an empty final
            // piece.
            if (!name.empty())
            {
                m_sAudioDeviceNames += name;
                m_sAudioDeviceNames += ";";
            }
        }
    }
    return m_sAudioDeviceNames.c_str();
}

// Translates the Python text and keeps the Lua result for GetPythonToLua, so a caller writes first
// and then reads. Null changes nothing and leaves the previous result in place.
void KelmEngineSettings::SetPythonToLua(const char* python)
{
    if (python == nullptr)
        return;
    // Held while the translator runs, so other threads that translate or read wait until it is
    // done. std::mutex is not recursive: a translator must not call SetPythonToLua or
    // GetPythonToLua itself, or the thread would block on its own lock.
    std::lock_guard<std::mutex> lock(g_pythonToLuaMutex);
    if (!g_pythonTranslator)
    {
        // Emptied so that a reader does not take the result of an earlier translation for this
        // one.
        g_pythonToLua.clear();
        CLogger::GetSingleton().WriteFormated("warning: no Python translator is available\n");
        return;
    }
    try
    {
        // The assignment happens only after the translator has returned, so if it throws, the
        // previous Lua text is still there. The lock is released as the exception leaves the
        // function.
        g_pythonToLua = g_pythonTranslator(python);
    }
    catch (const std::exception& e)
    {
        // The binding layer turns this into a script error for the caller.
        throw std::runtime_error(std::string("PythonToLua: ") + e.what());
    }
}

// Copies the shared text into a string of the calling thread while the lock is held. A pointer
// into g_pythonToLua itself could be invalidated by another thread's translation as soon as the
// lock is released. The copy lasts until the same thread calls this again.
const char* KelmEngineSettings::GetPythonToLua() const
{
    thread_local std::string copy;
    std::lock_guard<std::mutex> lock(g_pythonToLuaMutex);
    copy = g_pythonToLua;
    return copy.c_str();
}

// Replaces the earlier hook, as only one is kept; null removes it.
void KelmEngineSettings::SetGameEffectSetSceneHook(void (*hook)()) { g_gameEffectSetSceneHook = hook; }

namespace
{
void (*g_consoleOpener)() = nullptr;
}

void KelmEngineSettings::SetConsoleOpener(void (*opener)()) { g_consoleOpener = opener; }

// Does nothing until an opener is registered, so scripts can trigger the AllocConsole field on any
// platform.
void KelmEngineSettings::AllocConsole()
{
    if (g_consoleOpener)
        g_consoleOpener();
}

void KelmEngineSettings::SetPythonTranslator(std::string (*translator)(const std::string&))
{
    g_pythonTranslator = translator;
}

// Copies the name into a member on each call, so the returned pointer belongs to this object and a
// changed default shows at the next call.
const char* KelmEngineSettings::GetDefaultFileAPIEncoding()
{
    m_sDefaultEncoding = StringHelper::defaultCPName;
    return m_sDefaultEncoding.c_str();
}

// ---------------------------------------------------------------------------
// Reflection: the fields scripts and tools read and write by name.

int KelmEngineSettings::InstallFields(CAttributeClass* pClass, bool bOverride)
{
    // The AddField calls below pass the name, the type, a setter, a getter and a schema, with the
    // override flag last. A null setter makes a field read-only and a null getter makes it
    // write-only. The lambdas capture nothing and receive the object as their first argument;
    // those that call static functions leave it unnamed. They return 0 in all cases, so a value
    // that was ignored is not reported to the caller.
    typedef KelmEngineSettings S;
    // Adds the fields of the base class, which would otherwise be missing from this class.
    IAttributeFields::InstallFields(pClass, bOverride);
    const bool o = bOverride;
    const char* rgb = CAttributeField::GetSimpleSchema(SCHEMA_RGB);

    // Null is stopped here, before it reaches SetScriptEditor.
    pClass->AddField("script editor", FieldType_String,
        [](S* c, const char* v) { if (v) c->SetScriptEditor(v); return 0; },
        [](S* c, const char** v) { *v = c->GetScriptEditor().c_str(); return 0; }, nullptr, nullptr, o);
    // Colours travel as three components, so alpha is lost on reading and set to 1 on writing.
    pClass->AddField("Ctor Color", FieldType_Vector3,
        [](S* c, Vector3 v) { c->SetCtorColor(LinearColor(v.x, v.y, v.z, 1.f)); return 0; },
        [](S* c, Vector3* v) { *v = c->GetCtorColor().ToVector3(); return 0; }, rgb, nullptr, o);
    pClass->AddField("Ctor Height", FieldType_Float,
        [](S* c, float v) { c->SetCtorHeight(v); return 0; },
        [](S* c, float* v) { *v = c->GetCtorHeight(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("Ctor Speed", FieldType_Float,
        [](S* c, float v) { c->SetCtorSpeed(v); return 0; },
        [](S* c, float* v) { *v = c->GetCtorSpeed(); return 0; }, nullptr, nullptr, o);
    // The first write through this field turns the initial alpha of 0.5 into 1, and no field here
    // can set it back.
    pClass->AddField("Selection Color", FieldType_Vector3,
        [](S* c, Vector3 v) { c->SetSelectionColor(LinearColor(v.x, v.y, v.z, 1.f)); return 0; },
        [](S* c, Vector3* v) { *v = c->GetSelectionColor().ToVector3(); return 0; }, rgb, nullptr, o);
    pClass->AddField("Is Debugging", FieldType_Bool, nullptr,
        [](S*, bool* v) { *v = IsDebugging(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("IsTouchInputting", FieldType_Bool, nullptr,
        [](S*, bool* v) { *v = IsTouchInputting(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("IsSlateMode", FieldType_Bool, nullptr,
        [](S*, bool* v) { *v = IsSlateMode(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("Is Editing", FieldType_Bool,
        [](S*, bool v) { SetEditingMode(v); return 0; },
        [](S*, bool* v) { *v = IsEditing(); return 0; }, nullptr, nullptr, o);
    // Writing runs LoadGameEffectSet for its effects on renderer and scene; the number written is
    // not kept.
    pClass->AddField("Effect Level", FieldType_Int,
        [](S* c, int v) { c->LoadGameEffectSet(v); return 0; },
        [](S* c, int* v) { *v = c->GetGameEffectSet(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("TextureLOD", FieldType_Int,
        [](S*, int v) { SetTextureLOD(v); return 0; },
        [](S*, int* v) { *v = GetTextureLOD(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("Locale", FieldType_String,
        [](S* c, const char* v) { c->SetLocale(v); return 0; },
        [](S* c, const char** v) { *v = c->GetLocale(); return 0; }, nullptr, nullptr, o);
    // Read-only, yet the first read stores language 0 if none was decided.
    pClass->AddField("CurrentLanguage", FieldType_Int, nullptr,
        [](S* c, int* v) { *v = c->GetCurrentLanguage(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("IsMouseInverse", FieldType_Bool,
        [](S* c, bool v) { c->SetMouseInverse(v); return 0; },
        [](S* c, bool* v) { *v = c->GetMouseInverse(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("WindowText", FieldType_String,
        [](S*, const char* v) { SetWindowText(v); return 0; },
        [](S*, const char** v) { *v = GetWindowText(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("IgnoreWindowSizeChange", FieldType_Bool,
        [](S*, bool v) { SetIgnoreWindowSizeChange(v); return 0; },
        [](S*, bool* v) { *v = GetIgnoreWindowSizeChange(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("CaptureMouse", FieldType_Bool,
        [](S*, bool v) { SetCaptureMouse(v); return 0; },
        [](S*, bool* v) { *v = IsMouseCaptured(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("HasNewConfig", FieldType_Bool,
        [](S*, bool v) { SetHasNewConfig(v); return 0; },
        [](S*, bool* v) { *v = HasNewConfig(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("IsWindowClosingAllowed", FieldType_Bool,
        [](S*, bool v) { SetAllowWindowClosing(v); return 0; },
        [](S*, bool* v) { *v = IsWindowClosingAllowed(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("HasClosingRequest", FieldType_Bool,
        [](S*, bool v) { SetHasClosingRequest(v); return 0; },
        [](S*, bool* v) { *v = HasClosingRequest(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("IsFullScreenMode", FieldType_Bool,
        [](S*, bool v) { SetFullScreenMode(v); return 0; },
        [](S*, bool* v) { *v = IsFullScreenMode(); return 0; }, nullptr, nullptr, o);
    // A void field is an action: its function takes the setter's place, has no value argument, and
    // runs when the field is triggered. There is nothing to read.
    pClass->AddField("BringWindowToTop", FieldType_void,
        [](S*) { BringWindowToTop(); return 0; }, nullptr, nullptr, nullptr, o);
    pClass->AddField("ScreenResolution", FieldType_Vector2,
        [](S*, Vector2 v) { SetScreenResolution(v); return 0; },
        [](S*, Vector2* v) { *v = GetScreenResolution(); return 0; }, rgb, nullptr, o);
    pClass->AddField("MultiSampleType", FieldType_Int,
        [](S*, int v) { SetMultiSampleType(v); return 0; },
        [](S*, int* v) { *v = GetMultiSampleType(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("EnableProfiling", FieldType_Bool,
        [](S*, bool v) { EnableProfiling(v); return 0; },
        [](S*, bool* v) { *v = IsProfilingEnabled(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("Enable3DRendering", FieldType_Bool,
        [](S*, bool v) { Enable3DRendering(v); return 0; },
        [](S*, bool* v) { *v = Is3DRenderingEnabled(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("PixelShaderVersion", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetPixelShaderVersion(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("VertexShaderVersion", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetVertexShaderVersion(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("SystemInfoString", FieldType_String, nullptr,
        [](S*, const char** v) { *v = GetSystemInfoString(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("DisplayMode", FieldType_String, nullptr,
        [](S*, const char** v) { *v = GetDispalyMode(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("MonitorResolution", FieldType_Vector2, nullptr,
        [](S*, Vector2* v) { *v = GetMonitorResolution(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("WindowResolution", FieldType_Vector2, nullptr,
        [](S*, Vector2* v) { *v = GetWindowResolution(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("VisibleSize", FieldType_Vector2, nullptr,
        [](S*, Vector2* v) { *v = GetVisibleSize(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("IsWindowMaximized", FieldType_Bool,
        [](S*, bool v) { SetWindowMaximized(v); return 0; },
        [](S*, bool* v) { *v = IsWindowMaximized(); return 0; }, nullptr, nullptr, o);
    // A field read cannot pass a queue number, so this field and AsyncLoaderBytesReceived are
    // fixed to queue -2.
    pClass->AddField("AsyncLoaderItemsLeft", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetAsyncLoaderItemsLeft(-2); return 0; }, nullptr, nullptr, o);
    pClass->AddField("AsyncLoaderBytesReceived", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetAsyncLoaderBytesReceived(-2); return 0; }, nullptr, nullptr, o);
    pClass->AddField("AsyncLoaderRemainingBytes", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetAsyncLoaderRemainingBytes(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("RefreshTimer", FieldType_Float,
        [](S*, float v) { SetRefreshTimer(v); return 0; },
        [](S*, float* v) { *v = GetRefreshTimer(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("AllocConsole", FieldType_void,
        [](S*) { AllocConsole(); return 0; }, nullptr, nullptr, nullptr, o);
    pClass->AddField("ConsoleTextAttribute", FieldType_Int,
        [](S*, int v) { SetConsoleTextAttribute(v); return 0; }, nullptr, nullptr, nullptr, o);
    // The value crosses the script boundary as a signed integer and is cast back here, so a
    // script's -1 arrives as 4294967295.
    pClass->AddField("CoreUsage", FieldType_Int,
        [](S*, int v) { SetCoreUsage((unsigned)v); return 0; },
        [](S*, int* v) { *v = GetCoreUsage(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("AppCount", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetAppCount(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("ProcessName", FieldType_String, nullptr,
        [](S* c, const char** v) { *v = c->GetProcessName(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("ToggleSoundWhenNotFocused", FieldType_Bool,
        [](S*, bool v) { SetToggleSoundWhenNotFocused(v); return 0; },
        [](S*, bool* v) { *v = GetToggleSoundWhenNotFocused(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("AutoLowerFrameRateWhenNotFocused", FieldType_Bool,
        [](S*, bool v) { SetAutoLowerFrameRateWhenNotFocused(v); return 0; },
        [](S*, bool* v) { *v = GetAutoLowerFrameRateWhenNotFocused(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("AppHasFocus", FieldType_Bool,
        [](S*, bool v) { SetAppHasFocus(v); return 0; },
        [](S*, bool* v) { *v = GetAppHasFocus(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("Is32bitsTextureEnabled", FieldType_Bool,
        [](S*, bool v) { Enable32bitsTexture(v); return 0; },
        [](S*, bool* v) { *v = Is32bitsTextureEnabled(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("IsServerMode", FieldType_Bool, nullptr,
        [](S*, bool* v) { *v = IsServerMode(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("MaxMacAddress", FieldType_String, nullptr,
        [](S*, const char** v) { *v = GetMaxMacAddress(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("MaxIPAddress", FieldType_String, nullptr,
        [](S*, const char** v) { *v = GetMaxIPAddress(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("MachineID", FieldType_String, nullptr,
        [](S*, const char** v) { *v = GetMachineID(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("OpenFileFolder", FieldType_String,
        [](S*, const char* v) { SetDefaultOpenFileFolder(v); return 0; },
        [](S*, const char** v) { *v = GetOpenFolder(); return 0; },
        CAttributeField::GetSimpleSchema(SCHEMA_DIALOG), nullptr, o);
    pClass->AddField("Platform", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetPlatform(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("ProcessId", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetProcessId(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("IsMobilePlatform", FieldType_Bool, nullptr,
        [](S*, bool* v) { *v = IsMobilePlatform(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("Is64BitsSystem", FieldType_Bool, nullptr,
        [](S*, bool* v) { *v = Is64BitsSystem(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("RecreateRenderer", FieldType_void,
        [](S*) { RecreateRenderer(); return 0; }, nullptr, nullptr, nullptr, o);
    pClass->AddField("Icon", FieldType_String,
        [](S*, const char* v) { SetIcon(v); return 0; }, nullptr, nullptr, nullptr, o);
    // There is no getter, so tools can set this but cannot show its current state.
    pClass->AddField("LockWindowSize", FieldType_Bool,
        [](S*, bool v) { SetLockWindowSize(v); return 0; }, nullptr, nullptr, nullptr, o);
    pClass->AddField("ShowWindowTitleBar", FieldType_Bool,
        [](S*, bool v) { SetShowWindowTitleBar(v); return 0; },
        [](S*, bool* v) { *v = IsShowWindowTitleBar(); return 0; }, nullptr, nullptr, o);
    // Fields are set by scripts (and saved field text): in sandbox mode they may not move the
    // writable folder nor leave the sandbox, or the sandbox would hold nothing.
    pClass->AddField("WritablePath", FieldType_String,
        [](S*, const char* v) {
            // In sandbox mode a path is logged and dropped. Null takes the other branch, where
            // SetWritablePath ignores it, so it never reaches the %s of the message.
            if (IsSandboxMode() && v != nullptr)
                CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to move its writable folder to %s in sandbox mode, which is not allowed\r\n", v);
            else
                SetWritablePath(v);
            // Also returned after a refusal, so a script learns of it only from the log or by
            // reading the field back.
            return 0;
        },
        [](S*, const char** v) { *v = GetWritablePath(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("SandboxMode", FieldType_Bool,
        [](S*, bool v) {
            // Makes the field a one-way switch. Writing true works at any time, and writing false
            // is accepted only while the mode is already off, where it changes nothing.
            if (!v && IsSandboxMode())
                CLogger::GetSingleton().WriteFormated("security alert: some one is telling the engine to leave sandbox mode, which is not allowed\r\n");
            else
                SetSandboxMode(v);
            return 0;
        },
        [](S*, bool* v) { *v = IsSandboxMode(); return 0; }, nullptr, nullptr, o);
    // Passing through int drops the fraction, so a rate of 59.9 reads as 59, although the field is
    // a float. Use GetFPS for the exact rate.
    pClass->AddField("FPS", FieldType_Float, nullptr,
        [](S*, float* v) { *v = (float)KelmEngine::SaturatingCast<int>(GetFPS()); return 0; }, nullptr, nullptr, o);
    pClass->AddField("TriangleCount", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetTriangleCount(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("DrawCallCount", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetDrawCallCount(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("CurrentMemoryUse", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetCurrentMemoryUse(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("PeakMemoryUse", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetPeakMemoryUse(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("VertexBufferPoolTotalBytes", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetVertexBufferPoolTotalBytes(); return 0; }, nullptr, nullptr, o);
    // Passed as a double, which holds whole numbers exactly up to 2 to the power of 53, whereas an
    // integer field would end at 2147483647.
    pClass->AddField("AppHWND", FieldType_Double, nullptr,
        [](S*, double* v) { *v = GetAppHWND(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("GetModuleFileName", FieldType_String, nullptr,
        [](S* c, const char** v) { *v = c->GetModuleFileName(); return 0; }, nullptr, nullptr, o);
    // Write-only: the device names are read through AudioDeviceName, a separate field.
    pClass->AddField("ResetAudioDevice", FieldType_String,
        [](S*, const char* v) { ResetAudioDevice(v); return 0; }, nullptr, nullptr, nullptr, o);
    pClass->AddField("AudioDeviceName", FieldType_String, nullptr,
        [](S* c, const char** v) { *v = c->GetAudioDeviceName(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("FlushDiskIO", FieldType_void,
        [](S*) { FlushDiskIO(); return 0; }, nullptr, nullptr, nullptr, o);
    pClass->AddField("SendMsgToJS", FieldType_String,
        [](S*, const char* v) { SendMsgToJS(v); return 0; }, nullptr, nullptr, nullptr, o);
    pClass->AddField("DefaultFileAPIEncoding", FieldType_String, nullptr,
        [](S* c, const char** v) { *v = c->GetDefaultFileAPIEncoding(); return 0; }, nullptr, nullptr, o);
    pClass->AddField("WebViewVersion", FieldType_Int, nullptr,
        [](S*, int* v) { *v = GetWebVersion(); return 0; }, nullptr, nullptr, o);
    // Writing translates and reading returns the Lua text. The setter lets the exception of a
    // failed translation pass, so code that sets fields must expect a throw from this one.
    pClass->AddField("PythonToLua", FieldType_String,
        [](S* c, const char* v) { c->SetPythonToLua(v); return 0; },
        [](S* c, const char** v) { *v = c->GetPythonToLua(); return 0; }, nullptr, nullptr, o);
    return 0;
}
} // namespace KelmEngine
