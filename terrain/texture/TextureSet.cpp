/*
 * Keeps a tile's shared detail textures in a list whose positions double as their shared indices,
 * and reads and writes that list in the mask file. Cells point at these textures through their
 * layers, so a texture may be deleted only after the layers using it are gone. Whatever removes
 * entries must therefore clean up the cells first and renumber the survivors afterwards.
 */
#include "terrain/texture/TextureSet.h"

#include "terrain/GlobalTerrain.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "io/PathReplaceables.h"
#include "terrain/texture/DetailTexture.h"
#include "terrain/texture/MaskFileBytes.h"
#include "terrain/texture/Texture.h"
#include "terrain/texture/TextureCell.h"

namespace KelmTerrain
{
	TextureSet::~TextureSet()
	{
		for (Texture* texture : m_textures)
			delete texture;
	}

	// Takes ownership and dereferences the texture, so it must not be null.
	int TextureSet::AddTexture(Texture* texture)
	{
		m_textures.push_back(texture);
		const int index = static_cast<int>(m_textures.size()) - 1;
		texture->SetSharedIndex(index);
		return index;
	}

	int TextureSet::FindTexture(const KelmEngine::TextureEntity* asset) const
	{
		for (size_t i = 0; i < m_textures.size(); ++i)
		{
			if (m_textures[i]->IsEqual(asset))
				return m_textures[i]->GetSharedIndex();
		}
		return -1;
	}

	Texture* TextureSet::GetTexture(int index) const
	{
		return index >= 0 && index < GetNumTextures() ? m_textures[static_cast<size_t>(index)] : nullptr;
	}

	// True can come only from swapping the asset of an existing entry. An index at or past the end
	// appends the asset unless it is already listed, and returns false in both cases.
	bool TextureSet::ReplaceTexture(int index, KelmEngine::TextureEntity* asset)
	{
		if (index >= GetNumTextures())
		{
			const int found = FindTexture(asset);
			if (found < 0)
				AddTexture(new Texture(asset));
			return false;
		}
		if (index < 0 || asset == nullptr || m_textures[static_cast<size_t>(index)] == nullptr)
			return false;
		// Refuses an asset that another entry already wraps, so that FindTexture keeps a single
		// answer for it.
		for (size_t i = 0; i < m_textures.size(); ++i)
		{
			if (static_cast<int>(i) != index && m_textures[i]->IsEqual(asset) && m_textures[i]->GetSharedIndex() >= 0)
				return false;
		}
		return m_textures[static_cast<size_t>(index)]->SetTextureEntity(asset);
	}

	void TextureSet::RemoveTexture(int index, TextureCell* const* cells, int cellCount, bool normalize)
	{
		if (cells == nullptr || cellCount <= 0 || m_textures.empty())
			return;
		Texture* removed = GetTexture(index);
		// Reads the shared index of the layers' textures, so it may run only while the removed
		// texture is still alive.
		auto firstLayerOf = [removed, index](TextureCell* cell) {
			for (int k = 0; k < cell->GetNumberOfDetails(); ++k)
			{
				const Texture* t = cell->GetDetail(k)->GetTexture();
				if (t != nullptr && (t == removed || t->GetSharedIndex() == index))
					return k;
			}
			return -1;
		};
		for (int c = 0; c < cellCount; ++c)
		{
			TextureCell* cell = cells[c];
			if (cell == nullptr)
				continue;
			// Scale 0 hands the layer's share to the others before it disappears. If the layer has
			// 153 and one other layer 102, the factor is 255 / 102 = 2.5 and the other layer ends
			// at 255.
			if (normalize && firstLayerOf(cell) >= 0)
				cell->NormalizeMask(firstLayerOf(cell), 0.f);
			if (firstLayerOf(cell) >= 0)
				cell->RemoveDetail(firstLayerOf(cell));
		}
		if (removed == nullptr)
			return;
		delete removed;
		m_textures.erase(m_textures.begin() + index);
		// Entries behind the gap moved down: after removing index 1 of four, the former 2 and 3
		// become 1 and 2.
		for (size_t i = 0; i < m_textures.size(); ++i)
			m_textures[i]->SetSharedIndex(static_cast<int>(i));
	}

