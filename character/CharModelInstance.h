#pragma once

#include "assets/model/CharFaceSkin.h"
#include "character/animation/AnimTrack.h"
#include "core/IAttributeFields.h"
#include "core/RefCounted.h"
#include "scene/IBipedScripting.h"

namespace KelmEngine
{
	class KelmXEntity;
	class CKelmXModel;
	class SceneState;

	/** The character model of one animated object: it keeps the base model and, each frame,
	* copies the player's animation handles into the model and poses it. Characters grow it
	* with equipment and head turning. Scripts change it through ICharacterModel. */
	class CharModelInstance : public IAttributeFields, public ICharacterModel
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
		/** The upper body's turn and tilt (head angles), radians; a new value is stored
		* clamped to [-pi/2, pi/2]. */
		void SetUpperBodyTurningAngle(float fAngle);
		void SetUpperBodyUpdownAngle(float fAngle);
		float GetCurrrentUpperBodyTurningAngle() const { return m_fUpperBodyTurningAngle; }
		float GetCurrrentUpperBodyUpdownAngle() const { return m_fUpperBodyUpdownAngle; }

		/** Writes the handles into the model and poses it; false without a valid model. */
		bool AnimateModel(SceneState* sceneState, const AnimIndex& cur, const AnimIndex& next, const AnimIndex& blend, float blendingFactor,
			const AnimIndex& upper, const AnimIndex& upperBlend, float upperBlendingFactor, IAttributeFields* pAnimInstance);

		/** The cartoon face and body skin composed for this character, with its composed textures. */
		CharFaceSkin& GetFaceSkin() { return m_faceSkin; }
		/** Nothing for a null character or one without a cartoon face (body texture); otherwise
		* enters the pending list and queues a composition request (main thread). */
		static void AddPendingCartoonFace(CharModelInstance* pCharacter);
		static void AddPendingBodyTexture(CharModelInstance* pCharacter);
		static bool HasPendingCartoonFace(CharModelInstance* pCharacter);
		static bool HasPendingBodyTexture(CharModelInstance* pCharacter);
		/** False when the character was not listed. */
		static bool RemovePendingCartoonFace(CharModelInstance* pCharacter);
		static bool RemovePendingBodyTexture(CharModelInstance* pCharacter);

	private:
		ref_ptr<KelmXEntity> m_pBaseModel;
		CharFaceSkin m_faceSkin;
		float m_fUpperBodyTurningAngle = 0.f;
		float m_fUpperBodyUpdownAngle = 0.f;
	};
}
