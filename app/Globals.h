#pragma once
#include <string>
#include <vector>

namespace QEL
{
class CQELNetworkLayer;
class CQELRuntime;
}

namespace KelmTerrain
{
class CGlobalTerrain;
}

namespace KelmInfoCenter
{
class IConfigManager;
}

namespace KelmEngine
{
class CAISimulator;
class CFrameRateController;
class CKelmEngineAppBase;
class CPhysicsWorld;
class CPluginManager;
class CEventsCenter;
class CFileManager;
class CReport;
class CAttributesManager;
class CBlockMaterialManager;
class CDataProviderManager;
class CLightManager;
class COceanManager;
class CSelectionManager;
class CWorldInfo;
class EffectManager;
class IAsyncLoader;
class IAudioEngine;
class IEnvironmentSim;
class IGUIRoot;
class IMoviePlatform;
class IRenderDevice;
class IRootScene;
class IViewportManager;
class IWorldAsset;
class KelmEngineSettings;
class Matrix4;
class SceneState;

/// Static accessors of the engine-wide singletons. Engine code reaches the
/// top-level objects through these instead of passing them around. No locks:
/// the objects returned are main-thread objects unless their own classes say
/// otherwise.
class CGlobals
{
public:
    static CKelmEngineAppBase* GetApp();

    /// The world, view and projection matrix stacks: the last element is the current matrix.
    static std::vector<Matrix4>& GetWorldMatrixStack();
    static std::vector<Matrix4>& GetViewMatrixStack();
    static std::vector<Matrix4>& GetProjectionMatrixStack();
    static const Matrix4& GetIdentityMatrix();

    static CAISimulator* GetAISim();
    /// The game-time controller's current time in seconds.
    static double GetGameTime();
    /// 0 rendering, 1 simulation, 2 input, 3 game time; null for any other index.
    static CFrameRateController* GetFrameRateController(int index);
    static CFileManager* GetFileManager();
    static CReport* GetReport();
    /// Whether frame reports are generated: the root scene's "GenerateReport" setting.
    static bool WillGenReport(const char* name = nullptr);
    static QEL::CQELRuntime* GetQELRuntime();
    /// The application's network layer; null while there is no application or it has none.
    static QEL::CQELNetworkLayer* GetNetworkLayer();
    static bool IsLoading();
    static void SetLoading(bool loading);
    /// The one empty string, whatever the index.
    static const std::string& GetString(int index = 0);
    static const std::u16string& GetUTF16String(int index = 0);
    static KelmEngineSettings& GetSettings();
    static CPluginManager* GetPluginManager();
    static CEventsCenter* GetEventsCenter();
    static CAttributesManager* GetAttributesManager();
    /// The configuration store (a stand-in that holds nothing until the database layer registers).
    static KelmInfoCenter::IConfigManager* GetICConfigManager();

    /// The application's modules; null while there is no application or module.
    static IGUIRoot* GetGUI();
    static IWorldAsset* GetAssetManager();
    static IRootScene* GetScene();
    /// The root scene's environment simulator; null while the scene has none.
    static IEnvironmentSim* GetEnvSim();
    /// The root scene's physics world; null while the scene has none.
    static CPhysicsWorld* GetPhysicsWorld();
    static IViewportManager* GetViewportManager();
    static IAsyncLoader* GetAsyncLoader();
    static IAudioEngine* GetAudioEngine();
    /// The movie platform (screenshots and capture); null until the character layer registers it.
    static IMoviePlatform* GetMoviePlatform();

    static IRenderDevice* GetRenderDevice();
    static void SetRenderDevice(IRenderDevice* device);
    /// The effect manager of the render layer; null until the renderer registers it.
    static EffectManager* GetEffectManager();
    static void SetEffectManager(EffectManager* manager);
    static void* GetAppHWND() { return nullptr; }

    /// The singletons of the layers above this one. Each accessor answers null
    /// until the program registers its queries (ModuleQueries) at start-up.
    static CSelectionManager* GetSelectionManager();
    static COceanManager* GetOceanManager();
    static CLightManager* GetLightManager();
    static CWorldInfo* GetWorldInfo();
    /// The root scene's scene state and global terrain.
    static SceneState* GetSceneState();
    static KelmTerrain::CGlobalTerrain* GetGlobalTerrain();
    /// The world asset manager's block material manager.
    static CBlockMaterialManager* GetBlockMaterialManager();
    static CDataProviderManager* GetDataProviderManager();

    /// How the accessors above find their objects; a null query answers null.
    struct ModuleQueries
    {
        CSelectionManager* (*selectionManager)() = nullptr;
        COceanManager* (*oceanManager)() = nullptr;
        CLightManager* (*lightManager)() = nullptr;
        CWorldInfo* (*worldInfo)() = nullptr;
        SceneState* (*sceneState)() = nullptr;
        KelmTerrain::CGlobalTerrain* (*globalTerrain)() = nullptr;
        CBlockMaterialManager* (*blockMaterialManager)() = nullptr;
        CDataProviderManager* (*dataProviderManager)() = nullptr;
    };
    static void SetModuleQueries(const ModuleQueries& queries);

    /// Registers the engine's own world and view stacks with the math library.
    static void RegisterMatrixStacks();
};
} // namespace KelmEngine
