// Text layout and glyph rasterisation beside their references: laying out a
// wrapped paragraph on a warm atlas against HarfBuzz shaping the same text on
// the same FreeType face plus the same greedy wrap ("rate_ratio": our glyphs a
// second over HarfBuzz's, goal >= 1.0), and rasterising a set of glyphs into
// a cold atlas against FreeType rendering them ("ratio": our time over
// FreeType's, goal <= 1.3).
#include "OpenGLWrapper/FontFreeType.h"
#include "OpenGLWrapper/GLFontAtlas.h"
#include "assets/FontRendererOpenGL.h"
#include "core/RefCounted.h"
#include "tests/OpenGLWrapper/OffscreenGL.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <chrono>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

	/** About 2,000 characters of prose, words of varied length. */
	std::u16string Paragraph()
	{
		static const char16_t* words[] = {u"the", u"engine", u"draws", u"text", u"through", u"glyph", u"atlases,",
			u"laying", u"out", u"each", u"letter", u"of", u"a", u"label", u"and", u"wrapping", u"lines", u"at",
			u"spaces;", u"kerning", u"moves", u"pairs", u"like", u"AV", u"closer."};
		std::u16string text;
		for (size_t i = 0; text.size() < 2000; ++i)
		{
			text += words[(i * 7 + i / 3) % (sizeof(words) / sizeof(words[0]))];
			text += u' ';
		}
		text.resize(2000);
		return text;
	}

	template <class F>
	double Seconds(F f)
	{
		auto start = std::chrono::steady_clock::now();
		f();
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}

	/** One GL context for the atlas pages. */
	KelmTest::OffscreenGL& Context()
	{
		static KelmTest::OffscreenGL gl(16, 16);
		return gl;
	}

	/** HarfBuzz over a FreeType face at 28 px, with the same greedy wrap. */
	class HarfBuzzLayout
	{
	public:
		HarfBuzzLayout()
		{
			FT_Init_FreeType(&m_library);
			FT_New_Face(m_library, kFace, 0, &m_face);
			FT_Set_Char_Size(m_face, 28 * 64, 28 * 64, 72, 72);
			m_font = hb_ft_font_create_referenced(m_face);
			m_buffer = hb_buffer_create();
		}
		~HarfBuzzLayout()
		{
			hb_buffer_destroy(m_buffer);
			hb_font_destroy(m_font);
			FT_Done_Face(m_face);
			FT_Done_FreeType(m_library);
		}
		/** Shapes the text and breaks it at the last space before the width; returns the line count. */
		int Layout(const std::u16string& text, int width)
		{
			hb_buffer_reset(m_buffer);
			hb_buffer_add_utf16(m_buffer, reinterpret_cast<const uint16_t*>(text.data()), (int)text.size(), 0, (int)text.size());
			hb_buffer_guess_segment_properties(m_buffer);
			hb_shape(m_font, m_buffer, nullptr, 0);
			unsigned int count = 0;
			const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(m_buffer, &count);
			const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(m_buffer, &count);
			m_x.resize(count);
			int lines = 1, penX = 0, lineStart = 0, lastSpace = -1;
			for (unsigned int i = 0; i < count; ++i)
			{
				m_x[i] = penX + (pos[i].x_offset >> 6);
				if (text[info[i].cluster] == u' ')
					lastSpace = (int)i;
				penX += pos[i].x_advance >> 6;
				if (penX - lineStart > width && lastSpace >= 0)
				{
					++lines;
					lineStart = m_x[(size_t)lastSpace + 1 < count ? (size_t)lastSpace + 1 : i];
					lastSpace = -1;
				}
			}
			return lines;
		}

	private:
		FT_Library m_library = nullptr;
		FT_Face m_face = nullptr;
		hb_font_t* m_font = nullptr;
		hb_buffer_t* m_buffer = nullptr;
		std::vector<int> m_x;
	};
}

static void BM_LayoutVsHarfBuzz(benchmark::State& state)
{
	if (!Context().IsValid())
	{
		state.SkipWithError("no GL context");
		return;
	}
	const std::u16string text = Paragraph();
	// Size 14 lays out on the 28-pixel atlas; the box is 400 raster pixels wide.
	CFontRendererOpenGL* renderer = CFontRendererOpenGL::create(kFace, 14);
	renderer->addref();
	CObjectAutoReleasePool::GetInstance()->clear();
	renderer->setDimensions(400, 0);
	renderer->SetUTF16Text(text.c_str());
	renderer->UpdateLetterSprites(0);
	HarfBuzzLayout harfBuzz;

	const int runs = 20;
	double ours = 0, theirs = 0;
	for (auto _ : state)
	{
		ours += Seconds([&] {
			for (int i = 0; i < runs; ++i)
			{
				renderer->SetUTF16Text(text.c_str());
				benchmark::DoNotOptimize(renderer->UpdateLetterSprites(0));
			}
		});
		theirs += Seconds([&] {
			for (int i = 0; i < runs; ++i)
				benchmark::DoNotOptimize(harfBuzz.Layout(text, 400));
		});
	}
	const double glyphs = (double)text.size() * runs * (double)state.iterations();
	state.counters["glyphs_per_s"] = glyphs / ours;
	state.counters["harfbuzz_glyphs_per_s"] = glyphs / theirs;
	state.counters["rate_ratio"] = ours > 0 ? theirs / ours : 0;
	renderer->Release();
}
BENCHMARK(BM_LayoutVsHarfBuzz)->Unit(benchmark::kMillisecond)->Iterations(5);

static void BM_ColdGlyphsVsFreeType(benchmark::State& state)
{
	if (!Context().IsValid())
	{
		state.SkipWithError("no GL context");
		return;
	}
	std::u16string glyphs;
	for (char16_t c = 0x21; c < 0x180; ++c)
		if (c < 0x7F || c > 0xA0)
			glyphs.push_back(c);
	FontFreeType* font = FontFreeType::create(kFace, 28, DYNAMIC, nullptr);
	GLFontAtlas* atlas = font->createFontAtlas();
	CObjectAutoReleasePool::GetInstance()->clear();

	FT_Library library;
	FT_Face face;
	FT_Init_FreeType(&library);
	FT_New_Face(library, kFace, 0, &face);
	FT_Set_Char_Size(face, 28 * 64, 28 * 64, 72, 72);

	// One untimed round each: the first texture a process creates pays the
	// driver's own start-up, which is not the atlas's cost.
	atlas->prepareLetterDefinitions(glyphs);
	for (char16_t c : glyphs)
		FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT);

	double ours = 0, theirs = 0;
	for (auto _ : state)
	{
		ours += Seconds([&] {
			atlas->reset();
			benchmark::DoNotOptimize(atlas->prepareLetterDefinitions(glyphs));
		});
		theirs += Seconds([&] {
			for (char16_t c : glyphs)
				benchmark::DoNotOptimize(FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT));
		});
	}
	state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
	state.counters["ours_ms"] = ours / state.iterations() * 1e3;
	state.counters["freetype_ms"] = theirs / state.iterations() * 1e3;
	FT_Done_Face(face);
	FT_Done_FreeType(library);
	atlas->Release();
}
BENCHMARK(BM_ColdGlyphsVsFreeType)->Unit(benchmark::kMillisecond)->Iterations(200);
