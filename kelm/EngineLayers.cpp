// The layers above app, registered into the seams of the layers below them in
// the order the engine needs: kelm's main calls RegisterEngineLayers before the
// platform shell runs, and the script API reference generator calls it to bind
// exactly what kelm binds. Compiled into both programs, not into the app library.
#include "kelm/EngineLayers.h"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "scriptapi/asset/KelmScriptingAsset.h"
#include "scriptapi/audio/KelmScriptingAudio.h"
#include "scriptapi/ui/KelmWebView.h"
#include "scriptapi/ui/KelmScriptingPainter.h"
#include "scriptapi/ui/KelmScriptingUI.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "scriptapi/scene/KelmScriptingCharacter.h"
#include "app/ClassDescriptor.h"
#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineCore.h"
#include "app/KelmEngineSettings.h"
#include "assets/SpriteFontEntity.h"
#include "assets/AssetLayer.h"
#include "audio/AudioEngine2.h"
#include "blockworld/render/BlockWorldClient.h"
#include "blockworld/blocks/BlockMaterial.h"
#include "blockworld/bmax/BMaxLayer.h"
#include "blockworld/core/BlockWorldLayer.h"
#include "blockworld/core/BlockWorldManager.h"
#include "character/KelmXModelRuntime.h"
#include "character/biped/BipedObject.h"
#include "character/movie/MovieCtrler.h"
#include "character/movie/MovieLayer.h"
#include "model/gltf/GltfExportLayer.h"
#include "cad/script/QelOceScripting.h"
#include "database/DatabaseServices.h"
#include "database/attribute/DataProviderManager.h"
#include "gui/GUIBase.h"
#include "gui/GUIHeadOnDisplay.h"
#include "gui/GUIRoot.h"
#include "gui/render/GUIHighlight.h"
#include "gui/GUIRootFace.h"
#include "model/ModelFileReaders.h"
#include "painter/Painter.h"
#include "painter/PainterLayer.h"
#include "physics/PhysicsLayer.h"
#include "plugins/audio/KelmAudioEngine.h"
#include "plugins/audiolib/AlsaMessages.h"
#include "plugins/physics/PhysicsBT.h"
#include "python2lua/PythonToLua.h"
#include "renderer/RendererLayer.h"
#include "scene/IScene.h"
#include "scene/SceneLayer.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/ObjectEvents.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/SelectionManager.h"
#include "scene/light/LightManager.h"
#include "terrain/GlobalTerrain.h"
#include "terrain/tile/Terrain.h"
#include "scene/effects/OceanManager.h"

