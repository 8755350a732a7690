/*
 * Builds a far view of the block world in an off-screen target over many frames and lays it behind
 * the scene. Each Draw opens the target and lets DrawInternal take one step; m_nPhase and
 * m_nProgress say where the next step goes on. Phase 0 walks the columns and fills m_passLists,
 * phases 1 to 3 work those lists off. Chunks come from the world's ready ones or from a few slots
 * owned here that later steps refill, so m_drawList must be drawn within its step. The view taken
 * in the first step holds for the whole image.
 */
#include "blockworld/render/MultiFrameBlockWorldRenderer.h"

#include <algorithm>

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/IViewportManager.h"
#include "app/IRenderDevice.h"
#include "blockworld/core/BlockLightGridBase.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/RenderableChunk.h"
#include "blockworld/render/BlockRenderTask.h"
#include "blockworld/render/BlockWorldClient.h"
#include "core/AttributeClass.h"
#include "math/QRectF.h"
#include "math/ShapeAABB.h"
#include "painter/Painter.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/SceneObject.h"

namespace KelmEngine
{
	namespace
	{
		// The order of turns in the square walk. Its legs grow by one after every second turn,
		// giving lengths 1, 1, 2, 2, 3, 3 and so on.
		const std::pair<int, int> kDirections[4] = { { 1, 0 }, { 0, 1 }, { -1, 0 }, { 0, -1 } };
	}

	CMultiFrameBlockWorldRenderer::CMultiFrameBlockWorldRenderer(BlockWorldClient* world) : m_pWorld(world), m_identifier("MultiFrameBlockWorldRT") {}

	CMultiFrameBlockWorldRenderer::~CMultiFrameBlockWorldRenderer()
	{
		m_slots.clear();
		// Gives back the reference GetCamera took. The target is only held weakly, so the reset
		// below lets go of the pointer and no more.
		if (m_pCamera)
			m_pCamera->Release();
		m_renderTarget.reset();
	}

	void CMultiFrameBlockWorldRenderer::SetDirty(bool dirty)
	{
		// Only the change from clean to dirty restarts the image. DrawInternal lowers the flag
		// before it moves on, so while it is up there is no new progress to throw away.
		if (dirty && !m_bDirty)
			ResetProgress();
		m_bDirty = dirty;
	}

	void CMultiFrameBlockWorldRenderer::ResetProgress()
	{
		m_nProgress = 0;
		m_nPhase = 0;
		m_bFinished = false;
		// The lists hold chunks met from the old viewpoint. Left in place they would be drawn into
		// the new image, and chunks met again would be drawn twice.
		m_drawList.clear();
		for (auto& list : m_passLists)
			list.clear();
	}

	void CMultiFrameBlockWorldRenderer::SetEyeBlockId(const Uint16x3& block)
	{
		m_eyeBlock = block;
		// A chunk is 16 blocks along each axis, so block 40 lies in chunk 40 >> 4 = 2. The spiral
		// starts from this chunk's column.
		m_eyeChunk = Uint16x3(static_cast<uint16_t>(block.x >> 4), static_cast<uint16_t>(block.y >> 4), static_cast<uint16_t>(block.z >> 4));
	}

	CBaseCamera* CMultiFrameBlockWorldRenderer::GetCamera()
	{
		if (!m_pCamera)
		{
			m_pCamera = new CBaseCamera();
			m_pCamera->addref();
		}
		return m_pCamera;
	}

	CRenderTarget* CMultiFrameBlockWorldRenderer::CreateGetRenderTarget(bool create)
	{
		if (auto* target = dynamic_cast<CRenderTarget*>(m_renderTarget.get()))
			return target;
		if (!create)
			return nullptr;
		CSceneObject* scene = CSceneObject::GetInstance();
		if (!scene)
			return nullptr;
		// A target of this name already in the scene is taken over, so a second one is not
		// attached beside it.
		auto* target = dynamic_cast<CRenderTarget*>(scene->FindObjectByNameAndType(m_identifier, "CRenderTarget"));
		if (target)
			target->SetLifeTime(-1);
		else
		{
			target = new CRenderTarget();
			target->SetIdentifier(m_identifier);
			scene->AttachObject(target);
			target->SetDirty(false);
			target->SetVisibility(false);
		}
		m_renderTarget = target;
		return target;
	}

