#include "app/RuntimeServices.h"

#include "app/AppScriptEntries.h"
#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineSettings.h"
#include "core/ScriptCallback.h"
#include "io/FileServices.h"
#include "io/KelmFile.h"
#include "io/watch/FileSystemWatcher.h"
#include "io/watch/ScriptBridge.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Platform.h"

#include <mutex>

namespace KelmEngine
{
namespace
{
/// What the file layer asks of the application.
class CAppFileServices : public IFileAppServices
{
public:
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

void DispatchWatcherEvents() { CFileSystemWatcherService::GetInstance()->DispatchEvents(); }
} // namespace

void RegisterRuntimeServices()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        static CAppFileServices s_fileServices;
        static CMainStateActivator s_activator;
        static CMainStateMessageBridge s_bridge;
        SetFileAppServices(&s_fileServices);
        IScriptActivator::SetActivator(&s_activator);
        SetScriptMessageBridge(&s_bridge);
        QEL::CQELRuntime::SetWatcherDispatchFunc(&DispatchWatcherEvents);
        CGlobals::RegisterMatrixStacks();
        RegisterAppScriptEntries();
    });
}
} // namespace KelmEngine
