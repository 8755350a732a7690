/*
 * Manages one layer, a texture with its alpha mask, and stores it as a record of the mask file. A
 * record's first word tells its kind: no texture (nothing follows), a texture of the set (raw mask
 * bytes follow) or the base layer (an encoded mask follows). New masks pass through SetMask, which
 * deletes the old one, so a pointer from GetMask does not outlive a change. WriteMask and ReadMask
 * must agree on this layout, because records follow each other without separators.
 */
#include "terrain/texture/DetailTexture.h"

#include "app/TerrainSettings.h"
#include "io/KelmFile.h"
#include "terrain/MaskCodec.h"
#include "terrain/texture/MaskFileBytes.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureSet.h"
#include "util/Logger.h"

#include <vector>

namespace KelmTerrain
{
	DetailTexture::DetailTexture(Texture* texture, Texture* mask) : m_pTexture(texture)
	{
		SetMask(mask);
	}

	DetailTexture::DetailTexture(Texture* texture, uint8_t fill)
	{
		if (texture == nullptr)
			return;
		RegenerateMask(fill);
		m_pTexture = texture;
	}

	DetailTexture::~DetailTexture()
	{
		delete m_pMask;
		if (m_bOwnTexture)
			delete m_pTexture;
	}

	void DetailTexture::SetMask(Texture* mask)
	{
		// Without this test, setting the current mask again would delete it and keep a dangling
		// pointer.
		if (mask == m_pMask)
			return;
		delete m_pMask;
		m_pMask = mask;
		if (m_pMask != nullptr)
			m_pMask->SetBufferPersistent(Settings::GetInstance().IsEditor());
	}

	Texture* DetailTexture::RegenerateMask(uint8_t fill)
	{
		// The width is taken from the old mask before SetMask deletes it. The new Texture copies
		// the bytes, so the local vector may end with this call.
		const int w = m_pMask != nullptr && m_pMask->GetWidth() > 0 ? m_pMask->GetWidth() : Settings::GetInstance().GetTextureMaskWidth();
		const std::vector<uint8_t> bytes(static_cast<size_t>(w) * static_cast<size_t>(w), fill);
		SetMask(new Texture(bytes.data(), w, w, w, 0, true, false, 1, Texture::m_AlphaTextureFormat));
		return m_pMask;
	}

	void DetailTexture::FlipHorizontal()
	{
		if (m_pMask != nullptr)
			m_pMask->FlipHorizontal();
		if (m_pTexture != nullptr)
			m_pTexture->FlipHorizontal();
	}

	void DetailTexture::FlipVertical()
	{
		if (m_pMask != nullptr)
			m_pMask->FlipVertical();
		if (m_pTexture != nullptr)
			m_pTexture->FlipVertical();
	}

	KelmEngine::GLTexture2D* DetailTexture::BindMask()
	{
		return m_pMask != nullptr ? m_pMask->UploadTexture() : nullptr;
	}

	KelmEngine::GLTexture2D* DetailTexture::BindTexture()
	{
		return m_pTexture != nullptr ? m_pTexture->UploadTexture() : nullptr;
	}

	void DetailTexture::Unbind()
	{
		if (m_pMask != nullptr)
			m_pMask->UnloadTexture();
		if (m_pTexture != nullptr)
			m_pTexture->UnloadTexture();
	}

