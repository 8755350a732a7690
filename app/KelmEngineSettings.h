#pragma once
#include "core/IAttributeFields.h"
#include "math/Color.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <map>
#include <string>

namespace KelmEngine
{
/// The interface language, 0 English to 18 Bulgarian.
typedef int32_t LanguageType;

/// The engine settings object: engine-wide settings and statistics by name for
/// scripts and tools, and the root of the attribute tree (its twelve named
/// children lead to the engine singletons). Most fields forward to the
/// application object or another subsystem. One instance (GetSingleton),
/// used on the main thread.
class KelmEngineSettings : public IAttributeFields
{
public:
    KelmEngineSettings();
    ~KelmEngineSettings() override;

    static KelmEngineSettings& GetSingleton();
    /// What a later subsystem hands out for one of the child rows it owns (5 the selection
    /// manager, 6 the painter, 7 and 8 the picking buffers); null clears the row.
    typedef IAttributeFields* (*ChildQuery)();
    static void SetChildAttributeObjectQuery(int nRowIndex, ChildQuery query);

    int GetAttributeClassID() override { return AttributeClassId::EngineSettings; }
    const char* GetAttributeClassName() override { return "KelmEngineSettings"; }
    const char* GetAttributeClassDescription() override { return ""; }
    int InstallFields(CAttributeClass* pClass, bool bOverride) override;
    int GetChildAttributeColumnCount() override { return 1; }
    int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return (int)m_name_index.size(); }
    IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
    IAttributeFields* GetChildAttributeObject(const char* sName) override;

    void LoadNameIndex();

    // ---- own settings ----
    const LinearColor& GetCtorColor() const { return m_ctorColor; }
    void SetCtorColor(const LinearColor& c) { m_ctorColor = c; }
    float GetCtorHeight() const { return m_ctorHeight; }
    void SetCtorHeight(float v) { m_ctorHeight = v; }
    float GetCtorSpeed() const { return m_ctorSpeed; }
    void SetCtorSpeed(float v) { m_ctorSpeed = v; }
    const LinearColor& GetSelectionColor(int = 0) const { return m_selectionColor; }
    void SetSelectionColor(const LinearColor& c, int = 0) { m_selectionColor = c; }
    const std::string& GetScriptEditor() const { return m_sScriptEditor; }
    void SetScriptEditor(const std::string& s) { m_sScriptEditor = s; }
    const char* GetLocale() const { return m_sLocale.c_str(); }
    void SetLocale(const char* s);
    LanguageType GetCurrentLanguage();
    void SetCurrentLanguage(LanguageType lang) { m_currentLanguage = lang; }
    bool GetMouseInverse() const { return m_bMouseInverse; }
    /// Stores the flag and applies it to the current camera.
    void SetMouseInverse(bool invert);

    static bool IsEditing();
    static void SetEditingMode(bool editing);
    static bool IsSandboxMode() { return m_bSandboxMode; }
    static void SetSandboxMode(bool sandbox) { m_bSandboxMode = sandbox; }

    // ---- application forwarders (fixed answers without an application) ----
    static bool SetWindowedMode(bool windowed);
    static bool IsWindowedMode();
    static void SetWindowMaximized(bool maximized);
    static bool IsWindowMaximized();
    static Vector2 GetVisibleSize();
    static void SetAllowWindowClosing(bool allow);
    static bool IsWindowClosingAllowed();
    static void SetWindowText(const char* text);
    static const char* GetWindowText();
    static void WriteConfigFile(const char* file);
    static void EnablePassiveRendering(bool enable);
    static bool IsPassiveRenderingEnabled();
    static void Enable3DRendering(bool enable);
    static bool Is3DRenderingEnabled();
    static const char* GetAppCommandLine();
    static void SetAppCommandLine(const char* commandLine);
    /// The parameter's value; a missing one takes the default text (a null default gives null).
    static const char* GetAppCommandLineByParam(const char* name, const char* defaultValue);
    static Vector2 GetScreenResolution();
    static void SetScreenResolution(const Vector2& size);
    static void SetFullScreenMode(bool full);
    static bool IsFullScreenMode();
    static void BringWindowToTop();
    static int GetMultiSampleType();
    static void SetMultiSampleType(int type);
    static void SetIgnoreWindowSizeChange(bool ignore);
    static bool GetIgnoreWindowSizeChange();
    static bool HasNewConfig();
    static void SetHasNewConfig(bool v);
    static bool IsServerMode();
    static int GetCoreUsage();
    static void SetCoreUsage(unsigned usage);
    static bool GetAppHasFocus();
    static void SetAppHasFocus(bool focus);
    static float GetFPS();
    static bool HasClosingRequest();
    static void SetHasClosingRequest(bool request);
    static float GetRefreshTimer();
    static void SetRefreshTimer(float interval);
    static bool IsTouchInputting();
    static bool IsSlateMode();
    static const char* GetStats(unsigned kind);

    // ---- rendering and loader settings ----
    void LoadGameEffectSet(int id);
    int GetGameEffectSet() const { return m_nEffectSet; }
    static int GetTextureLOD() { return s_textureLOD; }
    static void SetTextureLOD(int lod) { s_textureLOD = lod; }
    static void Enable32bitsTexture(bool enable) { s_enable32bitsTexture = enable; }
    static bool Is32bitsTextureEnabled() { return s_enable32bitsTexture; }
    static void EnableProfiling(bool enable);
    static bool IsProfilingEnabled();
    static void SetCaptureMouse(bool capture);
    static bool IsMouseCaptured();
    static const char* GetWritablePath();
    static void SetWritablePath(const char* path);
    static int GetAsyncLoaderItemsLeft(int queue);
    static int GetAsyncLoaderBytesReceived(int queue);
    static int GetAsyncLoaderRemainingBytes();

