#pragma once
#include <cstdint>

namespace KelmEngine
{
	class CKelmFile;
	class GLTexture2D;
}

namespace KelmTerrain
{
	class Texture;
	class TextureSet;

	/** One texture layer of a terrain texture cell: a texture and its square 8-bit alpha mask.
	* The layer owns its mask; it owns its texture only as a cell's base layer (detail
	* textures belong to the tile's texture set). */
	class DetailTexture
	{
	public:
		/** layer record words of the mask file */
		static constexpr uint32_t RECORD_NO_TEXTURE = 0xFFFFFF00u;
		static constexpr uint32_t RECORD_BASE = 0x01FFFFFFu;
		static constexpr uint32_t RECORD_OLD_BASE = 0xFFFFFFFFu;
		/** whether a record word is a base layer's: decided by the whole word */
		static bool IsBaseRecord(uint32_t word) { return word == RECORD_BASE || word == RECORD_OLD_BASE; }

		DetailTexture(Texture* texture, Texture* mask);
		/** null texture: a layer without texture and mask; otherwise a mask filled with fill */
		DetailTexture(Texture* texture, uint8_t fill);
		~DetailTexture();
		DetailTexture(const DetailTexture&) = delete;
		DetailTexture& operator=(const DetailTexture&) = delete;

		void SetMask(Texture* mask);
		void SetTexture(Texture* texture) { m_pTexture = texture; }
		Texture* GetMask() const { return m_pMask; }
		Texture* GetTexture() const { return m_pTexture; }
		/** the layer deletes its texture (a cell's base texture) */
		void SetOwnsTexture(bool b) { m_bOwnTexture = b; }
		bool OwnsTexture() const { return m_bOwnTexture; }

		/** a new w x w mask all fill (w: the current mask's width, else the settings' mask width) */
		Texture* RegenerateMask(uint8_t fill);
		void FlipHorizontal();
		void FlipVertical();
		KelmEngine::GLTexture2D* BindMask();
		KelmEngine::GLTexture2D* BindTexture();
		void Unbind();

		/** writes the layer record; false when the file refused the bytes */
		bool WriteMask(KelmEngine::CKelmFile& file) const;
		/** Reads one layer record, taking textures from the set. false when the record does
		* not lie within the file's bytes or its mask is not width x width; the layer is then
		* left as it was. */
		bool ReadMask(KelmEngine::CKelmFile& file, const TextureSet* set);

	private:
		/** an alpha mask of w x w bytes, resized to the settings' width when wider */
		void TakeMaskBytes(const uint8_t* bytes, int w);

		Texture* m_pMask = nullptr;
		Texture* m_pTexture = nullptr;
		bool m_bOwnTexture = false;
	};
}
