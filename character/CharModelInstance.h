#pragma once

#include "character/animation/AnimTrack.h"
#include "core/IAttributeFields.h"
#include "core/RefCounted.h"

namespace KelmEngine
{
	class KelmXEntity;
	class CKelmXModel;
	class SceneState;

	/** The character model of one animated object: it keeps the base model and, each frame,
	* copies the player's animation handles into the model and poses it. Characters grow it
	* with equipment and head turning. */
	class CharModelInstance : public IAttributeFields
	{
	public:
		CharModelInstance();
		~CharModelInstance() override;

		ATTRIBUTE_DEFINE_CLASS(CharModelInstance)

		bool InitBaseModel(KelmXEntity* pModel);
		KelmXEntity* GetBaseModel() const;
		/** The asset whose model is animated (the base model here). */
		KelmXEntity* GetAnimModel() const { return GetBaseModel(); }
		/** The level-0 model of the animation asset, or null. */
		CKelmXModel* GetModel() const;

		void AdvanceTime(float /*fDeltaTime*/) {}
		/** The upper body's turn towards its target, radians (no turning here). */
		float GetCurrrentUpperBodyTurningAngle() const { return 0.f; }

		/** Writes the handles into the model and poses it; false without a valid model. */
		bool AnimateModel(SceneState* sceneState, const AnimIndex& cur, const AnimIndex& next, const AnimIndex& blend, float blendingFactor,
			const AnimIndex& upper, const AnimIndex& upperBlend, float upperBlendingFactor, IAttributeFields* pAnimInstance);

	private:
		ref_ptr<KelmXEntity> m_pBaseModel;
	};
}
