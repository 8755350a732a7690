#include "renderer/RendererLayer.h"

#include "app/Globals.h"
#include "app/RendererHooks.h"
#include "platform/RenderContext.h"
#include "renderer/EffectManager.h"
#include "renderer/RenderDeviceSDL.h"
#include "renderer/VertexBufferPool.h"

namespace KelmEngine
{
	namespace
	{
		IRenderDevice* MakeRenderDeviceSDL(void* window, void* context, int width, int height)
		{
			return new RenderDeviceSDL(window, context, width, height);
		}

		EffectManager*& RendererEffectManager()
		{
			static EffectManager* s_manager = nullptr;
			return s_manager;
		}

		EffectManager& LayerEffects() { return *RendererEffectManager(); }
	}

	void RegisterRendererLayer()
	{
		RenderContextSDL::SetDeviceFactory(&MakeRenderDeviceSDL);
		if (!RendererEffectManager())
			RendererEffectManager() = new EffectManager();
		CGlobals::SetEffectManager(RendererEffectManager());
		RendererHooks hooks;
		hooks.renderFrameMove = []() { CVertexBufferPoolManager::GetInstance().TickCache(); };
		hooks.rendererRecreated = []() {
			CVertexBufferPoolManager::GetInstance().RendererRecreated();
			LayerEffects().RendererRecreated();
		};
		hooks.deleteDeviceObjects = []() {
			CVertexBufferPoolManager::GetInstance().DeleteDeviceObjects();
			LayerEffects().DeleteDeviceObjects();
		};
		hooks.staticInit = &CStaticInitRes::StaticInit;
		hooks.initDeviceObjects = []() { LayerEffects().InitDeviceObjects(); };
		hooks.restoreDeviceObjects = []() { LayerEffects().RestoreDeviceObjects(); };
		hooks.invalidateDeviceObjects = []() { LayerEffects().InvalidateDeviceObjects(); };
		hooks.loadGameEffectSet = []() { LayerEffects().SetDefaultEffectMapping(20); };
		hooks.vertexBufferPoolTotalBytes = []() { return CVertexBufferPoolManager::GetInstance().GetVertexBufferPoolTotalBytes(); };
		SetRendererHooks(hooks);
	}

	void UnregisterRendererLayer()
	{
		RenderContextSDL::SetDeviceFactory(nullptr);
		SetRendererHooks(RendererHooks());
		CVertexBufferPoolManager::GetInstance().Cleanup();
		if (EffectManager* manager = RendererEffectManager())
		{
			CGlobals::SetEffectManager(nullptr);
			RendererEffectManager() = nullptr;
			// The GL context went with the render device: forget the programs' names.
			manager->RendererRecreated();
			manager->Cleanup();
			manager->Release();
		}
	}
}
