#include "app/KelmEngineCore.h"

#include "app/Globals.h"
#include "app/IRenderWindow.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineAppOSX.h"
#include "core/RefCounted.h"
#include "math/NumberCast.h"
#include "qel/runtime/QelOceEntry.h"
#include "util/Logger.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace KelmEngine
{
namespace
{
/// The application and render window the core created, remembered weakly.
struct CoreSingletons
{
    weak_ptr<IObject, CKelmEngineAppBase> app;
    weak_ptr<IObject, IRenderWindow> renderWindow;
};

CoreSingletons& Singletons()
{
    static CoreSingletons s_singletons;
    return s_singletons;
}
} // namespace

CKelmEngineCore::~CKelmEngineCore()
{
    // A thread's core going away must not tear down the main application: only
    // the main-thread owner calls DestroySingleton explicitly.
}

CKelmEngineCore* CKelmEngineCore::GetInstance()
{
    thread_local CKelmEngineCore s_core;
    return &s_core;
}

IKelmEngineCore* CKelmEngineCore::GetStaticInterface() { return GetInstance(); }

void CKelmEngineCore::DestroySingleton()
{
    CoreSingletons& s = Singletons();
    if (CKelmEngineAppBase* app = s.app.get())
    {
        s.app.reset();
        app->Release();
    }
    if (IRenderWindow* window = s.renderWindow.get())
    {
        s.renderWindow.reset();
        window->Release();
    }
}

int CKelmEngineCore::GetVersion() { return GetKelmEngineVersion(); }

bool CKelmEngineCore::ForceRender()
{
    CKelmEngineAppBase* app = CGlobals::GetApp();
    return app ? app->ForceRender() : false;
}

bool CKelmEngineCore::Sleep(float seconds)
{
    const long long ms = KelmEngine::SaturatingCast<long long>(seconds * 1000.0);
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
}

IKelmEngineApp* CKelmEngineCore::GetAppInterface() { return CGlobals::GetApp(); }

IKelmEngineApp* CKelmEngineCore::CreateApp()
{
    if (CKelmEngineAppBase* current = CGlobals::GetApp())
        return current;
    CoreSingletons& s = Singletons();
    if (s.app.get())
        return nullptr;
    CKelmEngineAppBase* app = CreateKelmEngineApp();
    s.app.reset(app);
    return app;
}

void CKelmEngineCore::Destroy() { DestroySingleton(); }

IRenderWindow* CKelmEngineCore::CreateRenderWindow(int width, int height)
{
    CoreSingletons& s = Singletons();
    if (IRenderWindow* window = s.renderWindow.get())
        return window;
    IRenderWindow* window = CreateKelmRenderWindow(width, height);
    s.renderWindow.reset(window);
    return window;
}

void* CKelmEngineClassDesc::Create(bool) { return CKelmEngineCore::GetStaticInterface(); }

ClassDescriptor* KelmEngine_GetClassDesc()
{
    static CKelmEngineClassDesc s_desc;
    return &s_desc;
}

int GetKelmEngineVersion() { return 1; }

IKelmEngineCore* GetCOREInterface() { return CKelmEngineCore::GetStaticInterface(); }

namespace
{
/// The engine core and the application's log, for the modules' entry face.
class CCoreModuleHost : public QelOceScripting::IModuleHost
{
public:
    void* GetCore() override { return CKelmEngineCore::GetInstance(); }
    void WriteLog(const char* text) override
    {
        // a module's text as it gave it: the pieces of one line stay one line (a
        // formatted message of the application would be a line of its own)
        if (text)
            CLogger::GetSingleton().AddLogStr(text);
    }
};
} // namespace

void RegisterEngineCoreForModules()
{
    static CCoreModuleHost s_host;
    QelOceScripting::SetModuleHost(&s_host);
}
} // namespace KelmEngine

namespace KelmEngineInfo
{
std::string CKelmEngineInfo::GetVersion()
{
    static const std::string s_version = [] {
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%d.%d.%d.%d", GetEngineMajorVersion(), GetEngineMinorVersion(),
                      GetProductMajorVersion(), GetProductMinorVersion());
        return std::string(buf);
    }();
    return s_version;
}
} // namespace KelmEngineInfo
