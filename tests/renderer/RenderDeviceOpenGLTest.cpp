// The OpenGL render device on llvmpipe: state caches call by call, GL state
// read back, and pixels drawn from buffers and client memory.
#include "RendererGLFixture.h"

#include "GLCallLog.h"
#include "renderer/VertexBuffer.h"
#include "renderer/VertexDeclaration.h"
#include "../OpenGLWrapper/LogSince.h"

#include <cstring>
#include <functional>
#include <vector>

using namespace KelmEngine;
using KelmTest::GLCallLog;

namespace
{
	class RenderDeviceTest : public KelmTest::RendererGLTest
	{
	protected:
		int GetInt(GLenum name, int index = 0)
		{
			GLint v[4] = {};
			glGetIntegerv(name, v);
			return v[index];
		}
		void DrawNothing() { m_device->DrawPrimitive(PT_TRIANGLELIST, 0, 0); }
	};

	// One triangle covering the whole target, in three layouts.
	struct Vertex1 { float p[3]; float n[3]; float t[2]; };
	struct Vertex3 { float p[3]; uint32_t c; float t[2]; };
	struct Vertex13 { float p[3]; float n[3]; uint32_t c0; uint32_t c1; float t[2]; };
	const float kCorners[3][3] = {{-1, -1, 0}, {3, -1, 0}, {-1, 3, 0}};

	std::vector<char> Triangle(int decl)
	{
		std::vector<char> bytes;
		for (const auto& p : kCorners)
		{
			if (decl == 1)
			{
				Vertex1 v{{p[0], p[1], p[2]}, {0.25f, 0.5f, 1.f}, {0, 0}};
				bytes.insert(bytes.end(), (char*)&v, (char*)&v + sizeof v);
			}
			else if (decl == 3)
			{
				Vertex3 v{{p[0], p[1], p[2]}, 0xFF406080u, {0, 0}};
				bytes.insert(bytes.end(), (char*)&v, (char*)&v + sizeof v);
			}
			else
			{
				Vertex13 v{{p[0], p[1], p[2]}, {0, 0, 0}, 0xFF000000u, 0xFF406080u, {0, 0}};
				bytes.insert(bytes.end(), (char*)&v, (char*)&v + sizeof v);
			}
		}
		return bytes;
	}
}

TEST_F(RenderDeviceTest, StateCachesSendEachChangeOnce)
{
	GLCallLog log;
	// the first SetStreamSource(0,...) binds (the cache starts at no name); the second sends nothing
	m_device->SetStreamSource(0, 0, 0, 0);
	m_device->SetStreamSource(0, 0, 0, 0);
	EXPECT_EQ(log.Take(), (std::vector<std::string>{"BindBuffer(34962,0)"}));

	// pending factors go out at the first draw, then a change of state 7 once
	DrawNothing();
	m_device->SetRenderState(RS_SRCBLEND, BLEND_ONE);
	DrawNothing();
	log.Take();
	m_device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
	m_device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
	DrawNothing();
	DrawNothing();
	EXPECT_EQ(log.Take(), (std::vector<std::string>{"BlendFunc(770,771)"}));
	EXPECT_EQ(GetInt(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);

	// 101 and 102 give separate functions whether 100 is on or off
	for (uint32_t separate : {0u, 1u})
	{
		m_device->SetRenderState(RS_SEPARATEALPHABLENDENABLE, separate);
		m_device->SetRenderState(RS_SRCBLENDALPHA, separate ? BLEND_ONE : BLEND_ZERO);
		m_device->SetRenderState(RS_DESTBLENDALPHA, BLEND_INVSRCALPHA);
		log.Take();
		DrawNothing();
		EXPECT_EQ(log.Count("BlendFuncSeparate(770,771,"), 1) << separate;
		EXPECT_EQ(GetInt(GL_BLEND_SRC_ALPHA), separate ? GL_ONE : GL_ZERO);
		EXPECT_EQ(GetInt(GL_BLEND_DST_ALPHA), GL_ONE_MINUS_SRC_ALPHA);
	}
}

TEST_F(RenderDeviceTest, SeparateAlphaBlendingTurnsBlendingOn)
{
	GLCallLog log;
	m_device->SetRenderState(RS_ALPHABLENDENABLE, 0);
	m_device->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
	log.Take();
	m_device->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
	EXPECT_EQ(log.Take(), (std::vector<std::string>{"Enable(3042)"}));
	EXPECT_TRUE(glIsEnabled(GL_BLEND));
	m_device->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
	m_device->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1); // 14 is on now: nothing
	m_device->SetRenderState(RS_ALPHABLENDENABLE, 1);
	EXPECT_TRUE(log.Take().empty());
}

