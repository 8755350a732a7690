#pragma once

#include "math/Color.h"
#include "math/QLine.h"
#include "painter/QPainterPath.h"
#include "painter/QRegion.h"
#include "painter/QTransform.h"
#include "util/WinTypes.h"

#include <cstdint>

namespace KelmEngine
{
	class CPaintDevice;
	class CPainter;
	class CPainterState;
	class ImageEntity;
	class SpriteFontEntity;
	class TextureEntity;
	class Vector3;

	/** How a clip rectangle combines with the clip in force; any other value acts as IntersectClip. */
	enum ClipOperation
	{
		NoClip = 0,
		ReplaceClip = 1,
		IntersectClip = 2,
	};

	/** How polygons are filled; PolylineMode draws an open outline that is never filled. */
	enum PolygonDrawMode
	{
		OddEvenMode = 0,
		WindingMode = 1,
		ConvexMode = 2,
		PolylineMode = 3,
	};

	/** A text item handed to drawTextItem (no engine draws them). */
	struct CTextItem
	{
	};

	/** The part of a painter state an engine sees: dirty flags and the owning painter. */
	class CPaintEngineState
	{
	public:
		uint32_t dirtyFlags = 0;
		CPainter* painter() const;
	};

	/** Turns painter calls into pixels. The painter hands it the current state (setState) and
	 * its draw requests; the base draws nothing. Main thread only. */
	class CPaintEngine
	{
	public:
		enum Flags : uint8_t
		{
			IsActive = 0x01,
			SelfDestruct = 0x02,
		};

		CPaintEngine() = default;
		CPaintEngine(const CPaintEngine&) = delete;
		CPaintEngine& operator=(const CPaintEngine&) = delete;
		virtual ~CPaintEngine() = default;

		/** A new default state; orig is not used here. The caller owns it. */
		virtual CPainterState* createState(CPainterState* orig) const;
		/** Keeps the state's engine part as the current state (none for none). */
		virtual void setState(CPainterState* s);
		virtual bool begin(CPaintDevice* device) = 0;
		virtual bool end() = 0;
		virtual void Flush() {}
		virtual void ApplyStateChanges() {}
		virtual void updateState(const CPaintEngineState& state) = 0;

		virtual void drawRects(const QRect* rects, int count) {}
		virtual void drawRects(const QRectF* rects, int count) {}
		virtual void drawLines(const QLine* lines, int count) {}
		virtual void drawLines(const QLineF* lines, int count) {}
		/** Pairs of 3D points. */
		virtual void drawLines(const Vector3* points, int lineCount) {}
		virtual void drawEllipse(const QRectF& r) {}
		virtual void drawEllipse(const QRect& r) {}
		/** Three points per triangle. */
		virtual void drawTriangles(const Vector3* points, int triangleCount) {}
		virtual void drawPath(const CPainterPath& path) {}
		virtual void drawPoints(const QPointF* points, int count) {}
		virtual void drawPoints(const QPoint* points, int count) {}
		virtual void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {}
		virtual void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) {}
		virtual void drawPixmap(const QRectF& target, TextureEntity* texture, const QRectF& source) = 0;
		virtual void drawTextItem(const QPointF& p, const CTextItem& item) {}
		virtual void drawImage(const QRectF& target, ImageEntity* image, const QRectF& source) {}
		virtual QPoint coordinateOffset() const { return QPoint(0, 0); }
		virtual bool IsScissorRectSupported() const { return false; }
		virtual bool IsStencilSupported() const { return false; }
		virtual void clip(const QRect& rect, ClipOperation op) {}
		virtual void SetUse3DTransform(bool use) {}
		virtual bool IsUse3DTransform() const { return false; }
		/** Status 0 for success, 0x80000008 for failure. */
		virtual int DrawRect(const tagRECT* rect, Color color, float depth) { return 0; }
		virtual int DrawQuad(TextureEntity* texture, const tagRECT* source, const Vector3* center, const Vector3* position, Color color)
		{
			return 0;
		}
		virtual int drawText(SpriteFontEntity* font, const char* text, int count, tagRECT* rect, uint32_t format, uint32_t color)
		{
			return 0;
		}
		virtual int drawText(SpriteFontEntity* font, const char16_t* text, int count, tagRECT* rect, uint32_t format, uint32_t color)
		{
			return 0;
		}
		virtual void transformChanged() {}
		virtual void penChanged() {}
		virtual void brushChanged() {}
		virtual void brushOriginChanged() {}
		virtual void opacityChanged() {}
		virtual void clipEnabledChanged() {}
		virtual void transformModeChanged() {}
		virtual void compositionModeChanged() {}

		void setPaintDevice(CPaintDevice* device) { m_device = device; }
		CPaintDevice* paintDevice() const { return m_device; }
		/** The full painter state holding the current engine state, or none. */
		CPainterState* GetState();
		const CPainterState* GetState() const;
		/** The painter that owns the current state, or none. */
		CPainter* painter() const;
		bool isActive() const { return (m_flags & IsActive) != 0; }
		void setActive(bool active) { m_flags = active ? (m_flags | IsActive) : (m_flags & ~IsActive); }
		bool isSelfDestruct() const { return (m_flags & SelfDestruct) != 0; }

		/** System clips are not used: setting does nothing, reading gives an empty region or rectangle. */
		void setSystemClip(const QRegion&) {}
		void setSystemRect(const QRect&) {}
		QRegion systemClip() const { return QRegion(); }
		QRect systemRect() const { return QRect(); }

	protected:
		CPaintDevice* m_device = nullptr;
		CPaintEngineState* m_state = nullptr;
		uint8_t m_flags = 0x0C;
	};
}
