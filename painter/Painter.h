#pragma once

#include "core/IAttributeFields.h"
#include "math/Matrix4.h"
#include "math/QLine.h"
#include "math/Vector2.h"
#include "painter/PainterState.h"

#include <string>
#include <vector>

namespace KelmEngine
{
	class CBaseObject;
	class CPaintDevice;
	class CPaintEngine;
	class GUIFontElement;
	class GUITextureElement;
	class Vector3;

	/** Text drawing options: the first field is handed to the engine as the text format flags. */
	struct QTextOption
	{
		uint32_t flags = 0;
		QTextOption() = default;
		explicit QTextOption(uint32_t f) : flags(f) {}
	};

	/** The 2D painter: between begin on a paint device and end it drives the device's paint
	 * engine, keeping a stack of painter states (pen, brush, font, opacity, composition mode,
	 * clip list, world transform, UI scaling, 2D depth). It also keeps a current 4 x 4 matrix it
	 * pushes and pops on the engine-wide world, view and projection stacks for drawing in 3D.
	 * Scripts drive it by field name (class "CPainter"). Main thread only. */
	class CPainter : public IAttributeFields
	{
	public:
		/** Status codes of the GUI drawing operations. */
		static constexpr int S_OK_PAINT = 0;
		static constexpr int E_FAIL_PAINT = static_cast<int>(0x80000008);

		CPainter();
		explicit CPainter(CPaintDevice* device);
		/** Ends painting when active, then frees the state stack. */
		~CPainter() override;

