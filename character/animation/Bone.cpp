/*
 * Computes the matrices of a model's bones for the current frame. calcMatrix builds a bone's local
 * matrix from its own tracks, from a matching bone of an animation provider or from override
 * fields on the animated object, then multiplies it by the parent's matrix, which it calculates
 * first if needed. isCalculated limits that work to once per bone and must be cleared before the
 * next evaluation. PostCalculateBoneMatrix then adds the offset matrix and derives the rotation
 * matrix. Matrices act on row vectors, so the left factor of a product applies first.
 */
#include "character/animation/Bone.h"

#include "character/animation/BoneAnimProvider.h"

#include "core/AttributeClass.h"
#include "core/DynamicAttributeField.h"
#include "math/MatrixStackProvider.h"

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		Matrix4 BoneScalingMatrix(const Vector3& s)
		{
			Matrix4 m = Matrix4::IDENTITY;
			m.setScale(s);
			return m;
		}

		Matrix4 BoneTranslationMatrix(const Vector3& t)
		{
			Matrix4 m = Matrix4::IDENTITY;
			m.setTrans(t);
			return m;
		}

		Matrix4 BoneRotationMatrix(const Quaternion& q)
		{
			Matrix4 m;
			q.ToRotationMatrix(m, Vector3(0.f, 0.f, 0.f));
			return m;
		}

		// Gives the same result as multiplying by a translation matrix on the right, provided the
		// last column of m is (0, 0, 0, 1).
		void BoneAddTranslation(Matrix4& m, const Vector3& t)
		{
			m.m[3][0] += t.x;
			m.m[3][1] += t.y;
			m.m[3][2] += t.z;
		}

		Quaternion BoneConjugate(const Quaternion& q) { return Quaternion(-q.x, -q.y, -q.z, q.w); }

		// A vector of nearly zero length comes back unchanged instead of being divided by its
		// length, so the result is not guaranteed to have length 1.
		Vector3 BoneNormalised(const Vector3& v)
		{
			const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
			return len > 1e-8f ? v * (1.f / len) : v;
		}

		Vector3 BoneCross(const Vector3& a, const Vector3& b)
		{
			return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
		}

		// Tests the lower bound alone; a parentIndex that is not negative must be a valid index
		// into the bone array.
		bool BoneParentInRange(const Bone& b) { return b.parentIndex >= 0; }
	}

	bool Bone::calcMatrix(Bone* allbones, const AnimIndex& cur, const AnimIndex& blend, float blendingFactor, IAttributeFields* pObj)
	{
		if (isCalculated)
			return true;
		// Set before the parent is visited, so siblings share one evaluation of their parent and a
		// loop in the parent links ends instead of recursing forever.
		isCalculated = true;
		// Without a current animation the tracks have nothing to be read at; finalMatrix keeps its
		// earlier value.
		if (cur.animIndex == -1 && AnyTrackUsed())
			return false;

		// The transform of such a bone is constant, so its matrix can change only through its
		// parents. Once the whole chain above it is constant too, it is marked as a dummy node.
		// Below a parent that is not a dummy it stays unmarked.
		if (IsStaticTransform() && IsTransformationNode())
		{
			if (!BoneParentInRange(*this))
				finalMatrix = staticTransform;
			else
			{
				Bone& parent = allbones[parentIndex];
				parent.calcMatrix(allbones, cur, blend, blendingFactor, pObj);
				finalMatrix = staticTransform * parent.finalMatrix;
				if (!parent.isDummyNode)
					return true;
			}
			if (!isDummyNode)
			{
				// Must come before the flag is set, because PostCalculateBoneMatrix does nothing
				// for a dummy node.
				PostCalculateBoneMatrix();
				isDummyNode = true;
			}
			return true;
		}

		// Without a blend animation the factor is forced to 0, so the current animation is used
		// unmixed whatever the caller passed.
		const float factor = blend.animIndex != -1 ? blendingFactor : 0.f;
		Quaternion q;
		Vector3 t(0.f, 0.f, 0.f);
		Vector3 s(1.f, 1.f, 1.f);
		Matrix4 m = Matrix4::IDENTITY;
		int curSub = 0, blendSub = 0;
		const Bone* curBone = FindProviderBone(cur, &curSub);
		const Bone* blendBone = blend.animIndex != -1 ? FindProviderBone(blend, &blendSub) : nullptr;
		// One matching provider bone, on either side of the blend, is enough to take the provider
		// path.
		if (curBone == nullptr && blendBone == nullptr)
			CalcModelPath(m, q, t, s, cur, blend, factor, pObj);
		else
			CalcProviderPath(m, q, t, s, cur, blend, factor, pObj, curBone, curSub, blendBone, blendSub);

		if (BoneParentInRange(*this))
		{
			Bone& parent = allbones[parentIndex];
			parent.calcMatrix(allbones, cur, blend, blendingFactor, pObj);
			finalMatrix = m * parent.finalMatrix;
		}
		else
			finalMatrix = m;

		// Needs the finished finalMatrix, parent included, because the camera is brought back into
		// bone space through it.
		if (IsBillBoarded())
			ApplyBillboard();

		// These are the bone's local parts, before the parent and the billboard. A static
		// transform is not broken down into them, so such a bone without overrides reports no
		// translation and a scale of 1.
		finalRot = q;
		finalTrans = t;
		finalScaling = s;
		return true;
	}

	// Builds the local matrix as: move the pivot to the origin, scale, rotate, translate, move
	// back. With the pivot at (0, 2, 0) and a scale of 2, the point (0, 3, 0) becomes (0, 1, 0),
	// then (0, 2, 0), then (0, 4, 0), while the pivot itself stays put. An override field replaces
	// the track of its own quantity and leaves the others alone.
	void Bone::CalcModelPath(Matrix4& m, Quaternion& q, Vector3& t, Vector3& s, const AnimIndex& cur, const AnimIndex& blend, float factor, IAttributeFields* pObj)
	{
		if (!IsStaticTransform())
		{
			// Leaves m as the identity. Override fields are not looked up for such a bone, so they
			// have no effect on it here.
			if (!AnyTrackUsed() && !IsBillBoarded())
				return;
			if (usesPivot)
				m = BoneTranslationMatrix(-pivot);

			bool hasScale = false;
			if (GetExternalScaling(pObj, s))
				hasScale = true;
			else if (scale.isUsed)
			{
				// Scale is taken from the current animation alone; rotation and translation below
				// are blended.
				s = scale.GetValueAt(cur.animIndex, cur.currentFrame);
				hasScale = s.x != 1.f || s.y != 1.f || s.z != 1.f;
			}
			if (hasScale)
				m = m * BoneScalingMatrix(s);

			bool hasRot = false;
			if (GetExternalRot(pObj, q))
				hasRot = true;
			else if (rot.isUsed)
			{
				// Track rotations are conjugated before they become a matrix, whereas a rotation
				// from an override field is used as it is.
				q = BoneConjugate(rot.GetValueBlended(cur.animIndex, cur.currentFrame, blend.animIndex, blend.currentFrame, factor));
				hasRot = true;
			}
			if (hasRot)
				m = m * BoneRotationMatrix(q);

			if (GetExternalTranslation(pObj, t))
				BoneAddTranslation(m, t);
			else if (trans.isUsed)
			{
				t = trans.GetValueBlended(cur.animIndex, cur.currentFrame, blend.animIndex, blend.currentFrame, factor);
				BoneAddTranslation(m, t);
			}
			if (usesPivot)
				BoneAddTranslation(m, pivot);
			return;
		}

		// Static-transform bone: the tracks are not used, only the script overrides.
		const bool hasScale = GetExternalScaling(pObj, s);
		const bool hasTrans = GetExternalTranslation(pObj, t);
		if (!GetExternalRot(pObj, q))
		{
			if (!hasScale && !hasTrans)
				m = staticTransform;
			else
			{
				// The overrides stand to the left of staticTransform, so they act in the bone's
				// own space before the static placement.
				m = hasScale ? BoneScalingMatrix(s) : Matrix4::IDENTITY;
				if (hasTrans)
					BoneAddTranslation(m, t);
				m = m * staticTransform;
			}
			return;
		}
		if (!IsOffsetMatrixBone())
		{
			// The rotation turns about the pivot even though SetStaticTransform has cleared
			// usesPivot. Offset-matrix bones in the other branch turn about the origin.
			m = BoneTranslationMatrix(-pivot);
			if (hasScale)
				m = m * BoneScalingMatrix(s);
			m = m * BoneRotationMatrix(q);
			BoneAddTranslation(m, pivot);
		}
		else
			m = hasScale ? BoneScalingMatrix(s) * BoneRotationMatrix(q) : BoneRotationMatrix(q);
		if (hasTrans)
			BoneAddTranslation(m, t);
		m = m * staticTransform;
	}

	// Finds the bone of a provider that corresponds to this one, or null when index is not a
	// provider animation or nothing matches. *pSubAnim is written as soon as the provider exists,
	// even if no bone is found.
	const Bone* Bone::FindProviderBone(const AnimIndex& index, int* pSubAnim) const
	{
		if (!index.isProvider)
			return nullptr;
		CBoneAnimProvider* provider = CBoneAnimProvider::GetProviderByID(index.animIndex);
		if (provider == nullptr)
			return nullptr;
		*pSubAnim = provider->GetSubAnimID();
		// Ids from 1 up identify a bone across skeletons with different layouts. Without one, the
		// position is compared, and the candidate counts just if it has no such id either and has
		// the same parent index.
		if (boneID >= 1)
			return provider->GetBone(boneID);
		const Bone* b = provider->GetBoneByIndex(boneIndex);
		return (b != nullptr && b->boneID < 1 && b->parentIndex == parentIndex) ? b : nullptr;
	}

	// At least one of curBone and blendBone is set here. Rotation is the one quantity an override
	// field can replace on this path; scale comes from the bone's own track.
	void Bone::CalcProviderPath(Matrix4& m, Quaternion& q, Vector3& t, Vector3& s, const AnimIndex& cur, const AnimIndex& blend, float factor,
		IAttributeFields* pObj, const Bone* curBone, int curSub, const Bone* blendBone, int blendSub)
	{
		// Bones without a pivot don't read the provider's keys. Their own tracks are used, and for
		// a provider index GetValueByAnimIndex returns the first key.
		if (!usesPivot)
		{
			if (IsStaticTransform())
			{
				if (!GetExternalRot(pObj, q))
					m = staticTransform;
				else if (!IsOffsetMatrixBone())
				{
					m = BoneTranslationMatrix(-pivot) * BoneRotationMatrix(q);
					BoneAddTranslation(m, pivot);
				}
				else
					m = BoneRotationMatrix(q);
				return;
			}
			if (scale.isUsed)
			{
				s = scale.GetValueByAnimIndex(cur);
				m = BoneScalingMatrix(s);
			}
			bool hasRot = GetExternalRot(pObj, q);
			if (!hasRot && rot.isUsed)
			{
				q = BoneConjugate(rot.GetValueBlendedByAnimIndex(cur, blend, factor));
				hasRot = true;
			}
			if (hasRot)
				m = m * BoneRotationMatrix(q);
			if (trans.isUsed)
			{
				t = trans.GetValueBlendedByAnimIndex(cur, blend, factor);
				BoneAddTranslation(m, t);
			}
			return;
		}

		m = BoneTranslationMatrix(-pivot);
		if (scale.isUsed)
		{
			s = scale.GetValueByAnimIndex(cur);
			m = m * BoneScalingMatrix(s);
		}
		if (!GetExternalRot(pObj, q))
		{
			Quaternion q1 = curBone ? curBone->rot.GetValueAt(curSub, cur.currentFrame) : rot.GetValueByAnimIndex(cur);
			Quaternion q2 = q1;
			if (factor != 0.f)
			{
				// If the blend side is a provider without a matching bone, q2 stays equal to q1
				// and the blend changes nothing. If it is a model animation, this bone's own track
				// supplies q2.
				q2 = blendBone ? blendBone->rot.GetValueAt(blendSub, blend.currentFrame) : (!blend.isProvider ? rot.GetValueByAnimIndex(blend) : q1);
				// The current provider has no such bone, so q1 is just the first key of the own
				// track. Taking q2 for both ends keeps that placeholder out of the mix: at factor
				// 0.25 the result is q2, not a quarter of the way to it.
				if (cur.isProvider && curBone == nullptr)
					q1 = q2;
			}
			q = factor == 0.f ? q1 : factor == 1.f ? q2 : Quaternion::Slerp(factor, q1, q2, true);
			q = BoneConjugate(q);
		}
		m = m * BoneRotationMatrix(q);

		// Just these ids take their translation from the provider. The others keep the model's
		// own, so a provider with different proportions turns them without changing their offsets.
		if (boneID == 1 || (boneID >= 27 && boneID <= 37))
		{
			// The root's provider translation is scaled by the height ratio of the two skeletons;
			// a provider root at height 0 keeps its translation unscaled instead of dividing by 0.
			auto providerTrans = [this](const Bone* pb, int sub, const AnimIndex& h) {
				Vector3 v = pb->trans.GetValueAt(sub, h.currentFrame);
				// With pivot heights of 1.5 here and 1.0 in the provider, a provider translation
				// of (0, 0.2, 0) becomes (0, 0.3, 0).
				if (boneID == 1 && pb->pivot.y != 0.f)
					v = v * (pivot.y / pb->pivot.y);
				return v;
			};
			// Same choice of sources as for the rotation above, including the replacement of t1
			// when the current provider lacks the bone.
			Vector3 t1 = curBone ? providerTrans(curBone, curSub, cur) : trans.GetValueByAnimIndex(cur);
			Vector3 t2 = t1;
			if (factor != 0.f)
			{
				t2 = blendBone ? providerTrans(blendBone, blendSub, blend) : (!blend.isProvider ? trans.GetValueByAnimIndex(blend) : t1);
				if (cur.isProvider && curBone == nullptr)
					t1 = t2;
			}
			t = factor == 0.f ? t1 : factor == 1.f ? t2 : t1 * (1.f - factor) + t2 * factor;
		}
		else
			t = trans.GetValueBlendedByAnimIndex(cur, blend, factor);
		// The pivot is added to the matrix but not to t, so finalTrans receives the translation
		// alone.
		BoneAddTranslation(m, t + pivot);
	}

	// Turns the bone towards the camera by putting an extra matrix in front of finalMatrix. It
	// reads the current view and world matrices, so those must already be set for this model when
	// calcMatrix runs.
	void Bone::ApplyBillboard()
	{
		const Matrix4 view = IMatrixStackProvider::GetCurrentViewMatrix();
		const Matrix4 world = IMatrixStackProvider::GetCurrentWorldMatrix();
		const Matrix4 inv = (finalMatrix * world * view).inverse();
		// The translation of the inverse is the camera position in bone space, the space in which
		// pivot is given.
		const Vector3 camPos = inv.getTrans();
		Vector3 look = BoneNormalised(camPos - pivot);
		// The up point is (0, 1, 0) transformed as a column vector by the inverse.
		const float w = inv.m[3][1] + inv.m[3][3];
		const float wInv = w != 0.f ? 1.f / w : 1.f;
		const Vector3 upPoint((inv.m[0][1] + inv.m[0][3]) * wInv, (inv.m[1][1] + inv.m[1][3]) * wInv, (inv.m[2][1] + inv.m[2][3]) * wInv);
		Vector3 up = BoneNormalised(upPoint - camPos);
		const Vector3 side = BoneNormalised(BoneCross(up, look));
		// A second cross product makes the up axis perpendicular to the viewing direction, which
		// the first estimate need not be.
		const Vector3 up2 = BoneNormalised(BoneCross(look, side));
		Matrix4 b = Matrix4::IDENTITY;
		// Row 0 is where the local x axis ends up, so that axis is the one that faces the camera.
		b.m[0][0] = look.x; b.m[0][1] = look.y; b.m[0][2] = look.z;
		b.m[1][0] = up2.x; b.m[1][1] = up2.y; b.m[1][2] = up2.z;
		b.m[2][0] = side.x; b.m[2][1] = side.y; b.m[2][2] = side.z;
		if (usesPivot)
		{
			b = BoneTranslationMatrix(-pivot) * b;
			BoneAddTranslation(b, pivot);
		}
		finalMatrix = b * finalMatrix;
	}

	// Variant without animation: a bone takes over its parent's matrices, or the identity at the
	// root, and its own transform is left out. A bone that is already calculated keeps its
	// matrices and hands them down. isCalculated is not set, so the parent links must be free of
	// loops for the recursion to end.
	void Bone::calcMatrix(Bone* allbones)
	{
		if (isCalculated)
			return;
		if (BoneParentInRange(*this))
		{
			Bone& parent = allbones[parentIndex];
			parent.calcMatrix(allbones);
			finalMatrix = parent.finalMatrix;
			finalRotMatrix = parent.finalRotMatrix;
		}
		else
		{
			finalMatrix = Matrix4::IDENTITY;
			finalRotMatrix = Matrix4::IDENTITY;
		}
	}

	// Run once per evaluation: each further run on a bone that is not a dummy would multiply the
	// offset matrix in again. Bones with a negative id, which stand for attachments, get no
	// offset.
	void Bone::PostCalculateBoneMatrix()
	{
		if (isDummyNode)
			return;
		if (IsOffsetMatrixBone() && boneID >= 0)
			finalMatrix = offsetMatrix * finalMatrix;
		finalRotMatrix = finalMatrix.RemoveTranslation();
		finalRotMatrix.RemoveScaling(1e-8f);
	}

	// Looks up an override field on the animated object and the time to read it at. The returned
	// pointer refers to the value inside the field, so it is good only while that field exists.
	bool Bone::GetExternalValue(IAttributeFields* pObj, const std::string& fieldName, CVariable** ppValue, int* pTime)
	{
		if (pObj == nullptr || pObj->GetDynamicFieldCount() <= 0)
			return false;
		CDynamicAttributeField* field = pObj->GetDynamicField(fieldName);
		if (field == nullptr)
			return false;
		int nTime = pObj->GetTime();
		if (CDynamicAttributeField* timeField = pObj->GetDynamicField(GetTimeName()))
		{
			// One time field serves rotation, translation and scale. A value of 250 reads them at
			// 250, -1 falls back to the object's time, and -1000 or less switches the overrides
			// off. NaN, infinities and values outside the int range are mapped to -1000 and so
			// switch them off too.
			const double v = timeField->GetValue().ToDouble();
			const int t = std::isfinite(v) && v > -2147483648.0 && v < 2147483647.0 ? (int)v : -1000;
			if (t < -999)
				return false;
			if (t >= 0)
				nTime = t;
		}
		*ppValue = &field->GetValue();
		*pTime = nTime;
		return true;
	}

	bool Bone::GetExternalRot(IAttributeFields* pObj, Quaternion& outQuat)
	{
		CVariable* value = nullptr;
		int nTime = 0;
		// False, whether from a missing field or a value that can't be read at that time, sends
		// the caller back to the track or static transform.
		return GetExternalValue(pObj, GetRotName(), &value, &nTime) && value->GetValueByTime(nTime, outQuat);
	}

	bool Bone::GetExternalScaling(IAttributeFields* pObj, Vector3& outScaling)
	{
		CVariable* value = nullptr;
		int nTime = 0;
		return GetExternalValue(pObj, GetScaleName(), &value, &nTime) && value->GetValueByTime(nTime, outScaling);
	}

	bool Bone::GetExternalTranslation(IAttributeFields* pObj, Vector3& outTrans)
	{
		CVariable* value = nullptr;
		int nTime = 0;
		return GetExternalValue(pObj, GetTransName(), &value, &nTime) && value->GetValueByTime(nTime, outTrans);
	}

	const std::string& Bone::GetRotName()
	{
		// Built on first use and then kept, which avoids joining strings for each lookup. A later
		// change of the identifier is not picked up while the cached name is non-empty; the three
		// names below behave the same way.
		if (m_sRotName.empty())
			m_sRotName = GetIdentifier() + "_rot";
		return m_sRotName;
	}

	const std::string& Bone::GetTransName()
	{
		if (m_sTransName.empty())
			m_sTransName = GetIdentifier() + "_trans";
		return m_sTransName;
	}

	const std::string& Bone::GetScaleName()
	{
		if (m_sScaleName.empty())
			m_sScaleName = GetIdentifier() + "_scale";
		return m_sScaleName;
	}

	const std::string& Bone::GetTimeName()
	{
		if (m_sTimeName.empty())
			m_sTimeName = GetIdentifier() + "_time";
		return m_sTimeName;
	}

	void Bone::SetOffsetMatrix(const Matrix4& m)
	{
		// The matrix is ignored unless its flag is set, so assign it through this method. With
		// usesPivot cleared, the pivot is no longer subtracted and added around the animation.
		offsetMatrix = m;
		flags |= BONE_OFFSET_MATRIX;
		usesPivot = false;
	}

	void Bone::SetStaticTransform(const Matrix4& m)
	{
		staticTransform = m;
		flags |= BONE_STATIC_TRANSFORM;
		usesPivot = false;
	}

	Matrix4 Bone::GetPivotRotMatrix() const
	{
		if (!IsOffsetMatrixBone())
			return finalRotMatrix;
		// finalRotMatrix of such a bone begins with the rotation of the offset matrix. Multiplying
		// by the inverse rotation on the left cancels it and leaves the animated rotation;
		// PostCalculateBoneMatrix must have run before.
		Matrix4 inv = offsetMatrix.inverse().RemoveTranslation();
		inv.RemoveScaling(1e-8f);
		return inv * finalRotMatrix;
	}

	Vector3 Bone::GetAnimatedPivotPoint() const { return pivot * finalMatrix; }

	int Bone::GetAttachmentId() const
	{
		if (boneID >= 0)
			return -1;
		// Attachment ids are stored negated, so boneID -5 means attachment 5. Zero can't be
		// negated and has its own constant; -1 says the bone is no attachment.
		return boneID == ATTACHMENT_ID_ZERO ? 0 : -boneID;
	}

	bool Bone::IsAnimated() const { return !IsStaticTransform() && AnyTrackUsed(); }

	namespace
	{
		template <class Track>
		bool BoneTrackVaries(const Track& track)
		{
			if (track.keyValues.size() < 2)
				return false;
			// Exact comparison with the first key, so the slightest difference counts as movement.
			for (const auto& v : track.keyValues)
				if (!(v == track.keyValues[0]))
					return true;
			return false;
		}
	}

	// Stricter than IsAnimated: a track marked as used whose keys are all equal does not count.
	bool Bone::CheckHasAnimation() const
	{
		if (IsStaticTransform())
			return false;
		if (scale.isUsed && BoneTrackVaries(scale))
			return true;
		if (trans.isUsed && BoneTrackVaries(trans))
			return true;
		return rot.isUsed && BoneTrackVaries(rot);
	}

	void Bone::RemoveRedundentKeys()
	{
		if (!IsOffsetMatrixBone())
			usesPivot = !(pivot.x == 0.f && pivot.y == 0.f && pivot.z == 0.f);
		// The keys stay in place; clearing isUsed is what makes calcMatrix skip the track. An
		// empty track counts as identity, since the loop finds nothing against it. A key of
		// (1.00003, 1, 1) deviates by 0.00003 in total and still passes. Rotation is not examined.
		bool scaleIdentity = true;
		for (const Vector3& v : scale.keyValues)
			if (std::fabs(v.x - 1.f) + std::fabs(v.y - 1.f) + std::fabs(v.z - 1.f) > 1e-4f)
				scaleIdentity = false;
		if (scaleIdentity)
			scale.isUsed = false;
		bool transZero = true;
		for (const Vector3& v : trans.keyValues)
			if (std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) > 1e-5f)
				transZero = false;
		if (transZero)
			trans.isUsed = false;
	}

	void Bone::RemoveUnusedAnimKeys()
	{
		// Key times 0, 33, 33, 66 in one range become 0, 33, 66, and the range shrinks from 0..3
		// to 0..2.
		rot.RemoveUnusedKeys();
		trans.RemoveUnusedKeys();
		scale.RemoveUnusedKeys();
	}

	int Bone::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef Bone B;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// The string getters hand out pointers into the bone, valid while the bone lives and the
		// string is unchanged.
		pClass->AddField("Tag", FieldType_String, nullptr, [](B* c, const char** v) { *v = c->tag.c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RotName", FieldType_String, nullptr, [](B* c, const char** v) { *v = c->GetRotName().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("TransName", FieldType_String, nullptr, [](B* c, const char** v) { *v = c->GetTransName().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ScaleName", FieldType_String, nullptr, [](B* c, const char** v) { *v = c->GetScaleName().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("TimeName", FieldType_String, nullptr, [](B* c, const char** v) { *v = c->GetTimeName().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsBillBoarded", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = c->IsBillBoarded(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsPivotBone", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = !c->IsOffsetMatrixBone(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsOffsetMatrixBone", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = c->IsOffsetMatrixBone(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsStaticTransform", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = c->IsStaticTransform(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsTransformationNode", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = c->IsTransformationNode(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsDummyNode", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = c->isDummyNode; return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsAnimated", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = c->IsAnimated(); return 0; }, nullptr, nullptr, o);
		// Goes through the setter so that the flag and usesPivot change together with the matrix.
		pClass->AddField("OffsetMatrix", FieldType_Matrix4, [](B* c, const Matrix4& v) { c->SetOffsetMatrix(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("SetStaticTransform", FieldType_Matrix4, [](B* c, const Matrix4& v) { c->SetStaticTransform(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("FinalMatrix", FieldType_Matrix4, nullptr, [](B* c, Matrix4* v) { *v = c->finalMatrix; return 0; }, nullptr, nullptr, o);
		pClass->AddField("FinalRotMatrix", FieldType_Matrix4, nullptr, [](B* c, Matrix4* v) { *v = c->finalRotMatrix; return 0; }, nullptr, nullptr, o);
		pClass->AddField("PivotRotMatrix", FieldType_Matrix4, nullptr, [](B* c, Matrix4* v) { *v = c->GetPivotRotMatrix(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PivotPoint", FieldType_Vector3, nullptr, [](B* c, Vector3* v) { *v = c->pivot; return 0; }, nullptr, nullptr, o);
		pClass->AddField("AnimatedPivotPoint", FieldType_Vector3, nullptr, [](B* c, Vector3* v) { *v = c->GetAnimatedPivotPoint(); return 0; }, nullptr, nullptr, o);
		// Writing this or the two fields below does not move the bone: calcMatrix overwrites these
		// values and does not read them.
		pClass->AddField("FinalRot", FieldType_Quaternion, [](B* c, Quaternion v) { c->finalRot = v; return 0; }, [](B* c, Quaternion* v) { *v = c->finalRot; return 0; }, nullptr, nullptr, o);
		pClass->AddField("FinalTrans", FieldType_Vector3, [](B* c, Vector3 v) { c->finalTrans = v; return 0; }, [](B* c, Vector3* v) { *v = c->finalTrans; return 0; }, nullptr, nullptr, o);
		pClass->AddField("FinalScaling", FieldType_Vector3, [](B* c, Vector3 v) { c->finalScaling = v; return 0; }, [](B* c, Vector3* v) { *v = c->finalScaling; return 0; }, nullptr, nullptr, o);
		pClass->AddField("ParentIndex", FieldType_Int, nullptr, [](B* c, int* v) { *v = c->parentIndex; return 0; }, nullptr, nullptr, o);
		pClass->AddField("BoneIndex", FieldType_Int, nullptr, [](B* c, int* v) { *v = c->boneIndex; return 0; }, nullptr, nullptr, o);
		pClass->AddField("BoneID", FieldType_Int, [](B* c, int v) { c->boneID = v; return 0; }, [](B* c, int* v) { *v = c->boneID; return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
