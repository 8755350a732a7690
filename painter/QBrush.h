#pragma once

#include "math/Color.h"
#include "painter/QTransform.h"

namespace KelmEngine
{
	class TextureEntity;

	/** How a brush fills. */
	enum BrushStyle
	{
		NoBrush = 0,
		SolidPattern = 1,
		TexturePattern = 24,
	};

	/** A fill description: style, colour, transform and an optional texture, of which the
	 * brush holds one reference while it keeps it. */
	class QBrush
	{
	public:
		QBrush();
		explicit QBrush(BrushStyle s);
		QBrush(Color c, BrushStyle s);
		explicit QBrush(TextureEntity* t);
		QBrush(Color c, TextureEntity* t);
		QBrush(const QBrush& o);
		QBrush& operator=(const QBrush& o);
		~QBrush();

		/** Colour c, and style s when s is not 0. */
		void init(Color c, BrushStyle s);
		BrushStyle style() const { return m_style; }
		void setStyle(BrushStyle s) { m_style = s; }
		Color color() const { return m_color; }
		void setColor(Color c) { m_color = c; }
		TextureEntity* texture() const { return m_texture; }
		/** Releases the current texture and references t; nothing when t is the current one. */
		void setTexture(TextureEntity* t);
		const QTransform& transform() const { return m_transform; }
		void setTransform(const QTransform& t) { m_transform = t; }
		void setMatrix(const QMatrix& m) { m_transform = QTransform(m); }
		/** True when the colour's alpha byte is 255. */
		bool isOpaque() const { return (m_color.color >> 24) == 0xFF; }

		/** Same texture, colour, style and transform. */
		bool operator==(const QBrush& o) const;
		bool operator!=(const QBrush& o) const { return !(*this == o); }

	private:
		BrushStyle m_style = NoBrush;
		Color m_color{0xFF000000u};
		QTransform m_transform;
		TextureEntity* m_texture = nullptr;
	};
}
