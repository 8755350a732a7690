#pragma once

#include "math/DVector3.h"
#include "math/Vector3.h"
#include "scene/IBipedScripting.h"
#include "scene/object/GameObject.h"

#include <string>

namespace KelmEngine
{
	class CAIBase;
	class CBipedObject;

	/** The AI module of a biped, stepped by the environment simulation after
	* the biped moved. Owned by its biped. */
	class CAIBase : public IGameObject::IAIModule
	{
	public:
		enum AIModuleType
		{
			AIModule_Base = 0,
			AIModule_NPC = 1,
		};
		CAIBase() = default;
		explicit CAIBase(CBipedObject* pBiped) : m_pBiped(pBiped) {}
		~CAIBase() override = default;
		virtual int GetModuleType() { return AIModule_Base; }
		void FrameMove(float fDeltaTime) override = 0;
		CBipedObject* GetBiped() const { return m_pBiped; }
		void SetBiped(CBipedObject* pBiped) { m_pBiped = pBiped; }

	protected:
		CBipedObject* m_pBiped = nullptr;
	};

	/** A controller that steers a biped through its state manager and head:
	* following, face tracking, movies and sequences. Owned by the AI module. */
	class CBipedController
	{
	public:
		CBipedController() = default;
		explicit CBipedController(CAIBase* pAI) : m_pAI(pAI) {}
		virtual ~CBipedController() = default;
		virtual void Suspend() { m_bSuspended = true; }
		virtual void Resume() { m_bSuspended = false; }
		virtual void SetTime(float fTime) { m_fTimeElapsed = fTime; }
		/** Keeps time while active. */
		virtual void FrameMove(float fDeltaTime)
		{
			if (IsActive())
				m_fTimeElapsed += fDeltaTime;
		}
		bool IsActive() const { return !m_bSuspended; }
		float GetTime() const { return m_fTimeElapsed; }
		CBipedObject* GetBiped() const { return m_pAI ? m_pAI->GetBiped() : nullptr; }
		void SetAI(CAIBase* pAI) { m_pAI = pAI; }
		/** The perceived object nearest the observer in x and z (null entries skipped); null when none. */
		static IGameObject* GetClosestBiped(IGameObject* pObserver);
		/** The first perceived object whose name matches the pattern (null entries skipped). */
		static IGameObject* FindBiped(IGameObject* pObserver, const std::string& sPattern);

	protected:
		bool m_bSuspended = false;
		CAIBase* m_pAI = nullptr;
		float m_fTimeElapsed = 0.f;
	};

	/** Walks the biped to a point behind (or beside) a named biped it perceives. */
	class CFollowCtrler : public CBipedController
	{
	public:
		explicit CFollowCtrler(CAIBase* pAI) : CBipedController(pAI) {}
		/** "name [distance [angle]]": values not given keep their settings. */
		void SetFollowTarget(const std::string& sText);
		const std::string& GetFollowTarget() const { return m_sFollowTarget; }
		float GetFollowDistance() const { return m_fFollowDistance; }
		float GetFollowAngle() const { return m_fFollowAngle; }
		void FrameMove(float fDeltaTime) override;

	private:
		std::string m_sFollowTarget;
		float m_fFollowDistance = 2.5f;
		float m_fFollowAngle = 3.1415927f;
	};

	/** Turns the biped's head toward the nearest biped, or a given point for a while. */
	class CFaceTrackingCtrler : public CBipedController, public IFaceTrackingController
	{
	public:
		explicit CFaceTrackingCtrler(CAIBase* pAI) : CBipedController(pAI) {}
		/** Looks at the target (kept when null) for the seconds. */
		void FaceTarget(const Vector3* pTarget, float fSeconds);
		void FaceTarget(float x, float y, float z, float fSeconds) override
		{
			const Vector3 vTarget(x, y, z);
			FaceTarget(&vTarget, fSeconds);
		}
		void FrameMove(float fDeltaTime) override;

	private:
		float m_fTargetTimer = 0.f;
		DVector3 m_vTargetPos{0.0, 0.0, 0.0};
	};

	/** The AI module of non-player characters: face tracking, following, a movie
	* and a sequence controller, each made on first use. */
	class CAIModuleNPC : public CAIBase
	{
	public:
		explicit CAIModuleNPC(CBipedObject* pBiped) : CAIBase(pBiped) {}
		~CAIModuleNPC() override;
		int GetModuleType() override { return AIModule_NPC; }
		void FrameMove(float fDeltaTime) override;

		void EnableFaceTracking(bool bEnable);
		void FollowBiped(const std::string& sName);
		void EnableMovieControler(bool bEnable);
		void EnableSequenceControler(bool bEnable);
		bool IsFaceTrackingEnabled() const { return m_pFaceController && m_pFaceController->IsActive(); }
		bool IsFollowEnabled() const { return m_pFollowController && m_pFollowController->IsActive(); }
		bool IsMovieControlerEnabled() const { return m_pMovieController && m_pMovieController->IsActive(); }
		bool IsSequenceControlerEnabled() const { return m_pSequenceController && m_pSequenceController->IsActive(); }
		CFaceTrackingCtrler* GetFaceController() const { return m_pFaceController; }
		CFollowCtrler* GetFollowController() const { return m_pFollowController; }
		CBipedController* GetMovieController() const { return m_pMovieController; }
		CBipedController* GetSequenceController() const { return m_pSequenceController; }

		/** Makers of the movie and sequence controllers, filled by the layer that has them;
		* until then enabling them makes nothing. */
		typedef CBipedController* (*ControllerMaker)(CAIBase* pAI);
		static void SetMovieControllerMaker(ControllerMaker maker);
		static void SetSequenceControllerMaker(ControllerMaker maker);

	private:
		CFaceTrackingCtrler* m_pFaceController = nullptr;
		CFollowCtrler* m_pFollowController = nullptr;
		CBipedController* m_pMovieController = nullptr;
		CBipedController* m_pSequenceController = nullptr;
	};
}
