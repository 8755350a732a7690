#pragma once
// Textures whose bytes the glTF exporter writes as images, for its tests.

#include "assets/TextureEntity.h"
#include "OpenGLWrapper/KelmImage.h"
#include "tests/util/TempDir.h"

#include <cstring>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** The encoded bytes of a w x h RGBA image as PNG (or JPEG for a ".jpg" name). */
	inline std::string EncodedImage(const KelmTest::TempDir& folder, const std::string& name, int w = 4, int h = 2)
	{
		std::vector<unsigned char> rgba((size_t)w * h * 4);
		for (size_t i = 0; i < rgba.size(); ++i)
			rgba[i] = (unsigned char)(i * 37 % 251);
		ref_ptr<KelmImage> image(new KelmImage());
		image->Release();
		image->initWithRawData(rgba.data(), (int64_t)rgba.size(), w, h, 8);
		const std::string path = folder.file(name);
		image->saveToFile(path, false);
		return KelmTest::ReadFile(path);
	}

	/** A texture holding encoded image bytes, as an embedded texture does. */
	inline ref_ptr<TextureEntity> HeldTexture(const std::string& key, const std::string& bytes)
	{
		ref_ptr<TextureEntity> texture(new TextureEntity(key));
		char* data = new char[bytes.size()];
		std::memcpy(data, bytes.data(), bytes.size());
		texture->SetRawData(data, (int)bytes.size());
		return texture;
	}

	inline bool IsPngFile(const std::string& path)
	{
		const std::string bytes = KelmTest::ReadFile(path);
		return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
	}
}
