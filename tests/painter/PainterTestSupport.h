/*
 * Replaces the graphics back end for painter tests: drawing requests end up as entries in a list,
 * and no pixels are produced. A device hands its engine to the painter, the painter calls the
 * engine, and the engine appends entries that tests read by name or in order. Drawing entries also
 * carry the device matrix computed from the current state at that moment, so later state changes
 * do not alter them. Public fields let a test choose failures, scaling and texture readiness
 * before it makes the call.
 */
#pragma once
// A paint device and a paint engine that records what the painter asks of it.
#include "painter/PaintDevice.h"
#include "painter/PaintEngine.h"
#include "painter/PainterState.h"

#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/TextureEntity.h"
#include "math/Vector3.h"

#include <string>
#include <vector>

namespace KelmTest
{
	/** One request the engine received, with the device matrix in force. */
	struct PaintCall
	{
		// Must stay the first member: entries are built as {"begin"}, which fills the members in
		// order and leaves the rest at their defaults.
		std::string what;
		// Holds the source rectangle for quads, and the target or clip rectangle for the other
		// calls that fill it.
		tagRECT rect{0, 0, 0, 0};
		uint32_t color = 0;
		float depth = 0.f;
		// Shared by two kinds of entry: the clip operation for "clip" and the draw mode for
		// "drawPolygon".
		int op = 0;
		KelmEngine::Vector3 position{0, 0, 0};
		// Tells a missing center from one at the origin, since both leave center at zero.
		bool hasCenter = false;
		KelmEngine::Vector3 center{0, 0, 0};
		KelmEngine::Matrix4 device = KelmEngine::Matrix4::IDENTITY;
		std::u16string text;
		uint32_t format = 0;
	};

	class RecordingEngine : public KelmEngine::CPaintEngine
	{
	public:
		/** Copies the state on save, as the GPU engine does. */
		KelmEngine::CPainterState* createState(KelmEngine::CPainterState* orig) const override
		{
			// Without an original a fresh default state is made. Either way the result is a new
			// object, so changing it leaves the original untouched.
			return orig ? new KelmEngine::CPainterState(*orig) : new KelmEngine::CPainterState();
		}
		// The entry is added before the result is returned, so a refused begin is recorded as
		// well.
		bool begin(KelmEngine::CPaintDevice*) override { calls.push_back({"begin"}); return beginResult; }
		bool end() override { calls.push_back({"end"}); return true; }
		void Flush() override { calls.push_back({"flush"}); }
		void updateState(const KelmEngine::CPaintEngineState&) override {}
		void drawPixmap(const KelmEngine::QRectF&, KelmEngine::TextureEntity*, const KelmEngine::QRectF&) override {}
		// Only counted and kept out of the list, so tests that compare the exact number of calls
		// are not disturbed by transform updates.
		void transformChanged() override { ++transformChanges; }
		void penChanged() override { calls.push_back({"penChanged"}); }
		void opacityChanged() override { calls.push_back({"opacityChanged"}); }
		void compositionModeChanged() override { calls.push_back({"compositionModeChanged"}); }
		void clipEnabledChanged() override { calls.push_back({"clipEnabledChanged"}); }
		void transformModeChanged() override { calls.push_back({"transformModeChanged"}); }
		void SetUse3DTransform(bool use) override { use3D = use; }
		bool IsUse3DTransform() const override { return use3D; }
		void clip(const KelmEngine::QRect& r, KelmEngine::ClipOperation op) override
		{
			PaintCall c{"clip"};
			// Right and bottom are copied as they are, still inclusive, unlike the exclusive edges
			// of the rectangles being drawn.
			c.rect = tagRECT{r.left(), r.top(), r.right(), r.bottom()};
			c.op = op;
			calls.push_back(c);
		}
		void drawLines(const KelmEngine::QLineF* lines, int count) override { calls.push_back({"drawLines"}); }
		void drawLines(const KelmEngine::Vector3* points, int count) override { calls.push_back({"drawLines3D"}); }
		void drawTriangles(const KelmEngine::Vector3* points, int count) override { calls.push_back({"drawTriangles"}); }
		void drawPolygon(const KelmEngine::QPointF*, int, KelmEngine::PolygonDrawMode mode) override
		{
			PaintCall c{"drawPolygon"};
			c.op = mode;
			calls.push_back(c);
		}
		int DrawRect(const tagRECT* r, KelmEngine::Color color, float depth) override
		{
			PaintCall c = Record("DrawRect");
			c.rect = *r;
			c.color = color;
			c.depth = depth;
			calls.push_back(c);
			return 0;
		}
		int DrawQuad(KelmEngine::TextureEntity*, const tagRECT* source, const KelmEngine::Vector3* center, const KelmEngine::Vector3* position,
			KelmEngine::Color color) override
		{
			PaintCall c = Record("DrawQuad");
			c.rect = *source;
			c.color = color;
			c.position = *position;
			c.hasCenter = center != nullptr;
			if (center)
				c.center = *center;
			calls.push_back(c);
			return 0;
		}
		int drawText(KelmEngine::SpriteFontEntity*, const char* text, int count, tagRECT* r, uint32_t format, uint32_t color) override
		{
			PaintCall c = Record("drawTextA");
			c.rect = *r;
			c.color = color;
			c.format = format;
			// Widens each char separately, so the result matches the text for ASCII only.
			c.text = std::u16string(text, text + count);
			calls.push_back(c);
			return 0;
		}
		int drawText(KelmEngine::SpriteFontEntity*, const char16_t* text, int count, tagRECT* r, uint32_t format, uint32_t color) override
		{
			PaintCall c = Record("drawTextW");
			c.rect = *r;
			c.color = color;
			c.format = format;
			// Reads up to the terminating zero and does not use count, so callers must pass
			// terminated text.
			c.text = text;
			// The flag 0x400 asks for measuring: the caller's rectangle becomes 7 wide per
			// character and 12 high, so "abcd" gives 28 x 12. The entry keeps the incoming
			// rectangle, as it was copied earlier.
			if (format & 0x400)
				*r = tagRECT{r->left, r->top, r->left + 7 * static_cast<int>(c.text.size()), r->top + 12};
			calls.push_back(c);
			return textResult;
		}

