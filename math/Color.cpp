/*
 * Converts colours between four floats, packed 32-bit ARGB, smaller packed forms, HSV and text.
 * Two float-to-byte roundings exist side by side: the uint32_t operator and ToColor floor against
 * 255.999, while Quantize and building a Color from a LinearColor truncate against 255. They can
 * differ by one step for the same input, so swapping one for the other changes stored bytes.
 * Packing and unpacking go through the same small helpers, which fix the channel order.
 */
#include "math/Color.h"

#include <cmath>
#include <cstdio>
#include "math/Math.h"
#include "math/NumberCast.h"

namespace KelmEngine
{
	namespace
	{
		// c * 255 toward zero, clamped to 0..255.
		inline uint32_t TruncByte(float c)
		{
			float v = c * 255.0f;
			// Written as a negated comparison so that NaN also ends up at 0.
			if (!(v > 0.0f))
				return 0;
			// Clamping comes before the cast because converting an out-of-range float to an
			// integer is undefined.
			if (v >= 255.0f)
				return 255;
			return (uint32_t)v;
		}

		// Clamp to 0..1, times 255.999, floor.
		inline uint32_t FloorByte(float c)
		{
			c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
			// NaN passes through both comparisons above unchanged, so it is caught here before the
			// cast.
			if (!(c == c))
				c = 0.0f;
			// The factor just under 256 gives the bytes nearly equal shares of 0..1 while 1.0
			// still lands on 255. An input of 0.999 gives 255 here but 254 in TruncByte.
			return (uint32_t)std::floor(c * 255.999f);
		}

		// Expects arguments of at most 255; a larger one would spill into the neighbouring
		// channel.
		inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

		inline uint32_t TruncPack(const LinearColor& c)
		{
			return Pack(TruncByte(c.a), TruncByte(c.r), TruncByte(c.g), TruncByte(c.b));
		}

