#pragma once

#include "OpenGLWrapper/CCTypes.h"
#include "OpenGLWrapper/KelmImage.h"
#include "core/RefCounted.h"

#include <cstdint>
#include <map>

namespace KelmEngine
{
	class GLProgram;

	/** One OpenGL 2D texture: made from a decoded image, mipmap levels or raw
	* pixels of a format in its table, updated by rectangles, filtered smooth or
	* nearest, and bound through the GL state cache. Owns its GL name. Main
	* thread (the context's owner) only. */
	class GLTexture2D : public CRefCountedOne
	{
	public:
		struct PixelFormatEntry
		{
			uint32_t internalFormat;
			uint32_t format;
			uint32_t type;
			int bitsPerPixel;
			bool compressed;
			bool hasAlpha;
		};
		typedef std::map<PixelFormat, const PixelFormatEntry> PixelFormatInfoMap;

		struct _TexParams
		{
			uint32_t minFilter;
			uint32_t magFilter;
			uint32_t wrapS;
			uint32_t wrapT;
		};

		/** The format the one-argument initWithImage asks for: the image's own. */
		static PixelFormat g_defaultAlphaPixelFormat;

		GLTexture2D();
		~GLTexture2D() override;
		GLTexture2D(const GLTexture2D&) = delete;
		GLTexture2D& operator=(const GLTexture2D&) = delete;

		bool initWithImage(KelmImage* image);
		/** Uploads an image, converted to format first unless NONE or AUTO. True
		* whenever an upload was tried; a failed upload leaves getPixelsWide at 0. */
		bool initWithImage(KelmImage* image, PixelFormat format);
		bool initWithMipmaps(const _MipmapInfo* mipmaps, int mipmapsNum, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh);
		bool initWithData(const void* data, int64_t dataLen, PixelFormat pixelFormat, int pixelsWide, int pixelsHigh, const Size& contentSize);

		/** Replaces a rectangle of level 0 with pixels of the texture's own format. */
		bool updateWithData(const void* data, int offsetX, int offsetY, int width, int height);
		void setTexParameters(const _TexParams& texParams);
		void setAntiAliasTexParameters();
		void setAliasTexParameters();
		void setGLProgram(GLProgram* program);
		GLProgram* getGLProgram() const { return shaderProgram; }

		void bind();
		void bindN(uint32_t unit);
		static void bind(GLTexture2D* texture);
		static void bindN(GLTexture2D* texture, uint32_t unit);

		uint32_t getName() const { return name; }
		static uint32_t getName(GLTexture2D* texture) { return texture ? texture->name : 0; }
		int getPixelsWide() const { return pixelsWide; }
		int getPixelsHigh() const { return pixelsHigh; }
		PixelFormat getPixelFormat() const { return pixelFormat; }
		bool hasMipmaps() const { return m_hasMipmaps; }
		bool isAntialiasEnabled() const { return antialiasEnabled; }

		/** The GL context was recreated: forget the name without deleting it. */
		void RendererRecreated() { name = 0; }

		static uint32_t ccNextPOT(uint32_t x);
		static const PixelFormatInfoMap& getPixelFormatInfoMap();

	private:
		PixelFormat pixelFormat = PixelFormat::NONE;
		int pixelsWide = 0;
		int pixelsHigh = 0;
		uint32_t name = 0;
		bool m_hasMipmaps = false;
		GLProgram* shaderProgram = nullptr;
		bool antialiasEnabled = true;
	};
}
