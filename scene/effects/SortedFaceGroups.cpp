/*
 * Collects face groups and draws them in one batch, ordered by priority and then from far to near.
 * Groups are added, sorted for an eye position and then rendered; adding or clearing drops the
 * sorted flag, and an unsorted batch is not drawn. Sorting computes squared distances and builds
 * small keys, through which rendering looks up each instance. For each group the renderer sets
 * only the states that differ from the last ones set, then streams vertices built on the CPU into
 * a shared dynamic buffer. After the last pass it puts the changed states back.
 */
#include "scene/effects/SortedFaceGroups.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/StreamWholeTriangles.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "math/MatrixFunctions.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectScene.h"
#include "renderer/KelmMaterial.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	// A null matrix leaves m_transform at its member default. The face group must not be null,
	// since Sort and Render dereference it unchecked.
	CFaceGroupInstance::CFaceGroupInstance(const Matrix4* pMat, CFaceGroup* pFaceGroup) : m_facegroup(pFaceGroup)
	{
		if (pMat != nullptr)
			m_transform = *pMat;
	}

	void CSortedFaceGroups::AddFaceGroup(const CFaceGroupInstance& instance)
	{
		m_sortedFaceGroups.push_back(instance);
		m_bSorted = false;
	}

	void CSortedFaceGroups::Clear()
	{
		m_sortedFaceGroups.clear();
		m_bSorted = false;
	}

	// The order holds for this eye position and the transforms as they are now. Neither a moved
	// camera nor a changed transform clears the flag, so the caller has to sort again.
	void CSortedFaceGroups::Sort(const Vector3& vEye)
	{
		m_bSorted = true;
		// the instances stay where they were added; a list of small keys gives the drawing order
		m_keys.resize(m_sortedFaceGroups.size());
		for (size_t i = 0; i < m_sortedFaceGroups.size(); ++i)
		{
			CFaceGroupInstance& instance = m_sortedFaceGroups[i];
			Vector3 centre;
			KelmVec3TransformCoord(&centre, &instance.m_facegroup->m_vCenterPos, &instance.m_transform);
			const Vector3 d = centre - vEye;
			// The squared distance orders the same way as the true one and saves a square root.
			instance.m_fDist = d.x * d.x + d.y * d.y + d.z * d.z;
			m_keys[i] = SortKey{instance.m_facegroup->m_order, instance.m_fDist, (uint32_t)i};
		}
		// Higher m_order draws first; within one order the farthest centre comes first, as
		// blending needs. Orders and squared distances (1, 9), (2, 4), (1, 25) draw as (2, 4), (1,
		// 25), (1, 9). Full ties come out in no fixed order.
		std::sort(m_keys.begin(), m_keys.end(), [](const SortKey& a, const SortKey& b) {
			return a.order != b.order ? a.order > b.order : a.dist > b.dist;
		});
	}

	// Gives the i-th instance in drawing order, or in the order of adding while no valid keys
	// exist.
	const CFaceGroupInstance& CSortedFaceGroups::GetInstance(size_t i) const
	{
		return m_bSorted && m_keys.size() == m_sortedFaceGroups.size() ? m_sortedFaceGroups[m_keys[i].index] : m_sortedFaceGroups[i];
	}

	// Writes count vertices, starting at the group's vertex first, so a large group can be filled
	// in pieces. Missing normals, UVs or positions get fixed defaults.
	void CSortedFaceGroups::FillVertices(const CFaceGroupInstance& instance, uint32_t first, uint32_t count, FaceGroupVertex* out)
	{
		const CFaceGroup& g = *instance.m_facegroup;
		const float c = g.m_fCategoryID;
		float k = 0.f, o = 0.f;
		if (c > 0.f)
		{
			// A positive category ID c splits the texture's V range into c bands, and the V offset
			// picks one. With c = 4 and offset 1, k = 0.25 and o = 0.75, so V 0..1 lands in
			// 0.75..1; offset 4 gives 0..0.25. Outside the accepted range k and o stay 0 and V
			// collapses to 0.
			const float oy = instance.m_vUVOffset.y;
			if (oy > 0.f && c > oy - 1.f)
			{
				k = 1.f / c;
				o = 1.f - oy / c;
			}
		}
		// Without bones, or when the weights or indices don't cover every vertex, the group is
		// drawn from its plain positions.
		const bool skinned = g.m_bSkinned && instance.m_bones != nullptr && g.m_blendweights.size() >= g.m_vertices.size() &&
			g.m_blendindices.size() >= g.m_vertices.size();
		for (uint32_t i = 0; i < count; ++i)
		{
			const size_t v = (size_t)first + i;
			FaceGroupVertex& out_v = out[i];
			out_v.n = v < g.m_normals.size() ? g.m_normals[v] : Vector3(0.f, 1.f, 0.f);
			out_v.uv = v < g.m_UVs.size() ? g.m_UVs[v] : Vector2(0.f, 0.f);
			const Vector3 p = v < g.m_vertices.size() ? g.m_vertices[v] : Vector3(0.f, 0.f, 0.f);
			if (skinned)
			{
				// Each packs four bytes, lowest first. Weights 0x000040BF give 191/255 and 64/255,
				// then the zero third byte ends the loop. The sum is not renormalised, and m_bones
				// must reach the highest index used.
				const uint32_t weights = g.m_blendweights[v], indices = g.m_blendindices[v];
				Vector3 sum(0.f, 0.f, 0.f);
				for (int b = 0; b < 4; ++b)
				{
					const float w = (float)((weights >> (8 * b)) & 0xFF) / 255.f;
					// the first influence always counts; a negligible weight ends the list
					if (b > 0 && w < 0.00001f)
						break;
					const Matrix4& m = instance.m_bones[(indices >> (8 * b)) & 0xFF];
					// Row-vector transform with the translation in the fourth row; there is no
					// divide by w.
					const Vector3 t(p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
						p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43);
					sum += t * w;
				}
				out_v.p = sum;
			}
			else
				out_v.p = p;
			if (c > 0.f)
				out_v.uv.y = std::fabs(out_v.uv.y) * k + o;
		}
	}

	namespace
	{
		/** What the batch changed from the states it started with; each is set only when it differs. */
		struct BatchStates
		{
			// These defaults are assumed to be in force when the batch starts; they are not read
			// back from the device or the effect.
			bool lighting = true, additive = false, culling = true, alphaBlending = false, alphaTesting = false, zWrite = true;
			// Only meaningful while additive is true.
			bool additiveBlended = false;
			Vector4 uvOffset{0.f, 0.f, 0.f, 0.f}, uvRotate{0.f, 0.f, 0.f, 0.f}, uvScale{1.f, 1.f, 0.f, 0.f};
			float opacity = 1.f;
			bool boolean7 = false;
		};

		void SetBlend(IRenderDevice& device, uint32_t src, uint32_t dest)
		{
			device.SetRenderState(RS_SRCBLEND, src);
			device.SetRenderState(RS_DESTBLEND, dest);
		}

		constexpr uint32_t kBlendOne = 2, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6;
	}

	void CSortedFaceGroups::Render()
	{
		if (m_sortedFaceGroups.empty())
			return;
		if (!m_bSorted)
		{
			CLogger::GetSingleton().WriteFormated("calling CSortedFaceGroups::render without sorting it first. \n");
			return;
		}
		EffectManager* pManager = CGlobals::GetEffectManager();
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		CKelmWorldAsset* pWorld = CKelmWorldAsset::GetSingleton();
		CEffectFile* pEffect = pManager != nullptr ? pManager->GetCurrentEffectFile() : nullptr;
		if (pEffect == nullptr || pDevice == nullptr || pWorld == nullptr)
			return;
		DynamicVertexBufferEntityOpenGL* pBuffer = pWorld->GetDynamicBuffer(DVB_XYZ_TEX1_NORM);
		if (pBuffer == nullptr)
			return;
		const int nPasses = pEffect->totalPasses();
		pDevice->SetStreamSource(0, pBuffer->GetBuffer(), 0, sizeof(FaceGroupVertex));
		if (!pEffect->begin(true))
			return;
		IEffectScene* pScene = pManager->GetScene();
		const bool sceneLighting = pScene != nullptr && pScene->IsLightingEnabled();
		std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
		// Declared outside the pass loop, so the tracked states carry over from one pass to the
		// next.
		BatchStates s;
		for (int pass = 0; pass < nPasses; ++pass)
		{
			if (!pEffect->BeginPass(pass))
				continue;
			for (size_t i = 0; i < m_sortedFaceGroups.size(); ++i)
			{
				const CFaceGroupInstance& instance = GetInstance(i);
				const CFaceGroup& g = *instance.m_facegroup;
				// Skipped before any state is touched, so the tracked states still match the
				// device.
				if (g.m_pTexture == nullptr || g.m_pTexture->GetTexture() == nullptr)
					continue;
				_KelmMaterial material;
				material.Diffuse = g.m_material.Diffuse;
				material.Ambient = g.m_material.Ambient;
				material.Specular = g.m_material.Specular;
				material.Emissive = g.m_material.Emissive;
				material.Power = g.m_material.Power;
				pEffect->applySurfaceMaterial(&material);

				const bool lighting = sceneLighting && g.m_bLighting;
				if (lighting != s.lighting)
				{
					s.lighting = lighting;
					pEffect->EnableSunLight(lighting);
				}
				if (g.m_bAdditive)
				{
					// An additive group that switches between blended and unblended also needs a
					// new source factor, so both flags are compared.
					if (!s.additive || s.additiveBlended != g.m_alphaBlending)
					{
						s.additive = true;
						s.additiveBlended = g.m_alphaBlending;
						SetBlend(*pDevice, g.m_alphaBlending ? kBlendSrcAlpha : kBlendOne, kBlendOne);
					}
				}
				else if (s.additive)
				{
					s.additive = false;
					SetBlend(*pDevice, kBlendSrcAlpha, kBlendInvSrcAlpha);
				}
				// Blended and alpha-tested groups are drawn with both sides visible.
				const bool culling = !(g.m_alphaBlending || g.m_alphaTesting);
				if (culling != s.culling)
				{
					s.culling = culling;
					pManager->SetCullingMode(culling);
				}
				if (g.m_alphaBlending != s.alphaBlending)
				{
					s.alphaBlending = g.m_alphaBlending;
					pEffect->EnableAlphaBlending(s.alphaBlending);
				}
				if (g.m_alphaTesting != s.alphaTesting)
				{
					s.alphaTesting = g.m_alphaTesting;
					pEffect->EnableAlphaTesting(s.alphaTesting);
				}
				// The two flags have opposite senses, so being equal means the state is out of
				// step.
				if (g.m_disableZWrite == s.zWrite)
				{
					s.zWrite = !g.m_disableZWrite;
					pManager->EnableZWrite(s.zWrite);
				}

				// Banded groups already have the offset worked into V by FillVertices; passing it
				// to the effect too would apply it twice.
				const Vector2 offset = g.m_fCategoryID > 0.f ? Vector2(0.f, 0.f) : instance.m_vUVOffset;
				const Vector4 uvOffset(offset.x, offset.y, 0.f, 0.f);
				if (!(uvOffset == s.uvOffset))
				{
					s.uvOffset = uvOffset;
					pEffect->SetVector4("ConstVector0", uvOffset);
					if (instance.m_bUseTexture && !s.boolean7)
					{
						s.boolean7 = true;
						pEffect->SetBoolean(7, true);
					}
				}
				const Vector4 uvRotate(instance.m_vUVRotate.x, instance.m_vUVRotate.y, instance.m_vUVRotate.z, 0.f);
				if (!(uvRotate == s.uvRotate))
				{
					s.uvRotate = uvRotate;
					pEffect->SetVector4("ConstVector1", uvRotate);
				}
				const Vector4 uvScale(instance.m_vUVScale.x, instance.m_vUVScale.y, 0.f, 0.f);
				if (!(uvScale == s.uvScale))
				{
					s.uvScale = uvScale;
					pEffect->SetVector4("ConstVector2", uvScale);
				}
				if (instance.m_fAlpha != s.opacity)
				{
					s.opacity = instance.m_fAlpha;
					pEffect->SetFloat("opacity", s.opacity);
				}

				pEffect->setTexture(0, g.m_pTexture);
				// The transform goes on the stack as it is, not multiplied by the entry below, and
				// is popped at once to keep the stack balanced.
				world.push_back(instance.m_transform);
				pEffect->applyWorldMatrices();
				world.pop_back();
				// Parameters changed inside a pass reach the draw only after this commit, so every
				// effect setting has to come before it.
				pEffect->CommitChanges();

				const bool banded = g.m_fCategoryID > 0.f;
				if (banded)
				{
					// Set and put back around each banded group, so BatchStates does not track it.
					pDevice->SetSamplerState(0, SAMP_ADDRESSU, 3);
					pDevice->SetSamplerState(0, SAMP_ADDRESSV, 3);
				}
				// Vertices are not indexed: three in a row make one triangle.
				StreamWholeTriangles(*pBuffer, *pDevice, (uint32_t)g.m_nNumTriangles * 3, [&](uint8_t* pData, uint32_t first, uint32_t count) {
					FillVertices(instance, first, count, reinterpret_cast<FaceGroupVertex*>(pData));
				});
				if (banded)
				{
					pDevice->SetSamplerState(0, SAMP_ADDRESSU, 1);
					pDevice->SetSamplerState(0, SAMP_ADDRESSV, 1);
				}
			}
			pEffect->EndPass();
		}
		pEffect->end();

		// restore once what the batch left changed
		if (s.alphaBlending)
			pEffect->EnableAlphaBlending(false);
		if (s.alphaTesting)
			pEffect->EnableAlphaTesting(false);
		if (!s.zWrite)
			pManager->EnableZWrite(true);
		if (s.additive)
			SetBlend(*pDevice, kBlendSrcAlpha, kBlendInvSrcAlpha);
		if (!s.culling)
			pManager->SetCullingMode(true);
		// Goes back to the scene's own setting, which may be off.
		if (!s.lighting)
			pEffect->EnableSunLight(sceneLighting);
		if (!(s.uvOffset == Vector4(0.f, 0.f, 0.f, 0.f)))
			pEffect->SetVector4("ConstVector0", Vector4(0.f, 0.f, 0.f, 0.f));
		if (!(s.uvRotate == Vector4(0.f, 0.f, 0.f, 0.f)))
			pEffect->SetVector4("ConstVector1", Vector4(0.f, 0.f, 0.f, 0.f));
		if (!(s.uvScale == Vector4(1.f, 1.f, 0.f, 0.f)))
			pEffect->SetVector4("ConstVector2", Vector4(1.f, 1.f, 1.f, 1.f));
		if (s.boolean7)
			pEffect->SetBoolean(7, false);
		if (s.opacity != 1.f)
			pEffect->SetFloat("opacity", 1.f);
	}
}
