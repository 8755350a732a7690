/*
 * Finds the engine's top-level objects at the moment they are asked for. An accessor either
 * forwards to a class's own singleton, walks from the application to its root scene and on to that
 * scene's parts, or reads one shared block of values. Setters fill the device, effect manager and
 * module queries in that block, so their getters answer null until start-up code has run them. The
 * walks keep no copy of what they find, so a new application or scene shows up at the next call,
 * and callers should expect null at any time.
 */
#include "app/Globals.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "app/AISimulator.h"
#include "app/EventsCenter.h"
#include "app/FrameRateController.h"
#include "app/IAsyncLoader.h"
#include "app/IAudioEngine.h"
#include "app/IMoviePlatform.h"
#include "app/IRootScene.h"
#include "app/IScenePhysics.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineSettings.h"
#include "app/PluginManager.h"
#include "core/AttributesManager.h"
#include "io/FileManager.h"
#include "math/Matrix4.h"
#include "math/MatrixStackProvider.h"
#include "qel/runtime/QELRuntime.h"
#include "util/Report.h"

namespace KelmEngine
{
namespace
{
// The raw pointers are borrowed: nothing here deletes them, so whoever sets one must keep the
// object alive and set null before destroying it.
struct GlobalValues
{
    CReport report;
    // The three stacks start empty, with no identity matrix pushed, so a caller must push before
    // it reads the last element.
    std::vector<Matrix4> worldStack;
    std::vector<Matrix4> viewStack;
    std::vector<Matrix4> projectionStack;
    IRenderDevice* renderDevice = nullptr;
    EffectManager* effectManager = nullptr;
    CGlobals::ModuleQueries queries;
    bool loading = false;
};

// Being a local static, the block is built on first use, so static initialisers elsewhere can call
// the accessors in any order. C++ guards the construction against racing threads, but not later
// reads and writes of the members.
GlobalValues& Values()
{
    static GlobalValues s_values;
    return s_values;
}

/// Hands the math library the engine's world and view stacks.
class CGlobalMatrixStacks : public IMatrixStackProvider
{
public:
    // The pointer and count describe the stack at this moment; a later push may move the storage,
    // so fetch them again instead of keeping them. With two matrices count is 2 and the current
    // one is at index 1; an empty stack gives 0 and null.
    const Matrix4* GetWorldMatrixStack(size_t& count) const override
    {
        const std::vector<Matrix4>& stack = Values().worldStack;
        count = stack.size();
        return stack.empty() ? nullptr : stack.data();
    }
    const Matrix4* GetViewMatrixStack(size_t& count) const override
    {
        const std::vector<Matrix4>& stack = Values().viewStack;
        count = stack.size();
        return stack.empty() ? nullptr : stack.data();
    }
};
} // namespace

CKelmEngineAppBase* CGlobals::GetApp() { return CKelmEngineAppBase::GetInstance(); }

std::vector<Matrix4>& CGlobals::GetWorldMatrixStack() { return Values().worldStack; }
std::vector<Matrix4>& CGlobals::GetViewMatrixStack() { return Values().viewStack; }
std::vector<Matrix4>& CGlobals::GetProjectionMatrixStack() { return Values().projectionStack; }
const Matrix4& CGlobals::GetIdentityMatrix() { return Matrix4::IDENTITY; }

CAISimulator* CGlobals::GetAISim() { return CAISimulator::GetSingleton(); }

// Reads the controller's stored time without stepping it. A result of 0 can also mean that there
// is no controller.
double CGlobals::GetGameTime()
{
    CFrameRateController* game = CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME);
    return game ? game->GetTimeSec() : 0.0;
}

CFrameRateController* CGlobals::GetFrameRateController(int index) { return CFrameRateController::GetGlobal(index); }
CFileManager* CGlobals::GetFileManager() { return CFileManager::GetInstance(); }
CReport* CGlobals::GetReport() { return &Values().report; }
QEL::CQELRuntime* CGlobals::GetQELRuntime() { return QEL::CQELRuntime::GetInstance(); }

QEL::CQELNetworkLayer* CGlobals::GetNetworkLayer()
{
    CKelmEngineAppBase* app = GetApp();
    return app ? app->GetNetworkLayer() : nullptr;
}
bool CGlobals::IsLoading() { return Values().loading; }
// A plain flag, not a counter: after two calls with true, a single call with false ends the
// loading state.
void CGlobals::SetLoading(bool loading) { Values().loading = loading; }

const std::string& CGlobals::GetString(int)
{
    static const std::string s_empty;
    return s_empty;
}