TEST_F(RenderDeviceTest, RectanglesFollowTheTargetHeight)
{
	struct Case
	{
		tagRECT rect;
		bool enabled;
		int box[4];
	} scissors[] = {
		{{0, 0, 0, 0}, false, {}},
		{{0, 0, 1, 0}, true, {0, 720, 1, 0}},
		{{10, 20, 110, 70}, true, {10, 650, 100, 50}},
	};
	for (const Case& c : scissors)
	{
		m_device->SetRenderState(RS_SCISSORTESTENABLE, 1);
		tagRECT rect = c.rect;
		m_device->SetScissorRect(&rect);
		EXPECT_EQ(bool(glIsEnabled(GL_SCISSOR_TEST)), c.enabled);
		if (c.enabled)
		{
			for (int i = 0; i < 4; ++i)
				EXPECT_EQ(GetInt(GL_SCISSOR_BOX, i), c.box[i]) << i;
		}
	}
	m_device->SetScissorRect(nullptr);
	EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

	KelmViewport vp{0, 10, 200, 100, 0.f, 1.f};
	m_device->SetViewport(vp);
	EXPECT_EQ(GetInt(GL_VIEWPORT, 1), 610);
	EXPECT_EQ(m_device->GetViewport().Y, 10u);

	// the target-size stack
	m_device->EndRenderTarget(); // empty: nothing changes
	EXPECT_EQ(m_device->GetTargetHeight(), 720);
	m_device->BeginRenderTarget(256, 128);
	m_device->SetViewport(vp);
	EXPECT_EQ(GetInt(GL_VIEWPORT, 1), 18);
	m_device->BeginRenderTarget(64, 64);
	m_device->EndRenderTarget();
	EXPECT_EQ(m_device->GetTargetHeight(), 128);
	m_device->EndRenderTarget();
	EXPECT_EQ(m_device->GetTargetHeight(), 720);
	// BeginScene empties an unbalanced stack
	m_device->BeginRenderTarget(256, 128);
	m_device->BeginRenderTarget(32, 32);
	m_device->BeginScene();
	m_device->EndRenderTarget();
	EXPECT_EQ(m_device->GetTargetHeight(), 32);
}

