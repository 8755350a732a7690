/*
 * Pins the exact results of converting between the packed 32-bit Color, ordered alpha, red, green,
 * blue from the top byte down, and the float LinearColor, and of parsing and generating colours.
 * Many expectations compare whole packed words, so a change in rounding, clamping or channel order
 * shows up at once.
 */
#include <gtest/gtest.h>

#include "math/Color.h"

using namespace KelmEngine;

namespace
{
	struct Bytes { uint32_t a, r, g, b; };
	Bytes Split(uint32_t c) { return {c >> 24, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF}; }
}

TEST(ColorTest, TruncatingAndFlooringRules)
{
	// Channels outside 0 to 1 clamp, but the two conversions round differently: 0.999 * 255 =
	// 254.7 is cut to 254 by the Color constructor, while ToColor(false) gives 255. The cast
	// follows ToColor(false) and Quantize follows the constructor.
	LinearColor lc(1.2f, -0.5f, 0.999f, 1.f);
	Bytes t = Split(Color(lc));
	EXPECT_EQ(t.a, 255u);
	EXPECT_EQ(t.r, 255u);
	EXPECT_EQ(t.g, 0u);
	EXPECT_EQ(t.b, 254u);
	Bytes f = Split(lc.ToColor(false));
	EXPECT_EQ(f.b, 255u);
	EXPECT_EQ(f.r, 255u);
	EXPECT_EQ(f.g, 0u);
	EXPECT_EQ((uint32_t)lc, (uint32_t)lc.ToColor(false));
	EXPECT_EQ((uint32_t)lc.Quantize(), (uint32_t)Color(lc));

	// With true, colour channels go through a gamma curve and alpha stays linear at 127. The value
	// 186 fits a power of 1/2.2 (about 186.1); the piecewise sRGB curve would give about 188.
	Bytes g = Split(LinearColor(0.5f, 0.5f, 0.5f, 0.5f).ToColor(true));
	EXPECT_EQ(g.r, 186u);
	EXPECT_EQ(g.g, 186u);
	EXPECT_EQ(g.b, 186u);
	EXPECT_EQ(g.a, 127u);
}

TEST(ColorTest, ByteToFloatAndLayout)
{
	Color c(0x80FF4000u);
	EXPECT_EQ(c.a, 0x80);
	EXPECT_EQ(c.r, 0xFF);
	EXPECT_EQ(c.g, 0x40);
	EXPECT_EQ(c.b, 0x00);
	LinearColor lc(c);
	EXPECT_FLOAT_EQ(lc.r, 1.f);
	EXPECT_FLOAT_EQ(lc.g, 64.f / 255.f);
	EXPECT_FLOAT_EQ(lc.a, 128.f / 255.f);
	EXPECT_EQ((uint32_t)lc.ToColor(), 0x80FF4000u);
}

TEST(ColorTest, FromString)
{
	struct Case { const char* text; uint32_t value; };
	// Hex text puts alpha last, although the packed word has it on top. Without # the channels are
	// decimal, alpha defaults to 255, and each number keeps its low byte: 300 becomes 0x2C and -1
	// becomes 0xFF.
	const Case cases[] = {
		{"#FF8000", 0xFFFF8000u},
		{"#ff800080", 0x80FF8000u},
		{"#FF80", 0u},
		{"#FF800", 0xFFFF80FFu},
		{"10 20 30", 0xFF0A141Eu},
		{"10 20 30 40", 0x280A141Eu},
		{"abc", 0xFFFFFFFFu},
		{"255 0 0", 0xFFFF0000u},
		{"0 0 0 0", 0u},
		{"300 -1 0", 0xFF2CFF00u},
		{"", 0u},
	};
	for (const Case& c : cases)
		EXPECT_EQ((uint32_t)Color::FromString(c.text), c.value) << c.text;
	EXPECT_EQ((uint32_t)Color::FromString(nullptr), 0u);
	EXPECT_EQ(Color(0xFF0A141Eu).ToRGBString(), "10 20 30");
	EXPECT_EQ(Color(0x280A141Eu).ToRGBAString(), "10 20 30 40");
	EXPECT_EQ(fromHexStr("f"), 255);
	EXPECT_EQ(valueFromHexChar('g'), 0);
}

