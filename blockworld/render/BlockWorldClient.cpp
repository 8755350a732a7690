/*
 * Draws the client's block world: it picks the chunks in view, has their vertex buffers rebuilt
 * within budgets, gathers their render tasks and issues the draw calls. PreRender does the
 * gathering for a frame and has to run before Render, which draws one pass from the queues
 * PreRender filled. Both work on the visible chunk list, which is ordered outward from the eye, so
 * cutting its tail gives up the far chunks first. The queues hold plain task pointers and are
 * emptied whenever device objects are released. Entering, leaving and bulk changes to the world
 * take its write lock, and leaving stops the chunk builder before that lock is taken.
 */
#include "blockworld/render/BlockWorldClient.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <set>

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "app/KelmEngineSettings.h"
#include "assets/world/KelmWorldAsset.h"
#include "blockworld/blocks/BlockMaterial.h"
#include "blockworld/blocks/BlockLightGridClient.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/RenderableChunk.h"
#include "blockworld/render/BlockTessellateFastCutCfg.h"
#include "blockworld/render/ChunkVertexBuilderManager.h"
#include "blockworld/render/MultiFrameBlockWorldRenderer.h"
#include "core/AttributeClass.h"
#include "math/NumberCast.h"
#include "math/ShapeAABB.h"
#include "math/ShapeSphere.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectScene.h"
#include "renderer/VertexBufferPool.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/SceneObject.h"

namespace KelmEngine
{
	namespace
	{
		// Set by the constructor and reset by the destructor, so GetInstance returns null before
		// the first client exists. A second client takes the place of the first.
		BlockWorldClient* g_blockWorldClient = nullptr;
		const float kBlockSize = BlockConfig::g_blockSize;

		SceneState* FrameState() { return BlockWorldClient::GetFrameSceneState(); }

