/*
 * Keeps the state of a texture asset and routes its sources to an upload. Pixels can come from a
 * raw buffer, a decoded image, a registered frame buffer or a file; LoadTextureAsync uploads the
 * first two at once and queues a file for the loader. Size and animation data share one lazily
 * made info object, which Refresh and MakeInvalid drop along with the device objects. The GL side,
 * including the factories, is left to TextureEntityOpenGL.
 */
#include "assets/TextureEntity.h"

#include "OpenGLWrapper/GLTexture2D.h"
#include "OpenGLWrapper/KelmImage.h"
#include "app/KelmEngineSettings.h"
#include "assets/ImageEntity.h"
#include "assets/TextureEntityOpenGL.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/TextureLoader.h"
#include "core/AttributeClass.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <utility>

namespace KelmEngine
{
	const TextureEntity::TextureInfo TextureEntity::TextureInfo::Empty(-1, -1, 3, 1);
	const char* TextureEntity::DEFAULT_STATIC_TEXTURE = "Texture/whitedot.png";
	// A reference, not a copy: writing it changes the engine setting itself.
	bool& TextureEntity::g_bEnable32bitsTexture = KelmEngineSettings::s_enable32bitsTexture;

	TextureEntity::TextureEntity() = default;

	TextureEntity::TextureEntity(const std::string& key) : AssetEntity(key) {}

	TextureEntity::~TextureEntity()
	{
		// Holders of the token share this one pointer and read null from it once the texture is
		// gone.
		if (m_livenessToken)
			*m_livenessToken = nullptr;
		delete[] m_rawData;
		if (m_image != nullptr)
			m_image->Release();
	}

	std::shared_ptr<TextureEntity*> TextureEntity::GetLivenessToken()
	{
		// Made on the first request and then shared, so one write in the destructor reaches all
		// holders.
		if (!m_livenessToken)
			m_livenessToken = std::make_shared<TextureEntity*>(this);
		return m_livenessToken;
	}

	void TextureEntity::SetImage(KelmImage* image)
	{
		// Takes over the caller's reference without adding one. Setting the image already held
		// must not release it, or m_image would point at freed memory.
		if (m_image != nullptr && m_image != image)
			m_image->Release();
		m_image = image;
	}

	bool TextureEntity::SetRawDataForImage(const unsigned char* pixels, int size, int width, int height, int bitsPerComponent,
		bool premultiplied, bool deleteInput)
	{
		SetImage(new GLImage());
		const bool ok = m_image->initWithRawData(pixels, size, width, height, bitsPerComponent, premultiplied);
		if (!ok)
			SetImage(nullptr);
		// Freed on failure too, so a caller passing deleteInput gives up the buffer whatever the
		// result; it must come from new[].
		if (deleteInput)
			delete[] pixels;
		return ok;
	}

	// Same ownership rules as the overload above, but the size and format come from the image
	// bytes instead of the arguments.
	bool TextureEntity::SetRawDataForImage(const unsigned char* bytes, int size, bool deleteInput)
	{
		SetImage(new GLImage());
		const bool ok = m_image->initWithImageData(bytes, size);
		if (!ok)
			SetImage(nullptr);
		if (deleteInput)
			delete[] bytes;
		return ok;
	}