TEST(ColorTest, ColourSpaces)
{
	LinearColor h = LinearColor::FGetHSV(0, 0, 255);
	EXPECT_NEAR(h.r, 0.82130986f, 1e-6f);
	EXPECT_EQ(h.g, 0.f);
	EXPECT_EQ(h.a, 1.f);

	LinearColor white = LinearColor(1, 1, 1, 0.3f).LinearRGBToHSV();
	EXPECT_EQ(white, LinearColor(0, 0, 1, 0.3f));
	EXPECT_EQ(LinearColor(0, 0, 0, 0.3f).LinearRGBToHSV(), LinearColor(0, 0, 0, 0.3f));
	// HSV travels in the r, g and b fields with hue in degrees: 60 * (0.5 - 0) / (1 - 0) = 30.
	LinearColor orange(1.f, 0.5f, 0.f, 1.f);
	LinearColor hsv = orange.LinearRGBToHSV();
	EXPECT_FLOAT_EQ(hsv.r, 30.f);
	LinearColor back = hsv.HSVToLinearRGB();
	EXPECT_NEAR(back.r, 1.f, 1e-6f);
	EXPECT_NEAR(back.g, 0.5f, 1e-6f);
	EXPECT_NEAR(back.b, 0.f, 1e-6f);
	// Hue 360 wraps to row 0.
	LinearColor red = LinearColor(360.f, 1.f, 1.f, 1.f).HSVToLinearRGB();
	EXPECT_EQ(red.r, 1.f);

	EXPECT_FLOAT_EQ(LinearColor(1, 1, 1, 1).ComputeLuminance(), 1.f);
	// Full desaturation leaves the luminance, 0.3 for pure red, and takes alpha to 0 as well, so a
	// caller that needs alpha must keep it.
	LinearColor d = LinearColor(1, 0, 0, 1).Desaturate(1.f);
	EXPECT_FLOAT_EQ(d.r, 0.3f);
	EXPECT_FLOAT_EQ(d.a, 0.f);

	// The top byte is an exponent biased by 128: 0x88 is 136, giving 128 * 2^8 / 255. An exponent
	// byte of 0 means black whatever the other bytes hold.
	LinearColor rgbe = Color(0x88800000u).FromRGBE();
	EXPECT_NEAR(rgbe.r, 128.f * 256.f / 255.f, 1e-3f);
	EXPECT_EQ(Color(0x00FFFFFFu).FromRGBE(), LinearColor::Black);
}

TEST(ColorTest, PackedWidthConversions)
{
	// The 16-bit form has four bits per channel and the 8-bit form two, alpha first. Widening
	// repeats the bits: 0x8 becomes 0x88, and binary 10 becomes 0xAA.
	EXPECT_EQ(Color::convert16_32(0xF80F), 0xFF8800FFu);
	EXPECT_EQ(Color::convert8_32(0xE4), 0xFFAA5500u);
	EXPECT_EQ(Color::convert32_16(0xFF8800FFu), 0xF80F);
	EXPECT_EQ(Color::convert32_8(0xFFAA5500u), 0xE4);
}

TEST(ColorTest, GeneratedColours)
{
	EXPECT_EQ((uint32_t)Color::MakeRedToGreenColorFromScalar(0.f), 0xFFFF0000u);
	EXPECT_EQ((uint32_t)Color::MakeRedToGreenColorFromScalar(0.5f), 0xFFFFFF00u);
	EXPECT_EQ((uint32_t)Color::MakeRedToGreenColorFromScalar(1.f), 0xFF00FF00u);
	EXPECT_EQ(Color::MakeRandomColor().a, 255);

	Color out;
	float intensity;
	// The largest channel, 2, becomes the intensity and the colour is divided by it, so green 1 /
	// 2 ends as 0x7F.
	ComputeAndFixedColorAndIntensity(LinearColor(2.f, 1.f, 0.f, 2.f), out, intensity);
	EXPECT_EQ(intensity, 2.f);
	EXPECT_EQ((uint32_t)out, 0xFFFF7F00u);
}
