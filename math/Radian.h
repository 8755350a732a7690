#pragma once

namespace KelmEngine
{
	/** An angle in radians, held as one float. Converts freely to and from float. */
	class Radian
	{
	public:
		constexpr Radian(float r = 0.f) : mRad(r) {}
		constexpr float valueRadians() const { return mRad; }
		constexpr operator float() const { return mRad; }

	private:
		float mRad;
	};
}
