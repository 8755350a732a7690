/*
 * Gives the benchmarks something to draw with and something to draw on, without asset files. The
 * texture fills its pixels in its constructor and then hands out pointers to its own members, so
 * those pointers last only as long as it does. The device borrows its engine pointer and must not
 * be used once the engine is gone.
 */
#pragma once
// Stand-ins the painter and GUI benchmarks draw with: a solid 64x64 texture and a square paint
// device of a given size over a paint engine.
#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/TextureEntity.h"
#include "painter/PaintDevice.h"

#include <vector>

namespace KelmBench
{
	class SolidTexture : public KelmEngine::TextureEntity
	{
	public:
		SolidTexture(const char* name, unsigned char shade) : KelmEngine::TextureEntity(name), m_info(64, 64)
		{
			// One value fills all four channels, alpha included: shade 60 gives 16384 bytes of 60,
			// a partly transparent grey.
			std::vector<unsigned char> pixels(64 * 64 * 4, shade);
			m_texture.initWithData(pixels.data(), (int64_t)pixels.size(), KelmEngine::PixelFormat::RGBA8888, 64, 64,
				KelmEngine::Size(64, 64));
		}
		KelmEngine::GLTexture2D* GetTexture() override { return &m_texture; }
		const KelmEngine::TextureEntity::TextureInfo* GetTextureInfo() override { return &m_info; }
		int GetWidth() override { return 64; }
		int GetHeight() override { return 64; }

	private:
		KelmEngine::GLTexture2D m_texture;
		KelmEngine::TextureEntity::TextureInfo m_info;
	};

	class SquareDevice : public KelmEngine::CPaintDevice
	{
	public:
		SquareDevice(KelmEngine::CPaintEngine* engine, int size) : m_engine(engine), m_size(size) {}
		KelmEngine::CPaintEngine* paintEngine() const override { return m_engine; }
		// Metrics other than width and height read as 0.
		int metric(KelmEngine::PaintDeviceMetric m) const override { return (m == KelmEngine::PdmWidth || m == KelmEngine::PdmHeight) ? m_size : 0; }

	private:
		KelmEngine::CPaintEngine* m_engine;
		int m_size;
	};
}
