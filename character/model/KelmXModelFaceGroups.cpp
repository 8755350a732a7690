/*
 * Settles a model's textures and copies its see-through faces into separate face groups that the
 * scene can draw apart from the rest of the model. LoadTextures runs once and ends by building the
 * groups, because each group takes its texture from the slots just settled. m_passFaceGroups runs
 * parallel to passes and holds an index into m_faceGroups, or -1 for a pass without a group. While
 * drawing, HandFaceGroupToScene looks a pass up there and adds an instance with the current
 * matrix, alpha and texture animation to the scene's list.
 */
#include "character/KelmXModel.h"

#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectScene.h"
#include "scene/SceneState.h"
#include "scene/effects/SortedFaceGroups.h"

#include <cstring>

namespace KelmEngine
{
	void CKelmXModel::InitDeviceObjects() { LoadTextures(); }

	void CKelmXModel::LoadTextures()
	{
		if (texturesLoaded)
			return;
		// Set before any work and also when there is no world asset; in that case the slots keep
		// their present textures and later calls return at once.
		texturesLoaded = true;
		// Each slot's texture is asked for again by its key: the manager may hold another entity
		// of that name by now, which then takes over the old one's file data and image.
		if (CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton())
		{
			for (ref_ptr<TextureEntity>& slot : textures)
			{
				TextureEntity* old = slot.get();
				if (old == nullptr || old->GetKey().empty())
					continue;
				TextureEntity* current = world->LoadTexture(std::string(), old->GetKey(), old->GetSurfaceType());
				if (current == nullptr || current == old)
					continue;
				if (old->GetRawData() != nullptr && current->GetRawData() == nullptr)
				{
					// Pointer and size are read before ownership is given up, and they move on
					// only if the old entity agrees to let go.
					char* data = old->GetRawData();
					const int size = old->GetRawDataSize();
					if (old->GiveupRawDataOwnership())
						current->SetRawData(data, size);
				}
				if (old->GetImage() != nullptr)
					current->SwapImage(old);
				// This comes last: the assignment may drop the final reference to the old entity,
				// so old must not be used after it.
				slot = current;
			}
		}
		initTranslucentFaceGroups();
	}

	void CKelmXModel::ClearFaceGroups()
	{
		// Both lists go together, since the entries of the second are positions in the first.
		m_faceGroups.clear();
		m_passFaceGroups.clear();
	}

	int CKelmXModel::GetPassFaceGroup(size_t nPass) const
	{
		// The -1 for an unknown pass can go straight into GetFaceGroup, which answers null for it.
		return nPass < m_passFaceGroups.size() ? m_passFaceGroups[nPass] : -1;
	}

	CFaceGroup* CKelmXModel::GetFaceGroup(int nIndex) const
	{
		return nIndex >= 0 && nIndex < (int)m_faceGroups.size() ? m_faceGroups[(size_t)nIndex].get() : nullptr;
	}

	void CKelmXModel::initTranslucentFaceGroups()
	{
		ClearFaceGroups();
		// Filled before the early return, so even an invalid model has an entry of -1 for each
		// pass.
		m_passFaceGroups.assign(passes.size(), -1);
		// The loop below follows indices without range tests, so it relies on this check.
		if (!isValid || vertices.empty())
			return;
		// The material's specular, emissive and power come from the scene's material at load time.
		FaceGroupMaterial material;
		material.Diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
		material.Ambient = LinearColor(0.6f, 0.6f, 0.6f, 1.f);
		EffectManager* manager = CGlobals::GetEffectManager();
		if (IEffectScene* scene = manager ? manager->GetScene() : nullptr)
		{
			const _KelmMaterial& current = scene->GetCurrentMaterial();
			material.Specular = current.Specular;
			material.Emissive = current.Emissive;
			material.Power = current.Power;
		}
		for (size_t i = 0; i < passes.size(); ++i)
		{
			const ModelRenderPass& pass = passes[i];
			// The top bit is a temporary mark that drawing code sets on a faded pass; without the
			// mask 0x8001 would not be recognised as mode 1.
			const int16_t mode = (int16_t)(pass.blendmode & 0x7fff);
			const uint32_t rs = pass.renderstateBitWise;
			// A group needs a non-opaque mode and depth writes turned off, and the pass must not
			// have opted out; the others keep -1.
			if (mode == 0 || (rs & ModelRenderPass::RS_ZWRITE_OFF) == 0 || (rs & ModelRenderPass::RS_NO_FACE_GROUP) != 0)
				continue;
			auto group = std::make_unique<CFaceGroup>();
			TextureEntity* texture = nullptr;
			// specialTextures maps the texture slot to a replaceable id, negative for none. An
			// empty replacement leaves texture null, so the slot's own texture is used instead.
			if (pass.tex < (uint32_t)MAX_REPLACEABLE_TEXTURES && specialTextures[pass.tex] >= 0 && specialTextures[pass.tex] < MAX_REPLACEABLE_TEXTURES)
				texture = replaceTextures[specialTextures[pass.tex]].get();
			if (texture == nullptr)
				texture = GetTexture((int)pass.tex);
			group->m_pTexture = texture;
			group->m_bLighting = (rs & ModelRenderPass::RS_UNLIT) == 0;
			group->m_disableZWrite = true;
			// Mode 1 only tests alpha, modes from 2 up blend, and 3 and 4 also add to what is
			// behind them.
			group->m_alphaBlending = mode >= 2;
			group->m_alphaTesting = mode == 1;
			group->m_bAdditive = mode == 3 || mode == 4;
			group->m_fCategoryID = (float)pass.GetCategoryId();
			group->m_material = material;
			const uint32_t base = pass.GetVertexStart(this);
			const uint32_t start = pass.GetStartIndex();
			const uint32_t triangles = pass.indexCount / 3u;
			group->m_nNumTriangles = (int32_t)triangles;
			group->m_vertices.reserve((size_t)triangles * 3);
			group->m_normals.reserve((size_t)triangles * 3);
			group->m_UVs.reserve((size_t)triangles * 3);
			// The variant's vertices keep a second value pair in their weight and bone bytes:
			// the group keeps those words as they are, one pair per position.
			const bool variant = (rs & ModelRenderPass::RS_FACE_GROUP_VARIANT) != 0;
			if (variant)
			{
				group->m_blendweights.reserve((size_t)triangles * 3);
				group->m_blendindices.reserve((size_t)triangles * 3);
			}
			for (uint32_t k = 0; k < triangles * 3; ++k)
			{
				// The group has no index list, so shared vertices are repeated: a quad with 6
				// indices yields two triangles and 6 positions.
				const ModelVertex& v = vertices[base + indices[start + k]];
				group->m_vertices.push_back(v.pos);
				group->m_normals.push_back(v.normal);
				group->m_UVs.emplace_back(v.texcoords[0], v.texcoords[1]);
				if (variant)
				{
					uint32_t first, second;
					// Copies the four bytes as one word without converting them to a number.
					std::memcpy(&first, v.weights, sizeof(first));
					std::memcpy(&second, v.bones, sizeof(second));
					group->m_blendweights.push_back(first);
					group->m_blendindices.push_back(second);
				}
			}
			group->UpdateCenterPos();
			// The present size is the position the group is about to take, so this must come
			// before the push: the first group gets 0.
			m_passFaceGroups[i] = (int32_t)m_faceGroups.size();
			m_faceGroups.push_back(std::move(group));
		}
	}