TEST_F(RenderDeviceTest, PlainStatesReachGL)
{
	m_device->SetRenderState(RS_CULLMODE, CULL_CW);
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
	EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CW);
	m_device->SetRenderState(RS_CULLMODE, CULL_CCW);
	EXPECT_EQ(GetInt(GL_FRONT_FACE), GL_CCW);
	m_device->SetRenderState(RS_CULLMODE, 7); // unknown: nothing
	EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
	m_device->SetRenderState(RS_CULLMODE, CULL_NONE);
	EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

	struct Case
	{
		uint32_t value;
		GLenum func;
	} funcs[] = {{CMP_NEVER, GL_NEVER}, {CMP_GREATER, GL_GREATER}, {CMP_ALWAYS, GL_ALWAYS}, {99, GL_LEQUAL}};
	for (const Case& c : funcs)
	{
		m_device->SetRenderState(RS_ZFUNC, c.value);
		EXPECT_EQ(GetInt(GL_DEPTH_FUNC), int(c.func)) << c.value;
	}
	m_device->SetRenderState(RS_COLORWRITEENABLE, 0x5);
	GLboolean mask[4] = {};
	glGetBooleanv(GL_COLOR_WRITEMASK, mask);
	EXPECT_EQ(std::vector<int>(mask, mask + 4), (std::vector<int>{1, 0, 1, 0}));
	m_device->SetRenderState(RS_COLORWRITEENABLE, 0xF);

	EXPECT_EQ(m_device->GetMaxSimultaneousTextures(), 4);
	for (uint32_t s : {1u, 14u, 100u, 103u})
		EXPECT_EQ(m_device->GetRenderState(ERenderState(s)), 0u);
	uint32_t value = 0;
	m_device->SetSamplerState(1, SAMP_MAGFILTER, 2);
	m_device->SetSamplerState(1, SAMP_MIPFILTER, 2); // not kept
	m_device->SetSamplerState(9, SAMP_MAGFILTER, 2); // no such stage
	EXPECT_TRUE(m_device->GetSamplerState(1, SAMP_MAGFILTER, &value));
	EXPECT_EQ(value, 2u);
	m_device->GetSamplerState(1, SAMP_MIPFILTER, &value);
	EXPECT_EQ(value, 0u);
	EXPECT_FALSE(m_device->GetSamplerState(9, SAMP_MAGFILTER, &value));
}

TEST_F(RenderDeviceTest, CheckRenderErrorLogsAProvokedError)
{
	KelmTest::LogSince log;
	EXPECT_TRUE(IRenderDevice::CheckRenderError("a.cpp", "f", 7));
	glEnable(0xFFFF);
	EXPECT_FALSE(IRenderDevice::CheckRenderError("a.cpp", "f", 7));
	EXPECT_EQ(log.Text(), "OpenGL error 0x0500 in a.cpp f 7\n");
}

TEST_F(RenderDeviceTest, LineListsDrawOnlyThroughIndexedClientMemory)
{
	CVertexDeclaration* decl = nullptr;
	ASSERT_TRUE(m_device->CreateVertexDeclaration(const_cast<VertexElement*>(CVertexDeclaration::GetPredefinedElements(14)), &decl));
	m_device->SetVertexDeclaration(decl);
	const float points[6][3] = {};
	const uint16_t indices[10] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 5};
	GLCallLog log;
	m_device->DrawPrimitive(PT_LINELIST, 0, 5);
	EXPECT_EQ(log.Count("Draw"), 0);
	m_device->DrawIndexedPrimitiveUP(PT_LINELIST, 0, 6, 5, indices, 0, points, 12);
	EXPECT_EQ(log.Count("DrawElements(1,10,5123)"), 1);
	m_device->DrawIndexedPrimitiveUP(PT_LINESTRIP, 0, 6, 5, indices, 0, points, 12);
	m_device->DrawIndexedPrimitiveUP(PT_POINTLIST, 0, 6, 5, indices, 0, points, 12);
	EXPECT_EQ(log.Count("DrawElements"), 1);
	decl->Release();
}