namespace
{
/// The audio manager starts the linked-in audio plug-in; scripts get KelmAudio.
void RegisterAudio()
{
    // ALSA's messages (a screenful without a sound card) become the audio library's one line
    AudioLib::AlsaMessages::Keep();
    KelmEngine::CAudioEngine2& audio = KelmEngine::CAudioEngine2::GetInstance();
    audio.SetEngineFactory(
        [] { return static_cast<KelmEngine::IKelmAudioEngine*>(KelmEngine::AudioEngine_GetClassDesc()->Create(false)); });
    // The listener follows the scene's current camera: its eye, and the up and
    // forward axes of its world transform (the inverse of its view).
    audio.SetCameraQuery([](KelmEngine::AudioCameraState& state) {
        const KelmEngine::CBaseCamera* camera = KelmEngine::IScene::GetInstance().GetCurrentCamera();
        if (camera == nullptr)
            return false;
        const KelmEngine::DVector3& eye = camera->GetEyePosition();
        const KelmEngine::Matrix4 world = camera->GetViewMatrix().inverse();
        state.eye = KelmEngine::KELMVECTOR3((float)eye.x, (float)eye.y, (float)eye.z);
        state.up = KelmEngine::KELMVECTOR3(world.m[1][0], world.m[1][1], world.m[1][2]);
        state.forward = KelmEngine::KELMVECTOR3(world.m[2][0], world.m[2][1], world.m[2][2]);
        return true;
    });
    KelmEngine::IAudioEngine::SetInstance(&audio);
    KelmScripting::RegisterAudioScriptApi();
}

/// Engine code and plug-ins reach the singletons of the scene, terrain, block world and
/// database layers through CGlobals.
void RegisterGlobalQueries()
{
    using namespace KelmEngine;
    CGlobals::ModuleQueries queries;
    queries.selectionManager = [] { return CSelectionManager::GetSingleton(); };
    queries.oceanManager = [] { return COceanManager::GetInstance(); };
    queries.lightManager = [] { return &CLightManager::GetSingleton(); };
    queries.worldInfo = [] { return &CWorldInfo::GetSingleton(); };
    queries.sceneState = []() -> SceneState* {
        CSceneObject* scene = CSceneObject::GetInstance();
        return scene ? scene->GetSceneState() : nullptr;
    };
    queries.globalTerrain = []() -> KelmTerrain::CGlobalTerrain* {
        CSceneObject* scene = CSceneObject::GetInstance();
        return scene ? dynamic_cast<KelmTerrain::CGlobalTerrain*>(&scene->GetGlobalTerrain()) : nullptr;
    };
    queries.blockMaterialManager = [] { return CBlockMaterialManager::GetRegistered(); };
    queries.dataProviderManager = [] { return CDataProviderManager::GetSingleton(); };
    CGlobals::SetModuleQueries(queries);
}

/// The terrain's block texture fields set the client block world's textures while the
/// root scene has one.
class CClientBlockWorldTextures final : public KelmTerrain::IBlockWorldTextures
{
public:
    void SetDamageTexture(const char* file) override
    {
        if (KelmEngine::BlockWorldClient* client = KelmEngine::BlockWorldClient::GetInstance())
            client->SetDamageTexture(file);
    }
    void SetSelectionTexture(const char* file) override
    {
        if (KelmEngine::BlockWorldClient* client = KelmEngine::BlockWorldClient::GetInstance())
            client->SetSelectionTexture(file);
    }
};
CClientBlockWorldTextures g_clientBlockWorldTextures;

/// Start-up maps GUI font names through the sprite fonts' alias table; shutdown destroys
/// the named block worlds and finalises the GUI highlights.
void RegisterApplicationHooks()
{
    using namespace KelmEngine;
    CKelmEngineAppBase::LayerHooks hooks;
    hooks.addFontName = [](const std::string& name, const std::string& face) { SpriteFontEntity::AddFontName(name, face); };
    hooks.cleanupBlockWorlds = [] { CBlockWorldManager::GetSingleton()->Cleanup(); };
    hooks.finalizeGUIHighlights = [] { CGUIHighlightManager::GetInstance().Finalize(); };
    CKelmEngineAppBase::SetLayerHooks(hooks);
}
} // namespace

