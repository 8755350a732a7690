#pragma once
// Turns the names of a block-max model's bone blocks into rotation keys of a
// walk (id 4) and a fly (id 135) animation. Known names have built-in states;
// a name may bring its own keys as table text after a "|". The table of states
// is shared by every parser of the process and only grows.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace QEL
{
	class QELObjectProxy;
}

namespace KelmEngine
{
	class BMaxParser;

	class BMaxAnimGenerator
	{
	public:
		/** Rotation keys: (angle in radians, time as a fraction of the animation). */
		typedef std::vector<std::pair<float, float>> BoneState;
		typedef std::pair<std::string, std::string> NameType;

		struct BoneInfo
		{
			std::string name;
			std::string type;
			std::string position;
			int32_t boneIndex = 0;
			float bx = 0.f, by = 0.f, bz = 0.f;
		};

		explicit BMaxAnimGenerator(BMaxParser* parser);

		static void InitBoneState();
		static void AddBoneState(const std::string& name, const std::string& type, int animId, const BoneState& state);
		/** A copy of the state stored for (name, type) and the animation; false when none. */
		static bool GetBoneState(const std::string& name, const std::string& type, int animId, BoneState* out);

		void ParseParameters(QEL::QELObjectProxy& extra, int boneIndex, std::string& outName);
		void UpdateBonePositionInfo();
		void FillAnimations();
		void FillAnimation(int animId, int timeStart, int timeEnd, float moveSpeed);
		static float GetBoneRotSign(const std::string& name, const std::string& type, const std::string& position, int animId, float axisZ);

		const std::map<NameType, std::vector<BoneInfo>>& GetBones() const { return m_bones; }

	private:
		static void AddWheelBoneState();
		static void AddWalkBoneState();
		static void AddFlyBoneState();

		BMaxParser* m_pParser;
		std::map<NameType, std::vector<BoneInfo>> m_bones;
		bool m_bHasBoneRange = false;
		float m_minBonePos[3] = {0, 0, 0};
		float m_maxBonePos[3] = {0, 0, 0};
	};
}
