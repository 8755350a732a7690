/*
 * Turns the chosen animations into bone matrices and drives the particle and texture animations
 * with them. The Play methods only store the current, blending and upper-body animations; animate
 * later hands them to calcBones, which applies the head turn, calculates the matrices and merges
 * the upper body. GetAttachmentMatrix calculates on the same bones, so it can change the state
 * calcBones left behind.
 */
#include "character/KelmXModel.h"

#include "character/animation/BoneAnimProvider.h"
#include "scene/SceneState.h"

namespace KelmEngine
{
	void CKelmXModel::animate(SceneState* sceneState, void* pose, IAttributeFields* pAnimInstance)
	{
		CharacterPose* pPose = static_cast<CharacterPose*>(pose);
		if (!isValid || !HasAnimation() || CurrentAnim.animIndex == -1)
			return;
		// Bones are posed even without a scene state; the particles and texture animations below
		// need one and are also skipped for a provider animation.
		if (flags & 0x08)
			calcBones(pPose, CurrentAnim, BlendingAnim, blendingFactor, UpperAnim, UpperBlendingAnim, upperBlendingFactor, pAnimInstance);
		if (sceneState == nullptr || CurrentAnim.isProvider != 0)
			return;
		const void* object = SceneState::GetCurrentSceneObject();
		for (auto& ps : particleSystems)
			ps->setup(object, CurrentAnim.animIndex, CurrentAnim.currentFrame);
		if (flags & 0x04)
			for (TextureAnim& t : texAnims)
				t.calc(CurrentAnim.animIndex, CurrentAnim.currentFrame);
	}

	void CKelmXModel::PlayLoopedAnimation(int nAnimID, int nTime, bool bTimed)
	{
		AnimIndex index = GetAnimIndexByID(nAnimID);
		if (index.IsUndefined())
			index = GetAnimIndexByID(0);
		index.currentFrame = 0;
		if (bTimed && index.endFrame > index.startFrame)
		{
			const int length = index.endFrame - index.startFrame;
			// Wraps a time of either sign into the range: with frames 200 to 300, time 250 gives
			// frame 250 and time -30 gives 270, and the end frame is never reached. The test above
			// keeps the divisor from being 0.
			index.currentFrame = index.startFrame + ((nTime % length) + length) % length;
		}
		CurrentAnim = index;
		NextAnim = AnimIndex(0);
		BlendingAnim = AnimIndex();
		blendingFactor = 0.f;
		UpperAnim = AnimIndex();
		UpperBlendingAnim = AnimIndex();
		upperBlendingFactor = 0.f;
	}

	bool CKelmXModel::GetAnimationRange(int nAnimID, int& nStartFrame, int& nEndFrame)
	{
		const AnimIndex index = GetAnimIndexByID(nAnimID);
		if (index.IsUndefined())
			return false;
		nStartFrame = index.startFrame;
		nEndFrame = index.endFrame;
		return true;
	}

	// Unlike PlayLoopedAnimation, this has no fallback to animation 0 and no wrapping: nFrame is
	// stored as given, and an ID that is not found still replaces the current animation.
	void CKelmXModel::PlayAnimationFrame(int nAnimID, int nFrame)
	{
		AnimIndex index = GetAnimIndexByID(nAnimID);
		if (index.IsValid())
			index.currentFrame = nFrame;
		CurrentAnim = index;
		BlendingAnim = index;
		NextAnim = AnimIndex();
		blendingFactor = 0.f;
		UpperAnim = AnimIndex();
		UpperBlendingAnim = AnimIndex();
		upperBlendingFactor = 0.f;
	}

	namespace
	{
		bool IsZeroAxis(const Vector3& v) { return v.x == 0.f && v.y == 0.f && v.z == 0.f; }
	}

