/*
 * Drives a chunk's render data through its stages: a slot is queued with AddChunk, built into
 * memory by ProcessOneChunk under the world's read lock, then turned into GL buffers by
 * UploadPendingChunksToDevice. The tests follow the slot's build state through these steps and
 * check where either queue refuses work or an upload is held back. Most of them play the builder
 * thread themselves through BuildPending, which keeps the order of steps fixed. Two more let a
 * second thread contend for the world lock during a build, and one runs the real builder thread.
 * The last test checks the sort keys that uploaded tasks get when they are queued for drawing.
 */
#include "blockworld/core/RenderableChunk.h"
#include "blockworld/render/BlockRenderTask.h"
#include "blockworld/render/BlockWorldClient.h"
#include "blockworld/render/ChunkVertexBuilderManager.h"
#include "tests/blockworld/render/TessellationWorld.h"
#include "tests/renderer/RendererGLFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace KelmEngine;

namespace
{
	/** keys compare as unsigned: 0xF... sorts after 0x6... */
	bool BlockWorldClientLessForTest(const std::vector<BlockRenderTask*>& tasks)
	{
		// Compares each pair in both orders, and each task with itself, so a comparison that
		// answers true for equal keys fails too.
		for (const BlockRenderTask* a : tasks)
			for (const BlockRenderTask* b : tasks)
				if ((a->GetRenderOrder() < b->GetRenderOrder()) != BlockWorldClient::CompareRenderOrder(a, b))
					return false;
		return true;
	}

	// 1000 rounded down to a chunk border is 992, chunk 62 of the world. Slot i starts at 992 + 16
	// * i, so slots 0 and 1 lie in region 1 (blocks 512 to 1023) and the others in region 2.
	const int C = TessellationWorld::kCenter & ~15;
	const int Y = 96;
	const uint32_t kStone = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID | BlockTemplate::ATT_CUBE_MODEL;

	/** slots bound to the chunks along +x from (C, Y, C), one stone block each (more for
	* the first when asked), with uploads on llvmpipe */
	class ChunkBuilderTest : public KelmTest::RendererGLTest
	{
	protected:
		void SetUp() override
		{
			// llvmpipe draws on the calling thread: its own threads would race with
			// ThreadSanitizer, under which these tests also run
			setenv("LP_NUM_THREADS", "0", 1);
			// The variable has to be set before this call, because llvmpipe reads it when it
			// starts up.
			RendererGLTest::SetUp();
			w = std::make_unique<TessellationWorld>();
			w->Register(1, kStone);
			for (int i = 0; i < 8; ++i)
			{
				slots.push_back(std::make_unique<RenderableChunk>());
				w->Set(C + 16 * i, Y, C, 1);
				Bind(*slots.back(), C + 16 * i);
			}
			// Eight covers all slots, so one upload call can take everything that is built unless
			// a test lowers the limit.
			m.SetMaxChunksToUploadPerTick(8);
		}
		void TearDown() override
		{
			// The order matters: the manager works with plain slot pointers and must let go of
			// them before the slots die, the slots refer to regions of the world, and GL buffers
			// can only be deleted while the context of the base class still exists.
			m.Cleanup();
			slots.clear();
			w.reset();
			BlockRenderTask::ReleaseTaskPool();
			RendererGLTest::TearDown();
		}
		void Bind(RenderableChunk& slot, int x)
		{
			BlockRegion* region = w->m_world.GetRegion(static_cast<uint16_t>(x >> 9), static_cast<uint16_t>(C >> 9));
			// The index packs the chunk's place in its region: x in bits 0 to 4, z in bits 5 to 9,
			// y from bit 10. Slot 0 gives 30 + 30 * 32 + 6 * 1024 = 7134; slot 2 starts a new
			// region, so its x part is 0.
			slot.ReuseChunk(region, static_cast<int16_t>(((x >> 4) & 31) | (((C >> 4) & 31) << 5) | ((Y >> 4) << 10)));
			// Five counts as far away. The tests that need a near slot, whose upload may be held
			// back, set 1 afterwards.
			slot.SetChunkViewDistance(5);
		}
		/** builds every pending slot on this thread, as the builder thread would */
		void BuildPending()
		{
			Scoped_ReadLock lock(w->m_world.GetReadWriteLock());
			// The lock is handed over so that a build can give it up for a waiting writer. A call
			// that finds nothing pending returns false and ends the loop.
			while (m.ProcessOneChunk(lock))
			{
			}
		}
		void ClearBlockDirty(int i)
		{
			// The region is looked up from the slot's own x, as the row of slots crosses a region
			// border. Clearing the flag undoes the mark that Set left, so the slot no longer
			// counts as changed by a block edit.
			BlockRegion* region = w->m_world.GetRegion(static_cast<uint16_t>((C + 16 * i) >> 9), static_cast<uint16_t>(C >> 9));
			region->SetChunkDirty(static_cast<uint16_t>(slots[static_cast<size_t>(i)]->GetChunkIndex()), false);
		}

