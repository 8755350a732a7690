#include "character/KelmXModel.h"

namespace KelmEngine
{
	void CKelmXModel::animate(SceneState* sceneState, CharacterPose* pPose, IAttributeFields* pAnimInstance)
	{
		if (!isValid || !HasAnimation() || CurrentAnim.animIndex == -1)
			return;
		if (flags & 0x08)
			calcBones(pPose, CurrentAnim, BlendingAnim, blendingFactor, UpperAnim, UpperBlendingAnim, upperBlendingFactor, pAnimInstance);
		if (sceneState != nullptr && CurrentAnim.isProvider == 0 && (flags & 0x04))
			for (TextureAnim& t : texAnims)
				t.calc(CurrentAnim.animIndex, CurrentAnim.currentFrame);
	}

	void CKelmXModel::calcBones(CharacterPose* /*pPose*/, const AnimIndex& cur, const AnimIndex& blend, float factor,
		const AnimIndex& upper, const AnimIndex& upperBlend, float upperFactor, IAttributeFields* pAnimInstance)
	{
		if (bones.empty())
			return;
		for (Bone& b : bones)
			b.MakeDirty();
		for (Bone& b : bones)
			b.calcMatrix(bones.data(), cur, blend, factor, pAnimInstance);
		if (upper.animIndex != -1)
		{
			std::vector<Matrix4> lower(bones.size());
			for (size_t i = 0; i < bones.size(); ++i)
				lower[i] = bones[i].finalMatrix;
			for (Bone& b : bones)
				b.MakeDirty();
			for (Bone& b : bones)
				b.calcMatrix(bones.data(), upper, upperBlend, upperFactor, pAnimInstance);
			for (size_t i = 0; i < bones.size(); ++i)
				if (!bones[i].isUpperBodyBone)
					bones[i].finalMatrix = lower[i];
		}
		PostCalculateBoneMatrix((int)bones.size());
	}

	void CKelmXModel::calcBones()
	{
		for (Bone& b : bones)
			b.MakeDirty();
		for (Bone& b : bones)
			b.calcMatrix(bones.data());
		PostCalculateBoneMatrix((int)bones.size());
	}

	void CKelmXModel::PostCalculateBoneMatrix(int nCount)
	{
		const int n = std::min(nCount, (int)bones.size());
		for (int i = 0; i < n; ++i)
			bones[i].PostCalculateBoneMatrix();
	}

	void CKelmXModel::RemoveUnusedAnimKeys()
	{
		for (Bone& b : bones)
			b.RemoveUnusedAnimKeys();
	}

	bool CKelmXModel::GetAttachmentMatrix(Matrix4* pOut, int nAttachmentID, const AnimIndex& cur, const AnimIndex& blend, float factor,
		const AnimIndex& upper, const AnimIndex& upperBlend, float upperFactor, bool bRecalcBone, IAttributeFields* pAnimInstance)
	{
		if (!isValid || !HasAttachmentMatrix(nAttachmentID))
			return false;
		const ModelAttachment& a = attachments[attLookup[nAttachmentID]];
		if (a.bone < 0 || a.bone >= (int)bones.size())
			return false;
		if (bRecalcBone)
			for (Bone& b : bones)
				b.MakeDirty();
		Bone& bone = bones[a.bone];
		const bool useUpper = bone.isUpperBodyBone && upper.animIndex != -1;
		const bool ok = useUpper ? bone.calcMatrix(bones.data(), upper, upperBlend, upperFactor, pAnimInstance)
								 : bone.calcMatrix(bones.data(), cur, blend, factor, pAnimInstance);
		if (!ok)
			return false;
		Matrix4 m = Matrix4::IDENTITY;
		m.setTrans(a.pos);
		*pOut = m.Multiply4x3(bone.finalMatrix);
		return true;
	}
}
