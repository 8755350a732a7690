#include "blockworld/bmax/BMaxAnimGenerator.h"

#include "blockworld/bmax/BMaxParser.h"
#include "character/animation/Bone.h"
#include "math/Quaternion.h"
#include "qel/runtime/QELHelper.h"

#include <cmath>
#include <limits>
#include <mutex>

using QEL::QELObjectProxy;

namespace KelmEngine
{
	namespace
	{
		typedef std::map<int32_t, BMaxAnimGenerator::BoneState> StatesById;

		/** The states of the process. Loader threads and the main thread read block-max files
		* at once: the table is filled once and guarded by one lock. */
		struct SharedBoneStates
		{
			std::mutex lock;
			std::map<BMaxAnimGenerator::NameType, StatesById> states;
		};

		SharedBoneStates& Shared()
		{
			static SharedBoneStates shared;
			return shared;
		}

		std::once_flag g_initOnce;

		float FloatOf(const QELObjectProxy& value)
		{
			QELObjectProxy v = value;
			return v.GetType() == QEL::QELObjectType_Number ? (float)(double)v : 0.f;
		}

		BMaxAnimGenerator::BoneState State(std::initializer_list<std::pair<float, float>> keys) { return BMaxAnimGenerator::BoneState(keys); }
	}

	BMaxAnimGenerator::BMaxAnimGenerator(BMaxParser* parser) : m_pParser(parser)
	{
		InitBoneState();
	}

	void BMaxAnimGenerator::InitBoneState()
	{
		std::call_once(g_initOnce, []() {
			AddWheelBoneState();
			AddWalkBoneState();
			AddFlyBoneState();
		});
	}

	void BMaxAnimGenerator::AddWheelBoneState() { AddBoneState("wheel", "default", 4, State({{0.f, 0.f}, {3.14f, 0.5f}, {6.28f, 1.0f}})); }

	void BMaxAnimGenerator::AddWalkBoneState()
	{
		const BoneState leg = State({{0.942f, 0.f}, {-0.942f, 0.5f}, {0.942f, 1.0f}});
		AddBoneState("leg", "biped", 4, leg);
		AddBoneState("leg", "multiple", 4, leg);
		AddBoneState("arm", "default", 4, State({{-0.942f, 0.f}, {0.942f, 0.5f}, {-0.942f, 1.0f}}));
	}

	void BMaxAnimGenerator::AddFlyBoneState() { AddBoneState("wing", "default", 4, State({{0.942f, 0.f}, {-0.942f, 0.5f}, {0.942f, 1.0f}})); }

	void BMaxAnimGenerator::AddBoneState(const std::string& name, const std::string& type, int animId, const BoneState& state)
	{
		SharedBoneStates& shared = Shared();
		std::lock_guard<std::mutex> guard(shared.lock);
		shared.states[NameType(name, type)][animId] = state;
	}

	bool BMaxAnimGenerator::GetBoneState(const std::string& name, const std::string& type, int animId, BoneState* out)
	{
		SharedBoneStates& shared = Shared();
		std::lock_guard<std::mutex> guard(shared.lock);
		auto it = shared.states.find(NameType(name, type));
		if (it == shared.states.end())
			return false;
		auto state = it->second.find(animId);
		if (state == it->second.end())
			return false;
		*out = state->second;
		return true;
	}

