/*
 * Turns Assimp's material and texture records into plain strings, so callers handle paths and
 * image file bytes without Assimp's types. A lookup of an embedded texture hands compressed images
 * on as stored and sends raw texels through the PNG writer, which deflates them with zlib and
 * frames the result in checksummed chunks. No state is kept between calls. Missing material values
 * and failed PNG encodes come back as empty strings, while the URI decoder and the texture lookup
 * answer with a bool and fill an output string.
 */
#include "model/fbx/FbxAssimp.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		void PutBigEndian(std::string& out, uint32_t value)
		{
			for (int shift = 24; shift >= 0; shift -= 8)
				out.push_back((char)((value >> shift) & 0xFF));
		}

		void PutChunk(std::string& out, const char* type, const std::string& data)
		{
			PutBigEndian(out, (uint32_t)data.size());
			// The checksum starts here, after the length field: PNG computes a chunk's CRC over
			// its type and data only.
			const size_t start = out.size();
			out.append(type, 4);
			out += data;
			const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(out.data() + start), (uInt)(out.size() - start));
			PutBigEndian(out, (uint32_t)crc);
		}
	}

	std::string FbxTexelsToPng(const aiTexel* texels, unsigned int width, unsigned int height, bool withAlpha)
	{
		if (texels == nullptr || width == 0 || height == 0 || width > 8192 || height > 8192)
			return std::string();
		// rows of filter byte 0 and RGBA bytes; Assimp keeps texels as b, g, r, a
		std::vector<unsigned char> rows;
		// Each row takes one filter byte plus four per pixel, so a 2 by 2 image needs 2 * (1 + 8)
		// = 18 bytes.
		rows.reserve((size_t)height * (1 + (size_t)width * 4));
		for (unsigned int y = 0; y < height; ++y)
		{
			rows.push_back(0);
			for (unsigned int x = 0; x < width; ++x)
			{
				const aiTexel& t = texels[(size_t)y * width + x];
				rows.push_back(t.r);
				rows.push_back(t.g);
				rows.push_back(t.b);
				rows.push_back(withAlpha ? t.a : 255);
			}
		}
		uLongf packedSize = compressBound((uLong)rows.size());
		std::string packed(packedSize, '\0');
		if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, rows.data(), (uLong)rows.size(), Z_DEFAULT_COMPRESSION) != Z_OK)
			return std::string();
		// compress2 has replaced the capacity in packedSize with the length it wrote; without this
		// cut the unused zero bytes would end up in the IDAT chunk.
		packed.resize(packedSize);
		std::string header;
		PutBigEndian(header, width);
		PutBigEndian(header, height);
		header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter set, no interlace
		std::string png("\x89PNG\r\n\x1a\n", 8);
		PutChunk(png, "IHDR", header);
		PutChunk(png, "IDAT", packed);
		PutChunk(png, "IEND", std::string());
		return png;
	}

	std::string FbxMaterialName(const aiMaterial& material)
	{
		aiString name;
		if (aiGetMaterialString(&material, AI_MATKEY_NAME, &name) != AI_SUCCESS)
			return std::string();
		return std::string(name.C_Str(), name.length);
	}

	std::string FbxMaterialTexturePath(const aiMaterial& material)
	{
		aiString path;
		unsigned int uvIndex = 0;
		ai_real blend = 0;
		aiTextureOp op = aiTextureOp_Multiply;
		if (aiGetMaterialTexture(&material, aiTextureType_DIFFUSE, 0, &path, nullptr, &uvIndex, &blend, &op, nullptr, nullptr) != AI_SUCCESS)
			return std::string();
		return std::string(path.C_Str(), path.length);
	}

	bool FbxDecodeUriPath(const std::string& uri, std::string& path)
	{
		auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
		path.clear();
		path.reserve(uri.size());
		for (size_t i = 0; i < uri.size(); ++i)
		{
			// "%41" gives 4 * 16 + 1 = 65, the letter A. Decoded bytes are not scanned again, so
			// "%2541" becomes "%41".
			if (uri[i] == '%' && i + 2 < uri.size() && hex(uri[i + 1]) >= 0 && hex(uri[i + 2]) >= 0)
			{
				const char c = static_cast<char>(hex(uri[i + 1]) * 16 + hex(uri[i + 2]));
				// On this exit `path` still holds the part decoded so far.
				if (c == '\0')
					return false;
				path += c;
				i += 2;
			}
			else
				path += uri[i];
		}
		return true;
	}

	bool FbxFindEmbeddedTexture(const aiScene& scene, const std::string& path, std::string* bytes, bool exactFileName)
	{
		if (scene.mTextures == nullptr || scene.mNumTextures == 0)
			return false;
		const aiTexture* found = nullptr;
		if (exactFileName)
		{
			for (unsigned int i = 0; i < scene.mNumTextures && found == nullptr; ++i)
			{
				const aiTexture* t = scene.mTextures[i];
				if (t != nullptr && t->mFilename.length == path.size() && std::memcmp(t->mFilename.C_Str(), path.data(), path.size()) == 0)
					found = t;
			}
		}
		else
			found = scene.GetEmbeddedTexture(path.c_str());
		if (found == nullptr)
			return false;
		// Cleared only once a texture is found; after a failed lookup the caller's old content
		// remains.
		bytes->clear();
		// With a height of 0, Assimp stores a compressed file and mWidth is its size in bytes, not
		// pixels.
		if (found->mHeight == 0 && found->mWidth != 0 && found->pcData != nullptr)
			bytes->assign(reinterpret_cast<const char*>(found->pcData), found->mWidth);
		else if (found->mHeight != 0 && found->mWidth != 0 && found->pcData != nullptr)
		{
			// raw pixels travel on as a PNG file, so both import paths hand on image file bytes
			const std::string hint(found->achFormatHint, strnlen(found->achFormatHint, sizeof(found->achFormatHint)));
			if (hint == "rgba8888" || hint == "rgba8880")
				*bytes = FbxTexelsToPng(found->pcData, found->mWidth, found->mHeight, hint == "rgba8888");
		}
		// True means the texture exists; `bytes` can still be empty, for instance when its side
		// exceeds the PNG writer's limit.
		return true;
	}
}
