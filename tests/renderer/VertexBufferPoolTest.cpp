// Buffers and pools on a real context: GL names, reuse, trimming, the
// recreated renderer, memory buffers filled off the main thread, and the pool
// fields read through the attribute system.
#include "RendererGLFixture.h"

#include "app/KelmEngineSettings.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "renderer/VertexBuffer.h"
#include "renderer/VertexBufferPool.h"
#include "renderer/VertexDeclaration.h"

#include <cstring>
#include <thread>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Builds on the fixture with a real context, so the tests can ask GL itself whether a buffer
	// name still exists instead of relying on the pool's counters alone.
	class VertexBufferPoolTest : public KelmTest::RendererGLTest
	{
	protected:
		/** A full-sized buffer with storage, so GL knows its name as a buffer. */
		KelmVertexBuffer* Filled(KelmVertexBufferPool& pool, uint32_t size = 65535)
		{
			// The size must not be 0: the pool returns null for that, and the result is used
			// unchecked.
			KelmVertexBuffer* b = pool.CreateBuffer(size);
			void* data = nullptr;
			if (b->Lock(&data))
			{
				std::memset(data, 0, size);
				b->Unlock();
			}
			return b;
		}
	};
}

TEST_F(VertexBufferPoolTest, PoolCases)
{
	// A pool of its own rather than one from the shared manager, so the counters start at zero.
	KelmVertexBufferPool pool("chunk");
	// size 0: nothing, no counter moves
	EXPECT_EQ(pool.CreateBuffer(0), nullptr);
	EXPECT_EQ(pool.GetTotalBufferCount(), 0);
	EXPECT_EQ(pool.GetTotalBufferBytes(), 0);

	// a returned full-sized buffer comes back unchanged
	KelmVertexBuffer* first = Filled(pool);
	const uint32_t name = first->GetDevicePointer();
	pool.ReleaseBuffer(first);
	// A returned buffer stops being active but stays in the totals while the pool keeps it.
	EXPECT_EQ(pool.GetActiveBufferCount(), 0);
	EXPECT_EQ(pool.GetTotalBufferCount(), 1);
	KelmVertexBuffer* again = pool.CreateBuffer(65535);
	EXPECT_EQ(again, first);
	EXPECT_EQ(again->GetDevicePointer(), name);
	EXPECT_EQ(pool.GetTotalBufferBytes(), 65535);

	// another size is deleted at once
	KelmVertexBuffer* small = Filled(pool, 100);
	const uint32_t smallName = small->GetDevicePointer();
	EXPECT_EQ(pool.GetTotalBufferBytes(), 65635);
	pool.ReleaseBuffer(small);
	EXPECT_EQ(pool.GetTotalBufferBytes(), 65535);
	EXPECT_FALSE(glIsBuffer(smallName));

	// a buffer the pool never handed out is left to its owner
	KelmVertexBuffer foreign;
	// Given the full size on purpose: matching the pooled size must not be enough for the pool to
	// adopt it.
	foreign.CreateBuffer(65535);
	pool.ReleaseBuffer(&foreign);
	EXPECT_EQ(pool.GetTotalBufferCount(), 1);
	foreign.ReleaseBuffer();

	// fifteen returned, ten kept: the tick deletes five
	std::vector<KelmVertexBuffer*> many{again};
	for (int i = 0; i < 14; ++i)
		many.push_back(Filled(pool));
	for (KelmVertexBuffer* b : many)
		pool.ReleaseBuffer(b);
	EXPECT_EQ(pool.GetTotalBufferCount(), 15);
	const int64_t before = pool.GetTotalBufferBytes();
	// Releasing alone never trimmed the pool, as the count of 15 shows; the surplus goes only on
	// the tick.
	pool.TickCache();
	EXPECT_EQ(pool.GetTotalBufferCount(), 10);
	EXPECT_EQ(pool.GetTotalBufferBytes(), before - 5 * 65535);
	EXPECT_EQ(pool.GetTotalBufferBytes(true), 10 * 65535);

	// a recreated renderer empties the pool and deletes no name
	std::vector<uint32_t> names;
	// Taking ten uses up all the kept buffers, so the pool is emptied while every one is still
	// handed out.
	for (int i = 0; i < 10; ++i)
	{
		KelmVertexBuffer* b = pool.CreateBuffer(65535);
		names.push_back(b->GetDevicePointer());
	}
	pool.RendererRecreated();
	EXPECT_EQ(pool.GetTotalBufferCount(), 0);
	EXPECT_EQ(pool.GetTotalBufferBytes(), 0);
	for (uint32_t n : names)
	{
		// The context here was never really replaced, so a surviving name proves that the pool
		// deleted nothing. The test then has to delete the names itself.
		EXPECT_TRUE(glIsBuffer(n)) << n;
		glDeleteBuffers(1, &n);
	}
}