	// Returns the number of bones in the yaw chain and its first bone; 0 means no yaw is applied.
	// A result of 1 goes with the head bone, a result of 4 with the parent of the attachment's
	// bone.
	int CKelmXModel::ChooseHeadTurnChain(int* pStartBone) const
	{
		const int nBones = (int)bones.size();
		const int head = boneLookup[18];
		*pStartBone = head;
		if (!HasAttachmentMatrix(11))
			return 1;
		const int h = attachments[attLookup[11]].bone;
		const int spine = boneLookup[3];
		if (h < 0 || h >= nBones || spine < 0)
			return 0;
		if (spine == h)
			return 1;
		// An index out of range gives -1, so the walk up can pass the root without reading outside
		// bones.
		auto parentOf = [this, nBones](int i) { return i >= 0 && i < nBones ? bones[i].parentIndex : -1; };
		const int p1 = parentOf(h), p2 = parentOf(p1), p3 = parentOf(p2);
		if (p1 < 0 || p2 < 0 || p3 < 0 || p1 == spine || p2 == spine || p3 == spine)
			return 1;
		const int p4 = parentOf(p3);
		const int thigh = boneLookup[4];
		// The long chain needs p3 to be a root, or p4 to be spine with no thigh under it. With h
		// 9, parents 8, 7, 6, 5 and spine 5, a thigh under bone 5 gives the head alone; otherwise
		// 4 bones from 8.
		if (p4 < 0 || (p4 == spine && !(thigh > 0 && thigh < nBones && bones[thigh].parentIndex == spine)))
		{
			*pStartBone = p1;
			return 4;
		}
		return 1;
	}

	void CKelmXModel::calcBones(CharacterPose* pPose, const AnimIndex& cur, const AnimIndex& blend, float factor,
		const AnimIndex& upper, const AnimIndex& upperBlend, float upperFactor, IAttributeFields* pAnimInstance)
	{
		if (bones.empty())
			return;
		const int nBones = (int)bones.size();
		for (Bone& b : bones)
			b.MakeDirty();
		if (pPose != nullptr && pPose->headYaw != 0.f && !IsZeroAxis(neck_yaw_axis))
		{
			int start = -1;
			const int count = ChooseHeadTurnChain(&start);
			if (count > 0 && start >= 0 && start < nBones)
			{
				CBoneChain chain(count);
				chain.SetStartBone(bones.data(), start, boneLookup);
				chain.RotateBoneChain(neck_yaw_axis, bones.data(), nBones, pPose->headYaw, cur, blend, factor, upper, upperBlend, upperFactor, pAnimInstance);
			}
		}
		const int head = boneLookup[18];
		if (pPose != nullptr && pPose->headPitch != 0.f && !IsZeroAxis(neck_pitch_axis) && head >= 0 && head < nBones)
		{
			CBoneChain chain(1);
			chain.SetStartBone(bones.data(), head);
			chain.RotateBoneChain(neck_pitch_axis, bones.data(), nBones, pPose->headPitch, cur, blend, factor, upper, upperBlend, upperFactor, pAnimInstance);
		}
		for (Bone& b : bones)
			b.calcMatrix(bones.data(), cur, blend, factor, pAnimInstance);
		// Both animations use the same bones, so the first results are saved before all bones are
		// recalculated with the upper animation; bones outside the upper body then get their saved
		// matrix back.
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
		// Runs after the merge: the saved matrices were taken before this step, so doing it
		// earlier would leave the restored bones without it.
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
		// Without bRecalcBone nothing is marked here, and the bones enter the calculation in the
		// state the last caller left.
		if (bRecalcBone)
			for (Bone& b : bones)
				b.MakeDirty();
		Bone& bone = bones[a.bone];
		const bool useUpper = bone.isUpperBodyBone && upper.animIndex != -1;
		const bool ok = useUpper ? bone.calcMatrix(bones.data(), upper, upperBlend, upperFactor, pAnimInstance)
								 : bone.calcMatrix(bones.data(), cur, blend, factor, pAnimInstance);
		if (!ok)
			return false;
		// The attachment's offset is combined with the bone's matrix, so it follows the bone. pOut
		// is written only after all tests have passed and must not be null.
		Matrix4 m = Matrix4::IDENTITY;
		m.setTrans(a.pos);
		*pOut = m.Multiply4x3(bone.finalMatrix);
		return true;
	}

	bool CKelmXModel::GetAttachmentMatrix(Matrix4& out, int nAttachmentID, int nAnimIndex)
	{
		const AnimIndex anim(nAnimIndex);
		// The same animation is passed as current and as upper, so it applies whether or not the
		// bone belongs to the upper body. Recalculation is forced, so the bones no longer hold the
		// pose animate gave them.
		return GetAttachmentMatrix(&out, nAttachmentID, anim, AnimIndex(), 0.f, anim, AnimIndex(), 0.f, true, nullptr);
	}
}
