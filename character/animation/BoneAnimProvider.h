#pragma once

#include "character/animation/AnimTrack.h"
#include "character/animation/Bone.h"
#include "character/model/KelmXModelTypes.h"
#include "core/RefCounted.h"

#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
	class AssetEntity;
	class CKelmXModel;

	/** The bone animations of one KelmX file, lent to any model by the provider's animation id
	* (1000 and above). Providers live in two process-wide registries, by id and by name; once
	* its file's model is ready a provider copies the bones and animation records out and keeps
	* nothing else. Main thread only. */
	class CBoneAnimProvider
	{
	public:
		enum { KNOWN_BONE_COUNT = 48, FIRST_AUTO_ID = 10000 };

		CBoneAnimProvider(int nAnimID, const char* sName, const char* sFileName);
		virtual ~CBoneAnimProvider();
		CBoneAnimProvider(const CBoneAnimProvider&) = delete;
		CBoneAnimProvider& operator=(const CBoneAnimProvider&) = delete;

		/** The provider for the name (or, without one under the name, the id), made when missing or
		* when bReplace is set; a negative id takes the next automatic id. Never null. */
		static CBoneAnimProvider* CreateProvider(int nAnimID, const char* sName, const char* sFileName, bool bReplace = false);
		static CBoneAnimProvider* GetProviderByID(int nAnimID);
		/** The id registered under the name, or -1. */
		static int GetProviderIDByName(const char* sName);
		/** Removes and destroys the provider of that id; always 0. */
		static int DeleteProvider(int nAnimID);
		static bool CleanupAllProviders();

		bool LoadFromKelmXFile(const std::string& sFileName);
		/** True once the bones and animation records have been copied out of a ready model. */
		bool LoadAsset();
		/** Copies the bones, the known-bone table and the animation records of a ready model. */
		void LoadFromModel(const CKelmXModel& model);

		AnimIndex GetAnimIndex(int nSubAnimID);
		void GetAnimMoveSpeed(float* fSpeed, int nSubAnimID);
		Bone* GetBoneByIndex(int nIndex);
		/** The bone of a well-known bone id (0..47), or null. */
		Bone* GetBone(int nKnownBoneID);
		bool HasBone(int nKnownBoneID) const;

		int GetAnimID() const { return m_nAnimID; }
		const std::string& GetAnimName() const { return m_sName; }
		const std::string& GetAnimFileName() const { return m_sFileName; }
		int GetSubAnimID() const { return m_nSubAnimID; }
		void SetSubAnimID(int nID) { m_nSubAnimID = nID; }

	private:
		ref_ptr<AssetEntity> m_pAsset;
		int m_nAnimID;
		std::string m_sName;
		std::string m_sFileName;
		int m_nSubAnimID = 0;
		int32_t m_knownBones[KNOWN_BONE_COUNT];
		std::vector<Bone> m_bones;
		std::vector<ModelAnimation> m_anims;
		bool m_bLoaded = false;
	};

	/** Up to four bones ending at a start bone; rotating the chain turns its first existing bone
	* (the head or neck), and the bones below follow it. */
	class CBoneChain
	{
	public:
		explicit CBoneChain(int nBoneCount);

		void SetStartBone(const Bone* bones, int nStartBone, const int32_t* pKnownBones = nullptr);
		void RotateBoneChain(const Vector3& axis, Bone* bones, int nBones, float fAngle, const AnimIndex& cur, const AnimIndex& blend, float blendingFactor,
			const AnimIndex& upper, const AnimIndex& upperBlend, float upperBlendingFactor, IAttributeFields* pPose);

		int m_bones[4] = {-1, -1, -1, -1};
		int m_nBoneCount = 0;
	};
}
