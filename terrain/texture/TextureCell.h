#pragma once
#include <vector>

namespace KelmEngine
{
	class CKelmFile;
	class GLTexture2D;
}

namespace KelmTerrain
{
	class DetailTexture;
	class Texture;
	class TextureSet;

	/** One texture cell of a terrain tile: a base layer (a piece of the tile's main texture)
	* and detail layers drawn over it in order, each blended through its mask. Owns its
	* layers. Layer index -1 (any negative index) is the base layer. */
	class TextureCell
	{
	public:
		TextureCell() = default;
		explicit TextureCell(int cellIndex) : m_nCellIndex(cellIndex) {}
		~TextureCell();
		TextureCell(const TextureCell&) = delete;
		TextureCell& operator=(const TextureCell&) = delete;

		/** the base layer's texture becomes base (shared index -1); the layer owns it */
		void SetTexture(Texture* base);
		DetailTexture* GetDetailBase() const { return m_pBase; }
		/** the cell's index in its tile; -1 when made without one */
		int GetCellIndex() const { return m_nCellIndex; }
		Texture* GetTexture() const;
		DetailTexture* GetDetail(int index) const;
		DetailTexture* GetDetail(const Texture* texture) const;
		/** -1 for null, the first detail layer of the texture, else -2 */
		int GetDetailIndex(const Texture* texture) const;
		int GetNumberOfDetails() const { return static_cast<int>(m_details.size()); }
		void AddDetail(DetailTexture* layer) { m_details.push_back(layer); }
		bool RemoveDetail(int index);
		void RemoveAllDetail();

		int GetDetailTextureImageWidth(int index) const;
		int GetDetailTextureImageHeight(int index) const;
		int GetDetailTextureImageBitsPerPixel(int index) const;
		int GetDetailMaskImageWidth(int index) const;
		int GetDetailMaskImageHeight(int index) const;
		int GetDetailMaskImageBitsPerPixel(int) const { return 8; }
		int GetBaseTextureImageWidth() const;
		int GetBaseTextureImageHeight() const;
		int GetBaseTextureImageBitsPerPixel() const;

		KelmEngine::GLTexture2D* BindTexture();
		KelmEngine::GLTexture2D* BindMask();
		KelmEngine::GLTexture2D* BindDetail(int index);
		KelmEngine::GLTexture2D* BindMask(int index);
		void UnbindAll();
		void FlipHorizontal();
		void FlipVertical();

		/** deletes detail layers whose masks are missing or all zero; the base stays */
		void OptimizeLayer();
		void ResizeTextureMaskWidth(int width);
		/** Rescales the other layers so that at every pixel the masks add up to 255 while the
		* target layer (index; -1 the base) keeps its bytes scaled by scale. Returns the number
		* of detail layers when a mask changed, else 0. */
		int NormalizeMask(int index, float scale);

		/** the cell record: the count, the base layer's record, the detail layers' records */
		bool WriteMask(KelmEngine::CKelmFile& file) const;
		/** false when a record is damaged; the layers read before it stay */
		bool ReadMask(KelmEngine::CKelmFile& file, const TextureSet* set);

	private:
		DetailTexture* m_pBase = nullptr;
		std::vector<DetailTexture*> m_details;
		int m_nCellIndex = -1;
	};
}
