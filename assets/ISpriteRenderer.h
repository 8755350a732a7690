#pragma once
// The 2D sprite batch that text and GUI drawing queue textured quads into. The
// render device's sprite batcher implements it; the asset layer only talks to
// this interface, so fonts can draw without knowing the batcher.
#include "math/Color.h"
#include "util/WinTypes.h"

namespace KelmEngine
{
	class Matrix4;
	class Vector3;
	class TextureEntity;

	/** A sprite batch of the render device. Main thread only. */
	class ISpriteRenderer
	{
	public:
		/** Returned by DrawQuad without a texture or outside a batch. */
		static constexpr int E_FAIL_SPRITE = static_cast<int>(0x80000008);

		virtual ~ISpriteRenderer() = default;

		/** Switches the batch into (true) or out of (false) text mode: glyph pages
		* are single-channel coverage rather than colour textures. */
		virtual void SetTextMode(bool bTextMode) = 0;
		/** The 2D transform applied to the quads queued from now on. */
		virtual void GetTransform(Matrix4& out) = 0;
		/** 0 when set. */
		virtual int SetTransform(const Matrix4& transform) = 0;
		/** Queues one textured quad: the source rectangle in texels (null for the
		* whole texture), the centre of the quad in texels (null for its top-left)
		* and its position (null for the origin), tinted by colour (ARGB). The
		* batch keeps the texture's GL texture and size, not the asset, so a
		* temporary asset may be destroyed right after the call. 0 when queued,
		* E_FAIL_SPRITE without a texture or outside a batch. */
		virtual int DrawQuad(TextureEntity* pTexture, const RECT* pSrcRect, const Vector3* pCenter,
			const Vector3* pPosition, Color color) = 0;
	};
}