TEST_F(RenderDeviceTest, TrianglesFromBuffersAndClientMemoryInEachLayout)
{
	struct Case
	{
		int decl;
		const char* colour;
		std::array<int, 3> expected;
	} cases[] = {
		{1, "vec4(a_normal, 1.0)", {64, 128, 255}},
		// an ARGB colour reaches location 1 as four normalised bytes in memory order (B, G, R, A)
		{3, "a_color.bgra", {0x40, 0x60, 0x80}},
		{13, "a_color2.bgra", {0x40, 0x60, 0x80}},
	};
	const uint16_t indices[3] = {0, 1, 2};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.decl);
		UseProgram(c.colour);
		CVertexDeclaration* decl = nullptr;
		m_device->CreateVertexDeclaration(const_cast<VertexElement*>(CVertexDeclaration::GetPredefinedElements(c.decl)), &decl);
		m_device->SetVertexDeclaration(decl);
		const std::vector<char> bytes = Triangle(c.decl);

		KelmVertexBuffer vb;
		vb.CreateBuffer((uint32_t)bytes.size());
		void* data = nullptr;
		ASSERT_TRUE(vb.Lock(&data));
		std::memcpy(data, bytes.data(), bytes.size());
		vb.Unlock();
		KelmIndexBuffer ib;
		ib.CreateBuffer(sizeof indices);
		ib.UploadMemoryBuffer(reinterpret_cast<const char*>(indices));

		ClearBlack();
		m_device->SetStreamSource(0, vb.GetDevicePointer(), 0, decl->GetStride());
		m_device->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
		EXPECT_EQ(Pixel(640, 360), c.expected) << "locked buffer";

		ClearBlack();
		m_device->SetIndices(ib.GetDevicePointer());
		m_device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, 0, 1);
		EXPECT_EQ(Pixel(640, 360), c.expected) << "index buffer";

		ClearBlack();
		m_device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, bytes.data(), decl->GetStride());
		EXPECT_EQ(Pixel(640, 360), c.expected) << "client memory";

		// with both buffers bound again: client addresses are not read as offsets into them
		m_device->SetStreamSource(0, vb.GetDevicePointer(), 0, decl->GetStride());
		m_device->SetIndices(ib.GetDevicePointer());
		ClearBlack();
		m_device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 3, 1, indices, 0, bytes.data(), decl->GetStride());
		EXPECT_EQ(Pixel(640, 360), c.expected) << "indexed client memory";
		EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), 0);

		vb.ReleaseBuffer();
		ib.ReleaseBuffer();
		decl->Release();
		EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
	}
}

TEST_F(RenderDeviceTest, UploadsAndReleasesBehindTheCacheDoNotLeaveItStale)
{
	UseProgram("a_color.bgra");
	CVertexDeclaration* decl = nullptr;
	m_device->CreateVertexDeclaration(const_cast<VertexElement*>(CVertexDeclaration::GetPredefinedElements(3)), &decl);
	m_device->SetVertexDeclaration(decl);
	const std::vector<char> bytes = Triangle(3);
	KelmVertexBuffer a, b;
	a.CreateBuffer((uint32_t)bytes.size());
	a.UploadMemoryBuffer(bytes.data());
	m_device->SetStreamSource(0, a.GetDevicePointer(), 0, 24);
	// another buffer's upload binds the array buffer and leaves 0 bound
	b.CreateBuffer((uint32_t)bytes.size());
	b.UploadMemoryBuffer(bytes.data());
	EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), 0);
	m_device->SetStreamSource(0, a.GetDevicePointer(), 0, 24);
	EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), int(a.GetDevicePointer()));
	ClearBlack();
	m_device->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
	EXPECT_EQ(Pixel(640, 360), (std::array<int, 3>{0x40, 0x60, 0x80}));

	// a released name that GL hands out again is bound again
	const uint32_t name = a.GetDevicePointer();
	a.ReleaseBuffer();
	KelmVertexBuffer c;
	c.CreateBuffer((uint32_t)bytes.size());
	c.UploadMemoryBuffer(bytes.data());
	m_device->SetStreamSource(0, c.GetDevicePointer(), 0, 24);
	EXPECT_EQ(GetInt(GL_ARRAY_BUFFER_BINDING), int(c.GetDevicePointer()));
	if (c.GetDevicePointer() == name)
		SUCCEED() << "name reused";
	b.ReleaseBuffer();
	c.ReleaseBuffer();
	decl->Release();
}

