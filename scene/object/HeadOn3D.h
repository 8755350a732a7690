#pragma once

#include "math/Vector3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	class IObject;

	/** One head-on display slot: a text or a GUI template drawn above a scene object. */
	struct HeadOn3DData
	{
		enum Flags : uint8_t
		{
			Flag_Shown = 0x1,
			Flag_ZEnabled = 0x2,
			Flag_3DScaling = 0x4,
			Flag_UseGlobal3DScaling = 0x8,
			Flag_3DFacing = 0x10,
			Flag_Solid = 0x20,
		};

		std::string m_sText;
		std::string m_sTemplateName;
		uint32_t m_dwColor = 0xff008f00;
		Vector3 m_vOffset = Vector3(0.f, 0.1f, 0.f);
		float m_fNearZoomDist = 15.f;
		float m_fFarZoomDist = 50.f;
		float m_fMinUIScaling = 0.5f;
		float m_fMaxUIScaling = 1.f;
		float m_fAlphaFadePercentage = 0.25f;
		float m_f3DFacing = 0.f;
		uint8_t m_flags = Flag_Shown | Flag_ZEnabled | Flag_3DScaling | Flag_UseGlobal3DScaling;

		bool HasFlag(uint8_t flag) const { return (m_flags & flag) != 0; }
		void SetFlag(uint8_t flag, bool bOn) { m_flags = bOn ? (uint8_t)(m_flags | flag) : (uint8_t)(m_flags & ~flag); }
	};

	/** The head-on display slots of a scene object, numbered from 0. A write to
	* a slot creates it (and every slot before it) with the defaults; reading a
	* missing slot answers a fixed value without creating it. Slot numbers
	* outside 0..MaxSlot are refused, so a script cannot make the list grow
	* without bound. Slot 0's scaling, fading and facing govern all slots. */
	class IHeadOn3D
	{
	public:
		/** The highest slot number a setter accepts. */
		static constexpr int MaxSlot = 63;

		IHeadOn3D() = default;
		virtual ~IHeadOn3D() = default;

		/** The GUI control named by the slot's template; null for none or an empty name. */
		virtual IObject* GetHeadOnUIObject(int nIndex = 0);
		virtual bool HasHeadOnDisplay(int nIndex = 0);

		void SetHeadOnText(const char* sText, int nIndex = 0);
		const char* GetHeadOnText(int nIndex = 0);
		void SetHeadOnUITemplateName(const char* sName, int nIndex = 0);
		const char* GetHeadOnUITemplateName(int nIndex = 0);
		const std::string& GetHeadOnUITemplateNameS(int nIndex = 0);
		void SetHeadOnTextColor(uint32_t dwColor, int nIndex = 0);
		uint32_t GetHeadOnTextColor(int nIndex = 0);
		void SetHeadOnOffest(const Vector3& vOffset, int nIndex = 0);
		void GetHeadOnOffset(Vector3* pOut, int nIndex = 0);

		void ShowHeadOnDisplay(bool bShow, int nIndex = 0);
		bool IsHeadOnDisplayShown(int nIndex = 0);
		void SetHeadOnZEnabled(bool bEnabled, int nIndex = 0);
		bool IsHeadOnZEnabled(int nIndex = 0);
		void SetHeadOn3DScalingEnabled(bool bEnabled, int nIndex = 0);
		bool IsHeadOn3DScalingEnabled(int nIndex = 0);
		void SetHeadOnUseGlobal3DScaling(bool bEnabled, int nIndex = 0);
		bool IsHeadOnUseGlobal3DScaling(int nIndex = 0);
		void SetHeadOnSolid(bool bSolid, int nIndex = 0);
		bool IsHeadOnSolid(int nIndex = 0);

		void SetHeadOnNearZoomDist(float fDist, int nIndex = 0);
		float GetHeadOnNearZoomDist(int nIndex = 0);
		void SetHeadOnFarZoomDist(float fDist, int nIndex = 0);
		float GetHeadOnFarZoomDist(int nIndex = 0);
		void SetHeadOnMinUIScaling(float fScaling, int nIndex = 0);
		float GetHeadOnMinUIScaling(int nIndex = 0);
		void SetHeadOnMaxUIScaling(float fScaling, int nIndex = 0);
		float GetHeadOnMaxUIScaling(int nIndex = 0);
		void SetHeadOnAlphaFadePercentage(float fPercentage, int nIndex = 0);
		float GetHeadOnAlphaFadePercentage(int nIndex = 0);
		/** Also marks the slot as drawn with a 3D facing (never unmarked). */
		void SetHeadOn3DFacing(float fFacing, int nIndex = 0);
		float GetHeadOn3DFacing(int nIndex = 0);

		/** The slot, created with its predecessors when missing; null for a refused slot number. */
		HeadOn3DData* GetHeadOn3DData(int nIndex = 0);

	private:
		/** The existing slot, or null. */
		HeadOn3DData* FindSlot(int nIndex);

		std::vector<HeadOn3DData> m_data;
	};
}
