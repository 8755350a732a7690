/*
 * Lends the bones and animation records of a model file to other models, which look them up by
 * animation id or name. CreateProvider registers a provider, and the constructor already asks for
 * the file. The model may not be ready then, so the registry lookups call LoadAsset again until
 * the data has been copied, after which the asset reference is dropped. CBoneChain is separate
 * from this: it collects a bone's ancestors and turns the first usable one on top of its
 * calculated matrices.
 */
#include "character/animation/BoneAnimProvider.h"

#include "assets/world/KelmWorldAsset.h"
#include "assets/model/KelmXEntity.h"
#include "character/KelmXModel.h"
#include "math/Radian.h"

#include <algorithm>
#include <cctype>

namespace KelmEngine
{
	namespace
	{
		struct ProviderRegistry
		{
			// Owns the providers; byName holds second pointers to the same objects, so a provider
			// has to leave both maps before it is deleted.
			std::map<int, CBoneAnimProvider*> byID;
			std::map<std::string, CBoneAnimProvider*> byName;
			int nextAutoID = CBoneAnimProvider::FIRST_AUTO_ID;
			~ProviderRegistry()
			{
				for (auto& entry : byID)
					delete entry.second;
			}
		};

		ProviderRegistry& Providers()
		{
			static ProviderRegistry s_registry;
			return s_registry;
		}
	}

	CBoneAnimProvider::CBoneAnimProvider(int nAnimID, const char* sName, const char* sFileName) : m_nAnimID(nAnimID)
	{
		if (sName)
			m_sName = sName;
		if (sFileName)
			m_sFileName = sFileName;
		// -1 marks a known bone as absent, which is what HasBone tests for.
		std::fill(std::begin(m_knownBones), std::end(m_knownBones), -1);
		const size_t dot = m_sFileName.rfind('.');
		std::string ext = dot == std::string::npos ? std::string() : m_sFileName.substr(dot + 1);
		for (char& c : ext)
			c = (char)std::tolower((unsigned char)c);
		if (ext == "x" || ext == "fbx" || ext == "xml")
			LoadFromKelmXFile(m_sFileName);
	}

	CBoneAnimProvider::~CBoneAnimProvider() = default;

	CBoneAnimProvider* CBoneAnimProvider::CreateProvider(int nAnimID, const char* sName, const char* sFileName, bool bReplace)
	{
		ProviderRegistry& reg = Providers();
		if (!bReplace)
		{
			// A registered name wins over nAnimID; an unknown or null name falls back to the id.
			const int byName = GetProviderIDByName(sName);
			auto it = reg.byID.find(byName != -1 ? byName : nAnimID);
			if (it != reg.byID.end() && it->second != nullptr)
			{
				it->second->LoadAsset();
				return it->second;
			}
		}
		if (nAnimID < 0)
			nAnimID = reg.nextAutoID++;
		auto* provider = new CBoneAnimProvider(nAnimID, sName, sFileName);
		// Has to run before the two insertions: it frees an earlier provider of this id and takes
		// out its name entry, which would otherwise keep pointing at the deleted object.
		DeleteProvider(nAnimID);
		reg.byID[nAnimID] = provider;
		if (sName != nullptr)
			reg.byName[sName] = provider;
		return provider;
	}

	CBoneAnimProvider* CBoneAnimProvider::GetProviderByID(int nAnimID)
	{
		ProviderRegistry& reg = Providers();
		auto it = reg.byID.find(nAnimID);
		if (it == reg.byID.end() || it->second == nullptr)
			return nullptr;
		it->second->LoadAsset();
		return it->second;
	}

	int CBoneAnimProvider::GetProviderIDByName(const char* sName)
	{
		if (sName == nullptr)
			return -1;
		ProviderRegistry& reg = Providers();
		auto it = reg.byName.find(sName);
		if (it == reg.byName.end() || it->second == nullptr)
			return -1;
		it->second->LoadAsset();
		return it->second->GetAnimID();
	}

	int CBoneAnimProvider::DeleteProvider(int nAnimID)
	{
		ProviderRegistry& reg = Providers();
		auto it = reg.byID.find(nAnimID);
		if (it == reg.byID.end())
			return 0;
		CBoneAnimProvider* provider = it->second;
		reg.byID.erase(it);
		if (provider)
		{
			auto named = reg.byName.find(provider->GetAnimName());
			// The name may have passed to a newer provider with another id; that entry must stay.
			if (named != reg.byName.end() && named->second == provider)
				reg.byName.erase(named);
			delete provider;
		}
		return 0;
	}

	bool CBoneAnimProvider::CleanupAllProviders()
	{
		ProviderRegistry& reg = Providers();
		for (auto& entry : reg.byID)
			delete entry.second;
		reg.byID.clear();
		reg.byName.clear();
		return true;
	}

	// Keeps the asset reference until its model can be copied. False can simply mean not ready
	// yet, and a later lookup tries again.
	bool CBoneAnimProvider::LoadFromKelmXFile(const std::string& sFileName)
	{
		if (!m_pAsset)
		{
			if (CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton())
			{
				AssetEntity* asset = world->LoadKelmX("", sFileName);
				if (asset != nullptr && !asset->IsInitialized())
				{
					asset->InitDeviceObjects();
					asset->RestoreDeviceObjects();
				}
				m_pAsset = asset;
			}
		}
		return LoadAsset();
	}

	bool CBoneAnimProvider::LoadAsset()
	{
		if (m_bLoaded)
			return true;
		// The type test has to come first, because the static_cast below relies on the asset being
		// a KelmXEntity.
		if (!m_pAsset || m_pAsset->GetAssetType() != AssetEntity::kelmx)
			return false;
		CKelmXModel* model = dynamic_cast<CKelmXModel*>(static_cast<KelmXEntity*>(m_pAsset.get())->GetModel(0));
		if (model == nullptr || !model->IsValid())
			return false;
		LoadFromModel(*model);
		m_pAsset = nullptr;
		return true;
	}

