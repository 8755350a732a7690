#pragma once
// What the character script handles ask of a character beyond the auto
// camera's needs (IBipedCharacter): its model instance, its action-state
// manager and its AI module with the three controllers. The character layer
// implements them; every default is neutral, so a character that offers
// none of them makes the script entries do nothing.
#include <cstdint>
#include <string>

namespace KelmEngine
{
	class CBaseObject;
	class IAttributeFields;
	class CParameterBlock;

	/** The character's movie controller (record and replay of positions, actions, effects, dialogs). */
	class IMovieController
	{
	public:
		virtual float GetTime() { return 0.f; }
		virtual void SetTime(float fTime) {}
		/** 0 play, 1 record, 2 suspend. */
		virtual void SetMode(int nMode) {}
		virtual void Suspend() {}
		virtual void Resume() {}
		virtual void RecordDialogKey(const char* sDialog, float fTime) {}
		virtual bool RecordActionKey(const char* sAction, float fTime) { return false; }
		virtual void RecordEffectKey(int nEffectID, const char* sTarget, float fTime) {}
		virtual void GetPosOffset(float& x, float& y, float& z) { x = y = z = 0.f; }
		virtual void SetPosOffset(float x, float y, float z) {}
		virtual void SaveToFile(const char* sFileName) {}
		virtual void LoadFromFile(const char* sFileName) {}

	protected:
		~IMovieController() = default;
	};

	/** The character's sequence controller: a list of movement and animation keys. */
	class ISequenceController
	{
	public:
		virtual void Suspend() {}
		virtual void Resume() {}
		virtual int GetKeyPos() { return 0; }
		virtual void SetKeyPos(int nPos) {}
		virtual int GetTotalKeys() { return 0; }
		virtual int AdvanceKey(int nOffset) { return 0; }
		virtual void BeginAddKeys() {}
		virtual void EndAddKeys() {}
		virtual bool DeleteKeysRange(int nFirst, int nLast) { return false; }
		virtual bool GetPlayDirection() { return true; }
		virtual void SetPlayDirection(bool bForward) {}
		virtual float GetInterval() { return 0.f; }
		virtual void SetInterval(float f) {}
		virtual void GetStartPos(float& x, float& y, float& z) { x = y = z = 0.f; }
		virtual void SetStartPos(float x, float y, float z) {}
		virtual float GetStartFacing() { return 0.f; }
		virtual void SetStartFacing(float f) {}
		virtual int GetPlayMode() { return 0; }
		/** 0 forward once, 1 forward loop, 2 backward once, 3 backward loop, 4 ping-pong;
		* the direction becomes forward unless the mode is 2 or 3. */
		virtual void SetPlayMode(int nMode) {}
		virtual float GetMovingTimeout() { return 0.f; }
		virtual void SetMovingTimeout(float f) {}
		// Keys added to the sequence.
		virtual void RunTo(double x, double y, double z) {}
		virtual void WalkTo(double x, double y, double z) {}
		virtual void MoveTo(double x, double y, double z) {}
		virtual void MoveAndTurn(double x, double y, double z, float fFacing) {}
		virtual void PlayAnim(const char* sName) {}
		virtual void PlayAnim(int nAnimID) {}
		virtual void Wait(float fSeconds) {}
		virtual void Exec(const char* sCode) {}
		virtual void Pause() {}
		virtual void Turn(float fFacing) {}
		virtual void MoveForward(float fDistance) {}
		virtual void MoveBack(float fDistance) {}
		virtual void MoveLeft(float fDistance) {}
		virtual void MoveRight(float fDistance) {}
		virtual void Jump() {}
		virtual void Goto(int nOffset) {}
		virtual void Goto(const char* sLabel) {}
		virtual void Lable(const char* sLabel) {}

	protected:
		~ISequenceController() = default;
	};

	/** The character's face-tracking controller. */
	class IFaceTrackingController
	{
	public:
		virtual void FaceTarget(float x, float y, float z, float fSeconds) {}