namespace KelmEngine
{
void RegisterEngineLayers()
{
    // Modules reach the engine core and the application's log.
    KelmEngine::RegisterEngineCoreForModules();
    // Configuration store and the scripts' SQLite module.
    KelmInfoCenter::RegisterDatabaseServices();
    // The engine setting "PythonToLua" translates through it.
    KelmEngine::KelmEngineSettings::SetPythonTranslator(&KelmEngine::KelmPythonToLua);
    RegisterAudio();
    // Scripts' image files are decoded by the texture asset; the world asset
    // manager (made among the application's system modules) starts the loader.
    KelmEngine::RegisterAssetLayer();
    KelmScripting::RegisterAssetScriptApi();
    // Scripts open native web views (WebView.createWebView) from the main thread.
    KelmScripting::RegisterWebViewScriptApi();
    // The window's context draws through the OpenGL render device; the frame reaches the buffer pools.
    KelmEngine::RegisterRendererLayer();
    // 2D drawing batches with the world asset manager's default texture; scripts get KelmPainter.
    KelmEngine::RegisterPainterLayer();
    KelmScripting::RegisterUiScriptApi();
    // KelmAttributeObject:QueryUIObject hands out the control's KelmUIObject.
    KelmScripting::KelmAttributeObject::SetUIObjectPusher([](lua_State* L, KelmEngine::IAttributeFields* object) {
        luabind::detail::push(L, KelmScripting::KelmUIObject(dynamic_cast<KelmEngine::CGUIBase*>(object)));
    });
    // The GUI root is the application's GUI module and the window's input receiver; it draws
    // through the GUI viewport each frame.
    KelmEngine::RegisterGUILayer();
    // Head-on displays of scene objects draw through the GUI's painter and controls.
    KelmEngine::RegisterGUIHeadOnDisplay();
    // The attributes manager creates the scene's container and light objects by name; scripts get KelmCamera.
    KelmEngine::RegisterSceneLayer();
    KelmScripting::RegisterSceneScriptApi();
    // The root scene owns a physics world on the built-in Bullet plug-in.
    KelmEngine::RegisterPhysicsLayer(&KelmEngine::PhysicsBT_GetClassDesc);
    // A plain block world stands in for the client world: the script frame holds its lock,
    // its light thread lights its blocks; block materials join the world asset manager.
    KelmEngine::RegisterBlockWorldLayer();
    // Model assets make their animation players through the character runtime.
    KelmEngine::RegisterCharacterLayer();
    // NPC modules make movie and sequence controllers; a replayed effect key casts through the
    // character's script handle.
    KelmEngine::RegisterMovieLayer();
    KelmEngine::CMovieCtrler::SetEffectCaster([](KelmEngine::CBipedObject* biped, int id, const char* target) {
        KelmScripting::KelmCharacter(biped).CastEffect2(id, target);
    });
    // KelmX models write themselves as glTF files through the process-wide exporter.
    KelmEngine::RegisterGltfExportLayer();
    // Model assets read KelmX and X files, and write KelmX files, through the model file layer.
    KelmEngine::RegisterModelFileReaders();
    // Block-max files load as KelmX model assets and export to STL through the block-max reader.
    KelmEngine::RegisterBMaxLayer();
    // The root scene creates the global height-field terrain; scripts reach it through KelmTerrain.
    KelmTerrain::RegisterTerrainLayer();
    // the terrain's "BlockSelectionTexture" and "BlockDamageTexture" reach the client block world
    KelmTerrain::SetBlockWorldTextures(&g_clientBlockWorldTextures);
    // Terrain geometry changes empty what the global ocean cached of the terrain.
    KelmTerrain::Terrain::SetTerrainCacheCleanup([] { KelmEngine::COceanManager::GetInstance()->CleanupTerrainCache(); });
    // Engine script states can load the CAD module: QelOce.StaticInit(function() ... end).
    qeloce::InstallCadScripting();
    RegisterGlobalQueries();
    RegisterApplicationHooks();
}

void UnregisterEngineLayers()
{
    // A device reset after a failed start holds an engine the application never
    // started (so it never cleans it up): it goes before the process ends.
    KelmEngine::CAudioEngine2::GetInstance().CleanupAudioEngine();
    KelmEngine::UnregisterBMaxLayer();
    // Bone-animation providers made by scripts hold model assets until they load.
    KelmEngine::UnregisterModelFileReaders();
    KelmEngine::UnregisterMovieLayer();
    KelmEngine::UnregisterCharacterLayer();
    KelmEngine::UnregisterGltfExportLayer();
    KelmEngine::UnregisterBlockWorldLayer();
    KelmEngine::ShutdownPainterLayer();
    KelmScripting::UnregisterAssetScriptApi();
    KelmEngine::ShutdownAssetLayer();

    // The script states are gone with the application: no handle reaches the pool any more.
    KelmInfoCenter::ShutdownDatabaseServices();
    KelmEngine::UnregisterRendererLayer();
    KelmEngine::UnregisterPhysicsLayer();
}
} // namespace KelmEngine
