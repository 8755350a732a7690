#pragma once

#include "math/DVector3.h"
#include "math/Vector3.h"
#include "scene/object/TileObject.h"

#include <string>

namespace KelmEngine
{
	class IKelmXRuntimeModel;
	class KelmXEntity;

	/** An animated model flying in a straight line toward a target position or
	* a named scene object, turning to face it; it finishes when it arrives,
	* when its flight time runs out or when its target cannot be found, and is
	* then free for reuse from the root scene's pool. Created by scripts as
	* "CMissileObject". Main thread only. */
	class CMissileObject : public CTileObject
	{
	public:
		CMissileObject();
		~CMissileObject() override;

		/** An id of its own, by class name. */
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		const char* GetAttributeClassName() override { return "CMissileObject"; }
		CAttributeClass* CreateAttributeClass() override;
		static IAttributeFields* CreateInstance();

		/** Flies toward the named scene object's centre. */
		int InitObject(KelmXEntity* pModel, const std::string& sTargetName, float fSpeed = 10.f, float fScale = 1.f);
		/** Flies toward a fixed point. */
		int InitObject(KelmXEntity* pModel, const Vector3& vTarget, float fSpeed = 10.f, float fScale = 1.f);
		/** Places both the object and its current position. */
		void SetPosition(const DVector3& v) override;
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		int Draw(SceneState* pSceneState) override;
		/** Ends the flight: back at the origin with the defaults, finished. */
		void Explode();

		int GetType() override { return 0x1000; }
		void* GetPrimaryAsset() override { return m_pModel; }

		bool IsFlying() const { return m_bFlying; }
		bool IsExploded() const { return m_bFinished; }
		const DVector3& GetCurrentPosition() const { return m_vCurrentPos; }
		float GetElapsedTime() const { return m_fElapsedTime; }
		float GetSpeed() const { return m_fSpeed; }
		/** Whether the model's animation 0 plays, and its current frame (milliseconds). */
		bool HasAnimation() const { return m_bAnimation; }
		int GetAnimationFrame() const { return m_nAnimFrame; }

	private:
		float m_fSpeed = 10.f;
		std::string m_sTargetName;
		DVector3 m_vTargetPos{0.0, 0.0, 0.0};
		DVector3 m_vCurrentPos{0.0, 0.0, 0.0};
		bool m_bFlying = false;
		bool m_bFinished = false;
		KelmXEntity* m_pModel = nullptr;
		float m_fElapsedTime = 0.f;
		float m_fFlightTimeLimit = 5.f;
		float m_fScale = 1.f;
		/** Takes the model's animation of id 0 from its first frame; none when the model lacks it. */
		void TakeAnimation(IKelmXRuntimeModel* pModel);

		/** The model's animation of id 0: whether it is taken, its frame range and current frame. */
		bool m_bAnimation = false;
		int m_nAnimStart = 0;
		int m_nAnimEnd = 0;
		int m_nAnimFrame = 0;
	};
}
