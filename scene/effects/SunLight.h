#pragma once

#include "core/IAttributeFields.h"
#include "math/LinearColor.h"
#include "math/Vector3.h"
#include "scene/effects/LightScatteringData.h"
#include "scene/light/LightParam.h"

namespace KelmEngine
{
	/** The scene's single directional light and its clock: the time of day in
	* seconds and the length of a day, from which the sun's angle, direction
	* and (unless a script took them over) its diffuse and ambient colours are
	* derived. Every setter that changes time, day length or night hours
	* recomputes at once. Main thread only. */
	class CSunLight : public IAttributeFields
	{
	public:
		CSunLight();

		int GetAttributeClassID() override { return AttributeClassId::SunLight; }
		const char* GetAttributeClassName() override { return "CSunLight"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		void SetTimeOfDay(float fSeconds);
		float GetTimeOfDay() const { return m_fTimeOfDay; }
		/** Adds the seconds, recomputes and returns the new time of day. */
		float AdvanceTimeOfDay(float fSeconds);
		/** Minutes; the day is at least one second long. */
		void SetDayLength(float fMinutes);
		float GetDayLength() const { return m_fDayLength / 60.f; }
		/** -1 at the start of a day, 0 at its middle, toward 1 at its end. */
		float GetTimeOfDaySTD() const;
		void SetTimeOfDaySTD(float v);

		/** The celestial fraction of the current time: 0 noon, 0.25 sunset, 0.5 midnight, 0.75 sunrise. */
		float GetCelestialAngle() const { return CelestialFraction(m_fTimeOfDay); }
		float GetCelestialAngleRadian() const;
		float CalculateCelestialAngle(float fTime, float fPartial) const;

		float GetSunAngle() const { return m_fSunAngle; }
		/** Takes the colours over and stores the angle until the next recomputation. */
		void SetSunAngle(float fAngle);

		/** The direction sunlight travels; (0, -1, 0) at noon. */
		Vector3 GetSunDirection() const { return m_light.Direction; }
		LinearColor GetSunColor() const { return m_light.Diffuse; }
		LinearColor GetSunDiffuse() const { return m_light.Diffuse; }
		void SetSunDiffuse(const LinearColor& color);
		LinearColor GetSunAmbient() const { return m_light.Ambient; }
		LinearColor GetSunAmbientHue() const { return m_light.Ambient; }
		void SetSunAmbient(const LinearColor& color);

		void EnableAutoSunColor(bool bEnable);
		bool IsAutoSunColorEnable() const { return m_bAutoSunColor; }
		void SetHasNightHours(bool bHas);
		bool HasNightHours() const { return m_bNightHours; }

		void SetMaximumAngle(float f) { m_fMaxAngle = f; }
		float GetMaximumAngle() const { return m_fMaxAngle; }
		void SetShadowFactor(float f) { m_fShadowFactor = f; }
		float GetShadowFactor() const { return m_fShadowFactor; }

		void SetPosition(const Vector3& v) { m_light.Position = v; }
		Vector3 GetSunPosition() const { return m_light.Position; }

		CLightParam* GetD3DLight() { return &m_light; }
		CLightScatteringData* GetLightScatteringData() { return &m_scattering; }

		/** The ambient colour brightened for fog: (1.72 r, 1.8 g, 1.88 b, 1.8 a), unclamped. */
		LinearColor ComputeFogColor() const;
		/** Red, green, blue and weight of the sunrise or sunset glow at celestial
		* fraction f, in a buffer the caller may overwrite; null away from the horizon. */
		float* CalcSunriseSunsetColors(float f);

		void UpdateSunParameters();

	private:
		float CelestialFraction(float fTime) const;

		CLightParam m_light;
		float m_fTimeOfDay = 0.f;
		float m_fPathYaw = 0.3f;
		float m_fMaxAngle = 1.5f;
		float m_fSunAngle = 0.f;
		float m_fDayLength = 18000.f;
		CLightScatteringData m_scattering;
		float m_sunriseColor[4] = {};
		bool m_bAutoSunColor = true;
		bool m_bNightHours = false;
		float m_fShadowFactor = 0.35f;
	};
}
