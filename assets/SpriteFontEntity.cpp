/*
 * Draws text by handing each call to a font renderer that is made on first use. The draw calls and
 * GetLabel go through EnsureDeviceObjects, which creates the renderer from the translated face
 * name and the size. The alias table is static and shared by all sprite fonts.
 */
#include "assets/SpriteFontEntity.h"

#include "assets/FontRendererOpenGL.h"
#include "util/Logger.h"

namespace KelmEngine
{
	std::map<std::string, std::string> SpriteFontEntity::g_mapFontNames;

	void SpriteFontEntity::AddFontName(const std::string& sLocalName, const std::string& sTypeFaceName)
	{
		if (sLocalName.empty())
			g_mapFontNames.clear();
		else
			g_mapFontNames[sLocalName] = sTypeFaceName;
	}

	std::string SpriteFontEntity::TranslateFontName(const std::string& sLocalName)
	{
		auto it = g_mapFontNames.find(sLocalName);
		// One lookup only: a face that is itself an alias is not translated further.
		return it != g_mapFontNames.end() ? it->second : sLocalName;
	}

	SpriteFontEntityOpenGL::~SpriteFontEntityOpenGL()
	{
		ReleaseRenderer();
	}

	void SpriteFontEntityOpenGL::ReleaseRenderer()
	{
		if (m_pRenderer)
		{
			m_pRenderer->Release();
			m_pRenderer = nullptr;
		}
	}

	// Reads name and size at this moment; later changes to them wait until the renderer is remade.
	int SpriteFontEntityOpenGL::InitDeviceObjects()
	{
		if (m_bIsInitialized)
			return 0;
		// Set before the attempt, so a font that fails is not tried again, and logged again, on
		// each draw.
		m_bIsInitialized = true;
		ReleaseRenderer();
		// the font name keeps what the caller asked for; the renderer reads the face it stands for
		m_pRenderer = CFontRendererOpenGL::create(TranslateFontName(m_sFontName), m_nFontSize);
		// create returns a pooled object; without this reference the pool would free it.
		if (m_pRenderer)
			m_pRenderer->addref();
		else
			CLogger::GetSingleton().WriteFormated("warning: failed to init font entity: %s;%d\n", m_sFontName.c_str(), m_nFontSize);
		return 0;
	}

	int SpriteFontEntityOpenGL::DeleteDeviceObjects()
	{
		m_bIsInitialized = false;
		ReleaseRenderer();
		return 0;
	}

	int SpriteFontEntityOpenGL::RendererRecreated()
	{
		// The cached atlases are emptied first, so the new renderer does not start on pages of the
		// lost context.
		CFontRendererOpenGL::RendererRecreated();
		DeleteDeviceObjects();
		InitDeviceObjects();
		return 0;
	}

	void SpriteFontEntityOpenGL::Cleanup()
	{
		ReleaseRenderer();
	}

	void SpriteFontEntityOpenGL::EnsureDeviceObjects()
	{
		if (!IsInitialized())
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
	}

	int SpriteFontEntityOpenGL::DrawTextA(ISpriteRenderer* pSprite, const char* text, int, RECT& rect, uint32_t dwTextFormat, Color textColor)
	{
		EnsureDeviceObjects();
		if (m_pRenderer)
			m_pRenderer->DrawTextA(pSprite, text, rect, dwTextFormat, textColor);
		return 0;
	}

	int SpriteFontEntityOpenGL::DrawTextW(ISpriteRenderer* pSprite, const char16_t* text, int, RECT& rect, uint32_t dwTextFormat, Color textColor)
	{
		EnsureDeviceObjects();
		if (m_pRenderer)
			m_pRenderer->DrawTextW(pSprite, text, rect, dwTextFormat, textColor);
		return 0;
	}

	GLLabel* SpriteFontEntityOpenGL::GetLabel()
	{
		EnsureDeviceObjects();
		return m_pRenderer;
	}

	float SpriteFontEntityOpenGL::GetFontScaling()
	{
		// Does not make the renderer, so the scale is 1 before first use.
		return m_pRenderer ? m_pRenderer->GetFontScaling() : 1.f;
	}
}
