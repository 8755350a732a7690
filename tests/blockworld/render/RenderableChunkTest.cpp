/*
 * Builds one chunk into memory, without GL or a second thread, and checks how its faces are
 * divided into vertex buffers and render tasks. BuildIntoMemory binds a slot to the chunk, runs
 * the build and copies the sizes and task fields into a Built value, which the tests compare with
 * counts worked out by hand. Blocks are grouped by template and material; a buffer holds at most
 * 9000 faces, and the room left in it decides where the next group goes. The last test looks at
 * the static pool that the tasks come from.
 */
#include "blockworld/core/RenderableChunk.h"
#include "blockworld/render/BlockRenderTask.h"
#include "tests/blockworld/render/TessellationWorld.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	const int C = TessellationWorld::kCenter & ~15;
	const int Y = 96;
	/** a cube that hides nothing: every block keeps its six faces */
	const uint32_t kOpenCube = BlockTemplate::ATT_CUBE_MODEL;
	const uint32_t kStone = BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID | BlockTemplate::ATT_CUBE_MODEL;

	// A plain copy of what the build produced, so the checks do not depend on the slot's later
	// state.
	struct Built
	{
		// Faces in each memory buffer, taken from its size in bytes at 160 bytes a face.
		std::vector<int> bufferFaces;
		/** per task: buffer index, first vertex, faces, template id, material */
		struct Task
		{
			// Before an upload the task's vertex buffer field holds the index of a memory buffer,
			// not a GL name.
			uint32_t buffer, first;
			int faces;
			int templateId;
			int material;
		};
		std::vector<Task> tasks;
	};

	/** chunk (C, Y, C) of world built into memory as the builder thread would */
	Built BuildIntoMemory(TessellationWorld& w, RenderableChunk& slot)
	{
		BlockRegion* region = w.m_world.GetRegion(static_cast<uint16_t>(C >> 9), static_cast<uint16_t>(C >> 9));
		// An EXPECT, since an ASSERT can only be used in a function that returns void.
		EXPECT_NE(region, nullptr);
		const int16_t index = static_cast<int16_t>(((C >> 4) & 31) | (((C >> 4) & 31) << 5) | ((Y >> 4) << 10));
		slot.ReuseChunk(region, index);
		slot.SetChunkBuildState(RenderableChunk::ChunkBuild_Rebuilding);
		// No lock is passed, so the build has none to give up and runs through in one go.
		slot.RebuildRenderBufferToMemory(nullptr);
		Built built;
		for (const auto& m : slot.GetMemoryBuffers())
			built.bufferFaces.push_back(static_cast<int>(m.GetBufferSize()) / 160);
		for (const BlockRenderTask* t : slot.GetBuilderTasks())
			built.tasks.push_back({ t->GetVertexBuffer(), t->GetIndexOfFirstVertex(), t->GetFaceCount(), t->GetTemplate()->GetID(), t->GetMaterialId() });
		slot.SetChunkBuildState(RenderableChunk::ChunkBuild_Ready);
		return built;
	}

	/** n blocks of a template, filling the chunk in index order from start */
	void Fill(TessellationWorld& w, int start, int n, uint16_t id)
	{
		// Index order runs along x, then z, then y: i = 299 lands at x 11, z 2 and one layer up.
		for (int i = start; i < start + n; ++i)
			w.Set(C + (i & 15), Y + (i >> 8), C + ((i >> 4) & 15), id);
	}

	class RenderableChunkTest : public ::testing::Test
	{
	protected:
		TessellationWorld w;
		// Declared after the world, so the slot is destroyed first, while the region it is bound
		// to still exists.
		RenderableChunk m_slot;
	};
}

TEST_F(RenderableChunkTest, AirChunkHasNoBuffersAndNoTasks)
{
	w.Register(1, kOpenCube);
	// Y + 40 is 136, chunk layer 8, while the chunk under test is layer 6. The region exists, but
	// the built chunk has no blocks of its own.
	w.Set(C, Y + 40, C, 1); // another chunk of the column
	const Built b = BuildIntoMemory(w, m_slot);
	EXPECT_TRUE(b.bufferFaces.empty());
	EXPECT_TRUE(b.tasks.empty());
	EXPECT_EQ(m_slot.GetTotalFaceCount(), 0);
	EXPECT_FALSE(m_slot.IsDirty()) << "a build clears dirty";
}

TEST_F(RenderableChunkTest, OneLargeGroupSplitsIntoFullBuffers)
{
	w.Register(1, kOpenCube);
	Fill(w, 0, 3334, 1); // 20,004 faces
	const Built b = BuildIntoMemory(w, m_slot);
	// 3334 blocks with six faces each give 20,004 faces: two full buffers and 2004 left over.
	EXPECT_EQ(b.bufferFaces, std::vector<int>({ 9000, 9000, 2004 }));
	ASSERT_EQ(b.tasks.size(), 3u);
	for (size_t i = 0; i < 3; ++i)
	{
		EXPECT_EQ(b.tasks[i].buffer, i);
		// Each part opens its own buffer, so its first vertex is 0.
		EXPECT_EQ(b.tasks[i].first, 0u);
		EXPECT_EQ(b.tasks[i].faces, b.bufferFaces[i]);
	}
	EXPECT_EQ(m_slot.GetTotalFaceCount(), 20004);
}

