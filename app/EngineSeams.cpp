// Registration points through which later subsystems (platform shell, assets,
// GUI, viewports, audio, physics) hand their implementations to the application.
#include "app/IAsyncLoader.h"
#include "app/IAudioEngine.h"
#include "app/IGUIRoot.h"
#include "app/IMoviePlatform.h"
#include "app/IPlatformShell.h"
#include "app/IRenderContext.h"
#include "app/IRenderWindow.h"
#include "app/IScenePhysics.h"
#include "app/IViewportManager.h"
#include "app/IWorldAsset.h"

#include <atomic>

namespace KelmEngine
{
namespace
{
// Null means that nothing is registered. These are constant-initialised, so a static initialiser
// elsewhere can register early without its value being overwritten later.
IRenderWindow::Factory g_windowFactory = nullptr;
IRenderContext::Factory g_contextFactory = nullptr;
IGUIRoot::Factory g_guiFactory = nullptr;
IWorldAsset::Factory g_assetFactory = nullptr;
IViewportManager::Factory g_viewportFactory = nullptr;
// Audio, loader and shell are registered as ready objects, not factories. Only the pointer is kept
// and nothing here deletes them, so the registrant must keep them alive while they are set.
IAudioEngine* g_audio = nullptr;
IAsyncLoader* g_loader = nullptr;
IPlatformShell* g_platformShell = nullptr;
IScenePhysics::Factory g_physicsFactory = nullptr;

/// The world asset manager while the asset subsystem registers none.
class CPlainWorldAsset : public IWorldAsset
{
};
} // namespace

void IRenderWindow::SetFactory(Factory factory) { g_windowFactory = factory; }
IRenderWindow::Factory IRenderWindow::GetFactory() { return g_windowFactory; }

// Null without a factory, so the caller has to check before using the window.
IRenderWindow* CreateKelmRenderWindow(int width, int height)
{
    return g_windowFactory ? g_windowFactory(width, height) : nullptr;
}

void IRenderContext::SetFactory(Factory factory) { g_contextFactory = factory; }
IRenderContext* IRenderContext::Create() { return g_contextFactory ? g_contextFactory() : nullptr; }

void IGUIRoot::SetFactory(Factory factory) { g_guiFactory = factory; }
bool IGUIRoot::HasFactory() { return g_guiFactory != nullptr; }
IGUIRoot* IGUIRoot::Create() { return g_guiFactory ? g_guiFactory() : nullptr; }

void IWorldAsset::SetFactory(Factory factory) { g_assetFactory = factory; }
// Without a factory this still gives an object, a new plain one on each call, unlike the other
// Create functions, which give null.
IWorldAsset* IWorldAsset::Create() { return g_assetFactory ? g_assetFactory() : new CPlainWorldAsset(); }

void IViewportManager::SetFactory(Factory factory) { g_viewportFactory = factory; }
IViewportManager* IViewportManager::Create() { return g_viewportFactory ? g_viewportFactory() : nullptr; }

void IScenePhysics::SetFactory(Factory factory) { g_physicsFactory = factory; }
IScenePhysics* IScenePhysics::Create() { return g_physicsFactory ? g_physicsFactory() : nullptr; }

void IAudioEngine::SetInstance(IAudioEngine* engine) { g_audio = engine; }
IAudioEngine* IAudioEngine::GetInstance() { return g_audio; }

void IAsyncLoader::SetInstance(IAsyncLoader* loader) { g_loader = loader; }
IAsyncLoader* IAsyncLoader::GetInstance() { return g_loader; }

namespace
{
// Atomic, so one thread can set the platform while another reads it. That covers the pointer only,
// not the lifetime of the object behind it.
std::atomic<IMoviePlatform*> g_moviePlatform{nullptr};
}
void IMoviePlatform::SetInstance(IMoviePlatform* platform) { g_moviePlatform.store(platform); }
IMoviePlatform* IMoviePlatform::GetInstance() { return g_moviePlatform.load(); }

void IPlatformShell::SetInstance(IPlatformShell* shell) { g_platformShell = shell; }
IPlatformShell& IPlatformShell::GetInstance()
{
    // A stand-by shell made on the first call lets this return a reference even when none is
    // registered. A caller that keeps that reference goes on using the stand-by after SetInstance,
    // so ask again instead.
    static IPlatformShell s_none;
    return g_platformShell ? *g_platformShell : s_none;
}
} // namespace KelmEngine
