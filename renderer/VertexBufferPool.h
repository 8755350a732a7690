#pragma once

#include "assets/AssetEntity.h"
#include "assets/AssetManager.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace KelmEngine
{
	class KelmVertexBuffer;

	/** A named pool of GL vertex buffers that keeps returned buffers of one full
	* size for reuse (the block world's chunk buffers), at most a maximum count
	* between frames. Owns every buffer it hands out until it is returned and
	* deleted. Main thread only. */
	class KelmVertexBufferPool : public AssetEntity
	{
	public:
		explicit KelmVertexBufferPool(const std::string& name);
		~KelmVertexBufferPool() override;

		ATTRIBUTE_DEFINE_CLASS(KelmVertexBufferPool)
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		int DeleteDeviceObjects() override;
		/** Forgets every buffer's GL name (deletes none) and empties the pool. */
		int RendererRecreated() override;
		/** Deletes every buffer and empties the pool. */
		void Cleanup() override;

		/** A vertex buffer of size bytes, reused from the pooled ones when size is
		* the full size; null for size 0. */
		KelmVertexBuffer* CreateBuffer(uint32_t size, uint32_t fvf = 0, uint32_t usage = 0, uint32_t pool = 0);
		/** Keeps a valid full-sized buffer for reuse; deletes any other buffer of
		* this pool; leaves buffers of other owners alone. */
		void ReleaseBuffer(KelmVertexBuffer* buffer);
		/** Deletes pooled buffers beyond the maximum pooled count. */
		void TickCache();

		int64_t GetTotalBufferBytes(bool recompute = false);
		int GetActiveBufferCount() const { return (int)m_activeBuffers.size(); }
		int GetTotalBufferCount() const { return (int)(m_activeBuffers.size() + m_pooledBuffers.size()); }
		uint32_t GetFullSizedBufferSize() const { return m_fullSizedBufferSize; }
		void SetFullSizedBufferSize(uint32_t size) { m_fullSizedBufferSize = size; }
		uint32_t GetMaxPooledCount() const { return m_maxPooledCount; }
		void SetMaxPooledCount(uint32_t count) { m_maxPooledCount = count; }

		static int GetFullSizedBufferSize_s(KelmVertexBufferPool* c, int* v);
		static int SetFullSizedBufferSize_s(KelmVertexBufferPool* c, int v);
		static int GetMaxPooledCount_s(KelmVertexBufferPool* c, int* v);
		static int SetMaxPooledCount_s(KelmVertexBufferPool* c, int v);
		static int GetActiveBufferCount_s(KelmVertexBufferPool* c, int* v);
		static int GetTotalBufferCount_s(KelmVertexBufferPool* c, int* v);
		static int GetTotalBufferBytes_s(KelmVertexBufferPool* c, int* v);

	private:
		void DropAll(bool deleteNames);

		std::unordered_set<KelmVertexBuffer*> m_activeBuffers;
		std::unordered_set<KelmVertexBuffer*> m_pooledBuffers;
		uint32_t m_fullSizedBufferSize = 65535;
		uint32_t m_maxPooledCount = 10;
		int64_t m_totalBytes = 0;
	};

	/** The process-wide registry of buffer pools, by name. */
	class CVertexBufferPoolManager : public AssetManager<KelmVertexBufferPool>
	{
	public:
		static CVertexBufferPoolManager& GetInstance();

		/** The pool of that name (exact, then lower-cased), made when missing. */
		KelmVertexBufferPool* CreateGetPool(const std::string& name);
		/** Trims every pool; once per rendered frame. */
		void TickCache();
		/** The stored total bytes of all pools. */
		int64_t GetVertexBufferPoolTotalBytes();
	};
}
