#pragma once
// One offscreen context for the font tests that make glyph atlases, and the
// end-of-frame release of what fonts put into the auto-release pool.
#include "OpenGLWrapper/GLProgramCache.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "core/RefCounted.h"
#include "LogSince.h"
#include "OffscreenGL.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

namespace KelmTest
{
	class FontGLTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { s_gl = new OffscreenGL(); }
		static void TearDownTestSuite()
		{
			KelmEngine::CObjectAutoReleasePool::DestoryInstance();
			KelmEngine::GLProgramCache::destroyInstance();
			delete s_gl;
			s_gl = nullptr;
		}
		void SetUp() override { ASSERT_TRUE(s_gl->IsValid()); }
		void TearDown() override { EndFrame(); }
		/** What the frame loop does at the end of a frame: drain the pool. */
		static void EndFrame() { KelmEngine::CObjectAutoReleasePool::GetInstance()->clear(); }

		/** Level 0 of a texture read back with the given format (GL_ALPHA, GL_LUMINANCE_ALPHA). */
		static std::vector<unsigned char> ReadBack(KelmEngine::GLTexture2D* texture, GLenum format, int bytesPerPixel)
		{
			std::vector<unsigned char> pixels((size_t)texture->getPixelsWide() * texture->getPixelsHigh() * bytesPerPixel);
			texture->bind();
			glPixelStorei(GL_PACK_ALIGNMENT, 1);
			glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, pixels.data());
			return pixels;
		}

		LogSince m_log;

	private:
		static OffscreenGL* s_gl;
	};
	inline OffscreenGL* FontGLTest::s_gl = nullptr;
}
