#pragma once

#include "character/animation/AnimTrack.h"
#include "core/IAttributeFields.h"
#include "math/Matrix4.h"

#include <string>

namespace KelmEngine
{
	/** One bone of a KelmX model. The model owns its bones by value in one array; parentIndex
	* names another element of that array. Matrices use row vectors: point × matrix. */
	class Bone : public IAttributeFields
	{
	public:
		enum BoneFlags
		{
			BONE_UPPER_SUFFIX = 4,
			BONE_BILLBOARDED = 8,
			BONE_OFFSET_MATRIX = 16,
			BONE_STATIC_TRANSFORM = 32,
			BONE_TRANSFORM_NODE = 64,
		};
		/** Well-known bone ids 1..47; ids 27..37 are the facial bones. */
		enum { MAX_KNOWN_BONE_ID = 47, ATTACHMENT_ID_ZERO = -65535 };

		Bone() = default;
		Bone(const Bone&) = default;
		Bone& operator=(const Bone&) = default;

		ATTRIBUTE_DEFINE_CLASS(Bone)
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		/** Computes this bone (and its parents on demand) for the current handles. False when
		* cur names no animation while a track is animated; the matrices then stay as they were. */
		bool calcMatrix(Bone* allbones, const AnimIndex& cur, const AnimIndex& blend, float blendingFactor, IAttributeFields* pAnimInstance = nullptr);
		/** For a model that is not animated: copies the parent's matrices (identity for a root). */
		void calcMatrix(Bone* allbones);
		void PostCalculateBoneMatrix();
		void MakeDirty()
		{
			if (!isDummyNode)
				isCalculated = false;
		}

		bool GetExternalRot(IAttributeFields* pObj, Quaternion& outQuat);
		bool GetExternalScaling(IAttributeFields* pObj, Vector3& outScaling);
		bool GetExternalTranslation(IAttributeFields* pObj, Vector3& outTrans);

		void SetName(const std::string& name);
		const std::string& GetName() const { return name; }
		const std::string& GetIdentifier() override;
		void SetIdentifier(const std::string& sID) override { SetName(sID); }
		const std::string& GetTag() const { return tag; }
		const std::string& GetRotName();
		const std::string& GetTransName();
		const std::string& GetScaleName();
		const std::string& GetTimeName();

		void SetOffsetMatrix(const Matrix4& m);
		void SetStaticTransform(const Matrix4& m);
		const Matrix4& GetFinalMatrix() const { return finalMatrix; }
		const Matrix4& GetFinalRotMatrix() const { return finalRotMatrix; }
		const Vector3& GetPivotPoint() const { return pivot; }
		Matrix4 GetPivotRotMatrix() const;
		Vector3 GetAnimatedPivotPoint() const;
		void SetFinalRot(const Quaternion& q) { finalRot = q; }
		const Quaternion& GetFinalRot() const { return finalRot; }
		void SetFinalTrans(const Vector3& v) { finalTrans = v; }
		const Vector3& GetFinalTrans() const { return finalTrans; }
		void SetFinalScaling(const Vector3& v) { finalScaling = v; }
		const Vector3& GetFinalScaling() const { return finalScaling; }

		bool IsAttachment() const { return boneID < 0; }
		int GetAttachmentId() const;
		bool IsAnimated() const;
		bool CheckHasAnimation() const;
		bool IsBillBoarded() const { return (flags & BONE_BILLBOARDED) != 0; }
		bool IsOffsetMatrixBone() const { return (flags & BONE_OFFSET_MATRIX) != 0; }
		bool IsStaticTransform() const { return (flags & BONE_STATIC_TRANSFORM) != 0; }
		bool IsTransformationNode() const { return (flags & BONE_TRANSFORM_NODE) != 0; }

		/** Stops using the scale and translation tracks when all their keys are identity. */
		void RemoveRedundentKeys();
		/** Compacts repeated key times of the rotation, translation and scale tracks. */
		void RemoveUnusedAnimKeys();
		/** Derives boneID, flags and isUpperBodyBone from the name. */
		void AutoSetBoneInfoFromName();

		/** The canonical name of a well-known bone id (1..47), or null. */
		static const char* GetKnownBoneName(int nBoneID);

	public:
		AnimatedVector3 trans;
		AnimatedQuaternion rot;
		AnimatedVector3 scale;
		Vector3 pivot{0.f, 0.f, 0.f};
		Matrix4 offsetMatrix = Matrix4::IDENTITY;
		Matrix4 staticTransform = Matrix4::IDENTITY;
		int32_t parentIndex = -1;
		int32_t boneID = 0;
		int32_t boneIndex = 0;
		uint32_t flags = 0;
		Matrix4 finalMatrix = Matrix4::IDENTITY;
		Matrix4 finalRotMatrix = Matrix4::IDENTITY;
		Quaternion finalRot;
		Vector3 finalTrans{0.f, 0.f, 0.f};
		Vector3 finalScaling{1.f, 1.f, 1.f};
		bool isCalculated = false;
		bool usesPivot = true;
		bool isUpperBodyBone = false;
		bool isDummyNode = false;

	private:
		bool GetExternalValue(IAttributeFields* pObj, const std::string& fieldName, CVariable** ppValue, int* pTime);
		bool AnyTrackUsed() const { return trans.isUsed || rot.isUsed || scale.isUsed; }
		void CalcModelPath(Matrix4& m, Quaternion& q, Vector3& t, Vector3& s, const AnimIndex& cur, const AnimIndex& blend, float factor, IAttributeFields* pObj);
		void CalcProviderPath(Matrix4& m, Quaternion& q, Vector3& t, Vector3& s, const AnimIndex& cur, const AnimIndex& blend, float factor,
			IAttributeFields* pObj, const Bone* curBone, int curSub, const Bone* blendBone, int blendSub);
		/** The provider's bone matching this one for a provider handle, or null. */
		const Bone* FindProviderBone(const AnimIndex& index, int* pSubAnim) const;
		void ApplyBillboard();

		std::string name;
		std::string tag;
		std::string m_sRotName, m_sTransName, m_sScaleName, m_sTimeName;
	};
}
