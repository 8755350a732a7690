/*
 * Manages the layers of one terrain cell: lookup, device binding, flipping, mask editing and the
 * cell's record in the mask file. The base layer lives in m_pBase, apart from the vector of detail
 * layers, so operations on the whole cell handle it in a step of its own. Masks are edited as
 * bytes in memory, after which UnloadTexture drops the device copy so that the next upload works
 * from the new bytes. ReadMask replaces the detail layers but reuses a base layer that already
 * exists.
 */
#include "terrain/texture/TextureCell.h"

#include "app/TerrainSettings.h"
#include "math/NumberCast.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/MaskFileBytes.h"
#include "terrain/texture/Texture.h"

#include <algorithm>

namespace KelmTerrain
{
	namespace
	{
		/** the mask bytes of a layer, null without a mask or pixels */
		uint8_t* CellMaskBytes(DetailTexture* layer)
		{
			if (layer == nullptr || layer->GetMask() == nullptr)
				return nullptr;
			Texture* mask = layer->GetMask();
			if (mask->GetWidth() * mask->GetHeight() * mask->GetBytesPerPixel() == 0)
				return nullptr;
			return mask->GetBuffer();
		}

		/** whether the layer's mask holds at least n bytes */
		bool CellMaskHolds(DetailTexture* layer, size_t n)
		{
			// n counts bytes. NormalizeMask passes the settings' pixel count, as it reads one byte
			// per pixel.
			Texture* mask = layer != nullptr ? layer->GetMask() : nullptr;
			return mask != nullptr && mask->GetBuffer() != nullptr
				&& static_cast<size_t>(mask->GetWidth()) * static_cast<size_t>(mask->GetHeight()) * static_cast<size_t>(mask->GetBytesPerPixel()) >= n;
		}
	}

	TextureCell::~TextureCell()
	{
		delete m_pBase;
		RemoveAllDetail();
	}

	void TextureCell::SetTexture(Texture* base)
	{
		if (base != nullptr)
			base->SetSharedIndex(-1);
		if (m_pBase != nullptr)
		{
			// The old texture is freed only when the layer owned it and it is a different object.
			// Setting the same texture again must not delete the one about to be kept.
			if (m_pBase->OwnsTexture() && m_pBase->GetTexture() != base)
				delete m_pBase->GetTexture();
			m_pBase->SetTexture(base);
		}
		else
		{
			m_pBase = new DetailTexture(base, static_cast<Texture*>(nullptr));
		}
		// Set on both paths, because this flag decides at the next SetTexture whether the texture
		// is deleted.
		m_pBase->SetOwnsTexture(true);
	}

	Texture* TextureCell::GetTexture() const
	{
		return m_pBase != nullptr ? m_pBase->GetTexture() : nullptr;
	}

	DetailTexture* TextureCell::GetDetail(int index) const
	{
		if (index < 0)
			return m_pBase;
		return index < GetNumberOfDetails() ? m_details[static_cast<size_t>(index)] : nullptr;
	}

	// Searches the detail layers only, so the base layer's own texture is not found here. Null is
	// the way to ask for the base layer.
	DetailTexture* TextureCell::GetDetail(const Texture* texture) const
	{
		if (texture == nullptr)
			return m_pBase;
		for (DetailTexture* layer : m_details)
		{
			if (layer->GetTexture() == texture)
				return layer;
		}
		return nullptr;
	}

	int TextureCell::GetDetailIndex(const Texture* texture) const
	{
		if (texture == nullptr)
			return -1;
		for (size_t i = 0; i < m_details.size(); ++i)
		{
			if (m_details[i]->GetTexture() == texture)
				return static_cast<int>(i);
		}
		// This is no index to pass on: GetDetail takes any negative number as the base layer, so
		// callers have to test for -2 first.
		return -2;
	}

	bool TextureCell::RemoveDetail(int index)
	{
		if (index < 0 || index >= GetNumberOfDetails())
			return false;
		// Layers behind this one move down by one place, so higher indices that a caller holds go
		// out of date.
		delete m_details[static_cast<size_t>(index)];
		m_details.erase(m_details.begin() + index);
		return true;
	}

