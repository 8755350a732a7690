/*
 * Fills a table of function pointers with thin wrappers around libepoxy and hands it out in two
 * forms: a constant set of defaults and a writable copy that callers go through. The copy is taken
 * from the defaults the first time it is asked for, so replacing an entry in it leaves the
 * defaults intact as the source for restoring that entry.
 */
#include "renderer/GLEntryPoints.h"

#include <epoxy/gl.h>

namespace KelmEngine
{
	namespace
	{
		// Each captureless lambda converts to a plain function pointer and names its gl function
		// only when called. Libepoxy resolves a function on its first call, so the table can be
		// built before a GL context is current, but calling an entry still needs one.
		GLEntryPoints MakeEpoxyEntryPoints()
		{
			// Value-initialised, so a field added to the struct but not assigned here stays null
			// and crashes when called.
			GLEntryPoints t{};
			t.Enable = [](uint32_t cap) { glEnable(cap); };
			t.Disable = [](uint32_t cap) { glDisable(cap); };
			t.BlendFunc = [](uint32_t s, uint32_t d) { glBlendFunc(s, d); };
			t.BlendFuncSeparate = [](uint32_t s, uint32_t d, uint32_t sa, uint32_t da) { glBlendFuncSeparate(s, d, sa, da); };
			t.DepthMask = [](uint8_t f) { glDepthMask(f); };
			t.DepthFunc = [](uint32_t f) { glDepthFunc(f); };
			t.CullFace = [](uint32_t m) { glCullFace(m); };
			t.FrontFace = [](uint32_t m) { glFrontFace(m); };
			t.StencilOp = [](uint32_t f, uint32_t zf, uint32_t zp) { glStencilOp(f, zf, zp); };
			t.StencilFunc = [](uint32_t f, int32_t r, uint32_t m) { glStencilFunc(f, r, m); };
			t.StencilMask = [](uint32_t m) { glStencilMask(m); };
			t.ColorMask = [](uint8_t r, uint8_t g, uint8_t b, uint8_t a) { glColorMask(r, g, b, a); };
			t.Viewport = [](int32_t x, int32_t y, int32_t w, int32_t h) { glViewport(x, y, w, h); };
			t.Scissor = [](int32_t x, int32_t y, int32_t w, int32_t h) { glScissor(x, y, w, h); };
			t.ClearColor = [](float r, float g, float b, float a) { glClearColor(r, g, b, a); };
			t.ClearDepth = [](double d) { glClearDepth(d); };
			t.ClearStencil = [](int32_t s) { glClearStencil(s); };
			t.Clear = [](uint32_t m) { glClear(m); };
			t.ReadPixels = [](int32_t x, int32_t y, int32_t w, int32_t h, uint32_t f, uint32_t ty, void* d) { glReadPixels(x, y, w, h, f, ty, d); };
			t.BindBuffer = [](uint32_t target, uint32_t b) { glBindBuffer(target, b); };
			t.GenBuffers = [](int32_t n, uint32_t* b) { glGenBuffers(n, b); };
			t.DeleteBuffers = [](int32_t n, const uint32_t* b) { glDeleteBuffers(n, b); };
			t.IsBuffer = [](uint32_t b) -> uint8_t { return glIsBuffer(b); };
			t.BufferData = [](uint32_t target, intptr_t size, const void* data, uint32_t usage) { glBufferData(target, size, data, usage); };
			t.BindVertexArray = [](uint32_t a) { glBindVertexArray(a); };
			t.VertexAttribPointer = [](uint32_t i, int32_t s, uint32_t ty, uint8_t n, int32_t st, const void* p) { glVertexAttribPointer(i, s, ty, n, st, p); };
			// This entry is non-null even where the context lacks the function, so a null check
			// can't detect support.
			t.VertexAttribFormat = [](uint32_t i, int32_t s, uint32_t ty, uint8_t n, uint32_t o) { glVertexAttribFormat(i, s, ty, n, o); };
			t.VertexAttribBinding = [](uint32_t i, uint32_t b) { glVertexAttribBinding(i, b); };
			t.BindVertexBuffer = [](uint32_t b, uint32_t buffer, intptr_t o, int32_t st) { glBindVertexBuffer(b, buffer, o, st); };
			t.DrawArrays = [](uint32_t m, int32_t f, int32_t c) { glDrawArrays(m, f, c); };
			t.DrawElements = [](uint32_t m, int32_t c, uint32_t ty, const void* i) { glDrawElements(m, c, ty, i); };
			t.Finish = []() { glFinish(); };
			t.Flush = []() { glFlush(); };
			t.GetError = []() -> uint32_t { return glGetError(); };
			t.GetIntegerv = [](uint32_t p, int32_t* d) { glGetIntegerv(p, d); };
			return t;
		}
	}

	const GLEntryPoints& GLApiDefaults()
	{
		static const GLEntryPoints defaults = MakeEpoxyEntryPoints();
		return defaults;
	}

	GLEntryPoints& GLApi()
	{
		// Copied by value once; later calls return the same object with any swapped entries still
		// in place.
		static GLEntryPoints table = GLApiDefaults();
		return table;
	}
}
