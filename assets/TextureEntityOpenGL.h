#pragma once

#include "assets/TextureEntity.h"
#include "OpenGLWrapper/KelmImage.h"

#include <string>

namespace KelmEngine
{
	class GLTexture2D;
	class ImageEntity;

	/** The texture asset the engine creates: it owns the GL textures, loads them
	 * from files, bytes or images, and makes render-target surfaces. */
	class TextureEntityOpenGL : public TextureEntity
	{
	public:
		TextureEntityOpenGL();
		explicit TextureEntityOpenGL(const std::string& key);
		explicit TextureEntityOpenGL(GLTexture2D* texture);
		~TextureEntityOpenGL() override;

		void SetInnerTexture(GLTexture2D* texture);

		int InitDeviceObjects() override;
		int RestoreDeviceObjects() override;
		int InvalidateDeviceObjects() override { return 0; }
		int DeleteDeviceObjects() override;
		int RendererRecreated() override;

		/** The device texture, loading it on first use; for a frame sequence the frame
		 * at the engine's global time. Counts the call. */
		GLTexture2D* GetTexture() override;

		int GetWidth() override;
		int GetHeight() override;
		const TextureInfo* GetTextureInfo() override;
		bool IsFlipY() override { return m_surfaceType == RenderTarget; }
		void SetSamplerStateBlocky(bool blocky) override { m_samplerBlocky = blocky ? 1 : 0; }
		bool IsSamplerStateBlocky() const override { return m_samplerBlocky == 1; }

		/** Loads one file now; none when it cannot be read or decoded. */
		GLTexture2D* CreateTextureFromFile_Serial(const std::string& filename);
		/** Decodes image file bytes and uploads them: 0, or E_FAIL_LOAD. */
		int LoadFromMemory(const char* bytes, int64_t count, int mipLevels, PixelFormat format, GLTexture2D** textureOut) override;
		bool LoadFromImage(ImageEntity* image, PixelFormat format, int mipLevels, GLTexture2D** textureOut) override;
		bool LoadFromImage(KelmImage* image, int mipLevels, PixelFormat format, GLTexture2D** textureOut) override;
		TextureEntity* LoadUint8Buffer(const unsigned char* pixels, int width, int height, int rowLength, int bytesPerPixel,
			int mipLevels = 0, int pool = 1, uint32_t colorKey = 0) override;

		/** A new static texture asset in the auto-release pool holding the pixels
		 * (1, 3 or 4 bytes a pixel); none without pixels or when the upload fails. */
		/** A new texture asset keyed by the file name, holding the texture read from it now;
		 * when the file cannot be read the asset is initialised without a texture and its
		 * state is 7. In the auto-release pool; mip levels and pool are not used. */
		static TextureEntityOpenGL* CreateTexture(const char* filename, uint32_t mipLevels = 0, int pool = 1);
		static TextureEntityOpenGL* CreateTexture(const unsigned char* pixels, int width, int height, int rowLength,
			int bytesPerPixel, int mipLevels = 0, int pool = 1, uint32_t colorKey = 0);

		void StoreFrameTexture(int frameIndex, uint32_t frameSerial, GLTexture2D* texture) override;

	private:
		/** Releases the held texture, or every frame and the frame array; loads still
		 * queued for that array then find their serial outdated. */
		void ReleaseTextures();

		GLTexture2D* m_texture = nullptr;
		GLTexture2D** m_frames = nullptr;
		int m_frameSlots = 0;
		/** Counts the frame arrays made and released. */
		uint32_t m_frameSerial = 0;
		int m_samplerBlocky = 0;
	};
} // namespace KelmEngine
