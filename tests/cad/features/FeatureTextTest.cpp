#include "cad/features/FeatureText.h"
#include "tests/cad/features/ShapeChecks.h"

#include <BRepCheck_Analyzer.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace qeloce::test
{
namespace
{

const char* const kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TopoDS_Shape render(const char* text, double height = 0.1, double size = 1.0, std::string* output = nullptr)
{
    FeatureText feature;
    feature.text = text;
    feature.fontFile = kFont;
    feature.height = height;
    feature.size = size;
    const std::string printedText = printed([&] { feature.Execute(); });
    if (output)
        *output = printedText;
    return feature.GetShape();
}

std::vector<TopoDS_Shape> children(const TopoDS_Shape& shape)
{
    std::vector<TopoDS_Shape> result;
    for (TopoDS_Iterator it(shape); it.More(); it.Next())
        result.push_back(it.Value());
    return result;
}

int wiresOfFace(const TopoDS_Shape& face)
{
    return static_cast<int>(children(face).size());
}

/// The glyph's advance as FreeType reports it at the feature's character size, in 26.6 units.
double advanceOf(char c)
{
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, kFont, 0, &face);
    FT_Set_Char_Size(face, 0, 100000, 100, 100);
    FT_Fixed advance = 0;
    FT_Get_Advance(face, FT_Get_Char_Index(face, static_cast<FT_ULong>(c)), FT_LOAD_DEFAULT, &advance);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return static_cast<double>(advance) / 65536.0 * 64.0;
}

TEST(FeatureTextTest, LetterOIsARing)
{
    const TopoDS_Shape solid = render("o");
    ASSERT_FALSE(solid.IsNull());
    EXPECT_EQ(count(solid, TopAbs_SOLID), 1);
    EXPECT_TRUE(BRepCheck_Analyzer(solid).IsValid());
    const auto b = bounds(solid);
    EXPECT_NEAR(b[2], 0, 1e-6);
    EXPECT_NEAR(b[5], 0.1, 1e-6);
    // The base face at z = 0 holds the outline and the hole.
    int baseFaces = 0;
    for (TopExp_Explorer it(solid, TopAbs_FACE); it.More(); it.Next())
    {
        const auto fb = bounds(it.Current());
        if (std::abs(fb[2]) < 1e-6 && std::abs(fb[5]) < 1e-6)
        {
            ++baseFaces;
            EXPECT_EQ(wiresOfFace(it.Current()), 2);
        }
    }
    EXPECT_EQ(baseFaces, 1);

    const TopoDS_Shape flat = render("o", 0);
    const auto faces = children(flat);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(wiresOfFace(faces[0]), 2);
    EXPECT_GT(area(flat), 0);
}

TEST(FeatureTextTest, LetterIHasTwoFaces)
{
    EXPECT_EQ(count(render("i", 0), TopAbs_FACE), 2);
    EXPECT_EQ(count(render("i"), TopAbs_SOLID), 2);
}

TEST(FeatureTextTest, GlyphsFollowTheAdvance)
{
    const TopoDS_Shape ab = render("ab");
    const auto glyphs = children(ab);
    ASSERT_EQ(glyphs.size(), 2u);
    const double alone = bounds(render("b"))[0];
    const double shift = advanceOf('a') / 1024.0 * 0.01;
    // HarfBuzz rounds the advance a little differently from FreeType's own query.
    EXPECT_NEAR(bounds(glyphs[1])[0] - alone, shift, 2e-4);

    // The space makes no shape but moves the pen.
    const auto spaced = children(render("a b"));
    ASSERT_EQ(spaced.size(), 2u);
    EXPECT_GT(bounds(spaced[1])[0], bounds(glyphs[1])[0]);
}

TEST(FeatureTextTest, SizeScalesXAndYButNotHeight)
{
    const auto one = bounds(render("ab", 0.1, 1));
    const auto two = bounds(render("ab", 0.1, 2));
    for (int i : {0, 1, 3, 4})
        EXPECT_NEAR(two[i], 2 * one[i], 1e-6) << "bound " << i;
    EXPECT_NEAR(two[5], 0.1, 1e-6);
}

TEST(FeatureTextTest, NothingToRenderGivesNull)
{
    EXPECT_TRUE(render("").IsNull());

    FeatureText missing;
    missing.text = "a";
    missing.fontFile = "/nonexistent/font.ttf";
    EXPECT_EQ(printed([&] { missing.Execute(); }), "FONT-WARNING: Can't create freetype face for font: /nonexistent/font.ttf\n");
    EXPECT_TRUE(missing.GetShape().IsNull());
}

unsigned readBig16(const std::string& bytes, size_t at)
{
    return (static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]);
}

