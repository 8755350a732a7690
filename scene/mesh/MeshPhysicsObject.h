#pragma once

#include "core/RefCounted.h"
#include "scene/object/TileObject.h"

#include <vector>

namespace KelmEngine
{
	class CMeshObject;
	class IKelmPhysicsActor;
	class MeshEntity;
	class Quaternion;
	struct CMeshPhysicsScriptText;

	/** A static mesh as the scene and scripts place it: a tile object that owns
	* an inner mesh object (which draws) and gives the mesh static collision
	* shapes in the physics world, loaded on demand and released when the
	* object is compressed, regrouped, cleaned up or destroyed. The mesh file
	* name's options decide whether it gets physics. Main thread only. */
	class CMeshPhysicsObject : public CTileObject
	{
	public:
		/** Physics flags: the asset allows physics; always load; disabled. */
		enum PhysicsFlags : uint32_t
		{
			PHYSICS_ALLOWED = 0x1,
			PHYSICS_ALWAYS_LOAD = 0x2,
			PHYSICS_DISABLED = 0x4,
		};

		CMeshPhysicsObject();
		~CMeshPhysicsObject() override;

		ATTRIBUTE_DEFINE_CLASS(CMeshPhysicsObject);
		int GetAttributeClassID() override { return AttributeClassId::MeshPhysicsObject; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		CAttributeClass* CreateAttributeClass() override;
		static IAttributeFields* CreateInstance();
		/** Column 1 holds the inner mesh. */
		int GetChildAttributeColumnCount() override { return 2; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		/** "meshobject" is the inner mesh. */
		IAttributeFields* GetChildAttributeObject(const char* sName) override;

		int GetType() override { return 0x200; }
		void SetBoundingBox(float fWidth, float fHeight, float fDepth, float fFacing) override;
		void SetBoundRect(float fWidth, float fDepth, float fFacing) override;
		void SetRadius(float fRadius) override;
		void SetPosition(const DVector3& v) override;
		void SetYaw(float fFacing) override;
		void Rotate(float x, float y, float z) override;
		void SetRotation(const Quaternion& quat) override;
		void GetRotation(Quaternion* quat) override;
		void SetScaling(float s) override;
		float GetScaling() override;
		Matrix4* GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber = 0) override;
		IViewClippingObject* GetViewClippingObject() override { return this; }
		void SetLocalTransform(const Matrix4& mXForm) override;
		void GetLocalTransform(Matrix4* localTransform) override;
		void Reset() override;
		/** The object as script text that recreates it (options: 0x2 inside a loader, 0x10 no asset line). */
		std::string ToString(uint32_t nMethod) override;

		bool CanHasPhysics() override { return true; }
		void LoadPhysics() override;
		void UnloadPhysics() override;
		void EnablePhysics(bool bEnable) override;
		/** Sets or clears the always-load bit only. */
		void SetAlwaysLoadPhysics(bool bEnable) override;
		bool IsPhysicsEnabled() override { return (m_dwPhysicsFlags & PHYSICS_DISABLED) == 0; }
		int GetStaticActorCount() override { return (int)m_staticActors.size(); }
		void SetPhysicsGroup(int nGroup) override;
		int GetPhysicsGroup() override { return m_nPhysicsGroup; }
		uint32_t GetPhysicsFlags() const { return m_dwPhysicsFlags; }

		bool ViewTouch() override;
		void SetOnAssetLoaded(const char* sCallbackScript) override;
		bool IsPersistent() override { return m_bPersistent; }
		void SetPersistent(bool bPersistent) override { m_bPersistent = bPersistent; }
		bool IsTransparent() override;
		void SetTransparent(bool bTransparent) override;
		int GetNumReplaceableTextures() override;
		TextureEntity* GetDefaultReplaceableTexture(int nIndex) override;
		TextureEntity* GetReplaceableTexture(int nIndex) override;
		bool SetReplaceableTexture(int nIndex, TextureEntity* pTexture) override;
		CParameterBlock* GetEffectParamBlock(bool bCreateIfNotExist = false) override;
		/** The inner mesh's handle, which its drawing uses; the object's own without an inner mesh. */
		int GetPrimaryTechniqueHandle() override;
		void SetPrimaryTechniqueHandle(int nHandle) override;
		void OnSelect(int nGroupID) override;
		void OnDeSelect() override;
		/** Unloads the physics and deletes the inner mesh. */
		void Cleanup() override;
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		int Draw(SceneState* sceneState) override;
		bool GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID = 0, int nRenderNumber = 0) override;
		bool HasAttachmentPoint(int nAttachmentID = 0) override;
		void SetAnimation(int nAnimID) override;
		int GetAnimation() override;
		void SetAnimFrame(int nFrame) override;
		int GetAnimFrame() override;
		void SetUseGlobalTime(bool bUseGlobalTime) override;
		bool IsUseGlobalTime() override;
		void* GetPrimaryAsset() override;
		float GetCtorPercentage() override;
		void SetCtorPercentage(float fPercentage) override;
		void AutoSelectTechnique() override;
		bool HasAlphaBlendedObjects() override;
		/** Option bit 1 (2) releases the physics first. */
		void CompressObject(CompressOption option = CompressOption_All) override;
		int GetXRefScriptCount() override;

		/** Sets the box, makes the inner mesh on the asset with the local transform; 0. */
		int InitObject(MeshEntity* pAsset, float fWidth, float fHeight, float fDepth, bool bEnablePhysics, const Matrix4& mxLocalTransform);
		CMeshObject* GetMeshObject() const { return m_pMeshObject.get(); }
		/** Once the asset has loaded: the physics flags from its file name, always-load physics, the on-asset-loaded event. */
		void SetParamsFromAsset();
		bool IsFaceCullingDisabled();
		void SetFaceCullingDisabled(bool bDisabled);
		/** What ToString writes, before it is turned into text. */
		void FillScriptText(CMeshPhysicsScriptText& text);

	private:
		std::vector<IKelmPhysicsActor*> m_staticActors;
		bool m_bPersistent;
		uint32_t m_dwPhysicsFlags;
		int m_nPhysicsGroup;
		ref_ptr<CMeshObject> m_pMeshObject;
	};
}
