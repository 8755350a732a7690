// Sprites per second through CSpriteRenderer (Begin, many DrawQuad over four
// atlas textures, End) against a hand-written loop that builds the same
// vertices, uploads them with glBufferSubData into one buffer and issues one
// glDrawElements per texture run: same program, textures and target, 2 x 2
// pixel sprites so fill cost does not hide CPU cost. BM_SpriteRatio prints
// both rates and their ratio (goal: batcher / hand-written <= 1.2). Also: GL
// calls issued against device state calls asked for in a GUI-like frame, and
// the effect parser on passes of growing length (expected O(n)).
#include "OpenGLWrapper/CCTypes.h"
#include "OpenGLWrapper/GLProgram.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "OpenGLWrapper/KelmImage.h"
#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "bench/OffscreenGL.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/GLEntryPoints.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "renderer/RendererLayer.h"
#include "renderer/SpriteRenderer.h"
#include "renderer/VertexDeclaration.h"
#include "renderer/effects/DxEffectsDriver.h"
#include "renderer/effects/DxEffectsTree.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Draws the same 20,000 sprites along two paths, BatcherFrame through CSpriteRenderer and
	// HandLoop through plain GL, and compares their rates. Both take positions, atlases and vertex
	// declaration from one Scene, which TheScene() creates on first use and which owns the GL
	// context. The hand-written path binds buffers behind the device's back, so the device must be
	// told to forget its cached bindings afterwards. The remaining benchmarks count GL calls by
	// swapping entries of the GL function table, and time the effect parser on generated text.
	const int kSprites = 20000;
	// 20,000 sprites make 40 runs. Sprites 0 to 499 use atlas 0, 500 to 999 atlas 1, and sprite
	// 2000 is back at atlas 0. kSprites must stay a multiple of kRun, or HandLoop would leave the
	// last sprites undrawn.
	const int kRun = 500; // consecutive sprites per atlas
	const int kAtlases = 4;
	// The vertex shader in Scene divides by 128, half of this size, so the two must change
	// together.
	const int kTarget = 256;

	class AtlasTexture : public TextureEntity
	{
	public:
		explicit AtlasTexture(unsigned char shade) : TextureEntity("atlas")
		{
			// Fills all four channels of each texel with the same value, giving 64 * 64 * 4 =
			// 16384 bytes.
			std::vector<unsigned char> pixels(64 * 64 * 4, shade);
			m_texture.initWithData(pixels.data(), (int64_t)pixels.size(), PixelFormat::RGBA8888, 64, 64, Size(64, 64));
		}
		// Points into this object, so the result is valid only while the atlas lives.
		GLTexture2D* GetTexture() override { return &m_texture; }
		int GetWidth() override { return 64; }
		int GetHeight() override { return 64; }

	private:
		GLTexture2D m_texture;
	};

	/** One offscreen window, device, program and four atlases for every benchmark. */
	struct Scene
	{
		Scene()
		{
			// Comes first, since the program and the textures below need a current GL context.
			device = KelmBench::OpenOffscreenGL(kTarget, kTarget, window);
			// Maps pixels to clip space with y pointing down: (0, 0) becomes (-1, 1) and (256,
			// 256) becomes (1, -1). The sampler is never set and so keeps GL's initial value 0,
			// the unit that HandLoop binds its textures to.
			program = GLProgram::createWithByteArrays(
				"attribute vec4 a_position; attribute vec4 a_color; attribute vec2 a_texCoord; varying vec4 c; varying vec2 t;\n"
				"void main() { gl_Position = vec4(a_position.x / 128.0 - 1.0, 1.0 - a_position.y / 128.0, 0.0, 1.0); c = a_color.bgra; t = a_texCoord; }\n",
				"uniform sampler2D tex0Sampler; varying vec4 c; varying vec2 t; void main() { gl_FragColor = c * texture2D(tex0Sampler, t); }\n");
			// Bound once here; HandLoop::Frame relies on it and binds no program itself.
			program->use();
			for (int i = 0; i < kAtlases; ++i)
				atlases.push_back(std::make_unique<AtlasTexture>((unsigned char)(60 * i + 60)));
			decl = new CVertexDeclaration(CVertexDeclaration::GetPredefinedElements(3));
		}
		~Scene()
		{
			decl->Release();
			// Cleared by hand because members are destroyed only after this body, when the GL
			// context would already be closed.
			atlases.clear();
			program->Release();
			KelmBench::CloseOffscreenGL(device, window);
		}
		// Spreads sprites over 0 to 253 on both axes, so a 2 pixel sprite stays inside the 256
		// pixel target. Sprite 100 lands at (700 % 254, 1300 % 254) = (192, 30).
		Vector3 SpritePos(int i) const { return Vector3(float((i * 7) % (kTarget - 2)), float((i * 13) % (kTarget - 2)), 0.f); }

		RenderWindowSDL* window = nullptr;
		RenderDeviceOpenGL* device = nullptr;
		GLProgram* program = nullptr;
		CVertexDeclaration* decl = nullptr;
		std::vector<std::unique_ptr<AtlasTexture>> atlases;
	};

	Scene& TheScene()
	{
		static Scene scene;
		return scene;
	}

	double g_batcherRate = 0, g_handRate = 0;

	void BatcherFrame(Scene& s, CSpriteRenderer& sprites)
	{
		s.device->SetVertexDeclaration(s.decl);
		sprites.Begin(0);
		const tagRECT src{0, 0, 2, 2};
		for (int i = 0; i < kSprites; ++i)
		{
			const Vector3 pos = s.SpritePos(i);
			sprites.DrawQuad(s.atlases[(i / kRun) % kAtlases].get(), &src, nullptr, &pos, 0xFFFFFFFF);
		}
		sprites.End();
		// Waits until the GPU is done, so the time covers the drawing and not just the queueing.
		// HandLoop::Frame ends the same way to keep the comparison fair.
		glFinish();
	}

	// The baseline: one vertex buffer for all sprites and one index buffer that covers a single
	// run. It needs a current GL context from construction to destruction.
	struct HandLoop
	{
		GLuint vbo = 0, ibo = 0;
		std::vector<sprite_vertex> vertices;
		HandLoop()
		{
			vertices.resize(kSprites * 4);
			glGenBuffers(1, &vbo);
			glBindBuffer(GL_ARRAY_BUFFER, vbo);
			// Only reserves the storage for 80,000 vertices; Frame fills it anew each time.
			glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(sprite_vertex)), nullptr, GL_DYNAMIC_DRAW);
			std::vector<uint16_t> indices;
			// Indices for one run only, shared by all 40, because Frame moves the attribute
			// offsets instead. Quad 1 gives 4, 5, 6, 7, 4, 6. The highest index is 499 * 4 + 3 =
			// 1999, well within 16 bits.
			for (int q = 0; q < kRun; ++q)
				for (int k : {0, 1, 2, 3, 0, 2})
					indices.push_back(uint16_t(q * 4 + k));
			glGenBuffers(1, &ibo);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
			glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 2), indices.data(), GL_STATIC_DRAW);
		}
		~HandLoop()
		{
			glBindBuffer(GL_ARRAY_BUFFER, 0);
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
			glDeleteBuffers(1, &vbo);
			glDeleteBuffers(1, &ibo);
		}
		void Frame(Scene& s)
		{
			// Two texels of a 64 texel atlas, 0.03125, the same area as the source rectangle in
			// BatcherFrame.
			const float u = 2.f / 64.f;
			for (int i = 0; i < kSprites; ++i)
			{
				const Vector3 p = s.SpritePos(i);
				sprite_vertex* v = &vertices[size_t(i) * 4];
				v[0] = {p, 0xFFFFFFFF, 0, 0};
				v[1] = {Vector3(p.x + 2, p.y, 0), 0xFFFFFFFF, u, 0};
				v[2] = {Vector3(p.x + 2, p.y + 2, 0), 0xFFFFFFFF, u, u};
				v[3] = {Vector3(p.x, p.y + 2, 0), 0xFFFFFFFF, 0, u};
			}
			// Must stay bound through the loop below, since glVertexAttribPointer records the
			// buffer that is bound when it is called.
			glBindBuffer(GL_ARRAY_BUFFER, vbo);
			glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(sprite_vertex)), vertices.data());
			glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo);
			for (int run = 0; run < kSprites / kRun; ++run)
			{
				GLTexture2D::bindN(s.atlases[run % kAtlases]->GetTexture(), 0);
				// A byte offset into the vertex buffer, not a real address. With 24 byte vertices
				// run 1 starts at 500 * 4 * 24 = 48000.
				const char* base = reinterpret_cast<const char*>(uintptr_t(run) * kRun * 4 * sizeof(sprite_vertex));
				// The stride 24 and the offsets 0, 12 and 16 spell out the layout of
				// sprite_vertex: three floats, four colour bytes scaled to 0..1, two floats. They
				// must follow any change to that struct.
				glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, base);
				glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 24, base + 12);
				glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 24, base + 16);
				glDrawElements(GL_TRIANGLES, kRun * 6, GL_UNSIGNED_SHORT, nullptr);
			}
			glFinish();
		}
	};

	void BM_SpritesThroughBatcher(benchmark::State& state)
	{
		// Fetched before the sprite renderer is created, so that the GL context already exists.
		Scene& s = TheScene();
		std::unique_ptr<CSpriteRenderer> sprites(CSpriteRenderer::Create());
		for (auto _ : state)
			BatcherFrame(s, *sprites);
		state.SetItemsProcessed(state.iterations() * kSprites);
	}
	BENCHMARK(BM_SpritesThroughBatcher)->Unit(benchmark::kMillisecond);

	void BM_SpritesHandWritten(benchmark::State& state)
	{
		Scene& s = TheScene();
		s.device->SetVertexDeclaration(s.decl); // enables the same attribute arrays
		HandLoop loop;
		for (auto _ : state)
			loop.Frame(s);
		state.SetItemsProcessed(state.iterations() * kSprites);
		// the device's cached bindings are stale after the hand-written binds
		RenderDeviceOpenGL::ForgetBufferBinding(false);
		RenderDeviceOpenGL::ForgetBufferBinding(true);
	}
	BENCHMARK(BM_SpritesHandWritten)->Unit(benchmark::kMillisecond);

	/** Both paths timed back to back; prints sprites per second and the ratio. */
	void BM_SpriteRatio(benchmark::State& state)
	{
		Scene& s = TheScene();
		std::unique_ptr<CSpriteRenderer> sprites(CSpriteRenderer::Create());
		const int frames = 20;
		for (auto _ : state)
		{
			auto t0 = std::chrono::steady_clock::now();
			for (int f = 0; f < frames; ++f)
				BatcherFrame(s, *sprites);
			const double batcher = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
			double hand = 0;
			{
				s.device->SetVertexDeclaration(s.decl);
				HandLoop loop;
				// The clock starts after the buffers are created, so their setup is not charged to
				// the hand-written path.
				t0 = std::chrono::steady_clock::now();
				for (int f = 0; f < frames; ++f)
					loop.Frame(s);
				hand = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
			}
			RenderDeviceOpenGL::ForgetBufferBinding(false);
			RenderDeviceOpenGL::ForgetBufferBinding(true);
			g_batcherRate = frames * double(kSprites) / batcher;
			g_handRate = frames * double(kSprites) / hand;
		}
		state.counters["batcher_sprites_per_s"] = g_batcherRate;
		state.counters["hand_sprites_per_s"] = g_handRate;
		// Rates are inverse to times, so hand over batcher is the batcher's time over the
		// hand-written time. With 400,000 sprites in 0.24 s against 0.20 s, the rates are about
		// 1.67 and 2.0 million and the ratio is 1.2.
		state.counters["time_ratio"] = g_handRate / g_batcherRate;
		std::printf("sprites/s: batcher %.0f, hand-written %.0f, time ratio batcher/hand %.2f (goal <= 1.2)\n", g_batcherRate, g_handRate,
		            g_handRate / g_batcherRate);
	}
	// One round is enough, as it already holds 20 frames of each path.
	BENCHMARK(BM_SpriteRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

	// ---- state calls in a GUI-like frame ----
	int g_glCalls = 0;
	// Replaces five entries of the live GL table with versions that count and then forward. They
	// forward to GLApiDefaults(), because going through GLApi() would call the counting version
	// again without end. GL calls outside these five are not counted.
	void CountGLCalls()
	{
		GLEntryPoints& t = GLApi();
		t.Enable = [](uint32_t c) { ++g_glCalls; GLApiDefaults().Enable(c); };
		t.Disable = [](uint32_t c) { ++g_glCalls; GLApiDefaults().Disable(c); };
		t.BlendFunc = [](uint32_t a, uint32_t b) { ++g_glCalls; GLApiDefaults().BlendFunc(a, b); };
		t.BlendFuncSeparate = [](uint32_t a, uint32_t b, uint32_t c, uint32_t d) { ++g_glCalls; GLApiDefaults().BlendFuncSeparate(a, b, c, d); };
		t.BindBuffer = [](uint32_t a, uint32_t b) { ++g_glCalls; GLApiDefaults().BindBuffer(a, b); };
	}

	/** GUI frames of 200 widgets, each setting its blending, the client-memory
	* stream and no index buffer before drawing; counted over all frames. */
	void BM_GuiFrameStateCalls(benchmark::State& state)
	{
		Scene& s = TheScene();
		CountGLCalls();
		int deviceCalls = 0;
		g_glCalls = 0;
		for (auto _ : state)
		{
			for (int w = 0; w < 200; ++w)
			{
				s.device->SetRenderState(RS_ALPHABLENDENABLE, 1);
				s.device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
				s.device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
				s.device->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
				s.device->SetRenderState(RS_SRCBLENDALPHA, BLEND_ONE);
				s.device->SetRenderState(RS_DESTBLENDALPHA, BLEND_INVSRCALPHA);
				s.device->SetStreamSource(0, 0, 0, 0);
				s.device->SetIndices(0);
				s.device->DrawPrimitive(PT_TRIANGLELIST, 0, 0);
				// Six render states, the stream source and the indices; the draw call is left out.
				// Three rounds of 200 widgets come to 4800.
				deviceCalls += 8;
			}
		}
		// Puts the plain table back, so benchmarks that run later do not pay for the counting.
		GLApi() = GLApiDefaults();
		state.counters["device_state_calls"] = deviceCalls;
		state.counters["gl_calls"] = g_glCalls;
		std::printf("GUI-like frame: %d device state calls, %d GL calls issued\n", deviceCalls, g_glCalls);
	}
	BENCHMARK(BM_GuiFrameStateCalls)->Iterations(3);

	// ---- effect parser ----
	void BM_ParseLongPass(benchmark::State& state)
	{
		// Builds a single pass with range(0) identical state lines, so the text grows linearly
		// with the argument. At 131072 lines of 11 characters it is about 1.4 MB.
		std::string text = "float4 f() { return 0; }\ntechnique T\n{\n pass P\n {\n";
		for (int64_t i = 0; i < state.range(0); ++i)
			text += "ZFunc = 4;\n";
		text += " }\n}\n";
		for (auto _ : state)
		{
			DxEffectsTree tree;
			DxEffectsParser::Driver driver(tree);
			benchmark::DoNotOptimize(driver.parse_string(text, "bench"));
		}
		// Gives the library the n for its fit; the registration below asks for the fit to be
		// linear.
		state.SetComplexityN(state.range(0));
	}
	BENCHMARK(BM_ParseLongPass)->RangeMultiplier(4)->Range(1 << 10, 1 << 17)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
}
