#include "character/KelmXModel.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/DynamicVertexBufferEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "assets/StreamWholeTriangles.h"
#include "core/ParameterBlock.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectScene.h"
#include "scene/SceneState.h"

#include <cstring>

namespace KelmEngine
{
	uint64_t CKelmXModel::m_uUsedVB = 0;

	namespace
	{
		/** Whether a model without a material of its own is drawn among blocks: it is then lit
		 * as the blocks are, by the daylight the terrain there gets too, not by the sun's own
		 * colours. The sun's ambient is faint while the sun is low and as strong at midnight as
		 * at noon, so a model's shaded side would fall near black by day and stay bright at night. */
		bool LitAmongBlocks(IEffectScene* scene, bool hasLocalMaterial)
		{
			return !hasLocalMaterial && scene != nullptr && scene->IsLightingEnabled() && scene->IsCameraInBlockWorld();
		}

		/** The block world's daylight as the ambient and diffuse of a model among blocks. */
		void SetBlockDaylight(_KelmMaterial& material)
		{
			const float h = CGlobals::GetEffectManager()->GetBlockWorldDaylight();
			material.Ambient = LinearColor(0.7f * h, 0.7f * h, 0.7f * h, 1.f);
			material.Diffuse = LinearColor(0.4f * h, 0.4f * h, 0.4f * h, 1.f);
		}

		/** Position, normal, texture coordinates: dynamic buffer kind 1 and the NO_ANIM static buffer. */
		struct DrawVertexTex
		{
			Vector3 pos;
			Vector3 normal;
			float uv[2];
		};
		static_assert(sizeof(DrawVertexTex) == 32, "textured model vertices are 32 bytes");

		/** Position, normal, packed colour: dynamic buffer kind 3 and the block-max static buffer. */
		struct DrawVertexColor
		{
			Vector3 pos;
			Vector3 normal;
			uint32_t color;
		};
		static_assert(sizeof(DrawVertexColor) == 28, "coloured model vertices are 28 bytes");

		CEffectFile* CurrentEffect()
		{
			EffectManager* manager = CGlobals::GetEffectManager();
			return manager ? manager->GetCurrentEffectFile() : nullptr;
		}

		/** Whether the block selects effect pass 1: "MaterialID" with an int above 0. */
		bool BlockSelectsMaterialPass(CParameterBlock* b)
		{
			CParameter* param = b ? b->GetParameter("MaterialID") : nullptr;
			if (!param || param->GetType() != CParameter::PARAM_INT || param->GetRawDataLength() != 4)
				return false;
			int32_t v;
			std::memcpy(&v, param->GetRawData(), sizeof(v));
			return v > 0;
		}
	}

	CKelmXModel::~CKelmXModel()
	{
		ReleaseStaticBuffer();
		// GL names live with the render device's context; without it they are gone already.
		if (CGlobals::GetRenderDevice() != nullptr)
		{
			m_deviceVB.ReleaseBuffer();
			m_deviceIB.ReleaseBuffer();
			m_shaderVB.ReleaseBuffer();
			m_shaderIB.ReleaseBuffer();
		}
	}

	bool CKelmXModel::BeginModelEffect(CEffectFile* effect, CParameterBlock* params)
	{
		if (!effect->begin())
			return false;
		// begin gave the effect the scene's ambient light; among blocks the model's is theirs
		IEffectScene* scene = CGlobals::GetEffectManager() ? CGlobals::GetEffectManager()->GetScene() : nullptr;
		if (scene != nullptr && LitAmongBlocks(scene, scene->HasLocalMaterial()) && effect->isParameterUsed(CEffectFile::k_ambientLight))
		{
			_KelmMaterial material;
			SetBlockDaylight(material);
			effect->setParameter(CEffectFile::k_ambientLight, (const void*)&material.Ambient, -1);
		}
		if (!effect->BeginPass(BlockSelectsMaterialPass(params) ? 1 : 0))
		{
			effect->end();
			return false;
		}
		effect->applyWorldMatrices();
		return true;
	}

