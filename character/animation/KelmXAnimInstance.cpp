/*
 * Plays the animations of one character and passes the resulting state to its model for posing and
 * drawing. An animation id is resolved to an AnimIndex, from the model itself or, above 999, from
 * a bone animation provider, and then becomes the current or the queued animation. AdvanceTime
 * moves the frames, fades out the previous animation and decides what follows at the end.
 * UpdateModel and the attachment methods read that same state, so they show the frame the last
 * Animate left. The upper body has its own animation, blend source and factor alongside.
 */
#include "character/animation/KelmXAnimInstance.h"

#include "app/Globals.h"
#include "character/CharModelInstance.h"
#include "assets/model/KelmXEntity.h"
#include "character/KelmXModel.h"
#include "character/animation/AnimTable.h"
#include "character/animation/BoneAnimProvider.h"
#include "core/AttributeClass.h"
#include "math/NumberCast.h"
#include "scene/SceneState.h"

#include <cmath>
#include <cstring>
#include <cstdlib>

namespace KelmEngine
{
	namespace
	{
		// Ignores frames and animID, so two ids that fall back to the same record count as the
		// same animation.
		bool SameAnimation(const AnimIndex& a, const AnimIndex& b)
		{
			return a.animIndex == b.animIndex && a.isProvider == b.isProvider && a.loopType == b.loopType;
		}

		AnimIndex RestartedAnim(AnimIndex a)
		{
			a.currentFrame = a.startFrame;
			a.loopedTime = 0;
			return a;
		}

		/** A frame on the global clock; an animation without length keeps its start frame. */
		int32_t GlobalClockFrame(const AnimIndex& a)
		{
			// 64 bits keep the subtraction from overflowing. With frames 1000 to 3000 and a clock
			// of 4500, 4500 % 2000 = 500 gives frame 1500; the end frame itself is not reached.
			const int64_t len = (int64_t)a.endFrame - a.startFrame;
			return len > 0 ? (int32_t)(a.startFrame + globalTime % len) : a.startFrame;
		}

		void ClampFrame(AnimIndex& a)
		{
			if (a.currentFrame < a.startFrame)
				a.currentFrame = a.startFrame;
			if (a.currentFrame > a.endFrame)
				a.currentFrame = a.endFrame;
		}

		// Lowers the weight of the outgoing animation linearly to 0. With a blending time of 0.25,
		// a dt of 0.05 takes off 0.2; a time of zero or less ends the blend at once.
		float FadeOut(float factor, float dt, float blendingTime)
		{
			if (factor <= 0.f)
				return factor;
			factor -= blendingTime > 0.f ? dt / blendingTime : 1.f;
			return factor < 0.f ? 0.f : factor;
		}
	}

	CKelmXAnimInstance::CKelmXAnimInstance() : charModel(new CharModelInstance()) {}

	CKelmXAnimInstance::CKelmXAnimInstance(KelmXEntity* pModel) : CKelmXAnimInstance() { Init(pModel); }

	CKelmXAnimInstance::~CKelmXAnimInstance() { attachmentCache.clear(); }

	KelmXEntity* CKelmXAnimInstance::GetAnimModel() const { return charModel ? charModel->GetAnimModel() : nullptr; }

	CKelmXModel* CKelmXAnimInstance::GetModel() const { return charModel ? charModel->GetModel() : nullptr; }

	// The new model goes in first because GetModel below must return it; the old indices refer to
	// the previous model's records and are dropped.
	bool CKelmXAnimInstance::ResetBaseModel(KelmXEntity* pModel)
	{
		charModel->InitBaseModel(pModel);
		currentAnim.Reset();
		nextAnim.Reset();
		blendingAnim.Reset();
		upperAnim.Reset();
		blendingFactor = 0.f;
		idleAnimationID = 0;
		// 0xFFFF means not counted yet; PickIdleVariant counts the new model's variants when it
		// first needs them.
		idleVariantCount = 0xFFFF;
		if (CKelmXModel* model = GetModel())
			currentAnim = model->GetAnimIndexByID(idleAnimationID);
		return true;
	}

