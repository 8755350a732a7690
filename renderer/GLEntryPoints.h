#pragma once

#include <cstdint>

namespace KelmEngine
{
	/** The GL entry points the render device, vertex declarations and buffers
	* call, as one process-wide table. Every entry starts out calling libepoxy;
	* tests swap entries for counting wrappers (and put the old ones back), so the
	* state caches can be checked call by call. GL's own types are spelt out so
	* this header stays free of GL headers. Main thread only. */
	struct GLEntryPoints
	{
		void (*Enable)(uint32_t cap);
		void (*Disable)(uint32_t cap);
		void (*BlendFunc)(uint32_t src, uint32_t dst);
		void (*BlendFuncSeparate)(uint32_t srcRGB, uint32_t dstRGB, uint32_t srcAlpha, uint32_t dstAlpha);
		void (*DepthMask)(uint8_t flag);
		void (*DepthFunc)(uint32_t func);
		void (*CullFace)(uint32_t mode);
		void (*FrontFace)(uint32_t mode);
		void (*StencilOp)(uint32_t fail, uint32_t zfail, uint32_t zpass);
		void (*StencilFunc)(uint32_t func, int32_t ref, uint32_t mask);
		void (*StencilMask)(uint32_t mask);
		void (*ColorMask)(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
		void (*Viewport)(int32_t x, int32_t y, int32_t width, int32_t height);
		void (*Scissor)(int32_t x, int32_t y, int32_t width, int32_t height);
		void (*ClearColor)(float r, float g, float b, float a);
		void (*ClearDepth)(double depth);
		void (*ClearStencil)(int32_t s);
		void (*Clear)(uint32_t mask);
		void (*ReadPixels)(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type, void* data);
		void (*BindBuffer)(uint32_t target, uint32_t buffer);
		void (*GenBuffers)(int32_t n, uint32_t* buffers);
		void (*DeleteBuffers)(int32_t n, const uint32_t* buffers);
		uint8_t (*IsBuffer)(uint32_t buffer);
		void (*BufferData)(uint32_t target, intptr_t size, const void* data, uint32_t usage);
		void (*BindVertexArray)(uint32_t array);
		void (*VertexAttribPointer)(uint32_t index, int32_t size, uint32_t type, uint8_t normalized, int32_t stride, const void* pointer);
		/** Separate attribute formats and buffer bindings (GL 4.3). */
		void (*VertexAttribFormat)(uint32_t index, int32_t size, uint32_t type, uint8_t normalized, uint32_t relativeOffset);
		void (*VertexAttribBinding)(uint32_t index, uint32_t binding);
		void (*BindVertexBuffer)(uint32_t binding, uint32_t buffer, intptr_t offset, int32_t stride);
		void (*DrawArrays)(uint32_t mode, int32_t first, int32_t count);
		void (*DrawElements)(uint32_t mode, int32_t count, uint32_t type, const void* indices);
		void (*Finish)();
		void (*Flush)();
		uint32_t (*GetError)();
		void (*GetIntegerv)(uint32_t pname, int32_t* data);
	};

	/** The table every GL call of the renderer goes through. */
	GLEntryPoints& GLApi();
	/** A table whose entries call libepoxy, for putting entries back. */
	const GLEntryPoints& GLApiDefaults();
}