		PaintCall Record(const char* what) const
		{
			PaintCall c{what};
			// With no state in force the matrix stays at identity.
			if (const KelmEngine::CPainterState* s = GetState())
				s->CalculateDeviceMatrix(&c.device);
			return c;
		}
		// Returns copies in call order. If nothing matches the result is empty, so back() may only
		// be used where a call must have been made.
		std::vector<PaintCall> Named(const std::string& what) const
		{
			std::vector<PaintCall> out;
			for (const PaintCall& c : calls)
				if (c.what == what)
					out.push_back(c);
			return out;
		}

		std::vector<PaintCall> calls;
		int transformChanges = 0;
		bool use3D = false;
		bool beginResult = true;
		int textResult = 0;
	};

	// Does not own the engine, so several devices can share one, and the engine must outlive them.
	class RecordingDevice : public KelmEngine::CPaintDevice
	{
	public:
		explicit RecordingDevice(KelmEngine::CPaintEngine* engine, int w = 256, int h = 256) : m_engine(engine), m_w(w), m_h(h) {}
		KelmEngine::CPaintEngine* paintEngine() const override { return m_engine; }
		int metric(KelmEngine::PaintDeviceMetric m) const override
		{
			// Any metric other than width and height answers 0.
			return m == KelmEngine::PdmWidth ? m_w : (m == KelmEngine::PdmHeight ? m_h : 0);
		}
		float GetUIScalingX() const override { return scaleX; }
		float GetUIScalingY() const override { return scaleY; }
		float GetViewportLeft() const override { return left; }
		float GetViewportTop() const override { return top; }
		int devType() const override { return 7; }

		float scaleX = 1.f, scaleY = 1.f, left = 0.f, top = 0.f;

	private:
		KelmEngine::CPaintEngine* m_engine;
		int m_w, m_h;
	};

	/** A texture with a device texture object (never uploaded) and a fixed size. */
	class SizedTexture : public KelmEngine::TextureEntity
	{
	public:
		SizedTexture(int w, int h) : KelmEngine::TextureEntity("sized"), m_info(w, h) {}
		// Returning null while not ready imitates a texture that is still loading.
		KelmEngine::GLTexture2D* GetTexture() override { return ready ? &m_texture : nullptr; }
		const TextureInfo* GetTextureInfo() override { return &m_info; }
		bool ready = true;

	private:
		KelmEngine::GLTexture2D m_texture;
		TextureInfo m_info;
	};
}
