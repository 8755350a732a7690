#pragma once

#include "math/Color.h"
#include "math/Vector3.h"

#include <string>

namespace KelmEngine
{
	class Matrix4;

	/** One light source in the layout of a classic fixed-function light (type,
	* colours, position, direction, range, falloff, attenuation, cone angles),
	* with a facing (yaw, pitch, roll) that rotates a base direction, and the
	* score the light manager writes while picking lights for an object. */
	class CLightParam
	{
	public:
		enum LightType
		{
			Light_Point = 1,
			Light_Spot = 2,
			Light_Directional = 3,
		};

		CLightParam() = default;

		void MakeRedPointLight();
		void MakeRedSpotLight();
		void MakeRedDirectionalLight();

		/** Direction = the base direction turned by roll, pitch, yaw and then the transform (may be null). */
		void RecalculateDirection(const Matrix4* pTransform);

		/** "type range (r g b a) att0 att1 att2", numbers as "%f". */
		std::string ToString() const;
		/** Reads the text of ToString back: the nine fields it holds (an unreadable
		* type becomes 0, other unreadable fields keep their values); then the
		* ambient colour and the position become zero. */
		void FromString(const char* sText);

		int Type = 0;
		LinearColor Diffuse = LinearColor(0.f, 0.f, 0.f, 0.f);
		LinearColor Specular = LinearColor(0.f, 0.f, 0.f, 0.f);
		LinearColor Ambient = LinearColor(0.f, 0.f, 0.f, 0.f);
		Vector3 Position = Vector3(0.f, 0.f, 0.f);
		Vector3 Direction = Vector3(0.f, 0.f, 0.f);
		float Range = 0.f;
		float Falloff = 0.f;
		float Attenuation0 = 0.f;
		float Attenuation1 = 0.f;
		float Attenuation2 = 0.f;
		float Theta = 0.f;
		float Phi = 0.f;
		float m_yaw = 0.f;
		float m_pitch = 0.f;
		float m_roll = 0.f;
		int m_nScore = 0;
		Vector3 m_vBaseDirection = Vector3(0.f, 0.f, 1.f);

	private:
		void MakePreset(int nType, const LinearColor& diffuse);
	};
}
