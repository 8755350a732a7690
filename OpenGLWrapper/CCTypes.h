#pragma once

namespace KelmEngine
{
	/** A float extent of the GL resource layer; a plain value. */
	class Size
	{
	public:
		float width = 0.f;
		float height = 0.f;

		Size() = default;
		Size(float w, float h) : width(w), height(h) {}

		/** Exact comparison: no tolerance, and a NaN field never equals. */
		bool equals(const Size& target) const { return width == target.width && height == target.height; }

		static const Size ZERO;
	};

	inline const Size Size::ZERO = Size(0.f, 0.f);
}