const std::u16string& CGlobals::GetUTF16String(int)
{
    static const std::u16string s_empty;
    return s_empty;
}

KelmEngineSettings& CGlobals::GetSettings() { return KelmEngineSettings::GetSingleton(); }
CPluginManager* CGlobals::GetPluginManager() { return CPluginManager::GetInstance(); }
CEventsCenter* CGlobals::GetEventsCenter() { return CEventsCenter::GetInstance(); }
CAttributesManager* CGlobals::GetAttributesManager() { return &CAttributesManager::GetSingleton(); }
KelmInfoCenter::IConfigManager* CGlobals::GetICConfigManager() { return KelmInfoCenter::IConfigManager::GetInstance(); }

// The name is ignored, so all reports share one answer, which is false while there is no root
// scene.
bool CGlobals::WillGenReport(const char*)
{
    IRootScene* scene = GetScene();
    return scene != nullptr && scene->IsGenerateReport();
}

IGUIRoot* CGlobals::GetGUI()
{
    CKelmEngineAppBase* app = GetApp();
    return app ? app->GetGUIRoot() : nullptr;
}

IWorldAsset* CGlobals::GetAssetManager()
{
    CKelmEngineAppBase* app = GetApp();
    return app ? app->GetWorldAsset() : nullptr;
}

IRootScene* CGlobals::GetScene()
{
    CKelmEngineAppBase* app = GetApp();
    return app ? app->GetRootScene() : nullptr;
}

IEnvironmentSim* CGlobals::GetEnvSim()
{
    IRootScene* scene = GetScene();
    return scene ? scene->GetEnvSim() : nullptr;
}

// Three links can be absent: application, scene and physics. A null at one is carried through the
// later tests, so callers need to check just the final result.
CPhysicsWorld* CGlobals::GetPhysicsWorld()
{
    IRootScene* scene = GetScene();
    IScenePhysics* physics = scene ? scene->GetPhysics() : nullptr;
    return physics ? physics->GetPhysicsWorld() : nullptr;
}

IViewportManager* CGlobals::GetViewportManager()
{
    CKelmEngineAppBase* app = GetApp();
    return app ? app->GetViewportManager() : nullptr;
}

IAsyncLoader* CGlobals::GetAsyncLoader() { return IAsyncLoader::GetInstance(); }
IAudioEngine* CGlobals::GetAudioEngine() { return IAudioEngine::GetInstance(); }
IMoviePlatform* CGlobals::GetMoviePlatform() { return IMoviePlatform::GetInstance(); }

IRenderDevice* CGlobals::GetRenderDevice() { return Values().renderDevice; }
void CGlobals::SetRenderDevice(IRenderDevice* device) { Values().renderDevice = device; }
EffectManager* CGlobals::GetEffectManager() { return Values().effectManager; }
void CGlobals::SetEffectManager(EffectManager* manager) { Values().effectManager = manager; }

namespace
{
// T is deduced from the query's return type, so one template serves unrelated manager classes,
// which can stay forward declared. The query runs again on each call.
template <class T>
T* Query(T* (*query)())
{
    return query ? query() : nullptr;
}
} // namespace

CSelectionManager* CGlobals::GetSelectionManager() { return Query(Values().queries.selectionManager); }
COceanManager* CGlobals::GetOceanManager() { return Query(Values().queries.oceanManager); }
CLightManager* CGlobals::GetLightManager() { return Query(Values().queries.lightManager); }
CWorldInfo* CGlobals::GetWorldInfo() { return Query(Values().queries.worldInfo); }
SceneState* CGlobals::GetSceneState() { return Query(Values().queries.sceneState); }
KelmTerrain::CGlobalTerrain* CGlobals::GetGlobalTerrain() { return Query(Values().queries.globalTerrain); }
CBlockMaterialManager* CGlobals::GetBlockMaterialManager() { return Query(Values().queries.blockMaterialManager); }
CDataProviderManager* CGlobals::GetDataProviderManager() { return Query(Values().queries.dataProviderManager); }
// Replaces the whole set instead of merging. Registering a set with just lightManager filled in
// resets the other seven queries to null, so pass a complete set each time.
void CGlobals::SetModuleQueries(const ModuleQueries& queries) { Values().queries = queries; }

void CGlobals::RegisterMatrixStacks()
{
    // The provider is registered by address, so it must outlive this call; hence the static. It
    // holds no matrices itself but reads the live stacks when asked, so pushes made after
    // registration are seen.
    static CGlobalMatrixStacks s_stacks;
    IMatrixStackProvider::SetProvider(&s_stacks);
}
} // namespace KelmEngine
