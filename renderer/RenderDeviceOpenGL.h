#pragma once

#include "app/IRenderDevice.h"

#include <cstdint>

namespace KelmEngine
{
	/** Maps a Direct3D 9 blend factor (2..11) to its GL factor; anything else is zero. */
	uint32_t ToGLBlendValue(uint32_t value);

	/** The render device over OpenGL (compatibility profile, client-memory
	* arrays, 16-bit indices). Caches blending, the bound vertex and index
	* buffers and the current vertex declaration so repeated calls send nothing,
	* and keeps a stack of render-target sizes so top-left coordinates follow
	* the target drawn to. Every GL call goes through GLApi(). Present is left
	* to the platform's subclass. Main thread only. */
	class RenderDeviceOpenGL : public IRenderDevice
	{
	public:
		RenderDeviceOpenGL();
		/** Clears the GL layer's state cache; deletes no GL object. */
		~RenderDeviceOpenGL() override;

		uint32_t GetRenderState(const ERenderState& state) override { return 0; }
		bool SetRenderState(ERenderState state, uint32_t value) override;
		bool SetClipPlane(uint32_t index, const float* plane) override { return true; }
		bool ReadPixels(int x, int y, int width, int height, void* data, uint32_t format = 0, uint32_t type = 0) override;
		int GetMaxSimultaneousTextures() override { return 4; }
		bool SetTexture(uint32_t stage, GLTexture2D* texture) override;
		bool DrawPrimitive(EPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) override;
		bool DrawIndexedPrimitive(EPrimitiveType type, int baseVertexIndex, uint32_t minVertexIndex, uint32_t numVertices,
		                          uint32_t startIndex, uint32_t primitiveCount) override;
		bool DrawPrimitiveUP(EPrimitiveType type, uint32_t primitiveCount, const void* vertexData, uint32_t vertexStride) override;
		bool DrawIndexedPrimitiveUP(EPrimitiveType type, uint32_t minVertexIndex, uint32_t numVertices, uint32_t primitiveCount,
		                            const void* indexData, uint32_t indexFormat, const void* vertexData, uint32_t vertexStride) override;
		bool SetTransform(ETransformsStateType type, KELMMATRIX* matrix) override { return true; }
		bool SetFVF(uint32_t fvf) override { return true; }
		void SetCursorPosition(int x, int y, uint32_t flags) override {}
		bool SetSamplerState(uint32_t stage, ESamplerStateType type, uint32_t value) override;
		bool GetSamplerState(uint32_t stage, ESamplerStateType type, uint32_t* value) override;
		bool SetVertexDeclaration(CVertexDeclaration* decl) override;
		bool CreateVertexDeclaration(VertexElement* elements, CVertexDeclaration** out) override;
		bool SetIndices(uint32_t indexBufferName) override;
		bool SetStreamSource(uint32_t streamNumber, uint32_t vertexBufferName, uint32_t offsetInBytes, uint32_t stride) override;
		/** Where GL has separate attribute formats (4.3), the first call of a run gives
		* the current declaration's attributes formats read through binding point 0 and
		* each later buffer is one glBindVertexBuffer; elsewhere SetStreamSource. Any
		* other call that sets attributes or the array buffer first leaves the run with
		* the state SetStreamSource(0, last buffer) would have left. */
		bool SetStreamSourceOfLayout(uint32_t vertexBufferName) override;
		KelmViewport GetViewport() override { return m_viewport; }
		bool SetViewport(const KelmViewport& viewport) override;
		bool SetClearColor(const Color4f& color) override;
		bool SetClearDepth(float depth) override;
		bool SetClearStencil(int stencil) override;
		bool Clear(bool target, bool zBuffer, bool stencil) override;
		bool SetScissorRect(tagRECT* rect) override;
		bool GetScissorRect(tagRECT* rect) override { return true; }
		/** Takes the render window's size as the target size and empties the
		* render-target size stack. Until EndScene, depth test, depth writes, depth
		* function and face culling are cached: within a frame only the engine draws,
		* so a state set again with its value sends nothing. The first setting of each
		* in a frame always reaches GL. */
		bool BeginScene() override;
		/** Stops caching the frame's depth and culling states. */
		bool EndScene() override;
		bool Flush() override;

		/** Pushes the current target size and makes (width, height) current. */
		void BeginRenderTarget(int width, int height);
		/** Pops the size pushed last; nothing on an empty stack. */
		void EndRenderTarget();
		void SetTargetSize(int width, int height);
		int GetTargetWidth() const { return m_targetWidth; }
		int GetTargetHeight() const { return m_targetHeight; }
		/** Stencil bits of the drawable, asked of GL once per process. */
		int GetStencilBits();
		/** Sends blend factors changed since the last draw; every draw runs it first. */
		void ApplyBlendingModeChange();

		/** Buffers bind and delete GL buffers behind this cache (uploads,
		* releases): afterwards the device's cached name for that target (array
		* buffer when isIndex is false) no longer says what GL has bound, so the
		* live device forgets it and its next bind goes to GL. */
		static void ForgetBufferBinding(bool isIndex);

		/** Whether the context has separate attribute formats and buffer bindings
		* (GL 4.3), asked of GL once per device. */
		bool HasVertexAttribBinding();

	private:
		bool DrawArrays(EPrimitiveType type, uint32_t start, uint32_t primitiveCount);
		/** Ends a run of SetStreamSourceOfLayout: the array buffer bound to the run's
		* last buffer and the declaration's attributes pointed into it. */
		void LeaveLayoutRun();
		void ForgetFrameStates();
		/** Whether a frame state must be sent: always outside a frame, else when it
		* differs from the value recorded (which it then records). */
		template <class T> bool FrameStateChanges(T& slot, T value);

		bool m_separateBlendDirty = true;
		bool m_blendDirty = true;
		bool m_alphaBlending = false;
		bool m_separateAlphaBlending = false;
		uint32_t m_srcBlend = BLEND_SRCALPHA;
		uint32_t m_destBlend = BLEND_INVSRCALPHA;
		uint32_t m_srcBlendAlpha = BLEND_SRCALPHA;
		uint32_t m_destBlendAlpha = BLEND_INVSRCALPHA;
		int32_t m_stencilRef = 0;
		uint32_t m_samplerStates[8][8] = {};
		CVertexDeclaration* m_currentDecl = nullptr;
		uint32_t m_boundVertexBuffer = 0xFFFFFFFF;
		uint32_t m_boundIndexBuffer = 0xFFFFFFFF;
		/** In a run of SetStreamSourceOfLayout: the buffer on binding point 0 (0xFFFFFFFF
		* for none known). */
		bool m_layoutRun = false;
		/** The frame's depth and culling states as last sent (-1 or 0: not known);
		* kept only between BeginScene and EndScene. */
		bool m_frameStates = false;
		int8_t m_depthTest = -1;
		int8_t m_depthWrite = -1;
		int8_t m_cullFace = -1;
		uint32_t m_frontFace = 0;
		uint32_t m_depthFunc = 0;
		uint32_t m_layoutBuffer = 0xFFFFFFFF;
		int m_vertexAttribBinding = -1;
		int32_t m_targetWidth = 0;
		int32_t m_targetHeight = 0;
		KelmViewport m_viewport{0, 0, 0, 0, 0.f, 1.f};
	};
}
