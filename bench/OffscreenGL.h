#pragma once
// The GL device that the drawing benchmarks draw on: a window of SDL's offscreen driver
// (llvmpipe) and the renderer's device over it, set as the engine's device with a viewport
// over the whole window.
#include "app/Globals.h"
#include "platform/RenderContext.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/EffectManager.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "renderer/RendererLayer.h"

#include <cstdint>
#include <cstdlib>

namespace KelmBench
{
	/** Opens the window (held by `window`) and returns the device; CloseOffscreenGL undoes it. */
	inline KelmEngine::RenderDeviceOpenGL* OpenOffscreenGL(uint32_t width, uint32_t height, KelmEngine::RenderWindowSDL*& window)
	{
		using namespace KelmEngine;
		setenv("SDL_VIDEODRIVER", "offscreen", 1);
		unsetenv("DISPLAY");
		window = new RenderWindowSDL((int)width, (int)height);
		window->addref();
		RegisterRendererLayer();
		RenderContextSDL context;
		RenderConfiguration config;
		config.renderWindow = window;
		auto* device = static_cast<RenderDeviceOpenGL*>(context.CreateDevice(config));
		CGlobals::SetRenderDevice(device);
		device->SetViewport(KelmViewport{0, 0, width, height, 0.f, 1.f});
		return device;
	}

	/** Drops the effects, unsets and deletes the device and releases the window. */
	inline void CloseOffscreenGL(KelmEngine::RenderDeviceOpenGL*& device, KelmEngine::RenderWindowSDL*& window)
	{
		using namespace KelmEngine;
		if (EffectManager* effects = CGlobals::GetEffectManager())
			effects->Cleanup();
		CGlobals::SetRenderDevice(nullptr);
		delete device;
		device = nullptr;
		UnregisterRendererLayer();
		window->Release();
		window = nullptr;
	}
}