	protected:
		~IFaceTrackingController() = default;
	};

	/** The NPC AI module of a character (kind 1) and its controllers. */
	class INPCModule
	{
	public:
		virtual void EnableFaceTracking(bool bEnable) {}
		virtual void FollowBiped(const char* sName) {}
		virtual void EnableMovieControler(bool bEnable) {}
		virtual void EnableSequenceControler(bool bEnable) {}
		virtual bool IsFaceTrackingEnabled() { return false; }
		virtual bool IsFollowEnabled() { return false; }
		virtual bool IsMovieControlerEnabled() { return false; }
		virtual bool IsSequenceControlerEnabled() { return false; }
		virtual IMovieController* GetMovieController() { return nullptr; }
		virtual ISequenceController* GetSequenceController() { return nullptr; }
		virtual IFaceTrackingController* GetFaceController() { return nullptr; }

	protected:
		~INPCModule() = default;
	};

	/** The character's action-state manager. */
	class IBipedStateActions
	{
	public:
		/** Action 26 (action key) with the key text ("js", "_toggletorun", an animation id or name). */
		virtual void AddActionKey(const std::string& sKey) {}
		/** Any action without data. */
		virtual void AddAction(int nAction) {}
		/** An action with a number (held as a double) or a text as its data. */
		virtual void AddAction(int nAction, double fData) {}
		virtual void AddAction(int nAction, const char* sData) {}
		virtual bool IsRecording() { return false; }
		virtual bool IsMounted() { return false; }
		virtual bool WalkingOrRunning() { return false; }
		virtual void SetAngleDelta(float fAngle) {}
		virtual void EnableAutoAnimation(bool bEnable) {}

	protected:
		~IBipedStateActions() = default;
	};

	/** The character's model instance as scripts change it. */
	class ICharacterModel
	{
	public:
		virtual void SetModified() {}
		virtual void SetSkin(int nSkin) {}
		virtual int GetSkin() { return 0; }
		virtual void SetBodyParams(int a, int b, int c, int d, int e) {}
		virtual int GetBodyParams(int nIndex) { return 0; }
		virtual void SetDisplayOptions(int a, int b, int c) {}
		virtual bool GetDisplayOptions(int nIndex) { return true; }
		virtual void SetCharacterSlot(int nSlot, int nItemID) {}
		virtual int GetCharacterSlot(int nSlot) { return -1; }
		virtual bool IsCustomModel() { return false; }
		virtual bool IsSupportCartoonFace() { return false; }
		virtual int GetGender() { return -1; }
		virtual int GetRaceID() { return -1; }
		virtual void SetSkinColorMask(uint32_t dwMask) {}
		virtual uint32_t GetSkinColorMask() { return 0xFFFFFFFF; }
		/** Cartoon face component 0..7 (made when missing); sub-types 0 style, 1 colour,
		* 2 scaling, 3 rotation, 4 x, 5 y. False when the character has no face. */
		virtual bool GetCartoonFaceComponent(int nComponent, int nSubType, double& fValue) { return false; }
		/** Sets the value and marks the face modified. */
		virtual void SetCartoonFaceComponent(int nComponent, int nSubType, double fValue) {}
		/** A KelmX model (bMesh false) or static mesh asset at the attachment point; the texture may be null. */
		virtual void AddAttachment(IAttributeFields* pAsset, bool bMesh, int nAttachmentID, int nSlot, float fScaling,
			IAttributeFields* pTexture, int nReplaceableIndex) {}
		virtual void RemoveAttachment(int nSlot) {}
		virtual IAttributeFields* GetAttachmentAttObj(int nAttachmentID) { return nullptr; }
		virtual CParameterBlock* GetAttachmentParamBlock(int nAttachmentID, int nSlot) { return nullptr; }
		virtual void CastEffect(int nEffectID, int nAttachmentID, int nSlot) {}

	protected:
		~ICharacterModel() = default;
	};
}
