/*
 * Records a script's painter calls as plain commands on one thread and plays them back on the
 * thread that owns the painter. The drawing thread calls Request, which stores the code and
 * starting state and posts a small "id:request" message. The script's state answers it in
 * RunRequested, which looks the recording up by id, runs the code with a fresh list installed for
 * its thread, and swaps the finished list in. The drawing thread then takes that list with GetLast
 * and replays it. The recording's mutex guards the code, start state, request number and last
 * list; atomics carry the pending and unseen flags.
 */
#include "gui/render/PaintRecording.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "gui/resource/TextureParams.h"
#include "math/Color.h"
#include "math/QRectF.h"
#include "math/Vector3.h"
#include "painter/Painter.h"
#include "qel/runtime/QELActivationFile.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace KelmEngine
{
	namespace
	{
		// Replay has one case for each value here; an operation without a case there would be
		// recorded and counted but draw nothing. The value must fit the command's 8-bit op field.
		enum Op : uint8_t
		{
			OpFlush,
			OpSave,
			OpRestore,
			OpCompositionMode,
			OpFont,
			OpPenColor,
			OpPenWidth,
			OpBrush,
			OpSolidBrush,
			OpBrushOrigin,
			OpBackground,
			OpSolidBackground,
			OpOpacity,
			OpClipRegion,
			OpClipping,
			OpTransform,
			OpScale,
			OpShear,
			OpRotate,
			OpTranslate,
			OpPoint,
			OpLine,
			OpRect,
			OpLines,
			OpTriangles,
			OpTextureParams,
			OpTexture,
			OpText,
			OpTextRect,
		};

		// Thread-local, so a script recording on its own thread does not redirect painter calls
		// made at the same time on the drawing thread, which sees null here.
		thread_local CPaintCommandList* t_recording = nullptr;

		/** The file name whose native activation runs a requested "ondraw" script. */
		const char* const kRunFile = "kelm/ownerdraw.cpp";

		/** The recordings by id, so that a message names one without a pointer; an entry
		 * lives as long as its recording. */
		struct Registry
		{
			std::mutex mutex;
			std::unordered_map<uint64_t, std::weak_ptr<COwnerDrawRecording>> byId;
			uint64_t nextId = 1;
		};

		Registry& GetRegistry()
		{
			// Allocated once and not deleted, so a recording destroyed late, during static
			// destruction, can still lock the mutex and erase its entry.
			static Registry* registry = new Registry();
			return *registry;
		}

		int ActivateRun(QEL::IQELRuntimeState* state)
		{
			auto* s = dynamic_cast<QEL::CQELRuntimeState*>(state);
			if (!s)
				return 0;
			return COwnerDrawRecording::RunRequested(state->GetCurrentMsg(), state->GetCurrentMsgLength(), *s);
		}

		void RegisterRunFunction()
		{
			// The initialiser of a function-local static runs once, even when several threads
			// arrive together. Create calls this first, so the function is registered before any
			// recording can post a message to it.
			static const bool registered = [] {
				QEL::QEL_C_Func_ActivationFile::RegisterNativeFunction(
					QEL::QEL_C_Func_ActivationFile::MakeFunctionName(kRunFile), &ActivateRun);
				return true;
			}();
			(void)registered;
		}

		TextureEntity* TextureByName(const std::string& name)
		{
			if (name.empty())
				return nullptr;
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			return assets ? assets->LoadTexture(name, name, TextureEntity::StaticTexture) : nullptr;
		}
	} // namespace

	// One fixed shape serves every operation; variable-length data sits in the list's text and
	// vertex arrays and is reached by index, since those arrays move as they grow. The fields are
	// shared: flag is the clipping switch or the combine option, color also carries the flags of a
	// text rectangle, and f needs eight floats for a texture's target and source rectangles.
	struct CPaintCommandList::Command
	{
		uint8_t op = 0;
		bool flag = false;
		/** Index + 1 of the command's text, 0 for none. */
		uint32_t text = 0;
		/** The command's vertices: first float and count of vertices. */
		uint32_t first = 0, count = 0;
		uint32_t color = 0;
		int n[4] = {0, 0, 0, 0};
		float f[8] = {0, 0, 0, 0, 0, 0, 0, 0};
	};

	CPaintCommandList::CPaintCommandList(const PaintShadowState& start) : m_shadow(start) {}

	// Defined here because destroying the command vector needs the complete Command type, which
	// the header only declares.
	CPaintCommandList::~CPaintCommandList() = default;

	size_t CPaintCommandList::GetCommandCount() const { return m_commands.size(); }

	// The caller must fill in the returned command before the next Add, because the vector may
	// then move its elements. Callers append their text or vertices only after a non-null result,
	// so a refused command leaves nothing behind.
	CPaintCommandList::Command* CPaintCommandList::Add(int op, size_t extraBytes)
	{
		if (m_ended || m_full)
			return nullptr;
		const size_t bytes = sizeof(Command) + extraBytes;
		// Subtracting on this side cannot wrap, as m_bytes never exceeds MaxBytes, whereas adding
		// to m_bytes could.
		if (bytes > MaxBytes - m_bytes)
		{
			// The list stays full even if a later, smaller command would fit, so what is replayed
			// is an unbroken beginning of the run, and the warning is written once per list.
			m_full = true;
			CLogger::GetSingleton().WriteFormated(
				"warning: an ondraw script painted more than %u bytes of commands in one run; the rest is not drawn\n",
				static_cast<unsigned>(MaxBytes));
			return nullptr;
		}
		m_bytes += bytes;
		m_commands.emplace_back();
		m_commands.back().op = static_cast<uint8_t>(op);
		return &m_commands.back();
	}

	uint32_t CPaintCommandList::AddText(const std::string& text)
	{
		m_texts.push_back(text);
		// The size after the push is the index plus one: the first text gets 1, and Replay reads
		// m_texts[0] for it. That leaves 0 free to mean no text.
		return static_cast<uint32_t>(m_texts.size());
	}

	void CPaintCommandList::Flush() { Add(OpFlush); }

	void CPaintCommandList::Save()
	{
		// The shadow is pushed only when the command was recorded, so the shadow stack keeps step
		// with the saves that will be replayed.
		if (Add(OpSave))
			m_shadowStack.push_back(m_shadow);
	}

	void CPaintCommandList::Restore()
	{
		// A Restore without a matching Save is still recorded for the painter, but leaves the
		// shadow as it is.
		if (!Add(OpRestore) || m_shadowStack.empty())
			return;
		m_shadow = m_shadowStack.back();
		m_shadowStack.pop_back();
	}

	void CPaintCommandList::SetCompositionMode(int mode)
	{
		if (Command* c = Add(OpCompositionMode))
		{
			c->n[0] = mode;
			m_shadow.compositionMode = mode;
		}
	}

	void CPaintCommandList::SetFont(const std::string& family, int size, int weight)
	{
		if (Command* c = Add(OpFont, family.size()))
		{
			c->text = AddText(family);
			c->n[0] = size;
			c->n[1] = weight;
		}
	}

	void CPaintCommandList::SetPenColor(uint32_t color)
	{
		if (Command* c = Add(OpPenColor))
			c->color = color;
	}

	void CPaintCommandList::SetPenWidth(float width)
	{
		if (Command* c = Add(OpPenWidth))
			c->f[0] = width;
	}

	void CPaintCommandList::SetBrush(uint32_t color, const std::string& texture)
	{
		if (Command* c = Add(OpBrush, texture.size()))
		{
			c->color = color;
			if (!texture.empty())
				c->text = AddText(texture);
		}
	}

	void CPaintCommandList::SetSolidBrush(uint32_t color)
	{
		if (Command* c = Add(OpSolidBrush))
			c->color = color;
	}

	void CPaintCommandList::SetBrushOrigin(int x, int y)
	{
		if (Command* c = Add(OpBrushOrigin))
		{
			c->n[0] = x;
			c->n[1] = y;
		}
	}

	void CPaintCommandList::SetBackground(uint32_t color, const std::string& texture)
	{
		if (Command* c = Add(OpBackground, texture.size()))
		{
			c->color = color;
			if (!texture.empty())
				c->text = AddText(texture);
		}
	}

	void CPaintCommandList::SetSolidBackground(uint32_t color)
	{
		if (Command* c = Add(OpSolidBackground))
			c->color = color;
	}

	void CPaintCommandList::SetOpacity(float opacity)
	{
		if (Command* c = Add(OpOpacity))
			c->f[0] = opacity;
	}

	void CPaintCommandList::SetClipRegion(int x, int y, int right, int bottom)
	{
		if (Command* c = Add(OpClipRegion))
		{
			c->n[0] = x;
			c->n[1] = y;
			c->n[2] = right;
			c->n[3] = bottom;
			// A region counts as clipping being on, so a script that reads the state back sees it
			// without a SetClipping call.
			m_shadow.clipping = true;
		}
	}

	void CPaintCommandList::SetClipping(bool on)
	{
		if (Command* c = Add(OpClipping))
		{
			c->flag = on;
			// turning clipping on needs a clip region, which the shadow does not keep: only
			// off is followed
			if (!on)
				m_shadow.clipping = false;
		}
	}

	void CPaintCommandList::SetTransform(const QTransform& t, bool combine)
	{
		if (Command* c = Add(OpTransform))
		{
			// The six affine values go into f in the order in which Replay passes them to the
			// QMatrix constructor; the two orders must change together.
			const QMatrix& m = t.toAffine();
			const float v[6] = {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
			std::memcpy(c->f, v, sizeof(v));
			c->flag = combine;
			// When combining, the new transform goes on the left of the product; otherwise it
			// replaces the shadow's transform outright.
			m_shadow.world = combine ? t * m_shadow.world : t;
		}
	}

	void CPaintCommandList::Scale(float sx, float sy)
	{
		if (Command* c = Add(OpScale))
		{
			c->f[0] = sx;
			c->f[1] = sy;
			m_shadow.world.scale(sx, sy);
		}
	}

	void CPaintCommandList::Shear(float sh, float sv)
	{
		if (Command* c = Add(OpShear))
		{
			c->f[0] = sh;
			c->f[1] = sv;
			m_shadow.world.shear(sh, sv);
		}
	}

	void CPaintCommandList::Rotate(float degrees)
	{
		if (Command* c = Add(OpRotate))
		{
			c->f[0] = degrees;
			m_shadow.world.rotate(degrees, QTransform::ZAxis);
		}
	}

	void CPaintCommandList::Translate(float dx, float dy)
	{
		if (Command* c = Add(OpTranslate))
		{
			c->f[0] = dx;
			c->f[1] = dy;
			m_shadow.world.translate(dx, dy);
		}
	}

	void CPaintCommandList::DrawPoint(float x, float y)
	{
		if (Command* c = Add(OpPoint))
		{
			c->f[0] = x;
			c->f[1] = y;
		}
	}

	void CPaintCommandList::DrawLine(float x1, float y1, float x2, float y2)
	{
		if (Command* c = Add(OpLine))
		{
			c->f[0] = x1;
			c->f[1] = y1;
			c->f[2] = x2;
			c->f[3] = y2;
		}
	}

	void CPaintCommandList::DrawRect(float x, float y, float w, float h)
	{
		if (Command* c = Add(OpRect))
		{
			c->f[0] = x;
			c->f[1] = y;
			c->f[2] = w;
			c->f[3] = h;
		}
	}

	void CPaintCommandList::DrawLines(const Vector3* vertices, int lineCount)
	{
		if (!vertices || lineCount <= 0)
			return;
		const size_t n = static_cast<size_t>(lineCount) * 2;
		if (Command* c = Add(OpLines, n * 3 * sizeof(float)))
		{
			// first counts floats while count counts vertices. Two lines recorded after 12 floats
			// give first 12 and count 4, and append 12 more floats. The vertices are copied, so
			// the caller's array may go once this returns.
			c->first = static_cast<uint32_t>(m_vertices.size());
			c->count = static_cast<uint32_t>(n);
			for (size_t i = 0; i < n; ++i)
				m_vertices.insert(m_vertices.end(), {vertices[i].x, vertices[i].y, vertices[i].z});
		}
	}

	void CPaintCommandList::DrawTriangles(const Vector3* vertices, int triangleCount)
	{
		if (!vertices || triangleCount <= 0)
			return;
		const size_t n = static_cast<size_t>(triangleCount) * 3;
		// Each vertex is charged as three floats: with 4-byte floats, 1000 triangles are 3000
		// vertices and cost 36000 bytes on top of the command itself.
		if (Command* c = Add(OpTriangles, n * 3 * sizeof(float)))
		{
			c->first = static_cast<uint32_t>(m_vertices.size());
			c->count = static_cast<uint32_t>(n);
			for (size_t i = 0; i < n; ++i)
				m_vertices.insert(m_vertices.end(), {vertices[i].x, vertices[i].y, vertices[i].z});
		}
	}

	void CPaintCommandList::DrawTextureParams(const std::string& params, float x, float y, float w, float h)
	{
		if (Command* c = Add(OpTextureParams, params.size()))
		{
			c->text = AddText(params);
			c->f[0] = x;
			c->f[1] = y;
			c->f[2] = w;
			c->f[3] = h;
		}
	}

	void CPaintCommandList::DrawTexture(const std::string& texture, const QRectF& target, const QRectF& source)
	{
		// Without a name there is nothing to draw, so no command is spent; for a brush or
		// background an empty name is valid and means colour only.
		if (texture.empty())
			return;
		if (Command* c = Add(OpTexture, texture.size()))
		{
			c->text = AddText(texture);
			const float v[8] = {target.xp, target.yp, target.w, target.h, source.xp, source.yp, source.w, source.h};
			std::memcpy(c->f, v, sizeof(v));
		}
	}

	void CPaintCommandList::DrawText(float x, float y, const std::string& text)
	{
		if (Command* c = Add(OpText, text.size()))
		{
			c->text = AddText(text);
			c->f[0] = x;
			c->f[1] = y;
		}
	}

	void CPaintCommandList::DrawText(const QRectF& r, const std::string& text, uint32_t flags)
	{
		if (Command* c = Add(OpTextRect, text.size()))
		{
			c->text = AddText(text);
			c->color = flags;
			c->f[0] = r.xp;
			c->f[1] = r.yp;
			c->f[2] = r.w;
			c->f[3] = r.h;
		}
	}

	bool CPaintCommandList::SameAs(const CPaintCommandList& other) const
	{
		// Comparing the pooled texts and vertices whole lets the loop below compare indices alone.
		// The starting painter state takes no part in the comparison.
		if (m_commands.size() != other.m_commands.size() || m_texts != other.m_texts || m_vertices != other.m_vertices)
			return false;
		for (size_t i = 0; i < m_commands.size(); ++i)
		{
			const Command &a = m_commands[i], &b = other.m_commands[i];
			// The floats are compared by their bytes, so 0.0 and -0.0 count as different; the cost
			// is only an extra change report.
			if (a.op != b.op || a.flag != b.flag || a.text != b.text || a.first != b.first || a.count != b.count ||
				a.color != b.color || std::memcmp(a.n, b.n, sizeof(a.n)) != 0 || std::memcmp(a.f, b.f, sizeof(a.f)) != 0)
				return false;
		}
		return true;
	}

	// Changes nothing in the list, so the same one can be played at every draw until a newer run
	// replaces it.
	void CPaintCommandList::Replay(CPainter& p) const
	{
		static const std::string s_none;
		// Shared by all line and triangle commands of this replay, so its storage is reused from
		// one to the next.
		std::vector<Vector3> vertices;
		for (const Command& c : m_commands)
		{
			const std::string& text = c.text ? m_texts[c.text - 1] : s_none;
			switch (c.op)
			{
			case OpFlush: p.Flush(); break;
			case OpSave: p.save(); break;
			case OpRestore: p.restore(); break;
			case OpCompositionMode: p.setCompositionMode(c.n[0]); break;
			case OpFont: p.setFont(QFont(text, c.n[0], c.n[1], false)); break;
			case OpPenColor: p.setPen(Color(c.color)); break;
			case OpPenWidth:
				if (c.f[0] != p.pen().widthF())
				{
					QPen pen = p.pen();
					pen.setWidthF(c.f[0]);
					p.setPen(pen);
				}
				break;
			case OpBrush:
			case OpBackground:
			{
				TextureEntity* texture = TextureByName(text);
				if (c.color == 0 && !texture)
					break;
				if (c.op == OpBrush)
					p.setBrush(QBrush(Color(c.color), texture));
				else
					p.setBackground(QBrush(Color(c.color), texture));
				break;
			}
			case OpSolidBrush: p.setBrush(QBrush(Color(c.color), SolidPattern)); break;
			case OpSolidBackground: p.setBackground(QBrush(Color(c.color), SolidPattern)); break;
			case OpBrushOrigin: p.setBrushOrigin(QPointF(static_cast<float>(c.n[0]), static_cast<float>(c.n[1]))); break;
			case OpOpacity: p.setOpacity(c.f[0]); break;
			case OpClipRegion: p.setClipRegion(QRegion(QRect(c.n[0], c.n[1], c.n[2], c.n[3])), ReplaceClip); break;
			case OpClipping: p.setClipping(c.flag); break;
			case OpTransform:
				p.setWorldTransform(QTransform(QMatrix(c.f[0], c.f[1], c.f[2], c.f[3], c.f[4], c.f[5])), c.flag);
				break;
			case OpScale: p.scale(c.f[0], c.f[1]); break;
			case OpShear: p.shear(c.f[0], c.f[1]); break;
			case OpRotate: p.rotate(c.f[0]); break;
			case OpTranslate: p.translate(QPointF(c.f[0], c.f[1])); break;
			case OpPoint:
			{
				const QPointF pt(c.f[0], c.f[1]);
				p.drawPoints(&pt, 1);
				break;
			}
			case OpLine:
			{
				const QLineF line(c.f[0], c.f[1], c.f[2], c.f[3]);
				p.drawLines(&line, 1);
				break;
			}
			case OpRect:
			{
				const QRectF r(c.f[0], c.f[1], c.f[2], c.f[3]);
				p.drawRects(&r, 1);
				break;
			}
			case OpLines:
			case OpTriangles:
			{
				vertices.clear();
				// Moves to the command's first float; vertex i then takes floats 3i to 3i + 2, and
				// the counts passed on below turn vertices back into lines or triangles.
				const float* v = m_vertices.data() + c.first;
				for (uint32_t i = 0; i < c.count; ++i)
					vertices.emplace_back(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
				if (c.op == OpLines)
					p.drawLines(vertices.data(), static_cast<int>(c.count / 2));
				else
					p.drawTriangles(vertices.data(), static_cast<int>(c.count / 3));
				break;
			}
			case OpTextureParams:
			{
				TextureParams params(text.c_str());
				params.drawTexture(&p, c.f[0], c.f[1], c.f[2], c.f[3]);
				break;
			}
			case OpTexture:
				if (TextureEntity* texture = TextureByName(text))
					p.drawTexture(QRectF(c.f[0], c.f[1], c.f[2], c.f[3]), texture, QRectF(c.f[4], c.f[5], c.f[6], c.f[7]), 0.f);
				break;
			case OpText: p.drawText(QPointF(c.f[0], c.f[1]), text); break;
			case OpTextRect: p.drawText(QRectF(c.f[0], c.f[1], c.f[2], c.f[3]), text, QTextOption(c.color)); break;
			default: break;
			}
		}
	}

	CPaintCommandList* CurrentPaintRecording() { return t_recording; }

	// The previous list is kept and put back at the end, so scopes can nest on one thread.
	PaintRecordingScope::PaintRecordingScope(CPaintCommandList* list) : m_previous(t_recording) { t_recording = list; }

	PaintRecordingScope::~PaintRecordingScope() { t_recording = m_previous; }

	// ---- the control's recording ----

	std::shared_ptr<COwnerDrawRecording> COwnerDrawRecording::Create()
	{
		RegisterRunFunction();
		// The constructor is private, which rules out make_shared. The registry keeps only a weak
		// pointer, so it does not prolong the recording's life.
		std::shared_ptr<COwnerDrawRecording> recording(new COwnerDrawRecording());
		Registry& registry = GetRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		recording->m_id = registry.nextId++;
		registry.byId[recording->m_id] = recording;
		return recording;
	}

	COwnerDrawRecording::~COwnerDrawRecording()
	{
		Registry& registry = GetRegistry();
		std::lock_guard<std::mutex> lock(registry.mutex);
		registry.byId.erase(m_id);
	}

	std::shared_ptr<const CPaintCommandList> COwnerDrawRecording::GetLast()
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		// Cleared under the lock that also covers the swap of the list, so a change that arrives
		// just after this call keeps its flag.
		m_unseen.store(false, std::memory_order_release);
		return m_last;
	}

	bool COwnerDrawRecording::Request(QEL::CQELRuntimeState& state, const std::string& code, const PaintShadowState& start)
	{
		// a message the state dropped (a reset empties its queue) would leave the run pending
		// for good: after this many draws it is asked for again
		enum { RetryAfterDraws = 600 };
		// The counter moves only while a run is pending: 599 draws return here and the 600th asks
		// again. The new request number makes the earlier message run nothing if it turns up after
		// all.
		if (m_pending.load(std::memory_order_acquire) && ++m_drawsWhilePending < RetryAfterDraws)
			return true;
		uint64_t request = 0;
		{
			std::lock_guard<std::mutex> lock(m_mutex);
			m_code = code;
			m_start = start;
			m_state = &state;
			request = ++m_request;
		}
		m_drawsWhilePending = 0;
		// Set before posting, because the run may finish on the other thread before PostActivation
		// returns; set afterwards, the flag could stay on with no run left to clear it.
		m_pending.store(true, std::memory_order_release);
		// Recording 7 asking for the third time sends "7:3".
		const std::string message = std::to_string(m_id) + ":" + std::to_string(request);
		if (state.PostActivation(kRunFile, message.c_str(), static_cast<int>(message.size()), 0) != QEL::QEL_OK)
		{
			m_pending.store(false, std::memory_order_release);
			return false;
		}
		return true;
	}

	int COwnerDrawRecording::RunRequested(const char* message, int length, QEL::CQELRuntimeState& state)
	{
		// Two 64-bit numbers of at most 20 digits and the colon make 41 characters.
		if (!message || length <= 0 || length > 41)
			return 0;
		const std::string text(message, static_cast<size_t>(length));
		char* end = nullptr;
		const unsigned long long id = std::strtoull(text.c_str(), &end, 10);
		if (*end != ':')
			return 0;
		const char* requestText = end + 1;
		const unsigned long long request = std::strtoull(requestText, &end, 10);
		// The second number must have at least one digit and end exactly at the end of the
		// message, so "7:" and "7:3x" are refused.
		if (end == requestText || end != text.c_str() + text.size())
			return 0;
		// Declared outside the locked block, since releasing the last reference runs the
		// destructor, which takes the same registry mutex. Holding it from here on keeps the
		// recording alive through the script even if the control goes.
		std::shared_ptr<COwnerDrawRecording> recording;
		{
			Registry& registry = GetRegistry();
			std::lock_guard<std::mutex> lock(registry.mutex);
			auto it = registry.byId.find(id);
			if (it != registry.byId.end())
				recording = it->second.lock();
		}
		if (!recording)
			return 0;
		std::string code;
		PaintShadowState start;
		{
			std::lock_guard<std::mutex> lock(recording->m_mutex);
			if (recording->m_state != &state || recording->m_request != request)
				return 0;
			// Copied so that the script runs without the lock, and the drawing thread's GetLast
			// does not wait for it.
			code = recording->m_code;
			start = recording->m_start;
		}
		auto list = std::make_shared<CPaintCommandList>(start);
		{
			PaintRecordingScope scope(list.get());
			if (!code.empty())
				state.DoString(code.c_str(), static_cast<int>(code.size()), nullptr, true, false);
		}
		// the run is complete (also when the script raised an error part way, as a script that
		// paints at once leaves what it drew): the control shows it from its next draw on
		// only this run writes the last list, so it is compared outside the lock the drawing
		// thread takes in every draw
		std::shared_ptr<const CPaintCommandList> last;
		{
			std::lock_guard<std::mutex> lock(recording->m_mutex);
			last = recording->m_last;
		}
		// With no earlier list the result counts as changed, even when the script painted nothing.
		const bool changed = !last || !last->SameAs(*list);
		{
			std::lock_guard<std::mutex> lock(recording->m_mutex);
			// An unchanged result leaves the flag alone, so an earlier change not yet taken stays
			// reported.
			if (changed)
				recording->m_unseen.store(true, std::memory_order_release);
			recording->m_last = std::move(list);
		}
		// Cleared last, after the list is in place: from here on the drawing thread may ask for
		// another run.
		recording->m_pending.store(false, std::memory_order_release);
		return 0;
	}
}