		inline LinearColor FromPacked(uint32_t v)
		{
			return LinearColor(((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f, ((v >> 24) & 0xFF) / 255.0f);
		}
	}

	LinearColor::LinearColor(const Color& c) { *this = FromPacked(c.color); }
	LinearColor::LinearColor(uint32_t argb) { *this = FromPacked(argb); }
	LinearColor& LinearColor::operator=(const Color& c) { return *this = FromPacked(c.color); }
	LinearColor& LinearColor::operator=(uint32_t argb) { return *this = FromPacked(argb); }

	LinearColor::operator uint32_t() const { return Pack(FloorByte(a), FloorByte(r), FloorByte(g), FloorByte(b)); }

	Color LinearColor::ToColor(bool gamma) const
	{
		if (!gamma)
			return Color((uint32_t)*this);
		auto gammaByte = [](float c) {
			// The clamp precedes pow because a negative base with a fractional exponent yields
			// NaN. An input of 0.25 becomes about 0.53 and then byte 136; alpha skips this step
			// and stays linear.
			c = c < 0.0f ? 0.0f : (c > 1.0f ? 1.0f : c);
			return FloorByte(std::pow(c, 0.45454544f));
		};
		return Color(Pack(FloorByte(a), gammaByte(r), gammaByte(g), gammaByte(b)));
	}

	Color LinearColor::Quantize() const { return Color(TruncPack(*this)); }

	LinearColor LinearColor::Desaturate(float amount) const
	{
		// Moves r, g and b toward the luminance, so an amount of 1 makes them equal. Alpha fades
		// toward 0 by the same fraction.
		float L = ComputeLuminance();
		return LinearColor(r + (L - r) * amount, g + (L - g) * amount, b + (L - b) * amount, a + (0.0f - a) * amount);
	}

	LinearColor LinearColor::LinearRGBToHSV() const
	{
		float mx = std::fmax(r, std::fmax(g, b));
		float mn = std::fmin(r, std::fmin(g, b));
		float range = mx - mn;
		float hue;
		// Greys leave here with hue 0, which keeps the branches below from dividing by a zero
		// range. Adding 360 before fmod folds negative hues: for r = b = 1 and g = 0 the red
		// branch gives -60 + 360 = 300.
		if (mx == mn)
			hue = 0.0f;
		else if (mx == r)
			hue = std::fmod((g - b) / range * 60.0f + 360.0f, 360.0f);
		else if (mx == g)
			hue = (b - r) / range * 60.0f + 120.0f;
		else
			hue = (r - g) / range * 60.0f + 240.0f;
		// Black has no saturation to measure, and the test avoids 0 / 0.
		float sat = (mx == 0.0f) ? 0.0f : range / mx;
		return LinearColor(hue, sat, mx, a);
	}

	LinearColor LinearColor::HSVToLinearRGB() const
	{
		// The input carries hue in degrees in r, saturation in g and value in b, as LinearRGBToHSV
		// returns them.
		const float hue = r, sat = g, val = b;
		float h60 = hue / 60.0f;
		float h60f = std::floor(h60);
		float f = h60 - h60f;
		float P0 = val;
		float P1 = val * (1.0f - sat);
		float P2 = val * (1.0f - f * sat);
		float P3 = val * (1.0f - (1.0f - f) * sat);
		// The remainder wraps a hue of 360 from sector 6 to sector 0. Hue 120 with full saturation
		// and value falls in sector 2 with f = 0, giving P1 = P3 = 0 and P0 = 1, which is pure
		// green.
		uint32_t row = (uint32_t)KelmEngine::SaturatingCast<int64_t>(h60f) % 6u;
		switch (row)
		{
		case 0: return LinearColor(P0, P3, P1, a);
		case 1: return LinearColor(P2, P0, P1, a);
		case 2: return LinearColor(P1, P0, P3, a);
		case 3: return LinearColor(P1, P2, P0, a);
		case 4: return LinearColor(P3, P1, P0, a);
		default: return LinearColor(P0, P1, P2, a);
		}
	}

	LinearColor LinearColor::FGetHSV(uint8_t H, uint8_t S, uint8_t V)
	{
		float brightness = V * 1.4f / 255.0f;
		// A square-root-like curve flattens the brightness; V = 255 ends at about 0.82. The 0.01
		// keeps the divisor above zero when V is 0.
		brightness *= 0.7f / (0.01f + std::sqrt(brightness));
		if (brightness > 1.0f)
			brightness = 1.0f;
		float hr, hg, hb;
		// Hue runs red to green to blue and back to red over three stretches of the byte. The last
		// blue ramp divides by 84 because it starts at 171, where (255 - 171) / 84 is exactly 1.
		if (H <= 85)
		{
			hr = (85 - H) / 85.0f;
			hg = H / 85.0f;
			hb = 0.0f;
		}
		else if (H <= 170)
		{
			hr = 0.0f;
			hg = (170 - H) / 85.0f;
			hb = (H - 85) / 85.0f;
		}
		else
		{
			hr = (H - 170) / 85.0f;
			hg = 0.0f;
			hb = (255 - H) / 84.0f;
		}
		// S blends toward white: 0 keeps the pure hue and 255 gives plain brightness in all three
		// channels.
		const float s = S / 255.0f;
		return LinearColor((hr + s * (1.0f - hr)) * brightness, (hg + s * (1.0f - hg)) * brightness, (hb + s * (1.0f - hb)) * brightness, 1.0f);
	}

	Color::Color(const LinearColor& c) : color(TruncPack(c)) {}

	Color& Color::operator=(const LinearColor& c)
	{
		color = TruncPack(c);
		return *this;
	}

	LinearColor Color::FromRGBE() const
	{
		uint32_t e = (color >> 24) & 0xFF;
		// Exponent 0 marks black whatever the colour bytes hold.
		if (e == 0)
			return LinearColor::Black;
		// The exponent is biased by 128. With e = 128 the scale is 1/255, so byte 255 decodes to
		// 1.0; e = 129 doubles that.
		float scale = (float)(std::ldexp(1.0, (int)e - 128) / 255.0);
		return LinearColor(((color >> 16) & 0xFF) * scale, ((color >> 8) & 0xFF) * scale, (color & 0xFF) * scale, 1.0f);
	}

	std::string Color::ToRGBString() const
	{
		char buf[32];
		std::snprintf(buf, sizeof(buf), "%u %u %u", (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
		return buf;
	}

	std::string Color::ToRGBAString() const
	{
		char buf[48];
		std::snprintf(buf, sizeof(buf), "%u %u %u %u", (color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF, (color >> 24) & 0xFF);
		return buf;
	}

	Color Color::MakeRandomColor()
	{
		uint8_t H = (uint8_t)(int)(Math::UnitRandom() * 255.0f);
		Color c(LinearColor::FGetHSV(H, 0, 255));
		c.color |= 0xFF000000u;
		return c;
	}

	Color Color::MakeRedToGreenColorFromScalar(float s)
	{
		// Each ramp is flat over half the range, so the middle is yellow instead of dark. For s =
		// 0.25 red is 1.5 clamped to 1 and green is 0.5, giving bytes 255 and 127.
		float red = 2.0f * (1.0f - s);
		float green = 2.0f * s;
		red = red < 0.0f ? 0.0f : (red > 1.0f ? 1.0f : red);
		green = green < 0.0f ? 0.0f : (green > 1.0f ? 1.0f : green);
		return Color(Pack(255, KelmEngine::SaturatingCast<uint32_t>(red * 255.0f), KelmEngine::SaturatingCast<uint32_t>(green * 255.0f), 0));
	}

	Color Color::FromString(const char* text)
	{
		if (!text || text[0] == '\0')
			return Color(0u);
		if (text[0] == '#')
		{
			size_t n = 0;
			while (text[1 + n] != '\0')
				++n;
			if (n < 5)
				return Color(0u);
			uint32_t r = fromHexStr(text + 1);
			uint32_t g = fromHexStr(text + 3);
			uint32_t b = fromHexStr(text + 5);
			uint32_t a = 255;
			if (n >= 7)
				a = fromHexStr(text + 7);
			return Color(Pack(a, r, g, b));
		}
		// Numbers missing from the text keep 255, so "10 20" gives r 10, g 20, b 255 and a 255.
		// The masks below wrap larger numbers: 256 becomes 0.
		int v[4] = {255, 255, 255, 255};
		std::sscanf(text, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
		return Color(Pack((uint32_t)v[3] & 0xFF, (uint32_t)v[0] & 0xFF, (uint32_t)v[1] & 0xFF, (uint32_t)v[2] & 0xFF));
	}

	uint16_t Color::convert32_16(uint32_t c)
	{
		// Keeps the top four bits of each channel in ARGB order: 0xFF8040C0 becomes 0xF84C.
		return (uint16_t)((((c >> 28) & 0xF) << 12) | (((c >> 20) & 0xF) << 8) | (((c >> 12) & 0xF) << 4) | ((c >> 4) & 0xF));
	}

	uint32_t Color::convert16_32(uint16_t c)
	{
		// Multiplying by 17 repeats the four bits, so 15 expands to 255 and 8 to 136. Converting
		// back with convert32_16 returns the same value.
		uint32_t a = ((c >> 12) & 0xF) * 17, r = ((c >> 8) & 0xF) * 17, g = ((c >> 4) & 0xF) * 17, b = (c & 0xF) * 17;
		return Pack(a, r, g, b);
	}

	uint8_t Color::convert32_8(uint32_t c)
	{
		// Keeps the top two bits of each channel, again in ARGB order.
		return (uint8_t)((((c >> 30) & 0x3) << 6) | (((c >> 22) & 0x3) << 4) | (((c >> 14) & 0x3) << 2) | ((c >> 6) & 0x3));
	}

	uint32_t Color::convert8_32(uint8_t c)
	{
		// The factor 85 spreads 0..3 evenly over 0..255.
		uint32_t a = ((c >> 6) & 0x3) * 85, r = ((c >> 4) & 0x3) * 85, g = ((c >> 2) & 0x3) * 85, b = (c & 0x3) * 85;
		return Pack(a, r, g, b);
	}

	void ComputeAndFixedColorAndIntensity(const LinearColor& in, Color& out, float& intensity)
	{
		// The lower bound avoids dividing by zero for black. Alpha is divided too: (2, 1, 0.5, 1)
		// gives intensity 2 and the bytes 255, 127, 63 with alpha 127.
		float m = std::fmax(std::fmax(std::fmax(in.r, in.g), in.b), 1e-5f);
		out = Color(LinearColor(in.r / m, in.g / m, in.b / m, in.a / m));
		intensity = m;
	}

	uint8_t valueFromHexChar(char c)
	{
		if (c >= '0' && c <= '9')
			return (uint8_t)(c - '0');
		if (c >= 'a' && c <= 'f')
			return (uint8_t)(c - 'a' + 10);
		if (c >= 'A' && c <= 'F')
			return (uint8_t)(c - 'A' + 10);
		return 0;
	}

	uint8_t fromHexStr(const char* p)
	{
		// The first character is tested before the second, so nothing past the terminator is read.
		if (p[0] == '\0' || p[1] == '\0')
			return 255;
		return (uint8_t)((valueFromHexChar(p[0]) * 16 + valueFromHexChar(p[1])) % 256);
	}
}