TEST_F(VertexBufferPoolTest, BufferCases)
{
	KelmVertexBuffer never;
	// A recognisable non-null value, to show that a failed Lock leaves the caller's pointer alone.
	void* out = &never;
	EXPECT_FALSE(never.Lock(&out));
	EXPECT_EQ(out, &never);
	EXPECT_FALSE(never.IsValid());

	KelmMemoryBuffer memory;
	memory.CreateBuffer(64);
	EXPECT_TRUE(memory.IsValid());
	// A memory buffer's Lock returns false yet still hands out the pointer, so callers must not
	// take the result as a sign of failure here.
	EXPECT_FALSE(memory.Lock(&out));
	EXPECT_EQ(out, memory.GetMemoryPointer());
	EXPECT_EQ(memory.GetDevicePointer(), memory.GetMemoryPointer());
	memory.ReleaseBuffer();
	EXPECT_FALSE(memory.IsValid());
	EXPECT_EQ(memory.GetBufferType(), KelmVertexBuffer::MemoryBuffer);

	// UploadMemoryBuffer with length 0 uploads the whole size
	std::vector<char> bytes(300, 7);
	KelmVertexBuffer vb;
	vb.CreateBuffer(300);
	vb.UploadMemoryBuffer(bytes.data(), 0);
	GLint size = 0;
	// The size is asked of GL directly, so it shows what was really uploaded and not what the
	// object remembers.
	glBindBuffer(GL_ARRAY_BUFFER, vb.GetDevicePointer());
	glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
	glBindBuffer(GL_ARRAY_BUFFER, 0);
	EXPECT_EQ(size, 300);
	const uint32_t name = vb.GetDevicePointer();
	// The object forgets its name without deleting it, which leaves the deletion to the test.
	vb.RendererRecreated();
	EXPECT_FALSE(vb.IsValid());
	EXPECT_TRUE(glIsBuffer(name));
	glDeleteBuffers(1, &name);
}