		std::unique_ptr<TessellationWorld> w;
		std::vector<std::unique_ptr<RenderableChunk>> slots;
		ChunkVertexBuilderManager m;
	};
}

TEST_F(ChunkBuilderTest, QueueLimitsAndStates)
{
	for (int i = 0; i < 4; ++i)
		ASSERT_TRUE(m.AddChunk(slots[static_cast<size_t>(i)].get()));
	EXPECT_FALSE(m.AddChunk(slots[4].get())) << "four slots wait already";
	// A refused slot keeps its state, so the caller can offer it again later.
	EXPECT_EQ(slots[4]->GetChunkBuildState(), RenderableChunk::ChunkBuild_Empty);
	EXPECT_EQ(m.GetPendingChunksCount(), 4);
	EXPECT_FALSE(m.AddChunk(slots[0].get())) << "state 1";
	EXPECT_FALSE(m.AddChunk(nullptr));

	// a slot cleared while queued leaves the queue unbuilt
	slots[0]->ClearChunkData();
	{
		Scoped_ReadLock lock(w->m_world.GetReadWriteLock());
		// One call handles two entries here: it drops the cleared slot 0 and goes on to build slot
		// 1, which is why two of the four remain pending.
		ASSERT_TRUE(m.ProcessOneChunk(lock));
	}
	EXPECT_EQ(slots[0]->GetChunkBuildState(), RenderableChunk::ChunkBuild_Empty);
	EXPECT_TRUE(slots[0]->GetBuilderTasks().empty());
	EXPECT_EQ(slots[1]->GetChunkBuildState(), RenderableChunk::ChunkBuild_Rebuilt);
	EXPECT_EQ(m.GetPendingChunksCount(), 2);

	// three built and four pending: the pending queue refuses; all built: the built queue refuses
	BuildPending();
	ASSERT_EQ(m.GetBuiltChunksCount(), 3);
	for (int i = 4; i < 8; ++i)
		ASSERT_TRUE(m.AddChunk(slots[static_cast<size_t>(i)].get()));
	EXPECT_FALSE(m.AddChunk(slots[0].get()));
	BuildPending();
	// Three built before plus four now make seven. The pending queue is empty at this point, so
	// the refusal below comes from the built queue alone.
	EXPECT_EQ(m.GetBuiltChunksCount(), 7);
	EXPECT_FALSE(m.AddChunk(slots[0].get())) << "seven wait for upload";

	// a slot dropped from the pending queue returns to state 0, so it can be scheduled again
	m.UploadPendingChunksToDevice();
	ASSERT_TRUE(m.AddChunk(slots[0].get()));
	m.RemovePendingChunks();
	// Slot 0 was Empty before it was queued and has not been built since, so dropping it sets
	// Ready and does not restore the earlier state.
	EXPECT_EQ(slots[0]->GetChunkBuildState(), RenderableChunk::ChunkBuild_Ready);
	EXPECT_TRUE(m.AddChunk(slots[0].get()));
}

