/*
 * Turns a clock in seconds into a directional light. A change to the time, day length or
 * night-hours flag runs UpdateSunParameters, which goes from time to celestial fraction to sun
 * angle, then to the light's direction and, while automatic colour is on, its diffuse and ambient.
 * Setting an angle or colour by hand turns automatic colour off, so later recomputations leave the
 * colours alone. The installed fields go through the same setters and share their side effects.
 */
#include "scene/effects/SunLight.h"

#include "core/AttributeClass.h"
#include "math/Math.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	CSunLight::CSunLight()
	{
		m_light.Type = CLightParam::Light_Directional;
		// Automatic colour starts on, so the recomputation below replaces red, green and blue; of
		// this value the alpha remains.
		m_light.Diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
		m_light.Position = Vector3(0.f, -1.f, 1.f);
		m_light.Range = 150.f;
		m_light.m_vBaseDirection = Vector3(0.f, 0.f, 0.f);
		UpdateSunParameters();
		// With the default 18000 s day and no night hours this is fraction 13500 / 36000 - 0.25 =
		// 0.125, a sun angle of 45 degrees.
		m_fTimeOfDay = 13500.f;
		UpdateSunParameters();
	}

	float CSunLight::CelestialFraction(float fTime) const
	{
		const float L = m_fDayLength;
		// remainder with the sign of the time
		const float r = fTime - std::trunc(fTime / L) * L;
		// Without night hours the whole day runs from sunrise to sunset: time 0 gives -0.25,
		// wrapped to 0.75, and half a day gives 0. With them it runs from midnight to midnight,
		// and time 0 gives 0.5.
		float f = m_bNightHours ? r / L - 0.5f : r / (2.f * L) - 0.25f;
		if (f < 0.f)
			f += 1.f;
		return f;
	}

	float CSunLight::GetCelestialAngleRadian() const { return GetCelestialAngle() * Math::TWO_PI; }

	// Unlike GetCelestialAngle, eases the fraction a third of the way towards a cosine curve: 0.25
	// becomes about 0.216, while 0 and 0.5 stay put. fPartial is in seconds, like fTime.
	float CSunLight::CalculateCelestialAngle(float fTime, float fPartial) const
	{
		const float f = CelestialFraction(fTime + fPartial);
		return f + ((1.f - (std::cos(Math::PI * f) + 1.f) * 0.5f) - f) / 3.f;
	}

	void CSunLight::UpdateSunParameters()
	{
		const float x = CelestialFraction(m_fTimeOfDay) * Math::TWO_PI;
		// The absolute value folds the angle into 0 to a quarter turn, and the second half of the
		// cycle makes it negative: sunrise (0.75) gives -90 degrees, sunset (0.25) +90.
		float angle = Math::ACos(std::fabs(std::cos(x)));
		if (x > Math::PI)
			angle = -angle;
		m_fSunAngle = angle;

		Matrix4 rotZ, rotY;
		KelmMatrixRotationZ(&rotZ, angle);
		KelmMatrixRotationY(&rotY, m_fPathYaw);
		const Matrix4 m = rotZ * rotY;
		const Vector3 down(0.f, -1.f, 0.f);
		KelmVec3TransformCoord(&m_light.Direction, &down, &m);

		if (m_bAutoSunColor)
		{
			// The folded angle keeps the cosine from going negative, so ambient runs from 0.15 to
			// 0.65 and diffuse from 0.2 to 1.2, above 1 at noon.
			const float c = std::cos(angle);
			const float ambient = 0.5f * c + 0.15f;
			const float diffuse = c + 0.2f;
			m_light.Ambient.r = m_light.Ambient.g = m_light.Ambient.b = ambient;
			m_light.Diffuse.r = m_light.Diffuse.g = m_light.Diffuse.b = diffuse;
		}
	}

	void CSunLight::SetTimeOfDay(float fSeconds)
	{
		m_fTimeOfDay = fSeconds;
		UpdateSunParameters();
	}

	float CSunLight::AdvanceTimeOfDay(float fSeconds)
	{
		// The sum is not wrapped at the end of a day; readers take the remainder themselves.
		m_fTimeOfDay += fSeconds;
		UpdateSunParameters();
		return m_fTimeOfDay;
	}

	void CSunLight::SetDayLength(float fMinutes)
	{
		// The time stays in seconds, so a new length moves the sun: 13500 s is mid-afternoon in a
		// 300-minute day but noon in a 450-minute one.
		m_fDayLength = std::max(fMinutes * 60.f, 1.f);
		UpdateSunParameters();
	}

	float CSunLight::GetTimeOfDaySTD() const
	{
		const float t = m_fTimeOfDay, L = m_fDayLength;
		return ((t - std::trunc(t / L) * L) / L) * 2.f - 1.f;
	}

	void CSunLight::SetTimeOfDaySTD(float v)
	{
		// Uses the current day length, so set that first. In an 18000 s day 0.5 gives 13500 s; 1
		// gives 18000 s, which reads back as -1.
		m_fTimeOfDay = (v + 1.f) * 0.5f * m_fDayLength;
		UpdateSunParameters();
	}

	void CSunLight::SetSunAngle(float fAngle)
	{
		m_bAutoSunColor = false;
		m_fSunAngle = fAngle;
	}

	void CSunLight::SetSunDiffuse(const LinearColor& color)
	{
		m_bAutoSunColor = false;
		m_light.Diffuse = color;
	}

	void CSunLight::SetSunAmbient(const LinearColor& color)
	{
		m_bAutoSunColor = false;
		m_light.Ambient = color;
	}

	void CSunLight::EnableAutoSunColor(bool bEnable)
	{
		if (bEnable == m_bAutoSunColor)
			return;
		m_bAutoSunColor = bEnable;
		// Recomputing brings the automatic colours back at once, and also replaces an angle stored
		// by SetSunAngle.
		if (bEnable)
			UpdateSunParameters();
	}

	void CSunLight::SetHasNightHours(bool bHas)
	{
		if (bHas == m_bNightHours)
			return;
		m_bNightHours = bHas;
		UpdateSunParameters();
	}

	LinearColor CSunLight::ComputeFogColor() const
	{
		const LinearColor& c = m_light.Ambient;
		return LinearColor(c.r + 0.8f * 0.9f * c.r, c.g + 0.8f * c.g, c.b + 0.8f * 1.1f * c.b, c.a + 0.8f * c.a);
	}

	float* CSunLight::CalcSunriseSunsetColors(float f)
	{
		const float c = std::cos(Math::TWO_PI * f);
		// the negated test also refuses NaN
		if (!(c >= -0.4f && c <= 0.4f))
			return nullptr;
		// Maps the cosine from -0.4..0.4 to 0..1. At sunset (f = 0.25) g is 0.5, giving (0.85,
		// 0.375, 0.2) at full weight; at either edge the weight falls to 0.0001.
		const float g = (c / 0.4f) * 0.5f + 0.5f;
		const float s = std::sin(Math::PI * g);
		const float w = (1.f - s) * -0.99f + 1.f;
		m_sunriseColor[0] = 0.3f * g + 0.7f;
		m_sunriseColor[1] = 0.7f * g * g + 0.2f;
		m_sunriseColor[2] = 0.2f;
		m_sunriseColor[3] = w * w;
		return m_sunriseColor;
	}

	int CSunLight::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CSunLight S;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		auto addFloat = [&](const char* sName, int (*set)(S*, float), int (*get)(S*, float*)) {
			pClass->AddField(sName, FieldType_Float, set, get, nullptr, nullptr, o);
		};
		auto addColor = [&](const char* sName, int (*set)(S*, Vector3), int (*get)(S*, Vector3*)) {
			pClass->AddField(sName, FieldType_Vector3, set, get, nullptr, nullptr, o);
		};
		addFloat("TimeOfDay", [](S* c, float v) { c->SetTimeOfDay(v); return 0; }, [](S* c, float* v) { *v = c->GetTimeOfDay(); return 0; });
		addFloat("TimeOfDaySTD", [](S* c, float v) { c->SetTimeOfDaySTD(v); return 0; }, [](S* c, float* v) { *v = c->GetTimeOfDaySTD(); return 0; });
		addFloat("MaximumAngle", [](S* c, float v) { c->SetMaximumAngle(v); return 0; }, [](S* c, float* v) { *v = c->GetMaximumAngle(); return 0; });
		addColor("Ambient", [](S* c, Vector3 v) { c->SetSunAmbient(LinearColor(v)); return 0; },
			[](S* c, Vector3* v) { const LinearColor a = c->GetSunAmbient(); *v = Vector3(a.r, a.g, a.b); return 0; });
		addColor("Diffuse", [](S* c, Vector3 v) { c->SetSunDiffuse(LinearColor(v)); return 0; },
			[](S* c, Vector3* v) { const LinearColor d = c->GetSunDiffuse(); *v = Vector3(d.r, d.g, d.b); return 0; });
		addFloat("DayLength", [](S* c, float v) { c->SetDayLength(v); return 0; }, [](S* c, float* v) { *v = c->GetDayLength(); return 0; });
		addFloat("SunAngle", [](S* c, float v) { c->SetSunAngle(v); return 0; }, [](S* c, float* v) { *v = c->GetSunAngle(); return 0; });
		pClass->AddField("AutoSunColor", FieldType_Bool, [](S* c, bool v) { c->EnableAutoSunColor(v); return 0; },
			[](S* c, bool* v) { *v = c->IsAutoSunColorEnable(); return 0; }, nullptr, nullptr, o);
		addFloat("ShadowFactor", [](S* c, float v) { c->SetShadowFactor(v); return 0; }, [](S* c, float* v) { *v = c->GetShadowFactor(); return 0; });
		return 0;
	}
}
