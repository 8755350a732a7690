#include "renderer/RendererLayer.h"

#include "app/RendererHooks.h"
#include "platform/RenderContext.h"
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
	}

	void RegisterRendererLayer()
	{
		RenderContextSDL::SetDeviceFactory(&MakeRenderDeviceSDL);
		RendererHooks hooks;
		hooks.renderFrameMove = []() { CVertexBufferPoolManager::GetInstance().TickCache(); };
		hooks.rendererRecreated = []() { CVertexBufferPoolManager::GetInstance().RendererRecreated(); };
		hooks.deleteDeviceObjects = []() { CVertexBufferPoolManager::GetInstance().DeleteDeviceObjects(); };
		hooks.vertexBufferPoolTotalBytes = []() { return CVertexBufferPoolManager::GetInstance().GetVertexBufferPoolTotalBytes(); };
		SetRendererHooks(hooks);
	}

	void UnregisterRendererLayer()
	{
		RenderContextSDL::SetDeviceFactory(nullptr);
		SetRendererHooks(RendererHooks());
		CVertexBufferPoolManager::GetInstance().Cleanup();
	}
}