	bool CKelmXModel::IsPassSorted(SceneState* sceneState, size_t nPass) const
	{
		return sceneState->m_bSortTranslucentFaces && GetPassFaceGroup(nPass) >= 0;
	}

	bool CKelmXModel::IsPassShown(const ModelRenderPass& p) const
	{
		return p.geoset >= 0 && p.geoset < (int)showGeosets.size() && showGeosets[p.geoset];
	}

	int CKelmXModel::GetPolyCount() const
	{
		int count = 0;
		for (const ModelRenderPass& p : passes)
			count += p.indexCount / 3;
		return count;
	}

	bool CKelmXModel::HasAlphaBlendedObjects()
	{
		if (hasAlphaBlendedCache < 0)
		{
			hasAlphaBlendedCache = 0;
			for (const ModelRenderPass& p : passes)
				if ((p.blendmode & 0x7fff) > 1)
					hasAlphaBlendedCache = 1;
		}
		return hasAlphaBlendedCache == 1;
	}

	void CKelmXModel::ReleaseStaticBuffer()
	{
		if (staticBufferState == STATIC_BUILT)
		{
			const uint64_t size = m_staticVB.GetBufferSize();
			m_uUsedVB = m_uUsedVB > size ? m_uUsedVB - size : 0;
		}
		m_staticVB.ReleaseBuffer();
	}

	void CKelmXModel::RendererRecreated()
	{
		// The old context took the buffer with it: forget its name, then build again on the next draw.
		if (staticBufferState == STATIC_BUILT)
		{
			const uint64_t size = m_staticVB.GetBufferSize();
			m_uUsedVB = m_uUsedVB > size ? m_uUsedVB - size : 0;
			staticBufferState = STATIC_PENDING;
		}
		m_staticVB.RendererRecreated();
		m_deviceVB.RendererRecreated();
		m_deviceIB.RendererRecreated();
		m_shaderVB.RendererRecreated();
		m_shaderIB.RendererRecreated();
	}

	void CKelmXModel::SetVertexBufferDirty()
	{
		if (staticBufferState == STATIC_BUILT)
		{
			ReleaseStaticBuffer();
			staticBufferState = STATIC_PENDING;
		}
	}

	void CKelmXModel::BuildStaticBuffer()
	{
		const bool bmax = renderMethod == BMAX_MODEL;
		if (renderMethod != BMAX_MODEL && renderMethod != NO_ANIM)
			return; // stays pending: only static and block-max models have a static buffer
		auto none = [this]() {
			ReleaseStaticBuffer();
			staticBufferState = STATIC_NONE;
		};
		if (m_staticVB.IsValid() || passes.empty() || vertices.empty() || indices.empty())
			return none();
		const uint32_t stride = bmax ? (uint32_t)sizeof(DrawVertexColor) : (uint32_t)sizeof(DrawVertexTex);
		uint64_t count = 0;
		for (const ModelRenderPass& p : passes)
			if (IsPassShown(p))
				count += p.indexCount;
		const uint64_t size = count * stride;
		if (size == 0 || size > kStaticBufferBudget)
			return none();
		void* pData = nullptr;
		if (!m_staticVB.CreateBuffer((uint32_t)size) || !m_staticVB.Lock(&pData) || pData == nullptr)
			return none();
		// Each pass reserves indexCount vertices; a trailing one or two indices leave zeroed room.
		std::memset(pData, 0, (size_t)size);
		uint8_t* out = static_cast<uint8_t*>(pData);
		for (const ModelRenderPass& p : passes)
		{
			if (!IsPassShown(p))
				continue;
			const uint32_t base = p.GetVertexStart(this);
			const uint32_t start = p.GetStartIndex();
			for (uint32_t k = 0; 3 * k + 2 < p.indexCount; ++k)
				for (uint32_t j = 0; j < 3; ++j)
				{
					const ModelVertex& v = vertices[base + indices[start + 3 * k + j]];
					uint8_t* at = out + (size_t)(3 * k + j) * stride;
					if (bmax)
					{
						const DrawVertexColor dv{v.pos, v.normal, v.color0};
						std::memcpy(at, &dv, sizeof(dv));
					}
					else
					{
						const DrawVertexTex dv{v.pos, v.normal, {v.texcoords[0], v.texcoords[1]}};
						std::memcpy(at, &dv, sizeof(dv));
					}
				}
			out += (size_t)p.indexCount * stride;
		}
		m_staticVB.Unlock();
		m_uUsedVB += size;
		staticBufferState = STATIC_BUILT;
	}