TEST_F(ChunkBuilderTest, UploadLimitPerFrame)
{
	// Replaces the limit of eight from SetUp: of three built slots, the first call uploads two and
	// the second call the last one.
	m.SetMaxChunksToUploadPerTick(2);
	for (int i = 0; i < 3; ++i)
		ASSERT_TRUE(m.AddChunk(slots[static_cast<size_t>(i)].get()));
	BuildPending();
	m.UploadPendingChunksToDevice();
	EXPECT_EQ(m.GetBuiltChunksCount(), 1);
	int ready = 0;
	for (int i = 0; i < 3; ++i)
	{
		if (slots[static_cast<size_t>(i)]->GetChunkBuildState() == RenderableChunk::ChunkBuild_Ready)
		{
			++ready;
			EXPECT_EQ(slots[static_cast<size_t>(i)]->GetRenderTasks().size(), 1u);
			// A lone block shows six faces, and a face takes 160 bytes, which makes 960.
			EXPECT_EQ(slots[static_cast<size_t>(i)]->GetVertexBufferBytes(), 6 * 160);
			EXPECT_NE(slots[static_cast<size_t>(i)]->GetRenderTasks()[0]->GetVertexBuffer(), 0u);
		}
	}
	EXPECT_EQ(ready, 2);
	m.UploadPendingChunksToDevice();
	EXPECT_EQ(m.GetBuiltChunksCount(), 0);
	EXPECT_EQ(slots[2]->GetChunkBuildState(), RenderableChunk::ChunkBuild_Ready);
}

TEST_F(ChunkBuilderTest, NearSlotWaitsForItsChangedNeighbour)
{
	// slot 0: near, not changed by a block edit; slot 1 (its +x neighbour): changed
	ClearBlockDirty(0);
	// Both conditions are needed for holding back: the slot is near, and a neighbour changed by a
	// block edit is still pending.
	slots[0]->SetChunkViewDistance(1);
	ASSERT_TRUE(m.AddChunk(slots[0].get()));
	BuildPending();
	// Queued only after slot 0 is built, so at the upload one of the neighbours is finished and
	// the other is not.
	ASSERT_TRUE(m.AddChunk(slots[1].get()));
	ASSERT_TRUE(slots[1]->IsDirtyByBlockChange());
	m.UploadPendingChunksToDevice();
	EXPECT_EQ(slots[0]->GetChunkBuildState(), RenderableChunk::ChunkBuild_Rebuilt) << "held back";
	BuildPending();
	// With slot 1 built as well, one call uploads both, so the two sides of their shared border
	// change together.
	m.UploadPendingChunksToDevice();
	EXPECT_EQ(slots[0]->GetChunkBuildState(), RenderableChunk::ChunkBuild_Ready);
	EXPECT_EQ(slots[1]->GetChunkBuildState(), RenderableChunk::ChunkBuild_Ready);

	// with four built waiting, nothing is held back
	for (int i : { 2, 4, 5 })
	{
		ClearBlockDirty(i);
		ASSERT_TRUE(m.AddChunk(slots[static_cast<size_t>(i)].get()));
	}
	slots[2]->SetChunkViewDistance(1);
	BuildPending();
	// Slot 3 is the +x neighbour of the near slot 2, and this edit marks it as changed. It would
	// hold slot 2 back if fewer slots were waiting.
	w->Set(C + 16 * 3, Y + 1, C, 1);
	ClearBlockDirty(6);
	// Pending slots are built in the order they were added. Slot 6 goes first so that it becomes
	// the fourth built one while slot 3 stays pending.
	ASSERT_TRUE(m.AddChunk(slots[6].get()));
	ASSERT_TRUE(m.AddChunk(slots[3].get()));
	{
		Scoped_ReadLock lock(w->m_world.GetReadWriteLock());
		ASSERT_TRUE(m.ProcessOneChunk(lock)); // slot 6: four built, slot 3 still pending
	}
	ASSERT_EQ(m.GetBuiltChunksCount(), 4);
	m.UploadPendingChunksToDevice();
	EXPECT_EQ(slots[2]->GetChunkBuildState(), RenderableChunk::ChunkBuild_Ready);
	EXPECT_EQ(slots[3]->GetChunkBuildState(), RenderableChunk::ChunkBuild_RequestRebuild);
}

