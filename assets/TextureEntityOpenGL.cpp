/*
 * Turns files, encoded image bytes or raw pixels into GL textures and holds them for one asset, as
 * a single texture or as an array of frames. GetTexture drives the lazy path: it calls
 * InitDeviceObjects for assets with a file and RestoreDeviceObjects for render targets, and
 * m_bIsInitialized keeps either from running twice. A blocking file load runs from
 * CreateTextureFromFile_Serial through LoadFromMemory and both LoadFromImage overloads, and the
 * last of them hands the texture out or stores it in the asset. Queued frame loads come back
 * through StoreFrameTexture, which compares serials to drop late ones. References are counted by
 * hand, so each holder takes and releases its own.
 */
#include "assets/TextureEntityOpenGL.h"

#include "OpenGLWrapper/GLStateCache.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/ImageEntity.h"
#include "assets/loader/TextureLoader.h"
#include "core/GlobalTime.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <epoxy/gl.h>

#include <cstring>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		// n & (n - 1) clears the lowest set bit, so only a power of two gives zero: 64 & 63 is 0,
		// while 96 & 95 is 64. Zero and negative numbers are ruled out first.
		bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

		/** Whether the driver takes A8 textures: undecided until the first upload tells. */
		enum class A8Support { Undecided, Supported, Unsupported };

		/** Uploads width x height pixels of 1, 3 (packed RGB888) or 4 bytes into the
		 * texture; one-byte pixels become (0, 0, 0, b) where A8 is refused. */
		bool UploadPixels(GLTexture2D* texture, const unsigned char* pixels, int width, int height, int bytesPerPixel, A8Support& a8)
		{
			// Checked before the casts below, which would turn a negative side into a huge count.
			if (width <= 0 || height <= 0)
				return false;
			const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
			const Size size(static_cast<float>(width), static_cast<float>(height));
			switch (bytesPerPixel)
			{
			case 1:
			{
				// The first attempt settles the verdict for this counter. Once it is Unsupported,
				// A8 is not tried again; a failure after Supported falls back to RGBA for that
				// upload alone.
				if (a8 != A8Support::Unsupported)
				{
					const bool ok = texture->initWithData(pixels, static_cast<int64_t>(count), PixelFormat::A8, width, height, size);
					if (a8 == A8Support::Undecided)
						a8 = ok ? A8Support::Supported : A8Support::Unsupported;
					if (ok)
						return true;
				}
				// The byte goes into alpha and the colour stays zero: a pixel of 200 becomes (0,
				// 0, 0, 200), four times the memory of A8.
				std::vector<unsigned char> rgba(count * 4, 0);
				for (size_t i = 0; i < count; ++i)
					rgba[i * 4 + 3] = pixels[i];
				return texture->initWithData(rgba.data(), static_cast<int64_t>(rgba.size()), PixelFormat::RGBA8888, width, height, size);
			}
			case 3:
				// Rows are taken as packed without padding: a 2 x 2 image is read as 12 bytes.
				return texture->initWithData(pixels, static_cast<int64_t>(count * 3), PixelFormat::RGB888, width, height, size);
			case 4:
				return texture->initWithData(pixels, static_cast<int64_t>(count * 4), PixelFormat::RGBA8888, width, height, size);
			default:
				return false;
			}
		}

		// The verdict for new textures is kept apart from the one for replacing the pixels of a
		// texture in use, so a refusal in one path leaves the other undecided.
		A8Support g_createA8 = A8Support::Undecided;
		A8Support g_bufferA8 = A8Support::Undecided;
	} // namespace

	TextureEntityOpenGL::TextureEntityOpenGL() = default;

	TextureEntityOpenGL::TextureEntityOpenGL(const std::string& key) : TextureEntity(key) {}

	// Takes a reference besides the caller's and counts as initialised at once, so GetTexture does
	// not go looking for a file.
	TextureEntityOpenGL::TextureEntityOpenGL(GLTexture2D* texture)
	{
		SetInnerTexture(texture);
	}

	TextureEntityOpenGL::~TextureEntityOpenGL()
	{
		ReleaseTextures();
	}

	// The serial is raised even when no frames were held, so a load queued before this call cannot
	// match an array made after it.
	void TextureEntityOpenGL::ReleaseTextures()
	{
		if (m_texture != nullptr)
		{
			m_texture->Release();
			m_texture = nullptr;
		}
		for (int i = 0; i < m_frameSlots; ++i)
		{
			if (m_frames[i] != nullptr)
				m_frames[i]->Release();
		}
		delete[] m_frames;
		m_frames = nullptr;
		m_frameSlots = 0;
		++m_frameSerial;
	}

	// If a load was queued with serial 4 and the frames were released since, m_frameSerial is at
	// least 5 and the texture is ignored. The caller keeps its own reference either way.
	void TextureEntityOpenGL::StoreFrameTexture(int frameIndex, uint32_t frameSerial, GLTexture2D* texture)
	{
		if (texture == nullptr || frameSerial != m_frameSerial || m_frames == nullptr || frameIndex < 0 || frameIndex >= m_frameSlots)
			return;
		// Taken before the old frame is released: if the slot already holds this same texture,
		// releasing first could destroy it.
		texture->addref();
		if (m_frames[frameIndex] != nullptr)
			m_frames[frameIndex]->Release();
		m_frames[frameIndex] = texture;
	}

	// Other surface types ignore the call. Null is accepted: it clears the texture and still marks
	// the asset initialised, so a failed load is not repeated at each GetTexture.
	void TextureEntityOpenGL::SetInnerTexture(GLTexture2D* texture)
	{
		if (m_surfaceType != StaticTexture)
			return;
		if (texture != nullptr)
			texture->addref();
		if (m_texture != nullptr)
			m_texture->Release();
		m_texture = texture;
		m_bIsInitialized = true;
	}

	int TextureEntityOpenGL::InitDeviceObjects()
	{
		if (m_bIsInitialized || m_surfaceType == RenderTarget || m_surfaceType == SysMemoryTexture)
			return 0;
		// While an upload is locked (a frame of an earlier load in flight) nothing is asked for
		// and the asset stays uninitialised: the first use after the upload loads it. Marked
		// initialised here, an unload or refresh meanwhile would leave it without texture for
		// good, since the frames of the earlier load no longer fit the new frame array.
		if (IsLocked())
			return 0;
		// Set before the name is looked at, so an asset without a file is not examined again at
		// each use.
		m_bIsInitialized = true;
		const std::string name = GetLocalFileName();
		if (name.empty())
			return 0;
		if (m_surfaceType == StaticTexture)
		{
			if (m_texture != nullptr)
			{
				m_texture->Release();
				m_texture = nullptr;
			}
			// Without a name the base loads the local file, and without a texture out the result
			// reaches this asset through SetInnerTexture.
			if (m_asyncLoad)
				CreateTextureFromFile_Async(nullptr, nullptr, nullptr, nullptr);
			else
				SetInnerTexture(CreateTextureFromFile_Serial(name));
			return 0;
		}
		if (m_surfaceType == TextureSequence)
		{
			// The frame number is the three characters before a dot and a three-letter extension.
			// In "walk_a001.png" n is 13 and the digits sit at 6, 7 and 8.
			const int count = GetFrameCount();
			const size_t n = name.size();
			if (n < 9 || count <= 0)
				return 0;
			// Must come before the loads are queued: it raises m_frameSerial, and the requests
			// below have to carry the new value. The array starts out with null slots.
			ReleaseTextures();
			m_frames = new GLTexture2D*[static_cast<size_t>(count)]();
			m_frameSlots = count;
			for (int i = 1; i <= count; ++i)
			{
				std::string frameName = name;
				// Frame 12 gives '0', '1' and '2'. File numbers start at 001 while the slots start
				// at 0, hence the i - 1 below.
				frameName[n - 7] = static_cast<char>('0' + i / 100);
				frameName[n - 6] = static_cast<char>('0' + i / 10 % 10);
				frameName[n - 5] = static_cast<char>('0' + i % 10);
				if (m_asyncLoad)
				{
					TextureLoadOptions options;
					options.frameIndex = i - 1;
					options.frameSerial = m_frameSerial;
					LoadTextureAsync(nullptr, nullptr, frameName.c_str(), options);
				}
				else if ((m_frames[i - 1] = CreateTextureFromFile_Serial(frameName)) != nullptr)
				{
					// The serial load leaves its result to the auto-release pool, so the slot
					// needs a reference of its own to outlive the frame.
					m_frames[i - 1]->addref();
				}
			}
			return 0;
		}
		CLogger::GetSingleton().WriteFormated("warn: unsupported texture file format\n");
		return 0;
	}

	// Render targets have no file, so their texture is made here, 256 x 256 unless the info gives
	// both sides.
	int TextureEntityOpenGL::RestoreDeviceObjects()
	{
		if (m_bIsInitialized || m_surfaceType != RenderTarget)
			return 0;
		m_bIsInitialized = true;
		int width = 256;
		int height = 256;
		if (m_textureInfo && m_textureInfo->width != 0 && m_textureInfo->height != 0)
		{
			width = m_textureInfo->width;
			height = m_textureInfo->height;
		}
		if (m_texture != nullptr)
			m_texture->Release();
		m_texture = new GLTexture2D();
		// Gives the surface defined contents, transparent black, before anything is drawn; at 256
		// x 256 that is 262144 bytes.
		const std::vector<unsigned char> zeros(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
		m_texture->initWithData(zeros.data(), static_cast<int64_t>(zeros.size()), PixelFormat::RGBA8888, width, height,
			Size(static_cast<float>(width), static_cast<float>(height)));
		// glTexParameteri changes whichever texture is bound, so the bind has to come first. Each
		// axis gets its own wrap mode: 256 x 100 repeats across and clamps down.
		GL::bindTexture2DN(0, m_texture->getName());
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, IsPowerOfTwo(width) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
		glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, IsPowerOfTwo(height) ? GL_REPEAT : GL_CLAMP_TO_EDGE);
		return 0;
	}

	// With the flag cleared, the next GetTexture builds the texture or frames again.
	int TextureEntityOpenGL::DeleteDeviceObjects()
	{
		m_bIsInitialized = false;
		ReleaseTextures();
		return 0;
	}

	// Keeps the texture objects and lets each react to the new renderer. The cleared flag makes
	// the next GetTexture load file assets again; an asset without a file keeps the object it has.
	int TextureEntityOpenGL::RendererRecreated()
	{
		m_bIsInitialized = false;
		if (m_texture != nullptr)
			m_texture->RendererRecreated();
		for (int i = 0; i < m_frameSlots; ++i)
		{
			if (m_frames[i] != nullptr)
				m_frames[i]->RendererRecreated();
		}
		return 0;
	}

	// The use count rises even when the answer is null. Null comes back while an upload locks the
	// asset and while an asynchronous load has not arrived.
	GLTexture2D* TextureEntityOpenGL::GetTexture()
	{
		++m_useCount;
		if (IsLocked())
			return nullptr;
		// Both are called because each returns at once for the surface types it does not serve.
		if (!m_bIsInitialized)
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
		if (m_surfaceType != TextureSequence)
			return m_texture;
		AnimatedTextureInfo* info = GetAnimatedTextureInfo();
		// The frame count comes from the info and the slots from the array made at load time, so
		// the two are compared before indexing.
		if (info == nullptr || m_frames == nullptr || info->frameCount <= 0 || info->frameCount > m_frameSlots)
			return nullptr;
		if (info->currentFrame < 0 || info->currentFrame >= info->frameCount)
			return nullptr;
		if (info->autoAnimation)
		{
			const float fps = info->framesPerSecond;
			const float t = static_cast<float>(globalTime);
			// The frame follows from the time alone, so skipped draws do not slow the animation.
			// With 4 frames and globalTime 1000, 15 fps gives 15 % 4 = 3, and -15 fps counts from
			// the end: 4 - 1 - 3 = 0.
			if (fps >= 0.f)
				info->currentFrame = static_cast<int>(fps * t / 1000.f) % info->frameCount;
			else
				info->currentFrame = info->frameCount - 1 - static_cast<int>(fps * -t / 1000.f) % info->frameCount;
		}
		return m_frames[info->currentFrame];
	}

	// Creates no texture: with none held, the pixels are ignored and the asset is still returned.
	// Null comes back only for null pixels.
	TextureEntity* TextureEntityOpenGL::LoadUint8Buffer(const unsigned char* pixels, int width, int height, int /*rowLength*/,
		int bytesPerPixel, int /*mipLevels*/, int /*pool*/, uint32_t /*colorKey*/)
	{
		if (pixels == nullptr)
			return nullptr;
		if (m_texture != nullptr)
			UploadPixels(m_texture, pixels, width, height, bytesPerPixel, g_bufferA8);
		return this;
	}

	TextureEntityOpenGL* TextureEntityOpenGL::CreateTexture(const unsigned char* pixels, int width, int height, int /*rowLength*/,
		int bytesPerPixel, int /*mipLevels*/, int /*pool*/, uint32_t /*colorKey*/)
	{
		if (pixels == nullptr)
			return nullptr;
		auto* texture = new GLTexture2D();
		if (!UploadPixels(texture, pixels, width, height, bytesPerPixel, g_createA8))
		{
			// Drops the sole reference to the texture that could not be filled.
			texture->Release();
			return nullptr;
		}
		auto* asset = new TextureEntityOpenGL(texture);
		texture->Release(); // the asset holds the only reference
		asset->AddToAutoReleasePool();
		return asset;
	}

	// A null name counts as empty. The name is also the key, which LoadFromImage searches when it
	// picks the filtering.
	TextureEntityOpenGL* TextureEntityOpenGL::CreateTexture(const char* filename, uint32_t /*mipLevels*/, int /*pool*/)
	{
		const std::string name = filename != nullptr ? filename : "";
		auto* asset = new TextureEntityOpenGL(name);
		asset->SetInnerTexture(asset->CreateTextureFromFile_Serial(name));
		asset->AddToAutoReleasePool();
		return asset;
	}

	// Does not start a load, unlike GetTexture: the answer is -1 until a texture is there. A
	// sequence answers with the size of its first frame.
	int TextureEntityOpenGL::GetWidth()
	{
		GLTexture2D* texture = m_surfaceType == TextureSequence ? (m_frameSlots > 0 ? m_frames[0] : nullptr) : m_texture;
		return texture != nullptr ? texture->getPixelsWide() : -1;
	}

	int TextureEntityOpenGL::GetHeight()
	{
		GLTexture2D* texture = m_surfaceType == TextureSequence ? (m_frameSlots > 0 ? m_frames[0] : nullptr) : m_texture;
		return texture != nullptr ? texture->getPixelsHigh() : -1;
	}

	// Sizes are learned from the loaded texture the first time one is there and then kept. Until
	// then the shared Empty info is returned, so callers need no null check.
	const TextureEntity::TextureInfo* TextureEntityOpenGL::GetTextureInfo()
	{
		if (m_surfaceType == TextureSequence)
		{
			AnimatedTextureInfo* info = GetAnimatedTextureInfo();
			if (info->width == 0)
			{
				if (m_frames == nullptr || info->frameCount < 1 || m_frames[0] == nullptr)
					return &TextureInfo::Empty;
				info->width = m_frames[0]->getPixelsWide();
				info->height = m_frames[0]->getPixelsHigh();
			}
			return info;
		}
		if (m_surfaceType == StaticTexture && !m_textureInfo && m_texture != nullptr)
			m_textureInfo = std::make_unique<TextureInfo>(m_texture->getPixelsWide(), m_texture->getPixelsHigh());
		return m_textureInfo ? m_textureInfo.get() : &TextureInfo::Empty;
	}

	// The returned texture belongs to the auto-release pool, and failure leaves null and state 7.
	// Passing a texture out keeps LoadFromMemory from replacing the asset's own texture.
	GLTexture2D* TextureEntityOpenGL::CreateTextureFromFile_Serial(const std::string& filename)
	{
		CKelmFile file;
		if (!file.OpenFile(filename.c_str(), true) || file.isEof() || file.getBuffer() == nullptr)
		{
			SetState(7);
			CLogger::GetSingleton().WriteFormated("warn: texture file not found: %s\n", filename.c_str());
			return nullptr;
		}
		GLTexture2D* texture = nullptr;
		LoadFromMemory(file.getBuffer(), static_cast<int64_t>(file.getSize()), 0, PixelFormat::NONE, &texture);
		if (texture != nullptr)
		{
			// the pool holds the reference LoadFromMemory gave until the frame ends: a
			// caller that keeps the texture takes one of its own
			texture->AddToAutoReleasePool();
			texture->Release();
		}
		return texture;
	}

	int TextureEntityOpenGL::LoadFromMemory(const char* bytes, int64_t count, int mipLevels, PixelFormat format, GLTexture2D** textureOut)
	{
		if (bytes == nullptr || count <= 0)
		{
			SetState(7);
			return E_FAIL_LOAD;
		}
		// The image lives on the stack, so the upload has to be finished with it before this
		// returns. The order of format and mip levels differs between the two LoadFromImage
		// overloads.
		ImageEntity image;
		image.LoadFromMemory(reinterpret_cast<const unsigned char*>(bytes), static_cast<uint64_t>(count), false);
		return LoadFromImage(&image, format, mipLevels, textureOut) ? 0 : E_FAIL_LOAD;
	}

	bool TextureEntityOpenGL::LoadFromImage(ImageEntity* image, PixelFormat format, int mipLevels, GLTexture2D** textureOut)
	{
		if (image == nullptr || !image->IsValid())
		{
			SetState(7);
			return false;
		}
		GLImage decoded;
		// RGBA8888 data is already pixels and goes in with its width and height; any other format
		// is taken as encoded file bytes and decoded here.
		const bool ok = image->pixelFormat == PixelFormat::RGBA8888
			? decoded.initWithRawData(image->data, static_cast<int64_t>(image->dataLen), image->width, image->height, 0, false)
			: decoded.initWithImageData(image->data, static_cast<int64_t>(image->dataLen));
		if (!ok)
		{
			SetState(7);
			return false;
		}
		return LoadFromImage(&decoded, mipLevels, format, textureOut);
	}

	bool TextureEntityOpenGL::LoadFromImage(KelmImage* image, int /*mipLevels*/, PixelFormat format, GLTexture2D** textureOut)
	{
		auto* texture = new GLTexture2D();
		// Reads an error left by earlier GL calls, so that it is not blamed on this upload.
		if (const GLenum pending = glGetError(); pending != GL_NO_ERROR)
			CLogger::GetSingleton().WriteFormated("unknown opengl error: 0x%04X before LoadTexture: \n", pending);
		if (!texture->initWithImage(image, format))
		{
			CLogger::GetSingleton().WriteFormated("error: Couldn't create texture for file:%s \n", GetKey().c_str());
		}
		else if (texture->getPixelsWide() == 0)
		{
			CLogger::GetSingleton().WriteFormated("warn: texture %d invalid size:%s (size:%d %d, image_mipmap: %d, image_size:%d,%d, format:%d)\n",
				texture->getName(), GetKey().c_str(), texture->getPixelsWide(), texture->getPixelsHigh(), image->mipmapCount,
				image->getWidth(), image->getHeight(), static_cast<int>(image->pixelFormat));
		}
		if (texture->getName() != 0)
		{
			// Keys containing "blocks" get nearest filtering and repeat, which keeps texels sharp
			// when enlarged and lets them tile.
			if (GetKey().find("blocks") != std::string::npos)
			{
				texture->setTexParameters({GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT});
				SetSamplerStateBlocky(true);
			}
			else
			{
				// Here both sides must be powers of two for repeat, since OpenGL ES 2.0 cannot
				// sample other sizes with it.
				const bool pot = IsPowerOfTwo(texture->getPixelsWide()) && IsPowerOfTwo(texture->getPixelsHigh());
				GL::bindTexture2DN(0, texture->getName());
				glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, pot ? GL_REPEAT : GL_CLAMP_TO_EDGE);
				glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, pot ? GL_REPEAT : GL_CLAMP_TO_EDGE);
				SetSamplerStateBlocky(false);
			}
		}
		// A given out pointer takes the place of storing the texture in the asset. The new texture
		// starts with one reference, the receiver adds a second, and the release below leaves the
		// receiver's alone.
		if (textureOut != nullptr)
		{
			texture->addref();
			*textureOut = texture;
		}
		else if (m_surfaceType == StaticTexture)
		{
			SetInnerTexture(texture);
		}
		texture->Release();
		return true;
	}
} // namespace KelmEngine
