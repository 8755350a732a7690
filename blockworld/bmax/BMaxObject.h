#pragma once
// The scene object that places one KelmX model asset (typically built from a block-max file):
// uniform scale with pitch and roll, a level of detail per frame, a looping animation clock,
// replaceable textures, lighting from the block world at its position and static mesh physics.
#include "character/animation/AnimTrack.h"
#include "core/RefCounted.h"
#include "blockworld/bmax/PooledAttributeClass.h"
#include "scene/object/TileObject.h"

#include <map>
#include <vector>

namespace KelmEngine
{
	class KelmXEntity;
	class IKelmPhysicsActor;
	class TextureEntity;

	class BMaxObject : public CTileObject
	{
	public:
		static constexpr int ClassType = 0x200000;
		/** Physics method bits. */
		enum : uint32_t
		{
			PHYSICS_LAZY_LOAD = 1,
			PHYSICS_ALWAYS_LOAD = 2,
			PHYSICS_FORCE_NO_PHYSICS = 4,
		};

		BMaxObject();
		~BMaxObject() override;
		static IAttributeFields* CreateInstance();

		ATTRIBUTE_DEFINE_CLASS(BMaxObject);
		BMAX_POOLED_ATTRIBUTE_CLASS(BMaxObject);
		// an id by class name: no fixed id belongs to it
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetChildAttributeColumnCount() override { return 2; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		int GetTime() override { return m_nTime; }
		void SetTime(int nTime) override { m_nTime = nTime; }
		void SetScaling(float s) override;
		float GetScaling() override { return m_fScale; }
		float GetPitch() override { return m_fPitch; }
		void SetPitch(float fValue) override;
		float GetRoll() override { return m_fRoll; }
		void SetRoll(float fValue) override;
		Matrix4* GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber = 0) override;
		int GetType() override { return ClassType; }
		bool CanHasPhysics() override { return IsPhysicsEnabled(); }
		void LoadPhysics() override;
		void UnloadPhysics() override;
		void EnablePhysics(bool bEnable) override;
		void SetAlwaysLoadPhysics(bool bEnable) override;
		bool IsPhysicsEnabled() override { return (m_dwPhysicsMethod & PHYSICS_FORCE_NO_PHYSICS) == 0; }
		TextureEntity* GetReplaceableTexture(int nIndex) override;
		bool SetReplaceableTexture(int nIndex, TextureEntity* pTexture) override;
		int Draw(SceneState* sceneState) override;
		bool GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID = 0, int nRenderNumber = 0) override;
		void SetPhysicsGroup(int nGroup) override;
		int GetPhysicsGroup() override { return m_nPhysicsGroup; }
		int GetUpperAnimation() override { return -1; }
		void SetAnimFrame(int nFrame) override;
		int GetAnimFrame() override;
		void EnableAnim(bool bAnimated) override { m_bEnableAnim = bAnimated; }
		bool IsAnimEnabled() override { return m_bEnableAnim; }
		void* GetPrimaryAsset() override;
		void SetAssetFileName(const std::string& sFilename) override;
		float GetCtorPercentage() override { return 1.f; }
		void UpdateGeometry() override;
		void GetLocalTransform(Matrix4* localTransform) override;
		int GetStaticActorCount() override { return (int)m_staticActors.size(); }

		/** Animates the model for the frame; false without a model. */
		bool UpdateModel(SceneState* sceneState = nullptr);
		/** The brightness drawn with for a target brightness at a block; smooths moves between blocks. */
		float SmoothBlockLight(float target, uint32_t blockHash, float elapsedSeconds);
		const AnimIndex& GetCurrentAnim() const { return m_CurrentAnim; }
		/** The model of the level, or null while the asset is missing or not loaded. */
		class CKelmXModel* GetModel(int level);

		/** Lights the model for this draw from the client block world at the object's position. */
		void ApplyBlockLighting(SceneState* sceneState);

	private:
		int LodLevel(SceneState* sceneState, bool sceneLod);

		float m_fScale = 1.f;
		float m_fPitch = 0.f;
		float m_fRoll = 0.f;
		AnimIndex m_CurrentAnim;
		ref_ptr<KelmXEntity> m_pAnimatedMesh;
		std::vector<IKelmPhysicsActor*> m_staticActors;
		uint32_t m_dwPhysicsMethod = PHYSICS_FORCE_NO_PHYSICS;
		int32_t m_nPhysicsGroup = 0;
		float m_fLastBlockLight = 0.f;
		uint32_t m_dwLastBlockHash = 0;
		int32_t m_nTime = 0;
		bool m_bEnableAnim = true;
		std::map<int32_t, TextureEntity*> m_ReplaceableTextures;
	};

	/** Lets scripts create "BMaxObject" objects by class name. */
	void RegisterBMaxObjectFactory();
}
