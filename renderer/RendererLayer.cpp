#include "renderer/RendererLayer.h"

#include "app/RendererHooks.h"
#include "assets/world/KelmWorldAsset.h"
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

		/** The buffer pools as a kind of the world asset manager: device passes
		 * and clean-up through it, trimmed once per rendered frame. */
		class CVertexBufferPoolKind : public CAssetKindManagerOf<CVertexBufferPoolManager>
		{
		public:
			CVertexBufferPoolKind() : CAssetKindManagerOf<CVertexBufferPoolManager>(CVertexBufferPoolManager::GetInstance()) {}
			void RenderFrameMove() override { GetManager().TickCache(); }
		};

		CVertexBufferPoolKind& PoolKind()
		{
			static CVertexBufferPoolKind s_kind;
			return s_kind;
		}
	}

	void RegisterRendererLayer()
	{
		RenderContextSDL::SetDeviceFactory(&MakeRenderDeviceSDL);
		CKelmWorldAsset::SetKindManager(AssetKindSlot::VertexBufferPool, &PoolKind());
		RendererHooks hooks;
		hooks.vertexBufferPoolTotalBytes = []() { return CVertexBufferPoolManager::GetInstance().GetVertexBufferPoolTotalBytes(); };
		SetRendererHooks(hooks);
	}

	void UnregisterRendererLayer()
	{
		RenderContextSDL::SetDeviceFactory(nullptr);
		SetRendererHooks(RendererHooks());
		CKelmWorldAsset::SetKindManager(AssetKindSlot::VertexBufferPool, nullptr);
		CVertexBufferPoolManager::GetInstance().Cleanup();
	}
}
