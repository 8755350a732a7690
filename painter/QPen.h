#pragma once

#include "math/NumberCast.h"
#include "painter/QBrush.h"

#include <vector>

namespace KelmEngine
{
	enum PenStyle
	{
		NoPen = 0,
		SolidLine = 1,
	};
	enum PenCapStyle
	{
		SquareCap = 0x10,
	};
	enum PenJoinStyle
	{
		BevelJoin = 0x40,
	};

	/** A stroke description. Drawing uses only the width and the colour (the brush colour);
	 * the other attributes are carried so that states can be saved and compared. */
	class QPen
	{
	public:
		QPen() = default;
		explicit QPen(PenStyle s) : m_style(s) {}
		explicit QPen(Color c) : m_brush(c, SolidPattern) {}
		QPen(const QBrush& b, float w, PenStyle s = SolidLine, PenCapStyle cap = SquareCap, PenJoinStyle join = BevelJoin)
			: m_width(w), m_brush(b), m_style(s), m_capStyle(cap), m_joinStyle(join)
		{
		}

		PenStyle style() const { return m_style; }
		void setStyle(PenStyle s) { m_style = s; }
		float widthF() const { return m_width; }
		void setWidthF(float w) { m_width = w; }
		/** The width truncated to an int. */
		int width() const { return KelmEngine::SaturatingCast<int>(m_width); }
		void setWidth(int w) { m_width = static_cast<float>(w); }
		Color color() const { return m_brush.color(); }
		void setColor(Color c) { m_brush.setColor(c); }
		const QBrush& brush() const { return m_brush; }
		void setBrush(const QBrush& b) { m_brush = b; }
		std::vector<float> dashPattern() const { return m_dashPattern; }
		void setDashPattern(const std::vector<float>& p) { m_dashPattern = p; }
		float dashOffset() const { return m_dashOffset; }
		void setDashOffset(float o) { m_dashOffset = o; }
		float miterLimit() const { return m_miterLimit; }
		void setMiterLimit(float l) { m_miterLimit = l; }
		PenCapStyle capStyle() const { return m_capStyle; }
		void setCapStyle(PenCapStyle s) { m_capStyle = s; }
		PenJoinStyle joinStyle() const { return m_joinStyle; }
		void setJoinStyle(PenJoinStyle s) { m_joinStyle = s; }
		bool isSolid() const { return m_brush.isOpaque(); }

		/** Equal brushes, widths and styles; cap, join, dashes and miter limit are not compared. */
		bool operator==(const QPen& o) const { return m_brush == o.m_brush && m_width == o.m_width && m_style == o.m_style; }
		bool operator!=(const QPen& o) const { return !(*this == o); }

	private:
		float m_width = 1.f;
		QBrush m_brush;
		PenStyle m_style = SolidLine;
		PenCapStyle m_capStyle = SquareCap;
		PenJoinStyle m_joinStyle = BevelJoin;
		std::vector<float> m_dashPattern;
		float m_dashOffset = 0.f;
		float m_miterLimit = 2.f;
	};
}