	AnimIndex CKelmXAnimInstance::ResolveModelAnim(int nAnimID, bool* bWalk) const
	{
		*bWalk = false;
		const CKelmXModel* model = GetModel();
		if (model == nullptr || nAnimID < 0)
			return AnimIndex();
		int id = nAnimID;
		AnimIndex index = model->GetAnimIndexByID(id);
		*bWalk = id == 4;
		// Follows the table's fallback ids until the model has a record, the chain reaches 0 or
		// the table gives a negative id. bWalk stays true once id 4 has been passed, so SpeedOf
		// can still supply a walking speed.
		while (index.IsUndefined() && id != 0)
		{
			id = CAnimTable::GetDefaultAnimIDof(id);
			if (id < 0)
				break;
			*bWalk = *bWalk || id == 4;
			index = model->GetAnimIndexByID(id);
		}
		// Stores the id the search ended on, not the one asked for; GetValidAnimID returns it.
		index.animID = id;
		return index;
	}

	AnimIndex CKelmXAnimInstance::ResolveAnim(int nAnimID, bool* bWalk) const
	{
		if (nAnimID > 999)
		{
			*bWalk = false;
			AnimIndex index(0);
			if (CBoneAnimProvider* provider = CBoneAnimProvider::GetProviderByID(nAnimID))
				index = provider->GetAnimIndex(provider->GetSubAnimID());
			// Keeps the provider id, so that repeating the request through currentAnim.animID
			// reaches the provider again.
			index.animID = nAnimID;
			return index;
		}
		return ResolveModelAnim(nAnimID, bWalk);
	}

	// Takes the speed from the provider, the model's record or the walking default of 4, then
	// applies both scales. A walk whose record says 0, with a speed scale of 1.5 and a size scale
	// of 2, moves at 12.
	float CKelmXAnimInstance::SpeedOf(const AnimIndex& index, int nAnimID, bool bWalk) const
	{
		const float scale = speedScale * sizeScale;
		if (nAnimID > 999)
		{
			// A provider's animation moves at the speed its file gives.
			float speed = 0.f;
			if (CBoneAnimProvider* provider = CBoneAnimProvider::GetProviderByID(nAnimID))
				provider->GetAnimMoveSpeed(&speed, provider->GetSubAnimID());
			return speed * scale;
		}
		const CKelmXModel* model = GetModel();
		if (model == nullptr)
			return CAnimTable::IsWalkAnimation(nAnimID) ? 4.f * scale : 0.f;
		const ModelAnimation* record = index.isProvider ? nullptr : model->GetModelAnimByIndex(index.animIndex);
		if (record == nullptr)
			return bWalk ? 4.f * scale : 0.f;
		const float speed = (bWalk && record->moveSpeed == 0.f) ? 4.f : record->moveSpeed;
		return speed * scale;
	}

	void CKelmXAnimInstance::LoadAnimation(int nAnimID, float* fSpeed, bool bAppend)
	{
		// A negative mapping drops the request and leaves *fSpeed untouched.
		const int id = MapAnimID(nAnimID);
		if (id < 0)
			return;
		bool walk = false;
		const AnimIndex index = ResolveAnim(id, &walk);
		if (fSpeed)
			*fSpeed = SpeedOf(index, id, walk);
		LoadAnimationByIndex(index, bAppend);
	}

	void CKelmXAnimInstance::LoadAnimationByIndex(const AnimIndex& index, bool bAppend)
	{
		if (index.animIndex == -1)
			return;
		// A repeated request is queued instead of restarted, so the animation runs on without a
		// jump. An appended one waits for the end unless the current animation loops (loopType 0)
		// and so has no end to wait for. Anything else starts now and blends over.
		if (SameAnimation(index, currentAnim))
			nextAnim = index;
		else if (bAppend && currentAnim.loopType != 0)
			nextAnim = RestartedAnim(index);
		else
		{
			// Saved before currentAnim is overwritten. AdvanceTime lowers the factor but does not
			// move this frame, so the blend starts from the pose shown at the switch.
			blendingAnim = currentAnim;
			blendingFactor = 1.f;
			currentAnim = RestartedAnim(index);
			nextAnim.Reset();
		}
	}

