#include "assets/DynamicVertexBufferEntity.h"

namespace KelmEngine
{
	DynamicVertexBufferEntityOpenGL::DynamicVertexBufferEntityOpenGL(DynamicVBAssetType kind, uint32_t vertexSize, uint32_t capacity)
		: m_kind(kind), m_capacity(capacity), m_vertexSize(vertexSize)
	{
	}

	int DynamicVertexBufferEntityOpenGL::RestoreDeviceObjects()
	{
		if (m_bIsInitialized)
			return 0;
		m_memory.assign((size_t)m_capacity * m_vertexSize, 0);
		m_bIsInitialized = true;
		return 0;
	}

	int DynamicVertexBufferEntityOpenGL::InvalidateDeviceObjects()
	{
		m_bIsInitialized = false;
		m_memory.clear(); // keeps the allocation for the next restore
		return 0;
	}

	uint32_t DynamicVertexBufferEntityOpenGL::Lock(uint32_t nSize, void** pVertices)
	{
		if (!m_bIsInitialized || m_memory.empty())
		{
			m_bIsInitialized = false;
			RestoreDeviceObjects();
		}
		const uint32_t room = m_capacity - m_nextVertex;
		uint32_t start, granted;
		if (room >= nSize)
		{
			start = m_nextVertex;
			granted = nSize;
		}
		else
		{
			start = 0;
			granted = nSize < m_capacity ? nSize : m_capacity;
		}
		m_baseVertex = start;
		m_nextVertex = start + granted;
		if (pVertices)
			*pVertices = GetBaseVertexPointer();
		return granted;
	}

	DynamicVertexBufferManager::DynamicVertexBufferManager()
		: m_buffers{{DVB_XYZ_TEX1_NORM_DIF, 36, 24000}, {DVB_XYZ_TEX1_NORM, 32, 30600}, {DVB_XYZ_TEX1_DIF, 24, 24000},
			{DVB_XYZ_NORM_DIF, 28, 24000}, {DVB_MATRIX, 48, 4200}}
	{
		// The manager owns the buffers by value and holds one count on each, so
		// a holder's addref/Release pair never brings one to zero.
		for (auto& buffer : m_buffers)
			buffer.addref();
	}

	int DynamicVertexBufferManager::RestoreDeviceObjects()
	{
		for (auto& buffer : m_buffers)
			buffer.RestoreDeviceObjects();
		return 0;
	}

	int DynamicVertexBufferManager::InvalidateDeviceObjects()
	{
		for (auto& buffer : m_buffers)
			buffer.InvalidateDeviceObjects();
		return 0;
	}

	DynamicVertexBufferEntityOpenGL* DynamicVertexBufferManager::GetDynamicBuffer(DynamicVBAssetType kind)
	{
		if ((int)kind < 0 || kind >= DVB_COUNT)
			return nullptr;
		return &m_buffers[kind];
	}
}
