/*
 * Fills, orients and serialises a light record. The text form covers only type, range, diffuse
 * colour and attenuation, and ToString and FromString must keep the same field order.
 */
#include "scene/light/LightParam.h"

#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"

#include <cstdio>

namespace KelmEngine
{
	// The score and the base direction are left as they were, so a custom base direction survives
	// a preset.
	void CLightParam::MakePreset(int nType, const LinearColor& diffuse)
	{
		Type = nType;
		Diffuse = diffuse;
		Specular = LinearColor(1.f, 0.f, 0.f, 1.f);
		Ambient = LinearColor(1.f, 0.f, 0.f, 1.f);
		Position = Vector3(0.f, 0.f, 0.f);
		Direction = Vector3(0.f, 0.f, 1.f);
		Range = 3.f;
		Falloff = 1.f;
		Attenuation0 = 0.3f;
		Attenuation1 = 0.1f;
		Attenuation2 = 1.f;
		Theta = 0.8f;
		Phi = 1.f;
		m_yaw = m_pitch = m_roll = 0.f;
	}

	void CLightParam::MakeRedPointLight() { MakePreset(Light_Point, LinearColor(1.f, 0.f, 1.f, 1.f)); }
	void CLightParam::MakeRedSpotLight() { MakePreset(Light_Spot, LinearColor(1.f, 1.f, 0.f, 1.f)); }
	void CLightParam::MakeRedDirectionalLight() { MakePreset(Light_Directional, LinearColor(1.f, 0.f, 0.f, 1.f)); }

	void CLightParam::RecalculateDirection(const Matrix4* pTransform)
	{
		Matrix4 m = Matrix4::IDENTITY;
		Matrix4 r;
		if (m_roll != 0.f)
			m = *KelmMatrixRotationZ(&r, m_roll) * m;
		if (m_pitch != 0.f)
			m = *KelmMatrixRotationX(&r, m_pitch) * m;
		if (m_yaw != 0.f)
			m = *KelmMatrixRotationY(&r, m_yaw) * m;
		if (pTransform)
			m = m * *pTransform;
		// The fourth row is not used, so a translation in the transform has no effect. The result
		// is not normalised: a uniform scale of 2 doubles its length.
		const Vector3& v = m_vBaseDirection;
		Direction = Vector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
			v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
			v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
	}

	std::string CLightParam::ToString() const
	{
		const char* sFormat = "%d %f (%f %f %f %f) %f %f %f";
		// This pass only measures; its arguments must match those of the writing pass below.
		int nLength = std::snprintf(nullptr, 0, sFormat, Type, Range, Diffuse.r, Diffuse.g, Diffuse.b, Diffuse.a,
			Attenuation0, Attenuation1, Attenuation2);
		if (nLength <= 0)
			return std::string();
		std::string sText((size_t)nLength + 1, '\0');
		std::snprintf(sText.data(), sText.size(), sFormat, Type, Range, Diffuse.r, Diffuse.g, Diffuse.b, Diffuse.a,
			Attenuation0, Attenuation1, Attenuation2);
		sText.resize((size_t)nLength);
		return sText;
	}

	void CLightParam::FromString(const char* sText)
	{
		int nType = 0;
		// Starting from the current values lets unread fields keep them, since sscanf stops at the
		// first mismatch. For "2 5" it reads two fields: type 2 and range 5, and the other seven
		// stay.
		float f[8] = {Range, Diffuse.r, Diffuse.g, Diffuse.b, Diffuse.a, Attenuation0, Attenuation1, Attenuation2};
		int nRead = sText ? std::sscanf(sText, "%d %f (%f %f %f %f) %f %f %f", &nType, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]) : 0;
		// Null text counts as 0 and empty text gives a negative count, so both end in type 0.
		Type = nRead >= 1 ? nType : 0;
		Range = f[0];
		Diffuse = LinearColor(f[1], f[2], f[3], f[4]);
		Attenuation0 = f[5];
		Attenuation1 = f[6];
		Attenuation2 = f[7];
		Ambient = LinearColor(0.f, 0.f, 0.f, 0.f);
		Position = Vector3(0.f, 0.f, 0.f);
	}
}