	void CKelmXModel::SkinVertexCached(uint32_t v, Vector3& pos, Vector3& normal)
	{
		if (vertexStamp.size() != vertices.size())
		{
			vertexStamp.assign(vertices.size(), frameStamp - 1);
			animPositions.resize(vertices.size());
			animNormals.resize(vertices.size());
		}
		if (vertexStamp[v] != frameStamp)
		{
			SkinVertex((int)v, animPositions[v], &animNormals[v]);
			vertexStamp[v] = frameStamp;
		}
		pos = animPositions[v];
		normal = animNormals[v];
	}

	void CKelmXModel::StreamPass(const ModelRenderPass& pass, RENDER_METHOD method)
	{
		if (pass.indexCount < 3)
			return;
		const bool bmax = method == BMAX_MODEL;
		CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton();
		DynamicVertexBufferEntityOpenGL* buffer = world ? world->GetDynamicBuffer(bmax ? DVB_XYZ_NORM_DIF : DVB_XYZ_TEX1_NORM) : nullptr;
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (buffer == nullptr || device == nullptr)
			return;
		const uint32_t stride = bmax ? (uint32_t)sizeof(DrawVertexColor) : (uint32_t)sizeof(DrawVertexTex);
		if (buffer->GetVertexSize() != stride)
			return;
		// A rigid pass is drawn from its stored vertices under the bone matrix init_FX pushed.
		const bool rigid = (pass.renderstateBitWise & ModelRenderPass::RS_RIGID) != 0;
		const bool skin = !bones.empty() && !rigid && (method == SOFT_ANIM || (bmax && HasAnimation()));
		const uint32_t base = pass.GetVertexStart(this);
		const uint32_t start = pass.GetStartIndex();
		// Whole triangles only: a trailing one or two indices are not drawn.
		StreamWholeTriangles(*buffer, *device, pass.indexCount, [&](uint8_t* out, uint32_t first, uint32_t count) {
			for (uint32_t i = 0; i < count; ++i)
			{
				const uint32_t vi = base + indices[start + first + i];
				const ModelVertex& v = vertices[vi];
				Vector3 pos = v.pos, normal = v.normal;
				if (skin)
				{
					if (bmax)
						SkinVertex((int)vi, pos, &normal);
					else
						SkinVertexCached(vi, pos, normal);
				}
				if (bmax)
				{
					const DrawVertexColor dv{pos, normal, v.color0};
					std::memcpy(out + (size_t)i * stride, &dv, sizeof(dv));
				}
				else
				{
					const DrawVertexTex dv{pos, normal, {v.texcoords[0], v.texcoords[1]}};
					std::memcpy(out + (size_t)i * stride, &dv, sizeof(dv));
				}
			}
		});
	}

	void CKelmXModel::draw(SceneState* sceneState, CParameterBlock* params, int nRenderMethod)
	{
		if (!isValid || sceneState == nullptr)
			return;
		++frameStamp;
		drawModel(sceneState, params, nRenderMethod);
		if (!HasAnimation() || sceneState->IsIgnoreTransparent())
			return;
		const float dt = (float)sceneState->m_dTimeDelta;
		if (dt > 0.f)
			for (auto& ps : particleSystems)
				ps->update(sceneState, dt);
		for (auto& ps : particleSystems)
			ps->draw(sceneState);
		// Ribbon emitters never gain a segment, so they draw nothing.
	}

	void CKelmXModel::updateEmitters(SceneState* sceneState, float dt)
	{
		if (!isValid || sceneState == nullptr)
			return;
		for (auto& ps : particleSystems)
			ps->update(sceneState, dt);
	}