	void CKelmXAnimInstance::SetUpperAnimation(int nAnimID)
	{
		const int id = MapAnimID(nAnimID);
		if (id < 0)
		{
			upperAnim.Reset();
			upperBlendingAnim.Reset();
			upperBlendingFactor = 0.f;
			return;
		}
		bool walk = false;
		const AnimIndex index = ResolveAnim(id, &walk);
		// Asking again for the running upper animation restarts it without a blend, unlike
		// LoadAnimationByIndex.
		if (SameAnimation(index, upperAnim))
		{
			upperAnim = RestartedAnim(upperAnim);
			upperBlendingFactor = 0.f;
			return;
		}
		// With no upper animation before, the upper body has been following the whole-body
		// animation, so the blend starts from that one.
		upperBlendingAnim = upperAnim.IsUndefined() ? currentAnim : upperAnim;
		upperBlendingFactor = 1.f;
		upperAnim = RestartedAnim(index);
	}

	int CKelmXAnimInstance::GetCurrentAnimation() { return currentAnim.animID > 0 ? currentAnim.animID : 0; }

	void CKelmXAnimInstance::AdvanceTime(double dTimeDelta)
	{
		// speedScale also changes fades and the character model's own timing, since both take this
		// dt. Frames count in thousandths of a second: a dt of 0.5 is a step of 500.
		const float dt = (float)(dTimeDelta * speedScale);
		charModel->AdvanceTime(dt);
		const CKelmXModel* model = GetModel();
		const float blendingTime = model ? model->blendingTime : 0.25f;
		const int step = KelmEngine::SaturatingCast<int>(dt * 1000.f);

		if (currentAnim.IsValid())
		{
			ClampFrame(currentAnim);
			int32_t f;
			if (useGlobalTime)
			{
				f = GlobalClockFrame(currentAnim);
				// On the global clock the frame wraps before it can exceed endFrame, so the end
				// branch below is not entered; a frame smaller than the last one shows that a
				// loopType 2 animation has run out.
				if (f < currentAnim.currentFrame && currentAnim.loopType == 2)
					LoadAnimation(currentAnim.animID, nullptr, false);
			}
			else
				f = currentAnim.currentFrame + step;
			blendingFactor = FadeOut(blendingFactor, dt, blendingTime);

			if (f <= currentAnim.endFrame)
				currentAnim.currentFrame = f;
			else
			{
				const int32_t len = currentAnim.endFrame - currentAnim.startFrame;
				// Carries the overshoot into the next round, counting both end frames. With frames
				// 100 to 200 and f = 205, 105 % 101 = 4 gives frame 104.
				const int32_t wrapped = currentAnim.startFrame + (f - currentAnim.startFrame) % (len + 1);
				// At the end a queued animation comes first; after that the loop type decides
				// between looping (0), requesting the id again (2) and returning to the idle
				// animation.
				if (nextAnim.IsValid())
				{
					// A copy, because LoadAnimationByIndex takes a reference and may write
					// nextAnim during the call.
					const AnimIndex next = nextAnim;
					if (SameAnimation(next, currentAnim))
						currentAnim.currentFrame = wrapped;
					else
					{
						// Puts a non-looping animation on its last frame, so that the blend into
						// the next one starts from its final pose.
						if (currentAnim.loopType != 0)
							currentAnim.currentFrame = currentAnim.endFrame;
						LoadAnimationByIndex(next, false);
					}
					nextAnim.Reset();
				}
				else if (currentAnim.loopType == 0)
				{
					currentAnim.currentFrame = wrapped;
					// Collects the time spent looping, which PickIdleVariant compares with its
					// limit; a restart sets it back to 0.
					currentAnim.loopedTime += len;
					PickIdleVariant();
				}
				else if (currentAnim.loopType == 2)
					LoadAnimation(currentAnim.animID, nullptr, false);
				else
				{
					AnimIndex idle = model ? model->GetAnimIndexByID(idleAnimationID) : AnimIndex();
					// The idle animation has to be wrapped here: LoadAnimationByIndex would merely
					// queue it, as it is already the current one.
					if (SameAnimation(idle, currentAnim))
					{
						currentAnim.currentFrame = wrapped;
						currentAnim.loopedTime += len;
					}
					else
						LoadAnimationByIndex(idle, false);
				}
			}
		}
		if (upperAnim.IsValid())
		{
			ClampFrame(upperAnim);
			const int32_t f = useGlobalTime ? GlobalClockFrame(upperAnim) : upperAnim.currentFrame + step;
			upperBlendingFactor = FadeOut(upperBlendingFactor, dt, blendingTime);
			if (f > upperAnim.endFrame)
			{
				// A finished one-shot is removed, and the upper body goes back to the whole-body
				// animation.
				if (upperAnim.loopType != 0)
					upperAnim.Reset();
				else
				{
					upperAnim.currentFrame = f - upperAnim.endFrame + upperAnim.startFrame;
					upperAnim.loopedTime += upperAnim.endFrame - upperAnim.startFrame;
				}
			}
			else
				upperAnim.currentFrame = f;
		}
	}