TEST_F(VertexBufferPoolTest, MemoryBufferFilledOnAWorkerIsDrawnOnTheMainThread)
{
	UseProgram("a_color.bgra");
	// The layout must match the predefined declaration used below, and its size is the stream
	// stride.
	struct V
	{
		float p[3];
		uint32_t c;
		float t[2];
	};
	KelmMemoryBuffer staged;
	std::thread worker([&staged] {
		staged.CreateBuffer(3 * sizeof(V));
		V* v = nullptr;
		// The result is ignored because a memory buffer returns false even when it sets the
		// pointer.
		staged.Lock(reinterpret_cast<void**>(&v));
		// One oversized triangle covers the whole -1 to 1 clip square, whose far corner (1, 1)
		// lies just on its long edge, so any pixel can be sampled.
		const V tri[3] = {{{-1, -1, 0}, 0xFF00FF00u, {0, 0}}, {{3, -1, 0}, 0xFF00FF00u, {0, 0}}, {{-1, 3, 0}, 0xFF00FF00u, {0, 0}}};
		std::memcpy(v, tri, sizeof tri);
	});
	// The join must come before the buffer is read, as nothing else synchronises the two threads.
	worker.join();
	KelmVertexBuffer vb;
	vb.CreateBuffer(staged.GetBufferSize());
	vb.UploadMemoryBuffer(staged.GetMemoryPointer(), (int)staged.GetBufferSize());
	// The upload has copied the data into GL, so the staging memory can go before the draw.
	staged.ReleaseBuffer();

	CVertexDeclaration* decl = nullptr;
	m_device->CreateVertexDeclaration(const_cast<VertexElement*>(CVertexDeclaration::GetPredefinedElements(3)), &decl);
	m_device->SetVertexDeclaration(decl);
	m_device->SetStreamSource(0, vb.GetDevicePointer(), 0, sizeof(V));
	ClearBlack();
	m_device->DrawPrimitive(PT_TRIANGLELIST, 0, 1);
	EXPECT_EQ(Pixel(10, 10), (std::array<int, 3>{0, 255, 0}));
	vb.ReleaseBuffer();
	decl->Release();
}

TEST_F(VertexBufferPoolTest, ManagerFieldsAndSettingsReadThePools)
{
	CVertexBufferPoolManager& manager = CVertexBufferPoolManager::GetInstance();
	KelmVertexBufferPool* pool = manager.CreateGetPool("Chunk");
	EXPECT_EQ(manager.CreateGetPool("chunk"), pool);
	KelmVertexBuffer* a = Filled(*pool);
	Filled(*pool, 1000);
	// This leaves one full-sized buffer kept and one of 1000 bytes active: two in total, 65535 +
	// 1000 = 66535 bytes.
	pool->ReleaseBuffer(a);

	CAttributeClass* cls = pool->GetAttributeClass();
	ASSERT_NE(cls, nullptr);
	EXPECT_STREQ(pool->GetAttributeClassName(), "KelmVertexBufferPool");
	struct Case
	{
		const char* field;
		int value;
	} cases[] = {{"FullSizedBufferSize", 65535}, {"MaxPooledCount", 10}, {"ActiveBufferCount", 1}, {"TotalBufferCount", 2}, {"TotalBufferBytes", 66535}};
	for (const Case& c : cases)
	{
		CAttributeField* field = cls->GetField(c.field);
		ASSERT_NE(field, nullptr) << c.field;
		// Starts at a value no case expects, so a Get that writes nothing is noticed.
		int value = -1;
		field->Get(pool, &value);
		EXPECT_EQ(value, c.value) << c.field;
	}
	// With a limit of 0 the next frame must delete every returned buffer.
	cls->GetField("MaxPooledCount")->Set<int>(pool, 0);
	EXPECT_EQ(pool->GetMaxPooledCount(), 0u);
	// The counter can be read but not set through its field, and the attempt reports -1.
	EXPECT_EQ(cls->GetField("ActiveBufferCount")->Set<int>(pool, 5), -1);

	// the engine setting, and the pools as the world asset manager's kind the renderer registered
	EXPECT_EQ(KelmEngineSettings::GetVertexBufferPoolTotalBytes(), 66535);
	IAssetKindManager& pools = CKelmWorldAsset::GetKindManager(AssetKindSlot::VertexBufferPool);
	EXPECT_EQ(pools.GetAttributeObject(), &manager);
	// The frame move trims the kept 65535 bytes; the active 1000 stay until the renderer is
	// recreated.
	pools.RenderFrameMove();
	EXPECT_EQ(KelmEngineSettings::GetVertexBufferPoolTotalBytes(), 1000);
	pools.RendererRecreated();
	EXPECT_EQ(KelmEngineSettings::GetVertexBufferPoolTotalBytes(), 0);
	// The manager is a singleton that outlives the test, so its pools, one with a changed limit,
	// are cleared here.
	manager.Cleanup();
}
