/*
 * Keeps a growing list of display slots for one object, with text, UI template name, offset, flags
 * and zoom values in each. Setters go through a lookup that creates the slot they need; the value
 * getters use one that only looks, and fall back to a fixed answer when the slot is not there.
 * Reading a value therefore adds no slot, while one write can add several.
 */
#include "scene/object/HeadOn3D.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"

namespace KelmEngine
{
	HeadOn3DData* IHeadOn3D::GetHeadOn3DData(int nIndex)
	{
		// MaxSlot itself is a valid index. For an index outside the range the setters do nothing
		// and report nothing.
		if (nIndex < 0 || nIndex > MaxSlot)
			return nullptr;
		// The list has no gaps: a first write to slot 3 creates slots 0 to 3, and HasHeadOnDisplay
		// then answers true for all four. Growing may move the existing slots, so do not keep a
		// pointer from an earlier call.
		if (nIndex >= (int)m_data.size())
			m_data.resize(nIndex + 1);
		return &m_data[nIndex];
	}

	HeadOn3DData* IHeadOn3D::FindSlot(int nIndex)
	{
		return (nIndex >= 0 && nIndex < (int)m_data.size()) ? &m_data[nIndex] : nullptr;
	}

	IObject* IHeadOn3D::GetHeadOnUIObject(int nIndex)
	{
		const std::string& sName = GetHeadOnUITemplateNameS(nIndex);
		// Covers both a missing slot and a slot that has no template name yet.
		if (sName.empty())
			return nullptr;
		IGUIRoot* pGUI = CGlobals::GetGUI();
		return pGUI ? pGUI->GetUIObject(sName) : nullptr;
	}

	bool IHeadOn3D::HasHeadOnDisplay(int nIndex)
	{
		return nIndex >= 0 && nIndex < (int)m_data.size();
	}

	void IHeadOn3D::SetHeadOnText(const char* sText, int nIndex)
	{
		if (sText == nullptr)
			return;
		if (HeadOn3DData* p = GetHeadOn3DData(nIndex))
			p->m_sText = sText;
	}

	const char* IHeadOn3D::GetHeadOnText(int nIndex)
	{
		HeadOn3DData* p = FindSlot(nIndex);
		// Null means there is no slot; a slot whose text is empty gives an empty string instead.
		return p ? p->m_sText.c_str() : nullptr;
	}

	void IHeadOn3D::SetHeadOnUITemplateName(const char* sName, int nIndex)
	{
		if (sName == nullptr)
			return;
		if (HeadOn3DData* p = GetHeadOn3DData(nIndex))
			p->m_sTemplateName = sName;
	}

	const char* IHeadOn3D::GetHeadOnUITemplateName(int nIndex)
	{
		HeadOn3DData* p = FindSlot(nIndex);
		return p ? p->m_sTemplateName.c_str() : nullptr;
	}

	const std::string& IHeadOn3D::GetHeadOnUITemplateNameS(int nIndex)
	{
		// Static because the function returns a reference, which has to outlive the call.
		static const std::string s_empty;
		HeadOn3DData* p = FindSlot(nIndex);
		return p ? p->m_sTemplateName : s_empty;
	}

	void IHeadOn3D::SetHeadOnTextColor(uint32_t dwColor, int nIndex)
	{
		if (HeadOn3DData* p = GetHeadOn3DData(nIndex))
			p->m_dwColor = dwColor;
	}

	uint32_t IHeadOn3D::GetHeadOnTextColor(int nIndex)
	{
		HeadOn3DData* p = FindSlot(nIndex);
		return p ? p->m_dwColor : 0xffffffff;
	}

	void IHeadOn3D::SetHeadOnOffest(const Vector3& vOffset, int nIndex)
	{
		if (HeadOn3DData* p = GetHeadOn3DData(nIndex))
			p->m_vOffset = vOffset;
	}