	// Called each time a looping animation wraps. Leaves plain standing for a random variant from
	// 153 on after more than 7000 frames of looping, and chooses again whenever a variant has
	// completed a round.
	void CKelmXAnimInstance::PickIdleVariant()
	{
		const CKelmXModel* model = GetModel();
		if (idleVariantCount == 0 || model == nullptr)
			return;
		const int id = currentAnim.animID;
		if (!((id == 0 && currentAnim.loopedTime > 7000) || (id >= 153 && id <= 156)))
			return;
		// Counts once per model and stops at the first gap: a model with 153 and 155 but no 154
		// has one variant.
		if (idleVariantCount == 0xFFFF)
		{
			if (model->GetAnimIndexByID(153).IsUndefined())
				idleVariantCount = 0;
			else if (model->GetAnimIndexByID(154).IsUndefined())
				idleVariantCount = 1;
			else if (model->GetAnimIndexByID(155).IsUndefined())
				idleVariantCount = 2;
			else
				idleVariantCount = 3;
		}
		const int n = idleVariantCount;
		if (n == 0)
			return;
		int choice = 0;
		// While the upper body is turned, choice stays 0 and the character goes back to plain
		// standing.
		if (std::fabs(charModel->GetCurrrentUpperBodyTurningAngle()) < 0.01f)
		{
			// With two variants, r = 0 gives 153, 1 gives 154 and 2 gives standing. Drawing the
			// variant that is already playing also gives standing, so none runs twice in a row.
			const int r = rand() % (n + 1);
			choice = r == n ? 0 : 153 + r;
			if (choice == id)
				choice = 0;
		}
		if (choice == id)
			return;
		AnimIndex index = model->GetAnimIndexByID(choice);
		if (index.IsValid())
			LoadAnimationByIndex(index, false);
	}

	void CKelmXAnimInstance::Animate(double dTimeDelta, int nRenderNumber)
	{
		if (nRenderNumber != 0)
		{
			// Several calls with the same render number advance time once; number 0 skips this
			// test and advances on every call.
			if (GetRenderCount() >= nRenderNumber)
				return;
			SetRenderCount(nRenderNumber);
		}
		if (IsAnimationEnabled())
			AdvanceTime(dTimeDelta);
	}

	bool CKelmXAnimInstance::UpdateModel(SceneState* sceneState)
	{
		if (!charModel->AnimateModel(sceneState, currentAnim, nextAnim, blendingAnim, blendingFactor, upperAnim, upperBlendingAnim, upperBlendingFactor, this))
			return false;
		// Refreshes the attachment matrices that have been asked for before, so that
		// GetAttachmentMatrix finds them under this frame's number. If the model cannot supply
		// one, the old matrix stays with its old number.
		if (sceneState != nullptr && !attachmentCache.empty())
		{
			CKelmXModel* model = GetModel();
			for (auto& entry : attachmentCache)
			{
				if (entry.second.second == sceneState->m_nFrameNumber || model == nullptr)
					continue;
				Matrix4 m;
				if (model->GetAttachmentMatrix(&m, entry.first, currentAnim, blendingAnim, blendingFactor, upperAnim, upperBlendingAnim, upperBlendingFactor, false, nullptr))
					entry.second = std::make_pair(m, sceneState->m_nFrameNumber);
			}
		}
		return true;
	}

	bool CKelmXAnimInstance::UpdateWorldTransform(SceneState* sceneState, Matrix4& out, const Matrix4& mxWorld)
	{
		if (!UpdateModel(sceneState))
			return false;
		out = mxWorld;
		return true;
	}

	bool CKelmXAnimInstance::HasAttachmentMatrix(int nAttachmentID)
	{
		const CKelmXModel* model = GetModel();
		return model != nullptr && model->HasAttachmentMatrix(nAttachmentID);
	}