unsigned readBig32(const std::string& bytes, size_t at)
{
    return (readBig16(bytes, at) << 16) | readBig16(bytes, at + 2);
}

/// A copy of the test font whose character maps all claim the given platform
/// and encoding ids, written to a temporary file; empty when the font has no
/// character map table. (FreeType makes up a Unicode map from the glyph names
/// for most other ids, so only the symbol ids keep Unicode out of reach.)
std::string fontWithCharmapIds(unsigned platform, unsigned encoding)
{
    std::ifstream in(kFont, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12)
        return {};
    size_t cmap = 0;
    const unsigned tables = readBig16(bytes, 4);
    for (unsigned i = 0; i < tables && 12 + 16 * (i + 1) <= bytes.size(); ++i)
        if (bytes.compare(12 + 16 * i, 4, "cmap") == 0)
            cmap = readBig32(bytes, 12 + 16 * i + 8);
    if (cmap == 0 || cmap + 4 > bytes.size())
        return {};
    const unsigned maps = readBig16(bytes, cmap + 2);
    for (unsigned i = 0; i < maps && cmap + 4 + 8 * (i + 1) <= bytes.size(); ++i)
    {
        const size_t record = cmap + 4 + 8 * i;
        bytes[record] = static_cast<char>(platform >> 8);
        bytes[record + 1] = static_cast<char>(platform);
        bytes[record + 2] = static_cast<char>(encoding >> 8);
        bytes[record + 3] = static_cast<char>(encoding);
    }
    char path[] = "/tmp/kelm-font-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    return written ? path : std::string();
}

TEST(FeatureTextTest, FontWithOnlyASymbolMapFallsBackToIt)
{
    // Every map of the font relabelled Windows symbol (3, 0): Unicode cannot be
    // selected, the fallback order reaches (3, 0), and as the font's first
    // character lies below the symbol area the text is still shaped.
    const std::string path = fontWithCharmapIds(3, 0);
    ASSERT_FALSE(path.empty());
    FeatureText feature;
    feature.text = "ab";
    feature.fontFile = path;
    feature.height = 0.1;
    const std::string output = printed([&] { feature.Execute(); });
    std::remove(path.c_str());
    EXPECT_EQ(output.find("Successfully selected Unicode charmap"), std::string::npos) << output;
    EXPECT_NE(output.find("Selected charmap: platform_id = 3, encoding_id = 0\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Detected windows symbol font"), std::string::npos) << output;
    ASSERT_FALSE(feature.GetShape().IsNull());
    EXPECT_EQ(children(feature.GetShape()).size(), 2u);
}

TEST(FeatureTextTest, WindowsSymbolFontAddsNoText)
{
    // A symbol font (Debian's fonts-wine) whose characters lie at 0xF000 and
    // above: no Unicode map, the fallback takes its symbol map, and the feature
    // reports the font and shapes nothing.
    FeatureText feature;
    feature.text = "ab";
    feature.fontFile = "/usr/share/wine/fonts/wingding.ttf";
    feature.height = 0.1;
    const std::string output = printed([&] { feature.Execute(); });
    EXPECT_EQ(output, "charmap = 0: platform = 1, encoding = 0\n"
                      "charmap = 1: platform = 3, encoding = 0\n"
                      "Selected charmap: platform_id = 3, encoding_id = 0\n"
                      "Detected windows symbol font with character codes in the Private Use Area of Unicode at "
                      "0xf000: Wingdings/Regular\n"
                      "to do");
    EXPECT_TRUE(feature.GetShape().IsNull());
}

} // namespace
} // namespace qeloce::test