	void TextureCell::RemoveAllDetail()
	{
		for (DetailTexture* layer : m_details)
			delete layer;
		m_details.clear();
	}

	int TextureCell::GetDetailTextureImageWidth(int index) const
	{
		const DetailTexture* layer = GetDetail(index);
		return layer != nullptr && layer->GetTexture() != nullptr ? layer->GetTexture()->GetWidth() : 0;
	}

	int TextureCell::GetDetailTextureImageHeight(int index) const
	{
		const DetailTexture* layer = GetDetail(index);
		return layer != nullptr && layer->GetTexture() != nullptr ? layer->GetTexture()->GetHeight() : 0;
	}

	int TextureCell::GetDetailTextureImageBitsPerPixel(int index) const
	{
		const DetailTexture* layer = GetDetail(index);
		return layer != nullptr && layer->GetTexture() != nullptr ? layer->GetTexture()->GetBitsPerPixel() : 0;
	}

	// The index plays no part: the answer is the settings' mask size, whatever the layer's own
	// mask measures.
	int TextureCell::GetDetailMaskImageWidth(int) const
	{
		return Settings::GetInstance().GetTextureMaskWidth();
	}

	int TextureCell::GetDetailMaskImageHeight(int) const
	{
		return Settings::GetInstance().GetTextureMaskHeight();
	}

	int TextureCell::GetBaseTextureImageWidth() const
	{
		return GetTexture() != nullptr ? GetTexture()->GetWidth() : 0;
	}

	int TextureCell::GetBaseTextureImageHeight() const
	{
		return GetTexture() != nullptr ? GetTexture()->GetHeight() : 0;
	}

	int TextureCell::GetBaseTextureImageBitsPerPixel() const
	{
		return GetTexture() != nullptr ? GetTexture()->GetBitsPerPixel() : 0;
	}

	KelmEngine::GLTexture2D* TextureCell::BindTexture()
	{
		return m_pBase != nullptr ? m_pBase->BindTexture() : nullptr;
	}

	KelmEngine::GLTexture2D* TextureCell::BindMask()
	{
		return m_pBase != nullptr ? m_pBase->BindMask() : nullptr;
	}

	KelmEngine::GLTexture2D* TextureCell::BindDetail(int index)
	{
		DetailTexture* layer = GetDetail(index);
		return layer != nullptr ? layer->BindTexture() : nullptr;
	}

	KelmEngine::GLTexture2D* TextureCell::BindMask(int index)
	{
		DetailTexture* layer = GetDetail(index);
		return layer != nullptr ? layer->BindMask() : nullptr;
	}

	void TextureCell::UnbindAll()
	{
		if (m_pBase != nullptr)
			m_pBase->Unbind();
		for (DetailTexture* layer : m_details)
			layer->Unbind();
	}

	void TextureCell::FlipHorizontal()
	{
		if (m_pBase != nullptr)
			m_pBase->FlipHorizontal();
		for (DetailTexture* layer : m_details)
			layer->FlipHorizontal();
	}

	void TextureCell::FlipVertical()
	{
		if (m_pBase != nullptr)
			m_pBase->FlipVertical();
		for (DetailTexture* layer : m_details)
			layer->FlipVertical();
	}

	// i advances only past a kept layer, because erasing moves the next layer into slot i. With
	// layers A, B, C and B unused, C is examined at index 1. The kept layers stay in their drawing
	// order.
	void TextureCell::OptimizeLayer()
	{
		for (size_t i = 0; i < m_details.size();)
		{
			const Texture* mask = m_details[i]->GetMask();
			bool used = false;
			if (mask != nullptr && mask->GetBuffer() != nullptr)
			{
				const size_t n = static_cast<size_t>(mask->GetWidth()) * static_cast<size_t>(mask->GetHeight()) * static_cast<size_t>(mask->GetBytesPerPixel());
				used = std::any_of(mask->GetBuffer(), mask->GetBuffer() + n, [](uint8_t b) { return b != 0; });
			}
			if (used)
			{
				++i;
				continue;
			}
			delete m_details[i];
			m_details.erase(m_details.begin() + static_cast<std::ptrdiff_t>(i));
		}
	}

