// Selection groups drawn as textured boxes or outlines, and the damage settings of the
// client world.
#include "blockworld/render/BlockWorldClient.h"

#include <cctype>
#include <cmath>

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/world/KelmWorldAsset.h"
#include "blockworld/core/BlockTemplate.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/graph/SceneObject.h"

namespace KelmEngine
{
	namespace
	{
		const float kB = BlockConfig::g_blockSize;

		/** the face corners of a box by mask bit, in table order: +y, -z, -y, -x, +x, +z */
		const int kSelectFaceCorners[6][4][3] = {
			{ { 0, 1, 0 }, { 0, 1, 1 }, { 1, 1, 1 }, { 1, 1, 0 } },
			{ { 0, 0, 0 }, { 0, 1, 0 }, { 1, 1, 0 }, { 1, 0, 0 } },
			{ { 0, 0, 1 }, { 0, 0, 0 }, { 1, 0, 0 }, { 1, 0, 1 } },
			{ { 0, 0, 1 }, { 0, 1, 1 }, { 0, 1, 0 }, { 0, 0, 0 } },
			{ { 1, 0, 0 }, { 1, 1, 0 }, { 1, 1, 1 }, { 1, 0, 1 } },
			{ { 1, 0, 1 }, { 1, 1, 1 }, { 0, 1, 1 }, { 0, 0, 1 } },
		};
		// Step to the cell in front of each side, in the same side order as kSelectFaceCorners,
		// since one side number indexes both tables.
		const int kInvertNeighbors[6][3] = { { 0, 1, 0 }, { 0, 0, -1 }, { 0, -1, 0 }, { -1, 0, 0 }, { 1, 0, 0 }, { 0, 0, 1 } };

		// Writes four vertices, scaling the 0/1 corners by edge from the box's low corner. The
		// texture spans the full width and rows t to t + h, so t = 0 and h = 1 show all of it.
		void WriteFace(int side, SelectBlockVertex* out, const Vector3& corner, float edge, float t, float h)
		{
			const float uv[4][2] = { { 0.f, t + h }, { 0.f, t }, { 1.f, t }, { 1.f, t + h } };
			for (int k = 0; k < 4; ++k)
			{
				const int* c = kSelectFaceCorners[side][k];
				out[k] = SelectBlockVertex{ corner.x + c[0] * edge, corner.y + c[1] * edge, corner.z + c[2] * edge, uv[k][0], uv[k][1] };
			}
		}

		/** the world origin split into whole blocks and the remainder */
		void SnapOrigin(const Vector3& origin, Vector3& blocks, Vector3& fraction)
		{
			// trunc rounds toward zero, so the remainder keeps the origin's sign: with a block
			// edge of 1, -2.5 splits into -2 and -0.5. Vertices are built relative to the whole
			// blocks, which keeps their coordinates small near the origin.
			blocks = Vector3(std::trunc(origin.x / kB), std::trunc(origin.y / kB), std::trunc(origin.z / kB));
			fraction = origin - blocks * kB;
		}

		Vector3 SceneOrigin()
		{
			const DVector3 o = IScene::GetInstance().GetRenderOrigin();
			return Vector3(static_cast<float>(o.x), static_cast<float>(o.y), static_cast<float>(o.z));
		}
	}

	int BlockWorldClient::FillSelectBlockVertice(uint16_t mask, uint16_t, uint16_t, uint16_t, SelectBlockVertex* out, const Vector3& corner, float edge, float t, float h)
	{
		int faces = 0;
		for (int side = 0; side < 6; ++side)
		{
			// Faces are packed without gaps: mask 0x05 writes side 0 at vertex 0 and side 2 at
			// vertex 4, and returns 2. The caller must leave room for 24 vertices.
			if (mask & (1u << side))
				WriteFace(side, out + 4 * faces++, corner, edge, t, h);
		}
		return faces;
	}