	// Render number 0 accepts a cached matrix of any age; other numbers must match exactly, or the
	// matrix is computed and cached under the new number. Returns null when there is no model or
	// the model has no such matrix.
	Matrix4* CKelmXAnimInstance::GetAttachmentMatrix(Matrix4* pOut, int nAttachmentID, int nRenderNumber)
	{
		auto it = attachmentCache.find(nAttachmentID);
		if (it != attachmentCache.end() && (nRenderNumber == 0 || it->second.second == nRenderNumber))
		{
			*pOut = it->second.first;
			return pOut;
		}
		CKelmXModel* model = GetModel();
		if (model == nullptr ||
			!model->GetAttachmentMatrix(pOut, nAttachmentID, currentAnim, blendingAnim, blendingFactor, upperAnim, upperBlendingAnim, upperBlendingFactor, true, nullptr))
			return nullptr;
		attachmentCache[nAttachmentID] = std::make_pair(*pOut, nRenderNumber);
		return pOut;
	}

	float* CKelmXAnimInstance::GetAttachmentMatrix(float* pOut, int nAttachmentID, int nRenderNumber)
	{
		// Works on a local matrix, so pOut is left untouched on failure.
		Matrix4 m;
		if (pOut == nullptr || GetAttachmentMatrix(&m, nAttachmentID, nRenderNumber) == nullptr)
			return nullptr;
		std::memcpy(pOut, &m.m[0][0], sizeof(float) * 16);
		return pOut;
	}

	bool CKelmXAnimInstance::SetReplaceableTexture(int index, TextureEntity* texture)
	{
		if (!charModel)
			return false;
		charModel->SetReplaceableTexture(index, texture);
		return true;
	}

	int CKelmXAnimInstance::Draw(SceneState* sceneState, const Matrix4* pWorldMatrix, CParameterBlock* pParams)
	{
		Matrix4 drawn;
		CKelmXModel* model = GetModel();
		// The pose is updated before anything is pushed, so this early return leaves the world
		// matrix stack balanced.
		if (model == nullptr || !UpdateWorldTransform(sceneState, drawn, pWorldMatrix ? *pWorldMatrix : Matrix4::IDENTITY))
			return 0;
		std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
		stack.push_back(drawn);
		// the canvas draws the base model and the models attached to it
		charModel->Draw(sceneState, pParams);
		stack.pop_back();
		return 0;
	}

	void CKelmXAnimInstance::Draw(SceneState* sceneState, const float* pWorldMatrix, CParameterBlock* pParams)
	{
		Matrix4 world;
		if (pWorldMatrix)
			std::memcpy(&world.m[0][0], pWorldMatrix, sizeof(float) * 16);
		Draw(sceneState, pWorldMatrix ? &world : nullptr, pParams);
	}

	// nFrame counts from the animation's start. With frames 100 to 300, 50 sets frame 150, and 450
	// wraps to 450 % 200 = 50 and sets 150 as well.
	void CKelmXAnimInstance::SetAnimFrame(int nFrame)
	{
		if (currentAnim.IsUndefined() || currentAnim.loopType == 2)
			return;
		const int len = currentAnim.endFrame - currentAnim.startFrame;
		if (nFrame < 0 || len < 0)
			return;
		if (nFrame > len)
			nFrame = len > 0 ? nFrame % len : 0;
		currentAnim.currentFrame = currentAnim.startFrame + nFrame;
		// Ends the blend, so that the chosen frame is shown without a share of the previous
		// animation.
		blendingFactor = 0.f;
	}

	bool CKelmXAnimInstance::HasAnimation(int nAnimID)
	{
		const int id = MapAnimID(nAnimID);
		if (id < 0)
			return false;
		if (id > 999)
		{
			CBoneAnimProvider* provider = CBoneAnimProvider::GetProviderByID(id);
			return provider != nullptr && provider->GetAnimIndex(provider->GetSubAnimID()).IsValid();
		}
		const CKelmXModel* model = GetModel();
		// Id 0 counts as present on every model, even without a record; HasAnimId has no such
		// exception and does not map the id.
		return model != nullptr && (id == 0 || model->GetAnimIndexByID(id).IsValid());
	}

	bool CKelmXAnimInstance::HasAnimId(int nAnimID)
	{
		const CKelmXModel* model = GetModel();
		return model != nullptr && model->GetAnimIndexByID(nAnimID).IsValid();
	}

