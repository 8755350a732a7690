#pragma once

#include "assets/AssetEntity.h"
#include "OpenGLWrapper/KelmImage.h"
#include "math/Color.h"

#include <memory>
#include <string>
#include <utility>

namespace KelmEngine
{
	class CAsyncLoader;
	class IRenderDevice;
	class GLTexture2D;
	class ImageEntity;
	struct TextureLoadOptions;

	/** Extra facts an image file may carry besides its pixels. */
	struct ImageExtendInfo
	{
		float FocalLength = 0.f;
	};

	/** The texture asset: what kind of texture it is, its size and animation, and the
	 * source bytes it may hold before the device upload. */
	class TextureEntity : public AssetEntity
	{
	public:
		int GetAssetType() override { return texture; }
		/** Size of a texture; every info the texture classes create has format 3 and type 1. */
		struct TextureInfo
		{
			int width = 0;
			int height = 0;
			int infoFormat = 3;
			int infoType = 1;

			TextureInfo() = default;
			TextureInfo(int w, int h, int format = 3, int type = 1) : width(w), height(h), infoFormat(format), infoType(type) {}
			virtual ~TextureInfo() = default;

			static const TextureInfo Empty;
		};

		/** A numbered sequence of frame files; the frame count and rate come from the file name. */
		struct AnimatedTextureInfo : public TextureInfo
		{
			float framesPerSecond = 15.f;
			int frameCount = 0;
			int currentFrame = 0;
			bool autoAnimation = true;
		};

		enum SurfaceType
		{
			RenderTarget = 0,
			StaticTexture = 1,
			TextureSequence = 2,
			FlashTexture = 7,
			HTMLTexture = 8,
			SysMemoryTexture = 10,
		};

		TextureEntity();
		explicit TextureEntity(const std::string& key);
		~TextureEntity() override;

		static const char* DEFAULT_STATIC_TEXTURE;
		/** Process-wide 32-bit texture switch kept by the engine settings. */
		static bool& g_bEnable32bitsTexture;

		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		void Refresh(const char* sFilename = nullptr, bool bLazyLoad = false) override;
		int DeleteDeviceObjects() override;
		/** A static texture that reads its pixels again, from another file, forgets
		* the size it took from the old ones (as Refresh does); other kinds keep theirs. */
		void ForgetStaticTextureInfo()
		{
			if (m_surfaceType == StaticTexture)
				m_textureInfo.reset();
		}

		/** The device texture, or none. */
		virtual GLTexture2D* GetTexture() { return nullptr; }
		bool IsLoaded() override { return GetTexture() != nullptr; }

		static const int E_FAIL_LOAD = static_cast<int>(0x80000008);

		/** Decodes image file bytes and uploads them; the texture lands in textureOut
		 * (with a reference of its own) when given. 0 or E_FAIL_LOAD; this base has no
		 * device and always fails. */
		virtual int LoadFromMemory(const char* bytes, int64_t count, int mipLevels, PixelFormat format, GLTexture2D** textureOut)
		{
			return E_FAIL_LOAD;
		}
		/** Uploads the bytes an image asset holds through LoadFromMemory; false without one. */
		virtual bool LoadFromImage(ImageEntity* image, PixelFormat format, int mipLevels, GLTexture2D** textureOut);
		virtual bool LoadFromImage(KelmImage* image, int mipLevels, PixelFormat format, GLTexture2D** textureOut) { return false; }
		/** Loads the texture from the held bytes, the held image, or else the file (the
		 * local file name when none is given); the texture arrives through LoadFromMemory.
		 * The loader and device may be none. Always 0. */
		virtual int CreateTextureFromFile_Async(CAsyncLoader* loader, IRenderDevice* device, const char* filename,
			GLTexture2D** textureOut, PixelFormat format = PixelFormat::NONE, uint32_t mipLevels = 0xFFFFFFFFu,
			Color colorKey = Color(0u));
		/** CreateTextureFromFile_Async with the whole request, which may name a frame
		 * of an animated texture instead of a texture out. Always 0. */
		int LoadTextureAsync(CAsyncLoader* loader, IRenderDevice* device, const char* filename, const TextureLoadOptions& options);
		/** LoadFromMemory into what the request names: its texture out, its frame
		 * (StoreFrameTexture), or else the asset itself. Main thread. */
		int LoadFromMemoryAs(const char* bytes, int64_t count, const TextureLoadOptions& options);
		/** Takes the texture (with a reference of its own) into the frame slot when
		 * the frame array the load was asked for is still the current one; a load
		 * that outlived its array is dropped. This base has no frames. */
		virtual void StoreFrameTexture(int frameIndex, uint32_t frameSerial, GLTexture2D* texture) {}
		virtual void SetSamplerStateBlocky(bool blocky) {}
		virtual bool IsSamplerStateBlocky() const { return false; }
		/** Saving textures is not supported: saves nothing and answers 0. */
		virtual int SaveToFile(const char* filename, PixelFormat format, int width, int height, uint32_t mipLevels = 1,
			uint32_t filter = 0, Color colorKey = Color(0u))
		{
			return 0;
		}
		/** Replaces the pixels of the held device texture; this asset, or none. */
		virtual TextureEntity* LoadUint8Buffer(const unsigned char* pixels, int width, int height, int rowLength, int bytesPerPixel,
			int mipLevels = 0, int pool = 1, uint32_t colorKey = 0)
		{
			return nullptr;
		}