	void CKelmXModel::ApplyModelMaterial(SceneState* sceneState, CEffectFile* effect)
	{
		_KelmMaterial material = sceneState->GetCurrentMaterial();
		if (!sceneState->HasLocalMaterial())
		{
			material.Diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
			IEffectScene* scene = CGlobals::GetEffectManager()->GetScene();
			if (scene == nullptr || !scene->IsLightingEnabled())
				material.Ambient = LinearColor(0.6f, 0.6f, 0.6f, 1.f);
			else if (LitAmongBlocks(scene, false))
				SetBlockDaylight(material);
		}
		effect->applySurfaceMaterial(&material, true);
	}

	void CKelmXModel::drawModel(SceneState* sceneState, CParameterBlock* params, int nRenderMethod)
	{
		if (passes.empty())
			return;
		if (CEffectFile* effect = CurrentEffect())
			ApplyModelMaterial(sceneState, effect);
		else if (IRenderDevice* device = CGlobals::GetRenderDevice())
		{
			std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
			Matrix4 top = stack.empty() ? Matrix4::IDENTITY : stack.back();
			device->SetTransform(TS_WORLD, &top);
		}

		const int method = nRenderMethod >= 0 ? nRenderMethod : (int)renderMethod;
		if (staticBufferState == STATIC_NOT_TRIED || staticBufferState == STATIC_PENDING)
		{
			if (method == NO_ANIM || (method == BMAX_MODEL && !HasAnimation()))
			{
				// Past the budget the state is left as it is and the build is tried on the next draw.
				if (m_uUsedVB <= kStaticBufferBudget)
				{
					staticBufferState = STATIC_PENDING;
					BuildStaticBuffer();
				}
			}
			else
				staticBufferState = STATIC_NONE;
		}
		switch (method)
		{
		case BMAX_MODEL: RenderBMaxModel(sceneState, params); break;
		case NO_ANIM: RenderSoftNoAnim(sceneState, params); break;
		case SOFT_ANIM: RenderSoftAnim(sceneState, params); break;
		default: break; // device skinning draws nothing
		}
	}

	void CKelmXModel::RenderSoftNoAnim(SceneState* sceneState, CParameterBlock* params) { RenderStaticPasses(sceneState, params, NO_ANIM); }

	void CKelmXModel::RenderBMaxModel(SceneState* sceneState, CParameterBlock* params)
	{
		// Block-max passes need an effect; static ones can draw without one.
		if (CurrentEffect() != nullptr)
			RenderStaticPasses(sceneState, params, BMAX_MODEL);
	}

	void CKelmXModel::RenderStaticPasses(SceneState* sceneState, CParameterBlock* params, RENDER_METHOD method)
	{
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (passes.empty() || device == nullptr)
			return;
		const bool bmax = method == BMAX_MODEL;
		// A static buffer of the model's own method holds the vertex format of that method.
		const bool fromStatic = staticBufferState == STATIC_BUILT && renderMethod == method;
		if (fromStatic)
			device->SetStreamSource(0, m_staticVB.GetDevicePointer(), 0, bmax ? (uint32_t)sizeof(DrawVertexColor) : (uint32_t)sizeof(DrawVertexTex));
		CEffectFile* effect = CurrentEffect();
		if (effect && !BeginModelEffect(effect, params))
			return;
		uint32_t offset = 0;
		for (size_t i = 0; i < passes.size(); ++i)
		{
			ModelRenderPass& pass = passes[i];
			if (!IsPassShown(pass))
				continue;
			if (IsPassSorted(sceneState, i))
			{
				if (!sceneState->IsIgnoreTransparent())
					HandFaceGroupToScene(sceneState, i, false, effect != nullptr);
				offset += pass.indexCount;
				continue;
			}
			const bool drawn = bmax ? pass.init_bmax_FX(this, sceneState, params) : effect ? pass.init_FX(this, sceneState, params) : pass.init(this, sceneState);
			if (drawn)
			{
				if (effect)
					effect->CommitChanges();
				if (fromStatic)
				{
					if (pass.indexCount >= 3)
						device->DrawPrimitive(PT_TRIANGLELIST, offset, pass.indexCount / 3);
				}
				else
					StreamPass(pass, method);
				if (bmax)
					pass.deinit_bmax_FX(sceneState, params);
				else if (effect)
					pass.deinit_FX(sceneState, params);
				else
					pass.deinit();
			}
			// The offset follows the static buffer's layout whether or not the pass drew.
			offset += pass.indexCount;
		}
		if (fromStatic)
			device->SetStreamSource(0, 0, 0, 0);
		if (effect)
		{
			effect->EndPass();
			effect->end();
		}
	}

