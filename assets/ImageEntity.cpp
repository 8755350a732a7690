/*
 * Carries image bytes from a producer to the texture assets and can write raw pixels to disk. The
 * two loaders fill the shared data, dataLen and ownsData fields, and the destructor frees the
 * buffer only when ownsData is set. LoadFromRawData also records the size and pixel format that
 * SaveToFile hands on, so saving belongs after it.
 */
#include "assets/ImageEntity.h"

#include "io/KelmFile.h"
#include "util/Logger.h"

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace KelmEngine
{
	namespace
	{
		namespace fs = std::filesystem;

		/** The absolute target of a save, with ".." and symlinks resolved; empty
		* when it would land outside the writable folder. */
		std::string ResolveWritableTarget(const std::string& filename)
		{
			std::error_code ec;
			const fs::path root = fs::weakly_canonical(fs::absolute(CKelmFile::GetWritablePath(), ec), ec);
			if (ec || root.empty())
				return std::string();
			// A leading slash or backslash marks a full path; other names are taken below the
			// root.
			fs::path target = (!filename.empty() && (filename[0] == '/' || filename[0] == '\\'))
				? fs::path(filename) : root / filename;
			target = fs::weakly_canonical(target, ec);
			if (ec)
				return std::string();
			auto rel = target.lexically_relative(root);
			// With root /data/w, the name ../x.png resolves to /data/x.png, whose relative path
			// begins with "..", so it is refused.
			if (rel.empty() || *rel.begin() == "..")
				return std::string();
			return target.string();
		}
	}

	ImageEntity::ImageEntity()
	{
		m_bIsValid = false;
	}

	ImageEntity::~ImageEntity()
	{
		if (ownsData)
			delete[] data;
	}

	bool ImageEntity::LoadFromMemory(const unsigned char* bytes, uint64_t count, bool bCopy)
	{
		if (bCopy)
		{
			auto* copy = new (std::nothrow) unsigned char[count ? count : 1];
			if (!copy)
				return false;
			if (count)
				memcpy(copy, bytes, count);
			data = copy;
			ownsData = true;
		}
		else
		{
			data = const_cast<unsigned char*>(bytes);
			ownsData = false;
		}
		dataLen = count;
		m_bIsValid = true;
		return true;
	}

	bool ImageEntity::LoadFromRawData(const unsigned char* bytes, uint64_t count, int w, int h, int bitsPerComponent, bool preMulti)
	{
		if (!bytes || w <= 0 || h <= 0 || w > KelmImage::MaxTextureSize || h > KelmImage::MaxTextureSize)
			return false;
		// Widened before multiplying, so the product is not computed in int.
		const uint64_t size = (uint64_t)w * h * 4;
		if (count < size)
			return false;
		auto* copy = new (std::nothrow) unsigned char[size];
		if (!copy)
			return false;
		memcpy(copy, bytes, size);
		// The old buffer goes only after the copy, so bytes may point into it.
		if (ownsData)
			delete[] data;
		data = copy;
		ownsData = true;
		dataLen = size;
		width = w;
		height = h;
		premultiplied = preMulti;
		pixelFormat = PixelFormat::RGBA8888;
		m_bIsValid = true;
		return true;
	}

	bool ImageEntity::SaveToFile(const std::string& filename, bool isToRGB)
	{
		std::string path = ResolveWritableTarget(filename);
		bool saved = false;
		// Resolved again once CreateDirectory has run: a different result means the folders lead
		// elsewhere, and nothing is written.
		if (!path.empty() && CKelmFile::CreateDirectory(path.c_str()) && ResolveWritableTarget(path) == path)
		{
			GLImage image;
			saved = image.initWithRawData(data, (int64_t)dataLen, width, height, getBitPerPixel(), false) &&
				image.saveToFile(path, true);
		}
		if (path.empty())
			path = filename;
		CLogger::GetSingleton().WriteFormated(saved ? "successfully saved image to file :%s\n" : "failed to save image to file :%s\n", path.c_str());
		return saved;
	}
}