	// Draws the sides where a neighbouring cell holds a block, rather than those in the mask. A
	// block with no such neighbour falls back to its mask, so a lone block can still be seen.
	int BlockWorldClient::FillSelectBlockInvert(uint16_t mask, uint16_t x, uint16_t y, uint16_t z, SelectBlockVertex* out, const Vector3& corner, float edge, float t, float h)
	{
		int faces = 0;
		for (int side = 0; side < 6; ++side)
		{
			const int* n = kInvertNeighbors[side];
			if (GetBlockTemplateIdByIdx(static_cast<uint16_t>(x + n[0]), static_cast<uint16_t>(y + n[1]), static_cast<uint16_t>(z + n[2])) != 0)
				WriteFace(side, out + 4 * faces++, corner, edge, t, h);
		}
		return faces > 0 ? faces : FillSelectBlockVertice(mask, x, y, z, out, corner, edge, t, h);
	}

	void BlockWorldClient::BuildSelectionBlockBuffer()
	{
		// Built once; later calls keep the buffers, so the batch size must not change after the
		// first.
		if (!m_selectVertices.empty())
			return;
		const int b = m_maxSelectBlockPerBatch;
		m_selectVertices.resize(static_cast<size_t>(24 * b));
		m_selectIndices.resize(static_cast<size_t>(36 * b));
		for (int k = 0; k < b; ++k)
		{
			// These vertices only fill the buffer, as BatchSelectionFaces overwrites them from the
			// start. The indices stay, because each face uses the same pattern wherever it came
			// from.
			FillSelectBlockVertice(0x3F, 0, 0, 0, &m_selectVertices[static_cast<size_t>(24 * k)], Vector3(0.f, 0.f, 0.f), kB, 0.f, 1.f);
			for (int i = 0; i < 6; ++i)
			{
				// Block 1, face 2 starts at 24 + 8 = 32 and gives triangles 32, 33, 35 and 33, 34,
				// 35. Indices have 16 bits, so a batch can hold at most 2730 blocks.
				const uint16_t base = static_cast<uint16_t>(24 * k + 4 * i);
				const uint16_t pattern[6] = { base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3), static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3) };
				std::copy(pattern, pattern + 6, &m_selectIndices[static_cast<size_t>(36 * k + 6 * i)]);
			}
		}
	}

	float BlockWorldClient::SelectionLight(bool highlight, double timeMs)
	{
		// A highlighted group pulses between 0 and 0.4, one pulse taking about 2.1 seconds; others
		// stay at 1.
		return highlight ? static_cast<float>(std::fabs(std::sin(timeMs * 0.0015)) * 0.4) : 1.f;
	}

	void BlockWorldClient::BatchSelectionFaces(int group, float scaling, const Vector3& blocks, const std::function<void(int)>& draw)
	{
		CBlockSelectGroup* g = GetSelectedBlocks(group);
		if (!g)
			return;
		BuildSelectionBlockBuffer();
		// Leaves room for one whole block, since the limit is tested before a block adds up to six
		// faces. With 100 blocks per batch the limit is 594, and 593 + 6 = 599 still fits in 600.
		const int maxFaces = 6 * m_maxSelectBlockPerBatch - 6;
		const float verticalOffset = BlockCommon::GetVerticalOffset();
		const Uint16x3& eye = GetEyeBlockId();
		const int renderDist = GetRenderDist();
		int faces = 0;
		for (const auto& entry : g->GetBlocks())
		{
			uint16_t x, y, z;
			BlockCommon::FromBlockSparseIndex(entry.first, x, y, z);
			// A mask of 0 has no faces to draw, but a two-sided group takes its faces from the
			// neighbours and must still be asked.
			if (entry.second == 0 && !g->m_bTwoSided)
				continue;
			// The range is a square in x and z and ignores height: at distance 10 and eye x 100,
			// blocks 91 to 109 are kept.
			if (std::abs(eye.x - x) >= renderDist || std::abs(eye.z - z) >= renderDist)
				continue;
			if (faces >= maxFaces)
			{
				// The next block overwrites the buffer from vertex 0, so draw must be done with
				// the vertices when it returns.
				draw(faces);
				faces = 0;
			}
			const Vector3 corner((x - blocks.x) * kB, (y - blocks.y) * kB + verticalOffset, (z - blocks.z) * kB);
			SelectBlockVertex* out = &m_selectVertices[static_cast<size_t>(4 * faces)];
			faces += g->m_bTwoSided ? FillSelectBlockInvert(entry.second, x, y, z, out, corner, scaling * kB, 0.f, 1.f)
									: FillSelectBlockVertice(entry.second, x, y, z, out, corner, scaling * kB, 0.f, 1.f);
		}
		if (faces > 0)
			draw(faces);
	}

	void BlockWorldClient::RenderSelectionBlock(int group, float scaling, const LinearColor*, bool highlight)
	{
		CBlockSelectGroup* g = GetSelectedBlocks(group);
		TextureEntity* texture = GetSelectionTextureOf(group);
		if (!g || g->GetBlocks().empty() || !texture)
			return;
		if (!texture->IsLoaded())
		{
			// A texture that is not loaded yet is set up if needed and nothing is drawn; a later
			// call draws the group once it is loaded.
			if (!texture->IsInitialized())
			{
				texture->InitDeviceObjects();
				texture->RestoreDeviceObjects();
			}
			return;
		}
		IRenderDevice* device = CGlobals::GetRenderDevice();
		EffectManager* manager = CGlobals::GetEffectManager();
		if (!device || !manager)
			return;
		BuildSelectionBlockBuffer();
		Vector3 blocks, fraction;
		SnapOrigin(SceneOrigin(), blocks, fraction);
		manager->BeginEffect(TECH_BLOCK);
		CEffectFile* effect = manager->GetCurrentEffectFile();
		device->SetStreamSource(0, 0, 0, 0);
		device->SetIndices(0);
		// A two-sided group's faces must show from behind too, so culling is off until the end of
		// the function, which resets it even when the effect does not begin.
		device->SetRenderState(RS_CULLMODE, g->m_bTwoSided ? CULL_NONE : CULL_CW);
		CBaseCamera* camera = IScene::GetInstance().GetCurrentCamera();
		if (effect && camera && effect->begin())
		{
			if (CVertexDeclaration* layout = GetSelectBlockVertexLayout())
				device->SetVertexDeclaration(layout);
			if (effect->BeginPass(g_selectBlockPass))
			{
				const Matrix4 viewProj = manager->GetViewTransform() * manager->GetProjTransform();
				effect->setTexture(0, texture);
				device->SetRenderState(RS_ALPHABLENDENABLE, 1);
				device->SetRenderState(RS_SRCBLEND, 2);
				device->SetRenderState(RS_DESTBLEND, 2);
				device->SetRenderState(RS_ZWRITEENABLE, 0);
				const Vector4 light(SelectionLight(highlight, CGlobals::GetGameTime() * 1000.0), 0.f, 0.f, 0.f);
				effect->setParameter(CEffectFile::k_ConstVector0, &light);
				// Moves the box back by half its growth, so it stays centred on the block: an edge
				// of 1 scaled by 1.1 shifts by -0.05. The origin's remainder, left out of the
				// vertices, is taken off in the same matrix.
				const float shift = -(scaling * kB - kB) / 2;
				Matrix4 world = Matrix4::IDENTITY;
				world.setTrans(Vector3(shift - fraction.x, shift - fraction.y, shift - fraction.z));
				const Matrix4 wvp = world * viewProj;
				effect->setMatrix(CEffectFile::k_worldViewProjMatrix, &wvp);
				// Parameters set after BeginPass reach the device only once committed, so this
				// must come before the draws.
				effect->CommitChanges();
				BatchSelectionFaces(group, scaling, blocks, [&](int faces) {
					// Three faces make 12 vertices and 6 triangles, read from the first 18
					// indices.
					device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, static_cast<uint32_t>(faces * 4), static_cast<uint32_t>(faces * 2), m_selectIndices.data(), 101,
						m_selectVertices.data(), sizeof(SelectBlockVertex));
				});
				effect->EndPass();
				// These go to fixed values, not to those found on entry.
				device->SetRenderState(RS_ALPHABLENDENABLE, 0);
				device->SetRenderState(RS_ZWRITEENABLE, 1);
				device->SetRenderState(RS_SRCBLEND, 5);
				device->SetRenderState(RS_DESTBLEND, 6);
				device->SetRenderState(RS_DEPTHBIAS, 0);
			}
			effect->end();
		}
		device->SetRenderState(RS_CULLMODE, CULL_CW);
	}

	void BlockWorldClient::RenderWireFrameBlock(int group, float scaling, const LinearColor* color)
	{
		CBlockSelectGroup* g = GetSelectedBlocks(group);
		auto* scene = dynamic_cast<CSceneObject*>(IScene::GetRegisteredInstance());
		SceneState* state = scene ? scene->GetSceneState() : nullptr;
		CBatchedElementDraw* drawer = state ? state->GetBatchedElementDrawer() : nullptr;
		if (!g || g->GetBlocks().empty() || !drawer)
			return;
		const LinearColor c = color ? *color : LinearColor(0.2f, 0.2f, 0.2f, 0.7f);
		const KELMVECTOR4 lineColor{ c.r, c.g, c.b, c.a };
		Vector3 blocks, fraction;
		SnapOrigin(SceneOrigin(), blocks, fraction);
		const float verticalOffset = BlockCommon::GetVerticalOffset();
		for (const auto& entry : g->GetBlocks())
		{
			uint16_t x, y, z;
			BlockCommon::FromBlockSparseIndex(entry.first, x, y, z);
			BlockTemplate* tmpl = GetBlockTemplate(x, y, z);
			// A cell without a template borrows the box of template 1, so an empty cell still gets
			// an outline.
			if (!tmpl)
				tmpl = GetBlockTemplate(static_cast<uint16_t>(1));
			if (!tmpl)
				continue;
			CShapeAABB box;
			tmpl->GetAABB(this, x, y, z, &box);
			// No world matrix is applied here, so the remainder is subtracted from the centre
			// directly. Scaling the extents grows the box about its centre and needs no shift.
			box.SetCenterExtents(box.GetCenter() + Vector3((x - blocks.x) * kB - fraction.x, (y - blocks.y) * kB + verticalOffset - fraction.y, (z - blocks.z) * kB - fraction.z),
				box.GetExtents() * scaling);
			Vector3 v[8];
			BlockModel::GetBoundingBoxVertices(box, v);
			auto P = [&v](int i) { return KELMVECTOR3{ v[i].x, v[i].y, v[i].z }; };
			// One strip draws nine edges: the loop 0 to 3, the link from 0 to 4 and the loop 4 to
			// 7. The three segments below add the remaining links, making twelve.
			const KELMVECTOR3 loop[10] = { P(0), P(1), P(2), P(3), P(0), P(4), P(5), P(6), P(7), P(4) };
			drawer->AddThickLines(loop, 10, lineColor, -2.f, 0.f);
			const int segments[3][2] = { { 5, 1 }, { 6, 2 }, { 3, 7 } };
			for (const auto& s : segments)
			{
				const KELMVECTOR3 seg[2] = { P(s[0]), P(s[1]) };
				drawer->AddThickLines(seg, 2, lineColor, -2.f, 0.f);
			}
		}
	}

	void BlockWorldClient::SetSelectionTexture(const char* name)
	{
		if (!name)
			return;
		std::string file(name);
		int group = 0;
		// An optional single digit and colon choose the group: "2:a.png" sets a.png for group 2,
		// while "a.png" and "12:a.png" are taken whole for group 0.
		if (file.size() >= 2 && std::isdigit(static_cast<unsigned char>(file[0])) && file[1] == ':')
		{
			group = file[0] - '0';
			file = file.substr(2);
		}
		if (m_selectTextures[group] && m_selectTextures[group]->GetKey() == file)
			return;
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		// Without the asset manager the group's texture becomes null, replacing the previous one.
		TextureEntity* texture = assets ? assets->LoadTexture(file, file, 1) : nullptr;
		m_selectTextures[group] = texture;
	}

	std::string BlockWorldClient::GetSelectionTexture() { return m_selectTextures[0] ? m_selectTextures[0]->GetKey() : std::string(); }

	void BlockWorldClient::SetDamageTexture(const char* name)
	{
		// A null name keeps the current texture, and so does the name already in use, which avoids
		// another load.
		if (!name || (m_damageTexture && m_damageTexture->GetKey() == name))
			return;
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		m_damageTexture = assets ? assets->LoadTexture(name, name, 1) : nullptr;
	}

	std::string BlockWorldClient::GetDamageTexture() { return m_damageTexture ? m_damageTexture->GetKey() : std::string(); }
}
