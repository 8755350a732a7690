#include "assets/TextureEntity.h"

#include "OpenGLWrapper/KelmImage.h"
#include "app/KelmEngineSettings.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace KelmEngine
{
	const TextureEntity::TextureInfo TextureEntity::TextureInfo::Empty(-1, -1, 3, 1);
	const char* TextureEntity::DEFAULT_STATIC_TEXTURE = "Texture/whitedot.png";
	bool& TextureEntity::g_bEnable32bitsTexture = KelmEngineSettings::s_enable32bitsTexture;

	TextureEntity::TextureEntity() = default;

	TextureEntity::TextureEntity(const std::string& key) : AssetEntity(key) {}

	TextureEntity::~TextureEntity()
	{
		delete[] m_rawData;
	}

	void TextureEntity::SetRawData(char* data, int size)
	{
		delete[] m_rawData;
		m_rawData = data;
		m_rawDataSize = size;
		if (data != nullptr)
			SetState(ASSET_STATE_NORMAL);
	}

	bool TextureEntity::GiveupRawDataOwnership()
	{
		m_rawData = nullptr;
		m_rawDataSize = 0;
		return true;
	}

	void TextureEntity::SetTextureInfo(const TextureInfo& info)
	{
		if (m_surfaceType == TextureSequence)
			return;
		if (!m_textureInfo)
		{
			m_textureInfo = std::make_unique<TextureInfo>(info.width, info.height, info.infoFormat, info.infoType);
			return;
		}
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
		if (m_textureInfo)
			return static_cast<AnimatedTextureInfo*>(m_textureInfo.get());
		auto info = std::make_unique<AnimatedTextureInfo>();
		AnimatedTextureInfo* result = info.get();
		m_textureInfo = std::move(info);

		// "name_a032.dds": an 'a' and three digits before a four-character extension
		const std::string& name = GetLocalFileName();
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
		if (fps != std::string::npos)
		{
			const size_t end = name.find('_', fps + 4);
			if (end != std::string::npos)
				result->framesPerSecond = static_cast<float>(std::atof(name.substr(fps + 4, end - fps - 4).c_str()));
		}
		return result;
	}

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
		if (converted != nullptr && converted != image.getData())
			std::free(converted);
		if (!ok)
			return false;
		if (pixels != nullptr)
			*pixels = out;
		else
			delete[] out;
		return true;
	}
} // namespace KelmEngine
