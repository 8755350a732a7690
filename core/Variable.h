#pragma once

#include "core/AttributeField.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Quaternion.h"

#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** A track of time keys behind an animated variant. Times are in the unit of
	* the owning object's time. The value operations of a type the track does not
	* hold answer false and change nothing. Owned by its variant. */
	class IAnimated
	{
	public:
		virtual ~IAnimated() = default;

		virtual int GetNumKeys();
		virtual void SetNumKeys(int nKeyCount);
		/** The position of the last key at or before nTime (0 before the first, -1 without keys). */
		virtual int GetNextKeyIndex(int nTime);
		/** The position of the key at nTime, inserted (default value) when missing. */
		virtual int AddKey(int nTime, bool* isKeyExist);
		virtual void SetTime(int nKeyIndex, int nTime);
		virtual int GetTime(int nKeyIndex);

		virtual void SetValue(int nKeyIndex, const Quaternion& val);
		virtual bool GetValue(int nKeyIndex, Quaternion& val);
		virtual bool GetValueByTime(int nTime, Quaternion& val);
		virtual void SetValue(int nKeyIndex, const Vector2& val);
		virtual bool GetValue(int nKeyIndex, Vector2& val);
		virtual bool GetValueByTime(int nTime, Vector2& val);
		virtual void SetValue(int nKeyIndex, const Vector3& val);
		virtual bool GetValue(int nKeyIndex, Vector3& val);
		virtual bool GetValueByTime(int nTime, Vector3& val);
		virtual void SetValue(int nKeyIndex, const double& val);
		virtual bool GetValue(int nKeyIndex, double& val);
		virtual bool GetValueByTime(int nTime, double& val);
		virtual void SetValue(int nKeyIndex, const float& val);
		virtual bool GetValue(int nKeyIndex, float& val);
		virtual bool GetValueByTime(int nTime, float& val);
		virtual void SetValue(int nKeyIndex, const int& val);
		virtual bool GetValue(int nKeyIndex, int& val);
		virtual bool GetValueByTime(int nTime, int& val);
		virtual void SetValue(int nKeyIndex, const std::string& val);
		virtual bool GetValue(int nKeyIndex, std::string& val);
		virtual bool GetValueByTime(int nTime, std::string& val);

		/** A deep copy of the track (times, values and interpolation kind). */
		virtual IAnimated* CloneTrack() const;
	};

	/** Interpolation between two key values (linear; spherical for quaternions). */
	template <class T>
	struct Identity
	{
		static T Interpolate(const T& a, const T& b, float f) { return a * (1.f - f) + b * f; }
		static T Default() { return T(0.f); }
	};
	template <>
	struct Identity<float>
	{
		static float Interpolate(float a, float b, float f) { return (1.f - f) * a + f * b; }
		static float Default() { return 0.f; }
	};
	template <>
	struct Identity<Quaternion>
	{
		static Quaternion Interpolate(const Quaternion& a, const Quaternion& b, float f);
		static Quaternion Default() { return Quaternion(0.f, 0.f, 0.f, 1.f); }
	};

	/** A key track of float, Vector2, Vector3 or Quaternion values. */
	template <class T, class Interp = Identity<T>>
	class AnimatedVariable : public IAnimated
	{
	public:
		/** Interpolation kind 3: keys at most 34 time units apart step instead of blending. */
		enum { INTERPOLATION_LINEAR = 1, INTERPOLATION_STEP_CLOSE_KEYS = 3 };

		AnimatedVariable() : m_nInterpolation(INTERPOLATION_LINEAR) {}

		using IAnimated::SetValue;
		using IAnimated::GetValue;
		using IAnimated::GetValueByTime;

		int GetNumKeys() override { return (int)m_times.size(); }
		void SetNumKeys(int nKeyCount) override;
		int GetNextKeyIndex(int nTime) override;
		int AddKey(int nTime, bool* isKeyExist) override;
		void SetTime(int nKeyIndex, int nTime) override;
		int GetTime(int nKeyIndex) override;

		void SetValue(int nKeyIndex, const T& val) override;
		bool GetValue(int nKeyIndex, T& val) override;
		bool GetValueByTime(int nTime, T& val) override;

		IAnimated* CloneTrack() const override { return new AnimatedVariable(*this); }

		int GetInterpolationType() const { return m_nInterpolation; }
		void SetInterpolationType(int nType) { m_nInterpolation = nType; }

	private:
		int m_nInterpolation;
		std::vector<int> m_times;
		std::vector<T> m_values;
	};

	/** The engine's small variant: one value of a field type (int, bool, float,
	* double, Vector3, Quaternion, text) or an animated value made of time keys.
	* Held by value; copying copies the value and the keys. */
	class CVariable
	{
	public:
		explicit CVariable(int type = FieldType_unknown);
		CVariable(const CVariable& r);
		CVariable(CVariable&& r) noexcept;
		~CVariable();

		CVariable& operator=(const CVariable& r);
		CVariable& operator=(CVariable&& r) noexcept;
		/** Takes the type, the value, the text and a copy of the keys of r. */
		void Clone(const CVariable& r);

		/** Changes the type; an animated kind with keys gets a new empty track. The value bytes stay. */
		void ChangeType(int type);
		int GetType() const { return m_type; }
		bool IsNil() const { return m_type == FieldType_unknown; }
		bool IsStringType() const { return m_type == FieldType_String; }
		bool IsAnimated() const { return (unsigned)m_type >= (unsigned)FieldType_AnimatedKey; }

		static const char* GetTypeAsString(int type);
		const char* GetTypeName() const { return GetTypeAsString(m_type); }

		CVariable& operator=(int val);
		CVariable& operator=(float val);
		CVariable& operator=(double val);
		CVariable& operator=(bool val);
		CVariable& operator=(const Vector3& val);
		CVariable& operator=(const Quaternion& val);
		CVariable& operator=(const std::string& val);
		CVariable& operator=(const char* val);

		double ToDouble() const;
		float ToFloat() const;
		int ToInt() const;
		unsigned int ToUInt() const;
		bool ToBool() const;
		Vector3 ToVector3() const;
		Quaternion ToQuaternion() const;
		explicit operator double() const { return ToDouble(); }
		explicit operator float() const { return ToFloat(); }
		explicit operator int() const { return ToInt(); }
		explicit operator unsigned int() const { return ToUInt(); }
		explicit operator bool() const { return ToBool(); }
		explicit operator Vector3() const { return ToVector3(); }
		explicit operator Quaternion() const { return ToQuaternion(); }

		/** The value as text, written into the variant's text for number and bool
		* kinds (the type stays); other kinds return the text as it is. */
		const std::string& ToString();
		const char* ToCString() { return ToString().c_str(); }
		explicit operator const std::string&() { return ToString(); }
		explicit operator const char*() { return ToCString(); }

		/** Compares the variant's text byte for byte, whatever the type. */
		bool operator==(const std::string& str) const { return m_text == str; }
		bool operator==(const char* str) const { return str && m_text == str; }

		/** Appends the value as a script literal ("nil" for kinds without one). */
		void ToQELString(std::string& output) const;

		// Key operations, forwarded to the key track.
		int GetNumKeys();
		void SetNumKeys(int nKeyCount);
		int AddKey(int nTime, bool* isKeyExist);
		void SetTime(int nKeyIndex, int nTime);
		int GetTime(int nKeyIndex);
		int GetNextKeyIndex(int nTime);

		/** Without a track these turn the variant into the plain type and store the value. */
		void SetValue(int nKeyIndex, const Vector3& val);
		void SetValue(int nKeyIndex, const Quaternion& val);
		void SetValue(int nKeyIndex, const double& val);
		void SetValue(int nKeyIndex, const std::string& val);
		/** Without a track this does nothing. */
		void SetValue(int nKeyIndex, const float& val);

		bool GetValue(int nKeyIndex, float& val);
		bool GetValue(int nKeyIndex, double& val);
		bool GetValue(int nKeyIndex, Vector3& val);
		bool GetValue(int nKeyIndex, Quaternion& val);
		bool GetValue(int nKeyIndex, std::string& val);
		bool GetValueByTime(int nTime, float& val);
		bool GetValueByTime(int nTime, double& val);
		bool GetValueByTime(int nTime, Vector3& val);
		bool GetValueByTime(int nTime, Quaternion& val);

		/** The key track, or null. */
		IAnimated* GetAnimatedTrack() const { return m_pAnimated.get(); }

	private:
		/** Sets a plain (non-animated, non-string) type for an assignment. */
		void SetPlainType(int type);

		int m_type;
		union
		{
			int m_int;
			bool m_bool;
			float m_float;
			double m_double;
			float m_vec[4];
			unsigned char m_bytes[16];
		};
		std::unique_ptr<IAnimated> m_pAnimated;
		std::string m_text;
	};
}
