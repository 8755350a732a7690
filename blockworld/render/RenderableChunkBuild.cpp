// The render half of RenderableChunk: instance groups, the two builds (at once into device
// buffers, on the builder thread into memory), upload, render queue and device life.
#include "blockworld/core/RenderableChunk.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/render/BlockRenderTask.h"
#include "blockworld/render/BlockTessellator.h"
#include "blockworld/render/ChunkVertexBuilderManager.h"
#include "io/BlockReadWriteLock.h"
#include "math/NumberCast.h"
#include "renderer/VertexBufferPool.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		// A face is a quad of four vertices. Buffers are sized in faces, while task offsets count
		// vertices.
		const int kFaceBytes = 4 * static_cast<int>(sizeof(BlockVertexCompressed));
		const uint32_t kBlockVertexFormat = 466;

		/** the scratch of one building thread, kept for the thread's life */
		struct BuildScratch
		{
			// Owned here and reused from build to build. The groups in use stand at the front, the
			// free ones, which have no template, behind them.
			std::vector<RenderableChunk::InstanceGroup*> groups;
			// Leads from a key to a position in groups. Sorting moves the groups, so the map holds
			// only from ResetInstanceGroups up to the sort.
			std::map<int64_t, int> groupMap;
			std::unique_ptr<BlockGeneralTessellator> tessellator;
			~BuildScratch()
			{
				for (auto* g : groups)
					delete g;
			}
		};
		BuildScratch& Scratch()
		{
			// Each thread has its own, so a build on the main thread and one on the builder thread
			// share no groups or tessellator and need no lock for them.
			thread_local BuildScratch scratch;
			return scratch;
		}

		/** the group of key, else the first with this template and data (or material) or the
		* first free one, else a new one */
		RenderableChunk::InstanceGroup* FindGroup(int64_t key, BlockTemplate* pTemplate, uint32_t data, int32_t materialId)
		{
			BuildScratch& s = Scratch();
			auto it = s.groupMap.find(key);
			if (it != s.groupMap.end())
				return s.groups[static_cast<size_t>(it->second)];
			int index = -1;
			for (size_t i = 0; i < s.groups.size(); ++i)
			{
				RenderableChunk::InstanceGroup* g = s.groups[i];
				// A material group is matched by its material alone, so blocks of different
				// templates can meet in one. A plain group needs the same template and data and no
				// material.
				const bool match = materialId > 0 ? g->m_nMaterialId == materialId : (g->m_pTemplate == pTemplate && g->m_blockData == data && g->m_nMaterialId <= 0);
				if (g->m_pTemplate && match)
				{
					index = static_cast<int>(i);
					break;
				}
				// The first free group marks the end of those in use, so no match can lie behind
				// it and it is claimed.
				if (!g->m_pTemplate)
				{
					g->m_pTemplate = pTemplate;
					g->m_blockData = data;
					g->m_nMaterialId = materialId;
					index = static_cast<int>(i);
					break;
				}
			}
			if (index < 0)
			{
				auto* g = new RenderableChunk::InstanceGroup();
				g->m_pTemplate = pTemplate;
				g->m_blockData = data;
				g->m_nMaterialId = materialId;
				s.groups.push_back(g);
				index = static_cast<int>(s.groups.size()) - 1;
			}
			s.groupMap[key] = index;
			return s.groups[static_cast<size_t>(index)];
		}
	}

	// ---- scratch and instance groups ----

	std::vector<RenderableChunk::InstanceGroup*>& RenderableChunk::GetInstanceGroups() { return Scratch().groups; }

	std::map<int64_t, int>& RenderableChunk::GetInstanceMap() { return Scratch().groupMap; }

	BlockGeneralTessellator& RenderableChunk::GetBlockTessellator()
	{
		BuildScratch& s = Scratch();
		if (!s.tessellator)
			s.tessellator = std::make_unique<BlockGeneralTessellator>(m_pWorld);
		// The tessellator outlives the slot that first asked for it, so the world is set anew for
		// each caller.
		s.tessellator->SetWorld(m_pWorld);
		return *s.tessellator;
	}

	void RenderableChunk::ResetInstanceGroups()
	{
		BuildScratch& s = Scratch();
		for (InstanceGroup* g : s.groups)
		{
			// The used groups lead the list, so the first untouched one ends the work.
			if (!g->m_pTemplate && g->instances.empty())
				break;
			g->reset();
		}
		if (s.groups.empty())
			s.groups.push_back(new InstanceGroup());
		s.groupMap.clear();
	}

	int RenderableChunk::BuildInstanceGroupsByIdAndData(BlockChunk* chunk)
	{
		// the thread's tessellator answers from its copy of the chunk when it holds one
		BlockGeneralTessellator& tessellator = GetBlockTessellator();
		int total = 0;
		for (int i = 0; i < BlockConfig::g_chunkBlockCount; ++i)
		{
			const uint16_t index = static_cast<uint16_t>(i);
			Block* block = chunk->GetBlock(index);
			if (!block || !block->m_pTemplate)
				continue;
			BlockTemplate* tmpl = block->m_pTemplate;
			if (!tmpl->IsMatchAttribute(BlockTemplate::ATT_CUBE_MODEL) || !tessellator.IsVisibleBlock(chunk, index, block))
				continue;
			// Blocks with the colour attribute are grouped under data 0, so differing colours do
			// not split them into many groups and tasks.
			const uint32_t data = tmpl->IsMatchAttribute(BlockTemplate::ATT_COLOR_DATA) ? 0 : block->GetUserData();
			// Template 5 with data 3 gets the key 5 | 3 << 12 = 12293.
			InstanceGroup* group = FindGroup(static_cast<int64_t>(tmpl->GetID()) | static_cast<int64_t>(data) << 12, tmpl, data, -1);
			group->instances.push_back(index);
			const int faces = tmpl->GetBlockModelByData(data).GetFaceCount();
			group->m_nFaceCount += faces;
			total += faces;
			if (!chunk->HasBlockMaterial(index))
				continue;
			for (int f = 0; f < faces; ++f)
			{
				const int32_t material = chunk->GetBlockFaceMaterial(index, f);
				if (material <= 0)
					continue;
				InstanceGroup* mg = FindGroup(static_cast<int64_t>(material) << 32, tmpl, data, material);
				// The indexes rise, so a block already noted can only be the last entry. A block
				// of six faces with one material on two of them and another on a third counts 6 +
				// 1 + 1 = 8.
				if (mg->instances.empty() || mg->instances.back() != index)
				{
					mg->instances.push_back(index);
					mg->m_nFaceCount += 1;
					total += 1;
				}
			}
		}
		return total;
	}

	bool RenderableChunk::InstanceGroup::CanShareRenderBufferWith(const InstanceGroup* other) const
	{
		if (!other || !m_pTemplate || !other->m_pTemplate)
			return false;
		// Groups that agree in all of these can be drawn by one task. FillBuffers then lets the
		// next group run on in the task of the one before, which keeps the first group's template.
		return m_pTemplate->GetCategoryRender() == other->m_pTemplate->GetCategoryRender() && m_nMaterialId == other->m_nMaterialId &&
			m_pTemplate->GetTexture0(m_blockData) == other->m_pTemplate->GetTexture0(other->m_blockData) &&
			m_pTemplate->GetNormalMap() == other->m_pTemplate->GetNormalMap();
	}

	void RenderableChunk::SortAndMergeInstanceGroupsByTexture()
	{
		auto& groups = Scratch().groups;
		auto end = std::find_if(groups.begin(), groups.end(), [](InstanceGroup* g) { return g->m_nFaceCount == 0; });
		// Puts lower render priorities first, then goes by template id, and by data within one
		// template. Nothing is merged here; the order only brings groups next to each other that
		// FillBuffers may join. From here on the positions in the group map no longer fit.
		std::sort(groups.begin(), end, [](const InstanceGroup* a, const InstanceGroup* b) {
			if (a->m_pTemplate == b->m_pTemplate)
				return a->m_blockData < b->m_blockData;
			if (a->m_pTemplate->GetRenderPriority() != b->m_pTemplate->GetRenderPriority())
				return a->m_pTemplate->GetRenderPriority() < b->m_pTemplate->GetRenderPriority();
			return a->m_pTemplate->GetID() < b->m_pTemplate->GetID();
		});
	}

	// ---- filling buffers ----

	template <typename Sink>
	bool RenderableChunk::FillBuffers(BlockChunk* chunk, Sink& sink)
	{
		// Serves both sinks: groups the visible blocks, sorts the groups, then tessellates block
		// by block into buffers the sink opens. New tasks go to m_builderRenderTasks. False means
		// that a buffer could not be had or that the slot lost its claim while a writer was let
		// in; the tasks made so far stay in the list.
		ResetInstanceGroups();
		if (!sink.StepAside())
			return false;
		BlockGeneralTessellator& tessellator = GetBlockTessellator();
		// the chunk and its border are copied once (for grouping and tessellation); a writer
		// let in may change them, so the copy is taken again after each step aside that
		// yielded. A chunk without block records has nothing to copy.
		if (chunk->GetBlockCount() > 0)
			tessellator.BeginChunk(chunk);
		// Ends the copy on every way out, the early returns included. Otherwise the thread's
		// tessellator would carry this chunk's copy into its next build.
		struct EndCopy
		{
			BlockGeneralTessellator& t;
			~EndCopy() { t.EndChunk(); }
		} endCopy{ tessellator };
		const int total = BuildInstanceGroupsByIdAndData(chunk);
		// Taken before the next two chances to step aside, so one comparison after the sort covers
		// both.
		const int yieldsBefore = sink.yields;
		if (!sink.StepAside())
			return false;
		m_totalFaceCount = total;
		// A chunk with nothing to draw is a success without a buffer or a task.
		if (total < 1)
			return true;
		SortAndMergeInstanceGroupsByTexture();
		if (!sink.StepAside())
			return false;
		if (sink.yields != yieldsBefore)
			tessellator.BeginChunk(chunk);
		const int method = GetShaderID();
		const int F = static_cast<int>(BlockConfig::g_maxFaceCountPerBatch);
		int written = 0, room = 0;
		uint32_t vertexOffset = 0;
		char* target = nullptr;
		// a buffer opened for a block is never smaller than that block's faces: material
		// groups count one face per block, so the total can fall short of what is drawn
		auto open = [&](int atLeast) {
			// With 100 faces counted, 98 written and a block of 6 next, max(2, 6) opens room for 6
			// and not for 2.
			const int faces = std::min(F, std::max(total - written, atLeast));
			target = sink.Open(faces);
			room = faces;
			vertexOffset = 0;
			return target != nullptr;
		};
		if (!open(std::min(F, total)))
			return false;
		BlockRenderTask* task = nullptr;
		InstanceGroup* previous = nullptr;
		auto newTask = [&](InstanceGroup* g) {
			task = BlockRenderTask::CreateTask();
			// Takes the current buffer and offset, so it must run after open: a closed DeviceSink
			// has no buffer and answers 0.
			task->Init(g->m_pTemplate, static_cast<uint16_t>(g->m_blockData), vertexOffset, sink.BufferId(), chunk->GetMinBlockWs());
			task->SetMaterialId(g->m_nMaterialId);
			m_builderRenderTasks.push_back(task);
		};
		for (InstanceGroup* group : Scratch().groups)
		{
			if (group->instances.empty())
				break;
			const int facesPerBlock = group->m_pTemplate->GetBlockModelByData(group->m_blockData).GetFaceCount();
			// Leaves the tail of a nearly full buffer unused so as not to split a group. If F were
			// 1000, a group of 90 faces with room for 80 would start a new buffer, while one of
			// 400 with room for 300 would fill the rest first and split in the loop below.
			if (room < group->m_nFaceCount && room < F / 10)
			{
				sink.Close();
				if (!open(facesPerBlock))
					return false;
				newTask(group);
			}
			else if (!(task && previous && previous->CanShareRenderBufferWith(group)))
				newTask(group);
			for (uint16_t index : group->instances)
			{
				// Asks for room for all of the model's faces, since the number really drawn is
				// known only after tessellation. A task draws from a single buffer, so a new
				// buffer needs a new task.
				if (room < facesPerBlock)
				{
					sink.Close();
					if (!open(facesPerBlock))
						return false;
					newTask(group);
				}
				BlockVertexCompressed* vertices = nullptr;
				auto* at = reinterpret_cast<BlockVertexCompressed*>(target + static_cast<size_t>(vertexOffset) * sizeof(BlockVertexCompressed));
				// The tessellator may write straight to at or hand back vertices of its own; only
				// the second case needs the copy below.
				const int f = tessellator.TessellateBlockInto(chunk, index, method, at, room, &vertices, group->m_nMaterialId);
				if (f > 0)
				{
					// The block is left out and neither offset nor room moves, so the blocks after
					// it still land in the right place.
					if (f > room)
						CLogger::GetSingleton().WriteFormated("fatal error: not enough face count in vertex buffer. \n");
					else
					{
						if (vertices != at)
							std::memcpy(at, vertices, static_cast<size_t>(f) * kFaceBytes);
						// Three faces move the offset by 12 vertices, take 3 from the room and add
						// 3 to written. The four counts must move together, or the task and the
						// buffer would disagree.
						vertexOffset += static_cast<uint32_t>(4 * f);
						task->AddRectFace(f);
						room -= f;
						written += f;
					}
				}
				const int yields = sink.yields;
				// A chance after each block keeps a waiting writer's wait down to about one
				// block's work.
				if (!sink.StepAside())
					return false;
				if (sink.yields != yields)
					tessellator.BeginChunk(chunk);
			}
			previous = group;
		}
		sink.Close();
		return true;
	}

	namespace
	{
		/** the build at once: device buffers from the pool, no stepping aside */
		struct DeviceSink
		{
			RenderableChunk* slot;
			KelmVertexBuffer* current = nullptr;
			char* Open(int faces)
			{
				current = slot->RequestVertexBuffer(faces);
				void* data = nullptr;
				if (!current || !current->Lock(&data))
				{
					// The buffer is already in the slot's list, so it is released with the others
					// even though it could not be locked.
					current = nullptr;
					return nullptr;
				}
				return static_cast<char*>(data);
			}
			void Close()
			{
				if (current)
					current->Unlock();
				current = nullptr;
			}
			uint32_t BufferId() const { return current ? current->GetDevicePointer() : 0; }
			int yields = 0;
			// As yields stays 0, FillBuffers takes the chunk's copy once and not again.
			bool StepAside() { return true; }
		};
	}

	void RenderableChunk::BuildRenderGroup()
	{
		if (!m_pWorld || !m_pRegion || m_pRegion->IsLocked())
			return;
		// The old tasks and buffers go before the new build, so a slot whose chunk is gone ends up
		// with nothing to draw. The new tasks wait in m_builderRenderTasks until
		// RebuildRenderBuffer swaps them in.
		ReleaseActiveTasks();
		ReleaseVertexBuffers();
		BlockChunk* chunk = GetChunk();
		if (!chunk)
			return;
		DeviceSink sink{ this };
		// A failed build can leave a device buffer locked; closing the sink unlocks it.
		if (!FillBuffers(chunk, sink))
			sink.Close();
	}

	namespace
	{
		/** the builder thread's build: memory buffers, stepping aside for writers */
		struct MemorySink
		{
			RenderableChunk* slot;
			Scoped_ReadLock* outer;
			CBlockWorld* world;
			BlockRegion* region;
			int16_t regionX;
			uint16_t regionZ;
			bool regionLocked = true;
			int yields = 0;
			int current = -1;
			char* Open(int faces)
			{
				KelmMemoryBuffer* buffer = slot->RequestMemoryBuffer(faces, &current);
				void* data = nullptr;
				buffer->Lock(&data);
				return static_cast<char*>(data);
			}
			void Close() {}
			// A place in the slot's memory buffers, standing in until
			// UploadFromMemoryToDeviceBuffer puts the device's number there.
			uint32_t BufferId() const { return static_cast<uint32_t>(current); }
			/** lets a waiting writer in; the region's lock goes too, so a script that locks
			* the region while it holds the world's write lock never waits on this build */
			bool StepAside()
			{
				// Without an outer lock there is nothing to give up, so the build runs through.
				if (!outer || !world->GetReadWriteLock().HasWaitingWriters())
					return true;
				region->GetReadWriteLock().EndRead();
				// Tells RebuildRenderBufferToMemory not to end a read that has already ended,
				// should one of the checks below fail.
				regionLocked = false;
				outer->unlock();
				outer->lock();
				++yields;
				// Anything may have changed while both locks were gone. A slot marked dirty in the
				// meantime would only yield an outdated build, so it is given up.
				if (!world->IsInBlockWorld() || slot->IsDirty())
					return false;
				BlockRegion* again = world->GetRegion(static_cast<uint16_t>(regionX), regionZ);
				// The region is looked up by its saved coordinates and compared as a pointer
				// first, so the old pointer is not followed unless the world still has that
				// region. The slot must also still belong to it.
				if (again != region || !again || again->IsLocked() || slot->GetRegion() != region)
					return false;
				region->GetReadWriteLock().BeginRead();
				regionLocked = true;
				return true;
			}
		};
	}

	void RenderableChunk::RebuildRenderBufferToMemory(Scoped_ReadLock* outerLock, int* yieldCount)
	{
		if (GetChunkBuildState() != ChunkBuild_Rebuilding || !m_pWorld || !m_pRegion || m_pRegion->IsLocked())
			return;
		// Kept in a local because the slot may be given another region while the build steps
		// aside, and the read must end on the region where it began.
		BlockRegion* region = m_pRegion;
		region->GetReadWriteLock().BeginRead();
		// Cleared before the build, not after it: a change made while the build steps aside raises
		// the flag again, and StepAside then sees it. Clearing it at the end would lose that
		// change.
		SetDirty(false);
		if (IsMainRenderer() && m_chunkIndex >= 0)
			region->SetChunkDirty(static_cast<uint16_t>(m_chunkIndex), false);
		// Drops what an earlier build left behind, since the buffer indexes in new tasks count
		// from 0.
		ClearBuilderBuffer();
		MemorySink sink{ this, outerLock, m_pWorld, region, m_regionX, m_regionZ };
		if (BlockChunk* chunk = GetChunk())
			FillBuffers(chunk, sink);
		if (sink.regionLocked)
			region->GetReadWriteLock().EndRead();
		if (yieldCount)
			*yieldCount = sink.yields;
	}

	// ---- buffers ----

	KelmVertexBufferPool* RenderableChunk::GetVertexBufferPool()
	{
		return CVertexBufferPoolManager::GetInstance().CreateGetPool("chunk");
	}

	KelmVertexBuffer* RenderableChunk::RequestVertexBuffer(int faceCount)
	{
		KelmVertexBuffer* buffer = GetVertexBufferPool()->CreateBuffer(static_cast<uint32_t>(faceCount * kFaceBytes), kBlockVertexFormat, 8, 1);
		// An invalid buffer goes back to the pool at once; only good ones enter m_vertexBuffers,
		// from which ReleaseVertexBuffers returns them.
		if (!buffer || !buffer->IsValid())
		{
			CLogger::GetSingleton().WriteFormated("warn: failed to CreateVertexBuffer of size %d for renderable chunk\n", faceCount);
			if (buffer)
				GetVertexBufferPool()->ReleaseBuffer(buffer);
			return nullptr;
		}
		m_vertexBuffers.push_back(buffer);
		return buffer;
	}

	KelmMemoryBuffer* RenderableChunk::RequestMemoryBuffer(int faceCount, int* index)
	{
		m_memoryBuffers.emplace_back();
		m_memoryBuffers.back().CreateBuffer(static_cast<uint32_t>(faceCount * kFaceBytes));
		// The index is what tasks keep, as no device number exists yet.
		if (index)
			*index = static_cast<int>(m_memoryBuffers.size()) - 1;
		return &m_memoryBuffers.back();
	}

	void RenderableChunk::UploadFromMemoryToDeviceBuffer()
	{
		// The old image goes even when there is nothing to upload, so a chunk that became empty
		// stops being drawn.
		ReleaseVertexBuffers();
		ReleaseActiveTasks();
		if (m_memoryBuffers.empty())
			return;
		// A 0 marks a buffer that could not be made. With names {7, 0}, tasks of buffer 0 get 7
		// and move to the active list, while tasks of buffer 1 are released.
		std::vector<uint32_t> deviceNames(m_memoryBuffers.size(), 0);
		for (size_t i = 0; i < m_memoryBuffers.size(); ++i)
		{
			KelmMemoryBuffer& memory = m_memoryBuffers[i];
			if (KelmVertexBuffer* device = RequestVertexBuffer(static_cast<int>(memory.GetBufferSize()) / kFaceBytes))
			{
				device->UploadMemoryBuffer(memory.GetMemoryPointer(), static_cast<int>(memory.GetBufferSize()));
				deviceNames[i] = device->GetDevicePointer();
			}
		}
		for (BlockRenderTask* task : m_builderRenderTasks)
		{
			const uint32_t index = task->GetVertexBuffer();
			if (index < deviceNames.size() && deviceNames[index] != 0)
			{
				task->SetVertexBuffer(deviceNames[index]);
				m_renderTasks.push_back(task);
			}
			else
				BlockRenderTask::ReleaseTask(task);
		}
		// Each task has been moved on or released by now, so the list is emptied without releasing
		// again.
		m_builderRenderTasks.clear();
		for (KelmMemoryBuffer& memory : m_memoryBuffers)
			memory.ReleaseBuffer();
		m_memoryBuffers.clear();
	}

	void RenderableChunk::ClearBuilderBuffer()
	{
		// Tasks and memory go together, because the tasks name these buffers by index.
		ReleaseBuilderTasks();
		for (KelmMemoryBuffer& memory : m_memoryBuffers)
			memory.ReleaseBuffer();
		m_memoryBuffers.clear();
	}

	void RenderableChunk::ReleaseBuilderTasks()
	{
		for (BlockRenderTask* task : m_builderRenderTasks)
			BlockRenderTask::ReleaseTask(task);
		m_builderRenderTasks.clear();
	}

	void RenderableChunk::ReleaseActiveTasks()
	{
		for (BlockRenderTask* task : m_renderTasks)
			BlockRenderTask::ReleaseTask(task);
		m_renderTasks.clear();
	}

	void RenderableChunk::ClearRenderTasks() { ReleaseActiveTasks(); }

	void RenderableChunk::ReleaseVertexBuffers()
	{
		if (m_vertexBuffers.empty())
			return;
		KelmVertexBufferPool* pool = GetVertexBufferPool();
		for (KelmVertexBuffer* buffer : m_vertexBuffers)
			pool->ReleaseBuffer(buffer);
		m_vertexBuffers.clear();
	}

	int RenderableChunk::GetVertexBufferBytes() const
	{
		int bytes = 0;
		for (const KelmVertexBuffer* buffer : m_vertexBuffers)
			bytes += static_cast<int>(buffer->GetBufferSize());
		return bytes;
	}

	int RenderableChunk::GetLastBufferBytes()
	{
		const int bytes = GetVertexBufferBytes();
		// Remembers the last size above 0. After 4096 bytes have been released the answer is still
		// 4096, which gives an estimate for the next build.
		if (bytes > 0)
			m_nLastBufferBytes = bytes;
		return m_nLastBufferBytes;
	}

	// ---- life of the slot's data ----

	void RenderableChunk::OnLeaveWorld()
	{
		ReleaseActiveTasks();
		ReleaseVertexBuffers();
		// During a build the builder may be writing to this memory, so it is left alone.
		if (!IsBuildingBuffer())
			ClearBuilderBuffer();
		Reset();
	}

	void RenderableChunk::ClearChunkData()
	{
		// The flag also makes a running build give up when it next lets a writer in.
		SetDirty(true);
		m_nDelayedRebuildTick = 0;
		if (!IsBuildingBuffer())
		{
			ReleaseActiveTasks();
			ClearBuilderBuffer();
		}
		else
			CLogger::GetSingleton().WriteFormated("warn: chunk is rebuilding when clearing it\n");
		ReleaseVertexBuffers();
		SetChunkBuildState(ChunkBuild_Empty);
	}

	void RenderableChunk::DeleteDeviceObjects()
	{
		// Only the device side goes; tasks and memory waiting for upload are kept.
		ReleaseActiveTasks();
		ReleaseVertexBuffers();
	}

	void RenderableChunk::RendererRecreated()
	{
		ReleaseActiveTasks();
		// the GL names died with the context: forget them
		m_vertexBuffers.clear();
	}

	void RenderableChunk::StaticRelease() { BlockRenderTask::ReleaseTaskPool(); }

	bool RenderableChunk::ShouldRebuildRenderBuffer(CBlockWorld* world, bool checkDirty, bool checkRegionDirty)
	{
		(void)world;
		if (!m_pRegion || m_pRegion->IsLocked())
			return false;
		if (m_pWorld != m_pRegion->GetBlockWorld())
			m_pWorld = m_pRegion->GetBlockWorld();
		if (IsBuildingBuffer())
			return false;
		// Either flag is enough: the slot's own or the region's for this chunk. The region is
		// asked only with a valid index, as a negative one would turn into a large unsigned
		// number.
		return (checkDirty && IsDirty()) || (checkRegionDirty && m_chunkIndex >= 0 && m_pRegion->IsChunkDirty(static_cast<uint16_t>(m_chunkIndex)));
	}

	bool RenderableChunk::RebuildRenderBuffer(CBlockWorld* world, bool useBuilder)
	{
		(void)world;
		if (!m_pRegion || m_pRegion->IsLocked())
			return true;
		// Here the answer is the queue's, so the caller can tell whether the slot was taken in.
		// The other ways out give true, also when a locked region or a running build meant that
		// nothing was done.
		if (useBuilder)
			return ChunkVertexBuilderManager::GetInstance().AddChunk(this);
		if (IsBuildingBuffer())
			return true;
		BuildRenderGroup();
		SetDirty(false);
		if (IsMainRenderer() && m_chunkIndex >= 0)
			m_pRegion->SetChunkDirty(static_cast<uint16_t>(m_chunkIndex), false);
		SetChunkBuildState(ChunkBuild_Ready);
		m_nDelayedRebuildTick = 0;
		// The active list is emptied before the swap, so the builder's list comes out empty and no
		// old task is left in it.
		ReleaseActiveTasks();
		m_renderTasks.swap(m_builderRenderTasks);
		for (KelmMemoryBuffer& memory : m_memoryBuffers)
			memory.ReleaseBuffer();
		m_memoryBuffers.clear();
		return true;
	}

	void RenderableChunk::FillRenderQueue(CBlockWorld* world)
	{
		if (IsDirty() || m_renderTasks.empty() || !m_pRegion || m_pRegion->IsLocked() || !world)
			return;
		if (m_pWorld != m_pRegion->GetBlockWorld())
			m_pWorld = m_pRegion->GetBlockWorld();
		uint32_t view = 0;
		const bool byChunk = world->IsGroupByChunkBeforeTexture();
		// A negative view index counts as 0, since it would become a huge number when made
		// unsigned.
		if (byChunk)
			view = static_cast<uint32_t>(std::max<int16_t>(m_nViewIndex, 0));
		else
		{
			const Int16x3 pos = GetChunkPosWs();
			const Uint16x3& eye = world->GetEyeChunkId();
			const double dx = pos.x - eye.x, dy = pos.y - eye.y, dz = pos.z - eye.z;
			const double d = world->GetActiveChunkDim();
			// Squared distance from the eye against 3 * d * d, held to 1 and spread over 0 to
			// 4095. Three chunks away in x and four in z with d at 10 gives 25 / 300, hence 341. A
			// d of 0 counts as farthest.
			const double ratio = d > 0 ? std::min(1.0, (dx * dx + dy * dy + dz * dz) / (3.0 * d * d)) : 1.0;
			view = KelmEngine::SaturatingCast<uint32_t>(ratio * 4095);
		}
		for (BlockRenderTask* task : m_renderTasks)
		{
			BlockTemplate* tmpl = task->GetTemplate();
			if (!tmpl)
				continue;
			const uint32_t t = tmpl->GetID();
			const uint32_t c = tmpl->GetCategoryID();
			// The top four bits hold the priority turned round, so a higher priority gives a
			// smaller number.
			uint32_t order = static_cast<uint32_t>(BlockTemplate::g_maxRenderPriority - tmpl->GetRenderPriority()) << 28;
			// Blended tasks count the view downward, so farther chunks get smaller numbers. At the
			// highest priority, view 341, id 5 and category 2 give 0x0EAA0205 here and 0x01550205
			// when grouped by chunk. Otherwise category and id come before the view, giving
			// 0x00205155, which keeps equal templates together across chunks.
			if (tmpl->GetCategoryRender() == PassBlended)
				order = ((order + 0xFFF0000u - view * 0x10000u) | t) + c * 256u;
			else if (byChunk)
				order = ((order + view * 0x10000u) | t) + c * 256u;
			else
				order = (order | view) + ((c * 256u + t) << 12);
			task->SetRenderOrder(order);
			world->AddRenderTask(task);
		}
	}
}
