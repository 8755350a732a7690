#pragma once

#include "math/Matrix4.h"
#include "painter/PaintEngine.h"
#include "painter/QFont.h"
#include "painter/QPen.h"

#include <vector>

namespace KelmEngine
{
	/** One recorded clip: a rectangle with the transform in force and its operation. */
	struct QPainterClipInfo
	{
		enum ClipType
		{
			RectClip = 2,
		};
		int clipType = RectClip;
		QTransform matrix;
		ClipOperation operation = NoClip;
		QRect rect;
	};

	/** One entry of a painter's state stack: pens, brushes, font, clip list, transforms,
	 * viewport, UI scaling, 2D depth, opacity and composition mode. Copied on save. */
	class CPainterState : public CPaintEngineState
	{
	public:
		enum Flags : uint8_t
		{
			WorldMatrixEnabled = 0x01,
			ViewTransformEnabled = 0x02,
			ClipEnabled = 0x04,
		};

		CPainterState() = default;
		CPainterState(const CPainterState&) = default;
		CPainterState& operator=(const CPainterState&) = default;
		virtual ~CPainterState() = default;

		/** The sprite transform (identity for none). */
		virtual void SetSpriteTransform(const Matrix4* m) { spriteTransform = m ? *m : Matrix4::IDENTITY; }
		virtual void SetSpriteUseWorldMatrix(bool) {}
		virtual bool IsSpriteUseWorldMatrix() const { return false; }

		/** The matrix the engine hands the sprite batcher: in (or the sprite transform) with the
		 * UI scaling, device offset and 2D depth, or with the painter's current 3D matrix when the
		 * sprite uses the world matrix. Nothing for no output. */
		void CalculateDeviceMatrix(Matrix4* out, const Matrix4* in = nullptr) const;
		/** The pen colour with the opacity applied to its alpha. */
		Color color() const;

		float opacity() const { return opacityValue; }
		int compositionMode() const { return compositionModeValue; }
		const QPen& pen() const { return penValue; }
		const QBrush& brush() const { return brushValue; }
		const QPointF& brushOrigin() const { return brushOriginValue; }
		const QBrush& backgroundBrush() const { return backgroundBrushValue; }
		const QFont& font() const { return fontValue; }
		ClipOperation clipOperation() const { return clipOperationValue; }
		const QRegion& clipRegion() const { return clipRegionValue; }
		const QPainterPath& clipPath() const { return clipPathValue; }
		bool isClipEnabled() const { return (flags & ClipEnabled) != 0; }
		const QTransform& transform() const { return combinedTransform; }
		QMatrix matrix() const { return combinedTransform.toAffine(); }
		void AddPendingAsset(int n = 1) { pendingAssets += n; }
		void init(CPainter*) {}

		QPointF brushOriginValue;
		QFont fontValue;
		QPen penValue;
		QBrush brushValue;
		QBrush backgroundBrushValue;
		QRegion clipRegionValue;
		QPainterPath clipPathValue;
		ClipOperation clipOperationValue = NoClip;
		std::vector<QPainterClipInfo> clipInfo;
		QTransform worldMatrix;
		QTransform combinedTransform;
		Matrix4 spriteTransform = Matrix4::IDENTITY;
		int vx = 0, vy = 0, vw = 0, vh = 0;
		float deviceOffsetX = 0.f, deviceOffsetY = 0.f;
		float uiScalingX = 1.f, uiScalingY = 1.f;
		float depth2D = 0.f;
		float opacityValue = 1.f;
		uint8_t flags = 0;
		int pendingAssets = 0;
		CPainter* owner = nullptr;
		int compositionModeValue = 0;
		uint32_t changeFlags = 0;
	};
}
