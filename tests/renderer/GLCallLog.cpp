/*
 * Records GL calls by overwriting entries of the renderer's live table with lambdas that write the
 * call down and, if asked, forward it to the default table. The lambdas capture nothing, so the
 * recorded calls and the forwarding flag are shared at file level, and only one GLCallLog can
 * sensibly exist at a time. Constructing a log clears the record and installs the wrappers;
 * destroying it restores the default table.
 */
#include "GLCallLog.h"

#include <cstdio>

namespace
{
	std::vector<std::string> g_glCalls;
	bool g_glPassThrough = true;

	// Turns each argument into a decimal number and joins them with commas in call order, so a
	// viewport call reads "Viewport(0,0,640,480)". Constants appear as numbers too, and a test
	// must compare against their decimal values.
	template <class... A>
	void RecordGLCall(const char* name, A... args)
	{
		std::string text = std::string(name) + "(";
		bool first = true;
		auto add = [&](long long v) {
			text += (first ? "" : ",") + std::to_string(v);
			first = false;
		};
		(add((long long)args), ...);
		g_glCalls.push_back(text + ")");
	}

	// Forwarding goes through the defaults because GLApi() now holds the wrappers, and a wrapper
	// that called through it would call itself without end.
	const KelmEngine::GLEntryPoints& Real() { return KelmEngine::GLApiDefaults(); }
}

namespace KelmTest
{
	GLCallLog::GLCallLog(bool passThrough)
	{
		g_glCalls.clear();
		g_glPassThrough = passThrough;
		// A reference to the live table, so the assignments take effect at once. Entries not
		// assigned below keep working but leave no record.
		KelmEngine::GLEntryPoints& t = KelmEngine::GLApi();
		t.Enable = [](uint32_t c) { RecordGLCall("Enable", c); if (g_glPassThrough) Real().Enable(c); };
		t.Disable = [](uint32_t c) { RecordGLCall("Disable", c); if (g_glPassThrough) Real().Disable(c); };
		t.BlendFunc = [](uint32_t s, uint32_t d) { RecordGLCall("BlendFunc", s, d); if (g_glPassThrough) Real().BlendFunc(s, d); };
		t.BlendFuncSeparate = [](uint32_t s, uint32_t d, uint32_t sa, uint32_t da) {
			RecordGLCall("BlendFuncSeparate", s, d, sa, da);
			if (g_glPassThrough) Real().BlendFuncSeparate(s, d, sa, da);
		};
		t.FrontFace = [](uint32_t m) { RecordGLCall("FrontFace", m); if (g_glPassThrough) Real().FrontFace(m); };
		t.DepthMask = [](uint8_t f) { RecordGLCall("DepthMask", f); if (g_glPassThrough) Real().DepthMask(f); };
		t.DepthFunc = [](uint32_t f) { RecordGLCall("DepthFunc", f); if (g_glPassThrough) Real().DepthFunc(f); };
		t.Viewport = [](int32_t x, int32_t y, int32_t w, int32_t h) { RecordGLCall("Viewport", x, y, w, h); if (g_glPassThrough) Real().Viewport(x, y, w, h); };
		t.Scissor = [](int32_t x, int32_t y, int32_t w, int32_t h) { RecordGLCall("Scissor", x, y, w, h); if (g_glPassThrough) Real().Scissor(x, y, w, h); };
		t.BindBuffer = [](uint32_t target, uint32_t b) { RecordGLCall("BindBuffer", target, b); if (g_glPassThrough) Real().BindBuffer(target, b); };
		// Only the count is recorded here; the buffer names behind the pointer are not.
		t.DeleteBuffers = [](int32_t n, const uint32_t* b) { RecordGLCall("DeleteBuffers", n); if (g_glPassThrough) Real().DeleteBuffers(n, b); };
		t.BindVertexArray = [](uint32_t a) { RecordGLCall("BindVertexArray", a); if (g_glPassThrough) Real().BindVertexArray(a); };
		t.VertexAttribPointer = [](uint32_t i, int32_t s, uint32_t ty, uint8_t n, int32_t st, const void* p) {
			// The pointer is logged as a number, which is the byte offset into the buffer when a
			// vertex buffer is bound.
			RecordGLCall("VertexAttribPointer", i, s, ty, n, st, (long long)(intptr_t)p);
			if (g_glPassThrough) Real().VertexAttribPointer(i, s, ty, n, st, p);
		};
		t.VertexAttribFormat = [](uint32_t i, int32_t s, uint32_t ty, uint8_t n, uint32_t o) {
			RecordGLCall("VertexAttribFormat", i, s, ty, n, o);
			if (g_glPassThrough) Real().VertexAttribFormat(i, s, ty, n, o);
		};
		t.VertexAttribBinding = [](uint32_t i, uint32_t b) { RecordGLCall("VertexAttribBinding", i, b); if (g_glPassThrough) Real().VertexAttribBinding(i, b); };
		t.BindVertexBuffer = [](uint32_t b, uint32_t buffer, intptr_t o, int32_t st) {
			RecordGLCall("BindVertexBuffer", b, buffer, (long long)o, st);
			if (g_glPassThrough) Real().BindVertexBuffer(b, buffer, o, st);
		};
		t.DrawArrays = [](uint32_t m, int32_t f, int32_t c) { RecordGLCall("DrawArrays", m, f, c); if (g_glPassThrough) Real().DrawArrays(m, f, c); };
		t.DrawElements = [](uint32_t m, int32_t c, uint32_t ty, const void* i) {
			// The index pointer is forwarded but left out of the text, which ends with the index
			// type.
			RecordGLCall("DrawElements", m, c, ty);
			if (g_glPassThrough) Real().DrawElements(m, c, ty, i);
		};
	}

	GLCallLog::~GLCallLog()
	{
		// Puts back the defaults as a whole, not the table as it stood at construction, so a
		// replacement that a test made earlier is gone as well.
		KelmEngine::GLApi() = KelmEngine::GLApiDefaults();
		g_glCalls.clear();
	}

	std::vector<std::string> GLCallLog::Take()
	{
		std::vector<std::string> out;
		// Swapping with an empty vector hands over the calls and starts a new record, so the next
		// Take returns only what came after this one.
		out.swap(g_glCalls);
		return out;
	}

	// Include the opening bracket in the prefix to match one function: "BlendFunc" alone also
	// counts BlendFuncSeparate. An empty prefix counts every call.
	int GLCallLog::Count(const std::string& prefix) const
	{
		int n = 0;
		for (const std::string& c : g_glCalls)
			n += c.compare(0, prefix.size(), prefix) == 0;
		return n;
	}

	// This is the live record, not a copy: later GL calls extend it and Take empties it.
	const std::vector<std::string>& GLCallLog::Calls() const { return g_glCalls; }
}