	void CKelmXModel::HandFaceGroupToScene(SceneState* sceneState, size_t nPass, bool bSkinned, bool bEffect)
	{
		CFaceGroup* group = GetFaceGroup(GetPassFaceGroup(nPass));
		if (group == nullptr)
			return;
		const ModelRenderPass& pass = passes[nPass];
		std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
		// A copy, so the bone transform below changes this instance's matrix and leaves the stack
		// alone.
		Matrix4 world = stack.empty() ? Matrix4::IDENTITY : stack.back();
		float alpha = 1.f;
		if (bSkinned)
		{
			// An opacity of -1 means the pass has no transparency track and alpha stays 1.
			if (pass.opacity != -1)
				alpha = transparency[pass.opacity].GetValueByAnimIndex(CurrentAnim);
			if (alpha < 0.f)
				return;
			// The faces move rigidly with the bones of the pass's first vertex, unless the pass
			// keeps them where they are.
			if ((pass.renderstateBitWise & ModelRenderPass::RS_FACE_GROUP_VARIANT) == 0 && pass.indexCount > 0 && !bones.empty())
			{
				const ModelVertex& v = vertices[pass.GetVertexStart(this) + indices[pass.GetStartIndex()]];
				// A first weight of zero means the vertex follows no bone, so the world matrix is
				// used unchanged.
				if (v.weights[0] != 0)
				{
					Matrix4 blended;
					std::memset(blended.m, 0, sizeof(blended.m));
					for (int b = 0; b < 4; ++b)
					{
						// Weights are packed from the front, and the first zero ends the list.
						if (b > 0 && v.weights[b] == 0)
							break;
						// Bytes summing to 255 give a total weight of 1: 128 and 127 become about
						// 0.502 and 0.498.
						const float w = (float)v.weights[b] / 255.f;
						const Matrix4& bone = bones[v.bones[b]].finalMatrix;
						for (int r = 0; r < 4; ++r)
							for (int c = 0; c < 4; ++c)
								blended.m[r][c] += bone.m[r][c] * w;
					}
					// The bone transform stands on the left so that it applies before the world
					// transform, the same order attachments use.
					world = blended * world;
				}
			}
		}
		CFaceGroupInstance instance(&world, group);
		instance.m_fAlpha = alpha;
		if (pass.texanim != -1)
		{
			const TextureAnim& anim = texAnims[pass.texanim];
			instance.m_vUVOffset = Vector2(anim.tval.x, anim.tval.y);
			instance.m_vUVRotate = anim.rval;
			// An unused scale track leaves sval at its initial zero, which would shrink the
			// coordinates to a point, so the instance's own scale is kept.
			if (anim.scale.isUsed)
				instance.m_vUVScale = Vector2(anim.sval.x, anim.sval.y);
			instance.m_bUseTexture = bEffect && (flags & 0x10) != 0;
		}
		sceneState->GetFaceGroups()->AddFaceGroup(instance);
	}
}