		// Eye in world coordinates, narrowed to float. The scene's frame state is asked first,
		// then the current camera; with neither, the result is the zero point, so a caller can't
		// tell that case from an eye really standing there.
		Vector3 EyePosition()
		{
			if (SceneState* state = FrameState())
			{
				const DVector3& e = state->GetEyePosition();
				return Vector3(static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z));
			}
			if (CBaseCamera* camera = IScene::GetInstance().GetCurrentCamera())
			{
				const DVector3 e = camera->GetEyePosition();
				return Vector3(static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z));
			}
			return Vector3(0.f, 0.f, 0.f);
		}

		Vector3 RenderOrigin() { return BlockWorldClient::GetViewOrigin(); }

		// Steps of the chunk spiral in UpdateVisibleChunks, in turning order: +x, +z, -x, -z. The
		// spiral closes into a full square only if each entry is a quarter turn from the one
		// before it, in the same sense.
		const std::pair<int, int> kXZDirections[4] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
	}

	// Finds out whether the camera's frustum is kept relative to the render origin or in world
	// coordinates, by testing which reading puts the near plane's centre closer to the eye. With
	// origin x 1000 and eye x 1010, a near centre at x 10.1 is 0.1 off when read as relative and
	// 999.9 off when read as absolute, so the origin is returned. A near centre at 1010.1 gives
	// the zero vector instead.
	Vector3 BlockWorldClient::GetViewOrigin()
	{
		const DVector3 o = IScene::GetInstance().GetRenderOrigin();
		const Vector3 origin(static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z));
		CBaseCamera* camera = IScene::GetInstance().GetCurrentCamera();
		if (!camera)
			return origin;
		const DVector3& e = camera->GetEyePosition();
		const Vector3 eye(static_cast<float>(e.x), static_cast<float>(e.y), static_cast<float>(e.z));
		const Vector3 nearCenter = camera->GetFrustum()->GetNearCenter();
		const Vector3 relative = nearCenter - (eye - origin), absolute = nearCenter - eye;
		return relative.squaredLength() <= absolute.squaredLength() ? origin : Vector3(0.f, 0.f, 0.f);
	}

	BlockWorldClient::BlockWorldClient()
	{
		g_blockWorldClient = this;
		// The size is read from the grid in place before that grid is replaced, so the client grid
		// takes over the same dimensions.
		SetLightGrid(std::make_unique<CBlockLightGridClient>(GetLightGrid().GetLightGridSize(), this));
		KelmVertexBufferPool* pool = RenderableChunk::GetVertexBufferPool();
		const uint32_t fullSize = BlockConfig::g_maxFaceCountPerBatch * 160;
		pool->SetFullSizedBufferSize(fullSize);
		// Integer division: the pooled count is the number of full-sized buffers that fit in
		// 6000000 bytes, rounded down. Raising the faces per batch therefore lowers the count.
		pool->SetMaxPooledCount(6000000 / fullSize);
		BlockTessellateFastCutCfg::init();
		m_pMultiFrameRenderer = std::make_unique<CMultiFrameBlockWorldRenderer>(this);
	}

	bool BlockWorldClient::DrawMultiFrameBlockWorld() { return m_pMultiFrameRenderer && m_pMultiFrameRenderer->Draw(-1); }

	bool BlockWorldClient::DrawMultiFrameBlockWorldOnSky() { return m_pMultiFrameRenderer && m_pMultiFrameRenderer->DrawToSkybox(); }

	BlockWorldClient::~BlockWorldClient()
	{
		// stop the builder before any slot goes: it may still pick one
		if (ChunkVertexBuilderManager* builder = ChunkVertexBuilderManager::PeekInstance())
			builder->Cleanup();
		ReleaseIndexBuffer();
		ForEachActiveSlot([](RenderableChunk& slot) { slot.DeleteDeviceObjects(); });
		if (m_pMultiFrameRenderer)
			m_pMultiFrameRenderer->DeleteDeviceObjects();
		ClearRenderQueues();
		m_pMultiFrameRenderer.reset();
		// The base version is named on purpose: the device objects and queues were already
		// released above, and this class's LeaveWorld would go through Cleanup again.
		if (IsInBlockWorld())
			CBlockWorld::LeaveWorld();
		RenderableChunk::StaticRelease();
		// A client created later may have registered itself in the meantime; its registration must
		// survive the end of this one.
		if (g_blockWorldClient == this)
			g_blockWorldClient = nullptr;
	}

	// Null when no scene is registered or the registered one is not a CSceneObject, so callers
	// have to test the result.
	SceneState* BlockWorldClient::GetFrameSceneState()
	{
		auto* scene = dynamic_cast<CSceneObject*>(IScene::GetRegisteredInstance());
		return scene ? scene->GetSceneState() : nullptr;
	}

	BlockWorldClient* BlockWorldClient::GetInstance() { return g_blockWorldClient; }

	// Calls fn on the d * d * 16 slots of the active window, whether or not they hold a chunk; a
	// dimension of 32 gives 16384 calls. Before the window has a size, nothing is called.
	template <typename Fn>
	void BlockWorldClient::ForEachActiveSlot(Fn fn)
	{
		const int d = GetActiveChunkDim();
		if (d <= 0)
			return;
		// z outermost, then x, then y: the order in which memory pressure picks
		// the slots it releases
		for (int z = 0; z < d; ++z)
			for (int x = 0; x < d; ++x)
				for (int y = 0; y < 16; ++y)
					fn(GetActiveChunk(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z)));
	}

	// ---- life of the world ----

	void BlockWorldClient::EnterWorld(const std::string& worldName, float x, float y, float z)
	{
		// Entering twice does nothing. The write lock below is held across both the base's loading
		// and the start of the build thread, so a reader that takes the lock never meets a
		// half-entered world.
		if (IsInBlockWorld())
			return;
		Scoped_WriteLock lock(GetReadWriteLock());
		CBlockWorld::EnterWorld(worldName, x, y, z);
		// a world another process holds is not entered
		if (IsInBlockWorld())
			ChunkVertexBuilderManager::GetInstance().StartChunkBuildThread(this);
	}

	void BlockWorldClient::LeaveWorld()
	{
		if (!IsInBlockWorld())
			return;
		// The order matters: the builder is stopped first, before the write lock is taken, then
		// the device objects go while the slots still exist, and the base leaves the world last.
		if (ChunkVertexBuilderManager* builder = ChunkVertexBuilderManager::PeekInstance())
			builder->Cleanup();
		Scoped_WriteLock lock(GetReadWriteLock());
		Cleanup();
		CBlockWorld::LeaveWorld();
	}

	void BlockWorldClient::UpdateActiveChunk()
	{
		Scoped_WriteLock lock(GetReadWriteLock());
		CBlockWorld::UpdateActiveChunk();
	}

	// Called by LeaveWorld with the write lock held. It empties the slots and the multi-frame
	// renderer of device objects but keeps the renderer itself, so the same client can enter
	// another world. The index buffer comes back at the next GetIndexBuffer call.
	void BlockWorldClient::Cleanup()
	{
		ReleaseIndexBuffer();
		ForEachActiveSlot([](RenderableChunk& slot) { slot.DeleteDeviceObjects(); });
		if (m_pMultiFrameRenderer)
			m_pMultiFrameRenderer->DeleteDeviceObjects();
		ClearRenderQueues();
		for (auto& texture : m_selectTextures)
			texture.reset();
	}

	void BlockWorldClient::DeleteAllBlocks()
	{
		Scoped_WriteLock lock(GetReadWriteLock());
		for (int rz = 0; rz < 64; ++rz)
			for (int rx = 0; rx < 64; ++rx)
				if (BlockRegion* region = GetRegion(static_cast<uint16_t>(rx), static_cast<uint16_t>(rz)))
					region->DeleteAllBlocks();
		// Every slot is marked, without the empty test ClearBlockRenderCache makes: a chunk that
		// has just lost its blocks may now count as empty, yet still has the old faces in its
		// buffer.
		ForEachActiveSlot([](RenderableChunk& slot) { slot.SetDirty(true); });
		SetVisibleChunkDirty(true);
	}

	void BlockWorldClient::ClearBlockRenderCache()
	{
		if (!IsInBlockWorld())
			return;
		ForEachActiveSlot([](RenderableChunk& slot) {
			if (!slot.IsEmptyChunk())
				slot.SetDirty(true);
		});
	}

	void BlockWorldClient::SetBlockRenderMethod(int) { KelmEngineSettings::GetSingleton().LoadGameEffectSet(0); }

	void BlockWorldClient::SetMaxBufferRebuildPerTick_FarChunk(int n)
	{
		// Raises the general limit along with the far one, so far never exceeds general after this
		// call. With a general limit of 4, a far limit of 6 makes both 6, while a far limit of 2
		// leaves the general one at 4.
		m_maxBufferRebuildPerTick_FarChunk = n;
		if (m_maxBufferRebuildPerTick < n)
			m_maxBufferRebuildPerTick = n;
	}

	bool BlockWorldClient::HasSunlightShadowMap() const
	{
		// the world uses the sun's shadow map while it may and the scene draws one
		CSceneObject* pScene = CSceneObject::GetInstance();
		return m_bUseSunlightShadowMap && pScene != nullptr && pScene->IsShadowMapEnabled();
	}

	bool BlockWorldClient::IsPointUnderWater(const Vector3& position)
	{
		if (!IsInBlockWorld())
			return false;
		uint16_t x, y, z;
		BlockCommon::ConvertToBlockIndex(position.x, position.y, position.z, x, y, z);
		// A block with any liquid template counts, not water alone. A position without a template
		// counts as dry.
		BlockTemplate* tmpl = GetBlockTemplate(x, y, z);
		return tmpl && tmpl->IsMatchAttribute(BlockTemplate::ATT_LIQUID);
	}

	// ---- per frame ----

	void BlockWorldClient::ClearRenderQueues()
	{
		// Drops the pointers without deleting the tasks, which the queues do not own. The vectors
		// keep their capacity, so refilling them each frame seldom allocates.
		for (auto& queue : m_renderQueues)
			queue.clear();
	}

	// Prepares the queues in a fixed order: eye block, light, visible list, uploads, rebuilds,
	// then filling and sorting. A shadow pass skips the light update, the uploads and the byte
	// limit on visible chunks. If block rendering is switched off, the queues are left empty and
	// Render finds no tasks in them.
	void BlockWorldClient::PreRender(bool bIsShadowPass)
	{
		if (!IsInBlockWorld())
			return;
		const Vector3 eye = EyePosition();
		Uint16x3 eyeBlock;
		BlockCommon::ConvertToBlockIndex(eye.x, eye.y, eye.z, eyeBlock.x, eyeBlock.y, eyeBlock.z);
		SetEyeBlockId(eyeBlock);
		BlockTemplate* eyeTemplate = GetBlockTemplate(eyeBlock);
		// Remembered for Render, which turns the culling of liquid faces round while the eye is
		// inside a liquid.
		m_isUnderLiquid = eyeTemplate && eyeTemplate->IsMatchAttribute(BlockTemplate::ATT_LIQUID);
		if (!bIsShadowPass)
			GetLightGrid().UpdateLighting();
		// In a shadow pass a dirty list is emptied and stays dirty, so the next main pass walks
		// the chunks again. When the list is not dirty, a shadow pass uses the one the main pass
		// left.
		if (IsVisibleChunkDirty())
			UpdateVisibleChunks(bIsShadowPass);
		ClearRenderQueues();
		if (!bIsShadowPass)
			ChunkVertexBuilderManager::GetInstance().UploadPendingChunksToDevice();
		if (!IsRenderBlocks())
			return;
		m_nBufferRebuildCountThisTick = 0;
		CheckRebuildVisibleChunks(m_bAsyncChunkMode, bIsShadowPass);
		std::vector<RenderableChunk*>& visible = GetVisibleChunks();
		if (!bIsShadowPass && !visible.empty())
		{
			// Cuts the visible list once its buffers exceed the byte limit. The slot that crosses
			// the limit is still kept, so at least one is drawn: with a limit of 100 and sizes 60,
			// 50 and 40, the sum reaches 110 at the second slot and only the third is dropped.
			// Dropped slots return when the list is next walked, not in the next frame as such.
			int64_t sum = 0;
			size_t keep = visible.size();
			for (size_t i = 0; i < visible.size(); ++i)
			{
				sum += visible[i]->GetLastBufferBytes();
				if (sum > m_nMaxVisibleVertexBufferBytes)
				{
					keep = std::max<size_t>(1, i + 1);
					break;
				}
			}
			visible.resize(keep);
		}
		for (RenderableChunk* slot : visible)
			slot->FillRenderQueue(this);
		// When grouping by chunk is on, queue 0 keeps the order in which the slots filled it,
		// nearest first. The other three queues are sorted in either case.
		if (!IsGroupByChunkBeforeTexture())
			std::sort(m_renderQueues[0].begin(), m_renderQueues[0].end(), CompareRenderOrder);
		for (int pass = 1; pass < 4; ++pass)
			std::sort(m_renderQueues[pass].begin(), m_renderQueues[pass].end(), CompareRenderOrder);
	}

	void BlockWorldClient::AddToVisibleChunk(RenderableChunk* slot, int16_t viewDistance, uint32_t frame)
	{
		std::vector<RenderableChunk*>& visible = GetVisibleChunks();
		slot->SetChunkViewDistance(viewDistance);
		// The index is the list's size before the push, which is the slot's own place in it, so
		// this has to come before push_back.
		slot->SetViewIndex(static_cast<int16_t>(visible.size()));
		slot->SetRenderFrameCount(frame);
		visible.push_back(slot);
	}

	// Rebuilds the visible list by walking chunk columns in a square spiral from the eye's chunk.
	// This makes the list run from near to far without sorting, which the memory limit and the
	// rebuild order rely on.
	void BlockWorldClient::UpdateVisibleChunks(bool bIsShadowPass)
	{
		std::vector<RenderableChunk*>& visible = GetVisibleChunks();
		visible.clear();
		// Returning here, or below for want of a camera, leaves the dirty flag set, so the walk is
		// tried again later.
		if (bIsShadowPass)
			return;
		CBaseCamera* camera = IScene::GetInstance().GetCurrentCamera();
		if (!camera)
			return;
		const Vector3 eye = EyePosition();
		const Vector3 origin = RenderOrigin();
		SceneState* state = FrameState();
		const uint32_t frame = state ? static_cast<uint32_t>(state->m_nFrameNumber) : 0;
		Uint16x3 eyeBlock;
		BlockCommon::ConvertToBlockIndex(eye.x, eye.y, eye.z, eyeBlock.x, eyeBlock.y, eyeBlock.z);
		SetEyeBlockId(eyeBlock);

		CCameraFrustum* frustum = camera->GetFrustum();
		const Vector3* corners = frustum->GetCorners();
		Uint16x3 bmin, bmax;
		BlockCommon::ConvertCornersToBlockBox(corners, origin, bmin, bmax);
		const Int16x3& minActive = GetMinActiveChunkId();
		const int d = GetActiveChunkDim();
		// First chunk to visit for a lowest block coordinate, with one chunk of margin and never
		// below 0: block 40 lies in chunk 2 and gives 1, block 10 gives 0.
		auto lowXZ = [](int b) { return b < 16 ? 0 : b / 16 - 1; };
		const int minX = std::max(lowXZ(bmin.x), static_cast<int>(minActive.x));
		const int maxX = std::min(bmax.x / 16, minActive.x + d - 1);
		const int minZ = std::max(lowXZ(bmin.z), static_cast<int>(minActive.z));
		const int maxZ = std::min(bmax.z / 16, minActive.z + d - 1);
		// Vertically the range has a margin of one chunk on both sides, held to the 16 layers
		// 0..15. Blocks 40 to 100 give layers 1 to 7; a box wholly above block 255 still visits
		// layer 15.
		const int minY = bmin.y < 16 ? 0 : (bmin.y >= 256 ? 15 : bmin.y / 16 - 1);
		const int maxY = bmax.y < 240 ? bmax.y / 16 + 1 : 15;

		CShapeSphere sphere;
		sphere.mCenter = eye;
		sphere.mRadius = GetRenderDist() * kBlockSize;
		const int ex = GetEyeChunkId().x, ez = GetEyeChunkId().z;
		// Render distance in chunks, at least 1. The spiral's longest leg is twice that, which
		// covers a square of (v + 1) * (v + 1) columns centred on the eye: a distance of 128
		// blocks gives v0 = 8, v = 16 and 17 * 17 columns.
		const int v0 = std::max(1, GetRenderDist() / 16);
		const int v = 2 * v0;

		// Adds the slots of one column that pass every test, from the lowest layer up. The cheap
		// range test comes first because the spiral does not know the window and runs past its
		// edges.
		auto visitColumn = [&](int x, int z, int viewDistance) {
			if (x < minX || x > maxX || z < minZ || z > maxZ)
				return;
			for (int y = minY; y <= maxY; ++y)
			{
				RenderableChunk& slot = GetActiveChunk(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z));
				// A slot may still stand for another chunk position than the one asked for;
				// drawing it here would show that chunk under the wrong tests.
				if (!(slot.GetChunkPosWs() == Int16x3(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z))))
					continue;
				if (!slot.IsIntersect(sphere))
					continue;
				// The box has to be in the same coordinates as the frustum, so the origin chosen
				// by GetViewOrigin is taken off. The sphere test above works in world coordinates
				// and needs no such step.
				const Vector3 low = BlockCommon::ConvertToRealPosition(static_cast<uint16_t>(x * 16), static_cast<uint16_t>(y * 16), static_cast<uint16_t>(z * 16)) - origin;
				const float c = BlockConfig::g_chunkSize * 0.5f;
				CShapeAABB box(low + Vector3(c, c, c), Vector3(c, c, c));
				if (frustum->TestBox(&box) == 0)
					continue;
				// Faces and light at a chunk's border depend on the blocks next door, so a chunk
				// waits until its neighbours are there.
				if (!slot.IsNearbyChunksLoaded())
					continue;
				AddToVisibleChunk(&slot, static_cast<int16_t>(viewDistance), frame);
			}
		};
		visitColumn(ex, ez, 0);
		int x = ex, z = ez, dir = 0;
		// Legs come in pairs of equal length: 1, 1, 2, 2, 3, 3 and so on, with a quarter turn
		// after each. The leg length n is stored as the view distance, so it is not a count of
		// chunks: a column k chunks out gets a value from 2k - 1 to 2k + 1. Limits compared with
		// it, such as m_nNearCameraChunkDist, are in this measure.
		for (int n = 1; n <= v; ++n)
		{
			for (int leg = 0; leg < 2; ++leg)
			{
				for (int s = 0; s < n; ++s)
				{
					x += kXZDirections[dir].first;
					z += kXZDirections[dir].second;
					visitColumn(x, z, n);
				}
				dir = (dir + 1) % 4;
			}
		}
		// One more leg of length v closes the square. For v = 2 the pairs visit 1 + 2 + 4 = 7
		// columns, and these last 2 complete the 3 * 3.
		for (int s = 0; s < v; ++s)
		{
			x += kXZDirections[dir].first;
			z += kXZDirections[dir].second;
			visitColumn(x, z, v);
		}
		SetVisibleChunkDirty(false);
	}

	// Releases vertex buffers when the pool is over its limit and returns how many slots at the
	// front of the visible list may be rebuilt. Under the limit that is the whole list; over it, a
	// shadow pass gets 0 and so rebuilds nothing.
	int BlockWorldClient::ClearActiveChunksToMemLimit(bool bIsShadowPass)
	{
		std::vector<RenderableChunk*>& visible = GetVisibleChunks();
		int n = static_cast<int>(visible.size());
		int64_t excess = RenderableChunk::GetVertexBufferPool()->GetTotalBufferBytes(false) - m_nVertexBufferSizeLimit;
		if (excess <= 0)
			return n;
		if (bIsShadowPass)
			return 0;
		// Slots that must not be released in this call. The set is static to be reused and is
		// therefore emptied first; pointers from an earlier call would shield the wrong slots.
		static std::set<RenderableChunk*> keep;
		keep.clear();
		const Uint16x3& eyeChunk = GetEyeChunkId();
		const int r = m_nAlwaysInVertexBufferChunkRadius;
		// Chunks within r of the eye's chunk are kept even when out of view, so turning the camera
		// does not need them built again. A radius of 2 covers up to 125 positions, less those
		// outside the world.
		if (r > 0)
		{
			for (int x = eyeChunk.x - r; x <= eyeChunk.x + r; ++x)
				for (int y = eyeChunk.y - r; y <= eyeChunk.y + r; ++y)
					for (int z = eyeChunk.z - r; z <= eyeChunk.z + r; ++z)
						if (x >= 0 && y >= 0 && z >= 0 && y < 16)
							if (RenderableChunk* slot = GetRenderableChunk(Int16x3(static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(z))))
								keep.insert(slot);
		}
		// Keeps visible slots from the nearest on until their sizes pass the limit. The slot that
		// passes it is still kept and counted in n; those after it may be released below unless
		// the radius protects them.
		int64_t sum = 0;
		for (size_t i = 0; i < visible.size(); ++i)
		{
			sum += visible[i]->GetLastBufferBytes();
			keep.insert(visible[i]);
			if (sum > m_nVertexBufferSizeLimit)
			{
				ChunkVertexBuilderManager::GetInstance().RemovePendingChunks(&keep);
				n = static_cast<int>(i) + 1;
				break;
			}
		}
		const uint32_t f0 = visible.empty() ? 0 : visible.front()->GetRenderFrameCount();
		std::deque<RenderableChunk*> candidates;
		ForEachActiveSlot([&](RenderableChunk& slot) {
			if (slot.GetVertexBufferBytes() <= 0 || keep.count(&slot))
				return;
			// If the visible slots fit the limit, the others are collected and the least useful
			// released first. If they already fill it, there is no ranking: slots are released as
			// they are met.
			if (sum < m_nVertexBufferSizeLimit)
			{
				// The back of the deque is the end released first. A slot goes there if it was
				// last seen earlier than the present back, or if it has the visible list's frame
				// and is farther away. Just the back is compared, so the rest is only roughly
				// ordered.
				if (candidates.empty() || candidates.back()->GetRenderFrameCount() > slot.GetRenderFrameCount() ||
					(slot.GetRenderFrameCount() == f0 && candidates.back()->GetChunkViewDistance() < slot.GetChunkViewDistance()))
					candidates.push_back(&slot);
				else
					candidates.push_front(&slot);
			}
			else if (slot.GetVertexBufferBytes() < excess)
			{
				excess -= slot.GetVertexBufferBytes();
				slot.ClearChunkData();
			}
		});
		// A slot is released only while it is smaller than what is still over the limit. With an
		// excess of 100, a slot of 60 goes and leaves 40; a following slot of 50 ends the loop,
		// and the pool stays 40 over.
		while (!candidates.empty() && candidates.back()->GetVertexBufferBytes() < excess)
		{
			excess -= candidates.back()->GetVertexBufferBytes();
			candidates.back()->ClearChunkData();
			candidates.pop_back();
		}
		return n;
	}

	// Picks the slots to rebuild this frame. Each frame of waiting adds to a slot's tick and the
	// highest tick goes first, so near chunks win at once but far ones are not put off forever: a
	// far slot that gained 1 in each of four frames has 4 and precedes a near one with 3.
	void BlockWorldClient::CheckRebuildVisibleChunks(bool useBuilder, bool bIsShadowPass)
	{
		const int n = ClearActiveChunksToMemLimit(bIsShadowPass);
		m_rebuildList.clear();
		std::vector<RenderableChunk*>& visible = GetVisibleChunks();
		for (int i = 0; i < n && i < static_cast<int>(visible.size()); ++i)
		{
			RenderableChunk* slot = visible[static_cast<size_t>(i)];
			if (!slot->GetChunk())
				continue;
			const bool near = slot->GetChunkViewDistance() <= m_nNearCameraChunkDist;
			int add = 0;
			if (slot->ShouldRebuildRenderBuffer(this, true, false))
				add = near ? 3 : 1;
			else if (slot->ShouldRebuildRenderBuffer(this, false, true))
				add = near ? 2 : 1;
			else
				continue;
			slot->SetDelayedRebuildTick(slot->GetDelayedRebuildTick() + add);
			m_rebuildList.push_back(slot);
		}
		// The sort is stable so that slots with equal ticks keep the visible list's order, nearest
		// first.
		std::stable_sort(m_rebuildList.begin(), m_rebuildList.end(), [](RenderableChunk* a, RenderableChunk* b) { return a->GetDelayedRebuildTick() > b->GetDelayedRebuildTick(); });
		int limit = m_maxBufferRebuildPerTick;
		for (RenderableChunk* slot : m_rebuildList)
		{
			// A refused rebuild ends the round. The slots not reached keep the ticks they gained
			// and stand further forward next time.
			if (!slot->RebuildRenderBuffer(this, useBuilder))
				break;
			++m_nBufferRebuildCountThisTick;
			if (useBuilder)
			{
				// The budgets apply to the builder alone; without it the whole list is rebuilt
				// here. The first far slot lowers the limit for the rest of the round: with limits
				// 4 and 2, two near slots and then a far one make a count of 3, which is past 2,
				// and the loop stops.
				if (slot->GetChunkViewDistance() > m_nNearCameraChunkDist)
					limit = m_maxBufferRebuildPerTick_FarChunk;
				if (m_nBufferRebuildCountThisTick >= limit)
					break;
			}
		}
		m_rebuildList.clear();
	}

	void BlockWorldClient::AddRenderTask(BlockRenderTask* pTask)
	{
		// A task without a template goes to the blended queue, where Render passes over it.
		GetRenderQueueByPass(pTask->GetTemplate() ? pTask->GetTemplate()->GetCategoryRender() : PassBlended).push_back(pTask);
	}

	std::vector<BlockRenderTask*>& BlockWorldClient::GetRenderQueueByPass(int pass)
	{
		// The pass value doubles as the queue index for these three; any other value shares the
		// blended queue, so the index can't run out of the array.
		if (pass == PassSolid || pass == PassAlphaTested || pass == PassLiquid)
			return m_renderQueues[pass];
		return m_renderQueues[PassBlended];
	}

	// ---- drawing ----

	uint32_t BlockWorldClient::GetIndexBuffer()
	{
		// Made at first use and again after a release. One buffer serves every chunk, since the
		// index pattern of quads is the same for all of them.
		if (!m_indexBuffer.IsValid())
		{
			const uint32_t quads = BlockConfig::g_maxFaceCountPerBatch;
			m_indexBuffer.CreateIndexBuffer(quads * 6 * sizeof(uint16_t), 101, 0);
			void* data = nullptr;
			if (m_indexBuffer.Lock(&data) && data)
			{
				auto* indices = static_cast<uint16_t*>(data);
				for (uint32_t q = 0; q < quads; ++q)
				{
					// Quad q uses vertices 4q to 4q + 3 as two triangles: for q = 2 these are 8,
					// 9, 11 and 9, 10, 11. The indices are 16 bits wide, so a batch can hold at
					// most 16384 quads before they wrap.
					const uint16_t b = static_cast<uint16_t>(4 * q);
					const uint16_t pattern[6] = { b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 3), static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3) };
					std::copy(pattern, pattern + 6, indices + 6 * q);
				}
				m_indexBuffer.Unlock();
			}
		}
		return m_indexBuffer.GetDevicePointer();
	}

	CVertexDeclaration* BlockWorldClient::GetVertexLayout()
	{
		EffectManager* manager = CGlobals::GetEffectManager();
		return manager ? manager->GetVertexDeclaration(13) : nullptr;
	}

	CVertexDeclaration* BlockWorldClient::GetSelectBlockVertexLayout()
	{
		EffectManager* manager = CGlobals::GetEffectManager();
		return manager ? manager->GetVertexDeclaration(0) : nullptr;
	}

	void BlockWorldClient::ReleaseIndexBuffer()
	{
		if (m_indexBuffer.IsValid())
			m_indexBuffer.ReleaseBuffer();
	}

	void BlockWorldClient::Render(int pass, std::vector<BlockRenderTask*>* tasks, int renderMethod)
	{
		if (!IsInBlockWorld())
			return;
		(void)renderMethod;
		// A caller may pass a task list of its own; otherwise the pass draws the queue PreRender
		// filled.
		std::vector<BlockRenderTask*>& list = tasks ? *tasks : GetRenderQueueByPass(pass);
		IRenderDevice* device = CGlobals::GetRenderDevice();
		EffectManager* manager = CGlobals::GetEffectManager();
		if (!device || !manager)
			return;
		// The selections are drawn at the end of the blended pass, so they must appear even when
		// no blended block is in view. The return comes before any device state is changed, so
		// there is nothing to restore.
		if (list.empty())
		{
			if (pass == PassBlended)
				RenderSelectionGroups();
			return;
		}
		const Vector3 origin = RenderOrigin();
		const float verticalOffset = BlockCommon::GetVerticalOffset();
		CEffectFile* effect = nullptr;
		manager->BeginEffect(TECH_BLOCK, &effect);
		effect = manager->GetCurrentEffectFile();
		const bool blended = pass == PassBlended || pass == PassLiquid;
		if (blended)
		{
			device->SetRenderState(RS_ALPHABLENDENABLE, 1);
			device->SetRenderState(RS_SRCBLEND, 5);
			device->SetRenderState(RS_DESTBLEND, 6);
		}
		else
		{
			if (pass == PassAlphaTested)
				device->SetSamplerState(0, SAMP_MIPFILTER, 0);
			device->SetRenderState(RS_SRCBLEND, 2);
			device->SetRenderState(RS_DESTBLEND, 1);
			device->SetRenderState(RS_ALPHABLENDENABLE, 0);
		}
		// without a current camera there is no view-projection: nothing is drawn
		CBaseCamera* camera = IScene::GetInstance().GetCurrentCamera();
		if (effect && camera && effect->begin())
		{
			if (CVertexDeclaration* layout = GetVertexLayout())
				device->SetVertexDeclaration(layout);
			// Wrapped at 1000000 because a float loses its fine steps as it grows: a game time of
			// 1234.5 becomes 1234500 and is sent as 234500. Below the wrap, steps of 1/16 or finer
			// remain.
			const float time = static_cast<float>(std::fmod(CGlobals::GetGameTime() * 1000.0, 1000000.0));
			const Vector4 constVector1(time, 0.f, 0.f, 0.f);
			Vector4 sunVector(0.f, 1.f, 0.f, 1.f);
			bool hasSun = false;
			if (IEffectScene* scene = manager->GetScene())
			{
				if (EffectSunLight* sun = scene->GetSunLight())
				{
					// The light's direction is negated, so the vector points from the blocks
					// towards the sun.
					sunVector = Vector4(-sun->direction.x, -sun->direction.y, -sun->direction.z, 1.f);
					hasSun = true;
				}
			}
			device->SetIndices(GetIndexBuffer());
			const Matrix4 view = manager->GetViewTransform();
			const Matrix4 viewProj = view * manager->GetProjTransform();
			// the shadow map's texture projection, for effects that sample the sun's shadow
			const Matrix4* shadowViewProj = manager->IsUsingShadowMap() && effect->isMatrixUsed(CEffectFile::k_TexWorldViewProjMatrix)
				? manager->GetTexViewProjMatrix() : nullptr;
			// the sun's share darkens with the time of day: at night the blocks read as night
			const Vector4 constVector0(m_vBlockLightColor.r, m_vBlockLightColor.g, m_vBlockLightColor.b, GetLitSunIntensity());
			// each effect pass has a program of its own: the frame constants go to every pass begun
			auto frameConstants = [&]() {
				if (manager->GetScene())
					manager->applyFogParameters();
				else
				{
					// no scene hands fog to effects: the block effect's fog term must stay 0,
					// or every block fogs to black
					const Vector4 noFog(1.0e9f, 1.f, 0.f, 1.f);
					const LinearColor black(0.f, 0.f, 0.f, 1.f);
					effect->applyFogParameters(false, &noFog, &black);
				}
				effect->setParameter(CEffectFile::k_ConstVector1, &constVector1);
				if (hasSun)
					effect->setParameter(CEffectFile::k_sunVector, &sunVector);
				effect->setParameter(CEffectFile::k_ConstVector0, &constVector0);
			};
			// Splits the origin into whole blocks and a remainder, so that block positions are
			// subtracted as integers and large coordinates lose no precision. With an origin at
			// 10.5 blocks, ox is 10 and the remainder half a block; a chunk starting at block 26
			// lands at 16 - 0.5 = 15.5 blocks.
			const uint16_t ox = KelmEngine::SaturatingCast<uint16_t>(origin.x / kBlockSize), oz = KelmEngine::SaturatingCast<uint16_t>(origin.z / kBlockSize);
			const float fx = origin.x - ox * kBlockSize, fz = origin.z - oz * kBlockSize;

			// What the device was last given, so that a run of like tasks sets it once. The
			// starting values match no real buffer, template or pass, which makes the first task
			// set everything.
			uint32_t lastBuffer = 0;
			int lastTemplate = -1, lastMaterial = -2, openPass = -1;
			TextureEntity* bound[3] = { nullptr, nullptr, nullptr };
			uint32_t cullMode = CULL_CW;
			bool skipRun = false;
			for (BlockRenderTask* task : list)
			{
				BlockTemplate* tmpl = task->GetTemplate();
				if (!tmpl || task->GetFaceCount() == 0)
					continue;
				if (task->GetVertexBuffer() != lastBuffer)
				{
					// every chunk buffer has the layout made current above: the device may
					// switch buffers without pointing each attribute again
					lastBuffer = task->GetVertexBuffer();
					device->SetStreamSourceOfLayout(lastBuffer);
				}
				const int material = task->GetMaterialId();
				if (tmpl->GetID() != lastTemplate || material != lastMaterial)
				{
					lastTemplate = tmpl->GetID();
					lastMaterial = material;
					// A face material outranks the two-texture attribute, and that outranks the
					// pass.
					int wanted = g_TexPass;
					if (material > 0)
						wanted = g_materialPass;
					else if (tmpl->IsMatchAttribute(BlockTemplate::ATT_TWO_TEXTURE))
						wanted = g_twoTexPass;
					else if (pass == PassAlphaTested)
						wanted = g_transparentBlockPass;
					skipRun = false;
					if (wanted != openPass)
					{
						if (openPass >= 0)
							effect->EndPass();
						openPass = -1;
						// Textures are bound anew in every effect pass, so the record of bound
						// ones is forgotten with the old pass.
						std::fill(bound, bound + 3, nullptr);
						if (effect->BeginPass(wanted))
						{
							openPass = wanted;
							frameConstants();
						}
						else
							skipRun = true;
					}
					if (material > 0 && openPass >= 0)
						ApplyBlockMaterial(effect, material, bound);
					uint32_t wantedCull = CULL_CW;
					if (tmpl->GetBlockModel(0).m_bDisableFaceCulling)
						wantedCull = CULL_NONE;
					else if (pass != PassSolid && m_isUnderLiquid && tmpl->IsMatchAttribute(BlockTemplate::ATT_LIQUID))
						wantedCull = CULL_CCW;
					if (wantedCull != cullMode)
					{
						cullMode = wantedCull;
						device->SetRenderState(RS_CULLMODE, cullMode);
					}
				}
				if (skipRun || openPass < 0)
					continue;
				if (material <= 0)
				{
					// Asked for each task, not once per run, because tasks of one template may
					// carry different user data and with it another texture.
					TextureEntity* tex0 = tmpl->GetTexture0(task->GetUserData());
					if (tex0 && tex0 != bound[0])
					{
						effect->setTexture(0, tex0);
						bound[0] = tex0;
					}
					TextureEntity* tex1 = tmpl->GetTexture1();
					if (tex1 && tex1 != bound[1])
					{
						effect->setTexture(1, tex1);
						bound[1] = tex1;
					}
				}
				const Uint16x3& low = task->GetMinBlockPos();
				const Vector3 translation((low.x - ox) * kBlockSize - fx, low.y * kBlockSize - origin.y + verticalOffset, (low.z - oz) * kBlockSize - fz);
				// Vertices are in block units relative to the task's lowest block; the scale turns
				// them into world units.
				Matrix4 world(kBlockSize, 0.f, 0.f, 0.f, 0.f, kBlockSize, 0.f, 0.f, 0.f, 0.f, kBlockSize, 0.f, 0.f, 0.f, 0.f, 1.f);
				world.setTrans(translation);
				const Matrix4 wvp = world * viewProj;
				effect->setMatrix(CEffectFile::k_worldViewProjMatrix, &wvp);
				// The extra matrices are worked out only for effects that read them, as this runs
				// once per task.
				if (effect->isMatrixUsed(CEffectFile::k_worldViewMatrix))
				{
					const Matrix4 wv = world * view;
					effect->setMatrix(CEffectFile::k_worldViewMatrix, &wv);
				}
				if (shadowViewProj)
				{
					const Matrix4 worldTex = world * *shadowViewProj;
					effect->setMatrix(CEffectFile::k_TexWorldViewProjMatrix, &worldTex);
				}
				// four floats as raw bytes: the uniform takes as many as it declares
				const Vector3 worldPos = translation + origin;
				const float worldPos4[4] = { worldPos.x, worldPos.y, worldPos.z, 1.f };
				effect->setParameter(CEffectFile::k_worldPos, worldPos4, static_cast<int32_t>(sizeof(worldPos4)));
				effect->CommitChanges();
				// The start index follows from the first vertex, with 6 indices for 4 vertices:
				// vertex 400 is quad 100 and starts at index 600. The first vertex must therefore
				// be a multiple of 4, and its quad must lie within the shared index buffer.
				device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, task->GetIndexOfFirstVertex(), task->GetVertexCount(), task->GetIndexOfFirstVertex() / 4 * 6,
					task->GetPrimitiveCount());
			}
			if (openPass >= 0)
				effect->EndPass();
			device->SetRenderState(RS_CULLMODE, CULL_CW);
			effect->end();
			if (lastBuffer != 0)
				device->SetStreamSource(0, 0, 0, 0);
		}
		// Later drawing expects blending to be on, so the passes that may have changed it set it
		// again, and the alpha-tested pass also restores its mip filter. This stands outside the
		// effect block so that it happens even when the effect did not begin.
		if (pass != PassBlended)
		{
			if (pass == PassAlphaTested)
				device->SetSamplerState(0, SAMP_MIPFILTER, 2);
			device->SetRenderState(RS_ALPHABLENDENABLE, 1);
			device->SetRenderState(RS_SRCBLEND, 5);
			device->SetRenderState(RS_DESTBLEND, 6);
		}
		else
			RenderSelectionGroups();
	}

	namespace
	{
		/** the texture of a material's file name: found, else loaded; null for none. The
		* material's setters keep file names as text parameters, whose value is the text
		* member (their value bytes stay empty); a name given as raw bytes is read up to its
		* first 0. */
		TextureEntity* MaterialTexture(CParameterBlock* params, const char* name)
		{
			CParameter* p = params->GetParameter(name);
			if (!p)
				return nullptr;
			std::string file;
			if (p->GetType() == CParameter::PARAM_STRING)
				file = p->GetValueAsConstString();
			else if (const uint8_t* bytes = p->GetRawData())
				file.assign(reinterpret_cast<const char*>(bytes), p->GetRawDataLength());
			file.resize(std::strlen(file.c_str()));
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			if (file.empty() || !assets)
				return nullptr;
			if (TextureEntity* texture = assets->GetTexture(file))
				return texture;
			return assets->LoadTexture(file, file, 1);
		}
	}

	// Gives the open effect pass the material's parameters and textures. It is called when the
	// template or material changes and needs an open pass. An unknown material, or one without
	// parameters, sets nothing.
	void BlockWorldClient::ApplyBlockMaterial(CEffectFile* effect, int materialId, TextureEntity** bound)
	{
		CBlockMaterialManager* materials = CBlockMaterialManager::GetRegistered();
		CBlockMaterial* material = materials ? materials->GetBlockMaterialByID(materialId) : nullptr;
		CParameterBlock* params = material ? material->GetParamBlock(false) : nullptr;
		if (!params)
			return;
		// the parameters the material holds, as their raw bytes
		static const std::pair<const char*, int> kParameters[] = {
			{ "MaterialUV", CEffectFile::k_material_UV },
			{ "BaseColor", CEffectFile::k_material_BaseColor },
			{ "Metallic", CEffectFile::k_material_Metallic },
			{ "Specular", CEffectFile::k_material_Specular },
			{ "Roughness", CEffectFile::k_material_Roughness },
			{ "EmissiveColor", CEffectFile::k_material_EmissiveColor },
			{ "Opacity", CEffectFile::k_material_Opacity },
		};
		for (const auto& [name, handle] : kParameters)
		{
			CParameter* p = params->GetParameter(name);
			if (p && p->GetRawData())
				effect->setParameter(handle, p->GetRawData(), static_cast<int32_t>(p->GetRawDataLength()));
		}
		// the diffuse texture falls back to the default texture; the others bind only when found
		TextureEntity* diffuse = MaterialTexture(params, "DiffuseFullPath");
		if (!diffuse)
		{
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			diffuse = assets ? assets->GetDefaultTexture(0) : nullptr;
		}
		const std::pair<int, TextureEntity*> textures[] = {
			{ 0, diffuse },
			{ 1, MaterialTexture(params, "EmissiveFullPath") },
			{ 2, MaterialTexture(params, "NormalFullPath") },
		};
		for (const auto& [stage, texture] : textures)
		{
			// The stage is also the index into bound, so the caller's array needs three entries. A
			// texture already on its stage is not set again.
			if (texture && texture != bound[stage])
			{
				effect->setTexture(stage, texture);
				bound[stage] = texture;
			}
		}
	}

	void BlockWorldClient::RenderSelectionGroups()
	{
		for (int group = 0; group < 10; ++group)
		{
			// Groups that don't exist or hold no blocks are skipped. A wire frame group brings its
			// own colour, while the other kind is drawn without one and may flash.
			CBlockSelectGroup* g = GetSelectedBlocks(group);
			if (!g || g->GetBlocks().empty())
				continue;
			if (g->m_bWireFrame)
			{
				const LinearColor color(g->m_color[0], g->m_color[1], g->m_color[2], g->m_color[3]);
				RenderWireFrameBlock(group, g->m_fScaling, &color);
			}
			else
				RenderSelectionBlock(group, g->m_fScaling, nullptr, g->m_bFlashing);
		}
	}

	// ---- device objects ----

	void BlockWorldClient::InitDeviceObjects()
	{
		if (IsInBlockWorld())
			UpdateAllActiveChunks();
	}

	void BlockWorldClient::DeleteDeviceObjects()
	{
		// Releases what the device holds but, unlike Cleanup, keeps the selection textures, since
		// the world goes on. The queues are cleared because their tasks refer to buffers that are
		// gone.
		ReleaseIndexBuffer();
		ForEachActiveSlot([](RenderableChunk& slot) { slot.DeleteDeviceObjects(); });
		if (m_pMultiFrameRenderer)
			m_pMultiFrameRenderer->DeleteDeviceObjects();
		ClearRenderQueues();
	}

	void BlockWorldClient::RendererRecreated()
	{
		// Every holder of device objects is told of the new renderer before the active chunks are
		// updated; outside a world there are no chunks to bring up to date.
		m_indexBuffer.RendererRecreated();
		ForEachActiveSlot([](RenderableChunk& slot) { slot.RendererRecreated(); });
		if (m_pMultiFrameRenderer)
			m_pMultiFrameRenderer->RendererRecreated();
		ClearRenderQueues();
		if (IsInBlockWorld())
			UpdateAllActiveChunks();
	}

	// ---- attribute fields ----

	int BlockWorldClient::GetChildAttributeObjectCount(int nColumnIndex)
	{
		// Column 1 is this class's own and its count has to match the rows GetChildAttributeObject
		// answers, 0 to 2. Other columns belong to the base.
		return nColumnIndex == 1 ? 3 : CBlockWorld::GetChildAttributeObjectCount(nColumnIndex);
	}

	IAttributeFields* BlockWorldClient::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex == 1)
		{
			if (nRowIndex == 0)
				return &GetLightGrid();
			if (nRowIndex == 1)
				return &ChunkVertexBuilderManager::GetInstance();
			if (nRowIndex == 2)
				return m_pMultiFrameRenderer.get();
			return nullptr;
		}
		return CBlockWorld::GetChildAttributeObject(nRowIndex, nColumnIndex);
	}

	IAttributeFields* BlockWorldClient::GetChildAttributeObject(const char* sName)
	{
		// A null or unknown name is left to the base. The three names stand for the same objects
		// as rows 0 to 2 of column 1.
		if (sName)
		{
			const std::string name(sName);
			if (name == "LightGrid")
				return &GetLightGrid();
			if (name == "ChunkVertexBuilderManager")
				return &ChunkVertexBuilderManager::GetInstance();
			if (name == "CMultiFrameBlockWorldRenderer")
				return m_pMultiFrameRenderer.get();
		}
		return CBlockWorld::GetChildAttributeObject(sName);
	}

	// Adds this class's fields after those of the base. A null in the setter's place makes a field
	// read-only, one in the getter's place write-only.
	int BlockWorldClient::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef BlockWorldClient W;
		CBlockWorld::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// Only red, green and blue pass through this field; setting it always makes alpha 1.
		pClass->AddField("BlockLightColor", FieldType_Vector3,
			[](W* c, Vector3 v) { c->SetBlockLightColor(LinearColor(v.x, v.y, v.z, 1.f)); return 0; },
			[](W* c, Vector3* v) { const LinearColor& l = c->GetBlockLightColor(); *v = Vector3(l.r, l.g, l.b); return 0; }, nullptr, nullptr, o);
		// A null string is stored as an empty one, because building a std::string from null is
		// undefined.
		pClass->AddField("PostProcessingScript", FieldType_String, [](W* c, const char* v) { c->SetPostProcessingScript(v ? v : ""); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("PostProcessingAlphaScript", FieldType_String, [](W* c, const char* v) { c->SetPostProcessingAlphaScript(v ? v : ""); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("HasSunlightShadowMap", FieldType_Bool, nullptr, [](W* c, bool* v) { *v = c->HasSunlightShadowMap(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseSunlightShadowMap", FieldType_Bool, [](W* c, bool v) { c->SetUseSunlightShadowMap(v); return 0; }, [](W* c, bool* v) { *v = c->GetUseSunlightShadowMap(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseWaterReflection", FieldType_Bool, [](W* c, bool v) { c->SetUseWaterReflection(v); return 0; }, [](W* c, bool* v) { *v = c->GetUseWaterReflection(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("CanUseAdvancedShading", FieldType_Bool, nullptr, [](W* c, bool* v) { *v = c->CanUseAdvancedShading(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MovieOutputMode", FieldType_Bool, [](W* c, bool v) { c->EnableMovieOutputMode(v); return 0; }, [](W* c, bool* v) { *v = c->IsMovieOutputMode(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AsyncChunkMode", FieldType_Bool, [](W* c, bool v) { c->SetAsyncChunkMode(v); return 0; }, [](W* c, bool* v) { *v = c->IsAsyncChunkMode(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("VertexBufferSizeLimit", FieldType_Int, [](W* c, int v) { c->SetVertexBufferSizeLimit(v); return 0; }, [](W* c, int* v) { *v = c->GetVertexBufferSizeLimit(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AlwaysInVertexBufferChunkRadius", FieldType_Int, [](W* c, int v) { c->SetAlwaysInVertexBufferChunkRadius(v); return 0; }, [](W* c, int* v) { *v = c->GetAlwaysInVertexBufferChunkRadius(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxVisibleVertexBufferBytes", FieldType_Int, [](W* c, int v) { c->SetMaxVisibleVertexBufferBytes(v); return 0; }, [](W* c, int* v) { *v = c->GetMaxVisibleVertexBufferBytes(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("NearCameraChunkDist", FieldType_Int, [](W* c, int v) { c->SetNearCameraChunkDist(v); return 0; }, [](W* c, int* v) { *v = c->GetNearCameraChunkDist(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxBufferRebuildPerTick", FieldType_Int, [](W* c, int v) { c->SetMaxBufferRebuildPerTick(v); return 0; }, [](W* c, int* v) { *v = c->GetMaxBufferRebuildPerTick(); return 0; }, nullptr, nullptr, o);
		// Goes through the setter that may also raise MaxBufferRebuildPerTick, so when both fields
		// are written their order matters.
		pClass->AddField("MaxBufferRebuildPerTick_FarChunk", FieldType_Int, [](W* c, int v) { c->SetMaxBufferRebuildPerTick_FarChunk(v); return 0; }, [](W* c, int* v) { *v = c->GetMaxBufferRebuildPerTick_FarChunk(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UsePointTextureFiltering", FieldType_Bool, [](W* c, bool v) { c->SetUsePointTextureFiltering(v); return 0; }, [](W* c, bool* v) { *v = c->GetUsePointTextureFiltering(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
