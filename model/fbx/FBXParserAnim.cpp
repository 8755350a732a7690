/*
 * Reads the moving parts of an imported model: animation cuts from the XML side file, bone keys
 * from the scene, texture animation from specially named material properties, and particle
 * emitters from a table of data in a material. Bone keys are appended to shared tracks in
 * milliseconds, and each animation then marks its index range in those tracks. Texture and
 * particle keys come by frame number and are thinned before being stored. Results wait in the
 * parser's members until the model is assembled.
 */
#include "model/fbx/FBXParser.h"

#include "app/Portability.h"
#include "io/KelmFile.h"
#include "io/XmlTextGuard.h"
#include "math/NumberCast.h"
#include "qel/runtime/QELHelper.h"
#include "util/Logger.h"

#include <assimp/anim.h>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <lua.hpp>
#include <tinyxml.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** The most ten-second pieces one animation is cut into. */
		constexpr uint32_t kMaxPieces = 1000;
		constexpr float kFrameMs = 33.333332f;

		int32_t SaturateInt32(double v) { return SaturatingCast<int32_t>(v); }

		uint32_t SaturateUInt32(double v) { return SaturatingCast<uint32_t>(v); }

		/** Ticks to whole milliseconds: the tick truncated, as float, times f, truncated. */
		int32_t TicksToMs(double ticks, float f)
		{
			// At 30 ticks per second f is about 33.33, so tick 2.9 counts as 2 and gives 66 ms.
			// Cuts use the same factor, which keeps keys and cut limits on one time line.
			const double whole = std::trunc((double)SaturateInt32(ticks));
			return SaturateInt32((double)((float)whole * f));
		}

		/** Index range of the keys that play between start and end (times compared unsigned). */
		AnimRange RangeOf(const std::vector<int32_t>& times, uint32_t start, uint32_t end)
		{
			// Takes the last key at or before the start, so a value is known when the cut begins,
			// and the first key at or after the end. Times 0, 100, 200, 300 with a cut from 100 to
			// 250 give the range 1 to 3.
			size_t first = 0;
			size_t i = 0;
			while (i < times.size() && (uint32_t)times[i] <= start)
			{
				first = i;
				++i;
			}
			// Needs at least one key, or the subtraction wraps; SetRange returns early for empty
			// tracks. When no key reaches the end, the last key closes the range.
			size_t last = times.size() - 1;
			for (size_t k = first; k < times.size(); ++k)
			{
				if ((uint32_t)times[k] >= end)
				{
					last = k;
					break;
				}
			}
			return AnimRange((uint32_t)first, (uint32_t)last);
		}

		// Writes the range at the animation's own index. Slots skipped on the way become (0, 0),
		// as for a bone whose first keys arrive with a later animation. Tracks without keys get no
		// ranges.
		template <class Track>
		void SetRange(Track& track, int animIndex, uint32_t start, uint32_t end)
		{
			if (track.keyTimes.empty())
				return;
			if (track.animRanges.size() < (size_t)animIndex + 1)
				track.animRanges.resize((size_t)animIndex + 1, AnimRange(0, 0));
			track.animRanges[(size_t)animIndex] = RangeOf(track.keyTimes, start, end);
		}

		int32_t IntAttribute(const TiXmlElement* e, const char* name)
		{
			// An attribute that is absent or not a number counts as 0.
			int v = 0;
			return e->QueryIntAttribute(name, &v) == TIXML_SUCCESS ? v : 0;
		}

		/** Thins keys of (frame, value) sorted by frame: a key the straight line through the two
		* before it predicts moves the last stored key instead of adding one. At the first break
		* the first key's time becomes `resetTime`. Returns the number of breaks. */
		template <class T, class Differs>
		int ThinKeys(const std::vector<std::pair<int, T>>& keys, Animated<T>& track, Differs differs, int32_t resetTime)
		{
			auto timeOf = [](int frame) { return SaturateInt32((double)((float)frame * kFrameMs)); };
			// Needs at least one key; both callers test for an empty list first.
			std::vector<int32_t> times(1, timeOf(keys[0].first));
			std::vector<T> values(1, keys[0].second);
			T prev = keys[0].second, prevprev = keys[0].second;
			int breaks = 0;
			// With frames 0, 10, 20, 30, 40, 50 and values 0, 0, 0, 1, 2, 3, the break comes at
			// frame 30. The result is value 0 at the reset time, 0 at frame 20 (666 ms) and 3 at
			// frame 50 (1666 ms), with a count of 2.
			for (size_t j = 1; j < keys.size(); ++j)
			{
				const T predicted = prev * 2.f - prevprev;
				const T& value = keys[j].second;
				if (differs(value, predicted))
				{
					// The first prediction is the first value itself, so the keys before the first
					// break are flat within the tolerance. From the fourth key on, the end of that
					// flat part is stored as a key of its own; otherwise the hold would turn into
					// a slow ramp.
					if (breaks == 0)
					{
						const int32_t before = times.back();
						times.back() = resetTime;
						if (j >= 3)
						{
							times.push_back(before);
							values.push_back(prev);
							breaks = 1;
						}
					}
					times.push_back(timeOf(keys[j].first));
					values.push_back(value);
					++breaks;
					prevprev = prev;
					prev = value;
				}
				else
				{
					// Storing the predicted value keeps the run on its original line. Later keys
					// are compared with that line, so small differences do not add up.
					times.back() = timeOf(keys[j].first);
					values.back() = predicted;
					prevprev = prev;
					prev = predicted;
				}
			}
			// A flat track shrinks to one key at the reset time.
			if (breaks == 0)
			{
				times.assign(1, resetTime);
				values.assign(1, prev);
			}
			track.keyTimes.insert(track.keyTimes.end(), times.begin(), times.end());
			track.keyValues.insert(track.keyValues.end(), values.begin(), values.end());
			return breaks;
		}

		// Sorts by frame and drops repeats. The sort has to be stable, since std::unique keeps the
		// first of equal neighbours and that should be the one that came first in the list.
		template <class T>
		void KeepFirstPerFrame(std::vector<std::pair<int, T>>& keys)
		{
			std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
			keys.erase(std::unique(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first == b.first; }), keys.end());
		}
	}

	// ---- side file ------------------------------------------------------------

	Vector3 GetAxisFromString(const char* text)
	{
		// Accepts one letter with an optional sign: "-y" gives (0, -1, 0). Null, an empty text, a
		// lone sign, capitals and longer texts such as "xy" give the zero vector.
		if (text == nullptr)
			return Vector3(0.f, 0.f, 0.f);
		float sign = 1.f;
		if (*text == '-' || *text == '+')
		{
			sign = *text == '-' ? -1.f : 1.f;
			++text;
		}
		if (text[0] == '\0' || text[1] != '\0')
			return Vector3(0.f, 0.f, 0.f);
		switch (text[0])
		{
		case 'x': return Vector3(sign, 0.f, 0.f);
		case 'y': return Vector3(0.f, sign, 0.f);
		case 'z': return Vector3(0.f, 0.f, sign);
		default: return Vector3(0.f, 0.f, 0.f);
		}
	}

	bool FBXModelInfo::LoadFromFile(const std::string& fileName)
	{
		m_fileName = fileName;
		CKelmFile file(fileName.c_str());
		if (file.isEof() || file.getBuffer() == nullptr || file.getSize() == 0)
			return false;
		// The copy adds the terminating zero that LoadFromBuffer relies on, because it reads the
		// text up to its end mark and not by size.
		const std::string text(file.getBuffer(), (size_t)file.getSize());
		return LoadFromBuffer(text.c_str(), (int)text.size());
	}

	bool FBXModelInfo::LoadFromBuffer(const char* text, int size)
	{
		(void)size;
		// Null text adds nothing; the result still tells whether earlier calls left entries.
		if (text == nullptr)
			return !m_anims.empty();
		try
		{
			TiXmlDocument doc;
			// a text that does not parse as a whole is not read at all (TinyXML keeps what it read)
			const bool parsed = ParseXmlText(doc, text) && !doc.Error();
			const TiXmlElement* root = parsed ? doc.RootElement() : nullptr;
			if (root != nullptr)
			{
				// An absent attribute keeps the axis set before, while one that is present but
				// malformed sets the zero vector.
				if (const char* yaw = root->Attribute("neck_yaw_axis"))
					m_neckYawAxis = GetAxisFromString(yaw);
				if (const char* pitch = root->Attribute("neck_pitch_axis"))
					m_neckPitchAxis = GetAxisFromString(pitch);
				for (const TiXmlElement* e = root->FirstChildElement(); e != nullptr; e = e->NextSiblingElement())
				{
					if (std::strcmp(e->Value(), "anim") != 0)
						continue;
					AnimInfo info;
					info.id = IntAttribute(e, "id");
					info.startTick = IntAttribute(e, "starttick");
					info.endTick = IntAttribute(e, "endtick");
					info.loopType = IntAttribute(e, "looptype");
					double speed = 0.0;
					// A missing speed becomes 0, which CreateModelAnimation replaces for ids 4 and
					// 5.
					info.speed = e->QueryDoubleAttribute("speed", &speed) == TIXML_SUCCESS ? (float)speed : 0.f;
					m_anims.push_back(info);
				}
			}
		}
		catch (const std::exception&)
		{
			CLogger::GetSingleton().WriteFormated("error parsing xml file %s \n", m_fileName.c_str());
			return false;
		}
		return !m_anims.empty();
	}

	// ---- animations -----------------------------------------------------------

	void FBXParser::ProcessFBXAnimation(const aiScene& scene, unsigned int index, CKelmXModel& model)
	{
		(void)model;
		const aiAnimation* anim = scene.mAnimations[index];
		if (anim == nullptr)
			return;
		const double tps = anim->mTicksPerSecond;
		// Computed before the rate is tested: a rate of 0 gives infinity and a huge one can give
		// 0, and the test below rejects both.
		const float f = (float)(1000.0 / tps);
		// a frame rate of 0 or one far out of range gives no usable time line
		if (!std::isfinite(tps) || !(tps > 0.0) || !std::isfinite(f) || !(f > 0.f) || !std::isfinite(anim->mDuration) || anim->mDuration < 0.0)
		{
			WarnOnce("an animation without a usable frame rate or duration is skipped");
			return;
		}
		if (anim->mChannels != nullptr)
		{
			for (unsigned int c = 0; c < anim->mNumChannels; ++c)
			{
				const aiNodeAnim* channel = anim->mChannels[c];
				if (channel == nullptr)
					continue;
				// The bone is found or made by name. The reference is taken after that call
				// because adding a bone can move the vector's storage; it must not be kept past
				// the next call.
				const int i = CreateGetBoneIndex(std::string(channel->mNodeName.C_Str(), channel->mNodeName.length));
				Bone& bone = m_bones[i];
				// Set before the key tests, so a channel that has no keys marks its bone too.
				bone.flags |= Bone::BONE_OFFSET_MATRIX;
				if (channel->mScalingKeys != nullptr && channel->mNumScalingKeys > 0)
				{
					bone.scale.isUsed = true;
					for (unsigned int k = 0; k < channel->mNumScalingKeys; ++k)
					{
						const aiVectorKey& key = channel->mScalingKeys[k];
						bone.scale.keyTimes.push_back(TicksToMs(key.mTime, f));
						bone.scale.keyValues.emplace_back(key.mValue.x, key.mValue.y, key.mValue.z);
					}
				}
				if (channel->mRotationKeys != nullptr && channel->mNumRotationKeys > 0)
				{
					bone.rot.isUsed = true;
					for (unsigned int k = 0; k < channel->mNumRotationKeys; ++k)
					{
						const aiQuatKey& key = channel->mRotationKeys[k];
						bone.rot.keyTimes.push_back(TicksToMs(key.mTime, f));
						// Negates the vector part and keeps w, which for a unit quaternion is the
						// opposite turn. Without the signs the bones would rotate the wrong way.
						bone.rot.keyValues.emplace_back(-key.mValue.x, -key.mValue.y, -key.mValue.z, key.mValue.w);
					}
				}
				if (channel->mPositionKeys != nullptr && channel->mNumPositionKeys > 0)
				{
					bone.trans.isUsed = true;
					for (unsigned int k = 0; k < channel->mNumPositionKeys; ++k)
					{
						const aiVectorKey& key = channel->mPositionKeys[k];
						bone.trans.keyTimes.push_back(TicksToMs(key.mTime, f));
						bone.trans.keyValues.emplace_back(key.mValue.x, key.mValue.y, key.mValue.z);
					}
				}
			}
		}
		// the side file is read once per import; every take is cut by its entries
		if (!m_sideFileRead)
		{
			m_sideFileRead = true;
			// Read at the first usable animation, and the outcome is remembered even if the file
			// is missing, so further animations do not look for it again.
			m_sideFileHasEntries = m_modelInfo.LoadFromFile(m_sideFileName);
		}
		if (m_sideFileHasEntries)
		{
			// Each entry yields one animation of this take. The size before the push is the index
			// of the new animation, and the bones' ranges are stored under it.
			for (const AnimInfo& info : m_modelInfo.m_anims)
				m_anims.push_back(CreateModelAnimation(*anim, &info, (int)m_anims.size(), f));
			return;
		}
		// Total length in milliseconds; without side file entries the take is cut into pieces of
		// ten seconds.
		const uint32_t d = SaturateUInt32(std::trunc((1000.0 / tps) * anim->mDuration));
		// A take of 25000 ms gives 2 + 1 = 3 pieces. The added one covers the remainder and makes
		// sure that a take shorter than ten seconds still gives a piece.
		uint32_t pieces = d / 10000 + 1;
		if (pieces > kMaxPieces)
		{
			WarnOnce("an animation longer than 10000 seconds is cut after 1000 pieces");
			pieces = kMaxPieces;
		}
		for (uint32_t k = 0; k < pieces; ++k)
		{
			AnimInfo info;
			info.id = (int32_t)k;
			// At 30 ticks per second the pieces start at ticks 0, 300, 600 and end at 299, 599,
			// 899. The last end is not shortened to the take's length; RangeOf then closes the
			// range with the last key.
			info.startTick = SaturateInt32(std::trunc(10.0 * k * tps));
			info.endTick = SaturateInt32(std::trunc((10.0 * k + 10.0) * tps - 1.0));
			m_anims.push_back(CreateModelAnimation(*anim, &info, (int)m_anims.size(), f));
		}
	}

	// Builds one cut and, as a side effect, enters its key range in the tracks of the bones known
	// so far. The take's keys therefore have to be in the bones before this call.
	ModelAnimation FBXParser::CreateModelAnimation(const aiAnimation& anim, const AnimInfo* info, int animIndex, float f)
	{
		ModelAnimation out;
		if (info != nullptr)
		{
			out.animID = (uint32_t)info->id;
			out.timeStart = SaturateUInt32(std::trunc((double)((float)info->startTick * f)));
			out.timeEnd = SaturateUInt32(std::trunc((double)((float)info->endTick * f)));
			out.loopType = (uint32_t)info->loopType;
			out.moveSpeed = info->speed;
		}
		else
		{
			out.animID = (uint32_t)animIndex;
			out.timeEnd = SaturateUInt32(std::trunc((double)f * anim.mDuration));
		}
		// Applies to generated pieces as well: their speed is 0, so the fifth and sixth piece of a
		// long take get 4 too.
		if ((out.animID == 4 || out.animID == 5) && out.moveSpeed == 0.f)
			out.moveSpeed = 4.f;
		for (Bone& bone : m_bones)
		{
			SetRange(bone.trans, animIndex, out.timeStart, out.timeEnd);
			SetRange(bone.rot, animIndex, out.timeStart, out.timeEnd);
			SetRange(bone.scale, animIndex, out.timeStart, out.timeEnd);
		}
		return out;
	}

	// ---- texture animation ------------------------------------------------------

	void FBXParser::ParseUVAnimation(ModelRenderPass& pass, const aiMaterial& material, CKelmXModel& model)
	{
		// Collects keys from properties named like "TexAnims_key012_t" into three lists, then
		// turns each list into a thinned track. A material without such keys adds no texture
		// animation and leaves the pass as it was.
		if (material.mProperties == nullptr || material.mNumProperties == 0)
			return;
		std::vector<std::pair<int, Vector3>> lists[3]; // translation, rotation, scale
		for (unsigned int i = 0; i < material.mNumProperties; ++i)
		{
			const aiMaterialProperty* prop = material.mProperties[i];
			if (prop == nullptr)
				continue;
			const std::string key(prop->mKey.C_Str(), prop->mKey.length);
			const size_t at = key.find("TexAnims_key");
			if (at == std::string::npos)
				continue;
			// Skips the 12 characters of the marker. In "TexAnims_key012_t" the next three digits
			// give frame 12, the character after them is not looked at, and the fifth picks the
			// channel: t, r or s.
			const size_t d = at + 12;
			if (key.size() < d + 5)
				continue;
			const char c0 = key[d], c1 = key[d + 1], c2 = key[d + 2];
			if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9' || c2 < '0' || c2 > '9')
				continue;
			const int frame = (c0 - '0') * 100 + (c1 - '0') * 10 + (c2 - '0');
			const char channel = key[d + 4];
			const int which = channel == 't' ? 0 : channel == 'r' ? 1 : channel == 's' ? 2 : -1;
			if (which < 0)
				continue;
			// Properties with fewer than three numbers leave the other components at 0.
			float v[3] = {0.f, 0.f, 0.f};
			if (prop->mType == aiPTI_Float && prop->mData != nullptr)
			{
				const unsigned int n = std::min<unsigned int>(prop->mDataLength / sizeof(float), 3);
				std::memcpy(v, prop->mData, n * sizeof(float));
			}
			else if (prop->mType == aiPTI_Double && prop->mData != nullptr)
			{
				const unsigned int n = std::min<unsigned int>(prop->mDataLength / sizeof(double), 3);
				for (unsigned int k = 0; k < n; ++k)
				{
					double x = 0.0;
					// Copied through memcpy because the property's data is a plain byte array with
					// no promised alignment for double.
					std::memcpy(&x, prop->mData + k * sizeof(double), sizeof(double));
					v[k] = (float)x;
				}
			}
			else
				continue;
			Vector3 value(v[0], v[1], v[2]);
			// Rotation arrives in degrees in x and is stored in radians, so 90 becomes about
			// 1.5708; y and z stay as read.
			if (which == 1)
				value.x = value.x * 3.1415925f / 180.f;
			lists[which].emplace_back(frame, value);
		}
		if (lists[0].empty() && lists[1].empty() && lists[2].empty())
			return;
		m_texAnims.emplace_back();
		const int k = (int)m_texAnims.size() - 1;
		// The pass refers to its texture animation by index, which stays valid when m_texAnims
		// grows.
		pass.texanim = (int16_t)k;
		TextureAnim& ta = m_texAnims.back();
		AnimatedVector3* tracks[3] = {&ta.trans, &ta.rot, &ta.scale};
		const float tolerance[3] = {1e-5f, 1e-4f, 1e-4f};
		for (int c = 0; c < 3; ++c)
		{
			AnimatedVector3& track = *tracks[c];
			// Borrows the model's array and does not own it, so the pointer holds only until
			// globalSequences is resized.
			track.globalSequenceLengths = model.globalSequences.empty() ? nullptr : model.globalSequences.data();
			if (lists[c].empty())
				continue;
			// keys sharing a frame keep the first: a zero time span cannot loop
			KeepFirstPerFrame(lists[c]);
			track.isUsed = true;
			track.globalSequence = -2;
			const float tol = tolerance[c];
			// Read after the sort, when the first entry has the lowest frame. Passing this time as
			// the reset time leaves the start of the track where it was, whereas the particle
			// tracks start at 0.
			const int32_t firstTime = SaturateInt32((double)((float)lists[c][0].first * kFrameMs));
			ThinKeys<Vector3>(lists[c], track,
				[tol](const Vector3& a, const Vector3& b) {
					return std::fabs(a.x - b.x) > tol || std::fabs(a.y - b.y) > tol || std::fabs(a.z - b.z) > tol;
				},
				firstTime);
			// Fills the slots up to k with the full key range, because the range is looked up
			// under the texture animation's own index.
			track.animRanges.assign((size_t)k + 1, AnimRange(0, (uint32_t)(track.keyTimes.size() - 1)));
		}
	}

	// ---- particle emitters ------------------------------------------------------

	lua_State* FBXParser::ParamState()
	{
		// Made on first use and then shared by the materials of this parser. No Lua libraries are
		// opened, as the state serves only to hold data.
		if (m_luaState == nullptr)
			m_luaState = luaL_newstate();
		return m_luaState;
	}

	namespace
	{
		// Expects the table on top of the stack and leaves the stack as it was. The fallback is
		// for absent fields; a value that is no number reads as 0.
		float NumberField(lua_State* L, const char* name, float fallback)
		{
			lua_pushstring(L, name);
			lua_gettable(L, -2);
			const float v = lua_isnil(L, -1) ? fallback : (float)lua_tonumber(L, -1);
			lua_pop(L, 1);
			return v;
		}

		int IntField(lua_State* L, const char* name, int fallback)
		{
			lua_pushstring(L, name);
			lua_gettable(L, -2);
			const int v = lua_isnil(L, -1) ? fallback : (int)lua_tointeger(L, -1);
			lua_pop(L, 1);
			return v;
		}

		// Follows Lua's idea of truth: absent and false give false, and any other value gives
		// true, including the number 0.
		bool BoolField(lua_State* L, const char* name)
		{
			lua_pushstring(L, name);
			lua_gettable(L, -2);
			const bool v = lua_toboolean(L, -1) != 0;
			lua_pop(L, 1);
			return v;
		}

		// Stores a constant as one key at time 0, so that the field can be used like an animated
		// track.
		void OneValueTrack(lua_State* L, const char* name, float fallback, AnimatedFloat& track)
		{
			const float v = NumberField(L, name, fallback);
			track.keyTimes.push_back(0);
			track.keyValues.push_back(v);
			track.animRanges.assign(1, AnimRange(0, 0));
			track.isUsed = true;
			track.globalSequence = -2;
		}

		// Reads a table of frame = value pairs, such as {[0]=5, [30]=5}, which thins to one key of
		// 5 at time 0. An absent field leaves the track untouched, an empty table sets just the
		// range, and another type is logged.
		void KeyTableTrack(lua_State* L, const char* name, AnimatedFloat& track)
		{
			lua_pushstring(L, name);
			lua_gettable(L, -2);
			if (lua_istable(L, -1))
			{
				std::vector<std::pair<int, float>> keys;
				lua_pushnil(L);
				// lua_next needs the previous key on the stack, so only the value is popped in the
				// loop. The key is read with lua_tonumber, which does not change it; a conversion
				// to text in place would upset the traversal.
				while (lua_next(L, -2) != 0)
				{
					const double frame = lua_tonumber(L, -2);
					// Converting a double outside the int range is undefined, so frames beyond a
					// million either way, and NaN, count as frame 0.
					const int f = (frame >= -1e6 && frame <= 1e6) ? (int)frame : 0;
					keys.emplace_back(f, (float)lua_tonumber(L, -1));
					lua_pop(L, 1);
				}
				if (keys.empty())
					track.animRanges.assign(1, AnimRange(0, 0));
				else
				{
					// lua_next gives the keys in no fixed order, so they have to be sorted before
					// thinning. Keys such as 1 and 1.5 fall on the same frame, and one of them is
					// dropped.
					KeepFirstPerFrame(keys);
					const int breaks = ThinKeys<float>(keys, track, [](float a, float b) { return std::fabs(a - b) >= 0.01f; }, 0);
					// The number of breaks is also the index of the last key written, so the range
					// covers the thinned keys.
					track.animRanges.assign(1, AnimRange(0, (uint32_t)breaks));
					track.isUsed = true;
					track.globalSequence = -2;
				}
			}
			else if (!lua_isnil(L, -1))
				CLogger::GetSingleton().WriteFormated("warning: %s must be table", name);
			lua_pop(L, 1);
		}

		// Expects the parameter table on top of the stack and leaves it there. Each block pushes a
		// field, reads it and pops it again; a missing pop would make the next lookup search the
		// wrong table.
		void ReadParticleTable(lua_State* L, ParticleSystem& ps, int* emitterKind)
		{
			ps.mid = NumberField(L, "mid", 0.5f);
			lua_pushstring(L, "color");
			lua_gettable(L, -2);
			if (lua_istable(L, -1))
			{
				// Entries past the third are ignored, as colours and sizes have three places.
				// Entries that are absent keep the values the particle system already had.
				const int n = std::min<int>((int)lua_objlen(L, -1), 3);
				for (int i = 1; i <= n; ++i)
				{
					lua_rawgeti(L, -1, i);
					if (lua_istable(L, -1))
					{
						float rgb[3];
						for (int c = 0; c < 3; ++c)
						{
							lua_rawgeti(L, -1, c + 1);
							rgb[c] = (float)lua_tonumber(L, -1);
							lua_pop(L, 1);
						}
						ps.colors[i - 1].r = rgb[0];
						ps.colors[i - 1].g = rgb[1];
						ps.colors[i - 1].b = rgb[2];
					}
					lua_pop(L, 1);
				}
			}
			else if (!lua_isnil(L, -1))
				CLogger::GetSingleton().WriteFormated("warning: color must be table");
			lua_pop(L, 1);
			// The first letter of the list's name tells where a number goes: "alpha" fills the
			// fourth component of the colours read above, "size" fills the sizes.
			for (const char* list : {"alpha", "size"})
			{
				lua_pushstring(L, list);
				lua_gettable(L, -2);
				if (lua_istable(L, -1))
				{
					const int n = std::min<int>((int)lua_objlen(L, -1), 3);
					for (int i = 1; i <= n; ++i)
					{
						lua_rawgeti(L, -1, i);
						const float v = (float)lua_tonumber(L, -1);
						lua_pop(L, 1);
						if (list[0] == 'a')
							ps.colors[i - 1].a = v;
						else
							ps.sizes[i - 1] = v;
					}
				}
				else if (!lua_isnil(L, -1))
					CLogger::GetSingleton().WriteFormated("warning: %s must be table", list);
				lua_pop(L, 1);
			}
			KeyTableTrack(L, "rate", ps.rate);
			KeyTableTrack(L, "speed", ps.speed);
			KeyTableTrack(L, "variation", ps.variation);
			KeyTableTrack(L, "lifeTime", ps.lifeTime);
			KeyTableTrack(L, "emitterWidth", ps.emitterWidth);
			KeyTableTrack(L, "emitterHeight", ps.emitterHeight);
			lua_pushstring(L, "pos");
			lua_gettable(L, -2);
			// NumberField reads from the top of the stack, which is the "pos" table here. A value
			// that is neither a table nor nil leaves the position alone.
			if (lua_istable(L, -1))
				ps.pos = Vector3(NumberField(L, "x", 0.f), NumberField(L, "y", 0.f), NumberField(L, "z", 0.f));
			else if (lua_isnil(L, -1))
				ps.pos = Vector3(0.f, 0.f, 0.f);
			lua_pop(L, 1);
			OneValueTrack(L, "texRotateSpeed", 0.f, ps.texRotateSpeed);
			int row = IntField(L, "row", 1);
			int col = IntField(L, "col", 1);
			// the counts size the tile table
			if (row < 1 || row > 256 || col < 1 || col > 256)
			{
				CLogger::GetSingleton().WriteFormated("warning: particle row and col must be 1 to 256\n");
				// Replaces only the count that is out of range: row 300 with col 4 gives 1 and 4.
				row = (row < 1 || row > 256) ? 1 : row;
				col = (col < 1 || col > 256) ? 1 : col;
			}
			ps.SetTextureRowsCols(col, row);
			ps.displayType = IntField(L, "displayType", 0);
			// The type is tested before the text is compared, because lua_tostring returns null
			// for a table, which strcmp cannot take. Anything but the exact text "sphere" gives a
			// plane.
			lua_pushstring(L, "emitterType");
			lua_gettable(L, -2);
			*emitterKind = (lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), "sphere") == 0) ? 2 : 1;
			lua_pop(L, 1);
			OneValueTrack(L, "gravity", 9.8f, ps.gravity);
			OneValueTrack(L, "forceRandom", 0.f, ps.forceRandom);
			// Names differ between text and code: "latitude" fills tailLength here, and further
			// down "rotation" fills spreadAngle.
			OneValueTrack(L, "latitude", 0.f, ps.tailLength);
			ps.slowdown = NumberField(L, "slowdown", 0.f);
			ps.billboard = BoolField(L, "billboard");
			ps.blend = IntField(L, "blend", 0);
			ps.spreadAngle = NumberField(L, "rotation", 0.f);
			ps.rotate2SpeedDirection = BoolField(L, "rotate2SpeedDirection");
		}

		// Gives the first string under the key, or an empty one when the property is missing or of
		// another type.
		std::string MaterialText(const aiMaterial& material, const char* key, unsigned int semantic)
		{
			aiString text;
			if (aiGetMaterialString(&material, key, semantic, 0, &text) != AI_SUCCESS)
				return std::string();
			return std::string(text.C_Str(), text.length);
		}
	}

	// Looks for the parameter text under two property names, wraps it in braces to make it a
	// table, and fills a particle system stored under the material's name. Materials without the
	// text return early and create neither a Lua state nor an entry.
	void FBXParser::ParseParticleEmitter(const aiMaterial& material, CKelmXModel& model, const std::string& materialName, int textureSlot)
	{
		std::string value = MaterialText(material, "$raw.ps_param", 0);
		if (value.empty())
			value = MaterialText(material, "ps_param", 5);
		if (value.empty())
			return;
		// the text is data: read by the data-only reader, never run
		const std::string text = "{" + value + "}";
		lua_State* L = ParamState();
		if (L == nullptr)
			return;
		// Remembering the height lets both exits drop whatever the reader pushed, so the shared
		// state does not grow from one material to the next.
		const int top = lua_gettop(L);
		if (!QEL::QELHelper::StringToLuaObject(text.c_str(), (int)text.size(), L) || !lua_istable(L, -1))
		{
			lua_settop(L, top);
			CLogger::GetSingleton().WriteFormated("Error parsing: %s.\n %s", text.c_str(), "not a table of data\n");
			return;
		}
		// Entered only after the text has parsed, so a bad text leaves no empty entry behind. A
		// material name seen before reuses its system.
		PendingParticles& entry = m_particles[materialName];
		if (!entry.system)
			entry.system.reset(new ParticleSystem(&model));
		ReadParticleTable(L, *entry.system, &entry.emitterKind);
		lua_settop(L, top);
		ParticleSystem& ps = *entry.system;
		ps.model = &model;
		const int32_t* sequences = model.globalSequences.empty() ? nullptr : model.globalSequences.data();
		// The tracks borrow the model's sequence array together with its length, so both have to
		// be set again if that array is ever resized.
		for (AnimatedFloat* t : {&ps.speed, &ps.variation, &ps.gravity, &ps.lifeTime, &ps.rate, &ps.emitterHeight, &ps.emitterWidth,
				 &ps.forceRandom, &ps.tailLength, &ps.texRotateSpeed})
		{
			t->globalSequenceLengths = sequences;
			t->globalSequenceCount = (int32_t)model.globalSequences.size();
		}
		ps.rem = frand();
		ps.texture = textureSlot;
	}
}
