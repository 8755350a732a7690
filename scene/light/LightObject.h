#pragma once

#include "core/RefCounted.h"
#include "scene/IKelmXModel.h"
#include "scene/light/LightParam.h"
#include "scene/object/ContainerObject.h"

namespace KelmEngine
{
	/** A light placed in the scene: a sphere-bounded object carrying a light
	* record (owned or shared), a local transform that orients it, an optional
	* model whose attachment points can be queried, and a deferred-only flag.
	* It draws nothing; the scene collects it. Its direction is recomputed
	* lazily after any change of facing or transform. */
	class CLightObject : public CSphereObject
	{
	public:
		enum TechniqueHandle
		{
			TECH_LIGHT_POINT = 35,
			TECH_LIGHT_SPOT = 36,
			TECH_LIGHT_DIRECTIONAL = 37,
		};

		CLightObject();
		~CLightObject() override;

		ATTRIBUTE_DEFINE_CLASS(CLightObject);
		CAttributeClass* CreateAttributeClass() override;
		const char* GetAttributeClassDescription() override { return ""; }
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		/** A new light in the auto-release pool. */
		static IAttributeFields* CreateInstance();

		/** Sets the centre and the record (a preset for null, a copy, or shared); the radius becomes the range. */
		int InitObject(CLightParam* pLight, const Vector3& vCenter, const Matrix4& mxLocalTransform, bool bCopyParams = true);

		int GetType() override { return 0x4000; }
		using CBaseObject::ToString;
		/** Script text that recreates the light. */
		std::string ToString(uint32_t nMethod) override;
		int GetPrimaryTechniqueHandle() override;
		void Cleanup() override {}
		int Draw(SceneState* sceneState) override { return 0; }
		int PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState) override;
		/** Draws nothing; true in the shadow pass. */
		virtual bool RenderDeferredLightMesh(SceneState* pSceneState);
		bool GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID = 0, int nRenderNumber = 0) override;
		void Reset() override;
		void* GetPrimaryAsset() override { return m_pModel ? m_pModel->GetAsset() : nullptr; }
		IKelmXModel* GetPrimaryKelmXModel() override { return m_pModel.get(); }
		void SetAssetFileName(const std::string& sFilename) override;

		void Rotate(float x, float y, float z) override;
		void SetScaling(float s) override;
		float GetYaw() override;
		void SetYaw(float fValue) override;
		float GetPitch() override;
		void SetPitch(float fValue) override;
		float GetRoll() override;
		void SetRoll(float fValue) override;
		Matrix4* GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber = 0) override;
		void SetLocalTransform(const Matrix4& mXForm) override;
		void SetLocalTransform(float fScale, float fRotX, float fRotY, float fRotZ);
		void SetLocalTransform(float fScale, const Quaternion& quat);
		void GetLocalTransform(Matrix4* localTransform) override;

		/** The record with its position set to the render offset raised by half the height. */
		CLightParam* GetLightParams();
		void SetLightType(int nType);
		int GetLightType();
		void SetDiffuse(const LinearColor& color);
		LinearColor GetDiffuse();
		void SetSpecular(const LinearColor& color);
		LinearColor GetSpecular();
		void SetAmbient(const LinearColor& color);
		LinearColor GetAmbient();
		void SetDirection(const Vector3& vDir);
		/** Recomputed from the facing and the local transform when dirty. */
		Vector3 GetDirection();
		/** Also sets the attenuation when automatic attenuation is on. */
		void SetRange(float fRange);
		float GetRange();
		/** Attenuation (1, 9/r, 0) beyond range 9, else (1, 1, (9-r)/r^2). */
		void AutoSetAttenation();
		void SetAutoAttenuation(bool bAuto) { m_bAutoAttenuation = bAuto; }
		void SetFalloff(float f);
		float GetFalloff();
		void SetAttenuation0(float f);
		float GetAttenuation0();
		void SetAttenuation1(float f);
		float GetAttenuation1();
		void SetAttenuation2(float f);
		float GetAttenuation2();
		void SetTheta(float f);
		float GetTheta();
		void SetPhi(float f);
		float GetPhi();

		bool IsRotationDirty() const { return m_bRotationDirty; }
		void SetRotationDirty(bool bDirty) { m_bRotationDirty = bDirty; }
		bool IsDeferredLightOnly() const { return m_bDeferredLightOnly; }
		void SetDeferredLightOnly(bool bDeferred) { m_bDeferredLightOnly = bDeferred; }

	private:
		/** Deletes the record when owned. */
		void FreeParams();

		Matrix4 m_mxLocalTransform;
		int m_nCurrentAnim;
		ref_ptr<IKelmXModel> m_pModel;
		CLightParam* m_pLightParams;
		bool m_bOwnParams;
		bool m_bDeferredLightOnly;
		bool m_bAutoAttenuation;
		bool m_bRotationDirty;
	};
}
