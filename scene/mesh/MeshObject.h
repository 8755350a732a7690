#pragma once

#include "assets/model/XRefObject.h"
#include "core/RefCounted.h"
#include "math/Matrix4.h"
#include "scene/object/TileObject.h"

#include <memory>
#include <vector>

namespace KelmEngine
{
	class CKelmXStaticBase;
	struct CMeshPhysicsScriptText;
	class CViewCullingObject;
	class MeshEntity;
	class Quaternion;
	class TextureEntity;

	/** The one-letter options at the end of a mesh file name, last letter
	* first: up to five "_x" pairs read leftwards from just before the
	* four-character tail ("_x.ex"), stopping at the first pair without "_". */
	std::string MeshNameOptionLetters(const std::string& sName);

	/** A scene object that shows one static mesh asset in the tile tree: a
	* local transform applied before the facing and position, the binding to
	* its shared asset, its own replaceable textures (written into the shared
	* model when it draws), and the flags that the asset's file-name suffixes
	* and scripts set. Holds a reference on its asset and textures. Main
	* thread only. */
	class CMeshObject : public CTileObject
	{
	public:
		/** Replaceable texture slots an object may set: 0 to 32. */
		static constexpr int kMaxReplaceableTextures = 33;

		CMeshObject();
		~CMeshObject() override;

		ATTRIBUTE_DEFINE_CLASS(CMeshObject);
		int GetAttributeClassID() override { return AttributeClassId::MeshObject; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		/** The class's factory hands out new objects from the auto-release pool. */
		CAttributeClass* CreateAttributeClass() override;
		static IAttributeFields* CreateInstance();

		int GetType() override { return 0x2; }
		/** Script text that recreates the object through the scene API (KelmScene.CreateMeshObject). */
		std::string ToString(uint32_t nMethod) override;
		/** A changed position marks the culling shape stale. */
		void SetPosition(const DVector3& v) override;
		/** A changed facing marks the culling shape stale as well. */
		void SetYaw(float fFacing) override;
		void Rotate(float x, float y, float z) override;
		void SetRotation(const Quaternion& quat) override;
		void GetRotation(Quaternion* quat) override;
		void SetScaling(float s) override;
		float GetScaling() override;
		Matrix4* GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber = 0) override;
		bool ViewTouch() override;
		bool IsPersistent() override { return m_bPersistent; }
		void SetPersistent(bool bPersistent) override { m_bPersistent = bPersistent; }
		void InitDeviceObjects() override {}
		void RestoreDeviceObjects() override {}
		void InvalidateDeviceObjects() override {}
		bool IsTransparent() override { return m_bTransparent; }
		void SetTransparent(bool bTransparent) override { m_bTransparent = bTransparent; }
		int GetNumReplaceableTextures() override;
		TextureEntity* GetDefaultReplaceableTexture(int nIndex) override;
		TextureEntity* GetReplaceableTexture(int nIndex) override;
		bool SetReplaceableTexture(int nIndex, TextureEntity* pTexture) override;
		void Cleanup() override {}
		/** 0x80000008 without a valid asset; otherwise draws through DrawInner and returns 0. */
		int Draw(SceneState* sceneState) override;
		/** Draws the model's level for the distance with the world matrix (null: none pushed) and block;
		* 0 when handled, 0x80000008 when nothing could be drawn. */
		int DrawInner(SceneState* sceneState, const Matrix4* pWorld, float fCameraDistance, CParameterBlock* pBlock = nullptr);
		/** The next construction percentage: "Ctor Speed" height units per second, within 0..1. */
		static float AnimateCtorPercentage_linear(float fPercentage, float fDeltaTime, float fHeight);
		/** With attribute bit 0x80, outside the shadow pass and with the camera in the block
		* world: the light strength and local material from the blocks at the object's feet.
		* True when the block world samples its textures with point filtering. */
		bool ApplyBlockLighting(SceneState& state);
		// Animation state is stored here and passed to the XRef instances.
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		bool GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID = 0, int nRenderNumber = 0) override;
		void SetAnimation(int nAnimID) override;
		/** The first instance's animation, else the stored one. */
		int GetAnimation() override;
		void SetAnimFrame(int nFrame) override;
		int GetAnimFrame() override;
		void SetUseGlobalTime(bool bUseGlobalTime) override;
		bool IsUseGlobalTime() override { return m_bUseGlobalTime; }
		/** The local transform becomes the identity. */
		void Reset() override;
		void* GetPrimaryAsset() override;
		float GetCtorPercentage() override { return m_fCtorPercentage; }
		void SetCtorPercentage(float fPercentage) override { m_fCtorPercentage = fPercentage; }
		bool HasAlphaBlendedObjects() override { return GetPrimaryTechniqueHandle() == 8; }
		/** The culling shape of the asset's box, built when stale; the object itself without a valid asset or a box. */
		IViewClippingObject* GetViewClippingObject() override;
		void SetLocalTransform(const Matrix4& mXForm) override;
		void GetLocalTransform(Matrix4* localTransform) override;