	int CKelmXAnimInstance::GetValidAnimID(int nAnimID)
	{
		if (GetModel() == nullptr)
			return -1;
		bool walk = false;
		return ResolveModelAnim(nAnimID, &walk).animID;
	}

	void CKelmXAnimInstance::GetSpeedOf(const char* sName, float* fSpeed)
	{
		if (fSpeed == nullptr)
			return;
		const int id = CAnimTable::GetAnimIDByName(sName);
		bool walk = false;
		*fSpeed = SpeedOf(ResolveModelAnim(id, &walk), id, walk);
	}

	// Provider animations have no record in this model, so its first record stands in for speed,
	// radius and size. Null without a model or a current animation, and the getters below then
	// leave their outputs unchanged.
	const ModelAnimation* CKelmXAnimInstance::GetCurrentRecord() const
	{
		const CKelmXModel* model = GetModel();
		if (model == nullptr || currentAnim.IsUndefined())
			return nullptr;
		const ModelAnimation* record = currentAnim.isProvider == 0 ? model->GetModelAnimByIndex(currentAnim.animIndex) : nullptr;
		return record ? record : model->GetModelAnimByIndex(0);
	}

	void CKelmXAnimInstance::GetCurrentSpeed(float* fSpeed)
	{
		if (const ModelAnimation* record = GetCurrentRecord(); record && fSpeed)
			*fSpeed = record->moveSpeed * speedScale * sizeScale;
	}

	void CKelmXAnimInstance::GetCurrentRadius(float* fRadius)
	{
		if (const ModelAnimation* record = GetCurrentRecord(); record && fRadius)
			*fRadius = record->rad * sizeScale;
	}

	void CKelmXAnimInstance::GetCurrentSize(float* fWidth, float* fHeight)
	{
		const ModelAnimation* record = GetCurrentRecord();
		if (record == nullptr)
			return;
		// The absolute value makes the order of the two box corners irrelevant.
		if (fWidth)
			*fWidth = std::fabs(record->boxA.x - record->boxB.x) * sizeScale;
		if (fHeight)
			*fHeight = std::fabs(record->boxA.y - record->boxB.y) * sizeScale;
	}

	// Unlike ResetBaseModel this does not start the idle animation, so nothing plays until the
	// next load.
	void CKelmXAnimInstance::ResetAnimation()
	{
		currentAnim.Reset();
		nextAnim.Reset();
		blendingAnim.Reset();
		upperAnim.Reset();
		blendingFactor = 0.f;
		idleAnimationID = 0;
		idleVariantCount = 0xFFFF;
		attachmentCache.clear();
		RemoveAllDynamicFields();
		time = 0;
	}

	// Column 0 has one row, the character model; column 1 has one row for each bone.
	int CKelmXAnimInstance::GetChildAttributeObjectCount(int nColumnIndex)
	{
		if (nColumnIndex == 0)
			return 1;
		if (nColumnIndex == 1)
		{
			const CKelmXModel* model = GetModel();
			return model ? model->GetBoneCount() : 0;
		}
		return 0;
	}

	IAttributeFields* CKelmXAnimInstance::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex == 0)
			return nRowIndex == 0 ? charModel.get() : nullptr;
		CKelmXModel* model = GetModel();
		// Points into the model's own bone array, so the result must not outlive the model or a
		// change of that array.
		if (nColumnIndex == 1 && model != nullptr && nRowIndex >= 0 && nRowIndex < model->GetBoneCount())
			return &model->bones[nRowIndex];
		return nullptr;
	}

	IAttributeFields* CKelmXAnimInstance::GetChildAttributeObject(const char*) { return charModel.get(); }

	int CKelmXAnimInstance::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CKelmXAnimInstance K;
		CAnimInstanceBase::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("IdleAnimationID", FieldType_Int, [](K* c, int v) { c->SetIdleAnimationID(v); return 0; }, [](K* c, int* v) { *v = c->GetIdleAnimationID(); return 0; }, nullptr, nullptr, o);
		// A null scene state still animates the model but skips the refresh of cached attachment
		// matrices.
		pClass->AddField("UpdateModel", FieldType_void, [](K* c) { c->UpdateModel(nullptr); return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}
}
