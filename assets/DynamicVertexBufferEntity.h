#pragma once

#include "assets/AssetEntity.h"

#include <cstdint>
#include <vector>

namespace KelmEngine
{
	/** The shared streaming vertex buffers, one per kind of per-frame geometry.
	* The underlying type is fixed: callers may pass any int, which is refused. */
	enum DynamicVBAssetType : int
	{
		DVB_XYZ_TEX1_NORM_DIF = 0,
		DVB_XYZ_TEX1_NORM = 1,
		DVB_XYZ_TEX1_DIF = 2,
		DVB_XYZ_NORM_DIF = 3,
		DVB_MATRIX = 4,
		DVB_COUNT = 5,
	};

	/** A block of client memory of a fixed number of vertices of one size,
	* handed out in consecutive runs that wrap to the start at the end. There is
	* no GL buffer object: the device draws straight from the run each lock
	* returns, before the next lock. Main thread only. */
	class DynamicVertexBufferEntityOpenGL : public AssetEntity
	{
	public:
		DynamicVertexBufferEntityOpenGL(DynamicVBAssetType kind = DVB_XYZ_TEX1_NORM_DIF, uint32_t vertexSize = 36, uint32_t capacity = 24000);

		int GetAssetType() override { return base; }
		/** Sizes the zeroed memory and marks the buffer ready; nothing when ready. */
		int RestoreDeviceObjects() override;
		/** Marks the buffer not ready and empties its memory (the run position stays). */
		int InvalidateDeviceObjects() override;
		virtual bool IsMemoryBuffer() { return true; }

		using AssetEntity::Lock;
		/** Reserves a run of up to nSize vertices; answers how many were granted. */
		uint32_t Lock(uint32_t nSize, void** pVertices);
		void Unlock() {}
		/** Always 0: the stream source is client memory. */
		uint32_t GetBuffer() const { return 0; }
		void* GetBaseVertexPointer() { return m_memory.data() + (size_t)m_vertexSize * m_baseVertex; }
		uint32_t GetBaseVertex() const { return m_baseVertex; }
		uint32_t GetNextVertex() const { return m_nextVertex; }
		uint32_t GetCapacity() const { return m_capacity; }
		uint32_t GetVertexSize() const { return m_vertexSize; }
		DynamicVBAssetType GetKind() const { return m_kind; }

	private:
		std::vector<uint8_t> m_memory;
		DynamicVBAssetType m_kind;
		uint32_t m_baseVertex = 0;
		uint32_t m_nextVertex = 0;
		uint32_t m_capacity;
		uint32_t m_vertexSize;
	};

	/** Owns the five streaming buffers, in kind order. */
	class DynamicVertexBufferManager
	{
	public:
		DynamicVertexBufferManager();
		virtual ~DynamicVertexBufferManager() = default;

		virtual int RestoreDeviceObjects();
		virtual int InvalidateDeviceObjects();
		/** The buffer of that kind; null for a kind outside 0 to 4. */
		DynamicVertexBufferEntityOpenGL* GetDynamicBuffer(DynamicVBAssetType kind);

	private:
		DynamicVertexBufferEntityOpenGL m_buffers[DVB_COUNT];
	};
}