		/** Binds the asset and texture (held), drops the own textures and takes the position; 0. */
		int InitObject(MeshEntity* pAsset, TextureEntity* pTexture, const Vector3& vPos);
		/** Takes the flags and technique from a loaded asset; false (nothing changed) until it has loaded. */
		bool SetParamsFromAsset();
		/** What the script text of the object that shows this mesh (owner: this object, or
		* the mesh physics object holding it) says; needs the asset. */
		void FillScriptText(CBaseObject& owner, CMeshPhysicsScriptText& text);
		/** The asset's level-0 model, or null. */
		CKelmXStaticBase* GetModel();
		MeshEntity* GetMeshAsset() const { return m_pAsset.get(); }
		/** Scaling(scale) × RotationZ(z) × RotationX(x) × RotationY(y). */
		void SetLocalTransform(float fScale, float fRotX, float fRotY, float fRotZ);
		/** Scaling(scale) × the quaternion's rotation. */
		void SetLocalTransform(float fScale, const Quaternion& quat);
		const Matrix4& GetLocalTransform() const { return m_mxLocalTransform; }
		void ForceNoLight(bool bNoLight) { m_bNoLight = bNoLight; }
		bool IsNoLight() const { return m_bNoLight; }
		bool IsFaceCullingDisabled() const { return m_bDisableFaceCulling; }
		void SetFaceCullingDisabled(bool bDisabled) { m_bDisableFaceCulling = bDisabled; }
		/** The number of the object's own texture entries (entries may be null). */
		int GetOwnTextureCount() const { return (int)m_replaceableTextures.size(); }

		// XRef instances: the static meshes (reverse record order) and animated
		// models (record order) that the level-0 model references, built once
		// per asset binding.
		void SearchXRefObject();
		int GetXRefInstanceCount();
		XRefObject* GetXRefInstanceByIndex(int nIndex);
		void CleanupXRefInstances() { m_xrefInstances.clear(); }
		/** The script records (type 2) of the level-0 model. */
		int GetXRefScriptCount() override;
		const char* GetXRefScript(int nIndex);
		/** World position of script record i; (0, 0, 0) without one. */
		DVector3 GetXRefScriptPosition(int nIndex);
		Vector3 GetXRefScriptScaling(int nIndex);
		float GetXRefScriptFacing(int nIndex);
		/** The rotation rows of script record i as twelve numbers; null without one. The text lives until the next call. */
		const char* GetXRefScriptLocalMatrix(int nIndex);

	private:
		/** What the XRef instances ask of their owner. */
		class XRefOwner : public IXRefOwner
		{
		public:
			explicit XRefOwner(CMeshObject& mesh) : m_mesh(mesh) {}
			void GetRenderMatrix(Matrix4& out, int renderNumber) override { m_mesh.GetRenderMatrix(out, renderNumber); }
			Vector3 GetRenderOffset() override { return m_mesh.GetRenderOffset(); }
			void GetWorldTransform(Matrix4& out, int renderNumber) override { m_mesh.GetViewClippingObject()->GetWorldTransform(out, renderNumber); }
			void* GetSceneObject() override { return static_cast<CBaseObject*>(&m_mesh); }

		private:
			CMeshObject& m_mesh;
		};
		/** The i-th script record of the level-0 model, or null. */
		const struct KelmXRefObject* GetXRefScriptRecord(int nIndex);
		/** The script record's placement under the render matrix without the render offset. */
		Matrix4 GetXRefScriptWorld(const struct KelmXRefObject& record, bool bWithOffset);

		void MarkCullingShapeStale() { m_bCullingShapeCurrent = false; }

		ref_ptr<CViewCullingObject> m_pCullingShape;
		Matrix4 m_mxLocalTransform;
		ref_ptr<MeshEntity> m_pAsset;
		std::vector<ref_ptr<TextureEntity>> m_replaceableTextures;
		ref_ptr<TextureEntity> m_pTexture;
		std::vector<std::unique_ptr<XRefObject>> m_xrefInstances;
		XRefOwner m_xrefOwner{*this};
		float m_fCtorPercentage;
		int m_nAnimID;
		int m_nAnimFrame;
		bool m_bUseGlobalTime;
		bool m_bTransparent;
		bool m_bNoLight;
		bool m_bDisableFaceCulling;
		bool m_bCullingShapeCurrent;
		bool m_bPersistent;
		bool m_bXRefSearched;
	};
}
