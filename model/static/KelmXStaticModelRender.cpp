/*
 * Draws a static model with an effect in two sweeps over its passes and keeps the device buffers
 * that those draws read. Render first looks up waiting textures, builds the buffers if the built
 * flag is down and binds them. The opaque sweep then draws, hands sorted passes to the scene and
 * notes whether it met a translucent pass; without one the second sweep does not run. One set of
 * tracked switches spans the whole call and is undone at its end. RendererRecreated lowers the
 * built flag, so the next Render uploads the system arrays again.
 */
#include "model/static/KelmXStaticModel.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "core/ParameterBlock.h"
#include "math/Math.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectScene.h"
#include "scene/SceneState.h"
#include "scene/effects/SortedFaceGroups.h"

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** The switches a draw changes, tracked so that each is set only when a pass needs
		* another state and restored once at the end. */
		struct StaticPassSwitches
		{
			// These starting values are the state a draw expects on entry: sunlight on, everything
			// else off. A pass without flags, drawn with a block that does not fade, therefore
			// switches nothing.
			bool environment = false, normalMap = false, lightMap = false, reflection = false, sunLight = true,
				 additive = false, cullingOff = false, alphaBlending = false, alphaTesting = false, zwriteOff = false;
		};

		/** A block's "g_opacity" below 1 asks for blending. */
		bool StaticBlockFades(CParameterBlock* b)
		{
			CParameter* param = b ? b->GetParameter("g_opacity") : nullptr;
			// Exactly four bytes are copied below, so a value of another length counts as not
			// fading, like a missing block or parameter.
			if (!param || param->GetRawDataLength() != 4)
				return false;
			if (param->GetType() == CParameter::PARAM_FLOAT)
			{
				float v;
				std::memcpy(&v, param->GetRawData(), sizeof(v));
				return v < 1.f;
			}
			// A whole-number opacity fades only at 0 or below: 1 gives false, 0 gives true.
			if (param->GetType() == CParameter::PARAM_INT)
			{
				int32_t v;
				std::memcpy(&v, param->GetRawData(), sizeof(v));
				return v < 1;
			}
			return false;
		}

		bool SceneLightingEnabled(EffectManager* manager)
		{
			// Without a manager or a scene, lighting counts as off.
			IEffectScene* scene = manager ? manager->GetScene() : nullptr;
			return scene != nullptr && scene->IsLightingEnabled();
		}
	}

	void CKelmXStaticModel::BuildRenderBuffer()
	{
		m_vertexBuffer.ReleaseBuffer();
		m_indexBuffer.ReleaseBuffer();
		// The flag goes up before the uploads, so an empty model or a failed create or lock is not
		// tried again on each draw.
		m_bBuffersBuilt = true;
		void* pData = nullptr;
		if (!m_vertices.empty())
		{
			// 100 vertices of 32 bytes make a buffer of 3200 bytes.
			const uint32_t size = (uint32_t)(m_vertices.size() * sizeof(mesh_vertex_normal));
			if (m_vertexBuffer.CreateBuffer(size) && m_vertexBuffer.Lock(&pData) && pData)
			{
				std::memcpy(pData, m_vertices.data(), size);
				m_vertexBuffer.Unlock();
			}
		}
		if (!m_indices.empty())
		{
			const uint32_t size = (uint32_t)(m_indices.size() * sizeof(uint16_t));
			pData = nullptr;
			if (m_indexBuffer.CreateBuffer(size) && m_indexBuffer.Lock(&pData) && pData)
			{
				std::memcpy(pData, m_indices.data(), size);
				m_indexBuffer.Unlock();
			}
		}
	}

	int32_t CKelmXStaticModel::RendererRecreated()
	{
		m_vertexBuffer.RendererRecreated();
		m_indexBuffer.RendererRecreated();
		// The next Render copies the system arrays again, which is why they must stay filled after
		// an upload.
		m_bBuffersBuilt = false;
		return 0;
	}

	void CKelmXStaticModel::DrawRenderPass(int i)
	{
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (device == nullptr || i < 0 || i >= (int)m_passes.size())
			return;
		const KelmXStaticModelRenderPass& pass = m_passes[(size_t)i];
		// Leftover indices are dropped: 7 indices draw 2 triangles, and fewer than 3 draw nothing.
		// A pass keeps no vertex range of its own, so the whole vertex array is named as the
		// range.
		if (pass.indexCount >= 3)
			device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, (uint32_t)m_vertices.size(), pass.indexStart, pass.indexCount / 3u);
	}

	int32_t CKelmXStaticModel::Render(SceneState* pSceneState, CEffectFile* pEffect, bool bDraw, bool bTranslucent, float, CParameterBlock* pParams)
	{
		IRenderDevice* device = CGlobals::GetRenderDevice();
		EffectManager* manager = CGlobals::GetEffectManager();
		if (device == nullptr || pEffect == nullptr || pSceneState == nullptr || m_passes.empty())
			return 0;
		// textures named by a build on a loader thread are looked up here, on the main thread
		ResolvePendingTextures();
		if (!m_bBuffersBuilt)
			BuildRenderBuffer();
		device->SetStreamSource(0, m_vertexBuffer.GetDevicePointer(), 0, (uint32_t)sizeof(mesh_vertex_normal));
		device->SetIndices(m_indexBuffer.GetDevicePointerAsIndexBuffer());
		// With bDraw false the buffers are still built and bound, but neither sweep runs. No
		// switch has been touched yet, so leaving here needs no restore.
		if (!bDraw || !pEffect->begin())
			return 0;

		StaticPassSwitches on;
		const bool lighting = SceneLightingEnabled(manager);
		// A replaceable texture wins over the pass's own, and an empty slot falls back to it. A
		// pass without texture0 gets null even when it has a replaceable index.
		auto chooseTexture = [this](const KelmXStaticModelRenderPass& pass) -> TextureEntity* {
			TextureEntity* texture = pass.texture0.get();
			if (texture && pass.replaceableIndex >= 0)
				if (TextureEntity* replaced = GetReplaceableTexture(pass.replaceableIndex))
					texture = replaced;
			return texture;
		};
		auto applyPassState = [&](const KelmXStaticModelRenderPass& pass) {
			const uint32_t f = pass.flags;
			TextureEntity* texture1 = pass.texture1.get();
			const float emissive = pass.material.Emissive.r;
			pEffect->applySurfaceMaterial(&pass.material, true);
			const bool environment = (f & kStaticPassEnvironmentMap) != 0;
			// The tracked value follows only a call that succeeds. If the effect refuses
			// environment mapping, texture 2 stays unset and the next pass that wants it asks
			// again.
			if (environment != on.environment && pEffect->EnableEnvironmentMapping(environment))
				on.environment = environment;
			if (on.environment && texture1)
			{
				pEffect->SetReflectFactor(emissive);
				pEffect->setTexture(2, texture1);
			}
			const bool normalMap = (f & kStaticPassNormalMap) != 0;
			if (normalMap != on.normalMap)
			{
				pEffect->EnableNormalMap(normalMap);
				on.normalMap = normalMap;
			}
			if (on.normalMap && texture1)
				pEffect->setTexture(1, texture1);
			const bool lightMap = (f & kStaticPassLightMap) != 0;
			if (lightMap != on.lightMap)
			{
				pEffect->EnableLightMap(lightMap);
				on.lightMap = lightMap;
			}
			if (on.lightMap && texture1)
			{
				// A light map's factor comes from the emissive red, times ten below 0.99: 0.05
				// becomes 0.5, while 1.0 stays 1.0.
				pEffect->SetReflectFactor(emissive < 0.99f ? emissive * 10.f : emissive);
				pEffect->setTexture(1, texture1);
			}
			const bool reflection = (f & kStaticPassReflection) != 0;
			if (reflection != on.reflection && pEffect->EnableReflectionMapping(reflection, pass.reflectionHeight))
				on.reflection = reflection;
			if (on.reflection)
				pEffect->SetReflectFactor(emissive);
			const bool sunLight = (f & kStaticPassNoSunLight) == 0;
			if (sunLight != on.sunLight)
			{
				// Sunlight needs both the pass and the scene's lighting. The tracked value holds
				// only the pass's wish, so passes that agree make no further call even when the
				// scene is unlit.
				pEffect->EnableSunLight(sunLight && lighting);
				on.sunLight = sunLight;
			}
			const bool additive = (f & kStaticPassAdditive) != 0;
			if (additive != on.additive)
			{
				// Additive passes add to the target: flags 0x200 give ONE and ONE, 0x201 give
				// SRCALPHA and ONE. Leaving additive sets the same pair that the end of Render
				// restores.
				device->SetRenderState(RS_SRCBLEND, additive ? ((f & kStaticPassAlphaBlend) ? BLEND_SRCALPHA : BLEND_ONE) : BLEND_SRCALPHA);
				device->SetRenderState(RS_DESTBLEND, additive ? BLEND_ONE : BLEND_INVSRCALPHA);
				on.additive = additive;
			}
			// A fading block turns on blending for a pass whatever its own flags say, and with it
			// two-sided drawing.
			const bool blending = (f & (kStaticPassAlphaBlend | kStaticPassAdditive)) != 0 || StaticBlockFades(pParams);
			const bool cullingOff = (f & kStaticPassAlphaTest) != 0 || blending;
			if (cullingOff != on.cullingOff && manager)
			{
				manager->SetCullingMode(!cullingOff);
				on.cullingOff = cullingOff;
			}
			if (blending != on.alphaBlending)
			{
				pEffect->EnableAlphaBlending(blending);
				on.alphaBlending = blending;
			}
			const bool alphaTesting = (f & kStaticPassAlphaTest) != 0;
			if (alphaTesting != on.alphaTesting)
			{
				pEffect->EnableAlphaTesting(alphaTesting);
				on.alphaTesting = alphaTesting;
			}
			const bool zwriteOff = (f & kStaticPassNoDepthWrite) != 0;
			if (zwriteOff != on.zwriteOff && manager)
			{
				manager->EnableZWrite(!zwriteOff);
				on.zwriteOff = zwriteOff;
			}
		};

		// Opaque sweep. While the scene sorts translucent faces, passes with a face group go to its
		// sorted face groups (placed by the world matrix, billboards turned to the camera) and are
		// not drawn here, nor again in the translucent sweep.
		bool translucentMet = false;
		// The range check on faceGroup belongs here, because handToScene indexes m_faceGroups
		// without one.
		auto sortedByScene = [&](const KelmXStaticModelRenderPass& pass) {
			return pSceneState->m_bSortTranslucentFaces && pass.HasFlag(kStaticPassSortedFaces) && pass.faceGroup >= 0 &&
				pass.faceGroup < (int)m_faceGroups.size();
		};
		auto handToScene = [&](const KelmXStaticModelRenderPass& pass) {
			if (pSceneState->IsIgnoreTransparent() || (manager && manager->IsUsingShadowMap()))
				return;
			CFaceGroup* group = m_faceGroups[(size_t)pass.faceGroup];
			// the group draws with the texture the pass would (a replaceable one first; not counted)
			group->m_pTexture = chooseTexture(pass);
			std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
			Matrix4 placed = world.empty() ? Matrix4::IDENTITY : world.back();
			if (pass.HasFlag(kStaticPassBillboard))
			{
				Matrix4 bb = Matrix4::IDENTITY;
				Math::CreateBillboardMatrix(&bb, nullptr, &pass.centre);
				// The billboard matrix stands left of the world matrix, the same order the
				// directly drawn billboards use below.
				placed = bb * placed;
			}
			pSceneState->GetFaceGroups()->AddFaceGroup(CFaceGroupInstance(&placed, group));
		};
		const int effectPasses = pEffect->totalPasses();
		for (int p = 0; p < effectPasses; ++p)
		{
			if (!pEffect->BeginPass(p))
				continue;
			for (size_t i = 0; i < m_passes.size(); ++i)
			{
				const KelmXStaticModelRenderPass& pass = m_passes[i];
				if (pass.HasFlag(kStaticPassNotDrawn) || (pSceneState->IsShadowPass() && pass.HasFlag(kStaticPassAlphaBlend)))
					continue;
				// This test comes before the one on m_bRender, so sorted passes reach the scene
				// even while the model's own drawing is disabled.
				if (sortedByScene(pass))
				{
					// The group is added during the first effect pass only; an effect of three
					// passes would otherwise add it three times.
					if (p == 0)
						handToScene(pass);
					continue;
				}
				if (!m_bRender)
					continue;
				if (pass.material.Diffuse.a < 1.f)
				{
					translucentMet = true;
					continue;
				}
				TextureEntity* texture = chooseTexture(pass);
				if (texture && texture->GetTexture())
				{
					applyPassState(pass);
					pEffect->setTexture(0, texture);
				}
				const bool billboard = pass.HasFlag(kStaticPassBillboard);
				std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
				if (billboard)
				{
					Matrix4 bb = Matrix4::IDENTITY;
					Math::CreateBillboardMatrix(&bb, nullptr, &pass.centre);
					const Matrix4 top = world.empty() ? Matrix4::IDENTITY : world.back();
					// The effect sees the pushed matrix only after applyCameraMatrices, so both
					// must happen before CommitChanges and the draw. The pop and second apply
					// below keep the turn from reaching the next pass.
					world.push_back(bb * top);
					pEffect->applyCameraMatrices();
				}
				pEffect->CommitChanges();
				DrawRenderPass((int)i);
				if (billboard)
				{
					world.pop_back();
					pEffect->applyCameraMatrices();
				}
			}
			pEffect->EndPass();
		}
		pEffect->end();

		// Translucent sweep: the passes whose diffuse alpha is not 1, never as billboards.
		if (translucentMet && bTranslucent && m_bRender && pEffect->begin())
		{
			for (int p = 0; p < effectPasses; ++p)
			{
				if (!pEffect->BeginPass(p))
					continue;
				for (size_t i = 0; i < m_passes.size(); ++i)
				{
					const KelmXStaticModelRenderPass& pass = m_passes[i];
					// Sorted passes are left out again here, or they would appear both in the
					// scene's groups and in this sweep.
					if (pass.HasFlag(kStaticPassNotDrawn) || pass.material.Diffuse.a == 1.f || sortedByScene(pass))
						continue;
					TextureEntity* texture = chooseTexture(pass);
					if (!texture || !texture->GetTexture())
						continue;
					// Only the material and base texture are set in this sweep. The switches stay
					// as the opaque sweep left them, so the restore has to wait until after it.
					pEffect->applySurfaceMaterial(&pass.material, true);
					pEffect->setTexture(0, texture);
					pEffect->CommitChanges();
					DrawRenderPass((int)i);
				}
				pEffect->EndPass();
			}
			pEffect->end();
		}

		// Everything switched goes back once.
		if (on.alphaBlending)
			pEffect->EnableAlphaBlending(false);
		if (on.alphaTesting)
			pEffect->EnableAlphaTesting(false);
		if (on.zwriteOff && manager)
			manager->EnableZWrite(true);
		if (on.cullingOff && manager)
			manager->SetCullingMode(true);
		if (on.environment)
			pEffect->EnableEnvironmentMapping(false);
		if (on.reflection)
			pEffect->EnableReflectionMapping(false);
		if (on.normalMap)
			pEffect->EnableNormalMap(false);
		if (on.lightMap)
			pEffect->EnableLightMap(false);
		// Sunlight goes back to the scene's lighting setting rather than simply to on, so an unlit
		// scene stays unlit.
		if (!on.sunLight)
			pEffect->EnableSunLight(lighting);
		if (on.additive)
		{
			device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
			device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
		}
		return 0;
	}
}