	bool CMultiFrameBlockWorldRenderer::Draw(int)
	{
		if (!m_bEnabled || !m_pWorld || !m_pWorld->IsInBlockWorld())
			return false;
		SceneState* state = BlockWorldClient::GetFrameSceneState();
		// While the camera moves from frame to frame, each Draw falls back to the first step,
		// which only clears the target and takes the view; columns appear once it rests.
		if (state && state->IsCameraMoved() && !m_bDirty)
			SetDirty(true);
		if (m_bFinished)
			return true;
		CRenderTarget* target = CreateGetRenderTarget(true);
		if (target)
		{
			if (IRenderDevice* device = CGlobals::GetRenderDevice())
			{
				const KelmViewport viewport = device->GetViewport();
				target->SetRenderTargetSize(static_cast<int>(viewport.Width), static_cast<int>(viewport.Height));
			}
			if (target->GetPrimaryAsset() && target->Begin())
			{
				DrawInternal();
				target->End();
				return true;
			}
		}
		// Reached when the target could not be had or opened. No step was taken, so the progress
		// stands and a later call tries the same step.
		if (EffectManager* manager = CGlobals::GetEffectManager())
			manager->EndEffect();
		return m_bFinished;
	}

	void CMultiFrameBlockWorldRenderer::UpdateViewParams()
	{
		SceneState* state = BlockWorldClient::GetFrameSceneState();
		const DVector3 eye = state ? state->GetEyePosition() : DVector3(0.0, 0.0, 0.0);
		m_renderOrigin = BlockWorldClient::GetViewOrigin();
		CBaseCamera* camera = GetCamera();
		if (CBaseCamera* current = IScene::GetInstance().GetCurrentCamera())
			camera->CopyCameraParamsFrom(current);
		// Set after the copy, so the copied parameters cannot replace this image's own distance,
		// and before the projection is worked out from it.
		camera->SetFarPlane(m_nRenderDistance * BlockConfig::g_blockSize);
		camera->UpdateProjParams();
		auto& views = CGlobals::GetViewMatrixStack();
		auto& projections = CGlobals::GetProjectionMatrixStack();
		// This camera's matrices are the current ones while UpdateFrustum runs. Each push needs
		// its pop below, or whatever is drawn later would use this camera.
		projections.push_back(camera->GetProjMatrix());
		views.push_back(camera->GetViewMatrix());
		camera->UpdateFrustum();
		views.pop_back();
		projections.pop_back();
		m_frustum = *camera->GetFrustum();
		Uint16x3 eyeBlock;
		BlockCommon::ConvertToBlockIndex(static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z), eyeBlock.x, eyeBlock.y, eyeBlock.z);
		SetEyeBlockId(eyeBlock);
		const Vector3* corners = m_frustum.GetCorners();
		Uint16x3 bmin, bmax;
		BlockCommon::ConvertCornersToBlockBox(corners, m_renderOrigin, bmin, bmax);
		// Goes one chunk below the block's own as a margin, but not under 0: block 40 is in chunk
		// 2 and gives 1, block 10 gives 0.
		auto lowXZ = [](int b) { return b < 16 ? 0 : b / 16 - 1; };
		m_minChunk = Uint16x3(static_cast<uint16_t>(lowXZ(bmin.x)), static_cast<uint16_t>(bmin.y < 16 ? 0 : (bmin.y >= 256 ? 15 : bmin.y / 16 - 1)),
			static_cast<uint16_t>(lowXZ(bmin.z)));
		m_maxChunk = Uint16x3(static_cast<uint16_t>(bmax.x >> 4), static_cast<uint16_t>(bmax.y >= 240 ? 15 : bmax.y / 16 + 1), static_cast<uint16_t>(bmax.z >> 4));
		// The sphere stays in world coordinates, while boxes tested against the frustum are first
		// shifted by m_renderOrigin. DrawInternal tests a slot against both, so the two must not
		// be mixed.
		m_viewSphere.mCenter = Vector3(static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z));
		m_viewSphere.mRadius = m_nRenderDistance * BlockConfig::g_blockSize;
		// The longest leg of the spiral. A distance of 2048 gives 2048 / 16 * 2 = 256, and because
		// the walk swings to both sides of the eye, that leg ends 128 columns away from it.
		m_nSpiralLimit = (m_nRenderDistance / 16) * 2;
	}

	bool CMultiFrameBlockWorldRenderer::ColumnInView(int x, int z) const
	{
		if (x < m_minChunk.x || x > m_maxChunk.x || z < m_minChunk.z || z > m_maxChunk.z)
			return false;
		const Vector3 low = BlockCommon::ConvertToRealPosition(static_cast<uint16_t>(x * 16), 0, static_cast<uint16_t>(z * 16)) - m_renderOrigin;
		// Half the size of a whole column: one chunk wide and deep and 16 chunks high, hence 8
		// chunk sizes for the half height.
		const Vector3 half(BlockConfig::g_chunkSize * 0.5f, BlockConfig::g_chunkSize * 8.f, BlockConfig::g_chunkSize * 0.5f);
		CShapeAABB box(low + half, half);
		return m_frustum.TestBoxInsideFarPlane(&box) != 0;
	}

	// Numbers the columns in view in walk order and goes on from the last one found. The eye's
	// column is number 1 and is given without a view test. Asking for the same or a higher number
	// is cheap; a lower one, or resume false, replays the walk from the eye.
	bool CMultiFrameBlockWorldRenderer::GetChunkByProgress(int progress, Int16x3& out, bool resume)
	{
		if (progress == 1)
		{
			out = Int16x3(static_cast<int16_t>(m_eyeChunk.x), 0, static_cast<int16_t>(m_eyeChunk.z));
			return true;
		}
		if (!resume || !m_bResume || progress < m_foundCount)
		{
			// start over at the eye column, which is progress 1
			m_walkX = m_eyeChunk.x;
			m_walkZ = m_eyeChunk.z;
			m_walkDir = 0;
			m_segmentLength = 1;
			m_segmentCount = 0;
			m_stepInSegment = 0;
			m_foundCount = 1;
		}
		else if (progress == m_foundCount)
		{
			// the column found last time is given again, not counted again
			out = Int16x3(static_cast<int16_t>(m_walkX), 0, static_cast<int16_t>(m_walkZ));
			return true;
		}
		while (m_segmentLength <= m_nSpiralLimit)
		{
			// From (0, 0) the steps go to (1, 0), (1, 1), (0, 1), (-1, 1), (-1, 0), (-1, -1), (0,
			// -1) and so on outward.
			m_walkX += kDirections[m_walkDir].first;
			m_walkZ += kDirections[m_walkDir].second;
			if (++m_stepInSegment >= m_segmentLength)
			{
				m_stepInSegment = 0;
				m_walkDir = (m_walkDir + 1) % 4;
				if (++m_segmentCount % 2 == 0)
					++m_segmentLength;
			}
			// Columns that fail here get no number. Negative coordinates must be turned away
			// before ColumnInView casts them to unsigned.
			if (m_walkX < 0 || m_walkZ < 0 || !ColumnInView(m_walkX, m_walkZ))
				continue;
			if (++m_foundCount == progress)
			{
				out = Int16x3(static_cast<int16_t>(m_walkX), 0, static_cast<int16_t>(m_walkZ));
				m_bResume = true;
				return true;
			}
		}
		// Leaves the walk standing at its end, so asking again for a number beyond it fails at
		// once without a replay.
		m_bResume = true;
		return false;
	}

	RenderableChunk* CMultiFrameBlockWorldRenderer::GetRenderableChunkByPosition(const Int16x3& chunkPos, int slotIndex, bool* reused)
	{
		if (RenderableChunk* slot = m_pWorld->GetRenderableChunk(chunkPos))
		{
			// The world's own chunk serves when it is built and clean; it costs neither a slot nor
			// a build.
			if (!slot->IsDirty() && slot->GetChunkBuildState() == RenderableChunk::ChunkBuild_Ready)
			{
				*reused = true;
				return slot;
			}
		}
		*reused = false;
		BlockRegion* region = m_pWorld->GetRegion(static_cast<uint16_t>(chunkPos.x >> 5), static_cast<uint16_t>(chunkPos.z >> 5));
		if (!region || region->IsLocked() || slotIndex < 0 || slotIndex >= static_cast<int>(m_slots.size()))
			return nullptr;
		RenderableChunk* slot = m_slots[static_cast<size_t>(slotIndex)].get();
		// Packs the place within a region of 32 by 32 columns: x in bits 0 to 4, z in 5 to 9, y in
		// 10 to 13. Chunk (70, 3, 40) lies in region (2, 1) and gives 6 | 8 << 5 | 3 << 10 = 3334.
		slot->ReuseChunk(region, static_cast<int16_t>((chunkPos.x & 31) | (chunkPos.z & 31) << 5 | (chunkPos.y & 15) << 10));
		return slot;
	}

	void CMultiFrameBlockWorldRenderer::CheckCreateActiveChunks()
	{
		// The list only grows, and DrawInternal takes its limit per step from the list's size.
		if (static_cast<int>(m_slots.size()) < m_nMaxChunksPerTick)
			m_slots.resize(static_cast<size_t>(m_nMaxChunksPerTick));
		for (auto& slot : m_slots)
		{
			if (!slot)
			{
				slot = std::make_unique<RenderableChunk>();
				slot->SetShaderID(1);
				// With this off, RebuildRenderBuffer leaves the region's dirty flag alone, so a
				// build for this image does not hide a change from the world's own slots.
				slot->SetIsMainRenderer(false);
			}
		}
	}

	bool CMultiFrameBlockWorldRenderer::DrawInternal()
	{
		if (!CreateGetRenderTarget(false) || !m_pWorld->IsInBlockWorld())
			return false;
		if (m_bDirty)
			m_bDirty = false;
		else if (m_bFinished)
			return true;
		m_bFinished = false;
		if (m_nProgress == 0 && m_nPhase == 0)
		{
			CreateGetRenderTarget(false)->Clear(LinearColor(0.f, 0.f, 0.f, 0.f), 1.f, 0, 3);
			UpdateViewParams();
			// Forces the walk to start again from the new eye column.
			m_bResume = false;
			m_nProgress = 1;
			return true;
		}
		// Nothing is built while the light grid still counts forced columns, among them those this
		// walk asked for. The false answer leaves the progress as it is.
		if (m_pWorld->GetLightGrid().GetForcedChunkColumnCount() > 0)
			return false;
		CheckCreateActiveChunks();
		// Counts the slots built in this step. Their tasks sit in m_drawList, so such a slot must
		// not be handed out again before the draw. A slot turned down by the tests below is not
		// counted and takes the next chunk.
		int used = 0;
		const int owned = static_cast<int>(m_slots.size());
		auto takeTasks = [&](RenderableChunk* slot, bool reused, int pass) {
			if (!reused)
			{
				slot->RebuildRenderBuffer(m_pWorld, false);
				++used;
			}
			const Int16x3 pos = slot->GetChunkPosWs();
			// Notes a chunk once for each later pass: one opaque and two blended tasks send the
			// first to the draw list and add a single entry to a pass list. Only phase 0 records,
			// so the lists do not grow while they are worked off.
			bool recorded[3] = { false, false, false };
			for (BlockRenderTask* task : slot->GetRenderTasks())
			{
				const int p = task->GetTemplate() ? task->GetTemplate()->GetCategoryRender() : 0;
				if (p == pass)
					m_drawList.push_back(task);
				else if (pass == 0 && p >= 1 && p <= 3 && !recorded[p - 1])
				{
					m_passLists[p - 1].push_back(pos);
					recorded[p - 1] = true;
				}
			}
		};
		if (m_nPhase == 0)
		{
			const int p0 = m_nProgress;
			Int16x3 column;
			while (GetChunkByProgress(m_nProgress, column, true))
			{
				const int lit = m_pWorld->GetLightGrid().ForceAddChunkColumn(column.x, column.z);
				// 2 leaves m_nProgress alone, so the same column is asked for again in a later
				// step; -1 passes the column by.
				if (lit == 2)
					return true;
				if (lit == -1)
				{
					++m_nProgress;
					// Bounds a long run of columns passed by: a step that began at 5 ends when the
					// progress reaches 106.
					if (m_nProgress - p0 > 100)
						return true;
					continue;
				}
				++m_nProgress;
				m_drawList.clear();
				for (int y = 0; y < 16 && used < owned; ++y)
				{
					bool reused = false;
					RenderableChunk* slot = GetRenderableChunkByPosition(Int16x3(column.x, static_cast<int16_t>(y), column.z), used, &reused);
					if (!slot || !slot->IsIntersect(m_viewSphere))
						continue;
					CShapeAABB box(slot->GetShapeAABB());
					box.SetCenter(box.GetCenter() - m_renderOrigin);
					if (m_frustum.TestBoxInsideFarPlane(&box) == 0)
						continue;
					takeTasks(slot, reused, 0);
				}
				// A column without opaque tasks does not end the step; the walk goes on to the
				// next one.
				if (!m_drawList.empty())
				{
					DrawRenderTasks(0);
					return true;
				}
			}
			m_nProgress = 0;
			m_nPhase = 1;
		}
		if (m_nPhase >= 1 && m_nPhase <= 3)
		{
			m_drawList.clear();
			std::vector<Int16x3>& list = m_passLists[m_nPhase - 1];
			while (m_nProgress < static_cast<int>(list.size()) && used < owned)
			{
				// The slots may have been refilled since phase 0, so the chunk is fetched and, if
				// need be, built again. One that cannot be had now is left out of this pass, as
				// the progress moves on either way.
				bool reused = false;
				if (RenderableChunk* slot = GetRenderableChunkByPosition(list[static_cast<size_t>(m_nProgress)], used, &reused))
					takeTasks(slot, reused, m_nPhase);
				++m_nProgress;
			}
			if (!m_drawList.empty())
				DrawRenderTasks(m_nPhase);
			if (m_nProgress >= static_cast<int>(list.size()))
			{
				m_nProgress = 0;
				if (m_nPhase == 3)
					m_bFinished = true;
				else
					++m_nPhase;
			}
		}
		m_drawList.clear();
		return true;
	}

	void CMultiFrameBlockWorldRenderer::DrawRenderTasks(int pass)
	{
		std::sort(m_drawList.begin(), m_drawList.end(), BlockWorldClient::CompareRenderOrder);
		auto& worlds = CGlobals::GetWorldMatrixStack();
		auto& views = CGlobals::GetViewMatrixStack();
		auto& projections = CGlobals::GetProjectionMatrixStack();
		CBaseCamera* camera = GetCamera();
		worlds.push_back(Matrix4::IDENTITY);
		projections.push_back(camera->GetProjMatrix());
		views.push_back(camera->GetViewMatrix());
		m_pWorld->Render(pass, &m_drawList, 1);
		views.pop_back();
		projections.pop_back();
		worlds.pop_back();
		// The tasks belong to their slots, and a slot's next build releases them, so no pointer
		// may stay in the list.
		m_drawList.clear();
	}

	bool CMultiFrameBlockWorldRenderer::DrawToSkybox()
	{
		CRenderTarget* target = CreateGetRenderTarget(false);
		// The answer tells whether a target exists, not whether it was shown.
		if (!target || !m_bDrawToSkybox || !m_pWorld || !m_pWorld->IsInBlockWorld() || !m_bEnabled || m_nRenderDistance == 0)
			return target != nullptr;
		// laid behind the scene through the GUI root's painter, at the far depth
		IGUIRoot* gui = CGlobals::GetGUI();
		CPainter* painter = gui ? gui->GetPainter() : nullptr;
		CPaintDevice* device = gui ? gui->GetPaintDevice() : nullptr;
		IRenderDevice* renderDevice = CGlobals::GetRenderDevice();
		if (!painter || !device || !renderDevice)
			return true;
		painter->SetUse3DTransform(false);
		if (!painter->begin(device))
			return true;
		// Depth is tested but not written, so the image leaves the scene's depth values as they
		// were.
		renderDevice->SetRenderState(RS_ZENABLE, 1);
		renderDevice->SetRenderState(RS_ZWRITEENABLE, 0);
		painter->setCompositionMode(0);
		painter->setPen(Color(0xFFFFFFFF));
		TextureEntity* texture = target->GetTexture();
		if (m_bDebugImage)
			painter->drawTexture(QRectF(0.f, 0.f, 320.f, 240.f), texture, QRectF(), 0.f);
		float scale[2] = { 1.f, 1.f }, offset[2] = { 0.f, 0.f };
		if (IViewportManager* viewports = CGlobals::GetViewportManager())
			viewports->GetActiveViewportTransform(scale, offset);
		const QRectF rect(painter->FromUnitSpaceX(offset[0]), painter->FromUnitSpaceY(offset[1]), painter->FromUnitSpaceX(scale[0]), painter->FromUnitSpaceY(scale[1]));
		painter->drawTexture(rect, texture, QRectF(), 1.f);
		// The batched quads must reach the device before depth writing is turned on again.
		painter->Flush();
		renderDevice->SetRenderState(RS_ZWRITEENABLE, 1);
		painter->end();
		return true;
	}

	void CMultiFrameBlockWorldRenderer::DeleteDeviceObjects()
	{
		for (auto& slot : m_slots)
			if (slot)
				slot->DeleteDeviceObjects();
	}

	void CMultiFrameBlockWorldRenderer::RendererRecreated()
	{
		for (auto& slot : m_slots)
			if (slot)
				slot->RendererRecreated();
	}

	int CMultiFrameBlockWorldRenderer::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CMultiFrameBlockWorldRenderer R;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("Enabled", FieldType_Bool, [](R* c, bool v) { c->SetEnabled(v); return 0; }, [](R* c, bool* v) { *v = c->IsEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Dirty", FieldType_Bool, [](R* c, bool v) { c->SetDirty(v); return 0; }, [](R* c, bool* v) { *v = c->IsDirty(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsFinished", FieldType_Bool, nullptr, [](R* c, bool* v) { *v = c->IsFinished(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("DebugImage", FieldType_Bool, [](R* c, bool v) { c->SetDebugImage(v); return 0; }, [](R* c, bool* v) { *v = c->IsDebugImage(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseMyCamera", FieldType_Bool, [](R* c, bool v) { c->SetUseMyCamera(v); return 0; }, [](R* c, bool* v) { *v = c->IsUseMyCamera(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxChunksToDrawPerTick", FieldType_Int, [](R* c, int v) { c->SetMaxChunksToDrawPerTick(v); return 0; }, [](R* c, int* v) { *v = c->GetMaxChunksToDrawPerTick(); return 0; }, nullptr, nullptr, o);
		// A new distance reaches the walk only with the next image, when UpdateViewParams reads
		// it; DrawToSkybox sees a 0 at once.
		pClass->AddField("RenderDistance", FieldType_Int, [](R* c, int v) { c->SetRenderDistance(v); return 0; }, [](R* c, int* v) { *v = c->GetRenderDistance(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