	int TextureEntity::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		AssetEntity::InstallFields(pClass, bOverride);
		pClass->AddField("IsRGBA", FieldType_Bool, SetIsRGBA_s, nullptr, nullptr, nullptr, bOverride);
		pClass->AddField("TextureFramePointer", FieldType_Int, SetTextureFramePointer_s, nullptr, nullptr, nullptr, bOverride);
		return 0;
	}

	int TextureEntity::DeleteDeviceObjects()
	{
		m_bIsInitialized = false;
		return 0;
	}

	// Points the asset at a new file, or at the same one when the name is null or empty, and
	// throws away what was loaded. With bLazyLoad the device objects are not remade here.
	void TextureEntity::Refresh(const char* sFilename, bool bLazyLoad)
	{
		if (sFilename != nullptr && sFilename[0] != '\0')
		{
			SetLocalFileName(sFilename);
			if (GetState() == ASSET_STATE_REMOTE)
				SetState(ASSET_STATE_NORMAL);
		}
		if (IsInitialized())
		{
			InvalidateDeviceObjects();
			DeleteDeviceObjects();
		}
		// An invalid asset in state 7 is made valid and normal again, so that it can be loaded
		// once more.
		if (!IsValid() && GetState() == 7)
		{
			SetState(ASSET_STATE_NORMAL);
			SetValid(true);
		}
		// The stored size belongs to the earlier content and must not be reported for the new one.
		m_textureInfo.reset();
		if (!bLazyLoad && !IsInitialized())
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
	}

	bool TextureEntity::IsPending()
	{
		if (IsLocked())
			return true;
		// State 7 counts as finished even though there is no texture; otherwise a missing texture
		// is pending as long as the asset has a key.
		if (GetTexture() != nullptr || GetState() == 7)
			return false;
		return !GetKey().empty();
	}

	void TextureEntity::MakeInvalid()
	{
		// Device objects go first, while the surface type and file name are still those they were
		// made with.
		if (IsInitialized())
		{
			InvalidateDeviceObjects();
			DeleteDeviceObjects();
		}
		m_surfaceType = StaticTexture;
		SetState(ASSET_STATE_NORMAL);
		SetLocalFileName("");
		m_textureInfo.reset();
	}

	namespace
	{
		struct FrameBuffer
		{
			// Borrowed memory: whoever registers it keeps it alive until the handle is
			// unregistered.
			uint32_t* pixels;
			int width;
			int height;
		};
		std::map<int, FrameBuffer>& FrameBuffers()
		{
			// Built on first use, so registering does not depend on the order in which static
			// objects are initialised.
			static std::map<int, FrameBuffer> buffers;
			return buffers;
		}
	} // namespace

	int TextureEntity::RegisterFrameBuffer(uint32_t* pixels, int width, int height)
	{
		static int next = 0;
		if (pixels == nullptr || width <= 0 || height <= 0)
			return 0;
		// Handles count up from 1, leaving 0 to mean refused. An unregistered handle is not given
		// out again, so a stale one finds nothing.
		FrameBuffers()[++next] = FrameBuffer{pixels, width, height};
		return next;
	}

	void TextureEntity::UnregisterFrameBuffer(int handle)
	{
		FrameBuffers().erase(handle);
	}

	// The attribute field carries an int, so a frame is named by its handle rather than by its
	// address.
	void TextureEntity::SetTextureFramePointer(int handle)
	{
		const int width = GetWidth();
		const int height = GetHeight();
		const auto found = FrameBuffers().find(handle);
		// The registered size must equal the texture's, because the flip and the upload below work
		// with the texture's width and height on the frame's memory.
		if (found == FrameBuffers().end() || found->second.width != width || found->second.height != height)
		{
			CLogger::GetSingleton().WriteFormated("warning: TextureFramePointer %d names no frame of %dx%d pixels\n", handle, width, height);
			return;
		}
		uint32_t* frame = found->second.pixels;
		if (m_isRGBA && height >= 2)
		{
			// Turns the picture upside down in place by swapping rows from both ends: with height
			// 5, rows 0 and 4 then 1 and 3 change places and row 2 stays. The owner's buffer
			// remains flipped, so it needs fresh pixels before the next call or the picture turns
			// back.
			for (int r = 0; r < height / 2; ++r)
				std::swap_ranges(frame + static_cast<size_t>(r) * width, frame + static_cast<size_t>(r + 1) * width,
					frame + static_cast<size_t>(height - 1 - r) * width);
		}
		LoadUint8Buffer(reinterpret_cast<const unsigned char*>(frame), width, height, height, 4, 0, 1, 0);
	}

	void TextureEntity::SetRawData(char* data, int size)
	{
		// The texture owns the buffer from here on and frees it with delete[].
		delete[] m_rawData;
		m_rawData = data;
		m_rawDataSize = size;
		if (data != nullptr)
			SetState(ASSET_STATE_NORMAL);
	}

	bool TextureEntity::GiveupRawDataOwnership()
	{
		// Forgets the buffer without freeing it; whoever took the pointer must now delete[] it.
		m_rawData = nullptr;
		m_rawDataSize = 0;
		return true;
	}

	void TextureEntity::SetTextureInfo(const TextureInfo& info)
	{
		// A sequence keeps an AnimatedTextureInfo in the same pointer, and a plain info must not
		// replace it.
		if (m_surfaceType == TextureSequence)
			return;
		if (!m_textureInfo)
		{
			m_textureInfo = std::make_unique<TextureInfo>(info.width, info.height, info.infoFormat, info.infoType);
			return;
		}
		// Only a new width or height counts; a different format or type alone leaves the stored
		// info as it is.
		if (m_textureInfo->width == info.width && m_textureInfo->height == info.height)
			return;
		*m_textureInfo = TextureInfo(info.width, info.height, info.infoFormat, info.infoType);
		if (IsInitialized())
		{
			InvalidateDeviceObjects();
			RestoreDeviceObjects();
		}
	}

	int TextureEntity::GetWidth()
	{
		const TextureInfo* info = GetTextureInfo();
		return info != nullptr ? info->width : 0;
	}

	int TextureEntity::GetHeight()
	{
		const TextureInfo* info = GetTextureInfo();
		return info != nullptr ? info->height : 0;
	}

	TextureEntity::AnimatedTextureInfo* TextureEntity::GetAnimatedTextureInfo()
	{
		if (m_surfaceType != TextureSequence)
			return nullptr;
		// The cast needs the stored object to be an AnimatedTextureInfo, so the surface type has
		// to be set before an info is stored.
		if (m_textureInfo)
			return static_cast<AnimatedTextureInfo*>(m_textureInfo.get());
		auto info = std::make_unique<AnimatedTextureInfo>();
		AnimatedTextureInfo* result = info.get();
		m_textureInfo = std::move(info);

		// "name_a032.dds": an 'a' and three digits before a four-character extension
		const std::string& name = GetLocalFileName();
		// In "name_a032.dds", 13 characters long, the 'a' sits at index 5 and the digits at 6 to
		// 8, giving 32 frames. A name without the 'a' returns here with the default values, and
		// its rate is not read either.
		const size_t n = name.size();
		if (n < 9 || name[n - 8] != 'a')
			return result;
		const char d0 = name[n - 7], d1 = name[n - 6], d2 = name[n - 5];
		if (std::isdigit(static_cast<unsigned char>(d0)) && std::isdigit(static_cast<unsigned char>(d1)) &&
			std::isdigit(static_cast<unsigned char>(d2)))
			result->frameCount = (d0 - '0') * 100 + (d1 - '0') * 10 + (d2 - '0');
		else
			result->frameCount = -1;

		// an optional rate between "_fps" and the next '_'
		const size_t fps = name.find("_fps");
		// In "walk_fps10_a032.dds" the marker starts at 4 and the next '_' is at 10, so two
		// characters from index 8 are read and the rate is 10. Without a closing '_' the default
		// rate stays.
		if (fps != std::string::npos)
		{
			const size_t end = name.find('_', fps + 4);
			if (end != std::string::npos)
				result->framesPerSecond = static_cast<float>(std::atof(name.substr(fps + 4, end - fps - 4).c_str()));
		}
		return result;
	}

	// Does nothing on a surface that is not a sequence; the other animation setters below behave
	// the same way.
	void TextureEntity::SetTextureFPS(float fps)
	{
		if (AnimatedTextureInfo* info = GetAnimatedTextureInfo())
			info->framesPerSecond = fps;
	}

	void TextureEntity::EnableTextureAutoAnimation(bool enable)
	{
		if (AnimatedTextureInfo* info = GetAnimatedTextureInfo())
			info->autoAnimation = enable;
	}

	void TextureEntity::SetCurrentFrameNumber(int frame)
	{
		if (AnimatedTextureInfo* info = GetAnimatedTextureInfo())
			info->currentFrame = frame;
	}

	int TextureEntity::GetCurrentFrameNumber()
	{
		AnimatedTextureInfo* info = GetAnimatedTextureInfo();
		return info != nullptr ? info->currentFrame : 0;
	}

	int TextureEntity::GetFrameCount()
	{
		AnimatedTextureInfo* info = GetAnimatedTextureInfo();
		return info != nullptr ? info->frameCount : 0;
	}

	int TextureEntity::GetFormatByFileName(const std::string& filename)
	{
		if (filename.size() < 3)
			return -1;
		// Compares the last three characters without looking for a dot, in lower case: "a.PNG"
		// gives 13, while "a.jpeg" ends in "peg" and gives -1.
		std::string ext = filename.substr(filename.size() - 3);
		for (char& c : ext)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		if (ext == "dds")
			return 24;
		if (ext == "png")
			return 13;
		if (ext == "jpg")
			return 2;
		if (ext == "tga")
			return 17;
		return -1;
	}

	bool TextureEntity::LoadImageOfFormat(const std::string& filename, char* /*buffer*/, int /*bufferSize*/, int* width,
		int* height, unsigned char** pixels, int* bytesPerPixel, int format)
	{
		// Formats of 0 and above are refused before the file is opened; pass -1 to have it
		// decoded.
		if (format >= 0)
			return false;
		CKelmFile file;
		if (!file.OpenAssetFile(filename.c_str(), true) || file.isEof() || file.getBuffer() == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("warning:unable to open file when doing GetImageInfo, %s\n", filename.c_str());
			return false;
		}
		KelmImage image;
		if (!image.initWithImageData(reinterpret_cast<const unsigned char*>(file.getBuffer()), static_cast<int64_t>(file.getSize())))
		{
			CLogger::GetSingleton().WriteFormated("warning:unable to load image when doing GetImageInfo, %s\n", filename.c_str());
			return false;
		}
		// Written before the conversion, so width and height may be set even when the call returns
		// false; pixels is written only on success.
		if (width != nullptr)
			*width = image.getWidth();
		if (height != nullptr)
			*height = image.getHeight();
		if (bytesPerPixel != nullptr)
			*bytesPerPixel = 4;

		unsigned char* converted = nullptr;
		int64_t convertedLen = 0;
		const PixelFormat result = KelmImage::convertDataToFormat(image.getData(), image.dataLen, image.pixelFormat,
			PixelFormat::RGBA8888, &converted, &convertedLen);
		const bool ok = result == PixelFormat::RGBA8888 && converted != nullptr;
		unsigned char* out = nullptr;
		if (ok)
		{
			// a buffer of the caller's own, whether or not the conversion copied
			out = new unsigned char[static_cast<size_t>(convertedLen)];
			std::memcpy(out, converted, static_cast<size_t>(convertedLen));
		}
		// The conversion may hand back the image's own data, which the image frees itself; only a
		// separate buffer is released here.
		if (converted != nullptr && converted != image.getData())
			std::free(converted);
		if (!ok)
			return false;
		// The caller receives a new[] buffer and must delete[] it.
		if (pixels != nullptr)
			*pixels = out;
		else
			delete[] out;
		return true;
	}

	bool TextureEntity::LoadFromImage(ImageEntity* image, PixelFormat format, int mipLevels, GLTexture2D** textureOut)
	{
		if (image == nullptr)
			return false;
		// LoadFromMemory reports success as 0, which is turned into true here.
		return LoadFromMemory(reinterpret_cast<const char*>(image->data), static_cast<int64_t>(image->dataLen), mipLevels, format,
				   textureOut) == 0;
	}

	int TextureEntity::CreateTextureFromFile_Async(CAsyncLoader* loader, IRenderDevice* device, const char* filename,
		GLTexture2D** textureOut, PixelFormat format, uint32_t mipLevels, Color colorKey)
	{
		TextureLoadOptions options;
		// The address travels on with a queued request, so it must stay valid after this call
		// returns.
		options.textureOut = reinterpret_cast<void**>(textureOut);
		options.format = format;
		options.mipLevels = mipLevels;
		options.colorKey = colorKey;
		return LoadTextureAsync(loader, device, filename, options);
	}

	namespace
	{
		/** Runs the upload into the request's texture out, or for a frame into a
		 * texture of its own that the asset then takes (or drops). */
		template <class Upload>
		void UploadAs(TextureEntity& texture, const TextureLoadOptions& options, Upload upload)
		{
			// A negative frame index means the request is for a whole texture, not for one frame
			// of a sequence.
			if (options.frameIndex < 0)
			{
				upload(reinterpret_cast<GLTexture2D**>(options.textureOut));
				return;
			}
			GLTexture2D* frame = nullptr;
			upload(&frame);
			// Index and serial go along so that the asset can tell whether the slot still belongs
			// to this request. The local reference is released afterwards in either case.
			texture.StoreFrameTexture(options.frameIndex, options.frameSerial, frame);
			if (frame != nullptr)
				frame->Release();
		}
	}

	int TextureEntity::LoadFromMemoryAs(const char* bytes, int64_t count, const TextureLoadOptions& options)
	{
		int result = 0;
		// The result is that of the upload; it does not tell whether StoreFrameTexture kept the
		// frame.
		UploadAs(*this, options, [&](GLTexture2D** out) { result = LoadFromMemory(bytes, count, (int)options.mipLevels, options.format, out); });
		return result;
	}

	int TextureEntity::LoadTextureAsync(CAsyncLoader* loader, IRenderDevice* device, const char* filename, const TextureLoadOptions& options)
	{
		// Bytes in memory come before the decoded image, and both before the file. These two paths
		// upload before returning, and the return value is 0 even if the upload failed.
		if (m_rawData != nullptr)
		{
			LoadFromMemoryAs(m_rawData, m_rawDataSize, options);
			return 0;
		}
		if (m_image != nullptr)
		{
			UploadAs(*this, options, [&](GLTexture2D** out) { LoadFromImage(m_image, (int)options.mipLevels, options.format, out); });
			return 0;
		}
		// The file is read on the loader's threads and uploaded on the main thread.
		// The request names a frame by slot and serial, never by its address: the
		// frame array may be freed or replaced while the request is queued.
		CAsyncLoader* queue = loader != nullptr ? loader : &CAsyncLoader::GetSingleton();
		// Holds a reference until the return, so the texture outlives the hand-over even if the
		// work items let go of it early.
		ref_ptr<TextureEntity> hold(this);
		auto* fileLoader = new CTextureLoader(this, filename);
		auto* processor = new CTextureProcessor(this);
		// Both items need the options before AddWorkItem, since a loader thread may start on them
		// at once; the caller's object may be a local that is soon gone.
		fileLoader->m_options = processor->m_options = options;
		processor->m_device = device;
		queue->AddWorkItem(fileLoader, processor, nullptr, options.textureOut, 0);
		return 0;
	}

	TextureEntity* TextureEntity::CreateTexture(const char* filename, uint32_t mipLevels, int pool)
	{
		return TextureEntityOpenGL::CreateTexture(filename, mipLevels, pool);
	}

	TextureEntity* TextureEntity::CreateTexture(const unsigned char* pixels, int width, int height, int rowLength,
		int bytesPerPixel, uint32_t mipLevels, int pool, uint32_t colorKey)
	{
		return TextureEntityOpenGL::CreateTexture(pixels, width, height, rowLength, bytesPerPixel, static_cast<int>(mipLevels), pool,
			colorKey);
	}
} // namespace KelmEngine
