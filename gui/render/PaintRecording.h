#pragma once
// Painting recorded off the painting thread. The painter and the GL context belong to the
// thread that draws the GUI; once the main runtime state runs on a thread of its own, an
// owner-drawn control's "ondraw" script runs there and cannot paint. Its painter calls are then
// recorded into a command list (CPaintCommandList) on the script's thread, the list is handed to
// the control whole when the script ends (COwnerDrawRecording), and each time the GUI draws the
// control it replays the last complete list through its own painter.
#include "painter/QTransform.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace QEL
{
class CQELRuntimeState;
}

namespace KelmEngine
{
	class CPainter;
	class Vector3;
	class QRectF;
	struct QPointF;

	/** The painter state a recording script can read back (GetTransform, GetCompositionMode,
	 * HasClipping): taken from the painter when the run is asked for, then kept by the commands
	 * the script records, with Save and Restore. */
	struct PaintShadowState
	{
		QTransform world;
		int compositionMode = 1;
		bool clipping = false;
	};

	/** One run's painter commands, in order; recorded by one thread, then only replayed. A list
	 * holds at most MaxBytes (commands, texts and vertices): what comes after is not recorded,
	 * with one warning. Texture names are resolved when the list is replayed, on the painting
	 * thread, as the painter entries resolve them. */
	class CPaintCommandList
	{
	public:
		enum : size_t { MaxBytes = 8u << 20 };

		explicit CPaintCommandList(const PaintShadowState& start = PaintShadowState());
		~CPaintCommandList();
		CPaintCommandList(const CPaintCommandList&) = delete;
		CPaintCommandList& operator=(const CPaintCommandList&) = delete;

		// ---- recording ----
		void Flush();
		void Save();
		void Restore();
		void SetCompositionMode(int mode);
		void SetFont(const std::string& family, int size, int weight);
		void SetPenColor(uint32_t color);
		/** Replayed as the pen entry does it: a copy of the pen with this width, when it differs. */
		void SetPenWidth(float width);
		/** A brush of the colour and the texture of that name (none when empty); replayed only
		 * when the colour is not 0 or the texture is found. */
		void SetBrush(uint32_t color, const std::string& texture);
		void SetSolidBrush(uint32_t color);
		void SetBrushOrigin(int x, int y);
		void SetBackground(uint32_t color, const std::string& texture);
		void SetSolidBackground(uint32_t color);
		void SetOpacity(float opacity);
		/** The clip region becomes the rectangle (x, y) to (right, bottom), edges included. */
		void SetClipRegion(int x, int y, int right, int bottom);
		void SetClipping(bool on);
		void SetTransform(const QTransform& t, bool combine);
		void Scale(float sx, float sy);
		void Shear(float sh, float sv);
		void Rotate(float degrees);
		void Translate(float dx, float dy);
		void DrawPoint(float x, float y);
		void DrawLine(float x1, float y1, float x2, float y2);
		void DrawRect(float x, float y, float w, float h);
		/** Pairs (lines) or triples (triangles) of vertices, copied. */
		void DrawLines(const Vector3* vertices, int lineCount);
		void DrawTriangles(const Vector3* vertices, int triangleCount);
		/** Texture parameters (file, image rectangle, nine-tile margins) into the rectangle. */
		void DrawTextureParams(const std::string& params, float x, float y, float w, float h);
		/** The texture of that name; a source of zero size is the whole texture. */
		void DrawTexture(const std::string& texture, const QRectF& target, const QRectF& source);
		void DrawText(float x, float y, const std::string& text);
		void DrawText(const QRectF& r, const std::string& text, uint32_t flags);
		/** The script ended painting: nothing after it is recorded. */
		void End() { m_ended = true; }

		bool IsEnded() const { return m_ended; }
		const PaintShadowState& Shadow() const { return m_shadow; }
		size_t GetCommandCount() const;

		/** The same commands with the same values (what a control would show is the same). */
		bool SameAs(const CPaintCommandList& other) const;

		// ---- replay ----
		/** Plays the commands on an active painter; painting thread only. */
		void Replay(CPainter& painter) const;

	private:
		struct Command;
		/** A new command at the end, or null when the list is ended or full. */
		Command* Add(int op, size_t extraBytes = 0);
		uint32_t AddText(const std::string& text);

		std::vector<Command> m_commands;
		std::vector<std::string> m_texts;
		std::vector<float> m_vertices;
		size_t m_bytes = 0;
		bool m_ended = false;
		bool m_full = false;
		PaintShadowState m_shadow;
		std::vector<PaintShadowState> m_shadowStack;
	};

	/** The painting thread's answer for a recording run: when the calling thread records, the
	 * list its painter entries add to; else null. */
	CPaintCommandList* CurrentPaintRecording();

	/** Makes the list the calling thread's recording for the scope's life. */
	class PaintRecordingScope
	{
	public:
		explicit PaintRecordingScope(CPaintCommandList* list);
		~PaintRecordingScope();
		PaintRecordingScope(const PaintRecordingScope&) = delete;
		PaintRecordingScope& operator=(const PaintRecordingScope&) = delete;

	private:
		CPaintCommandList* m_previous;
	};

	/** An owner-drawn control's recorded drawing: the last complete list (swapped in under a
	 * lock when a run ends) and at most one run on its way to the script's state. Shared by the
	 * control and the run, so either may go first. */
	class COwnerDrawRecording
	{
	public:
		static std::shared_ptr<COwnerDrawRecording> Create();
		~COwnerDrawRecording();

		/** The last complete list; null before the first run ended. Taking it marks it seen. */
		std::shared_ptr<const CPaintCommandList> GetLast();
		/** A run ended with painting other than the list last taken: a control that caches its
		 * drawing is dirty. */
		bool HasUnseenChange() const { return m_unseen.load(std::memory_order_acquire); }
		/** Asks the state to run the code with its painter calls recorded, starting from the
		 * painter state given. Nothing when a run is already on its way; false when the state
		 * refused the message (a full queue), so that a later draw asks again. */
		bool Request(QEL::CQELRuntimeState& state, const std::string& code, const PaintShadowState& start);

		/** The native activation that runs a requested script in its state, on the state's
		 * thread (its message names the recording). */
		static int RunRequested(const char* message, int length, QEL::CQELRuntimeState& state);

	private:
		COwnerDrawRecording() = default;

		uint64_t m_id = 0;
		mutable std::mutex m_mutex;
		std::shared_ptr<const CPaintCommandList> m_last;
		std::string m_code;
		PaintShadowState m_start;
		/** The state the run was asked of: a message naming this recording runs only there. */
		const QEL::CQELRuntimeState* m_state = nullptr;
		/** The number of the last run asked for: a message of an earlier request (one asked for
		 * again after many draws) runs nothing. */
		uint64_t m_request = 0;
		std::atomic<bool> m_pending{false};
		std::atomic<bool> m_unseen{false};
		/** Draws since the pending run was asked for: a run whose message was lost is asked for
		 * again after many. */
		int m_drawsWhilePending = 0;
	};
}
