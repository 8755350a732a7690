#include "character/CharModelInstance.h"

#include "assets/model/KelmXEntity.h"
#include "character/KelmXModel.h"

#include <algorithm>

namespace KelmEngine
{
	CharModelInstance::CharModelInstance() = default;
	CharModelInstance::~CharModelInstance() = default;

	bool CharModelInstance::InitBaseModel(KelmXEntity* pModel)
	{
		m_pBaseModel = pModel;
		return true;
	}

	KelmXEntity* CharModelInstance::GetBaseModel() const { return m_pBaseModel.get(); }

	CKelmXModel* CharModelInstance::GetModel() const { return m_pBaseModel ? dynamic_cast<CKelmXModel*>(m_pBaseModel->GetModel(0)) : nullptr; }

	bool CharModelInstance::AnimateModel(SceneState* sceneState, const AnimIndex& cur, const AnimIndex& next, const AnimIndex& blend,
		float blendingFactor, const AnimIndex& upper, const AnimIndex& upperBlend, float upperBlendingFactor, IAttributeFields* pAnimInstance)
	{
		CKelmXModel* model = GetModel();
		if (model == nullptr || !model->IsValid())
			return false;
		model->CurrentAnim = cur;
		model->NextAnim = next;
		model->BlendingAnim = blend;
		model->blendingFactor = blendingFactor;
		model->UpperAnim = upper;
		model->UpperBlendingAnim = upperBlend;
		model->upperBlendingFactor = upperBlendingFactor;
		model->animate(sceneState, nullptr, pAnimInstance);
		return true;
	}

	void CharModelInstance::AddPendingCartoonFace(CharModelInstance* pCharacter)
	{
		if (pCharacter)
			pCharacter->m_faceSkin.AddPendingCartoonFace();
	}

	void CharModelInstance::AddPendingBodyTexture(CharModelInstance* pCharacter)
	{
		if (pCharacter)
			pCharacter->m_faceSkin.AddPendingBodyTexture();
	}

	bool CharModelInstance::HasPendingCartoonFace(CharModelInstance* pCharacter) { return pCharacter && pCharacter->m_faceSkin.HasPendingCartoonFace(); }
	bool CharModelInstance::HasPendingBodyTexture(CharModelInstance* pCharacter) { return pCharacter && pCharacter->m_faceSkin.HasPendingBodyTexture(); }
	bool CharModelInstance::RemovePendingCartoonFace(CharModelInstance* pCharacter) { return pCharacter && pCharacter->m_faceSkin.RemovePendingCartoonFace(); }
	bool CharModelInstance::RemovePendingBodyTexture(CharModelInstance* pCharacter) { return pCharacter && pCharacter->m_faceSkin.RemovePendingBodyTexture(); }

	namespace
	{
		void StoreClamped(float& stored, float fAngle)
		{
			if (fAngle != stored)
				stored = std::clamp(fAngle, -1.5707964f, 1.5707964f);
		}
	}

	void CharModelInstance::SetUpperBodyTurningAngle(float fAngle) { StoreClamped(m_fUpperBodyTurningAngle, fAngle); }
	void CharModelInstance::SetUpperBodyUpdownAngle(float fAngle) { StoreClamped(m_fUpperBodyUpdownAngle, fAngle); }
}
