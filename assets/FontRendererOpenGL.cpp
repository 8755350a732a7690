#include "assets/FontRendererOpenGL.h"

#include "OpenGLWrapper/FontAtlasCache.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/ISpriteRenderer.h"
#include "assets/TextureEntityOpenGL.h"
#include "io/FileUtils.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "math/NumberCast.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace KelmEngine
{
	const char* const CFontRendererOpenGL::SystemFontFile = "fonts/DroidSansFallback.ttf";

	CFontRendererOpenGL::CFontRendererOpenGL() : GLLabel(nullptr, TextHAlignment::LEFT, TextVAlignment::TOP, false, false) {}

	CFontRendererOpenGL* CFontRendererOpenGL::create(const std::string& fontName, int fontSize)
	{
		// A size of 0 or below would give a zero scale that drawing divides by.
		if (fontSize <= 0)
			return nullptr;
		const bool isSystem = fontName == "System" || fontName == "system";
		const std::string fontFile = isSystem ? std::string(SystemFontFile) : fontName;

		CFontRendererOpenGL* renderer = new CFontRendererOpenGL();
		renderer->requestedSize = fontSize;
		renderer->rasterSize = fontSize < 15 ? 28 : 50;
		renderer->fontScaling = (float)fontSize / (float)renderer->rasterSize;
		if (CFileUtils::FileExist(fontFile))
		{
			_ttfConfig config(fontFile.c_str(), (float)renderer->rasterSize, DYNAMIC, nullptr, false, 0);
			if (renderer->setTTFConfig(config))
			{
				renderer->setFontScale(renderer->fontScaling);
				// The pool takes over the creation reference until the frame ends.
				renderer->AddToAutoReleasePool();
				renderer->Release();
				return renderer;
			}
		}
		renderer->Release();
		CLogger::GetSingleton().WriteFormated("error: font file: %s does not exist or invalid\n", fontFile.c_str());
		if (isSystem)
			return nullptr;
		CLogger::GetSingleton().WriteFormated("non-exist font %s is replaced with system font\n", fontName.c_str());
		return create("System", fontSize);
	}

	void CFontRendererOpenGL::SetUTF16Text(const char16_t* newText)
	{
		text = newText ? std::u16string(newText) : std::u16string();
	}

	void CFontRendererOpenGL::RendererRecreated()
	{
		FontAtlasCache::purgeCachedData();
	}

	bool CFontRendererOpenGL::DrawTextA(ISpriteRenderer* pSprite, const char* utf8, RECT& rect, uint32_t dwTextFormat, Color textColor)
	{
		if (!utf8 || utf8[0] == '\0')
			return false;
		std::u16string utf16;
		if (!StringHelper::UTF8ToUTF16(utf8, utf16))
			return false;
		return DrawTextW(pSprite, utf16.c_str(), rect, dwTextFormat, textColor);
	}

	bool CFontRendererOpenGL::DrawTextW(ISpriteRenderer* pSprite, const char16_t* newText, RECT& rect, uint32_t dwTextFormat, Color textColor)
	{
		if (!newText || newText[0] == 0)
			return false;
		text.clear();
		for (const char16_t* p = newText; *p; ++p)
			if (*p != u'\r')
				text.push_back(*p);
		if (!pSprite)
			return false;

		int width = std::max(0, rect.right - rect.left);
		int height = std::max(0, rect.bottom - rect.top);
		const TextHAlignment hAlign = (dwTextFormat & DT_CENTER) ? TextHAlignment::CENTER
			: (dwTextFormat & DT_RIGHT) ? TextHAlignment::RIGHT : TextHAlignment::LEFT;
		const TextVAlignment vAlign = (dwTextFormat & DT_VCENTER) ? TextVAlignment::CENTER
			: (dwTextFormat & DT_BOTTOM) ? TextVAlignment::BOTTOM : TextVAlignment::TOP;
		int boxHeight = height;
		if ((dwTextFormat & DT_NOCLIP) && vAlign == TextVAlignment::TOP)
			boxHeight = std::max(height, 500);
		setPosition((float)rect.left, (float)rect.top);

		if (fontScaling != 1.f)
		{
			// Lay out in raster pixels.
			width = KelmEngine::SaturatingCast<int>(width / fontScaling + 0.999f);
			height = KelmEngine::SaturatingCast<int>(height / fontScaling + 0.999f);
			boxHeight = KelmEngine::SaturatingCast<int>(boxHeight / fontScaling + 0.999f);
		}
		if (boxHeight > 0 && lineHeight > (float)boxHeight)
		{
			if (vAlign == TextVAlignment::CENTER)
				positionY -= (lineHeight - (float)boxHeight) / 2;
			boxHeight = KelmEngine::SaturatingCast<int>(lineHeight);
		}
		setDimensions((uint32_t)width, (uint32_t)boxHeight);
		setAlignment(hAlign, vAlign);
		if (!UpdateLetterSprites(dwTextFormat))
			return false;

		if (dwTextFormat & DT_CALCRECT)
		{
			const int contentHeight = KelmEngine::SaturatingCast<int>(contentSize.height);
			if (vAlign == TextVAlignment::CENTER && height < contentHeight)
				rect.top -= KelmEngine::SaturatingCast<int>(fontScaling * (float)((contentHeight - boxHeight) / 2));
			if (fontScaling == 1.f)
			{
				rect.right = rect.left + KelmEngine::SaturatingCast<int>(contentSize.width);
				rect.bottom = rect.top + contentHeight;
			}
			else
			{
				rect.right = rect.left + KelmEngine::SaturatingCast<int>(fontScaling * contentSize.width + 0.999f);
				rect.bottom = rect.top + KelmEngine::SaturatingCast<int>(fontScaling * (float)contentHeight + 0.999f);
			}
			return true;
		}
		RenderLetterSprites(pSprite, textColor);
		return true;
	}

	bool CFontRendererOpenGL::UpdateLetterSprites(uint32_t dwTextFormat)
	{
		if (!fontAtlas || text.empty())
			return false;
		computeStringNumLines();
		computeHorizontalKernings(text);
		fontAtlas->prepareLetterDefinitions(text);
		LabelTextFormatter::createStringSprites(this);
		if (!(dwTextFormat & DT_SINGLELINE) && maxLineWidth != 0 && contentSize.width > (float)maxLineWidth)
		{
			if (LabelTextFormatter::multilineText(this))
				LabelTextFormatter::createStringSprites(this);
		}
		if (labelWidth != 0 || (numLines >= 2 && hAlignment != TextHAlignment::LEFT))
			LabelTextFormatter::alignText(this);
		return true;
	}

	void CFontRendererOpenGL::RenderLetterSprites(ISpriteRenderer* pSprite, Color color)
	{
		pSprite->SetTextMode(true);
		DoRender(pSprite, color);
		pSprite->SetTextMode(false);
	}

	void CFontRendererOpenGL::DoRender(ISpriteRenderer* pSprite, Color color)
	{
		if (!fontAtlas)
			return;
		// The pages of this call, each wrapped once in a temporary texture asset.
		const std::unordered_map<int, GLTexture2D*> pages = fontAtlas->getTextures();
		std::unordered_map<int, std::unique_ptr<TextureEntityOpenGL>> wrapped;
		const bool scaled = fontScaling != 1.f;
		Matrix4 saved;
		if (scaled)
		{
			pSprite->GetTransform(saved);
			const Vector2 scaling(fontScaling, fontScaling);
			const Vector2 translation(positionX, positionY);
			Matrix4 transform, combined;
			KelmMatrixTransformation2D(&transform, nullptr, 0.f, &scaling, nullptr, 0.f, &translation);
			KelmMatrixMultiply(&combined, &transform, &saved);
			pSprite->SetTransform(combined);
		}
		const float originX = scaled ? 0.f : positionX;
		const float originY = scaled ? 0.f : positionY;
		// Label coordinates run up from the box bottom. A box of no height was laid
		// out from the text's own height, so that is the bottom to flip against;
		// the text then starts at the rectangle's top rather than above it.
		const float boxHeight = labelHeight > 0 ? (float)labelHeight : (float)KelmEngine::SaturatingCast<int>(contentSize.height);
		const int count = std::min(letterCount, (int)letters.size());
		for (int i = 0; i < count; ++i)
		{
			const LetterInfo& letter = letters[(size_t)i];
			if (!letter.definition.isValid)
				continue;
			auto page = pages.find(letter.definition.page);
			if (page == pages.end())
				continue;
			std::unique_ptr<TextureEntityOpenGL>& texture = wrapped[letter.definition.page];
			if (!texture)
				texture = std::make_unique<TextureEntityOpenGL>(page->second);
			RECT src;
			src.left = KelmEngine::SaturatingCast<int>(letter.definition.u);
			src.top = KelmEngine::SaturatingCast<int>(letter.definition.v);
			src.right = KelmEngine::SaturatingCast<int>(src.left + letter.definition.width);
			src.bottom = KelmEngine::SaturatingCast<int>(src.top + letter.definition.height);
			const Vector3 position(letter.position.x + originX, boxHeight - letter.position.y + originY, 0.f);
			pSprite->DrawQuad(texture.get(), &src, nullptr, &position, color);
		}
		if (scaled)
			pSprite->SetTransform(saved);
	}
}
