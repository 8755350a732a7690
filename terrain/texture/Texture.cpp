/*
 * Holds an image as tightly packed pixels, as a file name or as a wrapped asset, and turns it into
 * a device texture on demand. UploadTexture creates the asset on first use and later calls return
 * the same one until UnloadTexture gives it up. Unless the keep flag is set, the pixels are
 * dropped at upload, after which the flips do nothing and SetWidth changes only the stored size.
 * The reference taken with addref is given back in ReleaseAsset.
 */
#include "terrain/texture/Texture.h"

#include "app/TerrainSettings.h"
#include "assets/TextureEntity.h"
#include "math/NumberCast.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstring>

namespace KelmTerrain
{
	int Texture::m_DefaultTextureFormat = 0;
	int Texture::m_AlphaTextureFormat = 0;
	int Texture::m_RgbaTextureFormat = 0;
	int Texture::m_CompressedTextureFormat = 0;

	Texture::Texture(const unsigned char* pixels, int width, int height, int rowLength, int borderSize, bool clamped, bool compressed, bool alpha)
		: Texture(pixels, width, height, rowLength, borderSize, clamped, compressed, alpha ? 4 : 3, alpha ? m_RgbaTextureFormat : m_DefaultTextureFormat)
	{
	}

	// Negative sizes become 0, which leaves the texture without pixels. The pixels are copied, so
	// the caller keeps its own buffer.
	Texture::Texture(const unsigned char* pixels, int width, int height, int rowLength, int borderSize, bool clamped, bool compressed, int bytesPerPixel, int format)
		: m_nWidth(std::max(width, 0)), m_nHeight(std::max(height, 0)), m_nRowLength(rowLength), m_nBorderSize(borderSize),
		  m_nSharedIndex(-1), m_nBytesPerPixel(bytesPerPixel), m_nFormat(format)
	{
		m_flags = static_cast<uint8_t>((compressed ? FLAG_COMPRESSED : 0) | (clamped ? FLAG_CLAMPED : 0) | (Settings::GetInstance().IsEditor() ? FLAG_KEEP_PIXELS : 0));
		CopyPixels(pixels, rowLength);
	}

	// The wrap flag makes UploadTexture create nothing and UnloadTexture release nothing; only
	// SetTextureEntity or the destructor lets go of the asset.
	Texture::Texture(KelmEngine::TextureEntity* asset) : m_flags(FLAG_KEEP_PIXELS | FLAG_WRAPS_ASSET), m_pAsset(asset)
	{
		if (m_pAsset != nullptr)
			m_pAsset->addref();
	}

	Texture::Texture() : m_flags(Settings::GetInstance().IsEditor() ? FLAG_KEEP_PIXELS : 0)
	{
	}

	Texture::~Texture()
	{
		ReleaseAsset();
	}