	// Replaces the bone vector, so Bone pointers handed out earlier by GetBone or GetBoneByIndex
	// must not be used after this call.
	void CBoneAnimProvider::LoadFromModel(const CKelmXModel& model)
	{
		m_bLoaded = true;
		std::copy(std::begin(model.boneLookup), std::end(model.boneLookup), std::begin(m_knownBones));
		m_bones = model.bones;
		m_anims = model.anims;
	}

	AnimIndex CBoneAnimProvider::GetAnimIndex(int nSubAnimID)
	{
		AnimIndex index;
		if (!m_bLoaded)
		{
			// Stand-by range until the file is loaded. With loopType 2 the anim instance requests
			// the animation again when frame 1000 has passed, and by then the real range may be
			// known.
			index.isProvider = 1;
			index.loopType = 2;
			index.animIndex = m_nAnimID;
			index.endFrame = 1000;
			return index;
		}
		for (const ModelAnimation& a : m_anims)
		{
			if ((int)a.animID == nSubAnimID)
			{
				index.isProvider = 1;
				index.loopType = (uint8_t)(a.loopType & 0xff);
				index.animIndex = m_nAnimID;
				index.currentFrame = index.startFrame = (int32_t)a.timeStart;
				index.endFrame = (int32_t)a.timeEnd;
				return index;
			}
		}
		return index;
	}

	// Leaves *fSpeed as it was when no record has the sub id, so callers set a default first.
	void CBoneAnimProvider::GetAnimMoveSpeed(float* fSpeed, int nSubAnimID)
	{
		if (fSpeed == nullptr)
			return;
		for (const ModelAnimation& a : m_anims)
			if ((int)a.animID == nSubAnimID)
			{
				*fSpeed = a.moveSpeed;
				return;
			}
	}

	Bone* CBoneAnimProvider::GetBoneByIndex(int nIndex)
	{
		return nIndex >= 0 && nIndex < (int)m_bones.size() ? &m_bones[nIndex] : nullptr;
	}

	Bone* CBoneAnimProvider::GetBone(int nKnownBoneID)
	{
		// Scripts set "BoneID" freely: ids outside the table name no bone.
		if (!HasBone(nKnownBoneID))
			return nullptr;
		// Two steps: the known id gives an index into m_bones, and that index is range-checked
		// again.
		return GetBoneByIndex(m_knownBones[nKnownBoneID]);
	}

	bool CBoneAnimProvider::HasBone(int nKnownBoneID) const
	{
		return nKnownBoneID >= 0 && nKnownBoneID < KNOWN_BONE_COUNT && m_knownBones[nKnownBoneID] >= 0;
	}

	CBoneChain::CBoneChain(int nBoneCount) : m_nBoneCount(nBoneCount)
	{
		for (int i = 0; i < std::min(nBoneCount, 4); ++i)
			m_bones[i] = -1;
		if (m_nBoneCount > 4)
			m_nBoneCount = 4;
	}

	// Fills the slots from the last one backwards, so the start bone comes last and its farthest
	// ancestor first. With three slots, start bone 7, parent 5 and grandparent 2 give {2, 5, 7};
	// if 5 is a root the result is {-1, 5, 7}.
	void CBoneChain::SetStartBone(const Bone* bones, int nStartBone, const int32_t* /*pKnownBones*/)
	{
		int index = nStartBone;
		for (int slot = m_nBoneCount - 1; slot >= 0; --slot)
		{
			if (index < 0)
			{
				m_bones[slot] = -1;
				continue;
			}
			m_bones[slot] = index;
			index = bones[index].parentIndex;
		}
	}

	void CBoneChain::RotateBoneChain(const Vector3& axis, Bone* bones, int nBones, float fAngle, const AnimIndex& cur, const AnimIndex& blend,
		float blendingFactor, const AnimIndex& upper, const AnimIndex& upperBlend, float upperBlendingFactor, IAttributeFields* pPose)
	{
		// Turns one bone at most: empty or out-of-range slots are skipped, and the loop returns
		// after the first bone it has rotated.
		for (int slot = 0; slot < m_nBoneCount; ++slot)
		{
			const int i = m_bones[slot];
			if (i < 0 || i >= nBones)
				continue;
			Bone& bone = bones[i];
			if (bone.isUpperBodyBone && upper.animIndex != -1)
				bone.calcMatrix(bones, upper, upperBlend, upperBlendingFactor, pPose);
			else
				bone.calcMatrix(bones, cur, blend, blendingFactor, pPose);
			Quaternion q;
			q.FromAngleAxis(Radian(fAngle), axis);
			Matrix4 r;
			q.ToRotationMatrix(r, Vector3(0.f, 0.f, 0.f));
			// Moves the pivot to the origin, rotates, and moves it back by adding it to the
			// translation row. A point at pivot (0, 2, 0) goes to (0, 0, 0), stays there under the
			// rotation and returns to (0, 2, 0).
			if (bone.usesPivot)
			{
				Matrix4 t = Matrix4::IDENTITY;
				t.setTrans(-bone.pivot);
				r = t * r;
				r.m[3][0] += bone.pivot.x;
				r.m[3][1] += bone.pivot.y;
				r.m[3][2] += bone.pivot.z;
			}
			// With row vectors the left factor acts first, so the extra turn happens before the
			// bone's animated transform.
			bone.finalMatrix = r * bone.finalMatrix;
			bone.finalRotMatrix = r * bone.finalRotMatrix;
			return;
		}
	}
}