	void CKelmXModel::RenderSoftAnim(SceneState* sceneState, CParameterBlock* params)
	{
		CEffectFile* effect = CurrentEffect();
		if (passes.empty() || effect == nullptr || CGlobals::GetRenderDevice() == nullptr)
			return;
		if (!BeginModelEffect(effect, params))
			return;
		for (size_t i = 0; i < passes.size(); ++i)
		{
			ModelRenderPass& pass = passes[i];
			if (!IsPassShown(pass))
				continue;
			if (IsPassSorted(sceneState, i))
			{
				if (!sceneState->IsIgnoreTransparent())
					HandFaceGroupToScene(sceneState, i, true, true);
				continue;
			}
			if (pass.init_FX(this, sceneState, params))
			{
				effect->onDrawPass(params, (int)i);
				effect->CommitChanges();
				StreamPass(pass, SOFT_ANIM);
				pass.deinit_FX(sceneState, params);
			}
		}
		effect->EndPass();
		effect->end();
	}

	void CKelmXModel::RenderNoAnim(SceneState* sceneState)
	{
		CEffectFile* effect = CurrentEffect();
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (!isValid || sceneState == nullptr || passes.empty() || vertices.empty() || indices.empty() || effect == nullptr || device == nullptr)
			return;
		if (!m_deviceVB.IsValid() || !m_deviceIB.IsValid())
		{
			m_deviceVB.ReleaseBuffer();
			m_deviceIB.ReleaseBuffer();
			void* pData = nullptr;
			if (!m_deviceVB.CreateBuffer((uint32_t)(vertices.size() * sizeof(DrawVertexTex))) || !m_deviceVB.Lock(&pData) || pData == nullptr)
				return m_deviceVB.ReleaseBuffer();
			uint8_t* out = static_cast<uint8_t*>(pData);
			for (const ModelVertex& v : vertices)
			{
				const DrawVertexTex dv{v.pos, v.normal, {v.texcoords[0], v.texcoords[1]}};
				std::memcpy(out, &dv, sizeof(dv));
				out += sizeof(dv);
			}
			m_deviceVB.Unlock();
			pData = nullptr;
			if (!m_deviceIB.CreateBuffer((uint32_t)(indices.size() * sizeof(uint16_t))) || !m_deviceIB.Lock(&pData) || pData == nullptr)
			{
				m_deviceIB.ReleaseBuffer();
				return m_deviceVB.ReleaseBuffer();
			}
			std::memcpy(pData, indices.data(), indices.size() * sizeof(uint16_t));
			m_deviceIB.Unlock();
		}
		// The scene's material, as every other way of drawing the model applies it.
		ApplyModelMaterial(sceneState, effect);
		device->SetStreamSource(0, m_deviceVB.GetDevicePointer(), 0, (uint32_t)sizeof(DrawVertexTex));
		device->SetIndices(m_deviceIB.GetDevicePointerAsIndexBuffer());
		if (BeginModelEffect(effect, nullptr))
		{
			for (ModelRenderPass& pass : passes)
			{
				if (!IsPassShown(pass) || !pass.init_FX(this, sceneState, nullptr))
					continue;
				effect->CommitChanges();
				device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, (uint32_t)vertices.size(), pass.GetStartIndex(), pass.indexCount / 3u);
				pass.deinit_FX(sceneState, nullptr);
			}
			effect->EndPass();
			effect->end();
		}
		device->SetIndices(0);
		device->SetStreamSource(0, 0, 0, 0);
	}
}
