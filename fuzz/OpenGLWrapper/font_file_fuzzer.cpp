// Font files from arbitrary bytes: fonts at 13 and 28 px plain, 28 px with a
// 2-pixel outline and 50 px as distance maps; kerning and glyph atlases of a
// fixed ASCII, Latin-1 and CJK text; and a wrapped layout in a narrow box.
// The atlases upload into one offscreen GL context opened at start.
#include "OpenGLWrapper/FontAtlasCache.h"
#include "OpenGLWrapper/FontFreeType.h"
#include "OpenGLWrapper/GLFontAtlas.h"
#include "OpenGLWrapper/GLLabel.h"
#include "core/RefCounted.h"
#include "fuzz/FuzzDefaults.h"
#include "tests/OpenGLWrapper/OffscreenGL.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
	KelmTest::OffscreenGL* g_gl = nullptr;
	std::string g_fontPath;

	const std::u16string kText = u"Kelm AV fi\u00e9\u00fc\u00ff\u4e2d\u6587\u6d4b\u8bd5 W.";

	bool WriteFontFile(const uint8_t* data, size_t size)
	{
		FILE* file = std::fopen(g_fontPath.c_str(), "wb");
		if (!file)
			return false;
		const bool written = std::fwrite(data, 1, size, file) == size;
		return std::fclose(file) == 0 && written;
	}
}

extern "C" int KelmFuzzInitialize(int*, char***)
{
	g_gl = new KelmTest::OffscreenGL(16, 16);
	g_fontPath = "/tmp/kelm_font_fuzz_" + std::to_string(getpid()) + ".ttf";
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace KelmEngine;
	if (!g_gl->IsValid() || !WriteFontFile(data, size))
		return 0;

	struct Config { float size; int outline; bool distanceField; };
	static const Config configs[] = {{13.f, 0, false}, {28.f, 0, false}, {28.f, 2, false}, {50.f, 0, true}};
	for (const Config& c : configs)
	{
		FontFreeType* font = FontFreeType::create(g_fontPath, c.size, DYNAMIC, nullptr, c.distanceField, c.outline);
		if (!font)
			continue;
		int count = 0;
		delete[] font->getHorizontalKerningForTextUTF16(kText, count);
		GLFontAtlas* atlas = font->createFontAtlas();
		if (atlas)
		{
			atlas->prepareLetterDefinitions(kText);
			atlas->Release();
		}
		CObjectAutoReleasePool::GetInstance()->clear();
	}

	GLLabel* label = new GLLabel();
	if (label->setTTFConfig(_ttfConfig(g_fontPath.c_str(), 28.f)))
	{
		label->setDimensions(5, 0);
		label->setAlignment(TextHAlignment::CENTER, TextVAlignment::CENTER);
		label->setString(kText + u"\n" + kText);
		label->computeStringNumLines();
		label->computeHorizontalKernings(label->getString());
		label->getFontAtlas()->prepareLetterDefinitions(label->getString());
		if (LabelTextFormatter::createStringSprites(label) && LabelTextFormatter::multilineText(label))
			LabelTextFormatter::createStringSprites(label);
		LabelTextFormatter::alignText(label);
	}
	label->Release();
	CObjectAutoReleasePool::GetInstance()->clear();
	std::remove(g_fontPath.c_str());
	return 0;
}