	void IHeadOn3D::GetHeadOnOffset(Vector3* pOut, int nIndex)
	{
		HeadOn3DData* p = FindSlot(nIndex);
		// Without a slot the output is left untouched, so the caller has to fill in its own
		// default first.
		if (p && pOut)
			*pOut = p->m_vOffset;
	}

	// Flags: a setter writes the bit of the slot; a getter of a missing slot answers the fixed value.
#define KELM_HEADON_FLAG(SetName, GetName, Flag, Missing) \
	void IHeadOn3D::SetName(bool bOn, int nIndex) \
	{ \
		if (HeadOn3DData* p = GetHeadOn3DData(nIndex)) \
			p->SetFlag(HeadOn3DData::Flag, bOn); \
	} \
	bool IHeadOn3D::GetName(int nIndex) \
	{ \
		HeadOn3DData* p = FindSlot(nIndex); \
		return p ? p->HasFlag(HeadOn3DData::Flag) : Missing; \
	}

	// On an empty list IsHeadOnZEnabled(2) answers true and creates nothing;
	// SetHeadOnZEnabled(false, 2) creates slots 0 to 2 and writes the bit in slot 2 only.
	KELM_HEADON_FLAG(ShowHeadOnDisplay, IsHeadOnDisplayShown, Flag_Shown, false)
	KELM_HEADON_FLAG(SetHeadOnZEnabled, IsHeadOnZEnabled, Flag_ZEnabled, true)
	KELM_HEADON_FLAG(SetHeadOn3DScalingEnabled, IsHeadOn3DScalingEnabled, Flag_3DScaling, false)
	KELM_HEADON_FLAG(SetHeadOnUseGlobal3DScaling, IsHeadOnUseGlobal3DScaling, Flag_UseGlobal3DScaling, false)
	KELM_HEADON_FLAG(SetHeadOnSolid, IsHeadOnSolid, Flag_Solid, true)
#undef KELM_HEADON_FLAG

#define KELM_HEADON_FLOAT(SetName, GetName, Member, Missing) \
	void IHeadOn3D::SetName(float fValue, int nIndex) \
	{ \
		if (HeadOn3DData* p = GetHeadOn3DData(nIndex)) \
			p->Member = fValue; \
	} \
	float IHeadOn3D::GetName(int nIndex) \
	{ \
		HeadOn3DData* p = FindSlot(nIndex); \
		return p ? p->Member : Missing; \
	}

	KELM_HEADON_FLOAT(SetHeadOnNearZoomDist, GetHeadOnNearZoomDist, m_fNearZoomDist, 15.f)
	KELM_HEADON_FLOAT(SetHeadOnFarZoomDist, GetHeadOnFarZoomDist, m_fFarZoomDist, 50.f)
	KELM_HEADON_FLOAT(SetHeadOnMinUIScaling, GetHeadOnMinUIScaling, m_fMinUIScaling, 0.5f)
	KELM_HEADON_FLOAT(SetHeadOnMaxUIScaling, GetHeadOnMaxUIScaling, m_fMaxUIScaling, 1.f)
	KELM_HEADON_FLOAT(SetHeadOnAlphaFadePercentage, GetHeadOnAlphaFadePercentage, m_fAlphaFadePercentage, 0.25f)
#undef KELM_HEADON_FLOAT

	void IHeadOn3D::SetHeadOn3DFacing(float fFacing, int nIndex)
	{
		if (HeadOn3DData* p = GetHeadOn3DData(nIndex))
		{
			p->m_f3DFacing = fFacing;
			// The flag tells a facing set to 0 from one that was not set, which the value from
			// GetHeadOn3DFacing cannot.
			p->SetFlag(HeadOn3DData::Flag_3DFacing, true);
		}
	}

	float IHeadOn3D::GetHeadOn3DFacing(int nIndex)
	{
		HeadOn3DData* p = FindSlot(nIndex);
		return p ? p->m_f3DFacing : 0.f;
	}
}
