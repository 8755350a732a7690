/*
 * Turns Direct3D-style state, buffer and draw calls into OpenGL calls and drops many that would
 * change nothing. Blend factors are recorded when set and sent by the draw that follows; depth and
 * culling states are checked against the frame's record first. Vertex attributes come from the
 * current declaration and are pointed again when the array buffer changes, unless a layout run
 * swaps buffers under one fixed format. Viewport, scissor and read-back rectangles arrive in
 * top-left form and are flipped with the current target height, so the target size must be set
 * before them.
 */
#include "renderer/RenderDeviceOpenGL.h"

#include "OpenGLWrapper/GLStateCache.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "app/Globals.h"
#include "app/IRenderWindow.h"
#include "app/KelmEngineAppBase.h"
#include "renderer/GLEntryPoints.h"
#include "renderer/VertexDeclaration.h"
#include "util/Logger.h"

#include <epoxy/gl.h>

#include <utility>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		/** Sizes pushed by BeginRenderTarget; one stack for the process. */
		std::vector<std::pair<int32_t, int32_t>> g_stackRenderTargetSizes;
		/** The device whose buffer-binding cache uploads and releases invalidate. */
		RenderDeviceOpenGL* g_liveDevice = nullptr;
		// -1 until GL has been asked; a real answer, even 0, is not negative and so is kept.
		int g_stencilBits = -1;

		// Unknown values fall back to GL_LEQUAL. No result is 0, which lets m_depthFunc use 0 for
		// "not known".
		uint32_t ToGLCompareFunc(uint32_t value)
		{
			switch (value)
			{
			case CMP_NEVER: return GL_NEVER;
			case CMP_LESS: return GL_LESS;
			case CMP_EQUAL: return GL_EQUAL;
			case CMP_LESSEQUAL: return GL_LEQUAL;
			case CMP_GREATER: return GL_GREATER;
			case CMP_NOTEQUAL: return GL_NOTEQUAL;
			case CMP_GREATEREQUAL: return GL_GEQUAL;
			case CMP_ALWAYS: return GL_ALWAYS;
			default: return GL_LEQUAL;
			}
		}

		/** Records a blend factor; marks it for the next draw only when it changes. */
		void StoreBlendFactor(uint32_t& slot, uint32_t value, bool& dirty)
		{
			// The slot keeps the Direct3D value; ApplyBlendingModeChange translates it when a draw
			// needs it.
			if (slot != value)
			{
				slot = value;
				dirty = true;
			}
		}

		void EnableCap(uint32_t cap, bool on) { on ? GLApi().Enable(cap) : GLApi().Disable(cap); }

		/** Vertices (or indices) that count primitives of a type take; 0 for types not drawn. */
		int32_t VerticesFor(EPrimitiveType type, uint32_t count, bool lines)
		{
			// Two triangles take 6 vertices as a list but 4 as a strip or fan. A strip of zero
			// primitives still gives 2, from which GL draws no triangle.
			switch (type)
			{
			case PT_TRIANGLELIST: return int32_t(count * 3);
			case PT_TRIANGLESTRIP:
			case PT_TRIANGLEFAN: return int32_t(count + 2);
			case PT_LINELIST: return lines ? int32_t(count * 2) : 0;
			default: return 0;
			}
		}

		// Callers ask for the mode only after VerticesFor gave a positive count, so the default is
		// reached by triangle lists alone.
		uint32_t GLMode(EPrimitiveType type)
		{
			switch (type)
			{
			case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
			case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
			case PT_LINELIST: return GL_LINES;
			default: return GL_TRIANGLES;
			}
		}
	}

	uint32_t ToGLBlendValue(uint32_t value)
	{
		switch (value)
		{
		case BLEND_ONE: return GL_ONE;
		case BLEND_SRCCOLOR: return GL_SRC_COLOR;
		case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
		case BLEND_SRCALPHA: return GL_SRC_ALPHA;
		case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
		case BLEND_DESTALPHA: return GL_DST_ALPHA;
		case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
		case BLEND_DESTCOLOR: return GL_DST_COLOR;
		case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
		case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
		default: return GL_ZERO;
		}
	}

	bool IRenderDevice::CheckRenderError(const char* file, const char* function, int line)
	{
		// glGetError hands out one recorded error and clears it, so a true result means none was
		// pending at this call.
		const uint32_t error = GLApi().GetError();
		if (error == GL_NO_ERROR)
			return true;
		CLogger::GetSingleton().WriteFormated("OpenGL error 0x%04X in %s %s %d\n", error, file ? file : "", function ? function : "", line);
		return false;
	}

	// The device built last is the one ForgetBufferBinding reaches.
	RenderDeviceOpenGL::RenderDeviceOpenGL() { g_liveDevice = this; }

	RenderDeviceOpenGL::~RenderDeviceOpenGL()
	{
		// A newer device may have registered itself since; destroying an older one must not
		// unregister it.
		if (g_liveDevice == this)
			g_liveDevice = nullptr;
		GL::ClearCache();
	}

	void RenderDeviceOpenGL::ForgetBufferBinding(bool isIndex)
	{
		// Buffers can be released while no device exists; there is then no cache to correct.
		if (g_liveDevice == nullptr)
			return;
		(isIndex ? g_liveDevice->m_boundIndexBuffer : g_liveDevice->m_boundVertexBuffer) = 0xFFFFFFFF;
		// a deleted buffer also leaves binding point 0, and its name may come back
		if (!isIndex)
			g_liveDevice->m_layoutBuffer = 0xFFFFFFFF;
	}

	// Depth and culling states pass through FrameStateChanges, blend factors wait for the next
	// draw, and stencil, colour mask and scissor states go straight to GL. States without a case
	// are ignored.
	bool RenderDeviceOpenGL::SetRenderState(ERenderState state, uint32_t value)
	{
		const GLEntryPoints& gl = GLApi();
		switch (state)
		{
		case RS_ZENABLE:
			// The cast gives slot and value the same type for the template, and 0 or 1 can never
			// match the -1 of an unknown state.
			if (FrameStateChanges(m_depthTest, int8_t(value != 0)))
				EnableCap(GL_DEPTH_TEST, value != 0);
			break;
		case RS_ZWRITEENABLE:
			if (FrameStateChanges(m_depthWrite, int8_t(value != 0)))
				gl.DepthMask(value ? GL_TRUE : GL_FALSE);
			break;
		case RS_SRCBLEND:
			StoreBlendFactor(m_srcBlend, value, m_blendDirty);
			break;
		case RS_DESTBLEND:
			StoreBlendFactor(m_destBlend, value, m_blendDirty);
			break;
		case RS_CULLMODE:
			if (value == CULL_NONE)
			{
				if (FrameStateChanges(m_cullFace, int8_t(0)))
					gl.Disable(GL_CULL_FACE);
			}
			else if (value == CULL_CCW || value == CULL_CW)
			{
				// Enabling and winding are recorded apart: within a frame, going from CULL_CCW to
				// CULL_CW sends just glFrontFace, and returning from CULL_NONE to the same winding
				// sends just the enable.
				if (FrameStateChanges(m_cullFace, int8_t(1)))
					gl.Enable(GL_CULL_FACE);
				const uint32_t front = value == CULL_CCW ? GL_CCW : GL_CW;
				if (FrameStateChanges(m_frontFace, front))
					gl.FrontFace(front);
			}
			break;
		case RS_ZFUNC:
			if (FrameStateChanges(m_depthFunc, ToGLCompareFunc(value)))
				gl.DepthFunc(ToGLCompareFunc(value));
			break;
		case RS_ALPHABLENDENABLE:
			// This flag lasts across frames, unlike the depth and culling record. It starts false,
			// as GL starts with blending disabled, so code that toggles GL_BLEND elsewhere would
			// leave it stale.
			if (m_alphaBlending != (value != 0))
			{
				m_alphaBlending = value != 0;
				EnableCap(GL_BLEND, m_alphaBlending);
			}
			break;
		case RS_STENCILENABLE: EnableCap(GL_STENCIL_TEST, value != 0); break;
		case RS_STENCILPASS:
			if (value == 3)
				gl.StencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
			break;
		// The reference recorded by RS_STENCILREF goes to GL here, together with the function. Set
		// the reference first; changing it alone has no effect until the function is set again.
		case RS_STENCILFUNC:
			if (value == CMP_NEVER)
				gl.StencilFunc(GL_NEVER, m_stencilRef, 0xFF);
			else if (value == CMP_EQUAL)
				gl.StencilFunc(GL_EQUAL, m_stencilRef, 0xFF);
			else if (value == CMP_ALWAYS)
				gl.StencilFunc(GL_ALWAYS, m_stencilRef, 0xFF);
			break;
		case RS_STENCILREF: m_stencilRef = int32_t(value); break;
		case RS_STENCILWRITEMASK: gl.StencilMask(value); break;
		case RS_COLORWRITEENABLE:
			// One bit per channel, red lowest: 7 writes red, green and blue and leaves alpha
			// untouched.
			gl.ColorMask((value & 1) ? GL_TRUE : GL_FALSE, (value & 2) ? GL_TRUE : GL_FALSE, (value & 4) ? GL_TRUE : GL_FALSE,
			             (value & 8) ? GL_TRUE : GL_FALSE);
			break;
		case RS_SCISSORTESTENABLE: EnableCap(GL_SCISSOR_TEST, value != 0); break;
		case RS_SEPARATEALPHABLENDENABLE:
			if (m_separateAlphaBlending != (value != 0))
			{
				m_separateAlphaBlending = value != 0;
				// Separate alpha factors matter only while blending is on, so asking for them
				// turns it on. Turning them off leaves blending as it is.
				if (m_separateAlphaBlending && !m_alphaBlending)
					SetRenderState(RS_ALPHABLENDENABLE, 1);
			}
			break;
		case RS_SRCBLENDALPHA:
			StoreBlendFactor(m_srcBlendAlpha, value, m_separateBlendDirty);
			break;
		case RS_DESTBLENDALPHA:
			StoreBlendFactor(m_destBlendAlpha, value, m_separateBlendDirty);
			break;
		default: break;
		}
		return false;
	}

	void RenderDeviceOpenGL::ApplyBlendingModeChange()
	{
		if (m_separateBlendDirty)
		{
			GLApi().BlendFuncSeparate(ToGLBlendValue(m_srcBlend), ToGLBlendValue(m_destBlend), ToGLBlendValue(m_srcBlendAlpha),
			                          ToGLBlendValue(m_destBlendAlpha));
			m_separateBlendDirty = false;
		}
		else if (m_blendDirty)
		{
			GLApi().BlendFunc(ToGLBlendValue(m_srcBlend), ToGLBlendValue(m_destBlend));
			m_blendDirty = false;
		}
	}

	bool RenderDeviceOpenGL::ReadPixels(int x, int y, int width, int height, void* data, uint32_t, uint32_t)
	{
		if (data == nullptr || width <= 0 || height <= 0)
			return false;
		// GL counts rows from the bottom: on a target 600 high, y 10 with height 100 starts at GL
		// row 490. The lowest row of the rectangle comes first in data, which must hold width *
		// height * 4 bytes whatever format and type were passed.
		GLApi().ReadPixels(x, m_targetHeight - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, data);
		return true;
	}

	bool RenderDeviceOpenGL::SetTexture(uint32_t stage, GLTexture2D* texture)
	{
		GLTexture2D::bindN(texture, stage);
		return true;
	}

	bool RenderDeviceOpenGL::DrawArrays(EPrimitiveType type, uint32_t start, uint32_t primitiveCount)
	{
		// Line lists count as 0 here and draw nothing. Blending is not applied here, so callers do
		// that first.
		const int32_t count = VerticesFor(type, primitiveCount, false);
		if (count > 0)
			GLApi().DrawArrays(GLMode(type), int32_t(start), count);
		return true;
	}

	bool RenderDeviceOpenGL::DrawPrimitive(EPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount)
	{
		ApplyBlendingModeChange();
		return DrawArrays(type, startVertex, primitiveCount);
	}

	// The base vertex and the vertex range are not used: indices count from the start of the bound
	// vertex buffer. A layout run may stay active, since its buffer is read through binding point
	// 0.
	bool RenderDeviceOpenGL::DrawIndexedPrimitive(EPrimitiveType type, int, uint32_t, uint32_t, uint32_t startIndex, uint32_t primitiveCount)
	{
		ApplyBlendingModeChange();
		const int32_t count = VerticesFor(type, primitiveCount, false);
		// With an index buffer bound, GL takes the pointer as a byte offset, and each index is 2
		// bytes: startIndex 6 starts at byte 12.
		if (count > 0)
			GLApi().DrawElements(GLMode(type), count, GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(startIndex) * 2));
		return true;
	}

	bool RenderDeviceOpenGL::DrawPrimitiveUP(EPrimitiveType type, uint32_t primitiveCount, const void* vertexData, uint32_t)
	{
		// Must come before the buffer checks below: leaving a run updates m_boundVertexBuffer to
		// the run's last buffer, which then gets unbound.
		LeaveLayoutRun();
		ApplyBlendingModeChange();
		if (m_boundIndexBuffer != 0)
			SetIndices(0);
		if (m_boundVertexBuffer != 0)
			SetStreamSource(0, 0, 0, 0);
		// The attributes now hold client addresses. Buffer 0 stays recorded as bound, so the next
		// SetStreamSource with a real buffer sees a difference and points them back into it.
		if (m_currentDecl)
			m_currentDecl->ApplyAttribute(vertexData);
		return DrawArrays(type, 0, primitiveCount);
	}

	bool RenderDeviceOpenGL::DrawIndexedPrimitiveUP(EPrimitiveType type, uint32_t, uint32_t, uint32_t primitiveCount, const void* indexData,
	                                                uint32_t, const void* vertexData, uint32_t)
	{
		LeaveLayoutRun();
		// Client addresses would be read as offsets into bound buffers: unbind first.
		if (m_boundIndexBuffer != 0)
			SetIndices(0);
		if (m_boundVertexBuffer != 0)
			SetStreamSource(0, 0, 0, 0);
		if (m_currentDecl)
			m_currentDecl->ApplyAttribute(vertexData);
		ApplyBlendingModeChange();
		// The one draw path that accepts line lists: 5 lines take 10 indices.
		const int32_t count = VerticesFor(type, primitiveCount, true);
		if (count > 0 && indexData)
			GLApi().DrawElements(GLMode(type), count, GL_UNSIGNED_SHORT, indexData);
		return true;
	}

	bool RenderDeviceOpenGL::SetSamplerState(uint32_t stage, ESamplerStateType type, uint32_t value)
	{
		if (stage >= 8)
			return false;
		// Values are only recorded for GetSamplerState; nothing is sent to GL here. Other types
		// are accepted and dropped.
		if (type == SAMP_ADDRESSU || type == SAMP_ADDRESSV || type == SAMP_MAGFILTER || type == SAMP_MINFILTER)
			m_samplerStates[stage][type] = value;
		return true;
	}

	bool RenderDeviceOpenGL::GetSamplerState(uint32_t stage, ESamplerStateType type, uint32_t* value)
	{
		// Both indexes are checked because the table is 8 by 8. An entry that was not set reads as
		// 0.
		if (value == nullptr || stage >= 8 || uint32_t(type) >= 8)
			return false;
		*value = m_samplerStates[stage][type];
		return true;
	}

	bool RenderDeviceOpenGL::SetVertexDeclaration(CVertexDeclaration* decl)
	{
		// Null keeps the current declaration and still reports success.
		if (decl == nullptr)
			return true;
		// Leaving the run points the old declaration's attributes, so it has to happen before
		// m_currentDecl is replaced.
		LeaveLayoutRun();
		GLApi().BindVertexArray(0);
		decl->EnableAttribute();
		decl->ApplyAttribute(nullptr);
		// A plain pointer that later buffer changes and draws go through: the declaration must
		// outlive its time as the current one.
		m_currentDecl = decl;
		return true;
	}

	bool RenderDeviceOpenGL::CreateVertexDeclaration(VertexElement* elements, CVertexDeclaration** out)
	{
		// The caller receives the new object; the device keeps no pointer to it until
		// SetVertexDeclaration.
		if (out == nullptr)
			return false;
		*out = new CVertexDeclaration(elements);
		return true;
	}

	bool RenderDeviceOpenGL::SetIndices(uint32_t indexBufferName)
	{
		if (indexBufferName != m_boundIndexBuffer)
		{
			GLApi().BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBufferName);
			m_boundIndexBuffer = indexBufferName;
		}
		return true;
	}

	// Stream number, offset and stride are ignored: the layout comes from the current declaration
	// alone.
	bool RenderDeviceOpenGL::SetStreamSource(uint32_t, uint32_t vertexBufferName, uint32_t, uint32_t)
	{
		if (m_layoutRun)
		{
			// binding the buffer and pointing the declaration's attributes at it below
			// leaves the state a plain SetStreamSource leaves, even for the run's buffer
			m_layoutRun = false;
			m_boundVertexBuffer = 0xFFFFFFFF;
		}
		if (vertexBufferName != m_boundVertexBuffer)
		{
			GLApi().BindBuffer(GL_ARRAY_BUFFER, vertexBufferName);
			m_boundVertexBuffer = vertexBufferName;
			// A GL attribute pointer remembers the array buffer bound when it was set, so binding
			// another buffer is not enough; the attributes must be pointed again.
			if (m_currentDecl)
			{
				m_currentDecl->EnableAttribute();
				m_currentDecl->ApplyAttribute(nullptr);
			}
		}
		return true;
	}

	bool RenderDeviceOpenGL::HasVertexAttribBinding()
	{
		if (m_vertexAttribBinding < 0)
		{
			int32_t major = 0, minor = 0;
			// A failed query leaves major at 0. Its error is then taken off GL's record so that a
			// later CheckRenderError does not report it.
			GLApi().GetIntegerv(GL_MAJOR_VERSION, &major);
			if (major == 0)
				GLApi().GetError(); // a context before GL 3 does not know the query
			else
				GLApi().GetIntegerv(GL_MINOR_VERSION, &minor);
			// 4.3 and 4.6 give 1; 4.2 and 3.3 give 0.
			m_vertexAttribBinding = major > 4 || (major == 4 && minor >= 3) ? 1 : 0;
		}
		return m_vertexAttribBinding == 1;
	}

	bool RenderDeviceOpenGL::SetStreamSourceOfLayout(uint32_t vertexBufferName)
	{
		if (vertexBufferName == 0 || m_currentDecl == nullptr || !HasVertexAttribBinding())
			return SetStreamSource(0, vertexBufferName, 0, 0);
		// The formats are set once per run. The unknown buffer value makes the first buffer differ
		// from it and so be bound.
		if (!m_layoutRun)
		{
			m_currentDecl->EnableAttribute();
			m_currentDecl->FormatAttributes(0);
			m_layoutRun = true;
			m_layoutBuffer = 0xFFFFFFFF;
		}
		if (vertexBufferName != m_layoutBuffer)
		{
			// This leaves the GL_ARRAY_BUFFER binding alone, so m_boundVertexBuffer stays true
			// during the run.
			GLApi().BindVertexBuffer(0, vertexBufferName, 0, m_currentDecl->GetStride());
			m_layoutBuffer = vertexBufferName;
		}
		return true;
	}

	void RenderDeviceOpenGL::LeaveLayoutRun()
	{
		if (!m_layoutRun)
			return;
		m_layoutRun = false;
		// a buffer deleted in the run left binding point 0 empty: point at none
		const uint32_t last = m_layoutBuffer == 0xFFFFFFFF ? 0 : m_layoutBuffer;
		if (last != m_boundVertexBuffer)
		{
			GLApi().BindBuffer(GL_ARRAY_BUFFER, last);
			m_boundVertexBuffer = last;
		}
		if (m_currentDecl)
			m_currentDecl->ApplyAttribute(nullptr);
	}

	bool RenderDeviceOpenGL::SetViewport(const KelmViewport& viewport)
	{
		m_viewport = viewport;
		// On a target 600 high, Y 50 with Height 200 becomes GL y 350. The top-left form is what
		// m_viewport keeps, so a viewport read with GetViewport can be passed back in.
		GLApi().Viewport(int32_t(viewport.X), m_targetHeight - int32_t(viewport.Y + viewport.Height), int32_t(viewport.Width),
		                 int32_t(viewport.Height));
		return true;
	}

	bool RenderDeviceOpenGL::SetClearColor(const Color4f& color)
	{
		GLApi().ClearColor(color.r, color.g, color.b, color.a);
		return true;
	}

	bool RenderDeviceOpenGL::SetClearDepth(float depth)
	{
		GLApi().ClearDepth(depth);
		return true;
	}

	bool RenderDeviceOpenGL::SetClearStencil(int stencil)
	{
		GLApi().ClearStencil(stencil);
		return true;
	}

	bool RenderDeviceOpenGL::Clear(bool target, bool zBuffer, bool stencil)
	{
		uint32_t mask = 0;
		if (target)
			mask |= GL_COLOR_BUFFER_BIT;
		if (zBuffer)
			mask |= GL_DEPTH_BUFFER_BIT;
		if (stencil)
			mask |= GL_STENCIL_BUFFER_BIT;
		// glClear obeys the write masks and the scissor test: with depth writes off, the depth
		// buffer keeps its contents.
		if (mask)
			GLApi().Clear(mask);
		return true;
	}

	bool RenderDeviceOpenGL::SetScissorRect(tagRECT* rect)
	{
		// No rectangle, or one with no positive edge, means no clipping. Any other rectangle is
		// only stored in GL; RS_SCISSORTESTENABLE switches the test on.
		if (rect == nullptr || (rect->left <= 0 && rect->top <= 0 && rect->right <= 0 && rect->bottom <= 0))
		{
			GLApi().Disable(GL_SCISSOR_TEST);
			return true;
		}
		// On a target 600 high, top 100 and bottom 300 give GL y 300 and height 200.
		GLApi().Scissor(rect->left, m_targetHeight - rect->bottom, rect->right - rect->left, rect->bottom - rect->top);
		return true;
	}

	bool RenderDeviceOpenGL::BeginScene()
	{
		// Without an application or a window the previous target size stays.
		if (CKelmEngineAppBase* app = CGlobals::GetApp())
			if (IRenderWindow* window = app->GetRenderWindow())
				SetTargetSize(window->GetWidth(), window->GetHeight());
		// Swapping with an empty vector also gives back the memory, which clear() would keep.
		if (!g_stackRenderTargetSizes.empty())
			std::vector<std::pair<int32_t, int32_t>>().swap(g_stackRenderTargetSizes);
		ForgetFrameStates();
		m_frameStates = true;
		return true;
	}

	bool RenderDeviceOpenGL::EndScene()
	{
		m_frameStates = false;
		ForgetFrameStates();
		return true;
	}

	void RenderDeviceOpenGL::ForgetFrameStates()
	{
		// These values cannot equal a real state: flags are 0 or 1, and neither a winding nor a
		// compare function is 0 in GL.
		m_depthTest = m_depthWrite = m_cullFace = -1;
		m_frontFace = m_depthFunc = 0;
	}

	template <class T> bool RenderDeviceOpenGL::FrameStateChanges(T& slot, T value)
	{
		// Outside a frame nothing is recorded, so the slots would be stale; that is why both
		// BeginScene and EndScene forget them.
		if (!m_frameStates)
			return true;
		if (slot == value)
			return false;
		slot = value;
		return true;
	}

	bool RenderDeviceOpenGL::Flush()
	{
		// Waits until GL has completed all earlier commands, which glFlush would not do.
		GLApi().Finish();
		return true;
	}

	void RenderDeviceOpenGL::BeginRenderTarget(int width, int height)
	{
		// Only the sizes change: the caller binds the framebuffer and must set the viewport again
		// afterwards.
		g_stackRenderTargetSizes.emplace_back(m_targetWidth, m_targetHeight);
		SetTargetSize(width, height);
	}

	void RenderDeviceOpenGL::EndRenderTarget()
	{
		if (g_stackRenderTargetSizes.empty())
			return;
		// Both numbers are read before the pop, which destroys the pair.
		SetTargetSize(g_stackRenderTargetSizes.back().first, g_stackRenderTargetSizes.back().second);
		g_stackRenderTargetSizes.pop_back();
	}

	void RenderDeviceOpenGL::SetTargetSize(int width, int height)
	{
		// A viewport or scissor already sent keeps the flip made with the old height until it is
		// set again.
		m_targetWidth = width;
		m_targetHeight = height;
	}

	int RenderDeviceOpenGL::GetStencilBits()
	{
		if (g_stencilBits < 0)
		{
			int32_t bits = 0;
			GLApi().GetIntegerv(GL_STENCIL_BITS, &bits);
			g_stencilBits = bits;
		}
		return g_stencilBits;
	}
}
