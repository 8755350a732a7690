#pragma once

#include "core/GlobalTime.h"
#include "core/Variable.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace KelmEngine
{
	/** The first and the last key index of one animation inside a track. */
	struct AnimRange
	{
		uint32_t first = 0;
		uint32_t second = 0;
		AnimRange() = default;
		AnimRange(uint32_t a, uint32_t b) : first(a), second(b) {}
	};

	/** A playing animation as the model and its bones evaluate it; copied by value. */
	struct AnimIndex
	{
		/** 0: one of the model's own animations; 1: a bone-animation provider's. */
		uint8_t isProvider = 0;
		/** 0 loops; 1 plays once then returns to idle; 2 pending (reloaded when it ends). */
		uint8_t loopType = 0;
		/** Position in the model's animation list, or the provider id; -1: none. */
		int32_t animIndex = -1;
		int32_t animID = 0;
		int32_t currentFrame = 0;
		int32_t startFrame = 0;
		int32_t endFrame = 0;
		int32_t loopedTime = 0;

		AnimIndex() = default;
		explicit AnimIndex(int32_t index) : animIndex(index) {}
		bool IsValid() const { return animIndex >= 0; }
		bool IsUndefined() const { return animIndex < 0; }
		void Reset() { *this = AnimIndex(); }
	};

	/** Converter of tracks whose keys are stored as unsigned integers and read as floats. */
	struct ShortToFloat
	{
		static float Convert(unsigned int v) { return static_cast<float>(v); }
	};

	/** Interpolation and blending of key values. */
	inline Vector3 AnimLerp(const Vector3& a, const Vector3& b, float r) { return a * (1.f - r) + b * r; }
	inline float AnimLerp(float a, float b, float r) { return a * (1.f - r) + b * r; }
	inline Quaternion AnimLerp(const Quaternion& a, const Quaternion& b, float r) { return Quaternion::Slerp(r, a, b, true); }

	/** One animated quantity of a model: every animation of the model on one timeline, split
	* into one key range per animation. T is the value type, D the type keys are stored as in
	* files, Conv the converter from D to T. */
	template <class T, class D = T, class Conv = Identity<T>>
	class Animated : public IAnimated
	{
	public:
		using IAnimated::GetValue;
		using IAnimated::GetValueByTime;
		using IAnimated::SetValue;

		bool isUsed = false;
		int32_t interpolationType = 1;
		int32_t globalSequence = -1;
		/** The owning model's global sequence lengths (not owned); may be null. */
		const int32_t* globalSequenceLengths = nullptr;
		/** Number of entries behind globalSequenceLengths (0 when unknown). */
		int32_t globalSequenceCount = 0;
		std::vector<AnimRange> animRanges;
		std::vector<int32_t> keyTimes;
		std::vector<T> keyValues;
		std::vector<T> inTangents;
		std::vector<T> outTangents;

		/** The stored file value as a key value. */
		static T FromStored(const D& v)
		{
			if constexpr (std::is_same_v<Conv, ShortToFloat>)
				return Conv::Convert(v);
			else
				return T(v);
		}

		int GetNumKeys() override { return (int)keyValues.size(); }
		void SetNumKeys(int n) override
		{
			if (n < 0 || n == (int)keyValues.size())
				return;
			keyValues.resize(n);
			keyTimes.resize(n, 0);
		}
		void SetTime(int i, int nTime) override
		{
			if (i >= 0 && i < (int)keyTimes.size())
				keyTimes[i] = nTime;
		}
		int GetTime(int i) override { return (i >= 0 && i < (int)keyTimes.size()) ? keyTimes[i] : 0; }

		/** The value of animation range anim at time (milliseconds). */
		T GetValueAt(int anim, int time) const
		{
			const size_t count = keyValues.size();
			if (count == 0)
				return T();
			if (interpolationType == 0 && count <= 1)
				return keyValues[0];
			size_t first = 0, last = 0;
			int64_t t = time;
			if (globalSequence >= 0)
			{
				int64_t len = 0;
				if (globalSequenceLengths && globalSequence < globalSequenceCount)
					len = globalSequenceLengths[globalSequence];
				t = len != 0 ? globalTime % len : 0;
				first = 0;
				last = count - 1;
			}
			else if (globalSequence == -1)
			{
				if (anim < 0 || anim >= (int)animRanges.size())
					return keyValues[0];
				first = animRanges[anim].first;
				last = animRanges[anim].second;
			}
			else if (globalSequence == -2)
			{
				if (animRanges.empty())
					return keyValues[0];
				first = animRanges[0].first;
				last = animRanges[0].second;
				if (last > first && last < keyTimes.size())
				{
					// Equal first and last times would divide by zero: stay on the first key's time.
					const int64_t span = (int64_t)keyTimes[last] - keyTimes[first];
					t = keyTimes[first] + (span > 0 ? globalTime % span : 0);
				}
				else
					t = 0;
			}
			else
				return keyValues[0];
			// Ranges come from files; a range past the keys reads as the first key.
			if (first >= count || last >= count || last >= keyTimes.size() || first >= keyTimes.size())
				return keyValues[0];

			if (t >= keyTimes[last] || first == last)
				return keyValues[last];
			if (t <= keyTimes[first] || first > last)
				return keyValues[first];

			size_t lo = first, hi = last - 1, pos = 0;
			bool found = false;
			while (lo < hi)
			{
				size_t mid = (lo + hi) / 2;
				if (keyTimes[mid] <= t && t < keyTimes[mid + 1])
				{
					pos = mid;
					found = true;
					break;
				}
				if (t < keyTimes[mid])
					hi = mid;
				else
					lo = mid + 1;
			}
			if (!found)
				pos = lo;
			if (pos + 1 >= count || pos + 1 >= keyTimes.size())
				return keyValues[pos < count ? pos : count - 1];
			const int64_t t0 = keyTimes[pos];
			const int64_t span = (int64_t)keyTimes[pos + 1] - t0;
			// Equal or falling key times would give NaN: take the earlier key.
			if (span <= 0)
				return keyValues[pos];
			if (interpolationType == 3 && span <= 34)
				return keyValues[pos];
			const float r = (float)(t - t0) / (float)span;
			return AnimLerp(keyValues[pos], keyValues[pos + 1], r);
		}

		T GetValueByAnimIndex(const AnimIndex& a) const
		{
			if (a.isProvider)
				return keyValues.empty() ? T() : keyValues[0];
			return GetValueAt(a.animIndex, a.currentFrame);
		}

		/** Factor 0 gives the first pair, 1 the second, anything else (NaN too) mixes both. */
		T GetValueBlended(int anim, int time, int blendAnim, int blendTime, float factor) const
		{
			if (factor == 0.f)
				return GetValueAt(anim, time);
			if (factor == 1.f)
				return GetValueAt(blendAnim, blendTime);
			return AnimLerp(GetValueAt(anim, time), GetValueAt(blendAnim, blendTime), factor);
		}

		T GetValueBlendedByAnimIndex(const AnimIndex& a, const AnimIndex& b, float factor) const
		{
			if (factor == 0.f)
				return GetValueByAnimIndex(a);
			if (factor == 1.f)
				return GetValueByAnimIndex(b);
			return AnimLerp(GetValueByAnimIndex(a), GetValueByAnimIndex(b), factor);
		}

		/** Drops keys that repeat the time of the key retained before them, range by range;
		* tangents are left as they are. */
		void RemoveUnusedKeys()
		{
			std::vector<int32_t> times;
			std::vector<T> values;
			std::vector<AnimRange> ranges;
			ranges.reserve(animRanges.size());
			int64_t b = -1;
			for (const AnimRange& range : animRanges)
			{
				AnimRange out;
				out.first = (uint32_t)(b > 0 ? b : 0);
				for (uint32_t i = range.first; i <= range.second && i < keyTimes.size() && i < keyValues.size(); ++i)
				{
					if (b < 0 || keyTimes[i] != times[(size_t)b])
					{
						times.push_back(keyTimes[i]);
						values.push_back(keyValues[i]);
						++b;
					}
				}
				out.second = (uint32_t)(b > 0 ? b : 0);
				ranges.push_back(out);
			}
			if (times.size() < keyTimes.size())
			{
				keyTimes = std::move(times);
				keyValues = std::move(values);
				animRanges = std::move(ranges);
			}
		}

		/** True when every key range and the global sequence index are within bounds. */
		bool CheckRanges(int nGlobalSequences) const
		{
			if (globalSequence >= nGlobalSequences || globalSequence < -2)
				return false;
			if (keyTimes.size() < keyValues.size())
				return false;
			for (const AnimRange& r : animRanges)
				if (r.first >= keyValues.size() || r.second >= keyValues.size())
					return false;
			return true;
		}
	};

	using AnimatedVector3 = Animated<Vector3>;
	using AnimatedQuaternion = Animated<Quaternion>;
	using AnimatedFloat = Animated<float>;
	using AnimatedShort = Animated<float, unsigned int, ShortToFloat>;
}
