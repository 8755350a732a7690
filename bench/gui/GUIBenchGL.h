#pragma once
// The GL set-up the GUI benchmarks draw on: a square window on SDL's offscreen driver (llvmpipe),
// the renderer's device over it with identity matrices, a solid skin texture that stands in for
// every texture and skins the controls, and a square paint device over the GPU paint engine.
// The GUI root and the object manager must be gone before it is destroyed.
#include "app/Globals.h"
#include "bench/painter/PaintBenchSupport.h"
#include "gui/GUIBase.h"
#include "gui/resource/GUIResource.h"
#include "painter/GUIElements.h"
#include "painter/PaintEngineGPU.h"
#include "bench/OffscreenGL.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "renderer/RendererLayer.h"
#include "renderer/SpriteRenderer.h"

#include <cstdlib>
#include <memory>

namespace KelmBench
{
	class GUIBenchGL
	{
	public:
		explicit GUIBenchGL(int size)
		{
			using namespace KelmEngine;
			device = KelmBench::OpenOffscreenGL(size, size, window);
			CStaticInitRes::StaticInit();
			for (auto* stack : {&CGlobals::GetWorldMatrixStack(), &CGlobals::GetViewMatrixStack(), &CGlobals::GetProjectionMatrixStack()})
				stack->assign(1, Matrix4::IDENTITY);
			skin = std::make_unique<SolidTexture>("skin", 200);
			skin->addref();
			DefaultTexture() = skin.get();
			CSpriteRenderer::SetDefaultTextureProvider([](int) -> TextureEntity* { return DefaultTexture(); });
			engine = std::make_unique<CPaintEngineGPU>();
			paintDevice = std::make_unique<SquareDevice>(engine.get(), size);
		}
		~GUIBenchGL()
		{
			using namespace KelmEngine;
			paintDevice.reset();
			engine.reset();
			CSpriteRenderer::SetDefaultTextureProvider(nullptr);
			DefaultTexture() = nullptr;
			skin.reset();
			KelmBench::CloseOffscreenGL(device, window);
		}
		/** Gives every texture element of the control's states the skin, keeping their colours. */
		void Skin(KelmEngine::CGUIBase* control) const
		{
			using namespace KelmEngine;
			CGUIResource* r = control->GetResource();
			for (GUIResourceState s : {GUIResourceState_Normal, GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Disabled})
			{
				r->SetCurrentState(s);
				for (int i = 0; i < 9; ++i)
					if (GUITextureElement* e = r->GetTextureElement(i))
					{
						const LinearColor colour = e->color;
						e->SetElement(skin.get(), nullptr, 0xffffffff);
						e->color = colour;
					}
			}
			r->SetCurrentState(GUIResourceState_Normal);
		}

		GUIBenchGL(const GUIBenchGL&) = delete;
		GUIBenchGL& operator=(const GUIBenchGL&) = delete;

		KelmEngine::RenderWindowSDL* window = nullptr;
		KelmEngine::RenderDeviceOpenGL* device = nullptr;
		std::unique_ptr<SolidTexture> skin;
		std::unique_ptr<KelmEngine::CPaintEngineGPU> engine;
		std::unique_ptr<SquareDevice> paintDevice;

	private:
		static KelmEngine::TextureEntity*& DefaultTexture()
		{
			static KelmEngine::TextureEntity* texture = nullptr;
			return texture;
		}
	};
}
