/*
 * Implements a variant that keeps a plain value in a 16-byte union, text in a string beside it, or
 * time keys in a track on the heap. The type code decides which of these a read looks at, so
 * assignments and type changes update the code together with the track. Key calls on the variant
 * are passed to its track, which finds keys by binary search over their times and blends the two
 * neighbouring values. Times and values are parallel vectors that must stay equally long, with the
 * times in ascending order.
 */
#include "core/Variable.h"
#include "core/LuaStringLiteral.h"
#include "math/NumberCast.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** Shortest text that reads back as exactly the same double. */
		void AppendExactDouble(std::string& out, double value)
		{
			// The shortest form of a double takes at most 24 characters, so to_chars cannot run
			// out of room here. It writes no terminating null, which is why the append stops at
			// res.ptr; 0.1 gives "0.1".
			char buf[64];
			auto res = std::to_chars(buf, buf + sizeof(buf), value);
			out.append(buf, res.ptr);
		}
	}

	//////////////////////////////////////////////////////////////////////////
	// IAnimated: neutral answers for tracks that do not hold the asked type.

	int IAnimated::GetNumKeys() { return 0; }
	void IAnimated::SetNumKeys(int) {}
	int IAnimated::GetNextKeyIndex(int) { return -1; }
	// The flag behind the pointer is not written here, so a caller that reads it must initialise
	// it first.
	int IAnimated::AddKey(int, bool*) { return 0; }
	void IAnimated::SetTime(int, int) {}
	int IAnimated::GetTime(int) { return 0; }
	void IAnimated::SetValue(int, const Quaternion&) {}
	bool IAnimated::GetValue(int, Quaternion&) { return false; }
	bool IAnimated::GetValueByTime(int, Quaternion&) { return false; }
	void IAnimated::SetValue(int, const Vector2&) {}
	bool IAnimated::GetValue(int, Vector2&) { return false; }
	bool IAnimated::GetValueByTime(int, Vector2&) { return false; }
	void IAnimated::SetValue(int, const Vector3&) {}
	bool IAnimated::GetValue(int, Vector3&) { return false; }
	bool IAnimated::GetValueByTime(int, Vector3&) { return false; }
	void IAnimated::SetValue(int, const double&) {}
	bool IAnimated::GetValue(int, double&) { return false; }
	bool IAnimated::GetValueByTime(int, double&) { return false; }
	void IAnimated::SetValue(int, const float&) {}
	bool IAnimated::GetValue(int, float&) { return false; }
	bool IAnimated::GetValueByTime(int, float&) { return false; }
	void IAnimated::SetValue(int, const int&) {}
	bool IAnimated::GetValue(int, int&) { return false; }
	bool IAnimated::GetValueByTime(int, int&) { return false; }
	void IAnimated::SetValue(int, const std::string&) {}
	bool IAnimated::GetValue(int, std::string&) { return false; }
	bool IAnimated::GetValueByTime(int, std::string&) { return false; }
	IAnimated* IAnimated::CloneTrack() const { return new IAnimated(*this); }

	Quaternion Identity<Quaternion>::Interpolate(const Quaternion& a, const Quaternion& b, float f)
	{
		// Slerp takes the fraction as its first argument, while Interpolate receives it last.
		return Quaternion::Slerp(f, a, b, true);
	}

	//////////////////////////////////////////////////////////////////////////
	// AnimatedVariable

	template <class T, class Interp>
	void AnimatedVariable<T, Interp>::SetNumKeys(int nKeyCount)
	{
		// A negative count is ignored. Zero empties the track, and a smaller count drops keys from
		// the end.
		if (nKeyCount < 0 || nKeyCount == (int)m_times.size())
			return;
		// Keys gained by growing have time 0 until SetTime is called. Both vectors are resized
		// together because the searches index them with the same position.
		m_times.resize(nKeyCount, 0);
		m_values.resize(nKeyCount, Interp::Default());
	}

	// Binary search that relies on ascending times. With times 0, 10, 10, 20 and nTime 10 it stops
	// at position 2, and the walk back then answers 1.
	template <class T, class Interp>
	int AnimatedVariable<T, Interp>::GetNextKeyIndex(int nTime)
	{
		int n = (int)m_times.size();
		if (n == 0)
			return -1;
		// A single key is answered whatever its time, so AddKey still has to compare the times
		// itself.
		if (n == 1)
			return 0;
		int lo = 0, hi = n - 1, m = 0;
		do
		{
			m = (lo + hi) / 2;
			// m stays below hi, which is at most n - 1, so reading m + 1 remains inside the
			// vector.
			if (m_times[m] <= nTime && nTime < m_times[m + 1])
				break;
			if (nTime < m_times[m])
				hi = m;
			else
				lo = m + 1;
			m = lo;
		} while (m < hi);
		// Among keys of equal time, answer the first of them.
		for (int p = m; p >= 1; --p)
		{
			if (m_times[p - 1] < nTime)
				return p;
		}
		// Reached when no earlier key lies before nTime, which includes a time ahead of the first
		// key.
		return 0;
	}

	// Keeps the times sorted by inserting beside the position the search gives. With times 0 and
	// 100, adding 50 finds position 0 and inserts at 1; adding -5 also finds 0 but inserts at 0. A
	// new key holds the default value until SetValue is called.
	template <class T, class Interp>
	int AnimatedVariable<T, Interp>::AddKey(int nTime, bool* isKeyExist)
	{
		int p = GetNextKeyIndex(nTime);
		if (p < 0)
			p = 0;
		int n = GetNumKeys();
		if (p < n && m_times[p] == nTime)
		{
			if (isKeyExist)
				*isKeyExist = true;
			return p;
		}
		if (isKeyExist)
			*isKeyExist = false;
		if (p < n)
		{
			// The found key is earlier than nTime except when nTime precedes the whole track; only
			// then does the new key go in front of it.
			int q = (m_times[p] < nTime) ? p + 1 : p;
			m_times.insert(m_times.begin() + q, nTime);
			m_values.insert(m_values.begin() + q, Interp::Default());
			return q;
		}
		// The first key of an empty track keeps the time it was asked for.
		SetNumKeys(p + 1);
		m_times[p] = nTime;
		return p;
	}

	// Changes the time in place without moving the key, so the caller has to keep the times
	// ascending for the searches to work.
	template <class T, class Interp>
	void AnimatedVariable<T, Interp>::SetTime(int nKeyIndex, int nTime)
	{
		if (nKeyIndex >= 0 && nKeyIndex < (int)m_times.size())
			m_times[nKeyIndex] = nTime;
	}

	template <class T, class Interp>
	int AnimatedVariable<T, Interp>::GetTime(int nKeyIndex)
	{
		if (nKeyIndex >= 0 && nKeyIndex < (int)m_times.size())
			return m_times[nKeyIndex];
		return 0;
	}

	template <class T, class Interp>
	void AnimatedVariable<T, Interp>::SetValue(int nKeyIndex, const T& val)
	{
		if (nKeyIndex < 0)
			return;
		// Writing past the end grows the track, so index 4 on an empty track creates five keys,
		// all with time 0.
		if (nKeyIndex >= (int)m_values.size())
			SetNumKeys(nKeyIndex + 1);
		m_values[nKeyIndex] = val;
	}

	// An index out of range, negative ones included, gives the last key's value and still answers
	// true. Only an empty track answers false, leaving val untouched.
	template <class T, class Interp>
	bool AnimatedVariable<T, Interp>::GetValue(int nKeyIndex, T& val)
	{
		int n = (int)m_values.size();
		if (n == 0)
			return false;
		if (nKeyIndex >= 0 && nKeyIndex < n)
			val = m_values[nKeyIndex];
		else
			val = m_values[n - 1];
		return true;
	}

	// Finds the pair of keys around nTime and blends them. Times before the first key give the
	// first value and times after the last give the last, so nothing is extrapolated.
	template <class T, class Interp>
	bool AnimatedVariable<T, Interp>::GetValueByTime(int nTime, T& val)
	{
		int n = (int)m_values.size();
		if (n == 0)
			return false;
		if (n == 1)
		{
			val = m_values[0];
			return true;
		}
		int i = 0;
		if (n > 2)
		{
			// i is the left key of a pair, so the search ends at n - 2 to keep i + 1 valid.
			int lo = 0, hi = n - 2;
			while (true)
			{
				int m = (lo + hi) / 2;
				if (m_times[m] <= nTime && nTime < m_times[m + 1])
				{
					i = m;
					break;
				}
				if (nTime < m_times[m])
					hi = m;
				else
					lo = m + 1;
				if (lo >= hi)
				{
					i = lo;
					break;
				}
			}
		}
		int t0 = m_times[i];
		int t1 = m_times[i + 1];
		// These two tests also cover keys of equal time: the division below is reached only when
		// t0 < nTime < t1, so its divisor is not zero.
		if (nTime >= t1)
			val = m_values[i + 1];
		else if (nTime <= t0)
			val = m_values[i];
		else
		{
			// For keys at 100 and 200, time 150 gives 0.5. In the stepping kind, keys at 100 and
			// 130 hold the value of 100 until 130 is reached.
			float f = (float)(nTime - t0) / (float)(t1 - t0);
			if (m_nInterpolation == INTERPOLATION_STEP_CLOSE_KEYS && (t1 - t0) <= 34)
				val = m_values[i];
			else
				val = Interp::Interpolate(m_values[i], m_values[i + 1], f);
		}
		return true;
	}

	// The member templates are defined here and not in the header, so other sources can link only
	// against the types instantiated below. A new track type needs its own line.
	template class AnimatedVariable<float>;
	template class AnimatedVariable<Vector2>;
	template class AnimatedVariable<Vector3>;
	template class AnimatedVariable<Quaternion>;

	//////////////////////////////////////////////////////////////////////////
	// CVariable

	CVariable::CVariable(int type)
		: m_type(FieldType_unknown)
	{
		// ChangeType leaves the bytes alone, so they are zeroed here to make a fresh number read
		// as 0.
		memset(m_bytes, 0, sizeof(m_bytes));
		ChangeType(type);
	}

	CVariable::CVariable(const CVariable& r)
		: m_type(FieldType_unknown)
	{
		memset(m_bytes, 0, sizeof(m_bytes));
		Clone(r);
	}

	CVariable::CVariable(CVariable&& r) noexcept
		: m_type(r.m_type), m_pAnimated(std::move(r.m_pAnimated)), m_text(std::move(r.m_text))
	{
		memcpy(m_bytes, r.m_bytes, sizeof(m_bytes));
		// The track has moved away, so the source becomes nil and does not keep an animated type
		// without keys.
		r.m_type = FieldType_unknown;
	}

	CVariable::~CVariable() = default;

	CVariable& CVariable::operator=(const CVariable& r)
	{
		if (this != &r)
			Clone(r);
		return *this;
	}

	CVariable& CVariable::operator=(CVariable&& r) noexcept
	{
		// Without this test a self-move would end by setting the variant's own type to unknown.
		if (this != &r)
		{
			// The type is copied directly, since ChangeType would allocate an empty track only for
			// the moved one to replace it.
			m_type = r.m_type;
			memcpy(m_bytes, r.m_bytes, sizeof(m_bytes));
			m_pAnimated = std::move(r.m_pAnimated);
			m_text = std::move(r.m_text);
			r.m_type = FieldType_unknown;
		}
		return *this;
	}

	void CVariable::Clone(const CVariable& r)
	{
		if (this == &r)
			return;
		// Must come before the text is copied: leaving the string type clears m_text.
		ChangeType(r.m_type);
		m_text = r.m_text;
		memcpy(m_bytes, r.m_bytes, sizeof(m_bytes));
		// The keys are part of an animated value: copy them too.
		if (r.m_pAnimated)
			m_pAnimated.reset(r.m_pAnimated->CloneTrack());
	}

	// Asking for the current type does nothing, so an animated variant keeps its keys. No value is
	// converted either: an int 5 changed to float does not become 5.0.
	void CVariable::ChangeType(int type)
	{
		if (type == m_type)
			return;
		if (m_type == FieldType_String)
			m_text.clear();
		m_pAnimated.reset();
		m_type = type;
		switch (type)
		{
		case FieldType_Animated_Float: m_pAnimated.reset(new AnimatedVariable<float>()); break;
		case FieldType_Animated_Vector2: m_pAnimated.reset(new AnimatedVariable<Vector2>()); break;
		case FieldType_Animated_Vector3: m_pAnimated.reset(new AnimatedVariable<Vector3>()); break;
		case FieldType_Animated_Quaternion: m_pAnimated.reset(new AnimatedVariable<Quaternion>()); break;
		default: break;
		}
	}

	const char* CVariable::GetTypeAsString(int type)
	{
		return CAttributeField::GetTypeAsString(type);
	}

	// Drops any track, so assigning a plain value to an animated variant discards its keys.
	// Callers store the value afterwards.
	void CVariable::SetPlainType(int type)
	{
		if (m_type != type)
		{
			if (m_type == FieldType_String)
				m_text.clear();
			m_pAnimated.reset();
			m_type = type;
		}
	}

	CVariable& CVariable::operator=(int val)
	{
		// An enum or DWORD variant also becomes a plain int here.
		SetPlainType(FieldType_Int);
		m_int = val;
		return *this;
	}

	CVariable& CVariable::operator=(float val)
	{
		SetPlainType(FieldType_Float);
		m_float = val;
		return *this;
	}

	CVariable& CVariable::operator=(double val)
	{
		SetPlainType(FieldType_Double);
		m_double = val;
		return *this;
	}

	CVariable& CVariable::operator=(bool val)
	{
		SetPlainType(FieldType_Bool);
		m_bool = val;
		return *this;
	}

	CVariable& CVariable::operator=(const Vector3& val)
	{
		SetPlainType(FieldType_Vector3);
		m_vec[0] = val.x;
		m_vec[1] = val.y;
		m_vec[2] = val.z;
		return *this;
	}

	CVariable& CVariable::operator=(const Quaternion& val)
	{
		SetPlainType(FieldType_Quaternion);
		m_vec[0] = val.x;
		m_vec[1] = val.y;
		m_vec[2] = val.z;
		m_vec[3] = val.w;
		return *this;
	}

	// The old text is not cleared first, so assigning the variant's own text, as in v =
	// v.ToString(), keeps it.
	CVariable& CVariable::operator=(const std::string& val)
	{
		if (m_type != FieldType_String)
			m_pAnimated.reset();
		m_type = FieldType_String;
		m_text = val;
		return *this;
	}

	CVariable& CVariable::operator=(const char* val)
	{
		if (m_type != FieldType_String)
			m_pAnimated.reset();
		m_type = FieldType_String;
		// Null gives an empty string value, not a nil variant.
		if (val)
			m_text = val;
		else
			m_text.clear();
		return *this;
	}

	double CVariable::ToDouble() const
	{
		switch (m_type)
		{
		case FieldType_Int: case FieldType_Enum: return (double)m_int;
		// Read as unsigned: the bits of -1 give 4294967295 here, whereas ToInt returns -1 for
		// them.
		case FieldType_DWORD: return (double)(unsigned)m_int;
		case FieldType_Bool: return m_bool ? 1.0 : 0.0;
		case FieldType_Float: return (double)m_float;
		case FieldType_Double: return m_double;
		// Text without a leading number gives 0.
		case FieldType_String: return atof(m_text.c_str());
		default: return 0.0;
		}
	}

	float CVariable::ToFloat() const
	{
		switch (m_type)
		{
		case FieldType_Float: return m_float;
		case FieldType_String: return (float)atof(m_text.c_str());
		default: return (float)ToDouble();
		}
	}

	int CVariable::ToInt() const
	{
		switch (m_type)
		{
		case FieldType_Int: case FieldType_Enum: case FieldType_DWORD: return m_int;
		case FieldType_Bool: return m_bool ? 1 : 0;
		// A plain cast of a float outside the range of int is undefined in C++, hence the helper.
		case FieldType_Float: return KelmEngine::SaturatingCast<int>(m_float);
		case FieldType_Double: return KelmEngine::SaturatingCast<int>(m_double);
		case FieldType_String: return atoi(m_text.c_str());
		default: return 0;
		}
	}

	unsigned int CVariable::ToUInt() const
	{
		switch (m_type)
		{
		case FieldType_Int: case FieldType_Enum: case FieldType_DWORD: return (unsigned int)m_int;
		case FieldType_Bool: return m_bool ? 1u : 0u;
		// Passing through 64 bits keeps the low 32 bits of the whole number, so -1.0 gives
		// 4294967295, as an int of -1 does.
		case FieldType_Float: return (unsigned int)(uint64_t)KelmEngine::SaturatingCast<int64_t>(m_float);
		case FieldType_Double: return (unsigned int)(uint64_t)KelmEngine::SaturatingCast<int64_t>(m_double);
		case FieldType_String: return (unsigned int)atoi(m_text.c_str());
		default: return 0;
		}
	}

	bool CVariable::ToBool() const
	{
		switch (m_type)
		{
		case FieldType_Bool: return m_bool;
		// Only the exact text "true" counts; "1" and "True" give false.
		case FieldType_String: return m_text == "true";
		case FieldType_Int: case FieldType_Enum: case FieldType_DWORD: return m_int != 0;
		case FieldType_Float: return m_float != 0.f;
		case FieldType_Double: return m_double != 0.0;
		default: return false;
		}
	}

	Vector3 CVariable::ToVector3() const
	{
		if (m_type == FieldType_Vector3)
			return Vector3(m_vec[0], m_vec[1], m_vec[2]);
		return Vector3(0.f, 0.f, 0.f);
	}

	Quaternion CVariable::ToQuaternion() const
	{
		if (m_type == FieldType_Quaternion)
			return Quaternion(m_vec[0], m_vec[1], m_vec[2], m_vec[3]);
		// The fallback is all zeros, not the identity rotation that a new quaternion key receives.
		return Quaternion(0.f, 0.f, 0.f, 0.f);
	}

	// The returned reference is to m_text, so a later assignment or ToString call can change what
	// it shows. Comparison with a string reads m_text too, so a number matches its text only after
	// this has run.
	const std::string& CVariable::ToString()
	{
		char buf[64];
		switch (m_type)
		{
		case FieldType_Int: case FieldType_Enum: case FieldType_DWORD:
			snprintf(buf, sizeof(buf), "%d", m_int);
			m_text = buf;
			break;
		case FieldType_Bool:
			m_text = m_bool ? "true" : "false";
			break;
		case FieldType_Float:
			// Six decimals are kept, so 0.0000001f becomes "0.000000". Even the largest float fits
			// the buffer at under 50 characters.
			snprintf(buf, sizeof(buf), "%f", m_float);
			m_text = buf;
			break;
		case FieldType_Double:
			// Written exactly: the text reads back as the same double.
			m_text.clear();
			AppendExactDouble(m_text, m_double);
			break;
		default:
			break;
		}
		return m_text;
	}

	// Appends to output and leaves m_text alone, unlike ToString. Vectors, quaternions and
	// animated values come out as nil.
	void CVariable::ToQELString(std::string& output) const
	{
		char buf[64];
		switch (m_type)
		{
		case FieldType_Int: case FieldType_Enum: case FieldType_DWORD:
			snprintf(buf, sizeof(buf), "%d", m_int);
			output.append(buf);
			break;
		case FieldType_Bool:
			output.append(m_bool ? "true" : "false");
			break;
		case FieldType_Float:
			snprintf(buf, sizeof(buf), "%f", m_float);
			output.append(buf);
			break;
		case FieldType_Double:
			AppendExactDouble(output, m_double);
			break;
		case FieldType_String:
			AppendLuaStringLiteral(output, m_text);
			break;
		default:
			output.append("nil");
			break;
		}
	}

	int CVariable::GetNumKeys()
	{
		// A plain value counts as one key, at index 0 and time 0 in the calls below.
		return m_pAnimated ? m_pAnimated->GetNumKeys() : 1;
	}

	void CVariable::SetNumKeys(int nKeyCount)
	{
		if (m_pAnimated)
			m_pAnimated->SetNumKeys(nKeyCount);
	}

	int CVariable::AddKey(int nTime, bool* isKeyExist)
	{
		// Without a track isKeyExist is left unwritten.
		return m_pAnimated ? m_pAnimated->AddKey(nTime, isKeyExist) : 0;
	}

	void CVariable::SetTime(int nKeyIndex, int nTime)
	{
		if (m_pAnimated)
			m_pAnimated->SetTime(nKeyIndex, nTime);
	}

	int CVariable::GetTime(int nKeyIndex)
	{
		return m_pAnimated ? m_pAnimated->GetTime(nKeyIndex) : 0;
	}

	int CVariable::GetNextKeyIndex(int nTime)
	{
		return m_pAnimated ? m_pAnimated->GetNextKeyIndex(nTime) : 0;
	}

	// With a track only the given key changes; without one the index is ignored.
	void CVariable::SetValue(int nKeyIndex, const Vector3& val)
	{
		if (m_pAnimated)
			m_pAnimated->SetValue(nKeyIndex, val);
		else
			*this = val;
	}

	void CVariable::SetValue(int nKeyIndex, const Quaternion& val)
	{
		if (m_pAnimated)
			m_pAnimated->SetValue(nKeyIndex, val);
		else
			*this = val;
	}

	void CVariable::SetValue(int nKeyIndex, const double& val)
	{
		// A float track does not hold doubles, so the call lands in the empty base version and
		// stores nothing; pass a float for such a track.
		if (m_pAnimated)
			m_pAnimated->SetValue(nKeyIndex, val);
		else
			*this = val;
	}

	void CVariable::SetValue(int nKeyIndex, const std::string& val)
	{
		if (m_pAnimated)
			m_pAnimated->SetValue(nKeyIndex, val);
		else
			*this = val;
	}

	void CVariable::SetValue(int nKeyIndex, const float& val)
	{
		if (m_pAnimated)
			m_pAnimated->SetValue(nKeyIndex, val);
	}

	// False means no track, a track of another value type, or a track without keys; val is then
	// unchanged. Plain values are read with the To... methods instead.
	bool CVariable::GetValue(int nKeyIndex, float& val)
	{
		return m_pAnimated && m_pAnimated->GetValue(nKeyIndex, val);
	}

	bool CVariable::GetValue(int nKeyIndex, double& val)
	{
		return m_pAnimated && m_pAnimated->GetValue(nKeyIndex, val);
	}

	bool CVariable::GetValue(int nKeyIndex, Vector3& val)
	{
		return m_pAnimated && m_pAnimated->GetValue(nKeyIndex, val);
	}

	bool CVariable::GetValue(int nKeyIndex, Quaternion& val)
	{
		return m_pAnimated && m_pAnimated->GetValue(nKeyIndex, val);
	}

	bool CVariable::GetValue(int nKeyIndex, std::string& val)
	{
		return m_pAnimated && m_pAnimated->GetValue(nKeyIndex, val);
	}

	// Same failure cases as GetValue, but the result is blended between keys instead of taken from
	// one.
	bool CVariable::GetValueByTime(int nTime, float& val)
	{
		return m_pAnimated && m_pAnimated->GetValueByTime(nTime, val);
	}

	bool CVariable::GetValueByTime(int nTime, double& val)
	{
		return m_pAnimated && m_pAnimated->GetValueByTime(nTime, val);
	}

	bool CVariable::GetValueByTime(int nTime, Vector3& val)
	{
		return m_pAnimated && m_pAnimated->GetValueByTime(nTime, val);
	}

	bool CVariable::GetValueByTime(int nTime, Quaternion& val)
	{
		return m_pAnimated && m_pAnimated->GetValueByTime(nTime, val);
	}
}
