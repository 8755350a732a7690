/*
 * Hands out GL vertex buffers by size and keeps returned ones of the full size for the next
 * request of that size. A buffer sits in the active set while a caller holds it, then moves to the
 * pooled set or is deleted. The stored byte total covers both sets, so a move between them leaves
 * it alone, while making or deleting a buffer adjusts it. ReleaseBuffer may let the pooled set
 * grow past its maximum until TickCache trims it.
 */
#include "renderer/VertexBufferPool.h"

#include "core/AttributeClass.h"
#include "renderer/VertexBuffer.h"

#include <limits>

namespace KelmEngine
{
	KelmVertexBufferPool::KelmVertexBufferPool(const std::string& name) : AssetEntity(name) {}

	KelmVertexBufferPool::~KelmVertexBufferPool() { DropAll(true); }

	// Empties both sets, so pointers that callers still hold to active buffers dangle afterwards.
	// With deleteNames false the GL names are forgotten rather than deleted, because a recreated
	// context may have given the same numbers to other objects.
	void KelmVertexBufferPool::DropAll(bool deleteNames)
	{
		for (auto* set : {&m_activeBuffers, &m_pooledBuffers})
		{
			for (KelmVertexBuffer* buffer : *set)
			{
				if (deleteNames)
					buffer->ReleaseBuffer();
				else
					buffer->RendererRecreated();
				delete buffer;
			}
			set->clear();
		}
		m_totalBytes = 0;
	}

	int KelmVertexBufferPool::DeleteDeviceObjects()
	{
		m_bIsInitialized = false;
		return RendererRecreated();
	}

	int KelmVertexBufferPool::RendererRecreated()
	{
		DropAll(false);
		return 0;
	}

	void KelmVertexBufferPool::Cleanup() { DropAll(true); }

	KelmVertexBuffer* KelmVertexBufferPool::CreateBuffer(uint32_t size, uint32_t fvf, uint32_t usage, uint32_t pool)
	{
		if (size == 0)
			return nullptr;
		if (!m_pooledBuffers.empty() && size == m_fullSizedBufferSize)
		{
			// Pooled buffers are tried in set order until one is valid: with two lost names ahead
			// of a good one, two are deleted and the third is returned. If none is valid, a new
			// buffer is made below.
			for (auto it = m_pooledBuffers.begin(); it != m_pooledBuffers.end();)
			{
				KelmVertexBuffer* buffer = *it;
				it = m_pooledBuffers.erase(it);
				if (buffer->IsValid())
				{
					// Its bytes stayed in the total while it was pooled, so nothing is added here.
					m_activeBuffers.insert(buffer);
					return buffer;
				}
				// An invalid pooled buffer (its name was lost) is dropped.
				m_totalBytes -= buffer->GetBufferSize();
				buffer->ReleaseBuffer();
				delete buffer;
			}
		}
		auto* buffer = new KelmVertexBuffer();
		buffer->CreateBuffer(size, fvf, usage, pool);
		m_activeBuffers.insert(buffer);
		m_totalBytes += size;
		return buffer;
	}

	void KelmVertexBufferPool::ReleaseBuffer(KelmVertexBuffer* buffer)
	{
		if (buffer == nullptr)
			return;
		auto active = m_activeBuffers.find(buffer);
		// Also catches a second release of the same pointer: the lookup goes by address and does
		// not dereference it.
		if (active == m_activeBuffers.end())
			return;
		m_activeBuffers.erase(active);
		if (buffer->IsValid() && buffer->GetBufferSize() == m_fullSizedBufferSize)
		{
			m_pooledBuffers.insert(buffer);
			return;
		}
		m_totalBytes -= buffer->GetBufferSize();
		buffer->ReleaseBuffer();
		delete buffer;
	}

	void KelmVertexBufferPool::TickCache()
	{
		// With 13 pooled and a maximum of 10, three go. Which three depends on the hash set's
		// order, not on age.
		while (m_pooledBuffers.size() > m_maxPooledCount)
		{
			KelmVertexBuffer* buffer = *m_pooledBuffers.begin();
			m_pooledBuffers.erase(m_pooledBuffers.begin());
			m_totalBytes -= buffer->GetBufferSize();
			buffer->ReleaseBuffer();
			delete buffer;
		}
	}