	void TextureCell::ResizeTextureMaskWidth(int width)
	{
		auto resize = [width](DetailTexture* layer) {
			// A mask that already has the width is left alone, which also spares its device
			// texture from being made again.
			if (layer == nullptr || layer->GetMask() == nullptr || layer->GetMask()->GetWidth() == width)
				return;
			layer->GetMask()->SetWidth(width);
			layer->GetMask()->UnloadTexture();
		};
		for (DetailTexture* layer : m_details)
			resize(layer);
		resize(m_pBase);
	}

	// Works pixel by pixel: v is the target's scaled byte, others the sum over the remaining
	// layers. Where others is not 0, the remaining layers are multiplied by (255 - v) / others.
	// With target byte 100, scale 1 and other bytes 210 and 100, the factor is 155 / 310 = 0.5;
	// they become 105 and 50, and the sum is 255. A target without mask bytes ends the call before
	// anything changes.
	int TextureCell::NormalizeMask(int index, float scale)
	{
		DetailTexture* target = GetDetail(index);
		uint8_t* targetBytes = CellMaskBytes(target);
		const Settings& settings = Settings::GetInstance();
		const long long pixels = static_cast<long long>(settings.GetTextureMaskWidth()) * settings.GetTextureMaskHeight();
		if (targetBytes == nullptr || pixels <= 0)
			return 0;
		const size_t n = static_cast<size_t>(pixels);
		const bool targetIsDetail = index >= 0;
		// masks that are shorter than the settings' size are not read past their end
		if (!CellMaskHolds(target, n))
			return 0;
		auto holds = [n](DetailTexture* layer) { return CellMaskHolds(layer, n); };
		bool changed = false;
		for (size_t i = 0; i < n; ++i)
		{
			const int v = KelmEngine::SaturatingCast<int>(targetBytes[i] * scale);
			int others = 0;
			// A base layer without a mask counts as fully opaque. RegenerateMask is given the same
			// 255 when that mask has to be made below, so the sum and the rescaled bytes agree.
			if (targetIsDetail && m_pBase != nullptr)
				others += holds(m_pBase) ? m_pBase->GetMask()->GetBuffer()[i] : 255;
			for (size_t k = 0; k < m_details.size(); ++k)
			{
				if (static_cast<int>(k) == index)
					continue;
				if (holds(m_details[k]))
					others += m_details[k]->GetMask()->GetBuffer()[i];
				else if (m_details[k]->GetMask() == nullptr && k == 0)
					others += 255;
			}
			// No layer covers this pixel, and others could not serve as a divisor. A positive
			// scale gives the pixel to the target. Otherwise a detail target passes it to the
			// nearest lower detail layer with a long enough mask, or failing that to the base.
			if (others == 0 && v == 0)
			{
				if (scale > 0.f)
				{
					targetBytes[i] = 255;
				}
				else if (targetIsDetail)
				{
					bool given = false;
					for (int k = index - 1; k >= 0 && !given; --k)
					{
						if (holds(m_details[static_cast<size_t>(k)]))
						{
							m_details[static_cast<size_t>(k)]->GetMask()->GetBuffer()[i] = 255;
							given = true;
						}
					}
					if (!given && m_pBase != nullptr)
					{
						if (m_pBase->GetMask() == nullptr)
							m_pBase->RegenerateMask(255);
						else if (holds(m_pBase))
							m_pBase->GetMask()->GetBuffer()[i] = 255;
					}
				}
			}
			else if (others == 0)
			{
				// Only the target covers this pixel and no other layer can fill the gap, so a
				// partial value such as 40 becomes 255.
				if (v <= 254)
					targetBytes[i] = 255;
			}
			else
			{
				// v can exceed 255 when scale is above 1. Byte 200 at scale 1.5 gives 300; with
				// others at 90 the factor is -45 / 90 = -0.5, and the clamp in scaleByte turns the
				// negative products into 0.
				const float g = static_cast<float>(255 - v) / static_cast<float>(others);
				// A factor of 1 means that v and others already add up to 255.
				if (g == 1.f)
					continue;
				auto scaleByte = [g, i](DetailTexture* layer) {
					uint8_t& b = layer->GetMask()->GetBuffer()[i];
					b = static_cast<uint8_t>(std::clamp(KelmEngine::SaturatingCast<int>(b * g), 0, 255));
				};
				if (targetIsDetail && m_pBase != nullptr)
				{
					// The mask has to exist before scaleByte runs, which dereferences it without a
					// test.
					if (m_pBase->GetMask() == nullptr)
						m_pBase->RegenerateMask(255);
					if (holds(m_pBase))
						scaleByte(m_pBase);
				}
				for (size_t k = 0; k < m_details.size(); ++k)
				{
					if (static_cast<int>(k) == index)
						continue;
					if (m_details[k]->GetMask() == nullptr)
						m_details[k]->RegenerateMask(0);
					if (holds(m_details[k]))
						scaleByte(m_details[k]);
				}
				changed = true;
			}
		}
		if (!changed)
			return 0;
		auto unload = [](DetailTexture* layer) {
			if (layer != nullptr && layer->GetMask() != nullptr)
				layer->GetMask()->UnloadTexture();
		};
		unload(m_pBase);
		for (DetailTexture* layer : m_details)
			unload(layer);
		return GetNumberOfDetails();
	}

