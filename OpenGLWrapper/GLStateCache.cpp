/*
 * Mirrors the driver's active texture unit and enabled vertex arrays in two file-level variables.
 * Texture binds select their unit through the mirror but always reach the driver, as do program
 * switches and deletions.
 */
#include "OpenGLWrapper/GLStateCache.h"

#include <epoxy/gl.h>

namespace KelmEngine
{
	namespace GL
	{
		namespace
		{
			int32_t s_cachedActiveTextureUnit = -1;
			uint32_t s_cachedVertexAttribMask = 0;

			void activeTexture(GLenum unit)
			{
				if (s_cachedActiveTextureUnit != (int32_t)unit)
				{
					s_cachedActiveTextureUnit = (int32_t)unit;
					glActiveTexture(unit);
				}
			}
		}

		void bindTexture2D(uint32_t textureId)
		{
			bindTexture2DN(0, textureId);
		}

		void bindTexture2DN(uint32_t textureUnit, uint32_t textureId)
		{
			activeTexture(GL_TEXTURE0 + textureUnit);
			glBindTexture(GL_TEXTURE_2D, textureId);
		}

		void enableVertexAttribs(uint32_t flags)
		{
			// With arrays 0 and 1 on, flags 6 (bits 1 and 2) disables 0, enables 2 and leaves 1
			// alone.
			for (uint32_t i = 0; i < 16; ++i)
			{
				const uint32_t bit = 1u << i;
				if ((flags & bit) == (s_cachedVertexAttribMask & bit))
					continue;
				if (flags & bit)
					glEnableVertexAttribArray(i);
				else
					glDisableVertexAttribArray(i);
			}
			s_cachedVertexAttribMask = flags;
		}

		void useProgram(uint32_t program)
		{
			glUseProgram(program);
		}

		void deleteProgram(uint32_t program)
		{
			glDeleteProgram(program);
		}

		void deleteTexture(uint32_t textureId)
		{
			glDeleteTextures(1, &textureId);
		}

		void bindVAO(uint32_t vaoId) {}

		void ClearCache()
		{
			// Zero matches a new context, where every array starts disabled; -1 equals no unit, so
			// the next bind selects one again.
			s_cachedVertexAttribMask = 0;
			s_cachedActiveTextureUnit = -1;
		}
	}
}