TEST_F(RenderDeviceTest, DeviceStartsWithTheDrawableSize)
{
	EXPECT_EQ(m_device->GetTargetWidth(), 1280);
	EXPECT_EQ(m_device->GetTargetHeight(), 720);
	KelmViewport vp{0, 0, 1280, 720, 0.f, 1.f};
	m_device->SetViewport(vp);
	EXPECT_EQ(GetInt(GL_VIEWPORT, 1), 0);
	EXPECT_EQ(GetInt(GL_VIEWPORT, 3), 720);
}

namespace
{
	/** Everything GL keeps about attribute arrays 0-15 and buffer binding points 0-15, and
	* the array buffer bound: two paths that leave the same snapshot leave the same state. */
	std::vector<long long> AttributeState()
	{
		std::vector<long long> s;
		GLint v = 0;
		glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &v);
		s.push_back(v);
		const bool bindings = epoxy_gl_version() >= 43;
		for (GLuint i = 0; i < 16; ++i)
		{
			for (GLenum name : {GL_VERTEX_ATTRIB_ARRAY_ENABLED, GL_VERTEX_ATTRIB_ARRAY_SIZE, GL_VERTEX_ATTRIB_ARRAY_TYPE, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED,
					 GL_VERTEX_ATTRIB_ARRAY_STRIDE, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING})
			{
				glGetVertexAttribiv(i, name, &v);
				s.push_back(v);
			}
			void* pointer = nullptr;
			glGetVertexAttribPointerv(i, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
			s.push_back((long long)(intptr_t)pointer);
			if (!bindings)
				continue;
			for (GLenum name : {GL_VERTEX_ATTRIB_BINDING, GL_VERTEX_ATTRIB_RELATIVE_OFFSET})
			{
				glGetVertexAttribiv(i, name, &v);
				s.push_back(v);
			}
			for (GLenum name : {GL_VERTEX_BINDING_BUFFER, GL_VERTEX_BINDING_STRIDE, GL_VERTEX_BINDING_OFFSET})
			{
				glGetIntegeri_v(name, i, &v);
				s.push_back(v);
			}
		}
		return s;
	}

	/** One triangle over the whole target in the block world's layout, its second colour given. */
	std::vector<char> Triangle13(uint32_t colour)
	{
		std::vector<char> bytes;
		for (const auto& p : kCorners)
		{
			Vertex13 v{{p[0], p[1], p[2]}, {0, 0, 0}, 0xFF000000u, colour, {0, 0}};
			bytes.insert(bytes.end(), (char*)&v, (char*)&v + sizeof v);
		}
		return bytes;
	}
}

