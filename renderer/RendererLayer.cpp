#include "renderer/RendererLayer.h"

#include "app/Globals.h"
#include "app/RendererHooks.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/RenderParamProvider.h"
#include "platform/RenderContext.h"
#include "renderer/EffectManager.h"
#include "renderer/RenderDeviceSDL.h"
#include "renderer/VertexBufferPool.h"

#include <memory>

namespace KelmEngine
{
	namespace
	{
		IRenderDevice* MakeRenderDeviceSDL(void* window, void* context, int width, int height)
		{
			// the first frames need every built-in effect: their shaders translate meanwhile
			EffectManager::TranslateBuiltinEffectsAhead();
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

		EffectManager*& RendererEffectManager()
		{
			static EffectManager* s_manager = nullptr;
			return s_manager;
		}

		/** The effect manager as the world asset manager's effect kind: its
		 * invalidating and deleting passes and renderer recreation run through
		 * it; loading and restoring come through the renderer hooks. The
		 * application's final clean-up may come after the GL context is gone,
		 * so the effects are released when the renderer layer goes, after their
		 * GL names are forgotten. */
		class CEffectManagerKind : public CAssetKindManagerOf<EffectManager>
		{
		public:
			using CAssetKindManagerOf<EffectManager>::CAssetKindManagerOf;
			void Cleanup() override {}
		};

		std::unique_ptr<CEffectManagerKind>& EffectKind()
		{
			static std::unique_ptr<CEffectManagerKind> s_kind;
			return s_kind;
		}

		EffectManager& LayerEffects() { return *RendererEffectManager(); }

		/** Parameter blocks read the effect manager's current transforms and
		 * switch its depth test ("ztest" around one object's drawing). */
		class CEffectRenderState : public IRenderStateParams
		{
		public:
			Matrix4 GetWorldTransform() override
			{
				EffectManager* m = RendererEffectManager();
				return m ? m->GetWorldTransform() : IRenderStateParams::GetWorldTransform();
			}
			Matrix4 GetViewTransform() override
			{
				EffectManager* m = RendererEffectManager();
				return m ? m->GetViewTransform() : IRenderStateParams::GetViewTransform();
			}
			Matrix4 GetProjTransform() override
			{
				EffectManager* m = RendererEffectManager();
				return m ? m->GetProjTransform() : IRenderStateParams::GetProjTransform();
			}
			bool IsZTestEnabled() override
			{
				EffectManager* m = RendererEffectManager();
				return m ? m->IsZTestEnabled() : IRenderStateParams::IsZTestEnabled();
			}
			void EnableZTest(bool bEnable, bool bForce) override
			{
				if (EffectManager* m = RendererEffectManager())
					m->EnableZTest(bEnable, bForce);
				else
					IRenderStateParams::EnableZTest(bEnable, bForce);
			}
		};

		CEffectRenderState& RenderStateParams()
		{
			static CEffectRenderState s_params;
			return s_params;
		}
	}

	void RegisterRendererLayer()
	{
		RenderContextSDL::SetDeviceFactory(&MakeRenderDeviceSDL);
		CKelmWorldAsset::SetKindManager(AssetKindSlot::VertexBufferPool, &PoolKind());
		if (!RendererEffectManager())
			RendererEffectManager() = new EffectManager();
		CGlobals::SetEffectManager(RendererEffectManager());
		EffectKind() = std::make_unique<CEffectManagerKind>(LayerEffects());
		CKelmWorldAsset::SetKindManager(AssetKindSlot::Effect, EffectKind().get());
		RendererHooks hooks;
		hooks.staticInit = &CStaticInitRes::StaticInit;
		hooks.initDeviceObjects = []() { LayerEffects().InitDeviceObjects(); };
		hooks.restoreDeviceObjects = []() { LayerEffects().RestoreDeviceObjects(); };
		hooks.loadGameEffectSet = []() { LayerEffects().SetDefaultEffectMapping(20); };
		hooks.vertexBufferPoolTotalBytes = []() { return CVertexBufferPoolManager::GetInstance().GetVertexBufferPoolTotalBytes(); };
		SetRendererHooks(hooks);
		IRenderStateParams::SetProvider(&RenderStateParams());
	}

	void UnregisterRendererLayer()
	{
		RenderContextSDL::SetDeviceFactory(nullptr);
		IRenderStateParams::SetProvider(nullptr);
		SetRendererHooks(RendererHooks());
		CKelmWorldAsset::SetKindManager(AssetKindSlot::VertexBufferPool, nullptr);
		CVertexBufferPoolManager::GetInstance().Cleanup();
		CKelmWorldAsset::SetKindManager(AssetKindSlot::Effect, nullptr);
		EffectKind().reset();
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
