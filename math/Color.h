#pragma once

#include <cstdint>
#include <string>
#include "math/Vector3.h"

namespace KelmEngine
{
	class Color;

	/** A colour of four floats r, g, b, a; 1.0 is full intensity, values outside 0..1 are kept. */
	class LinearColor
	{
	public:
		float r, g, b, a;

		LinearColor() = default;
		constexpr LinearColor(float fr, float fg, float fb, float fa) : r(fr), g(fg), b(fb), a(fa) {}
		explicit LinearColor(const float* p) : r(p[0]), g(p[1]), b(p[2]), a(p[3]) {}
		explicit constexpr LinearColor(const Vector3& v) : r(v.x), g(v.y), b(v.z), a(1.f) {}
		LinearColor(const Color& c);
		LinearColor(uint32_t argb);

		LinearColor& operator=(const Color& c);
		LinearColor& operator=(uint32_t argb);

		/** Packed ARGB: each channel clamped to 0..1, times 255.999, floored. */
		operator uint32_t() const;
		/** The flooring conversion; with gamma, r, g and b are first raised to 1/2.2. */
		Color ToColor(bool gamma = false) const;
		/** The truncating conversion (c * 255 toward zero, clamped). */
		Color Quantize() const;
		Vector3 ToVector3() const { return Vector3(r, g, b); }

		float ComputeLuminance() const { return 0.3f * r + 0.59f * g + 0.11f * b; }
		LinearColor Desaturate(float amount) const;
		LinearColor LinearRGBToHSV() const;
		LinearColor HSVToLinearRGB() const;
		static LinearColor FGetHSV(uint8_t h, uint8_t s, uint8_t v);

		bool operator==(const LinearColor& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
		bool operator!=(const LinearColor& o) const { return !(*this == o); }
		LinearColor operator+(const LinearColor& o) const { return LinearColor(r + o.r, g + o.g, b + o.b, a + o.a); }
		LinearColor operator-(const LinearColor& o) const { return LinearColor(r - o.r, g - o.g, b - o.b, a - o.a); }
		LinearColor operator*(float s) const { return LinearColor(r * s, g * s, b * s, a * s); }
		LinearColor operator*(const LinearColor& o) const { return LinearColor(r * o.r, g * o.g, b * o.b, a * o.a); }

		static const LinearColor White;
		static const LinearColor Gray;
		static const LinearColor Black;
		static const LinearColor Transparent;
		static const LinearColor Red;
		static const LinearColor Green;
		static const LinearColor Blue;
		static const LinearColor Yellow;
	};

	inline constexpr LinearColor LinearColor::White{1.f, 1.f, 1.f, 1.f};
	inline constexpr LinearColor LinearColor::Gray{0.5f, 0.5f, 0.5f, 1.f};
	inline constexpr LinearColor LinearColor::Black{0.f, 0.f, 0.f, 1.f};
	inline constexpr LinearColor LinearColor::Transparent{0.f, 0.f, 0.f, 0.f};
	inline constexpr LinearColor LinearColor::Red{1.f, 0.f, 0.f, 1.f};
	inline constexpr LinearColor LinearColor::Green{0.f, 1.f, 0.f, 1.f};
	inline constexpr LinearColor LinearColor::Blue{0.f, 0.f, 1.f, 1.f};
	inline constexpr LinearColor LinearColor::Yellow{1.f, 1.f, 0.f, 1.f};

	/** A colour packed in 32 bits as 0xAARRGGBB (bytes in memory: blue, green, red, alpha). */
	class Color
	{
	public:
		union
		{
			struct
			{
				uint8_t b, g, r, a;
			};
			uint32_t color;
		};

		Color() = default;
		constexpr Color(uint32_t argb) : color(argb) {}
		constexpr Color(uint8_t cr, uint8_t cg, uint8_t cb, uint8_t ca)
			: color(((uint32_t)ca << 24) | ((uint32_t)cr << 16) | ((uint32_t)cg << 8) | cb)
		{
		}
		/** The truncating conversion: c * 255 toward zero, clamped to 0..255. */
		Color(const LinearColor& c);
		Color& operator=(uint32_t argb) { color = argb; return *this; }
		Color& operator=(const LinearColor& c);
		constexpr operator uint32_t() const { return color; }

		/** Decodes a shared-exponent colour (the alpha byte is the exponent). */
		LinearColor FromRGBE() const;
		/** "r g b" / "r g b a" with decimal bytes. */
		std::string ToRGBString() const;
		std::string ToRGBAString() const;

		static Color MakeRandomColor();
		static Color MakeRedToGreenColorFromScalar(float s);
		/** "#RRGGBB[AA]" or up to four decimal numbers "r g b a"; null or empty text gives 0. */
		static Color FromString(const char* text);

		static uint16_t convert32_16(uint32_t c);
		static uint32_t convert16_32(uint16_t c);
		static uint8_t convert32_8(uint32_t c);
		static uint32_t convert8_32(uint8_t c);

		static const Color White;
		static const Color Black;
		static const Color Red;
		static const Color Green;
		static const Color Blue;
		static const Color Yellow;
		static const Color Cyan;
		static const Color Magenta;
	};

	inline constexpr Color Color::White{0xFFFFFFFFu};
	inline constexpr Color Color::Black{0xFF000000u};
	inline constexpr Color Color::Red{0xFFFF0000u};
	inline constexpr Color Color::Green{0xFF00FF00u};
	inline constexpr Color Color::Blue{0xFF0000FFu};
	inline constexpr Color Color::Yellow{0xFFFFFF00u};
	inline constexpr Color Color::Cyan{0xFF00FFFFu};
	inline constexpr Color Color::Magenta{0xFFFF00FFu};

	/** Splits a colour into a normalised colour and its intensity (the largest of r, g, b, at least 1e-5). */
	void ComputeAndFixedColorAndIntensity(const LinearColor& in, Color& out, float& intensity);
	/** The value of one hexadecimal digit in either case; 0 for any other character. */
	uint8_t valueFromHexChar(char c);
	/** Two hexadecimal digits as a byte; 255 when the text ends within them. */
	uint8_t fromHexStr(const char* p);
}
