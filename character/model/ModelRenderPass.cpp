/*
 * Decides whether a render pass is drawn and sets up the effect and device for it, with one pair
 * of methods for ordinary models and a simpler pair for block-max models. The render state and the
 * world matrix stack are shared with other drawing, so a successful init_FX or init_bmax_FX must
 * be followed, after the draw, by its matching deinit with the same effect current and the same
 * block. Between the two calls the pass remembers in the top bit of its own blendmode that it was
 * faded. Visibility and alpha come from the model's geoset flags and animation tracks.
 */
#include "character/model/ModelRenderPass.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/TextureEntity.h"
#include "character/KelmXModel.h"
#include "core/ParameterBlock.h"
#include "math/Vector4.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "scene/SceneState.h"
#include "scene/object/BaseObject.h"

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// This is the sign bit of the 16-bit mode, so a marked pass has a negative blendmode (0
		// becomes -32768) and must be masked before its mode is compared.
		constexpr int16_t kPassBlendTranslucentBit = int16_t(0x8000);

		/** The object being drawn lays its own material over the pass's state. */
		void ApplyObjectMaterial()
		{
			if (CBaseObject* object = SceneState::GetCurrentSceneObject())
				object->ApplyMaterial();
		}

		/** A float block value (float or int), or the default when the block lacks it. */
		float PassBlockFloat(CParameterBlock* b, const char* name, float fDefault)
		{
			CParameter* param = b ? b->GetParameter(name) : nullptr;
			// The length test guards the 4-byte copies below; a value of another size or type
			// counts as absent.
			if (!param || param->GetRawDataLength() != 4)
				return fDefault;
			if (param->GetType() == CParameter::PARAM_FLOAT)
			{
				float v;
				std::memcpy(&v, param->GetRawData(), sizeof(v));
				return v;
			}
			if (param->GetType() == CParameter::PARAM_INT)
			{
				int32_t v;
				std::memcpy(&v, param->GetRawData(), sizeof(v));
				return (float)v;
			}
			return fDefault;
		}

		/** Whether the block turns depth writes off: a "zwrite" value that converts to false. */
		bool PassBlockZWriteOff(CParameterBlock* b)
		{
			CParameter* param = b ? b->GetParameter("zwrite") : nullptr;
			// A block without "zwrite" leaves depth writes to the pass's own flags.
			return param && !static_cast<bool>(*param);
		}

		// A geoset number outside showGeosets counts as hidden.
		bool PassGeosetShown(const CKelmXModel* m, int32_t geoset)
		{
			// a model that failed validation draws nothing, so its indices are never followed
			return m->IsValid() && geoset >= 0 && geoset < (int)m->showGeosets.size() && m->showGeosets[geoset];
		}

		void PassSetVector(CEffectFile* effect, int semantic, const Vector4& v)
		{
			effect->setParameter(semantic, &v);
		}
	}

	/** The pass's alpha from the model's opacity and its colour and transparency tracks; the
	* colour alpha is the part that comes from the colour alone. */
	static float PassTrackAlpha(const ModelRenderPass& pass, const CKelmXModel* m, Vector3* pColor, float* pColorAlpha)
	{
		float alpha = m->opacity;
		*pColorAlpha = 1.f;
		if (pass.color != -1)
		{
			const ModelColor& c = m->colors[pass.color];
			*pColor = c.color.GetValueByAnimIndex(m->CurrentAnim);
			// With model opacity 0.8 and colour opacity 0.5 both alpha and the colour alpha become
			// 0.4; a transparency of 0.5 then lowers only alpha, to 0.2.
			alpha *= c.opacity.GetValueByAnimIndex(m->CurrentAnim);
			*pColorAlpha = alpha;
		}
		if (pass.opacity != -1)
			alpha *= m->transparency[pass.opacity].GetValueByAnimIndex(m->CurrentAnim);
		return alpha;
	}

	bool ModelRenderPass::init(CKelmXModel* m, SceneState*)
	{
		// This variant only answers whether the pass is visible; it changes no render state and
		// needs no deinit.
		if (!PassGeosetShown(m, geoset))
			return false;
		Vector3 colorValue(0.f, 0.f, 0.f);
		float colorAlpha = 1.f;
		const float alpha = PassTrackAlpha(*this, m, &colorValue, &colorAlpha);
		// The colour alpha needs its own test because a negative colour value times a negative
		// transparency would give a positive alpha.
		return alpha > 0.f && (color == -1 || colorAlpha > 0.f);
	}

	bool ModelRenderPass::init_FX(CKelmXModel* m, SceneState* s, CParameterBlock* b)
	{
		if (!PassGeosetShown(m, geoset) || indexCount == 0)
			return false;
		Vector3 colorValue(0.f, 0.f, 0.f);
		float colorAlpha = 1.f;
		float alpha = PassTrackAlpha(*this, m, &colorValue, &colorAlpha);
		const float g = PassBlockFloat(b, "g_opacity", 1.f);
		alpha *= g;
		// deinit_FX works this out again from the flags and the block, so "zwrite" must not change
		// between the two calls.
		const bool zwriteOff = (renderstateBitWise & RS_ZWRITE_OFF) != 0 || PassBlockZWriteOff(b);
		// Written as "not greater than zero" so that a NaN alpha is refused as well.
		if (!(alpha > 0.f) || (color != -1 && !(colorAlpha > 0.f)))
			return false;

		TextureEntity* texture = nullptr;
		// the replacement table is kept by replaceable id, the id of this texture slot
		if (tex < CKelmXModel::MAX_REPLACEABLE_TEXTURES && m->specialTextures[tex] >= 0 && m->specialTextures[tex] < CKelmXModel::MAX_REPLACEABLE_TEXTURES)
			texture = m->replaceTextures[m->specialTextures[tex]].get();
		// Reached with null when the slot has no replaceable id or nothing has been set for that
		// id.
		if (!texture)
			texture = m->GetTexture((int)tex);
		if (!texture || !texture->GetTexture())
			return false;

		// Read without masking, so the translucent bit must be clear on entry; deinit_FX clears it
		// after each draw.
		const int16_t mode = blendmode;
		// Only the block's g_opacity counts here: a mode 0 pass faded by its own tracks is still
		// drawn.
		if (s->IsIgnoreTransparent() && (mode == 2 || mode == 3 || mode == 4 || g < 1.f))
			return false;

		EffectManager* manager = CGlobals::GetEffectManager();
		CEffectFile* effect = manager ? manager->GetCurrentEffectFile() : nullptr;
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (!effect)
			return false;

		// Every refusal, including the one for blended modes in the shadow pass, comes before any
		// state is changed, so a false result needs no deinit_FX.
		if (s->IsShadowPass())
		{
			if (mode > 1)
				return false;
			if (mode == 1)
				effect->EnableAlphaTesting(true);
		}
		else
		{
			if (mode == 1)
				effect->EnableAlphaTesting(true);
			else if (mode >= 2 && mode <= 4)
			{
				// Mode 2 keeps the current blend factors, while 3 and 4 add to the background.
				// Source 0.5 with alpha 0.4 over 0.3 gives 0.8 in mode 3 and 0.2 + 0.3 = 0.5 in
				// mode 4.
				effect->EnableAlphaBlending(true);
				if (device && mode == 3)
				{
					device->SetRenderState(RS_SRCBLEND, BLEND_ONE);
					device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
				}
				else if (device && mode == 4)
				{
					device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
					device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
				}
			}
			if (zwriteOff)
				manager->EnableZWrite(false);
			// Passes without the flag are drawn from both sides.
			if ((renderstateBitWise & RS_CULL_BACK) == 0)
				manager->SetCullingMode(false);
			if (mode <= 1 && alpha < 0.999f)
			{
				// A solid or alpha-tested pass needs blending while it fades. The bit tells
				// deinit_FX to undo this; the local mode keeps its unmarked value for the rest of
				// the method.
				blendmode = (int16_t)(blendmode | kPassBlendTranslucentBit);
				effect->EnableAlphaBlending(true);
				effect->setFloat(CEffectFile::k_opacity, alpha);
			}
			else if (opacity != -1)
				effect->setFloat(CEffectFile::k_opacity, alpha);
			if (color != -1)
				PassSetVector(effect, CEffectFile::k_emissiveMaterialColor, Vector4(colorValue.x, colorValue.y, colorValue.z, 1.f));
			if (renderstateBitWise & RS_UNLIT)
				effect->EnableSunLight(false);
			if (texanim != -1)
			{
				const Vector3& t = m->texAnims[texanim].tval;
				PassSetVector(effect, CEffectFile::k_ConstVector0, Vector4(t.x, t.y, 0.f, 0.f));
			}
			if (GetCategoryId() > 0)
				PassSetVector(effect, CEffectFile::k_ConstVector1, Vector4((float)GetCategoryId(), 0.f, 0.f, 0.f));
			// Sent only when the block has the value and the effect uses it.
			if (b && b->GetParameter("transitionFactor") && effect->isParameterUsed(CEffectFile::k_transitionFactor))
				effect->setFloat(CEffectFile::k_transitionFactor, PassBlockFloat(b, "transitionFactor", 0.f));
		}
		effect->setTexture(0, texture);

		if (renderstateBitWise & RS_RIGID)
		{
			// A rigid pass moves as a whole with the first bone of its first vertex. Without bones
			// the top matrix is pushed again, so that the pop in deinit_FX still has a matching
			// push.
			std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
			const Matrix4 top = stack.empty() ? Matrix4::IDENTITY : stack.back();
			const uint32_t first = GetVertexStart(m) + m->indices[GetStartIndex()];
			if (!m->bones.empty())
				stack.push_back(m->bones[m->vertices[first].bones[0]].finalMatrix * top);
			else
				stack.push_back(top);
			// The effect has to be given the matrices again after the stack changes, here and
			// after the pop.
			effect->applyWorldMatrices();
		}
		ApplyObjectMaterial();
		return true;
	}

	void ModelRenderPass::deinit_FX(SceneState* s, CParameterBlock* b)
	{
		EffectManager* manager = CGlobals::GetEffectManager();
		CEffectFile* effect = manager ? manager->GetCurrentEffectFile() : nullptr;
		if (!effect)
			return;
		IRenderDevice* device = CGlobals::GetRenderDevice();
		// Done before the shadow-pass return below, because init_FX pushes the matrix in the
		// shadow pass too.
		if (renderstateBitWise & RS_RIGID)
		{
			std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
			if (!stack.empty())
				stack.pop_back();
			effect->applyWorldMatrices();
		}
		const bool zwriteOff = (renderstateBitWise & RS_ZWRITE_OFF) != 0 || PassBlockZWriteOff(b);
		const int16_t mode = (int16_t)(blendmode & 0x7fff);
		if (s->IsShadowPass())
		{
			if (mode == 1)
				effect->EnableAlphaTesting(false);
			// In the shadow pass init_FX changes no blend, depth or culling state, so there is
			// nothing more to reset.
			return;
		}
		if (mode == 3 || mode == 4)
		{
			effect->EnableAlphaBlending(false);
			if (device)
			{
				// Puts back the ordinary alpha blend factors, which mode 2 passes rely on without
				// setting them.
				device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
				device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
			}
		}
		else if (mode == 1)
		{
			effect->EnableAlphaTesting(false);
			// A mode 1 pass may also have been blended because it was fading.
			effect->EnableAlphaBlending(false);
		}
		else if (mode == 2)
			effect->EnableAlphaBlending(false);
		if (zwriteOff)
			manager->EnableZWrite(true);
		if ((renderstateBitWise & RS_CULL_BACK) == 0)
		{
			manager->SetCullingMode(true);
			if (renderstateBitWise & RS_UNLIT)
				effect->EnableSunLight(true);
		}
		// Effect parameters keep their values between draws, so this offset would otherwise shift
		// the texture of a later pass.
		if (texanim != -1)
			PassSetVector(effect, CEffectFile::k_ConstVector0, Vector4(0.f, 0.f, 0.f, 0.f));
		if (opacity != -1)
			effect->setFloat(CEffectFile::k_opacity, 1.f);
		if (GetCategoryId() > 0)
			PassSetVector(effect, CEffectFile::k_ConstVector1, Vector4(0.f, 0.f, 0.f, 0.f));
		if (blendmode & kPassBlendTranslucentBit)
		{
			// Stores the masked mode, for example 0x8001 back to 1; a bit left set would make the
			// next init_FX read a negative mode.
			blendmode = mode;
			effect->EnableAlphaBlending(false);
			effect->setFloat(CEffectFile::k_opacity, 1.f);
		}
		if (color != -1)
			PassSetVector(effect, CEffectFile::k_emissiveMaterialColor, Vector4(0.f, 0.f, 0.f, 0.f));
	}

	bool ModelRenderPass::init_bmax_FX(CKelmXModel* m, SceneState*, CParameterBlock* b)
	{
		if (!PassGeosetShown(m, geoset) || indexCount == 0)
			return false;
		EffectManager* manager = CGlobals::GetEffectManager();
		CEffectFile* effect = manager ? manager->GetCurrentEffectFile() : nullptr;
		if (!effect)
			return false;
		const float o = PassBlockFloat(b, "g_opacity", 1.f);
		// Without a block o is 1, so the pass is drawn opaque; with one, zero, negative and NaN
		// opacities hide it.
		if (b && !(o > 0.f))
			return false;
		if (b && o < 0.999f)
		{
			// A g_opacity of 0.5 marks the pass and blends it, whatever its mode; from 0.999 up it
			// counts as opaque.
			blendmode = (int16_t)(blendmode | kPassBlendTranslucentBit);
			if (IRenderDevice* device = CGlobals::GetRenderDevice())
				device->SetRenderState(RS_ALPHABLENDENABLE, 1);
			effect->EnableAlphaBlending(true);
			effect->setFloat(CEffectFile::k_opacity, o);
		}
		else
		{
			effect->setFloat(CEffectFile::k_opacity, 1.f);
			// An unfaded mode 2 pass is shown from both sides.
			if (blendmode == 2)
				manager->SetCullingMode(false);
		}
		ApplyObjectMaterial();
		return true;
	}

	void ModelRenderPass::deinit_bmax_FX(SceneState*, CParameterBlock*)
	{
		EffectManager* manager = CGlobals::GetEffectManager();
		CEffectFile* effect = manager ? manager->GetCurrentEffectFile() : nullptr;
		if (!effect)
			return;
		if (blendmode & kPassBlendTranslucentBit)
		{
			blendmode = (int16_t)(blendmode & 0x7fff);
			if (IRenderDevice* device = CGlobals::GetRenderDevice())
				device->SetRenderState(RS_ALPHABLENDENABLE, 0);
			effect->EnableAlphaBlending(false);
			effect->setFloat(CEffectFile::k_opacity, 1.f);
			effect->EnableAlphaTesting(false);
		}
		// Tested after the bit is cleared, so a mode 2 pass compares equal to 2 here whether or
		// not it was faded.
		if (blendmode == 2)
			manager->SetCullingMode(true);
	}
}
