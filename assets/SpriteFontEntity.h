#pragma once
// Sprite fonts: the assets through which the GUI and the 2D painter draw text,
// a face name and a pixel size with one TrueType font renderer behind them.
#include "assets/AssetEntity.h"
#include "assets/AssetManager.h"
#include "math/Color.h"
#include "util/WinTypes.h"

#include <cstdint>
#include <map>
#include <string>

namespace KelmEngine
{
	class CFontRendererOpenGL;
	class GLLabel;
	class ISpriteRenderer;

	/** A sprite font: face name and size, and the process-wide table of face-name
	* aliases. Its own draw calls do nothing; SpriteFontEntityOpenGL draws. */
	class SpriteFontEntity : public AssetEntity
	{
	public:
		SpriteFontEntity() = default;
		explicit SpriteFontEntity(const std::string& key) : AssetEntity(key) {}

		int GetAssetType() override { return spritefont; }

		const std::string& GetFontName() const { return m_sFontName; }
		void SetFontName(const std::string& name) { m_sFontName = name; }
		int GetFontSize() const { return m_nFontSize; }
		void SetFontSize(int size) { m_nFontSize = size; }

		/** Maps a font name to a face (replacing an earlier face); an empty name empties the table. */
		static void AddFontName(const std::string& sLocalName, const std::string& sTypeFaceName);
		/** The face mapped to the name, or the name itself. */
		static std::string TranslateFontName(const std::string& sLocalName);

		/** Draws a zero-ended text (the count is not used); with format flag 0x400
		* the needed rectangle comes back through rect. Always 0. */
		virtual int DrawTextA(ISpriteRenderer* pSprite, const char* text, int nCount, RECT& rect, uint32_t dwTextFormat, Color textColor)
		{
			return 0;
		}
		virtual int DrawTextW(ISpriteRenderer* pSprite, const char16_t* text, int nCount, RECT& rect, uint32_t dwTextFormat, Color textColor)
		{
			return 0;
		}

	protected:
		std::string m_sFontName;
		int32_t m_nFontSize = 0;

	private:
		static std::map<std::string, std::string> g_mapFontNames;
	};

	/** The sprite font the engine creates: it owns one font renderer (one
	* reference), made on first use and remade when the GL context is recreated. */
	class SpriteFontEntityOpenGL : public SpriteFontEntity
	{
	public:
		SpriteFontEntityOpenGL() = default;
		explicit SpriteFontEntityOpenGL(const std::string& key) : SpriteFontEntity(key) {}
		~SpriteFontEntityOpenGL() override;

		int InitDeviceObjects() override;
		int DeleteDeviceObjects() override;
		int RendererRecreated() override;
		void Cleanup() override;

		int DrawTextA(ISpriteRenderer* pSprite, const char* text, int nCount, RECT& rect, uint32_t dwTextFormat, Color textColor) override;
		int DrawTextW(ISpriteRenderer* pSprite, const char16_t* text, int nCount, RECT& rect, uint32_t dwTextFormat, Color textColor) override;

		/** The renderer as a label (its atlas gives letter metrics); null when the font cannot be made. */
		GLLabel* GetLabel();
		/** The renderer's scale from raster to requested pixels; 1 without renderer. */
		float GetFontScaling();
		CFontRendererOpenGL* GetRenderer() const { return m_pRenderer; }

	private:
		/** Makes the renderer on first use. */
		void EnsureDeviceObjects();
		void ReleaseRenderer();

		CFontRendererOpenGL* m_pRenderer = nullptr;
	};

	/** The manager of sprite fonts ("FontManager" of the world asset manager). */
	typedef AssetManager<SpriteFontEntity, SpriteFontEntityOpenGL> SpriteFontAssetManager;
}
