#pragma once
#include <vector>

namespace KelmEngine
{
	class CKelmFile;
	class TextureEntity;
}

namespace KelmTerrain
{
	class Texture;
	class TextureCell;

	/** The detail textures shared by the cells of one tile. Owns them; each texture's shared
	* index is its position, which is what the tile's mask file stores. */
	class TextureSet
	{
	public:
		/** names in the texture list of a mask file are at most this long */
		static constexpr int MAX_NAME_LENGTH = 511;

		TextureSet() = default;
		~TextureSet();
		TextureSet(const TextureSet&) = delete;
		TextureSet& operator=(const TextureSet&) = delete;

		int AddTexture(Texture* texture);
		/** the index of the first texture wrapping the asset, else -1 */
		int FindTexture(const KelmEngine::TextureEntity* asset) const;
		Texture* GetTexture(int index) const;
		int GetNumTextures() const { return static_cast<int>(m_textures.size()); }
		bool ReplaceTexture(int index, KelmEngine::TextureEntity* asset);
		/** removes the texture and its layers in the cells (renormalised first when asked) */
		void RemoveTexture(int index, TextureCell* const* cells, int cellCount, bool normalize);
		/** drops textures no cell uses and renumbers the rest */
		void GarbageCollect(TextureCell* const* cells, int cellCount);
		void UnbindAllTextures();

		/** the texture list record: count, then each name's length and bytes */
		bool WriteMask(KelmEngine::CKelmFile& file) const;
		/** adds the listed textures; false when the list does not lie within the file */
		bool ReadMask(KelmEngine::CKelmFile& file);

	private:
		std::vector<Texture*> m_textures;
	};
}
