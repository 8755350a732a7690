#pragma once
// A 1280 x 720 offscreen window (SDL's offscreen driver, llvmpipe) with the
// render device the platform context makes once the renderer is registered,
// and small programs that show what reached each attribute location.
#include "OpenGLWrapper/GLProgram.h"
#include "app/IRenderDevice.h"
#include "platform/RenderContext.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "renderer/RendererLayer.h"
#include "tests/OpenGLWrapper/GLDriverLibraries.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

namespace KelmTest
{
	class RendererGLTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			setenv("SDL_VIDEODRIVER", "offscreen", 1);
			unsetenv("DISPLAY");
			m_window = new KelmEngine::RenderWindowSDL(1280, 720);
			m_window->addref();
			KelmEngine::RegisterRendererLayer();
			KelmEngine::RenderContextSDL context;
			KelmEngine::RenderConfiguration config;
			config.renderWindow = m_window;
			m_device = static_cast<KelmEngine::RenderDeviceOpenGL*>(context.CreateDevice(config));
			ASSERT_NE(m_device, nullptr);
			KeepGLDriversLoaded();
		}
		void TearDown() override
		{
			if (m_program)
				m_program->Release();
			delete m_device;
			KelmEngine::UnregisterRendererLayer();
			m_window->Release();
		}

		/** Makes the current program one whose colour is fragColour (GLSL
		* over the attributes a_position, a_color, a_color2, a_texCoord, a_normal). */
		void UseProgram(const char* fragColour)
		{
			if (m_program)
				m_program->Release();
			const std::string vs = std::string(
				"attribute vec4 a_position; attribute vec4 a_color; attribute vec4 a_color2;\n"
				"attribute vec2 a_texCoord; attribute vec3 a_normal; varying vec4 v;\n"
				"void main() { gl_Position = vec4(a_position.xyz, 1.0); v = ") + fragColour + "; }\n";
			m_program = KelmEngine::GLProgram::createWithByteArrays(vs.c_str(), "varying vec4 v; void main() { gl_FragColor = v; }\n");
			ASSERT_NE(m_program, nullptr);
			m_program->use();
		}

		/** RGB at a pixel, y from the top. */
		std::array<int, 3> Pixel(int x, int y)
		{
			unsigned char rgba[4] = {};
			m_device->ReadPixels(x, y, 1, 1, rgba);
			return {rgba[0], rgba[1], rgba[2]};
		}

		void ClearBlack()
		{
			m_device->SetClearColor(KelmEngine::Color4f(0.f, 0.f, 0.f, 1.f));
			m_device->Clear(true, true, false);
		}

		KelmEngine::RenderWindowSDL* m_window = nullptr;
		KelmEngine::RenderDeviceOpenGL* m_device = nullptr;
		KelmEngine::GLProgram* m_program = nullptr;
	};
}
