#pragma once

#include <cstdint>

namespace KelmEngine
{
	/** Every texture bind, program switch and attribute array switch of the GL
	* resource layer goes through here. The active texture unit and the enabled
	* vertex attribute arrays are cached so redundant driver calls are skipped;
	* code that changes either behind this module's back, or replaces the
	* context, calls ClearCache. Main thread (the context's owner) only. */
	namespace GL
	{
		void bindTexture2D(uint32_t textureId);
		void bindTexture2DN(uint32_t textureUnit, uint32_t textureId);
		/** Enables the arrays whose bits 0-15 are set, disables the others that were on. */
		void enableVertexAttribs(uint32_t flags);
		void useProgram(uint32_t program);
		void deleteProgram(uint32_t program);
		void deleteTexture(uint32_t textureId);
		/** Vertex array objects are not used; kept so callers have one place to bind. */
		void bindVAO(uint32_t vaoId);
		/** Forgets the cached unit and arrays. */
		void ClearCache();
	}
}