// A run of buffers of one layout (the block world's chunks) against the same draws
// through SetStreamSource: the same pixels, a buffer switch of one call where GL has
// separate attribute formats, and every way of ending the run leaves the same GL state.
TEST_F(RenderDeviceTest, RunsOfOneLayoutDrawAndEndAsSetStreamSource)
{
	UseProgram("a_color2.bgra");
	CVertexDeclaration* decl13 = nullptr;
	CVertexDeclaration* decl3 = nullptr;
	m_device->CreateVertexDeclaration(const_cast<VertexElement*>(CVertexDeclaration::GetPredefinedElements(13)), &decl13);
	m_device->CreateVertexDeclaration(const_cast<VertexElement*>(CVertexDeclaration::GetPredefinedElements(3)), &decl3);
	const uint32_t colours[3] = {0xFF406080u, 0xFF2090C0u, 0xFFA01030u};
	const std::array<int, 3> expected[3] = {{0x40, 0x60, 0x80}, {0x20, 0x90, 0xC0}, {0xA0, 0x10, 0x30}};
	KelmVertexBuffer vb[3];
	for (int i = 0; i < 3; ++i)
	{
		const std::vector<char> bytes = Triangle13(colours[i]);
		vb[i].CreateBuffer((uint32_t)bytes.size());
		vb[i].UploadMemoryBuffer(bytes.data());
	}
	const uint16_t indices[3] = {0, 1, 2};
	KelmIndexBuffer ib;
	ib.CreateBuffer(sizeof indices);
	ib.UploadMemoryBuffer(reinterpret_cast<const char*>(indices));
	// client memory that both paths point into, so that their pointers compare
	const std::vector<char> clientTriangle = Triangle(3);
	const std::vector<char> clientTriangle13 = Triangle13(colours[1]);

	enum End { StreamZero, StreamLast, StreamOther, OtherDeclaration, ClientMemory, IndexedClientMemory };
	for (End end : {StreamZero, StreamLast, StreamOther, OtherDeclaration, ClientMemory, IndexedClientMemory})
	{
		SCOPED_TRACE(int(end));
		std::vector<long long> state[2];
		for (int run = 0; run < 2; ++run)
		{
			SCOPED_TRACE(run ? "run of one layout" : "SetStreamSource");
			UseProgram("a_color2.bgra");
			m_device->SetStreamSource(0, 0, 0, 0);
			m_device->SetVertexDeclaration(decl13);
			m_device->SetIndices(ib.GetDevicePointer());
			GLCallLog log;
			for (int i : {0, 1, 1, 0})
			{
				if (run)
					m_device->SetStreamSourceOfLayout(vb[i].GetDevicePointer());
				else
					m_device->SetStreamSource(0, vb[i].GetDevicePointer(), 0, 40);
				ClearBlack();
				m_device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, 0, 1);
				EXPECT_EQ(Pixel(640, 360), expected[i]);
			}
			if (run && m_device->HasVertexAttribBinding())
			{
				// five formats on binding point 0 at the start, then a call a switch
				EXPECT_EQ(log.Count("VertexAttribPointer"), 0);
				EXPECT_EQ(log.Count("VertexAttribFormat"), 5);
				EXPECT_EQ(log.Count("BindVertexBuffer"), 3);
				EXPECT_EQ(log.Count("BindBuffer"), 0);
			}
			else if (run)
				EXPECT_EQ(log.Count("VertexAttribPointer"), 15);
			switch (end)
			{
			case StreamZero: m_device->SetStreamSource(0, 0, 0, 0); break;
			case StreamLast: m_device->SetStreamSource(0, vb[0].GetDevicePointer(), 0, 40); break;
			case StreamOther: m_device->SetStreamSource(0, vb[2].GetDevicePointer(), 0, 40); break;
			case OtherDeclaration: m_device->SetVertexDeclaration(decl3); break;
			case ClientMemory: m_device->SetVertexDeclaration(decl3); break;
			case IndexedClientMemory: break;
			}
			ClearBlack();
			if (end == ClientMemory)
			{
				UseProgram("a_color.bgra");
				m_device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, clientTriangle.data(), 24);
				EXPECT_EQ(Pixel(640, 360), expected[0]);
			}
			else if (end == IndexedClientMemory)
			{
				m_device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 3, 1, indices, 0, clientTriangle13.data(), 40);
				EXPECT_EQ(Pixel(640, 360), expected[1]);
			}
			else if (end == StreamLast || end == StreamOther)
			{
				m_device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, 0, 1);
				EXPECT_EQ(Pixel(640, 360), expected[end == StreamLast ? 0 : 2]);
			}
			state[run] = AttributeState();
		}
		EXPECT_EQ(state[1], state[0]);
	}

	// a buffer released in a run leaves binding point 0; a name GL hands out again is bound again
	m_device->SetVertexDeclaration(decl13);
	m_device->SetIndices(ib.GetDevicePointer());
	m_device->SetStreamSourceOfLayout(vb[0].GetDevicePointer());
	m_device->SetStreamSourceOfLayout(vb[1].GetDevicePointer());
	vb[1].ReleaseBuffer();
	KelmVertexBuffer again;
	const std::vector<char> bytes = Triangle13(colours[2]);
	again.CreateBuffer((uint32_t)bytes.size());
	again.UploadMemoryBuffer(bytes.data());
	m_device->SetStreamSourceOfLayout(again.GetDevicePointer());
	ClearBlack();
	m_device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 3, 0, 1);
	EXPECT_EQ(Pixel(640, 360), expected[2]);
	m_device->SetStreamSource(0, 0, 0, 0);

	again.ReleaseBuffer();
	for (KelmVertexBuffer& b : vb)
		b.ReleaseBuffer();
	ib.ReleaseBuffer();
	decl13->Release();
	decl3->Release();
	EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Depth and culling states are cached only between BeginScene and EndScene: a state
