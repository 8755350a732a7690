// The streaming vertex buffers: runs, wrap-around and device passes.
#include "assets/DynamicVertexBufferEntity.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace KelmEngine;

// Each lock hands out the run after the previous one and starts again at 0 when the request no
// longer fits.
TEST(DynamicVertexBufferTest, LocksGrantRunsAndWrap)
{
	struct Lock { uint32_t count; uint32_t granted; uint32_t start; };
	struct Case { DynamicVBAssetType kind; std::vector<Lock> locks; };
	// With 24000 vertices, two runs of 10000 end at 20000, so the third wraps to 0. Runs of 4000
	// and 20000 fill the buffer exactly, and the wrap comes with the next vertex. A request above
	// the capacity is cut to it: 40000 gives 30600. A lock of 0 grants nothing and leaves the
	// start at 30600.
	const Case cases[] = {
		{DVB_XYZ_TEX1_DIF, {{10000, 10000, 0}, {10000, 10000, 10000}, {10000, 10000, 0}}},
		{DVB_XYZ_TEX1_DIF, {{24000, 24000, 0}, {1, 1, 0}}},
		{DVB_XYZ_TEX1_DIF, {{4000, 4000, 0}, {20000, 20000, 4000}, {1, 1, 0}}},
		{DVB_XYZ_TEX1_NORM, {{40000, 30600, 0}, {0, 0, 30600}}},
		{DVB_MATRIX, {{4201, 4200, 0}}},
	};
	for (const Case& c : cases)
	{
		DynamicVertexBufferManager manager; // never restored: the first lock sizes the memory
		DynamicVertexBufferEntityOpenGL* buffer = manager.GetDynamicBuffer(c.kind);
		ASSERT_NE(buffer, nullptr);
		for (const Lock& l : c.locks)
		{
			void* run = nullptr;
			EXPECT_EQ(buffer->Lock(l.count, &run), l.granted) << c.kind << " lock " << l.count;
			EXPECT_EQ(buffer->GetBaseVertex(), l.start) << c.kind << " lock " << l.count;
			EXPECT_EQ(run, buffer->GetBaseVertexPointer());
			EXPECT_TRUE(buffer->IsInitialized());
		}
	}
}

TEST(DynamicVertexBufferTest, ManagerTableAndDevicePasses)
{
	DynamicVertexBufferManager manager;
	struct Row { DynamicVBAssetType kind; uint32_t size, capacity; };
	for (Row r : {Row{DVB_XYZ_TEX1_NORM_DIF, 36, 24000}, Row{DVB_XYZ_TEX1_NORM, 32, 30600}, Row{DVB_XYZ_TEX1_DIF, 24, 24000},
			 Row{DVB_XYZ_NORM_DIF, 28, 24000}, Row{DVB_MATRIX, 48, 4200}})
	{
		DynamicVertexBufferEntityOpenGL* b = manager.GetDynamicBuffer(r.kind);
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(b->GetVertexSize(), r.size);
		EXPECT_EQ(b->GetCapacity(), r.capacity);
		EXPECT_EQ(b->GetAssetType(), 0);
		EXPECT_TRUE(b->IsMemoryBuffer());
		EXPECT_EQ(b->GetBuffer(), 0u);
	}
	// Kinds past either end of the table give null rather than a neighbouring buffer.
	EXPECT_EQ(manager.GetDynamicBuffer(DVB_COUNT), nullptr);
	EXPECT_EQ(manager.GetDynamicBuffer((DynamicVBAssetType)-1), nullptr);

	manager.RestoreDeviceObjects();
	DynamicVertexBufferEntityOpenGL* b = manager.GetDynamicBuffer(DVB_XYZ_TEX1_DIF);
	void* run = nullptr;
	ASSERT_EQ(b->Lock(100, &run), 100u);
	// Marks a byte near the start of the memory, to be looked for after the device passes.
	static_cast<uint8_t*>(run)[5] = 42;
	manager.InvalidateDeviceObjects();
	EXPECT_FALSE(b->IsInitialized());
	manager.RestoreDeviceObjects();
	// The position survives; the memory is zero again.
	ASSERT_EQ(b->Lock(10, &run), 10u);
	EXPECT_EQ(b->GetBaseVertex(), 100u);
	// The base pointer stands at vertex 100 and a vertex has 24 bytes, so going back 2400 bytes
	// reaches the start of the memory.
	const uint8_t* start = static_cast<uint8_t*>(b->GetBaseVertexPointer()) - 100 * 24;
	EXPECT_EQ(start[5], 0);
}