    // ---- process and machine ----
    const char* GetProcessName() { return m_sProcessName.c_str(); }
    static int GetProcessId();
    const char* GetModuleFileName();
    static int GetCurrentMemoryUse();
    static int GetPeakMemoryUse();
    /// Bytes held by the renderer's vertex-buffer pools (0 without a renderer).
    static int GetVertexBufferPoolTotalBytes();
    static const char* GetMaxMacAddress();
    static const char* GetMaxIPAddress();
    static const char* GetMachineID();
    /// The machine identifier's source; device information registers it.
    static void SetMachineIDProvider(std::string (*provider)());
    static int GetPlatform() { return 8; }
    static bool IsMobilePlatform() { return false; }
    static bool Is64BitsSystem() { return true; }
    static int GetAppCount() { return 1; }
    static double GetAppHWND() { return 0; }

    // ---- audio, translation, encoding ----
    static void ResetAudioDevice(const char* deviceName);
    const char* GetAudioDeviceName();
    /// Translates Python text into the process-wide Lua text; a translator
    /// error is thrown as "PythonToLua: <message>" and the text is kept.
    void SetPythonToLua(const char* python);
    /// The calling thread's copy of the process-wide Lua text.
    const char* GetPythonToLua() const;
    /// The Python-to-Lua translator; the translator registers it.
    static void SetPythonTranslator(std::string (*translator)(const std::string&));
    /// What loading the game effect set does to the scene (lighting on, shadows off);
    /// the scene script API registers it.
    static void SetGameEffectSetSceneHook(void (*hook)());
    const char* GetDefaultFileAPIEncoding();

    // ---- fixed answers and no-ops of this platform ----
    static bool IsDebugging() { return false; }
    static int GetVertexShaderVersion() { return 2; }
    static int GetPixelShaderVersion() { return 2; }
    static const char* GetDispalyMode() { return ""; }
    static const char* GetSystemInfoString(bool = false) { return ""; }
    static Vector2 GetMonitorResolution() { return Vector2(0, 0); }
    static Vector2 GetWindowResolution() { return Vector2(0, 0); }
    static int GetWebVersion() { return 1; }
    static int GetTriangleCount() { return 0; }
    static int GetDrawCallCount() { return 0; }
    static const char* GetOpenFolder() { return nullptr; }
    static bool IsShowWindowTitleBar() { return true; }
    static bool GetAutoLowerFrameRateWhenNotFocused() { return false; }
    static bool GetToggleSoundWhenNotFocused() { return false; }
    static void SetOceanTechnique(unsigned) {}
    static void GetClientSize(int*, int*) {}
    /// Opens the console window that shows the process's standard output and error
    /// (through the platform's console opener; nothing without one).
    static void AllocConsole();
    static void SetConsoleOpener(void (*opener)());
    static void FlushDiskIO() {}
    static void SendMsgToJS(const char*) {}
    static void SetConsoleTextAttribute(int) {}
    static void SetAutoLowerFrameRateWhenNotFocused(bool) {}
    static void SetToggleSoundWhenNotFocused(bool) {}
    static void SetDefaultOpenFileFolder(const char*) {}
    static void SetIcon(const char*) {}
    static void SetShowWindowTitleBar(bool) {}
    static void SetLockWindowSize(bool) {}
    static void RecreateRenderer() {}

    // ---- singleton wrappers for the script API ----
    static const char* GetLocaleS() { return GetSingleton().GetLocale(); }
    static void SetLocaleS(const char* s) { GetSingleton().SetLocale(s); }
    static float GetCtorHeightS() { return GetSingleton().GetCtorHeight(); }
    static void SetCtorHeightS(float v) { GetSingleton().SetCtorHeight(v); }
    static float GetCtorSpeedS() { return GetSingleton().GetCtorSpeed(); }
    static void SetCtorSpeedS(float v) { GetSingleton().SetCtorSpeed(v); }
    static void LoadGameEffectSetS(int id) { GetSingleton().LoadGameEffectSet(id); }
    static int GetGameEffectSetS() { return GetSingleton().GetGameEffectSet(); }
    static int GetAsyncLoaderItemsLeftS(int queue) { return GetAsyncLoaderItemsLeft(queue); }
    static int GetAsyncLoaderBytesReceivedS(int queue) { return GetAsyncLoaderBytesReceived(queue); }
    static void SetMouseInverse_s(bool invert) { GetSingleton().SetMouseInverse(invert); }
    static bool GetMouseInverse_s() { return GetSingleton().GetMouseInverse(); }

private:
    static std::map<int, ChildQuery>& ChildQueries();
    LinearColor m_ctorColor;
    LinearColor m_selectionColor;
    float m_ctorHeight;
    float m_ctorSpeed;
    bool m_bEditingMode;
    std::string m_sScriptEditor;
    bool m_bMouseInverse;
    LanguageType m_currentLanguage;
    std::string m_sLocale;
    std::map<std::string, int> m_name_index;
    int m_nEffectSet = 0;

    std::string m_sProcessName;
    std::string m_sModuleFileName;
    std::string m_sAudioDeviceNames;
    std::string m_sDefaultEncoding;

    static bool m_bSandboxMode;
    static int s_textureLOD;
    // the texture asset's g_bEnable32bitsTexture names this same value
    friend class TextureEntity;
    static bool s_enable32bitsTexture;
};
} // namespace KelmEngine