	void Texture::CopyPixels(const unsigned char* pixels, int rowLength)
	{
		m_pixels.clear();
		if (pixels == nullptr || m_nWidth <= 0 || m_nHeight <= 0 || m_nBytesPerPixel <= 0)
			return;
		const size_t row = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nBytesPerPixel);
		// rowLength counts pixels, and one below the width is taken as the width. With width 3,
		// rowLength 4 and 3 bytes per pixel, 9 of every 12 source bytes are copied.
		const size_t sourceRow = static_cast<size_t>(std::max(rowLength, m_nWidth)) * static_cast<size_t>(m_nBytesPerPixel);
		m_pixels.resize(row * static_cast<size_t>(m_nHeight));
		for (int y = 0; y < m_nHeight; ++y)
			std::memcpy(&m_pixels[row * static_cast<size_t>(y)], pixels + sourceRow * static_cast<size_t>(y), row);
	}

	KelmEngine::GLTexture2D* Texture::UploadTexture()
	{
		// A wrapping texture is left out even when its asset is null. For the others pixels take
		// precedence over the file name.
		if (m_pAsset == nullptr && !(m_flags & FLAG_WRAPS_ASSET))
		{
			if (!m_pixels.empty())
			{
				m_pAsset = KelmEngine::TextureEntity::CreateTexture(m_pixels.data(), m_nWidth, m_nHeight, m_nWidth, m_nBytesPerPixel, 0, 1, 0);
				if (m_pAsset == nullptr)
					KelmEngine::CLogger::GetSingleton().WriteFormated("warning: TERRAIN:  failed to create texture \n");
				else
					m_pAsset->addref();
				// Once the pixels are gone, an upload after UnloadTexture can only come from the
				// file name.
				if (!(m_flags & FLAG_KEEP_PIXELS))
					m_pixels.clear();
			}
			else if (!m_fileName.empty())
			{
				m_pAsset = KelmEngine::TextureEntity::CreateTexture(m_fileName.c_str(), 0, 1);
				if (m_pAsset != nullptr)
					m_pAsset->addref();
			}
		}
		return GetDevicePointer();
	}

	KelmEngine::GLTexture2D* Texture::GetDevicePointer() const
	{
		return m_pAsset != nullptr ? m_pAsset->GetTexture() : nullptr;
	}

	void Texture::UnloadTexture()
	{
		if (!(m_flags & FLAG_WRAPS_ASSET))
			ReleaseAsset();
	}

	void Texture::ReleaseAsset()
	{
		if (m_pAsset != nullptr)
			m_pAsset->Release();
		// Clearing the pointer lets UnloadTexture and the destructor both call this without a
		// second Release.
		m_pAsset = nullptr;
	}

	bool Texture::SetTextureEntity(KelmEngine::TextureEntity* asset)
	{
		if (!(m_flags & FLAG_WRAPS_ASSET))
			return false;
		// For the same asset, Release could drop its last reference before addref takes a new one.
		if (asset != m_pAsset)
		{
			ReleaseAsset();
			m_pAsset = asset;
			if (m_pAsset != nullptr)
				m_pAsset->addref();
		}
		return true;
	}

	void Texture::SetBufferPersistent(bool b)
	{
		// This only decides what the next upload does with the pixels; those already dropped do
		// not come back.
		m_flags = static_cast<uint8_t>(b ? (m_flags | FLAG_KEEP_PIXELS) : (m_flags & ~FLAG_KEEP_PIXELS));
	}

	// Only the pixels change; an asset already uploaded shows the old image until it is unloaded
	// and uploaded again. The same holds for FlipVertical and SetWidth.
	void Texture::FlipHorizontal()
	{
		if (m_pixels.empty())
			return;
		const size_t bpp = static_cast<size_t>(m_nBytesPerPixel);
		const size_t row = static_cast<size_t>(m_nWidth) * bpp;
		for (int y = 0; y < m_nHeight; ++y)
		{
			uint8_t* line = &m_pixels[row * static_cast<size_t>(y)];
			// Pixels are swapped as whole groups of bytes, so their channels keep their order.
			// With width 5, columns 0 and 4 and columns 1 and 3 change places, and 2 stays.
			for (int x = 0; x < m_nWidth / 2; ++x)
				std::swap_ranges(line + static_cast<size_t>(x) * bpp, line + static_cast<size_t>(x + 1) * bpp, line + static_cast<size_t>(m_nWidth - 1 - x) * bpp);
		}
	}

	void Texture::FlipVertical()
	{
		if (m_pixels.empty())
			return;
		const size_t row = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nBytesPerPixel);
		// Half the rows suffice, since each swap places two: with height 4, rows 0 and 3, then 1
		// and 2. Running over all rows would undo the flip.
		for (int y = 0; y < m_nHeight / 2; ++y)
			std::swap_ranges(m_pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y)), m_pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(y + 1)),
				m_pixels.begin() + static_cast<std::ptrdiff_t>(row * static_cast<size_t>(m_nHeight - 1 - y)));
	}

	void Texture::SetWidth(int w)
	{
		if (w < 1 || w == m_nWidth)
			return;
		if (!m_pixels.empty())
		{
			const size_t bpp = static_cast<size_t>(m_nBytesPerPixel);
			// Each target pixel takes one source pixel without blending. From 512 to 256, r is 2
			// and target 3 reads source 6; from 2 to 4, r is 0.5 and the sources are 0, 0, 1, 1.
			const float r = static_cast<float>(m_nWidth) / static_cast<float>(w);
			std::vector<uint8_t> resized(static_cast<size_t>(w) * static_cast<size_t>(w) * bpp);
			for (int i = 0; i < w; ++i)
			{
				// the image is square; rows past the old height repeat its last row
				const int row = std::min(KelmEngine::SaturatingCast<int>(static_cast<float>(i) * r), m_nHeight - 1);
				for (int j = 0; j < w; ++j)
				{
					const int column = std::min(KelmEngine::SaturatingCast<int>(static_cast<float>(j) * r), m_nWidth - 1);
					std::memcpy(&resized[(static_cast<size_t>(i) * static_cast<size_t>(w) + static_cast<size_t>(j)) * bpp],
						&m_pixels[(static_cast<size_t>(row) * static_cast<size_t>(m_nWidth) + static_cast<size_t>(column)) * bpp], bpp);
				}
			}
			m_pixels.swap(resized);
		}
		// Both sides become w even without pixels. The old sizes are needed for the sampling
		// above, so they change last.
		m_nWidth = m_nHeight = w;
	}
}