		/** A token that reads this texture until it is destroyed, then null. Made
		 * and read on the main thread; copies may travel through other threads. */
		std::shared_ptr<TextureEntity*> GetLivenessToken();

		/** True while an upload is in flight or the texture still has to be loaded. */
		bool IsPending();
		/** Drops the device objects and forgets the file: a static texture of no file. */
		void MakeInvalid();

		/** Frame buffers that scripts may push through "TextureFramePointer": engine
		 * code registers width x height 32-bit pixels and gets the handle to pass. */
		static int RegisterFrameBuffer(uint32_t* pixels, int width, int height);
		static void UnregisterFrameBuffer(int handle);
		/** Uploads a registered frame of this texture's size; other handles are refused. */
		void SetTextureFramePointer(int handle);
		void SetIsRGBA(bool rgba) { m_isRGBA = rgba; }

		/** Render targets count the fetches of their texture from each Begin on. */
		void ResetUseCount() { m_useCount = 0; }
		int GetUseCount() const { return m_useCount; }
		int GetSurfaceType() const { return m_surfaceType; }
		void SetSurfaceType(int type) { m_surfaceType = type; }

		// held source bytes
		void SetRawData(char* data, int size);
		char* GetRawData() const { return m_rawData; }
		int GetRawDataSize() const { return m_rawDataSize; }
		bool GiveupRawDataOwnership();

		// a held decoded image: the texture adopts the caller's reference
		void SetImage(KelmImage* image);
		KelmImage* GetImage() const { return m_image; }
		void SwapImage(TextureEntity* other) { std::swap(m_image, other->m_image); }
		/** Holds an image made of raw RGBA pixels; the input is deleted when asked. */
		bool SetRawDataForImage(const unsigned char* pixels, int size, int width, int height, int bitsPerComponent,
			bool premultiplied, bool deleteInput);
		/** Holds an image decoded from image file bytes; the input is deleted when asked. */
		bool SetRawDataForImage(const unsigned char* bytes, int size, bool deleteInput);

		// flags and info
		bool IsAsyncLoad() const { return m_asyncLoad; }
		void SetAsyncLoad(bool async) { m_asyncLoad = async; }
		void SetColorKey(uint32_t key) { m_colorKey = key; }
		uint32_t GetColorKey() const { return m_colorKey; }
		virtual const TextureInfo* GetTextureInfo() { return m_textureInfo.get(); }
		virtual void SetTextureInfo(const TextureInfo& info);
		virtual int GetWidth();
		virtual int GetHeight();
		virtual bool IsFlipY() { return false; }

		// animated textures: no effect unless the surface type is a frame sequence
		AnimatedTextureInfo* GetAnimatedTextureInfo();
		void SetTextureFPS(float fps);
		void EnableTextureAutoAnimation(bool enable);
		void SetCurrentFrameNumber(int frame);
		int GetCurrentFrameNumber();
		int GetFrameCount();

		/** 24 for dds, 13 for png, 2 for jpg, 17 for tga by the last three characters; else -1. */
		static int GetFormatByFileName(const std::string& filename);

		/** Reads an image file into RGBA8888 pixels the caller frees with delete[].
		 * Only negative formats are served; the buffer arguments are not used. */
		static bool LoadImageOfFormat(const std::string& filename, char* buffer, int bufferSize, int* width, int* height,
			unsigned char** pixels, int* bytesPerPixel = nullptr, int format = -1);
		/** The same with the image's extended facts; no decoder here reads them, so
		 * it always answers false and decodes nothing. */
		static bool LoadImageOfFormatEx(const std::string& filename, char* buffer, int bufferSize, int* width, int* height,
			unsigned char** pixels, int* bytesPerPixel = nullptr, int format = -1, ImageExtendInfo* info = nullptr)
		{
			return false;
		}
		/** Decoding from a caller's buffer is not offered: does nothing. */
		static void LoadImage(char* buffer, int size, int& width, int& height, unsigned char** pixels, bool alpha) {}

		/** A new texture asset keyed by the file name holding the texture loaded from
		 * it now (see TextureEntityOpenGL::CreateTexture); in the auto-release pool. */
		static TextureEntity* CreateTexture(const char* filename, uint32_t mipLevels = 0, int pool = 1);
		/** A new keyless texture asset of 1, 3 or 4 byte pixels; none without pixels or on a failed upload. */
		static TextureEntity* CreateTexture(const unsigned char* pixels, int width, int height, int rowLength,
			int bytesPerPixel, uint32_t mipLevels = 0, int pool = 1, uint32_t colorKey = 0);

	protected:
		static int SetIsRGBA_s(TextureEntity* cls, bool value) { cls->SetIsRGBA(value); return 0; }
		static int SetTextureFramePointer_s(TextureEntity* cls, int value) { cls->SetTextureFramePointer(value); return 0; }

		int m_surfaceType = StaticTexture;
		std::unique_ptr<TextureInfo> m_textureInfo;
		char* m_rawData = nullptr;
		int m_rawDataSize = 0;
		KelmImage* m_image = nullptr;
		int m_useCount = 0;
		uint32_t m_colorKey = 0;
		bool m_asyncLoad = true;
		bool m_isRGBA = false;
		std::shared_ptr<TextureEntity*> m_livenessToken;
	};
} // namespace KelmEngine
