#pragma once
// What the model drawing tests share: a texture asset over a device texture the test
// owns, and the effect fixture with the world asset manager (the dynamic buffers, texture
// loading), a white 2 x 2 texture and a scene whose ambient light is full white, so that
// anything drawn stands out from a black background.
#include "EffectTestSupport.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"

#include <cmath>

namespace KelmTest
{
	/** A texture asset over a device texture that may not exist yet (null: still loading). */
	class DeviceTextureEntity : public KelmEngine::TextureEntity
	{
	public:
		explicit DeviceTextureEntity(KelmEngine::GLTexture2D* t) : KelmEngine::TextureEntity("device"), m_device(t) {}
		KelmEngine::GLTexture2D* GetTexture() override { return m_device; }

	private:
		KelmEngine::GLTexture2D* m_device;
	};

	/** A white 2 x 2 device texture (the caller releases it). */
	inline KelmEngine::GLTexture2D* MakeWhiteTexture()
	{
		auto* gl = new KelmEngine::GLTexture2D();
		const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
		gl->initWithData(white, sizeof(white), KelmEngine::PixelFormat::RGBA8888, 2, 2, KelmEngine::Size(2.f, 2.f));
		return gl;
	}

	/** Identity matrices: positions are clip coordinates on the 1280 x 720 target. */
	inline int ClipPixelX(float x) { return (int)std::lround((x + 1.f) * 0.5f * 1280.f); }
	inline int ClipPixelY(float y) { return (int)std::lround((1.f - y) * 0.5f * 720.f); }

	class ModelDrawGLTest : public EffectSceneGLTest
	{
	protected:
		void SetUp() override
		{
			EffectSceneGLTest::SetUp();
			m_world = new KelmEngine::CKelmWorldAsset();
			m_gl = MakeWhiteTexture();
			m_texture = new DeviceTextureEntity(m_gl);
			m_texture->addref();
			m_scene.currentMaterial.Ambient = KelmEngine::LinearColor(1.f, 1.f, 1.f, 1.f);
		}
		void TearDown() override
		{
			m_texture->Release();
			m_gl->Release();
			delete m_world;
			EffectSceneGLTest::TearDown();
		}

		/** The sum of the red, green and blue bytes at a clip position. */
		int Brightness(float x, float y)
		{
			const auto p = Pixel(ClipPixelX(x), ClipPixelY(y));
			return p[0] + p[1] + p[2];
		}

		KelmEngine::CKelmWorldAsset* m_world = nullptr;
		KelmEngine::GLTexture2D* m_gl = nullptr;
		DeviceTextureEntity* m_texture = nullptr;
	};
}