TEST_F(ChunkBuilderTest, BuildStepsAsideForEveryWaitingWriter)
{
	// Fills the 256 cells of the lowest layer and 44 of the next one, which gives the build enough
	// blocks to meet the writer on its way.
	for (int i = 0; i < 300; ++i)
		w->Set(C + (i & 15), Y + (i >> 8), C + ((i >> 4) & 15), 1);
	RenderableChunk& slot = *slots[0];
	// The state is set by hand because the build is called directly here and not through
	// ProcessOneChunk.
	slot.SetChunkBuildState(RenderableChunk::ChunkBuild_Rebuilding);
	BlockReadWriteLock& lock = w->m_world.GetReadWriteLock();
	Scoped_ReadLock read(lock);
	std::atomic<bool> done{ false };
	std::atomic<int> writes{ 0 };
	std::thread writer([&] {
		while (!done.load())
		{
			lock.BeginWrite();
			++writes;
			lock.EndWrite();
		}
	});
	// Without this wait the build could finish before the writer has asked for the lock, and there
	// would be nothing to step aside for.
	while (!lock.HasWaitingWriters())
		std::this_thread::yield();
	int yields = 0;
	slot.RebuildRenderBufferToMemory(&read, &yields);
	done.store(true);
	// The unlock must come before the join: the writer may be blocked in BeginWrite and could not
	// see the flag while this thread still reads.
	read.unlock();
	writer.join();
	EXPECT_GT(yields, 0);
	// Each time the build steps aside at least one write gets through. The writer loops, so it may
	// manage several in one gap or another one after the unlock.
	EXPECT_GE(writes.load(), yields);
	slot.SetChunkBuildState(RenderableChunk::ChunkBuild_Ready);
}

TEST_F(ChunkBuilderTest, RegionLockedInTheScriptFrameStopsTheBuildWithoutDeadlock)
{
	for (int i = 0; i < 300; ++i)
		w->Set(C + (i & 15), Y + (i >> 8), C + ((i >> 4) & 15), 1);
	RenderableChunk& slot = *slots[0];
	BlockRegion* region = slot.GetRegion();
	slot.SetChunkBuildState(RenderableChunk::ChunkBuild_Rebuilding);
	BlockReadWriteLock& lock = w->m_world.GetReadWriteLock();
	Scoped_ReadLock read(lock);
	std::thread frame([&] {
		// the script frame: the world's write lock, then the region's through SetLocked
		lock.BeginWrite();
		// Needs the region to itself while this thread holds the world's write lock. A build that
		// kept the region busy while waiting for the world lock would block both threads for good.
		region->SetLocked(true);
		lock.EndWrite();
	});
	while (!lock.HasWaitingWriters())
		std::this_thread::yield();
	int yields = 0;
	slot.RebuildRenderBufferToMemory(&read, &yields);
	read.unlock();
	frame.join();
	// The build gives way once, takes the read lock again, finds the region locked and returns
	// without a second yield.
	EXPECT_EQ(yields, 1) << "the build stops once the region is locked";
	EXPECT_TRUE(region->IsLocked());
	lock.BeginWrite();
	region->SetLocked(false);
	lock.EndWrite();
	slot.SetChunkBuildState(RenderableChunk::ChunkBuild_Ready);
}