	bool DetailTexture::WriteMask(KelmEngine::CKelmFile& file) const
	{
		if (m_pTexture == nullptr)
			return WriteMaskFileWord(file, RECORD_NO_TEXTURE);
		const int s = m_pTexture->GetSharedIndex();
		const int w = m_pMask != nullptr && m_pMask->GetWidth() > 0 ? m_pMask->GetWidth() : Settings::GetInstance().GetTextureMaskWidth();
		// Index 5 gives 0x01000005; index -1 gives 0x01FFFFFF, which is RECORD_BASE.
		if (!WriteMaskFileWord(file, (static_cast<uint32_t>(s) & 0xFFFFFFu) | 0x01000000u) || !WriteMaskFileWord(file, static_cast<uint32_t>(w)))
			return false;
		const size_t n = static_cast<size_t>(w) * static_cast<size_t>(w);
		// The mask's buffer is used only when it holds at least the n bytes that are written from
		// it.
		const uint8_t* bytes = m_pMask != nullptr && m_pMask->GetBuffer() != nullptr
				&& static_cast<size_t>(m_pMask->GetWidth()) * static_cast<size_t>(m_pMask->GetHeight()) * static_cast<size_t>(m_pMask->GetBytesPerPixel()) >= n
			? m_pMask->GetBuffer()
			: nullptr;
		if (s >= 0)
		{
			// a set texture's layer without mask bytes shows nowhere: zeros
			const std::vector<uint8_t> zeros(bytes == nullptr ? n : 0, 0);
			return file.write(bytes != nullptr ? bytes : zeros.data(), static_cast<int>(n)) == static_cast<int>(n);
		}
		uint8_t* encoded = nullptr;
		int encodedSize = 0;
		EncodeMaskBuffer(bytes, static_cast<int>(n), &encoded, &encodedSize);
		if (encodedSize == 0)
		{
			KelmEngine::CLogger::GetSingleton().WriteFormated("failed writing detail texture to file.\r\n");
			return false;
		}
		return file.write(encoded, encodedSize) == encodedSize;
	}

	void DetailTexture::TakeMaskBytes(const uint8_t* bytes, int w)
	{
		Texture* mask = new Texture(bytes, w, w, w, 0, true, false, 1, Texture::m_AlphaTextureFormat);
		const int settingsWidth = Settings::GetInstance().GetTextureMaskWidth();
		// Only a wider mask is resampled: with a setting of 256, 512 becomes 256 and 128 stays
		// 128.
		if (w > settingsWidth)
			mask->SetWidth(settingsWidth);
		SetMask(mask);
	}

	bool DetailTexture::ReadMask(KelmEngine::CKelmFile& file, const TextureSet* set)
	{
		MaskFileBytes in(file);
		uint32_t word = 0;
		if (!in.Word(word))
			return false;
		if (word == RECORD_NO_TEXTURE)
		{
			SetMask(nullptr);
			return true;
		}
		// A word without the 0x01 tag is the whole index and has no width word after it, so its
		// mask is 256 wide.
		int64_t w = 256;
		int32_t index = static_cast<int32_t>(word);
		if ((word >> 24) == 0x01u)
		{
			uint32_t widthWord = 0;
			if (!in.Word(widthWord))
				return false;
			w = widthWord == 0 ? 256 : static_cast<int32_t>(widthWord);
			if (w < 1)
				return false;
			// The low 24 bits hold the index. 0xFFFFFF is 16777215, above 256, so the top byte is
			// filled with ones and the index becomes -1.
			index = static_cast<int32_t>(word & 0xFFFFFFu);
			if (index > 256)
				index = static_cast<int32_t>(word | 0xFF000000u);
		}
		// 64 bits are needed: a width of 65536 already gives 4294967296, past the int range.
		const int64_t n = w * w;
		if (index == -1)
		{
			uint8_t* decoded = nullptr;
			int consumed = 0, decodedSize = 0;
			if (!DecodeMaskBuffer(in.Here(), in.RemainingInt(), &consumed, &decoded, &decodedSize))
				return false;
			// A base mask may decode to nothing, which clears the mask; otherwise it must fill the
			// square exactly.
			if (decodedSize != 0 && decodedSize != n)
				return false;
			in.Skip(consumed);
			if (decodedSize == 0)
				SetMask(nullptr);
			else
				TakeMaskBytes(decoded, static_cast<int>(w));
			return true;
		}
		if (static_cast<uint64_t>(n) > in.Remaining())
			return false;
		Texture* texture = set != nullptr ? set->GetTexture(index) : nullptr;
		// An owned texture is deleted before its pointer is overwritten. The replacement belongs
		// to the set, so the ownership flag is cleared.
		if (m_bOwnTexture && m_pTexture != texture)
			delete m_pTexture;
		m_bOwnTexture = false;
		m_pTexture = texture;
		if (texture != nullptr)
			TakeMaskBytes(in.Here(), static_cast<int>(w));
		// The bytes are passed over even when the set has no such texture, so that the next record
		// starts at the right place.
		in.Skip(static_cast<size_t>(n));
		return true;
	}
}