	bool TextureCell::WriteMask(KelmEngine::CKelmFile& file) const
	{
		const uint32_t count = static_cast<uint32_t>(m_details.size() + (m_pBase != nullptr ? 1 : 0));
		bool ok = WriteMaskFileWord(file, count);
		// The record is written before ok is looked at, so one failed write does not hold back the
		// later records but still shows in the result.
		if (m_pBase != nullptr)
			ok = m_pBase->WriteMask(file) && ok;
		for (const DetailTexture* layer : m_details)
			ok = layer->WriteMask(file) && ok;
		return ok;
	}

	bool TextureCell::ReadMask(KelmEngine::CKelmFile& file, const TextureSet* set)
	{
		// The old detail layers go before anything is read, so a failed read does not bring them
		// back.
		RemoveAllDetail();
		MaskFileBytes in(file);
		uint32_t countWord = 0;
		if (!in.Word(countWord))
			return false;
		const int32_t count = static_cast<int32_t>(countWord);
		// The count is taken as signed: zero, or a word with its top bit set, leaves the cell
		// without detail layers and still succeeds.
		if (count <= 0)
			return true;
		// every record takes at least one word
		if (static_cast<size_t>(count) > in.Remaining() / 4)
			return false;
		uint32_t first = 0;
		// Peeked rather than consumed, because the layer's own ReadMask starts at this word. It is
		// sure to be there: count is at least 1 and the check above demands four bytes per record.
		in.PeekWord(first);
		int32_t i = 0;
		if (DetailTexture::IsBaseRecord(first))
		{
			if (m_pBase != nullptr)
			{
				if (!m_pBase->ReadMask(file, set))
					return false;
			}
			else
			{
				auto* layer = new DetailTexture(nullptr, static_cast<Texture*>(nullptr));
				if (!layer->ReadMask(file, set))
				{
					delete layer;
					return false;
				}
				// Adopted only once its record has been read; after a failure m_pBase stays null.
				m_pBase = layer;
			}
			// The base record uses up one of the count: with a count of 4, three detail records
			// follow.
			i = 1;
		}
		for (; i < count; ++i)
		{
			auto* layer = new DetailTexture(nullptr, static_cast<Texture*>(nullptr));
			if (!layer->ReadMask(file, set))
			{
				delete layer;
				return false;
			}
			m_details.push_back(layer);
		}
		return true;
	}
}
