/*
 * Supplies the painter tests with a paint device, textures and pixel checks on a live GL context.
 * SetUp builds an engine and a paint device that refers to it, and TearDown takes them apart
 * before the base fixture closes. Tests adjust the device's public fields, paint through m_painter
 * and then compare pixels with a small tolerance.
 */
#pragma once
// The GPU paint engine on the real render device and effect manager (SDL offscreen, llvmpipe):
// a 256 x 256 paint device at the window's top-left, a white default texture, and textures
// of given pixels.
#include "painter/PaintDevice.h"
#include "painter/PaintEngineGPU.h"
#include "painter/Painter.h"
#include "tests/renderer/EffectTestSupport.h"
#include "tests/renderer/GLCallLog.h"

#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/TextureEntity.h"
#include "renderer/SpriteRenderer.h"

#include <array>
#include <vector>

namespace KelmTest
{
	/** A texture of the given RGBA pixels, sampled nearest. */
	class PixelTexture : public KelmEngine::TextureEntity
	{
	public:
		PixelTexture(const std::vector<uint8_t>& rgba, int w, int h) : KelmEngine::TextureEntity("pixels"), m_info(w, h)
		{
			m_texture = new KelmEngine::GLTexture2D();
			m_texture->initWithData(rgba.data(), static_cast<int64_t>(rgba.size()), KelmEngine::PixelFormat::RGBA8888, w, h,
				KelmEngine::Size(static_cast<float>(w), static_cast<float>(h)));
			m_texture->setAliasTexParameters();
		}
		// Gives back the reference that came with creating the GL texture in the constructor.
		~PixelTexture() override { m_texture->Release(); }
		KelmEngine::GLTexture2D* GetTexture() override { return m_texture; }
		const TextureInfo* GetTextureInfo() override { return &m_info; }
		int GetWidth() override { return m_info.width; }
		int GetHeight() override { return m_info.height; }

	private:
		KelmEngine::GLTexture2D* m_texture;
		TextureInfo m_info;
	};

	class GPUPaintDevice : public KelmEngine::CPaintDevice
	{
	public:
		// The engine is borrowed: the fixture creates it first and deletes it itself.
		explicit GPUPaintDevice(KelmEngine::CPaintEngine* engine) : m_engine(engine) {}
		KelmEngine::CPaintEngine* paintEngine() const override { return m_engine; }
		// Metrics other than width and height are reported as 0.
		int metric(KelmEngine::PaintDeviceMetric m) const override { return (m == KelmEngine::PdmWidth || m == KelmEngine::PdmHeight) ? 256 : 0; }
		float GetUIScalingX() const override { return scale; }
		float GetUIScalingY() const override { return scale; }
		float GetViewportLeft() const override { return left; }
		float GetViewportTop() const override { return top; }
		// Open to the tests, which set them before begin(). One scale serves both axes.
		float scale = 1.f, left = 0.f, top = 0.f;

	private:
		KelmEngine::CPaintEngine* m_engine;
	};

	class PainterGLTest : public EffectSceneGLTest
	{
	protected:
		void SetUp() override
		{
			EffectSceneGLTest::SetUp();
			m_device->SetViewport(KelmEngine::KelmViewport{0, 0, 256, 256, 0.f, 1.f});
			s_white = new PixelTexture({255, 255, 255, 255}, 1, 1);
			s_white->addref();
			// The lambda captures nothing and reads a static member, so the provider does not
			// depend on a particular fixture object.
			KelmEngine::CSpriteRenderer::SetDefaultTextureProvider([](int) -> KelmEngine::TextureEntity* { return s_white; });
			m_engine = new KelmEngine::CPaintEngineGPU();
			m_paintDevice = new GPUPaintDevice(m_engine);
			ClearBlack();
		}
		void TearDown() override
		{
			// A failed ASSERT can leave a test with the painter still active. It has to end while
			// the device and the engine it uses exist.
			if (m_painter.isActive())
				m_painter.end();
			delete m_paintDevice;
			delete m_engine;
			// The provider goes first, so nobody can be handed the white texture after its
			// release.
			KelmEngine::CSpriteRenderer::SetDefaultTextureProvider(nullptr);
			s_white->Release();
			s_white = nullptr;
			// The base comes last, because the objects released above hold GL resources that need
			// its context.
			EffectSceneGLTest::TearDown();
		}

		std::array<int, 3> At(int x, int y) { return Pixel(x, y); }
		bool IsColour(int x, int y, int r, int g, int b)
		{
			const auto p = Pixel(x, y);
			// Differences up to 7 pass, which absorbs rounding in blending: half of 255 may be
			// read as 127 or 128.
			return std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8;
		}
		/** Pixels of a colour within the box [x0, x1) x [y0, y1). */
		int CountColour(int x0, int y0, int x1, int y1, int r, int g, int b)
		{
			std::vector<unsigned char> rgba(static_cast<size_t>((x1 - x0) * (y1 - y0)) * 4);
			// rows come bottom-up from GL; the device flips to rows from the top
			m_device->ReadPixels(x0, y0, x1 - x0, y1 - y0, rgba.data());
			int n = 0;
			// Steps over whole RGBA pixels and ignores the alpha byte.
			for (size_t i = 0; i < rgba.size(); i += 4)
				n += (std::abs(rgba[i] - r) < 8 && std::abs(rgba[i + 1] - g) < 8 && std::abs(rgba[i + 2] - b) < 8) ? 1 : 0;
			return n;
		}

		static inline KelmEngine::TextureEntity* s_white = nullptr;
		KelmEngine::CPaintEngineGPU* m_engine = nullptr;
		GPUPaintDevice* m_paintDevice = nullptr;
		KelmEngine::CPainter m_painter;
	};
}