	void TextureSet::GarbageCollect(TextureCell* const* cells, int cellCount)
	{
		// Without cells nothing could be marked as used and the whole list would be deleted, so
		// the call does nothing.
		if (m_textures.empty() || cells == nullptr || cellCount <= 0)
			return;
		std::vector<bool> used(m_textures.size(), false);
		for (int c = 0; c < cellCount; ++c)
		{
			TextureCell* cell = cells[c];
			if (cell == nullptr)
				continue;
			// Has to come before the marking, or a layer with an all-zero mask would keep its
			// texture alive.
			cell->OptimizeLayer();
			for (int k = 0; k < cell->GetNumberOfDetails(); ++k)
			{
				const Texture* t = cell->GetDetail(k)->GetTexture();
				if (t != nullptr && t->GetSharedIndex() >= 0 && t->GetSharedIndex() < GetNumTextures())
					used[static_cast<size_t>(t->GetSharedIndex())] = true;
			}
		}
		std::vector<Texture*> kept;
		for (size_t i = 0; i < m_textures.size(); ++i)
		{
			if (used[i])
			{
				// The size before the push is the new position. With entries 0 and 2 used, entry 2
				// becomes 1. Layers hold pointers, so they see the new number without being
				// touched.
				m_textures[i]->SetSharedIndex(static_cast<int>(kept.size()));
				kept.push_back(m_textures[i]);
			}
			else
			{
				delete m_textures[i];
			}
		}
		m_textures.swap(kept);
	}

	void TextureSet::UnbindAllTextures()
	{
		for (Texture* texture : m_textures)
			texture->UnloadTexture();
	}

	bool TextureSet::WriteMask(KelmEngine::CKelmFile& file) const
	{
		bool ok = WriteMaskFileWord(file, static_cast<uint32_t>(m_textures.size()));
		for (const Texture* texture : m_textures)
		{
			// A texture that wraps no asset is written with length 0 and no bytes, so it still
			// takes up its place.
			std::string name;
			if (const KelmEngine::TextureEntity* asset = texture->GetTextureEntity())
				name = EncodeTerrainFilePath(const_cast<KelmEngine::TextureEntity*>(asset)->GetIdentifier());
			ok = WriteMaskFileWord(file, static_cast<uint32_t>(name.size())) && ok;
			if (!name.empty())
				ok = file.write(name.data(), static_cast<int>(name.size())) == static_cast<int>(name.size()) && ok;
		}
		return ok;
	}

	bool TextureSet::ReadMask(KelmEngine::CKelmFile& file)
	{
		MaskFileBytes in(file);
		uint32_t countWord = 0;
		if (!in.Word(countWord))
			return false;
		const int32_t count = static_cast<int32_t>(countWord);
		// every entry takes at least its length word
		if (count < 0 || static_cast<size_t>(count) > in.Remaining() / 4)
			return false;
		for (int32_t i = 0; i < count; ++i)
		{
			uint32_t lengthWord = 0;
			if (!in.Word(lengthWord))
				return false;
			const int32_t length = static_cast<int32_t>(lengthWord);
			// The signed length rejects words with the top bit set, and the last test keeps the
			// string copy within the file's bytes.
			if (length < 0 || length > MAX_NAME_LENGTH || static_cast<size_t>(length) > in.Remaining())
				return false;
			const std::string stored(reinterpret_cast<const char*>(in.Here()), static_cast<size_t>(length));
			in.Skip(static_cast<size_t>(length));
			if (stored.empty())
			{
				// a texture that wrapped no asset keeps its place in the list
				AddTexture(new Texture(static_cast<KelmEngine::TextureEntity*>(nullptr)));
				continue;
			}
			std::string name;
			KelmEngine::CPathReplaceables::GetSingleton().DecodePath(name, stored);
			KelmEngine::CKelmWorldAsset* assets = KelmEngine::CKelmWorldAsset::GetSingleton();
			KelmEngine::TextureEntity* asset = assets != nullptr ? assets->LoadTexture("", name, 1) : nullptr;
			const int found = asset != nullptr ? FindTexture(asset) : -1;
			// An entry whose asset did not load is added all the same, so that the entries after
			// it keep their indices.
			if (found < 0)
				AddTexture(new Texture(asset));
		}
		return true;
	}
}
