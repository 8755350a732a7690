#pragma once

#include "character/animation/AnimInstanceBase.h"
#include "character/animation/AnimTrack.h"
#include "assets/model/ModelRuntime.h"
#include "core/RefCounted.h"
#include "math/Matrix4.h"

#include <map>
#include <utility>

namespace KelmEngine
{
	class KelmXEntity;
	class CKelmXModel;
	class CharModelInstance;
	struct ModelAnimation;

	/** The animation player of one animated KelmX object: it resolves animation ids (id map,
	* the model's list, the animation table's fallbacks), crossfades from the previous
	* animation, queues follow-ups, plays an upper-body animation on top, advances time and
	* picks idle variants. The character model instance poses the model with its handles. */
	class CKelmXAnimInstance : public CAnimInstanceBase, public IKelmXAnimInstance
	{
	public:
		CKelmXAnimInstance();
		explicit CKelmXAnimInstance(KelmXEntity* pModel);
		~CKelmXAnimInstance() override;

		ATTRIBUTE_DEFINE_CLASS(CKelmXAnimInstance)
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetChildAttributeColumnCount() override { return 2; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;
		int GetTime() override { return time; }
		void SetTime(int nTime) override { time = nTime; }

		using CAnimInstanceBase::LoadAnimation;
		void LoadAnimation(int nAnimID, float* fSpeed, bool bAppend = false) override;
		void LoadDefaultStandAnim(float* fSpeed) override { LoadAnimation(0, fSpeed, false); }
		void LoadDefaultWalkAnim(float* fSpeed) override { LoadAnimation(5, fSpeed, false); }
		bool HasAnimId(int nAnimID) override;
		int GetCurrentAnimation() override;
		void ResetAnimation() override;
		void AdvanceTime(double dTimeDelta) override;
		void Animate(double dTimeDelta, int nRenderNumber = 0) override;
		void GetCurrentRadius(float* fRadius) override;
		void GetCurrentSize(float* fWidth, float* fHeight) override;
		void GetCurrentSpeed(float* fSpeed) override;
		void GetSpeedOf(const char* sName, float* fSpeed) override;
		void SetUseGlobalTime(bool bUseGlobalTime) override { useGlobalTime = bUseGlobalTime; }
		bool IsUseGlobalTime() override { return useGlobalTime; }
		void SetAnimFrame(int nFrame) override;
		int GetAnimFrame() override { return currentAnim.currentFrame - currentAnim.startFrame; }
		void SetBlendingFactor(float fFactor) override { blendingFactor = fFactor; }
		bool HasAnimation(int nAnimID) override;
		bool HasAlphaBlendedObjects() override { return false; }
		int GetValidAnimID(int nAnimID) override;
		void SetUpperAnimation(int nAnimID) override;
		int GetUpperAnimation() override { return upperAnim.IsUndefined() ? -1 : upperAnim.animID; }

		/** Poses the model; on success the out matrix is the world matrix. */
		virtual bool UpdateWorldTransform(SceneState* sceneState, Matrix4& out, const Matrix4& mxWorld);
		virtual void LoadAnimationByIndex(const AnimIndex& index, bool bAppend = false);

		bool Init(KelmXEntity* pModel) { return ResetBaseModel(pModel); }
		bool ResetBaseModel(KelmXEntity* pModel);
		CharModelInstance* GetCharModel() const { return charModel.get(); }
		KelmXEntity* GetAnimModel() const;
		int GetIdleAnimationID() const { return idleAnimationID; }
		void SetIdleAnimationID(int nID) { idleAnimationID = (uint16_t)nID; }
		bool HasMountPoint(int nMountPointID) { return HasAttachmentMatrix(nMountPointID); }
		bool HasAttachmentMatrix(int nAttachmentID);
		/** The attachment's matrix for a frame, cached per frame number (0: any cached one). */
		Matrix4* GetAttachmentMatrix(Matrix4* pOut, int nAttachmentID, int nRenderNumber);
		float* GetAttachmentMatrix(float* pOut, int nAttachmentID, int nRenderNumber) override;
		/** Poses the model for the world matrix (identity when null) and draws it under that matrix; 0. */
		int Draw(SceneState* sceneState, const Matrix4* pWorldMatrix, CParameterBlock* pParams = nullptr) override;
		/** As above with the matrix as 16 floats. */
		void Draw(SceneState* sceneState, const float* pWorldMatrix, CParameterBlock* pParams) override;
		void* GetCharModelInstance() override { return charModel.get(); }
		bool SetReplaceableTexture(int index, TextureEntity* texture) override;
		bool UpdateModel(SceneState* sceneState);

		const AnimIndex& GetCurrentAnimIndex() const { return currentAnim; }
		const AnimIndex& GetNextAnimIndex() const { return nextAnim; }
		const AnimIndex& GetBlendingAnimIndex() const { return blendingAnim; }
		float GetBlendingFactor() const { return blendingFactor; }
		const AnimIndex& GetUpperAnimIndex() const { return upperAnim; }
		const AnimIndex& GetUpperBlendingAnimIndex() const { return upperBlendingAnim; }
		float GetUpperBlendingFactor() const { return upperBlendingFactor; }

	private:
		CKelmXModel* GetModel() const;
		/** Ids 999 and below through the model and the fallbacks; bWalk tells whether 4 was met. */
		AnimIndex ResolveModelAnim(int nAnimID, bool* bWalk) const;
		/** The model's, or for ids above 999 a provider's handle. */
		AnimIndex ResolveAnim(int nAnimID, bool* bWalk) const;
		float SpeedOf(const AnimIndex& index, int nAnimID, bool bWalk) const;
		/** The record of the current animation, else record 0; null without one. */
		const ModelAnimation* GetCurrentRecord() const;
		void PickIdleVariant();

		AnimIndex currentAnim;
		AnimIndex nextAnim;
		AnimIndex blendingAnim;
		float blendingFactor = 0.f;
		uint16_t idleAnimationID = 0;
		uint16_t idleVariantCount = 0xFFFF;
		bool useGlobalTime = false;
		int time = 0;
		AnimIndex upperAnim;
		AnimIndex upperBlendingAnim;
		float upperBlendingFactor = 0.f;
		ref_ptr<CharModelInstance> charModel;
		std::map<int, std::pair<Matrix4, int>> attachmentCache;
	};
}
