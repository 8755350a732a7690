/*
 * Derives draw-time values, a device matrix and a pen colour, from the recorded painter state
 * without changing that state.
 */
#include "painter/PainterState.h"

#include "math/NumberCast.h"
#include "painter/Painter.h"

namespace KelmEngine
{
	// The downcast is valid only when the state object really is a CPainterState.
	CPainter* CPaintEngineState::painter() const { return static_cast<const CPainterState*>(this)->owner; }

	void CPainterState::CalculateDeviceMatrix(Matrix4* out, const Matrix4* in) const
	{
		if (!out)
			return;
		Matrix4 m = in ? *in : spriteTransform;
		if (IsSpriteUseWorldMatrix())
		{
			m._12 = -m._12;
			m._22 = -m._22;
			m._32 = -m._32;
			m._42 = -m._42;
			if (owner)
				m = m * owner->GetCurMatrix();
		}
		else
		{
			if (uiScalingX != 1.f)
			{
				m._11 *= uiScalingX;
				m._21 *= uiScalingX;
				m._41 *= uiScalingX;
			}
			if (uiScalingY != 1.f)
			{
				m._12 *= uiScalingY;
				m._22 *= uiScalingY;
				m._42 *= uiScalingY;
			}
			// Offsets are added after scaling and so stay unscaled: _41 of 10 with scaling 2 and
			// offset 5 becomes 25.
			m._41 += deviceOffsetX;
			m._42 += deviceOffsetY;
			m._43 += depth2D;
		}
		*out = m;
	}

	Color CPainterState::color() const
	{
		Color c = penValue.color();
		if (opacityValue != 1.f)
		{
			// Alpha 255 at opacity 0.5 gives 127.5, stored as 127.
			const uint32_t alpha = KelmEngine::SaturatingCast<uint32_t>(static_cast<float>(c.color >> 24) * opacityValue);
			c.color = (c.color & 0x00FFFFFFu) | (alpha << 24);
		}
		return c;
	}
}
