#pragma once

#include <cstdint>

namespace KelmEngine
{
	/** The engine's buffer handle for geometry: a GL vertex buffer, a GL index
	* buffer, or a block of main memory standing in for one (filled off the main
	* thread and uploaded later with UploadMemoryBuffer). Copying copies the
	* handle. The destructor frees nothing: owners call ReleaseBuffer. GL buffers
	* are made, locked and released on the main thread; a memory buffer may be
	* created and filled on any one thread at a time. */
	class KelmVertexBuffer
	{
	public:
		enum BufferType : uint32_t
		{
			VertexBuffer = 0,
			IndexBuffer = 1,
			MemoryBuffer = 2,
		};

		/** Releases what it held, then names a new GL vertex buffer of size bytes;
		* its storage comes with the first Unlock or UploadMemoryBuffer. */
		bool CreateBuffer(uint32_t size, uint32_t fvf = 0, uint32_t usage = 0, uint32_t pool = 0);
		bool CreateIndexBuffer(uint32_t size, uint32_t format = 0, uint32_t usage = 0);
		/** Releases what it held, then allocates size bytes of main memory. */
		bool CreateMemoryBuffer(uint32_t size, uint32_t = 0, uint32_t = 0);
		/** Deletes the GL buffer (or frees the memory block); the type stays. */
		void ReleaseBuffer();

		/** A GL buffer: a fresh staging block of the whole buffer in *out, true.
		* A memory buffer: its block in *out, false. Otherwise false, *out kept. */
		bool Lock(void** out, uint32_t offset = 0, uint32_t size = 0, uint32_t flags = 0);
		/** Uploads the staging block as the buffer's whole contents and frees it. */
		void Unlock();
		/** Uploads length bytes of data into the GL buffer (length <= 0: the buffer
		* size, read from data, which must hold that many). Nothing for a memory
		* buffer. */
		void UploadMemoryBuffer(const char* data, int length = 0);

		bool IsValid() const;
		uint32_t GetDevicePointer() const { return m_name; }
		uint32_t GetDevicePointerAsIndexBuffer() const { return m_name; }
		char* GetMemoryPointer() const { return m_memory; }
		uint32_t GetBufferSize() const { return m_size; }
		BufferType GetBufferType() const { return m_type; }
		/** The GL context was recreated: forget the name (delete nothing), free the memory. */
		void RendererRecreated();

	protected:
		/** The release step shared by the create operations and ReleaseBuffer. */
		void ReleaseStep();
		void Upload(const void* data, uint32_t length);

		uint32_t m_name = 0;
		uint32_t m_size = 0;
		char* m_memory = nullptr;
		BufferType m_type = VertexBuffer;
	};

	/** A handle made as an index buffer by CreateBuffer. */
	class KelmIndexBuffer : public KelmVertexBuffer
	{
	public:
		bool CreateBuffer(uint32_t size, uint32_t format = 0, uint32_t usage = 0, uint32_t pool = 0) { return CreateIndexBuffer(size, format, usage); }
	};

	/** A handle made as a block of main memory by CreateBuffer. */
	class KelmMemoryBuffer : public KelmVertexBuffer
	{
	public:
		bool CreateBuffer(uint32_t size, uint32_t fvf = 0, uint32_t usage = 0, uint32_t pool = 0) { return CreateMemoryBuffer(size); }
		char* GetDevicePointer() const { return m_memory; }
	};
}
