#pragma once

#include "character/biped/BipedWayPoint.h"
#include "character/biped/ShadowCaster.h"
#include "math/Matrix4.h"
#include "math/Vector3.h"
#include "scene/IBipedCharacter.h"
#include "scene/object/GameObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class AssetEntity;
	class CAIBase;
	struct BipedObstacleSensor;
	class CAnimInstanceBase;
	class CBipedStateManager;
	class CKelmXAnimInstance;
	class CharModelInstance;
	class IKelmPhysicsActor;
	class KelmXEntity;
	class TextureEntity;

	/** The animated character of the scene: player, NPC or mount. It owns its
	* base model asset and animation instance, a stack of way points that drive
	* its movement, an optional action-state manager and an optional AI module.
	* Each simulation step AnimateBiped moves it against the terrain, physics
	* shapes and the block world (all read through the scene's seams); the
	* scene animates and draws it. Main thread only. */
	class CBipedObject : public IGameObject, public ShadowCaster
	{
	public:
		/** Bits of the biped's flag set (the attribute names of the fields). */
		enum BipedFlag : uint16_t
		{
			BIPED_FLAG_RESERVED = 0x0001,
			BIPED_CAST_SHADOW = 0x0002,
			BIPED_ALWAYS_ABOVE_TERRAIN = 0x0004,
			BIPED_ANIM_PAUSED = 0x0008,
			BIPED_IGNORE_SLOPE_COLLISION = 0x0010,
			BIPED_IS_FLYING = 0x0020,
			BIPED_CAN_FLY = 0x0040,
			BIPED_ALWAYS_FLYING = 0x0080,
			BIPED_FLY_USING_CAMERA_DIR = 0x0100,
			BIPED_AIRBORNE = 0x0200,
			BIPED_AUTO_WALKUP_BLOCK = 0x0400,
			BIPED_CONTROLLED_EXTERNALLY = 0x0800,
			BIPED_CAN_ANIM_OPACITY = 0x1000,
			BIPED_AUTO_ANIMATION = 0x2000,
		};

		CBipedObject();
		~CBipedObject() override;

		ATTRIBUTE_DEFINE_CLASS(CBipedObject);
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CBipedObject);
		static IAttributeFields* CreateInstance();
		int GetAttributeClassID() override { return AttributeClassId::BipedObject; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int ProcessObjectEvent(const ObjectEvent& event) override;

		int GetType() override { return 8; }
		IGameObject* QueryIGameObject() override { return this; }
		/** The face the auto camera steers the biped through. */
		IBipedCharacter* QueryBipedCharacter() override;

		// model and asset
		int InitObject(AssetEntity* pAsset);
		void ResetBaseModel(AssetEntity* pAsset);
		AssetEntity* GetBaseModel() const { return m_pMultiAnimationEntity; }
		/** The animation instance, made on demand; null for a biped without one. */
		CAnimInstanceBase* GetAnimInstance();
		CKelmXAnimInstance* GetKelmXAnimInstance();
		CharModelInstance* GetCharModelInstance();
		void DeleteAnimInstance();
		bool SetParamsFromAsset();
		void SetPrimaryTechniqueHandle(int nHandle) override;
		/** Fires the asset-loaded event at once when the model is already loaded. */
		void SetOnAssetLoaded(const char* sCallbackScript) override;
		bool ViewTouch() override;
		void UpdateGeometry() override;

		// AI module and state manager
		CBipedStateManager* GetBipedStateManager(bool bCreate);
		void* GetBipedStateManager() override { return GetBipedStateManager(true); }
		CAIBase* GetAIModuleBase() const { return m_pAIModule; }
		IGameObject::IAIModule* GetAIModule() override;
		void ReplaceAIModule(CAIBase* pModule);
		/** "NULL" deletes the module, "NPC" makes an NPC module; returns the current module. */
		CAIBase* UseAIModule(const std::string& sName);

		// way points
		void AddWayPoint(const BipedWayPoint& pt) { m_vPosTarget.push_back(pt); }
		bool GetWayPoint(BipedWayPoint* pOut);
		/** The back way point, or a shared one of type NONE when the list is empty. */
		BipedWayPoint& GetLastWayPoint();
		void RemoveWayPoint();
		void RemoveWayPointByType(int nType);
		int GetWayPointCount() const { return (int)m_vPosTarget.size(); }
		const BipedWayPoint& GetWayPointAt(int i) const { return m_vPosTarget[i]; }
		void ForceStop();
		bool IsStandingIntentioned();

		// transforms
		void SetLocalTransform(const Matrix4& mXForm) override;
		void GetLocalTransform(Matrix4* localTransform) override;
		virtual Matrix4* GetLocalWorldTransform(Matrix4& mxOut);
		/** the player's direct control of the biped: nothing, input goes through the state manager */
		virtual void SetUserControl() {}
		/** a place to wander to: always (1, 0, 1) */
		virtual void ChooseNewLocation(Vector3* pV)
		{
			if (pV)
				*pV = Vector3(1.f, 0.f, 1.f);
		}
		Matrix4* GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber = 0) override;
		bool HasAttachmentPoint(int nAttachmentID = 0) override;
		bool GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID = 0, int nRenderNumber = 0) override;
		void SetPosition(const DVector3& v) override;
		void SetYaw(float fYaw) override;
		float GetPitch() override { return m_fPitch; }
		void SetPitch(float f) override;
		float GetRoll() override { return m_fRoll; }
		void SetRoll(float f) override;
		Vector3 GetNormal() override { return m_vNorm; }
		/** Sets the normal and the target normal. */
		void SetNormal(const Vector3& v) override
		{
			m_vNorm = v;
			m_vNormTarget = v;
		}
		void SetHeadTurningAngle(float fAngle);
		void SetHeadUpdownAngle(float fAngle);
		float GetHeadTurningAngle();
		float GetHeadUpdownAngle();
		void PushParam() override;
		void PopParam() override;

		// animation
		void SetUseGlobalTime(bool b) override;
		bool IsUseGlobalTime() override;
		void PlayAnimation(int nAnimID, bool bUpdateSpeed = true, bool bAppend = false);
		void PlayAnimation(const char* sName, bool bUpdateSpeed = true, bool bAppend = false);
		bool HasAnimId(int nAnimID);
		int GetAnimation() override;
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		int Draw(SceneState* sceneState) override;
		std::string ToString(uint32_t nMethod) override;
		void Cleanup() override;

		// properties: motion commands, facing, scale, physics, animation pass-throughs
		void SetLastSpeed(float f) { m_fLastSpeed = f; }
		void SetWalkingState(const char* sName);
		float GetMaxSpeed();
		void PlayDeathDecayAnim();
		/** Puts the biped there at once: way points cleared, speed 0, physics and tile left alone. */
		void ResetBipedPosition(const Vector3& v, bool bIgnoreHeight);
		bool IsBipedBlocked();
		/** While standing, turns the facing target toward the point. */
		void FacingTarget(const Vector3& vTarget);
		void FacingTargetImmediately();
		float GetHeadFacing();
		void Rotate(float x, float y, float z) override;
		void SetScaling(float s) override { SetSizeScale(s); }
		float GetScaling() override { return GetSizeScale(); }
		void Reset() override;
		/** One tile object shared by every biped, sized and placed as this biped's physics box. */
		CBaseObject* GetPhysicsBBObj();
		void SetPhysicsShape(const char* sShape) override { m_sPhysicsShape = sShape ? sShape : ""; }
		const char* GetPhysicsShape() override { return m_sPhysicsShape.c_str(); }
		void SetPhysicsGroup(int nGroup) override;
		int GetPhysicsGroup() override { return m_nPhysicsGroup; }
		bool IsPhysicsEnabled() override { return (m_dwPhysicsFlags & 0x04) == 0; }
		bool CanHasPhysics() override { return IsPhysicsEnabled(); }
		void EnablePhysics(bool bEnable) override;
		void LoadPhysics() override;
		void UnloadPhysics() override;
		int GetStaticActorCount() override { return (int)m_staticActors.size(); }
		void EnableDynamicPhysics(bool bEnable) override;
		bool IsDynamicPhysicsEnabled() override { return (m_dwPhysicsFlags & 0x10) != 0; }
		virtual void LoadDynamicPhysics();
		virtual void UnloadDynamicPhysics();
		void ApplyCentralImpulse(const Vector3& vImpulse) override;
		void SetPhysicsProperty(const char* sProperty) override;
		const char* GetPhysicsProperty() override;
		uint32_t GetPhysicsFlags() const { return m_dwPhysicsFlags; }
		float GetObjectToCameraDistance() override { return m_fObjectToCameraDistance; }
		void SetObjectToCameraDistance(float f) override { m_fObjectToCameraDistance = f; }
		void SetOpacity(float fOpacity) override;
		int GetCurrentAnimation() { return GetAnimation(); }
		void SetAnimation(int nAnimID) override;
		void SetUpperAnimation(int nAnimID) override;
		int GetUpperAnimation() override;
		virtual bool HasAnimation(int nAnimID);
		void SetBlendingFactor(float f);
		int GetAnimFrame() override;
		void SetAnimFrame(int nFrame) override;
		void EnableAnim(bool b) override;
		bool IsAnimEnabled() override;
		int GetTime() override;
		void SetTime(int nTime) override;
		void* GetPrimaryAsset() override { return m_pMultiAnimationEntity; }
		KelmXEntity* GetKelmXEntity();
		void LoadStoredModel(int) {}
		void SetAssetFileName(const std::string& sFilename) override;
		void GetOBB(CShapeOBB* obb) override;
		bool HasAlphaBlendedObjects() override;
		int GetNumReplaceableTextures() override { return 0; }
		TextureEntity* GetDefaultReplaceableTexture(int) override { return nullptr; }
		TextureEntity* GetReplaceableTexture(int nIndex) override;
		bool SetReplaceableTexture(int nIndex, TextureEntity* pTexture) override;
		int GetChildAttributeColumnCount() override { return 3; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override { return CBaseObject::GetChildAttributeObject(sName); }
		bool IsShadowCaster() override { return CheckFlag(BIPED_CAST_SHADOW); }
		/** bipeds throw their shadows through the shadow map: no stencil volume */
		void BuildShadowVolume(SceneState*, ShadowVolume*, CLightParam*, Matrix4*) override {}

		// properties (speeds, physics sizes, flags)
		float GetSpeed() { return m_fSpeed; }
		void SetSpeed(float fSpeed);
		float GetAbsoluteSpeed() { return m_fSpeed < 0.f ? -m_fSpeed : m_fSpeed; }
		float GetLastSpeed() { return m_fLastSpeed; }
		float GetAccelerationDist() { return m_fAccelerationDist; }
		/** 0 also zeroes the last speed. */
		void SetAccelerationDist(float f)
		{
			m_fAccelerationDist = f;
			if (f == 0.f)
				m_fLastSpeed = 0.f;
		}
		float GetVerticalSpeed() const { return m_fSpeedVertical; }
		/** Refuses a non-finite value with a warning line. */
		void SetVerticalSpeed(float f);
		float GetSpeedAngle() const { return m_fSpeedAngle; }
		void SetSpeedAngle(float f) { m_fSpeedAngle = f; }
		void FacingTarget(float f) { m_fFacingTarget = f; }
		float GetFacingTarget() const { return m_fFacingTarget; }
		bool FacingTowards(double dTimeDelta, float fTargetFacing);
		float GetPhysicsRadius() override { return m_fPhysicsRadius; }
		void SetPhysicsRadius(float f) { m_fPhysicsRadius = f; }
		/** Four times the radius while unset (0 or less). */
		float GetPhysicsHeight() const { return m_fPhysicsHeight > 0.f ? m_fPhysicsHeight : m_fPhysicsRadius * 4.f; }
		/** The height water is measured against: the object's box height, or the physics height without a box. */
		float GetWaterHeight() { return GetHeight() > 0.f ? GetHeight() : GetPhysicsHeight(); }
		void SetPhysicsHeight(float f) { m_fPhysicsHeight = f; }
		float GetDensity() const { return m_fDensity; }
		void SetDensity(float f);
		float GetGravity() const { return m_fGravity; }
		void SetGravity(float f);
		float GetSizeScale() override { return m_fSizeScale; }
		void SetSizeScale(float f) override;
		float GetSpeedScale() override { return m_fSpeedScale; }
		void SetSpeedScale(float f) override;
		float GetAssetHeight() override { return m_fAssetHeight; }
		float GetBootHeight() const { return m_fBootHeight; }
		void SetBootHeight(float f);
		uint32_t GetMovementStyle() const { return m_dwMovementStyle; }
		void SetMovementStyle(uint32_t n) { m_dwMovementStyle = n; }
		bool IsStanding() override { return m_fSpeed == 0.f; }
		bool CheckFlag(uint16_t bit) const { return (m_flags & bit) != 0; }
		void SetFlag(uint16_t bit, bool bOn) { m_flags = bOn ? (uint16_t)(m_flags | bit) : (uint16_t)(m_flags & ~bit); }
		uint16_t GetFlags() const { return m_flags; }
		bool IsFlying() { return CheckFlag(BIPED_IS_FLYING); }
		bool GetIsFlying() { return IsFlying(); }
		bool GetAlwaysFlying() { return CheckFlag(BIPED_ALWAYS_FLYING); }
		bool GetFlyUsingCameraDir() { return CheckFlag(BIPED_FLY_USING_CAMERA_DIR); }
		bool CanAnimOpacity() { return CheckFlag(BIPED_CAN_ANIM_OPACITY); }
		/** False also leaves flight and falls at -|speed|. */
		void SetCanFly(bool bCanFly);
		bool IsAutoWalkupBlock() const { return CheckFlag(BIPED_AUTO_WALKUP_BLOCK); }
		void EnableAutoAnimation(bool b) { SetFlag(BIPED_AUTO_ANIMATION, b); }
		void SetFlyingDirection(const Vector3& v) { m_vFlyingDirection = v; }
		const Vector3& GetFlyingDirection() const { return m_vFlyingDirection; }
		uint32_t GetPhysicsGroupMask() override { return m_dwPhysicsGroupMask; }
		void SetPhysicsGroupMask(uint32_t d) override { m_dwPhysicsGroupMask = d; }

		/** The speed setter of animations and controllers (see UpdateSpeed). */
		void UpdateSpeed(float fSpeed);
		/** Keeps the biped moving along its speed direction. */
		void ForceMove();
		void UseSpeedFromAnimation(const char* sName);
		void JumpUpward(float fSpeed, bool bOnlyIfStill);
		/** A biped at rest starts to fall. */
		void FallDown();
		/** Mounts the target at the attachment (-1: nearest); null dismounts.
		* The biped itself is no mount: false without change. */
		bool MountOn(CBaseObject* pTarget, int nAttachmentID = -1);
		bool IsMounted();
		void WalkTo(const DVector3& vTarget, bool bIgnoreHeight = true);
		void SetStandingState() override;

		// movement
		void PathFinding(double dTimeDelta) override {}
		void AnimateBiped(double dTimeDelta, bool bSharpTurning = false) override;
		void UpdateState(float fDeltaTime);
		void AnimateMoving(double dTimeDelta, bool bSharpTurning = false);
		bool MoveTowards(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance = 0.f, bool* pIsSlidingWall = nullptr);
		bool MoveTowards_Linear(double dTimeDelta, const DVector3& vPosTarget);
		bool FlyTowards(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance = 0.f, bool* pIsSlidingWall = nullptr);
		/** Adds a detour way point around the obstacle (or turns a force-moving biped). */
		void OneObstaclePathFinding(CBaseObject* pObstacle);
		bool MoveTowards_OPC(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance);
		void GetSpeedDirection(Vector3* pV);
		void SetNextTargetPosition(const DVector3& vTarget, bool bIgnoreHeight);
		/** Keeps the biped out of the blocks around it; true when any were near. */
		bool CheckBlockWorld(DVector3& vMovePos, Vector3& vMinPos, Vector3& vMaxPos, bool& bUseTerrainNormal, bool& bReachPos, Vector3& vFacing,
			float fDeltaTime);

		// camera seam
		void AddAction(int nAction);
		void RemoveState(int nState);
		void SetAngleDelta(float fAngle);

	private:
		/** False, with a "warning:" line naming the field, for a non-finite value. */
		static bool IsFiniteField(float v, const char* sField);
		/** The target lies outside the movable region's x-z rectangle while the biped is inside. */
		bool KeepsOutOfMovableRegion(const DVector3& vTarget);
		/** Clamps the position into the box (a box whose top is below its bottom keeps the bottom). */
		void ConstrainToBox(const Vector3& vMin, const Vector3& vMax);
		bool MoveOneStep(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance, bool* pIsSlidingWall);
		/** Moves the proposed position s along d, sliding along or stopping at the walls the
		* sensors feel; sets reached when a wall is met too steeply. */
		void MoveAlongObstacles(BipedObstacleSensor* sensors, const Vector3& d, float s, DVector3& vMovePos, bool& bReachPos, bool& bSliding);
		/** Sets "IsFlying" with the horizontal facing as the flying direction. */
		void StartFlying();
		bool FlyOneStep(double dTimeDelta, const DVector3& vPosTarget, float fStopDistance, bool* pIsSlidingWall);
		/** The flying step's gravity in the ocean's water (buoyancy and drag, the water state
		* told to the state manager); the biped's own gravity out of it. */
		float WaterGravity();
		void AnimateMountRef();
		/** Lights the biped from the block it stands in (local material, light strengths). */
		void ApplyBlockLighting(SceneState* sceneState);
		CBaseObject* GetMountTarget();

		AssetEntity* m_pMultiAnimationEntity = nullptr;
		CAnimInstanceBase* m_pAI = nullptr;
		uint32_t m_dwMovementStyle = 0;
		float m_fPhysicsRadius = 0.4f;
		float m_fPhysicsHeight = 0.f;
		std::string m_sPhysicsShape = "box";
		CBipedStateManager* m_pBipedStateManager = nullptr;
		CAIBase* m_pAIModule = nullptr;
		float m_fSpeed = 0.f;
		float m_fLastSpeed = 0.f;
		float m_fAccelerationDist = 0.f;
		float m_fSpeedAngle = 0.f;
		float m_fSpeedVertical = 0.f;
		Vector3 m_vNorm{0.f, 1.f, 0.f};
		Vector3 m_vNormTarget{0.f, 1.f, 0.f};
		float m_fRoll = 0.f;
		float m_fPitch = 0.f;
		std::vector<BipedWayPoint> m_vPosTarget;
		float m_fFacingTarget = 0.f;
		std::unique_ptr<Matrix4> m_pLocalTransfrom;
		float m_fBootHeight = 0.f;
		float m_fLastBlockLight = 0.f;
		uint32_t m_dwLastBlockHash = 0;
		float m_fDensity = 1.2f;
		float m_fGravity = 9.18f;
		float m_fSizeScale = 1.f;
		float m_fObjectToCameraDistance = 0.f;
		float m_fSpeedScale = 1.f;
		float m_fAssetHeight = 0.f;
		Vector3 m_vFlyingDirection{1.f, 0.f, 0.f};
		IKelmPhysicsActor* m_pDynamicActor = nullptr;
		std::vector<IKelmPhysicsActor*> m_staticActors;
		uint32_t m_dwPhysicsGroupMask = 0xFFFFFFFF;
		uint32_t m_dwPhysicsFlags = 4;
		int32_t m_nPhysicsGroup = 0;
		uint16_t m_flags = 0x1507;
		class CharacterFace;
		std::unique_ptr<CharacterFace> m_pCharacterFace;
	};

	/** Registers "CBipedObject" with the attributes manager (start-up). */
	void RegisterBipedObjectFactory();
}
