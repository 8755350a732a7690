#pragma once

#include "math/LinearColor.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "painter/PaintEngine.h"
#include "painter/PainterState.h"

#include <boost/signals2/trackable.hpp>

namespace KelmEngine
{
	class CSpriteRenderer;

	/** The GPU engine's painter state: clip and change flags and the clip rectangle in device
	 * pixels that the scissor test shows. */
	class CPaintEngineGPUState : public CPainterState
	{
	public:
		enum GPUFlags : uint16_t
		{
			SpriteUseWorldMatrix = 0x001,
			IsNew = 0x002,
			Bit2 = 0x004,
			Bit3 = 0x008,
			CanRestoreClip = 0x010,
			MatrixChanged = 0x020,
			CompositionModeChanged = 0x040,
			Bit7 = 0x080,
			Bit8 = 0x100,
			ClipChanged = 0x200,
		};

		CPaintEngineGPUState() = default;
		/** A copy for save: every painter field, the other's flags (less bits 1, 7, 8), its stencil
		 * depth and device clip rectangle; marked new. */
		explicit CPaintEngineGPUState(const CPaintEngineGPUState& other);

		void SetSpriteTransform(const Matrix4* m) override;
		void SetSpriteUseWorldMatrix(bool use) override;
		bool IsSpriteUseWorldMatrix() const override { return (gpuFlags & SpriteUseWorldMatrix) != 0; }

		uint16_t gpuFlags = IsNew | Bit2 | CanRestoreClip;
		int stencilClipDepth = 0;
		QRect deviceClipRect;
	};

	/** The one concrete paint engine: turns painter requests into sprites, thick lines, triangles
	 * and text of the render device's sprite batcher, keeps the batcher's transform in step with
	 * the painter state, maps composition modes to blend factors and clip rectangles to the scissor
	 * test. One engine is shared by the process (GetInstance); a device that finds it busy makes
	 * one of its own. Its device objects follow the world asset manager's passes. Main thread only. */
	class CPaintEngineGPU final : public CPaintEngine, public boost::signals2::trackable
	{
	public:
		CPaintEngineGPU();
		/** An engine over the given batcher, which it owns (tests count its flushes). */
		explicit CPaintEngineGPU(CSpriteRenderer* sprite);
		~CPaintEngineGPU() override;

		/** The shared engine, made on first call; none while there is no render device. */
		static CPaintEngineGPU* GetInstance();
		static void DestroyInstance();
		/** Deletes this engine when it is the shared one (the world asset manager's clean-up). */
		void Cleanup();

		void InitDeviceObjects();
		void RestoreDeviceObjects();
		void InvalidateDeviceObjects();
		void DeleteDeviceObjects();
		/** Makes device objects ready when they are not (checked inline: every draw asks). */
		void Init()
		{
			if (!m_deviceObjectsReady)
				MakeDeviceObjectsReady();
		}
		CSpriteRenderer* GetSprite();

		CPainterState* createState(CPainterState* orig) const override;
		void setState(CPainterState* s) override;
		bool begin(CPaintDevice* device) override;
		bool end() override;
		void Flush() override;
		void ApplyStateChanges() override;
		void updateState(const CPaintEngineState&) override {}
		void drawLines(const QLine* lines, int count) override;
		void drawLines(const QLineF* lines, int count) override;
		void drawLines(const Vector3* points, int lineCount) override;
		void drawTriangles(const Vector3* points, int triangleCount) override;
		void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {}
		void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override;
		void drawPixmap(const QRectF&, TextureEntity*, const QRectF&) override {}
		bool IsScissorRectSupported() const override { return s_IsScissorRectSupported; }
		bool IsStencilSupported() const override { return s_IsStencilSupported; }
		void clip(const QRect& rect, ClipOperation op) override;
		void SetUse3DTransform(bool use) override { m_use3DTransform = use; }
		bool IsUse3DTransform() const override { return m_use3DTransform; }
		int DrawRect(const tagRECT* rect, Color color, float depth) override;
		int DrawQuad(TextureEntity* texture, const tagRECT* source, const Vector3* center, const Vector3* position, Color color) override;
		int drawText(SpriteFontEntity* font, const char* text, int count, tagRECT* rect, uint32_t format, uint32_t color) override;
		int drawText(SpriteFontEntity* font, const char16_t* text, int count, tagRECT* rect, uint32_t format, uint32_t color) override;
		void transformChanged() override;
		void clipEnabledChanged() override;
		void transformModeChanged() override;
		void compositionModeChanged() override;

		void SetMatrixDirty();
		const Matrix4& GetWorldViewMatrix();
		const Vector3& GetWorldScaling();
		const Matrix4& GetWorldViewProjectMatrix();
		/** The width of one pixel at p (world units of the batcher's space); 0 when unknown. */
		float GetPixelWidthAtPos(const Vector3& p);
		/** The pen width, raised to one pixel at p when the painter's automatic line width is on. */
		float AdjustLineWidth(float width, const Vector3& p);
		/** Blend factors of a composition mode through render states 7 and 8; false (with a
		 * warning, blend state kept) for a mode outside 0 to 14. */
		static bool ApplyCompositionMode(int mode);
		/** Black for light text (any of r, g, b above 0.5), else white; alpha int(a x 160). */
		static Color ComputeTextShadowColor(const LinearColor& c);

		/** Regenerates the device clip rectangle from the state's first clip entry (none when the
		 * list is empty or clipping is off) and updates the scissor test. */
		void systemStateChanged();
		void regenerateClip() { systemStateChanged(); }

		/** Forces the scissor support flag (the stencil-mask clip serves when it is off). */
		static void SetScissorRectSupported(bool supported) { s_IsScissorRectSupported = supported; }

	private:
		void MakeDeviceObjectsReady();
		CPaintEngineGPUState* gpuState() const { return static_cast<CPaintEngineGPUState*>(m_state); }
		void updateClipScissorTest();
		/** Maps a clip rectangle through the state's device matrix (scale and translation only). */
		QRect mapClipRect(const QRect& r) const;
		void RenderMask(const QRect& deviceRect);
		void UpdateWorldViewParams();
		/** One batcher line per 2D line, with the pen width and the state's colour. */
		template <class Line>
		void drawFlatLines(const Line* lines, int count);

		CSpriteRenderer* m_sprite = nullptr;
		bool m_deviceObjectsReady = false;
		bool m_use3DTransform = false;
		bool m_transformDirty = false;
		bool m_wvpDirty = true;
		bool m_wvDirty = true;
		Matrix4 m_worldViewProject = Matrix4::IDENTITY;
		Matrix4 m_worldView = Matrix4::IDENTITY;
		Vector3 m_worldScaling{1.f, 1.f, 1.f};

		static bool s_IsScissorRectSupported;
		static bool s_IsStencilSupported;
	};
}
