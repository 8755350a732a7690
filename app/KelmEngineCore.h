#pragma once
#include "app/BaseInterface.h"
#include "app/ClassDescriptor.h"

#include <string>

namespace KelmEngine
{
class IKelmEngineApp;
class IRenderWindow;

/// The engine as plug-in libraries see it: they reach the application, force a
/// render and sleep through it. Handed to each plug-in when it loads.
class IKelmEngineCore : public BaseInterface
{
public:
    virtual int GetVersion() = 0;
    virtual void* GetKelmEngineHWnd() = 0;
    virtual bool ForceRender() = 0;
    /// Suspends the calling thread for the seconds, truncated to whole milliseconds.
    virtual bool Sleep(float seconds) = 0;
    virtual IKelmEngineApp* GetAppInterface() = 0;
    virtual IKelmEngineApp* CreateApp() = 0;
    virtual void Destroy() = 0;
    virtual IRenderWindow* CreateRenderWindow(int width, int height) = 0;
};

/// The engine core: one instance per thread (created on first use, destroyed
/// when the thread ends). The application and render window it creates are
/// remembered process-wide by weak reference; main thread only.
class CKelmEngineCore : public IKelmEngineCore
{
public:
    CKelmEngineCore() = default;
    ~CKelmEngineCore() override;

    static CKelmEngineCore* GetInstance();
    static IKelmEngineCore* GetStaticInterface();
    /// Releases the remembered application and render window.
    static void DestroySingleton();

    int GetVersion() override;
    void* GetKelmEngineHWnd() override { return nullptr; }
    bool ForceRender() override;
    bool Sleep(float seconds) override;
    IKelmEngineApp* GetAppInterface() override;
    /// The current application; else, unless the one created earlier is still
    /// alive, a new desktop application.
    IKelmEngineApp* CreateApp() override;
    void Destroy() override;
    IRenderWindow* CreateRenderWindow(int width, int height) override;
};

/// The engine core's class descriptor ("KelmEngine").
class CKelmEngineClassDesc : public ClassDescriptor
{
public:
    void* Create(bool loading = false) override;
    const char* ClassName() override { return "KelmEngine"; }
    int KindNumber() override { return 2; }
    Class_ID ClassID() override { return Class_ID(0x2b903b29, 0x47e409af); }
    const char* Category() override { return "KelmEngine"; }
    void* InstanceHandle() override { return nullptr; }
    int FlagA() override { return 1; }
    int FlagB() override { return 0; }
    int FlagC() override { return 0; }
};

ClassDescriptor* KelmEngine_GetClassDesc();
/// The engine version number that plug-in versions are compared with (1).
int GetKelmEngineVersion();
IKelmEngineCore* GetCOREInterface();
/// Gives the modules' entry face (GetCoreInterface, WriteLog) the engine core
/// and the application's log; called once by RegisterEngineLayers.
void RegisterEngineCoreForModules();
} // namespace KelmEngine

namespace KelmEngineInfo
{
/// The engine's version text and numbers.
class CKelmEngineInfo
{
public:
    /// "1.7.1.0", built once on first request.
    static std::string GetVersion();
    static int GetEngineMajorVersion() { return 1; }
    static int GetEngineMinorVersion() { return 7; }
    static int GetProductMajorVersion() { return 1; }
    static int GetProductMinorVersion() { return 0; }
};
} // namespace KelmEngineInfo