// set again with its value sends nothing in a frame, the first setting in a frame
// reaches GL whatever was changed behind the device before it, and outside a frame
// every call reaches GL.
TEST_F(RenderDeviceTest, FrameStatesSendEachChangeOnceInAFrame)
{
	struct Case
	{
		ERenderState state;
		uint32_t first, second;
		const char* call; // the GL call each setting makes, by its recorded prefix
		std::function<void()> behind; // GL changed behind the device
		std::function<bool()> holdsFirst; // GL holds what the first value set
	} cases[] = {
		{RS_ZENABLE, 1, 0, "Enable(2929)", [] { glDisable(GL_DEPTH_TEST); }, [] { return glIsEnabled(GL_DEPTH_TEST) == GL_TRUE; }},
		{RS_ZWRITEENABLE, 0, 1, "DepthMask(", [] { glDepthMask(GL_TRUE); },
			[] { GLboolean m = GL_TRUE; glGetBooleanv(GL_DEPTH_WRITEMASK, &m); return m == GL_FALSE; }},
		{RS_ZFUNC, CMP_GREATER, CMP_LESSEQUAL, "DepthFunc(", [] { glDepthFunc(GL_LESS); },
			[] { GLint f = 0; glGetIntegerv(GL_DEPTH_FUNC, &f); return f == GL_GREATER; }},
		{RS_CULLMODE, CULL_CCW, CULL_CW, "FrontFace(", [] { glFrontFace(GL_CW); },
			[] { GLint f = 0; glGetIntegerv(GL_FRONT_FACE, &f); return f == GL_CCW && glIsEnabled(GL_CULL_FACE); }},
		{RS_CULLMODE, CULL_NONE, CULL_CW, "Disable(2884)", [] { glEnable(GL_CULL_FACE); }, [] { return glIsEnabled(GL_CULL_FACE) == GL_FALSE; }},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.call);
		for (int frame = 0; frame < 2; ++frame)
		{
			m_device->BeginScene();
			c.behind();
			GLCallLog log;
			m_device->SetRenderState(c.state, c.first);
			EXPECT_TRUE(c.holdsFirst());
			m_device->SetRenderState(c.state, c.first);
			m_device->SetRenderState(c.state, c.first);
			EXPECT_EQ(log.Count(c.call), 1) << "frame " << frame;
			m_device->SetRenderState(c.state, c.second);
			m_device->SetRenderState(c.state, c.first);
			EXPECT_TRUE(c.holdsFirst());
			m_device->EndScene();
			// the next frame starts from GL changed behind the device
			c.behind();
		}
		GLCallLog log;
		m_device->SetRenderState(c.state, c.first);
		m_device->SetRenderState(c.state, c.first);
		EXPECT_TRUE(c.holdsFirst());
		EXPECT_EQ(log.Count(c.call), 2) << "outside a frame";
	}
	// culling on twice in a frame: the second enables nothing, a new front face goes out alone
	m_device->BeginScene();
	GLCallLog log;
	m_device->SetRenderState(RS_CULLMODE, CULL_CW);
	m_device->SetRenderState(RS_CULLMODE, CULL_CCW);
	m_device->SetRenderState(RS_CULLMODE, CULL_CCW);
	EXPECT_EQ(log.Take(), (std::vector<std::string>{"Enable(2884)", "FrontFace(2304)", "FrontFace(2305)"}));
	m_device->EndScene();
}
