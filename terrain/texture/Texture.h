#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	class TextureEntity;
	class GLTexture2D;
}

namespace KelmTerrain
{
	/** An image of the terrain: pixels kept in memory for editing (masks, base textures) and,
	* for drawing, a texture asset made from them or from a file, or given from outside
	* (detail textures of a texture set). Holds one reference on its asset. */
	class Texture
	{
	public:
		/** flag bits */
		enum
		{
			FLAG_COMPRESSED = 1,
			FLAG_CLAMPED = 2,
			FLAG_KEEP_PIXELS = 4,
			FLAG_WRAPS_ASSET = 8,
		};

		/** format numbers kept with textures; 0 until set */
		static int m_DefaultTextureFormat;
		static int m_AlphaTextureFormat;
		static int m_RgbaTextureFormat;
		static int m_CompressedTextureFormat;
		static void SetDefaultTextureFormat(int f) { m_DefaultTextureFormat = f; }
		static void SetAlphaTextureFormat(int f) { m_AlphaTextureFormat = f; }
		static void SetRgbaTextureFormat(int f) { m_RgbaTextureFormat = f; }
		static void SetCompressedTextureFormat(int f) { m_CompressedTextureFormat = f; }

		/** copies height rows of width pixels (4 bytes with alpha, else 3) from rows rowLength pixels apart */
		Texture(const unsigned char* pixels, int width, int height, int rowLength, int borderSize, bool clamped, bool compressed, bool alpha);
		/** the same with the given bytes per pixel and format */
		Texture(const unsigned char* pixels, int width, int height, int rowLength, int borderSize, bool clamped, bool compressed, int bytesPerPixel, int format);
		/** wraps an asset given from outside (one reference held) */
		explicit Texture(KelmEngine::TextureEntity* asset);
		Texture();
		~Texture();
		Texture(const Texture&) = delete;
		Texture& operator=(const Texture&) = delete;

		/** the device texture, creating the asset from the pixels or the file name first */
		KelmEngine::GLTexture2D* UploadTexture();
		KelmEngine::GLTexture2D* GetDevicePointer() const;
		bool IsBound() const { return m_pAsset != nullptr; }
		/** releases and forgets an asset made from the pixels or the file name, so that the next
		* upload makes it again; a wrapped asset, which nothing could make again, is kept: its
		* device objects follow the asset manager's own device passes */
		void UnloadTexture();
		/** only for a texture that wraps an asset: takes the new one; whether it wraps assets */
		bool SetTextureEntity(KelmEngine::TextureEntity* asset);
		/** pixels per row of the source image the texture was cut from */
		int GetRowLength() const { return m_nRowLength; }
		KelmEngine::TextureEntity* GetTextureEntity() const { return (m_flags & FLAG_WRAPS_ASSET) ? m_pAsset : nullptr; }
		bool IsEqual(const KelmEngine::TextureEntity* asset) const { return (m_flags & FLAG_WRAPS_ASSET) && m_pAsset == asset; }

		void SetBufferPersistent(bool b);
		void FlipHorizontal();
		void FlipVertical();
		/** resamples a square image to w x w by nearest pixel; nothing for w < 1 or the same width */
		void SetWidth(int w);

		/** null when the texture holds no pixels */
		uint8_t* GetBuffer() { return m_pixels.empty() ? nullptr : m_pixels.data(); }
		const uint8_t* GetBuffer() const { return m_pixels.empty() ? nullptr : m_pixels.data(); }
		int GetWidth() const { return m_nWidth; }
		int GetHeight() const { return m_nHeight; }
		int GetBytesPerPixel() const { return m_nBytesPerPixel; }
		int GetBitsPerPixel() const { return 8 * m_nBytesPerPixel; }
		int GetSharedIndex() const { return m_nSharedIndex; }
		void SetSharedIndex(int i) { m_nSharedIndex = i; }
		int GetBorderSize() const { return m_nBorderSize; }
		bool IsClamped() const { return (m_flags & FLAG_CLAMPED) != 0; }
		bool UseCompression() const { return (m_flags & FLAG_COMPRESSED) != 0; }
		int GetFormat() const { return m_nFormat; }
		const char* GetFilename() const { return m_fileName.empty() ? nullptr : m_fileName.c_str(); }
		void SetFilename(const char* name) { m_fileName = name != nullptr ? name : ""; }

	private:
		void CopyPixels(const unsigned char* pixels, int rowLength);
		/** releases and forgets the asset, wrapped or not */
		void ReleaseAsset();

		std::vector<uint8_t> m_pixels;
		int32_t m_nWidth = 0;
		int32_t m_nHeight = 0;
		int32_t m_nRowLength = 0;
		int32_t m_nBorderSize = 0;
		uint8_t m_flags = 0;
		KelmEngine::TextureEntity* m_pAsset = nullptr;
		int32_t m_nSharedIndex = 0;
		std::string m_fileName;
		int32_t m_nBytesPerPixel = 0;
		int32_t m_nFormat = 0;
	};
}