	int64_t KelmVertexBufferPool::GetTotalBufferBytes(bool recompute)
	{
		if (recompute)
		{
			int64_t total = 0;
			for (KelmVertexBuffer* buffer : m_activeBuffers)
				total += buffer->GetBufferSize();
			for (KelmVertexBuffer* buffer : m_pooledBuffers)
				total += buffer->GetBufferSize();
			// The recount replaces the stored value, so later calls without recompute start from
			// it.
			m_totalBytes = total;
		}
		return m_totalBytes;
	}

	CVertexBufferPoolManager& CVertexBufferPoolManager::GetInstance()
	{
		static CVertexBufferPoolManager s_instance;
		return s_instance;
	}

	KelmVertexBufferPool* CVertexBufferPoolManager::CreateGetPool(const std::string& name)
	{
		return CreateEntity(name, name).first;
	}

	void CVertexBufferPoolManager::TickCache()
	{
		for (auto& item : GetItems())
			item.second->TickCache();
	}

	int64_t CVertexBufferPoolManager::GetVertexBufferPoolTotalBytes()
	{
		int64_t total = 0;
		for (auto& item : GetItems())
			total += item.second->GetTotalBufferBytes();
		return total;
	}

	namespace
	{
		// The field is an int: a total of 3,000,000,000 bytes reads as 2147483647 instead of
		// wrapping to a negative number.
		int ClampToInt(int64_t v) { return v > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int)v; }
	}

	int KelmVertexBufferPool::GetFullSizedBufferSize_s(KelmVertexBufferPool* c, int* v) { *v = (int)c->GetFullSizedBufferSize(); return 0; }
	int KelmVertexBufferPool::SetFullSizedBufferSize_s(KelmVertexBufferPool* c, int v) { c->SetFullSizedBufferSize((uint32_t)v); return 0; }
	int KelmVertexBufferPool::GetMaxPooledCount_s(KelmVertexBufferPool* c, int* v) { *v = (int)c->GetMaxPooledCount(); return 0; }
	int KelmVertexBufferPool::SetMaxPooledCount_s(KelmVertexBufferPool* c, int v) { c->SetMaxPooledCount((uint32_t)v); return 0; }
	int KelmVertexBufferPool::GetActiveBufferCount_s(KelmVertexBufferPool* c, int* v) { *v = c->GetActiveBufferCount(); return 0; }
	int KelmVertexBufferPool::GetTotalBufferCount_s(KelmVertexBufferPool* c, int* v) { *v = c->GetTotalBufferCount(); return 0; }
	int KelmVertexBufferPool::GetTotalBufferBytes_s(KelmVertexBufferPool* c, int* v) { *v = ClampToInt(c->GetTotalBufferBytes()); return 0; }

	int KelmVertexBufferPool::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		AssetEntity::InstallFields(pClass, bOverride);
		pClass->AddField("FullSizedBufferSize", FieldType_Int, SetFullSizedBufferSize_s, GetFullSizedBufferSize_s, nullptr, nullptr, bOverride);
		pClass->AddField("MaxPooledCount", FieldType_Int, SetMaxPooledCount_s, GetMaxPooledCount_s, nullptr, nullptr, bOverride);
		// This field and the two after it pass a null setter, as their values follow from the
		// pool's contents.
		pClass->AddField("ActiveBufferCount", FieldType_Int, nullptr, GetActiveBufferCount_s, nullptr, nullptr, bOverride);
		pClass->AddField("TotalBufferCount", FieldType_Int, nullptr, GetTotalBufferCount_s, nullptr, nullptr, bOverride);
		pClass->AddField("TotalBufferBytes", FieldType_Int, nullptr, GetTotalBufferBytes_s, nullptr, nullptr, bOverride);
		return 0;
	}
}
