// The GL texture asset on llvmpipe: files loaded at once and through the
// loader path, filtering and wrapping chosen by key and size, render-target
// surfaces, animated frames picked by the global time, a lost context, the world's default
// texture without its file, and a textured quad drawn through a GL program.
#include "OpenGLWrapper/GLProgram.h"
#include "OpenGLWrapper/GLProgramCache.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "app/Globals.h"
#include "assets/TextureEntityOpenGL.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/manifest/AssetManifest.h"
#include "assets/world/KelmWorldAsset.h"
#include "io/KelmFile.h"
#include "tests/assets/AssetTestHelpers.h"
#include "util/MD5.h"
#include "tests/assets/NullRenderDevice.h"
#include "core/GlobalTime.h"
#include "tests/OpenGLWrapper/LogSince.h"
#include "tests/OpenGLWrapper/OffscreenGL.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;
namespace fs = std::filesystem;

namespace
{
	// Shares one offscreen context, one scratch folder and one registered device among its cases.
	// State that a case changes outside its own objects, such as the global time or the context
	// itself, reaches the cases after it unless it is put back.
	class TextureEntityOpenGLTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// The context comes first, because the uploads and GL queries of the cases need a
			// current one.
			s_gl = new KelmTest::OffscreenGL(32, 32);
			// The process id keeps test processes that run at the same time out of each other's
			// files.
			s_dir = fs::temp_directory_path() / ("kelm_gl_texture_" + std::to_string(getpid()));
			fs::create_directories(s_dir);
			// files of asynchronous textures load on the loader and upload to "the engine's device"
			CAsyncLoader::GetSingleton().Start(2);
			CGlobals::SetRenderDevice(&s_device);
		}
		static void TearDownTestSuite()
		{
			// The loader stops before the pool, the device and the context go, so that no load is
			// still using them.
			CAsyncLoader::GetSingleton().Stop();
			// every case runs in this one process: emptying the frame's pool here leaves only
			// what a holder still counts, which the leak check at exit then reports
			CObjectAutoReleasePool::DestoryInstance();
			CGlobals::SetRenderDevice(nullptr);
			// Cached programs are GL objects, so they go while the context that made them still
			// exists.
			GLProgramCache::destroyInstance();
			delete s_gl;
			fs::remove_all(s_dir);
		}
		// A fatal failure here makes gtest skip the test body, so no case issues GL calls without
		// a valid context.
		void SetUp() override { ASSERT_TRUE(s_gl->IsValid()); }

		/** A one-colour PNG file made by ImageMagick. */
		static std::string Png(const std::string& name, int w, int h, const std::string& colour)
		{
			const std::string path = (s_dir / name).string();
			// The colour is quoted because the parentheses of rgb(...) would otherwise be shell
			// syntax. The path is not quoted, so file names must be free of spaces and shell
			// characters.
			const std::string cmd = "/usr/bin/convert -size " + std::to_string(w) + "x" + std::to_string(h) + " xc:'" + colour +
				"' -type TrueColor " + path;
			// EXPECT and not ASSERT: gtest's fatal checks can only stand in functions that return
			// void.
			EXPECT_EQ(0, std::system(cmd.c_str()));
			return path;
		}
		/** The texture, after the loader has read and uploaded its file when it loads asynchronously. */
		static GLTexture2D* Loaded(TextureEntityOpenGL& texture)
		{
			// The first GetTexture() starts the load. A texture read at once is returned here; one
			// read by the loader gives null, so the loader is drained and the texture asked again.
			// Null from the second call therefore means that the load failed or is still waiting
			// for something else, such as a download.
			if (GLTexture2D* gl = texture.GetTexture())
				return gl;
			CAsyncLoader::GetSingleton().WaitForAllItems();
			return texture.GetTexture();
		}
		static GLint Param(GLTexture2D* t, GLenum p)
		{
			// Leaves the texture bound on the active unit, as FirstTexel does, so a test that
			// draws must bind its own texture afterwards.
			glBindTexture(GL_TEXTURE_2D, t->getName());
			GLint v = 0;
			glGetTexParameteriv(GL_TEXTURE_2D, p, &v);
			return v;
		}
		static std::array<int, 3> FirstTexel(GLTexture2D* t)
		{
			glBindTexture(GL_TEXTURE_2D, t->getName());
			// glGetTexImage returns the whole level, so the buffer must hold all of it even though
			// three bytes are used: a 100x64 texture needs 25600 bytes. The texture must have at
			// least one texel.
			std::vector<unsigned char> rgba(static_cast<size_t>(t->getPixelsWide()) * t->getPixelsHigh() * 4);
			// Rows are packed without padding, matching the buffer size computed above.
			glPixelStorei(GL_PACK_ALIGNMENT, 1);
			glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
			return {rgba[0], rgba[1], rgba[2]};
		}

		// A plain pointer, because RecreatedRendererUploadsAgain deletes the context and puts a
		// new one in its place in the middle of the suite.
		static KelmTest::OffscreenGL* s_gl;
		static fs::path s_dir;
		// Static storage keeps the address given to CGlobals valid for the whole suite.
		static KelmTest::NullRenderDevice s_device;
	};
	KelmTest::OffscreenGL* TextureEntityOpenGLTest::s_gl = nullptr;
	KelmTest::NullRenderDevice TextureEntityOpenGLTest::s_device;
	fs::path TextureEntityOpenGLTest::s_dir;

	TEST_F(TextureEntityOpenGLTest, FilesLoadOnFirstUseWithFilteringByKeyAndSize)
	{
		struct Case { std::string key; int w, h; bool async; GLint minFilter, wrap; bool blocky; };
		// Each row singles out one rule. The key under blocks/ expects nearest filtering, where
		// the others expect linear. A width of 100 is no power of two, so that texture clamps,
		// while 16x16 and 64x32 have powers of two on both sides and repeat.
		const Case cases[] = {
			{"Texture/blocks/stone.png", 16, 16, false, GL_NEAREST, GL_REPEAT, true},
			{"Texture/wall.png", 100, 64, true, GL_LINEAR, GL_CLAMP_TO_EDGE, false},
			{"Texture/floor.png", 64, 32, false, GL_LINEAR, GL_REPEAT, false},
		};
		for (const Case& c : cases)
		{
			// The file is named after its size, 16x16.png for the first case, so the blocky
			// filtering can only come from the key and not from the file name.
			const std::string file = Png(std::to_string(c.w) + "x" + std::to_string(c.h) + ".png", c.w, c.h, "rgb(200,100,50)");
			TextureEntityOpenGL texture(c.key);
			texture.addref(); // the test's own reference: the loader's items hold more while they run
			texture.SetLocalFileName(file.c_str());
			texture.SetAsyncLoad(c.async);
			GLTexture2D* gl = Loaded(texture);
			ASSERT_NE(nullptr, gl) << c.key;
			EXPECT_EQ(c.w, texture.GetWidth()) << c.key;
			EXPECT_EQ(c.h, texture.GetTextureInfo()->height) << c.key;
			EXPECT_EQ(c.minFilter, Param(gl, GL_TEXTURE_MIN_FILTER)) << c.key;
			EXPECT_EQ(c.wrap, Param(gl, GL_TEXTURE_WRAP_S)) << c.key;
			EXPECT_EQ(c.wrap, Param(gl, GL_TEXTURE_WRAP_T)) << c.key;
			EXPECT_EQ(c.blocky, texture.IsSamplerStateBlocky()) << c.key;
			EXPECT_EQ((std::array<int, 3>{200, 100, 50}), FirstTexel(gl)) << c.key;
		}
	}

	TEST_F(TextureEntityOpenGLTest, MissingAndUnsupportedFiles)
	{
		KelmTest::LogSince log;
		TextureEntityOpenGL missing("Texture/none.png");
		missing.SetLocalFileName((s_dir / "none.png").string().c_str());
		// Without the loader the failure is already known when the first GetTexture() returns, so
		// state and log can be checked right after it.
		missing.SetAsyncLoad(false);
		EXPECT_EQ(nullptr, missing.GetTexture());
		EXPECT_EQ(7, missing.GetState());
		EXPECT_TRUE(log.Contains("warn: texture file not found: " + (s_dir / "none.png").string())) << log.Text();

		TextureEntityOpenGL movie("intro.swf");
		// No such file is made, yet the warning expected is the one about the format, not the one
		// about a missing file. The line break in the expected text pins the end of the message.
		movie.SetLocalFileName("intro.swf");
		movie.SetSurfaceType(TextureEntity::FlashTexture);
		EXPECT_EQ(nullptr, movie.GetTexture());
		EXPECT_TRUE(log.Contains("warn: unsupported texture file format\n"));
	}

	TEST_F(TextureEntityOpenGLTest, RenderTargetsWrapBySide)
	{
		struct Case { int w, h; GLint wrap; };
		// 300 and 200 are no powers of two, so the surface clamps; 512 and 256 both are, so it
		// repeats.
		for (const Case& c : {Case{300, 200, GL_CLAMP_TO_EDGE}, Case{512, 256, GL_REPEAT}})
		{
			TextureEntityOpenGL target("rt");
			target.SetSurfaceType(TextureEntity::RenderTarget);
			// A render target has no file to take its size from, so the info must be set before
			// GetTexture() makes the surface.
			target.SetTextureInfo(TextureEntity::TextureInfo(c.w, c.h));
			GLTexture2D* gl = target.GetTexture();
			ASSERT_NE(nullptr, gl);
			EXPECT_TRUE(target.IsFlipY());
			EXPECT_EQ(c.w, target.GetWidth());
			EXPECT_EQ(c.h, target.GetHeight());
			EXPECT_EQ(c.wrap, Param(gl, GL_TEXTURE_WRAP_S)) << c.w;
			EXPECT_EQ(c.wrap, Param(gl, GL_TEXTURE_WRAP_T)) << c.w;
		}
	}

	TEST_F(TextureEntityOpenGLTest, AnimatedFramesFollowTheGlobalTime)
	{
		const char* colours[] = {"rgb(255,0,0)", "rgb(0,255,0)", "rgb(0,0,255)"};
		for (int i = 0; i < 3; ++i)
			Png("fire_fps2_a00" + std::to_string(i + 1) + ".png", 4, 4, colours[i]);
		// The asset is named after its last frame: _a003 gives three frames, _a001 to _a003, and
		// _fps2 gives the rate.
		const std::string name = (s_dir / "fire_fps2_a003.png").string();
		for (bool async : {false, true})
		{
			TextureEntityOpenGL texture(name);
			texture.addref();
			texture.SetLocalFileName(name.c_str());
			texture.SetSurfaceType(TextureEntity::TextureSequence);
			texture.SetAsyncLoad(async);
			globalTime = 1350; // 2 frames a second: frame 2
			GLTexture2D* gl = Loaded(texture);
			ASSERT_NE(nullptr, gl);
			// With the time in milliseconds, 1350 * 2 / 1000 is 2.7, cut down to 2. That is below
			// the three frames, so nothing wraps round, and the third file, the blue one, is
			// shown.
			EXPECT_EQ(2, texture.GetCurrentFrameNumber());
			EXPECT_EQ((std::array<int, 3>{0, 0, 255}), FirstTexel(gl));
			texture.SetTextureFPS(-2.f); // backwards: 3 - 1 - 2 = frame 0
			// Asked directly and not through Loaded(): the wait for frame 2 must already have
			// brought in frame 0 as well, or the asynchronous pass would get null here.
			EXPECT_EQ((std::array<int, 3>{255, 0, 0}), FirstTexel(texture.GetTexture()));
			EXPECT_EQ(4, texture.GetTextureInfo()->width);
		}
		// The time is global to the process, and later cases would otherwise start at 1350.
		globalTime = 0;
	}

	TEST_F(TextureEntityOpenGLTest, RecreatedRendererUploadsAgain)
	{
		TextureEntityOpenGL texture("Texture/again.png");
		texture.addref();
		texture.SetLocalFileName(Png("again.png", 8, 8, "rgb(1,2,3)").c_str());
		GLTexture2D* first = Loaded(texture);
		ASSERT_NE(nullptr, first);
		// Only the GL name is dropped: the texture object can still be read through the first
		// pointer on the next line. The asset counts as uninitialised, so its next use loads the
		// file again.
		texture.RendererRecreated();
		EXPECT_EQ(0u, first->getName()) << "the lost context's name is forgotten";
		EXPECT_FALSE(texture.IsInitialized());
		GLTexture2D* second = Loaded(texture);
		ASSERT_NE(nullptr, second);
		EXPECT_NE(0u, second->getName());
		EXPECT_EQ((std::array<int, 3>{1, 2, 3}), FirstTexel(second));

		// a whole new context: the old one's names mean nothing there
		texture.RendererRecreated();
		// The cached programs belong to the context deleted next, so they go before it.
		GLProgramCache::destroyInstance();
		delete s_gl;
		// Stored in the shared pointer, so later cases run on the new context and the suite's
		// tear-down deletes this one.
		s_gl = new KelmTest::OffscreenGL(32, 32);
		ASSERT_TRUE(s_gl->IsValid());
		GLTexture2D* third = Loaded(texture);
		ASSERT_NE(nullptr, third);
		EXPECT_NE(0u, third->getName());
		// A name other than 0 could still be a number left from the old context; glIsTexture asks
		// whether the current context knows it as a texture.
		EXPECT_EQ(GL_TRUE, glIsTexture(third->getName()));
		EXPECT_EQ((std::array<int, 3>{1, 2, 3}), FirstTexel(third));
	}

	// A texture read from its file at once, alone or as a frame of a sequence, is held by its
	// asset alone once the frame's pool has let go of it: releasing the asset frees it.
	TEST_F(TextureEntityOpenGLTest, ATextureReadAtOnceIsHeldByItsAssetAlone)
	{
		// A sequence of a single frame: _a001 gives a count of one, so this one file is all it
		// needs.
		Png("held_fps2_a001.png", 4, 4, "rgb(1,2,3)");
		const std::string single = Png("held.png", 4, 4, "rgb(1,2,3)");
		const std::string sequence = (s_dir / "held_fps2_a001.png").string();
		for (bool frames : {false, true})
		{
			SCOPED_TRACE(frames ? "a frame of a sequence" : "a single texture");
			const std::string& name = frames ? sequence : single;
			TextureEntityOpenGL texture(name);
			texture.addref();
			texture.SetLocalFileName(name.c_str());
			if (frames)
				texture.SetSurfaceType(TextureEntity::TextureSequence);
			texture.SetAsyncLoad(false);
			GLTexture2D* gl = Loaded(texture);
			ASSERT_NE(nullptr, gl);
			// The pool still counts the texture until it is cleared, so the count is only
			// meaningful after this line.
			CObjectAutoReleasePool::GetInstance()->clear();
			// Reading the count through gl is valid only because the asset's own reference keeps
			// the texture alive.
			EXPECT_EQ(1, gl->GetRefCount());
		}
		TextureEntity* made = TextureEntity::CreateTexture(single.c_str(), 0, 1);
		ASSERT_NE(nullptr, made);
		// The test's reference must be taken before the pool is cleared, since it is what keeps
		// the asset usable afterwards.
		made->addref();
		CObjectAutoReleasePool::GetInstance()->clear();
		ASSERT_NE(nullptr, made->GetTexture());
		EXPECT_EQ(1, made->GetTexture()->GetRefCount());
		// Gives back the reference taken above; made must not be used after this.
		made->Release();
	}

	TEST_F(TextureEntityOpenGLTest, TextureAssetsMadeFromAFileName)
	{
		const std::string file = Png("made.png", 6, 4, "rgb(40,50,60)");
		TextureEntity* made = TextureEntity::CreateTexture(file.c_str(), 0, 1);
		ASSERT_NE(nullptr, made);
		// The path serves as the key too, and the asset is initialised before anyone has called
		// GetTexture().
		EXPECT_EQ(file, made->GetKey());
		EXPECT_TRUE(made->IsInitialized());
		ASSERT_NE(nullptr, made->GetTexture());
		EXPECT_EQ(6, made->GetWidth());
		EXPECT_EQ((std::array<int, 3>{40, 50, 60}), FirstTexel(made->GetTexture()));

		const std::string none = (s_dir / "absent.png").string();
		// A missing file still gives an asset and not null, and it even counts as initialised.
		// Callers therefore have to look at GetTexture() or the state to notice the failure.
		TextureEntity* missing = TextureEntity::CreateTexture(none.c_str(), 0, 1);
		ASSERT_NE(nullptr, missing);
		EXPECT_TRUE(missing->IsInitialized());
		EXPECT_EQ(nullptr, missing->GetTexture());
		EXPECT_EQ(AssetEntity::ASSET_STATE_FAILED_TO_LOAD, missing->GetState());
		// Neither asset was given a reference of the test's own, so both pointers are used only
		// before this point.
		CObjectAutoReleasePool::GetInstance()->clear();
	}

	TEST_F(TextureEntityOpenGLTest, TexturedQuadDrawsTheTexelColour)
	{
		TextureEntityOpenGL texture("Texture/quad.png");
		texture.addref();
		texture.SetLocalFileName(Png("quad.png", 2, 2, "rgb(40,160,220)").c_str());
		GLTexture2D* gl = Loaded(texture);
		ASSERT_NE(nullptr, gl);

		GLProgram* program = GLProgram::createWithByteArrays(
			"attribute vec4 a_position; attribute vec2 a_texCoord; varying vec2 v_uv;\n"
			"void main() { gl_Position = a_position; v_uv = a_texCoord; }\n",
			"uniform sampler2D u_texture; varying vec2 v_uv;\n"
			"void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n");
		ASSERT_NE(nullptr, program);
		// the creator's reference: the pool holds one more until the frame ends
		ref_ptr<GLProgram> owner(program);
		program->Release();
		// The program must be current before the uniform is set, as glUniform calls act on the
		// program in use. The sampler's 0 is the same texture unit that bindN(0) fills.
		program->use();
		program->setUniformLocationWith1i(program->getUniformLocation("u_texture"), 0);
		gl->bindN(0);

		// Four corners in triangle strip order, bottom left, bottom right, top left, top right,
		// which cover the whole clip space. The uvs follow the same order.
		const float positions[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
		const float uvs[] = {0, 0, 1, 0, 0, 1, 1, 1};
		const GLint pos = program->getAttribLocation("a_position");
		const GLint uv = program->getAttribLocation("a_texCoord");
		// A location of -1 means that the linked program has no such attribute, and it must not
		// reach the calls below.
		ASSERT_GE(pos, 0);
		ASSERT_GE(uv, 0);
		// With no buffer bound, the pointers given below are addresses of the arrays in client
		// memory; with one bound, GL would take them as offsets into it.
		glBindBuffer(GL_ARRAY_BUFFER, 0);
		glEnableVertexAttribArray(pos);
		glEnableVertexAttribArray(uv);
		glVertexAttribPointer(pos, 4, GL_FLOAT, GL_FALSE, 0, positions);
		glVertexAttribPointer(uv, 2, GL_FLOAT, GL_FALSE, 0, uvs);
		glViewport(0, 0, 32, 32);
		// Cleared to black, so a quad that was not drawn would read as 0 and not as the texel
		// colour.
		glClearColor(0, 0, 0, 1);
		glClear(GL_COLOR_BUFFER_BIT);
		glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
		glDisableVertexAttribArray(pos);
		glDisableVertexAttribArray(uv);

		unsigned char pixel[4] = {};
		// Near the middle of the 32x32 surface, well inside the quad. The image has a single
		// colour, so filtering cannot change the result.
		glReadPixels(16, 16, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
		EXPECT_EQ(40, pixel[0]);
		EXPECT_EQ(160, pixel[1]);
		EXPECT_EQ(220, pixel[2]);
	}
} // namespace

namespace
{
	TEST_F(TextureEntityOpenGLTest, TexturesFromPixelBuffers)
	{
		// Enough for the largest case: 2x2 at four bytes per pixel takes all 16 bytes, at three it
		// takes the first 12 and at one the first 4.
		const unsigned char pixels[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
		struct Case { int bytesPerPixel; std::array<int, 3> first; bool made; };
		// With one byte per pixel the colour reads back as 0 and not as 10, so the byte does not
		// land in red, green or blue. Two bytes per pixel are refused with null.
		const Case cases[] = {
			{4, {10, 20, 30}, true},
			{3, {10, 20, 30}, true},
			{1, {0, 0, 0}, true},
			{2, {0, 0, 0}, false},
		};
		for (const Case& c : cases)
		{
			TextureEntityOpenGL* asset = TextureEntityOpenGL::CreateTexture(pixels, 2, 2, 2, c.bytesPerPixel);
			ASSERT_EQ(c.made, asset != nullptr) << c.bytesPerPixel;
			if (asset == nullptr)
				continue;
			EXPECT_TRUE(asset->IsInitialized());
			EXPECT_EQ(c.first, FirstTexel(asset->GetTexture())) << c.bytesPerPixel;
		}
		EXPECT_EQ(nullptr, TextureEntityOpenGL::CreateTexture(nullptr, 2, 2, 2, 4));
	}

	TEST_F(TextureEntityOpenGLTest, FramePointerTakesOnlyRegisteredFramesOfItsSize)
	{
		// The vector is a temporary that dies at the end of this statement, so the pixels must
		// have been taken over when CreateTexture returns.
		TextureEntityOpenGL* asset = TextureEntityOpenGL::CreateTexture(std::vector<unsigned char>(2 * 2 * 4, 0).data(), 2, 2, 2, 4);
		ASSERT_NE(nullptr, asset);
		// rows bottom-up: with "IsRGBA" the second row is uploaded first
		uint32_t frame[4] = {0xff0000ffu, 0xff0000ffu, 0xff00ff00u, 0xff00ff00u};
		uint32_t small[1] = {0};
		const int handle = TextureEntity::RegisterFrameBuffer(frame, 2, 2);
		const int wrongSize = TextureEntity::RegisterFrameBuffer(small, 1, 1);
		KelmTest::LogSince log;
		// A handle that was not registered, a registered 1x1 frame for a 2x2 texture, and 0 are
		// all refused with a warning that names the handle.
		for (int refused : {handle + 1000, wrongSize, 0})
		{
			asset->SetTextureFramePointer(refused);
			EXPECT_TRUE(log.Contains("warning: TextureFramePointer " + std::to_string(refused))) << refused;
		}
		// The refused handles left the zeros from the creation in place.
		EXPECT_EQ((std::array<int, 3>{0, 0, 0}), FirstTexel(asset->GetTexture()));
		asset->SetIsRGBA(true);
		asset->SetTextureFramePointer(handle);
		// In little-endian memory 0xff00ff00 is the bytes 0, 255, 0, 255, which is green. It fills
		// the second row of the frame, so finding it in the first texel shows that the rows were
		// turned over.
		EXPECT_EQ((std::array<int, 3>{0, 255, 0}), FirstTexel(asset->GetTexture()));
		// The registered frames are local arrays, so their handles must go before the arrays do.
		TextureEntity::UnregisterFrameBuffer(handle);
		TextureEntity::UnregisterFrameBuffer(wrongSize);
	}

	// Flat fills of the painter and the GUI multiply their colour by the default texture: without
	// its file, read at once or by the loader, it still is white.
	TEST_F(TextureEntityOpenGLTest, TheDefaultTextureIsWhiteWithoutItsFile)
	{
		ASSERT_FALSE(CKelmFile::DoesFileExist(TextureEntity::DEFAULT_STATIC_TEXTURE)) << "the test needs the file absent";
		for (const bool async : {false, true})
		{
			auto* world = new CKelmWorldAsset();
			world->addref();
			world->SetAsyncLoading(async);
			TextureEntity* white = world->GetDefaultTexture(0);
			ASSERT_NE(nullptr, white) << async;
			// On the asynchronous pass the attempt to read the file has to end first, so that the
			// checks below see the result of the failed read.
			CAsyncLoader::GetSingleton().WaitForAllItems();
			EXPECT_EQ(white, world->GetDefaultTexture(0)) << async;
			GLTexture2D* gl = white->GetTexture();
			ASSERT_NE(nullptr, gl) << async;
			EXPECT_EQ((std::array<int, 3>{255, 255, 255}), FirstTexel(gl)) << async;
			// The state is normal, unlike that of other textures whose file is missing, which
			// report a failed load.
			EXPECT_EQ(AssetEntity::ASSET_STATE_NORMAL, white->GetState()) << async;
			world->Release();
			CAsyncLoader::GetSingleton().Start(2); // the world's clean-up stopped it
		}
	}

	TEST_F(TextureEntityOpenGLTest, RefreshRetriesAFailedLoad)
	{
		const std::string file = (s_dir / "late.png").string();
		TextureEntityOpenGL texture("Texture/late.png");
		texture.SetLocalFileName(file.c_str());
		texture.SetAsyncLoad(false);
		// The file does not exist yet, so this attempt fails; it is written only just before
		// Refresh().
		EXPECT_EQ(nullptr, texture.GetTexture());
		texture.SetValid(false);
		EXPECT_FALSE(texture.IsPending()) << "a failed load is not pending";
		Png("late.png", 4, 4, "rgb(9,8,7)");
		// Refresh() has to clear both the failed state and the invalid mark, or the new file would
		// not be tried.
		texture.Refresh();
		EXPECT_TRUE(texture.IsValid());
		EXPECT_EQ(0, texture.GetState());
		EXPECT_TRUE(texture.IsInitialized()) << "not lazy: device objects made at once";
		ASSERT_NE(nullptr, texture.GetTexture());
		EXPECT_EQ((std::array<int, 3>{9, 8, 7}), FirstTexel(texture.GetTexture()));

		// Back to an empty asset: the failure state stays clear, the surface type is static again,
		// and the info is the shared Empty object itself, compared by address.
		texture.MakeInvalid();
		EXPECT_FALSE(texture.IsInitialized());
		EXPECT_EQ(0, texture.GetState());
		EXPECT_EQ(TextureEntity::StaticTexture, texture.GetSurfaceType());
		EXPECT_EQ(&TextureEntity::TextureInfo::Empty, texture.GetTextureInfo());
	}

	// A PNG listed in the asset manifest and not in the cache: the first load
	// waits for it (no error line), the file is downloaded and verified, the
	// texture loads itself again from the cache and uploads.
	TEST_F(TextureEntityOpenGLTest, ManifestTexturesWaitForTheirDownload)
	{
		const fs::path served = s_dir / "served";
		fs::create_directories(served);
		const std::string png = Png("served/remote.png", 4, 4, "rgb(10,20,30)");
		// Read in binary, because the hash and the size in the manifest entry must match the
		// served bytes exactly.
		std::ifstream in(png, std::ios::binary);
		const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		MD5 md5;
		md5.feed(bytes);
		md5.finalize();
		// Set before the peer is started, so that the server has the folder from the beginning.
		setenv("KELM_FILES_DIR", served.c_str(), 1);
		KelmAssetTests::UrlTestPeer peer(KelmAssetTests::UrlServerScript());
		ASSERT_GT(peer.Port(), 0);
		// The path is global to the process; it is kept here and put back at the end of the test.
		const std::string oldWritable = CKelmFile::GetWritablePath();
		CKelmFile::SetWritablePath(s_dir.string() + "/");
		AssetEntity::SetAssetServerUrl((peer.Base() + "/files/").c_str());
		CAssetManifest& manifest = CAssetManifest::GetSingleton();
		manifest.PrepareCacheFolders();
		// An entry is the name, the MD5 in hex and the size in bytes, joined by commas. The name
		// equals the texture's key below, which is given no local file name.
		manifest.AddEntry(("remote.png," + md5.hex(true) + "," + std::to_string(bytes.size())).c_str());

		KelmTest::LogSince log;
		TextureEntityOpenGL texture("remote.png");
		texture.addref();
		EXPECT_EQ(nullptr, texture.GetTexture());
		GLTexture2D* gl = nullptr;
		const auto start = std::chrono::steady_clock::now();
		// One wait is not enough: the loader can run empty while the download is still on its way,
		// and the texture queues its second load only after that. So it drains and asks again
		// every 10 milliseconds, for 20 seconds at most.
		while (gl == nullptr && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
		{
			CAsyncLoader::GetSingleton().WaitForAllItems();
			gl = texture.GetTexture();
			if (gl == nullptr)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		ASSERT_NE(nullptr, gl);
		EXPECT_EQ((std::array<int, 3>{10, 20, 30}), FirstTexel(gl));
		EXPECT_EQ(0, texture.GetState());
		EXPECT_TRUE(texture.IsValid());
		EXPECT_FALSE(log.Contains("FileIO Error")) << log.Text();
		// The cache folder is the first hex digit of the hash, and the file name is the hash
		// followed directly by the size: a hash starting with a3 and 95 bytes give folder a and a
		// name from a3 to 95.
		EXPECT_TRUE(fs::exists(s_dir / "temp/cache" / md5.hex(true).substr(0, 1) / (md5.hex(true) + std::to_string(bytes.size()))));

		// a file that is neither listed nor on disk fails the texture: state 7
		TextureEntityOpenGL missing("Texture/nowhere.png");
		missing.addref();
		EXPECT_EQ(nullptr, Loaded(missing));
		EXPECT_EQ(7, missing.GetState());

		// Manifest, server address, writable path and environment all outlive the test, so they
		// are put back for the cases that follow.
		manifest.CleanUp();
		AssetEntity::SetAssetServerUrl("");
		CKelmFile::SetWritablePath(oldWritable);
		unsetenv("KELM_FILES_DIR");
	}
} // namespace
