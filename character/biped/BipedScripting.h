#pragma once
// The faces a biped shows the script handles (scene/IBipedScripting.h): its
// action-state manager and its NPC module. Each face holds only the biped and
// fetches the manager or module on every call, so a face never outlives what
// it reaches; the biped owns its faces.
#include "math/DVector3.h"
#include "scene/IBipedScripting.h"

namespace KelmEngine
{
	class CAIModuleNPC;
	class CBipedObject;
	class CBipedStateManager;

	/** The biped's state manager as scripts feed it actions. */
	class CBipedStateActions final : public IBipedStateActions
	{
	public:
		explicit CBipedStateActions(CBipedObject* pBiped) : m_pBiped(pBiped) {}
		~CBipedStateActions() = default;

		void AddActionKey(const std::string& sKey) override;
		void AddAction(int nAction) override;
		void AddAction(int nAction, double fData) override;
		void AddAction(int nAction, const char* sData) override;
		bool IsRecording() override;
		bool IsMounted() override;
		bool WalkingOrRunning() override;
		void SetAngleDelta(float fAngle) override;
		void EnableAutoAnimation(bool bEnable) override;

	private:
		CBipedStateManager* Manager() const;
		CBipedObject* m_pBiped;
	};

	/** The biped's NPC module and its controllers; neutral while the biped has
	* no module or one of another kind. */
	class CNPCModuleScripting final : public INPCModule
	{
	public:
		explicit CNPCModuleScripting(CBipedObject* pBiped) : m_pBiped(pBiped) {}
		~CNPCModuleScripting() = default;

		/** The biped's NPC module, or null. */
		CAIModuleNPC* Module() const;

		void EnableFaceTracking(bool bEnable) override;
		void FollowBiped(const char* sName) override;
		void EnableMovieControler(bool bEnable) override;
		void EnableSequenceControler(bool bEnable) override;
		bool IsFaceTrackingEnabled() override;
		bool IsFollowEnabled() override;
		bool IsMovieControlerEnabled() override;
		bool IsSequenceControlerEnabled() override;
		IMovieController* GetMovieController() override;
		ISequenceController* GetSequenceController() override;
		IFaceTrackingController* GetFaceController() override;

	private:
		CBipedObject* m_pBiped;
	};

	/** Stops the biped: clears its way points, sets its standing state and adds
	* the standing action to its state manager. */
	void BipedStopCommand(CBipedObject* pBiped);

	/** Sends the biped towards its position plus the offset. A sentient biped
	* walks there through its state manager, facing the move direction (or the
	* given facing); the run or walk flag, when either is set, picks walking
	* (walk flag) or running. A biped that is not sentient is put there at once
	* and turned to the given facing. */
	void BipedMoveCommand(CBipedObject* pBiped, const DVector3& vOffset, bool bRun, bool bWalk, const float* pFacing);
}