	void BMaxAnimGenerator::ParseParameters(QELObjectProxy& extra, int boneIndex, std::string& outName)
	{
		QELObjectProxy first = extra.GetField(1);
		if (first.GetType() != QEL::QELObjectType_Table)
			return;
		float bx = 0.f, by = 0.f, bz = 0.f;
		QELObjectProxy attr = extra.GetField("attr");
		if (attr.GetType() == QEL::QELObjectType_Table)
		{
			bx = FloatOf(attr.GetField("bx"));
			by = FloatOf(attr.GetField("by"));
			bz = FloatOf(attr.GetField("bz"));
			const float pos[3] = {bx, by, bz};
			if (!m_bHasBoneRange)
			{
				m_bHasBoneRange = true;
				for (int i = 0; i < 3; ++i)
					m_minBonePos[i] = m_maxBonePos[i] = pos[i];
			}
			else if (bz < m_minBonePos[2])
			{
				for (int i = 0; i < 3; ++i)
					m_minBonePos[i] = pos[i];
			}
			else if (bz > m_maxBonePos[2])
			{
				for (int i = 0; i < 3; ++i)
					m_maxBonePos[i] = pos[i];
			}
		}
		QELObjectProxy text = first.GetField(1);
		if (text.GetType() != QEL::QELObjectType_String)
			return;
		const std::string s = (const std::string&)text;
		const size_t dash = s.find('-');
		const size_t bar = s.find('|');
		const std::string type = dash == std::string::npos ? "default" : s.substr(dash + 1);
		std::string name;
		if (bar != std::string::npos)
			name = s.substr(0, bar);
		else if (dash != std::string::npos)
			name = s.substr(0, dash);
		else
			name = s;
		if (bar != std::string::npos)
		{
			const std::string tableText = s.substr(bar + 1);
			QELObjectProxy table = QEL::QELHelper::StringToQELTable(tableText.c_str(), (int)tableText.size());
			if (table.GetType() == QEL::QELObjectType_Table)
			{
				auto addEntry = [&](QELObjectProxy& entry) {
					if (entry.GetType() != QEL::QELObjectType_Table)
						return;
					QELObjectProxy id = entry.GetField(1);
					const int animId = id.GetType() == QEL::QELObjectType_Number ? BMaxSaturateInt32((double)id) : 0;
					BoneState keys;
					QELObjectProxy list = entry.GetField(2);
					if (list.GetType() == QEL::QELObjectType_Table)
					{
						for (auto k = list.index_begin(); k != list.index_end(); ++k)
						{
							if (k->second.GetType() != QEL::QELObjectType_Table)
								continue;
							keys.emplace_back(FloatOf(k->second.GetField(2)), FloatOf(k->second.GetField(1)));
						}
					}
					AddBoneState(name, type, animId, keys);
				};
				for (auto it = table.index_begin(); it != table.index_end(); ++it)
					addEntry(it->second);
				for (auto it = table.begin(); it != table.end(); ++it)
					addEntry(it->second);
			}
		}
		if (name.empty())
			return;
		outName += name;
		BoneInfo info;
		info.name = name;
		info.type = type;
		info.boneIndex = boneIndex;
		info.bx = bx;
		info.by = by;
		info.bz = bz;
		m_bones[NameType(name, type)].push_back(info);
	}

	void BMaxAnimGenerator::UpdateBonePositionInfo()
	{
		if (m_minBonePos[0] == m_maxBonePos[0] && m_minBonePos[1] == m_maxBonePos[1] && m_minBonePos[2] == m_maxBonePos[2])
			return;
		const float mid = (m_maxBonePos[2] - m_minBonePos[2]) * 0.5f + m_minBonePos[2];
		for (auto& group : m_bones)
			for (BoneInfo& info : group.second)
				info.position = info.bz > mid ? "left" : (info.bz == mid ? "center" : "right");
	}

	void BMaxAnimGenerator::FillAnimations()
	{
		UpdateBonePositionInfo();
		m_pParser->AddAnimation(ModelAnimation());
		FillAnimation(4, 4000, 5000, 4.0f);
		FillAnimation(135, 4000, 5000, 4.0f);
	}

	void BMaxAnimGenerator::FillAnimation(int animId, int timeStart, int timeEnd, float moveSpeed)
	{
		const int n = m_pParser->GetAnimationsCount();
		const auto& nodes = m_pParser->GetBones();
		for (const auto& group : m_bones)
		{
			BoneState state;
			if (!GetBoneState(group.first.first, group.first.second, animId, &state))
				continue;
			for (const BoneInfo& info : group.second)
			{
				if (info.boneIndex < 0 || info.boneIndex >= (int)nodes.size())
					continue;
				BMaxFrameNode* node = nodes[(size_t)info.boneIndex].get();
				// A state without keys leaves the bone at rest in this animation.
				if (state.empty())
					continue;
				Bone* bone = node->GetBone();
				const Vector3 axis = node->GetAxis();
				bone->rot.isUsed = true;
				const int first = (int)bone->rot.keyValues.size();
				const float sign = GetBoneRotSign(info.name, info.type, info.position, animId, axis.z);
				for (const auto& key : state)
				{
					const float span = key.second * (float)(timeEnd - timeStart);
					bone->rot.keyTimes.push_back(BMaxSaturateInt32((double)timeStart + (double)BMaxSaturateInt32(span)));
					bone->rot.keyValues.push_back(Quaternion(Radian(key.first * sign), axis));
				}
				const int count = (int)bone->rot.keyValues.size();
				bone->rot.animRanges.resize((size_t)n + 1);
				bone->rot.animRanges[(size_t)n] = AnimRange((uint32_t)first, (uint32_t)std::max(first, count - 1));
			}
		}
		ModelAnimation anim;
		anim.animID = (uint32_t)animId;
		anim.timeStart = (uint32_t)timeStart;
		anim.timeEnd = (uint32_t)timeEnd;
		anim.moveSpeed = moveSpeed;
		m_pParser->AddAnimation(anim);
	}

	float BMaxAnimGenerator::GetBoneRotSign(const std::string& name, const std::string&, const std::string& position, int, float axisZ)
	{
		if (name == "wing")
			return position == "left" ? -1.f : 1.f;
		if (name == "wheel")
			return axisZ > 0 ? 1.f : -1.f;
		return 1.f;
	}
}