TEST_F(RenderableChunkTest, CheckerboardChunk)
{
	w.Register(1, kStone);
	for (int i = 0; i < 4096; ++i)
	{
		const int x = i & 15, z = (i >> 4) & 15, y = i >> 8;
		// Stone hides the faces of touching stone, but here no two blocks share a side. All 2048
		// blocks keep six faces, 12,288 in total, which is 9000 + 3288.
		if ((x + y + z) % 2 == 0)
			w.Set(C + x, Y + y, C + z, 1);
	}
	const Built b = BuildIntoMemory(w, m_slot);
	EXPECT_EQ(b.bufferFaces, std::vector<int>({ 9000, 3288 }));
	ASSERT_EQ(b.tasks.size(), 2u);
	EXPECT_EQ(b.tasks[0].faces + b.tasks[1].faces, 12288);
}

TEST_F(RenderableChunkTest, RoomLeftDecidesBetweenStayingStartingAndSplitting)
{
	struct Case
	{
		const char* name;
		// Six faces a block: 1367 blocks make 8202 faces and leave 798 of 9000 free, while 1333
		// blocks make 7998 and leave 1002.
		int firstBlocks, secondBlocks;
		std::vector<int> buffers;
		std::vector<int> taskFaces;
		std::vector<uint32_t> taskBuffers;
	};
	const Case cases[] = {
		// 798 faces left: a group of 504 stays in the buffer
		{ "stays", 1367, 84, { 8706 }, { 8202, 504 }, { 0, 0 } },
		// 798 left (under 900): a group of 1,002 starts a new buffer
		{ "new buffer", 1367, 167, { 9000, 1002 }, { 8202, 1002 }, { 0, 1 } },
		// 1,002 left (not under 900): a group of 2,004 fills it and is split
		{ "split", 1333, 334, { 9000, 1002 }, { 7998, 1002, 1002 }, { 0, 0, 1 } },
	};
	for (const Case& c : cases)
	{
		// A fresh world for each case, so no blocks of the case before are counted.
		TessellationWorld t;
		t.Register(1, kOpenCube);
		// another render pass: the two groups never share a task
		t.Register(2, kOpenCube | BlockTemplate::ATT_ALPHA_TEST);
		Fill(t, 0, c.firstBlocks, 1);
		Fill(t, c.firstBlocks, c.secondBlocks, 2);
		RenderableChunk slot;
		const Built b = BuildIntoMemory(t, slot);
		EXPECT_EQ(b.bufferFaces, c.buffers) << c.name;
		std::vector<int> faces;
		std::vector<uint32_t> buffers;
		for (const auto& task : b.tasks)
		{
			faces.push_back(task.faces);
			buffers.push_back(task.buffer);
		}
		EXPECT_EQ(faces, c.taskFaces) << c.name;
		EXPECT_EQ(buffers, c.taskBuffers) << c.name;
	}
}

TEST_F(RenderableChunkTest, CompatibleGroupsShareOneTask)
{
	w.Register(1, kOpenCube);
	w.Register(2, kOpenCube);
	w.Set(C, Y, C, 1);
	w.Set(C + 5, Y, C, 2);
	const Built b = BuildIntoMemory(w, m_slot);
	// The two templates have equal flags and so fall into the same render pass, which lets one
	// task cover the 6 + 6 faces.
	ASSERT_EQ(b.tasks.size(), 1u);
	EXPECT_EQ(b.tasks[0].faces, 12);
	EXPECT_EQ(b.bufferFaces, std::vector<int>({ 12 }));
}

TEST_F(RenderableChunkTest, BlockWithOneMaterialOnTwoFacesDrawsAllItsFaces)
{
	w.Register(1, kOpenCube);
	w.Set(C, Y, C, 1);
	w.Set(C + 2, Y, C, 1);
	{
		// SetBlockMaterial is called on the world directly, so the lock that w.Set takes by itself
		// has to be taken here.
		Scoped_WriteLock lock(w.m_world.GetReadWriteLock());
		for (int x : { C, C + 2 })
		{
			ASSERT_TRUE(w.m_world.SetBlockMaterial(static_cast<uint16_t>(x), Y, C, 0, 7));
			ASSERT_TRUE(w.m_world.SetBlockMaterial(static_cast<uint16_t>(x), Y, C, 5, 7));
		}
	}
	const Built b = BuildIntoMemory(w, m_slot);
	// template group: 12 counted, 8 drawn; material 7: 2 counted (one per block), 4 drawn
	EXPECT_EQ(m_slot.GetTotalFaceCount(), 14);
	int total = 0, materialFaces = 0;
	for (const auto& t : b.tasks)
	{
		total += t.faces;
		if (t.material == 7)
			materialFaces += t.faces;
	}
	EXPECT_EQ(total, 12) << "no face of the two blocks is dropped";
	EXPECT_EQ(materialFaces, 4);
}

TEST(BlockRenderTaskPool, LowestFreeSlotFirst)
{
	// The pool is static and shared by the tests of the process, so it is emptied first to make
	// the slots start at 0.
	BlockRenderTask::ReleaseTaskPool();
	std::vector<BlockRenderTask*> tasks;
	for (int i = 0; i < 9; ++i)
		tasks.push_back(BlockRenderTask::CreateTask());
	EXPECT_EQ(tasks[8]->GetPoolSlot(), 8);
	// Slot 7 is released before slot 3, yet 3 is handed out first: the lowest number wins, not the
	// order of release. With 0 to 8 in use again, the next task gets slot 9.
	BlockRenderTask::ReleaseTask(tasks[7]);
	BlockRenderTask::ReleaseTask(tasks[3]);
	EXPECT_EQ(BlockRenderTask::CreateTask(), tasks[3]);
	EXPECT_EQ(BlockRenderTask::CreateTask(), tasks[7]);
	EXPECT_EQ(BlockRenderTask::CreateTask()->GetPoolSlot(), 9);
	BlockRenderTask::ReleaseTaskPool();
}
