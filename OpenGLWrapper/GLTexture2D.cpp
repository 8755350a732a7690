/*
 * Turns pixel data into an OpenGL 2D texture, then updates, filters and binds it. Images and raw
 * buffers are both wrapped as mipmap levels and meet in initWithMipmaps, which checks them against
 * the format table, replaces an earlier texture, uploads the levels and finally records size and
 * format and attaches a program from the shared cache. Later updates and filter changes read that
 * recorded state. Each object owns one texture name and one reference to its program, and all GL
 * work needs a current context.
 */
#include "OpenGLWrapper/GLTexture2D.h"

#include "OpenGLWrapper/GLProgram.h"
#include "OpenGLWrapper/GLProgramCache.h"
#include "OpenGLWrapper/GLStateCache.h"
#include "util/Logger.h"

#include <epoxy/gl.h>

#include <cstdlib>

namespace KelmEngine
{
	PixelFormat GLTexture2D::g_defaultAlphaPixelFormat = PixelFormat::NONE;

	const GLTexture2D::PixelFormatInfoMap& GLTexture2D::getPixelFormatInfoMap()
	{
		// Marks the client format and type of compressed entries, which have neither.
		const uint32_t none = 0xFFFFFFFFu;
		// Desktop GL takes BGRA only as a client format: its texture stores RGBA.
		static const PixelFormatInfoMap s_table = {
			{PixelFormat::BGRA8888, {GL_RGBA, GL_BGRA, GL_UNSIGNED_BYTE, 32, false, true}},
			{PixelFormat::RGBA8888, {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 32, false, true}},
			{PixelFormat::RGBA4444, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 16, false, true}},
			{PixelFormat::RGB5A1, {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 16, false, true}},
			{PixelFormat::RGB565, {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 16, false, false}},
			{PixelFormat::RGB888, {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 24, false, false}},
			{PixelFormat::A8, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 8, false, false}},
			{PixelFormat::I8, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, false, false}},
			{PixelFormat::AI88, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, false, true}},
			{PixelFormat::S3TC_DXT1, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, none, none, 4, true, false}},
			{PixelFormat::S3TC_DXT3, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, none, none, 8, true, false}},
			{PixelFormat::S3TC_DXT5, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, none, none, 8, true, false}},
		};
		return s_table;
	}

	GLTexture2D::GLTexture2D() = default;

	GLTexture2D::~GLTexture2D()
	{
		if (shaderProgram)
			shaderProgram->Release();
		if (name)
			GL::deleteTexture(name);
	}

	// Rounds up to a power of two by copying the highest set bit into every lower bit and adding
	// one. 5 becomes 4, spreads to 7 and gives 8. Subtracting first keeps exact powers unchanged:
	// 8 becomes 7 and returns to 8, not 16. Inputs above 2^31 wrap to 0.
	uint32_t GLTexture2D::ccNextPOT(uint32_t x)
	{
		if (x == 0)
			return 0;
		x = x - 1;
		x |= x >> 1;
		x |= x >> 2;
		x |= x >> 4;
		x |= x >> 8;
		x |= x >> 16;
		return x + 1;
	}

	bool GLTexture2D::initWithImage(KelmImage* image)
	{
		return initWithImage(image, g_defaultAlphaPixelFormat);
	}

	bool GLTexture2D::initWithImage(KelmImage* image, PixelFormat format)
	{
		CLogger& log = CLogger::GetSingleton();
		if (!image)
		{
			log.AddLogStr("Texture2D. Can't create Texture. UIImage is nil");
			return false;
		}
		const int w = image->getWidth(), h = image->getHeight();
		const unsigned maxSize = (unsigned)KelmImage::MaxTextureSize;
		if (w > KelmImage::MaxTextureSize || h > KelmImage::MaxTextureSize)
		{
			log.WriteFormated("WARNING: Image (%u x %u) is bigger than the supported %u x %u", (unsigned)w, (unsigned)h, maxSize, maxSize);
			return false;
		}
		// NONE and AUTO both mean the image's own format, so no change of format is requested.
		if (format == PixelFormat::NONE || format == PixelFormat::AUTO)
			format = image->pixelFormat;
		// A ready-made chain is uploaded in the image's own format; a different requested format
		// only causes a warning.
		if (image->mipmapCount >= 2)
		{
			if (format != image->pixelFormat)
				log.AddLogStr("WARNING: This image has more than 1 mipmaps and we will not convert the data format");
			initWithMipmaps(image->mipmaps, image->mipmapCount, image->pixelFormat, w, h);
			return true;
		}
		unsigned char* converted = nullptr;
		int64_t convertedLen = 0;
		PixelFormat produced = KelmImage::convertDataToFormat(image->data, image->dataLen, image->pixelFormat, format, &converted, &convertedLen);
		// A level stores its length as an int, so a larger result is not passed on, as the cast
		// would cut it short.
		if (convertedLen <= INT32_MAX)
		{
			_MipmapInfo level;
			level.address = converted;
			level.len = (int)convertedLen;
			initWithMipmaps(&level, 1, produced, w, h);
		}
		// The converter's result may be the image's own buffer, which stays with the image; only a
		// separate one is freed here, after the upload has read it.
		if (converted && converted != image->data)
			free(converted);
		return true;
	}

	bool GLTexture2D::initWithData(const void* data, int64_t dataLen, PixelFormat format, int wide, int high, const Size& contentSize)
	{
		if (dataLen < 0 || dataLen > INT32_MAX)
			return false;
		_MipmapInfo level;
		// The level struct takes a non-const pointer, but the upload only reads through it.
		level.address = static_cast<unsigned char*>(const_cast<void*>(data));
		level.len = (int)dataLen;
		return initWithMipmaps(&level, 1, format, wide, high);
	}

	// All input checks come before the first GL call, so rejected input leaves an existing texture
	// and its recorded size untouched.
	bool GLTexture2D::initWithMipmaps(const _MipmapInfo* mipmaps, int mipmapsNum, PixelFormat format, int wide, int high)
	{
		CLogger& log = CLogger::GetSingleton();
		if (mipmapsNum < 1 || !mipmaps)
		{
			log.AddLogStr("WARNING: mipmap number is less than 1");
			return false;
		}
		const auto& table = getPixelFormatInfoMap();
		auto found = table.find(format);
		if (found == table.end())
		{
			log.WriteFormated("WARNING: unsupported pixelformat: %lx", (unsigned long)format);
			return false;
		}
		const PixelFormatEntry& info = found->second;
		if (wide <= 0 || high <= 0 || wide > KelmImage::MaxTextureSize || high > KelmImage::MaxTextureSize)
		{
			log.WriteFormated("WARNING: Image (%u x %u) is bigger than the supported %u x %u", (unsigned)wide, (unsigned)high,
				(unsigned)KelmImage::MaxTextureSize, (unsigned)KelmImage::MaxTextureSize);
			return false;
		}

		// A level must hold all the pixels the driver will read from it.
		if (!info.compressed)
		{
			int w = wide, h = high;
			for (int i = 0; i < mipmapsNum; ++i)
			{
				// Bits are rounded up to whole bytes per row, with no padding between rows: a 3 x
				// 2 RGB888 level needs 72 bits, or 9 bytes, per row and 18 in all. The 64-bit type
				// keeps the product from overflowing.
				const int64_t rowBytes = ((int64_t)w * info.bitsPerPixel + 7) / 8;
				if (!mipmaps[i].address || mipmaps[i].len < rowBytes * h)
				{
					log.WriteFormated("WARNING: mipmap level %d holds %d bytes, too few for %d x %d", i, mipmaps[i].len, w, h);
					return false;
				}
				// Each level halves both sides but stops at 1, so 8 x 2 is followed by 4 x 1, 2 x
				// 1 and 1 x 1. The upload loop must step the same way, or the sizes checked here
				// would not be the sizes read.
				w = w > 1 ? w / 2 : 1;
				h = h > 1 ? h / 2 : 1;
			}
		}

		// Rows are tightly packed, so the alignment must divide the row length or the driver would
		// skip bytes between rows. RGB888 at width 3 has 9-byte rows and gets 1; at width 4 it has
		// 12-byte rows and gets 4. A chain uses 1, which suits the row length of every level.
		GLint alignment = 1;
		if (mipmapsNum == 1 && !info.compressed)
		{
			const unsigned bytesPerRow = (unsigned)wide * info.bitsPerPixel / 8;
			alignment = bytesPerRow % 8 == 0 ? 8 : bytesPerRow % 4 == 0 ? 4 : bytesPerRow % 2 == 0 ? 2 : 1;
		}
		glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

		// A repeated init starts with a new texture name, so no levels of the earlier image
		// remain.
		if (name)
		{
			GL::deleteTexture(name);
			name = 0;
		}
		glGenTextures(1, &name);
		GL::bindTexture2D(name);

		// Mipmap filters are chosen only when there is more than one level; with a single level
		// they would make a larger texture incomplete for sampling.
		const GLint minFilter = mipmapsNum == 1 ? (antialiasEnabled ? GL_LINEAR : GL_NEAREST)
			: (antialiasEnabled ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, antialiasEnabled ? GL_LINEAR : GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
		// Reading the error here keeps a setup error from being taken for a failed upload of level
		// 0.
		GLenum err = glGetError();
		if (err != GL_NO_ERROR)
			log.WriteFormated("OpenGL error 0x%04X in %s %s %d\n", err, "OpenGLWrapper/GLTexture2D", "initWithMipmaps", __LINE__);

		int w = wide, h = high;
		for (int i = 0; i < mipmapsNum; ++i)
		{
			if (!info.compressed)
				glTexImage2D(GL_TEXTURE_2D, i, (GLint)info.internalFormat, w, h, 0, info.format, info.type, mipmaps[i].address);
			else if (i == 0)
				log.AddLogStr("Texture2D. WARNING. Compressed Texture found and will render as black");
			// Levels after the first are expected to be square with power-of-two sides. A width of
			// 6 rounds to 8, differs and is logged, but the upload goes on.
			if (i > 0 && (w != h || (int)ccNextPOT((uint32_t)w) != w))
				log.WriteFormated("Texture2D. WARNING. Mipmap level %u is not squared. Texture won't render correctly. width=%d != height=%d", (unsigned)i, w, h);
			err = glGetError();
			if (err != GL_NO_ERROR)
			{
				log.WriteFormated("Texture2D: Error uploading compressed texture level: %u . glError: 0x%04X", (unsigned)i, err);
				return false;
			}
			w = w > 1 ? w / 2 : 1;
			h = h > 1 ? h / 2 : 1;
		}

		// Recorded only after every level has passed its error check. updateWithData and the
		// filter setters depend on these fields.
		pixelsWide = wide;
		pixelsHigh = high;
		pixelFormat = format;
		m_hasMipmaps = mipmapsNum > 1;
		// The cache lends its pointer without a reference; setGLProgram adds the texture's own,
		// which the destructor releases.
		setGLProgram(GLProgramCache::getInstance()->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE));
		return true;
	}

	// Overwrites a rectangle of level 0 only; smaller mipmap levels keep their old pixels. The
	// data must be in the texture's recorded format, since no conversion or length check happens
	// here.
	bool GLTexture2D::updateWithData(const void* data, int offsetX, int offsetY, int width, int height)
	{
		if (!name)
			return false;
		const PixelFormatEntry& info = getPixelFormatInfoMap().at(pixelFormat);
		GL::bindTexture2D(name);
		glTexSubImage2D(GL_TEXTURE_2D, 0, offsetX, offsetY, width, height, info.format, info.type, data);
		return true;
	}

	void GLTexture2D::setTexParameters(const _TexParams& texParams)
	{
		GL::bindTexture2D(name);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, (GLint)texParams.minFilter);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)texParams.magFilter);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)texParams.wrapS);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)texParams.wrapT);
	}

	void GLTexture2D::setAntiAliasTexParameters()
	{
		if (antialiasEnabled)
			return;
		// The flag is stored even before a texture exists, so a later init picks its filters from
		// it.
		antialiasEnabled = true;
		if (!name)
			return;
		GL::bindTexture2D(name);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_hasMipmaps ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
	}

	void GLTexture2D::setAliasTexParameters()
	{
		if (!antialiasEnabled)
			return;
		antialiasEnabled = false;
		if (!name)
			return;
		GL::bindTexture2D(name);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_hasMipmaps ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
	}

	void GLTexture2D::setGLProgram(GLProgram* program)
	{
		// Adding the reference before releasing the old one keeps the program alive when the same
		// one is set again. Null just detaches the current program.
		if (program)
			program->addref();
		if (shaderProgram)
			shaderProgram->Release();
		shaderProgram = program;
	}

	// Binding without a unit goes to unit 0, and each bind leaves its unit active.
	void GLTexture2D::bind() { GL::bindTexture2D(name); }
	void GLTexture2D::bindN(uint32_t unit) { GL::bindTexture2DN(unit, name); }
	void GLTexture2D::bind(GLTexture2D* texture) { GL::bindTexture2D(getName(texture)); }
	void GLTexture2D::bindN(GLTexture2D* texture, uint32_t unit) { GL::bindTexture2DN(unit, getName(texture)); }
}
