/*
 * Manages one block of vertex or index data as a GL buffer, or as plain heap memory for the memory
 * type. Creating a GL buffer only reserves a name; its storage comes with the first upload.
 * Writers either fill the scratch block from Lock and call Unlock, or pass their data straight to
 * UploadMemoryBuffer.
 */
#include "renderer/VertexBuffer.h"

#include "renderer/GLEntryPoints.h"
#include "renderer/RenderDeviceOpenGL.h"

#include <epoxy/gl.h>

namespace KelmEngine
{
	void KelmVertexBuffer::ReleaseStep()
	{
		if (m_name != 0)
		{
			delete[] m_memory;
			m_memory = nullptr;
			const GLEntryPoints& gl = GLApi();
			if (gl.IsBuffer(m_name))
			{
				gl.DeleteBuffers(1, &m_name);
				// GL unbinds a deleted buffer; a cached binding of its name is stale.
				RenderDeviceOpenGL::ForgetBufferBinding(m_type == IndexBuffer);
			}
			m_name = 0;
		}
		else if (m_type == MemoryBuffer)
		{
			delete[] m_memory;
			m_memory = nullptr;
		}
	}

	bool KelmVertexBuffer::CreateBuffer(uint32_t size, uint32_t, uint32_t, uint32_t)
	{
		// Has to precede the type change, because ReleaseStep uses the old type to decide what to
		// free.
		ReleaseStep();
		m_type = VertexBuffer;
		m_size = size;
		GLApi().GenBuffers(1, &m_name);
		return true;
	}

	bool KelmVertexBuffer::CreateIndexBuffer(uint32_t size, uint32_t, uint32_t)
	{
		ReleaseStep();
		m_type = IndexBuffer;
		m_size = size;
		GLApi().GenBuffers(1, &m_name);
		return true;
	}

	bool KelmVertexBuffer::CreateMemoryBuffer(uint32_t size, uint32_t, uint32_t)
	{
		ReleaseStep();
		m_type = MemoryBuffer;
		m_size = size;
		if (size != 0)
			m_memory = new char[size];
		return true;
	}

	void KelmVertexBuffer::ReleaseBuffer() { ReleaseStep(); }

	bool KelmVertexBuffer::Lock(void** out, uint32_t, uint32_t, uint32_t)
	{
		if (m_type == MemoryBuffer)
		{
			if (out)
				*out = m_memory;
			return false;
		}
		if (m_name == 0 || m_size == 0 || out == nullptr)
			return false;
		// The scratch block is uninitialised and does not hold the buffer's present contents.
		// Unlock uploads all m_size bytes, so the caller must write the whole block.
		delete[] m_memory;
		m_memory = new char[m_size];
		*out = m_memory;
		return true;
	}

	void KelmVertexBuffer::Upload(const void* data, uint32_t length)
	{
		const uint32_t target = m_type == IndexBuffer ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER;
		const GLEntryPoints& gl = GLApi();
		gl.BindBuffer(target, m_name);
		gl.BufferData(target, intptr_t(length), data, GL_STATIC_DRAW);
		gl.BindBuffer(target, 0);
		// This bound the target behind the device's cache.
		RenderDeviceOpenGL::ForgetBufferBinding(m_type == IndexBuffer);
	}

	void KelmVertexBuffer::Unlock()
	{
		if (m_type == MemoryBuffer || m_memory == nullptr)
			return;
		Upload(m_memory, m_size);
		delete[] m_memory;
		m_memory = nullptr;
	}

	void KelmVertexBuffer::UploadMemoryBuffer(const char* data, int length)
	{
		if (m_type == MemoryBuffer || m_name == 0 || data == nullptr)
			return;
		// A length of zero or less means m_size, so data must then hold that many bytes.
		Upload(data, length <= 0 ? m_size : uint32_t(length));
	}

	bool KelmVertexBuffer::IsValid() const { return m_name != 0 || (m_type == MemoryBuffer && m_memory != nullptr); }

	void KelmVertexBuffer::RendererRecreated()
	{
		// The name is dropped without a GL delete, since in a new context the same number could
		// belong to another object.
		m_name = 0;
		delete[] m_memory;
		m_memory = nullptr;
	}
}