TEST_F(ChunkBuilderTest, ThreadBuildsAndCleanupUnderTwoWriteLevels)
{
	m.StartChunkBuildThread(&w->m_world);
	ASSERT_TRUE(m.IsBuilderRunning());
	ASSERT_TRUE(m.AddChunk(slots[0].get()));
	// Polls for up to about five seconds, since the builder thread finishes at a time of its own.
	// The upload stays on this thread, where the GL context is.
	for (int i = 0; i < 5000 && m.GetBuiltChunksCount() == 0; ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(m.GetBuiltChunksCount(), 1);
	m.UploadPendingChunksToDevice();
	EXPECT_EQ(slots[0]->GetRenderTasks().size(), 1u);

	BlockReadWriteLock& lock = w->m_world.GetReadWriteLock();
	lock.BeginWrite();
	// The write lock is recursive. While it is held the builder cannot get its read lock, so slot
	// 1 stays unbuilt and the thread may be waiting when Cleanup wants to stop it.
	lock.BeginWrite();
	ASSERT_TRUE(m.AddChunk(slots[1].get()));
	m.Cleanup();
	EXPECT_FALSE(m.IsBuilderRunning());
	// Cleanup has to let the builder finish in spite of the caller's lock, and the caller must
	// find both levels again afterwards for its own two EndWrite calls.
	EXPECT_EQ(lock.GetWritelockRecursiveDepth(), 2);
	EXPECT_TRUE(lock.IsCurrentThreadHasWriterLock());
	EXPECT_EQ(m.GetPendingChunksCount(), 0);
	EXPECT_EQ(m.GetBuiltChunksCount(), 0);
	lock.EndWrite();
	lock.EndWrite();
}

TEST_F(ChunkBuilderTest, RenderOrderKeys)
{
	// priorities 9, 4 and 0 on three templates; a blended template in a near and a far chunk
	BlockTemplate* p9 = w->Register(11, kStone);
	BlockTemplate* p4 = w->Register(12, kStone);
	w->Register(13, kStone);
	w->Register(14, BlockTemplate::ATT_BLENDED | BlockTemplate::ATT_CUBE_MODEL | BlockTemplate::ATT_TRANSPARENT);
	p9->SetRenderPriority(9);
	p4->SetRenderPriority(4);
	// one template alone in each of slots 1..3 (groups of one pass share a task otherwise)
	for (int i = 1; i <= 3; ++i)
	{
		// Removes the stone from SetUp, so that slot i holds nothing but template 10 + i.
		w->Set(C + 16 * i, Y, C, 0);
		w->Set(C + 16 * i + 3, Y + 3, C + 3, static_cast<uint16_t>(10 + i));
	}
	// This block lies in the chunk one step along +z from slot 0, which none of the eight slots
	// covers; glassNear is bound to it below.
	w->Set(C + 3, Y + 3, C + 3 + 16, 14);
	w->Set(C + 16 * 4 + 3, Y + 3, C + 3, 14);
	for (int i : { 1, 2, 3, 4 })
		ASSERT_TRUE(m.AddChunk(slots[static_cast<size_t>(i)].get()));
	BuildPending();
	m.UploadPendingChunksToDevice();
	RenderableChunk glassNear;
	BlockRegion* region = w->m_world.GetRegion(static_cast<uint16_t>(C >> 9), static_cast<uint16_t>(C >> 9));
	glassNear.ReuseChunk(region, static_cast<int16_t>(((C >> 4) & 31) | ((((C + 16) >> 4) & 31) << 5) | ((Y >> 4) << 10)));
	// Queued in a second round because the four slots above already fill the pending queue.
	ASSERT_TRUE(m.AddChunk(&glassNear));
	BuildPending();
	m.UploadPendingChunksToDevice();
	ASSERT_EQ(glassNear.GetChunkBuildState(), RenderableChunk::ChunkBuild_Ready);
	// the eye in the first chunk: grouped by texture, the view term grows with distance
	w->m_world.SetEyeBlockId(Uint16x3(static_cast<uint16_t>(C + 3), static_cast<uint16_t>(Y + 3), static_cast<uint16_t>(C + 3)));
	w->m_world.queued.clear();
	for (int i : { 1, 2, 3 })
		slots[static_cast<size_t>(i)]->FillRenderQueue(&w->m_world);
	// The near chunk is queued before the far one, so in the key list of template 14 entry 0 is
	// near and entry 1 is far.
	glassNear.FillRenderQueue(&w->m_world);
	slots[4]->FillRenderQueue(&w->m_world);
	std::map<int, std::vector<uint32_t>> keys;
	for (BlockRenderTask* t : w->m_world.queued)
		keys[t->GetTemplate()->GetID()].push_back(t->GetRenderOrder());
	ASSERT_EQ(keys[11].size(), 1u);
	// The top four bits hold 15 minus the priority: 9 gives 6, 4 gives 11 and 0 gives 15. Smaller
	// keys sort first, so a higher priority is drawn earlier.
	EXPECT_EQ(keys[11][0] >> 28, 6u);
	EXPECT_EQ(keys[12][0] >> 28, 11u);
	EXPECT_EQ(keys[13][0] >> 28, 15u);
	EXPECT_LT(keys[11][0], keys[12][0]);
	EXPECT_LT(keys[12][0], keys[13][0]);
	ASSERT_EQ(keys[14].size(), 2u);
	// blended: the far chunk (queued last) sorts first
	EXPECT_GT(keys[14][0], keys[14][1]);
	EXPECT_TRUE(BlockWorldClientLessForTest(w->m_world.queued));
	glassNear.ClearChunkData();
	// a dirty slot adds nothing
	w->m_world.queued.clear();
	slots[1]->SetDirty(true);
	slots[1]->FillRenderQueue(&w->m_world);
	EXPECT_TRUE(w->m_world.queued.empty());
}