		const char* GetAttributeClassName() override { return "CPainter"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		// ---- life cycle ----
		bool begin(CPaintDevice* device);
		bool end();
		bool isActive() const { return m_engine != nullptr; }
		/** The device last passed to begin (kept after end). */
		CPaintDevice* device() const { return m_lastDevice; }
		CPaintEngine* paintEngine() const { return m_engine; }
		/** The device whose engine measures text while the painter is inactive. */
		void SetHelperDevice(CPaintDevice* device) { m_helperDevice = device; }
		void Flush();
		void initFrom(const CPaintDevice*) {}
		void beginNativePainting() {}
		void endNativePainting() {}
		void cleanup_painter_state();
		bool IsScissorRectSupported() const;
		bool IsStencilSupported() const;
		int GetPendingAssetCount() const { return m_state ? m_state->pendingAssets : 0; }
		CPainterState* GetState() const { return m_state; }

		// ---- state stack ----
		void save();
		void restore();
		/** Carries dirty flags from the engine's state to s, then hands s to the engine's updateState. */
		void updateState(CPainterState* s) { updateStateImpl(s); }
		void updateStateImpl(CPainterState* s);

		// ---- pen, brush, font, opacity, composition ----
		void setPen(const QPen& pen);
		void setPen(Color color);
		void setPen(PenStyle style);
		const QPen& pen() const;
		void setBrush(const QBrush& brush);
		void setBrush(BrushStyle style);
		const QBrush& brush() const;
		void setBackground(const QBrush& brush);
		const QBrush& background() const;
		void setBrushOrigin(const QPointF& p);
		QPoint brushOrigin() const;
		void setFont(const QFont& font);
		const QFont& font() const;
		void setOpacity(float opacity);
		float opacity() const;
		void setCompositionMode(int mode);
		int compositionMode() const;

		// ---- clipping ----
		void setClipRect(const QRect& r, ClipOperation op = ReplaceClip);
		void setClipRect(const QRectF&, ClipOperation = ReplaceClip) {}
		void setClipRegion(const QRegion& r, ClipOperation op = ReplaceClip) { setClipRect(r.boundingRect(), op); }
		void setClipPath(const QPainterPath&, ClipOperation = ReplaceClip) {}
		void setClipping(bool enable);
		bool hasClipping() const;
		QRegion clipRegion() const { return QRegion(); }
		QRectF clipBoundingRect() const { return QRectF(); }

		// ---- 2D transform ----
		void scale(float sx, float sy);
		void shear(float sh, float sv);
		void rotate(float degrees);
		void translate(const QPointF& offset);
		void setWorldTransform(const QTransform& t, bool combine = false);
		const QTransform& worldTransform() const;
		void resetTransform();
		void setWorldMatrixEnabled(bool enable);
		bool worldMatrixEnabled() const;
		void setViewTransformEnabled(bool enable);
		bool viewTransformEnabled() const;
		QTransform viewTransform() const;
		QTransform combinedTransform() const;
		const QTransform& deviceTransform() const;
		void setViewport(const QRect& r);
		void setUIScaling(const QPointF& s);
		float UIScaling() const;
		float FromUnitSpaceX(float x) const;
		float FromUnitSpaceY(float y) const;
		void SetSpriteTransform(const Matrix4* m);
		void SetDepth2D(float z);
		void SetSpriteUseWorldMatrix(bool use);
		bool IsSpriteUseWorldMatrix() const;

		// ---- 3D matrices ----
		void SetUse3DTransform(bool use);
		bool IsUse3DTransform() const { return m_use3DTransform; }
		void SetMatrixMode(int mode) { m_matrixMode = mode; }
		int GetMatrixMode() const { return m_matrixMode; }
		/** The engine-wide stack of the matrix mode: 2 projection, 1 view, else world. */
		std::vector<Matrix4>& GetMatrixStack() const;
		void LoadCurrentMatrix();
		void PushMatrix();
		void PopMatrix();
		void LoadIdentityMatrix();
		void LoadMatrix(const Matrix4& m);
		void MultiplyMatrix(const Matrix4& m);
		void TranslateMatrix(float x, float y, float z);
		void ScaleMatrix(float x, float y, float z);
		/** Angle in radians about the axis (x, y, z). */
		void RotateMatrix(float angle, float x, float y, float z);
		void LoadBillboardMatrix();
		const Matrix4& GetCurMatrix() const { return m_curMatrix; }
		Vector3 GetScaling() const;
		void EnableAutoLineWidth(bool enable) { m_autoLineWidth = enable; }
		bool IsAutoLineWidth() const { return m_autoLineWidth; }

		// ---- general drawing ----
		void drawPoints(const QPointF* points, int count);
		void drawPoints(const QPoint* points, int count);
		void drawLines(const QLineF* lines, int count);
		void drawLines(const QLine* lines, int count);
		/** Pairs of 3D points. */
		void drawLines(const Vector3* points, int lineCount);
		void drawRects(const QRectF* rects, int count);
		void drawRects(const QRect* rects, int count);
		void drawTexture(const QRectF& target, TextureEntity* texture, const QRectF& source, float depth = 0.f);
		void drawTexture(const QPointF& p, TextureEntity* texture, float depth = 0.f);
		void drawText(const QPointF& p, const std::string& text);
		void drawText(const QRectF& r, const std::string& text, const QTextOption& option = QTextOption());
		void drawPolyline(const QPointF* points, int count);
		void drawPolyline(const QPoint* points, int count);
		void drawPolygon(const QPointF* points, int count, PolygonDrawMode fillRule = OddEvenMode);
		void drawPolygon(const QPoint* points, int count, PolygonDrawMode fillRule = OddEvenMode);
		void drawTriangles(const Vector3* points, int triangleCount);
		void DrawSceneObject(CBaseObject* object, int option = 0);

		// ---- GUI elements ----
		int DrawRect(const tagRECT* r, Color c, float depth);
		int DrawSprite(GUITextureElement* e, const tagRECT* dest, float depth);
		int DrawSprite(GUITextureElement* e, const tagRECT* dest, const Vector2& center, float rotation, const Vector2* scaling,
			const Vector2* translation, const uint32_t* color, float depth);
		int DrawSprite(GUITextureElement* e, const tagRECT* dest, const Matrix4& transform, float depth);
		int DrawSprite(GUITextureElement* e, const tagRECT* dest, int quarterTurns, float depth);
		int DrawText(const char16_t* text, GUIFontElement* f, const tagRECT* r, float depth, bool shadow = false, int count = -1,
			int shadowQuality = 0, Color shadowColor = Color(0u));
		int DrawText(const char16_t* text, GUIFontElement* f, const tagRECT* r, const Matrix4& transform, const uint32_t* color,
			float unused, bool shadow = false, int count = -1, int shadowQuality = 0, Color shadowColor = Color(0u));
		int DrawText(const char16_t* text, GUIFontElement* f, const tagRECT* r, const Vector2& center, float rotation,
			const Vector2* scaling, const Vector2* translation, const uint32_t* color, float depth, bool shadow = false,
			int count = -1, int shadowQuality = 0, Color shadowColor = Color(0u));
		/** Measures text into r (written back); uses the helper device's engine while inactive. */
		int CalcTextRect(const char16_t* text, GUIFontElement* f, tagRECT* r, float unused = 0.f, int count = -1);

	private:
		void updateMatrix();
		/** Sets the view flag from the viewport origin and UI scaling; updateMatrix when it changed. */
		void updateViewFlag();
		void setSpriteTransformAndNotify(const Matrix4& m);
		/** Sets the sprite transform and draws a texture element's source rectangle. */
		int drawSpriteQuad(GUITextureElement* e, const tagRECT& source, const Matrix4& transform, const Vector3* center,
			const Vector3& position, Color color);
		/** Steps common to the sprite forms: 1 when the caller goes on with the source s filled. */
		int prepareSprite(GUITextureElement* e, const tagRECT* d, tagRECT& s, int& result);
		int drawTextImpl(const char16_t* text, GUIFontElement* f, const tagRECT* r, const Matrix4& transform, Color textColor,
			bool shadow, int count, int shadowQuality, Color shadowColor);
		void notifyTransformChanged();

		CPaintDevice* m_device = nullptr;
		CPaintDevice* m_lastDevice = nullptr;
		CPaintDevice* m_helperDevice = nullptr;
		CPaintEngine* m_engine = nullptr;
		CPainterState* m_state = nullptr;
		std::vector<CPainterState*> m_states;
		bool m_use3DTransform = false;
		int m_matrixMode = 0;
		Matrix4 m_curMatrix = Matrix4::IDENTITY;
		bool m_autoLineWidth = true;
		std::vector<Vector3> m_sceneTriangles;
	};

	/** The painter scripts draw on: the one that most recently began on the calling thread and
	 * has not ended. Painters begin only on the thread that has the GL context; on any other
	 * thread there is none, so script painting there never reaches GL. */
	class KelmPainter
	{
	public:
		static thread_local CPainter* m_pPainter;
	};
}
