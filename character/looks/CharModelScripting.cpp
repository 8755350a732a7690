/*
 * Forwards script calls to a character model instance and answers with neutral values when there
 * is none, so a caller need not test for it first. Most methods are a null check and one call. The
 * cartoon face pair does more: the setter runs the getter first to check its arguments and detect
 * a change, converts the script's double to the field's type, then marks the face modified.
 * Attachment calls also convert generic attribute objects to the concrete asset types.
 */
#include "character/looks/CharModelScripting.h"

#include "assets/TextureEntity.h"
#include "assets/model/KelmXEntity.h"
#include "assets/model/ModelCanvas.h"
#include "character/CharModelInstance.h"
#include "math/NumberCast.h"

#include <algorithm>
#include <cstdint>

namespace KelmEngine
{
	void CharModelScripting::SetModified()
	{
		if (m_instance)
			m_instance->SetModified();
	}
	void CharModelScripting::SetSkin(int nSkin)
	{
		if (m_instance)
			m_instance->SetSkin(nSkin);
	}
	// Without an instance the getters differ in their fallback: 0 for the skin and body
	// parameters, -1 for slot, gender and race, true for display options and an all-ones word for
	// the colour mask.
	int CharModelScripting::GetSkin() { return m_instance ? m_instance->GetSkin() : 0; }
	void CharModelScripting::SetBodyParams(int a, int b, int c, int d, int e)
	{
		if (m_instance)
			m_instance->SetBodyParams(a, b, c, d, e);
	}
	int CharModelScripting::GetBodyParams(int nIndex) { return m_instance ? m_instance->GetBodyParams(nIndex) : 0; }
	void CharModelScripting::SetDisplayOptions(int a, int b, int c)
	{
		if (m_instance)
			m_instance->SetDisplayOptions(a, b, c);
	}
	bool CharModelScripting::GetDisplayOptions(int nIndex) { return m_instance ? m_instance->GetDisplayOptions(nIndex) : true; }
	void CharModelScripting::SetCharacterSlot(int nSlot, int nItemID)
	{
		if (m_instance)
			m_instance->SetCharacterSlot(nSlot, nItemID);
	}
	int CharModelScripting::GetCharacterSlot(int nSlot) { return m_instance ? m_instance->GetCharacterSlot(nSlot) : -1; }
	bool CharModelScripting::IsCustomModel() { return m_instance && m_instance->IsCustomModel(); }
	bool CharModelScripting::IsSupportCartoonFace() { return m_instance && m_instance->IsSupportCartoonFace(); }
	int CharModelScripting::GetGender() { return m_instance ? m_instance->GetGender() : -1; }
	int CharModelScripting::GetRaceID() { return m_instance ? m_instance->GetRaceID() : -1; }
	void CharModelScripting::SetSkinColorMask(uint32_t dwMask)
	{
		if (m_instance)
			m_instance->SetSkinColorMask(dwMask);
	}
	uint32_t CharModelScripting::GetSkinColorMask() { return m_instance ? m_instance->GetSkinColorMask() : 0xFFFFFFFF; }

	// Reads one field of one face part as a double. On false fValue is left untouched. Subtypes 0
	// to 5 are style, colour, scaling, rotation, x and y.
	bool CharModelScripting::GetCartoonFaceComponent(int nComponent, int nSubType, double& fValue)
	{
		// a face has seven parts (0 to 6): there is no part 7 to read
		if (m_instance == nullptr || nComponent < 0 || nComponent >= CartoonFace::ComponentCount || nSubType < 0 || nSubType > 5)
			return false;
		// Passing true asks for the face to be created if needed, so even a read can bring one
		// into being.
		const FaceComponent& part = m_instance->GetCartoonFace(true)->GetPart(nComponent);
		int x = 0, y = 0;
		part.GetPosition(&x, &y);
		switch (nSubType)
		{
		case 0:
			fValue = part.GetStyle();
			break;
		case 1:
			fValue = (double)part.GetColor();
			break;
		case 2:
			fValue = part.GetScaling();
			break;
		case 3:
			fValue = part.GetRotation();
			break;
		case 4:
			fValue = x;
			break;
		default:
			fValue = y;
			break;
		}
		return true;
	}

	namespace
	{
		/** A script number as an int: NaN gives 0, numbers beyond the int range its ends. */
		int ScriptInt(double v)
		{
			if (!(v == v))
				return 0;
			// The clamp comes before the cast so that a huge script number ends at the int limit:
			// 1e12 gives 2147483647.
			return KelmEngine::SaturatingCast<int>(std::clamp(v, (double)INT32_MIN, (double)INT32_MAX));
		}

		/** A script number as a 32-bit colour word (negative numbers wrap as ints do). */
		uint32_t ScriptColour(double v)
		{
			if (!(v == v))
				return 0;
			// Going through a 64-bit integer lets both spellings of a colour work: -1 and
			// 4294967295 each become 0xFFFFFFFF. Larger numbers stop at that value too.
			return (uint32_t)KelmEngine::SaturatingCast<int64_t>(std::clamp(v, (double)INT32_MIN, (double)UINT32_MAX));
		}
	}

	void CharModelScripting::SetCartoonFaceComponent(int nComponent, int nSubType, double fValue)
	{
		double current = 0.0;
		// The getter does the range and null checks, which makes the uses of m_instance below
		// valid. An equal value returns early, so the face is not marked modified for nothing.
		if (!GetCartoonFaceComponent(nComponent, nSubType, current) || current == fValue)
			return;
		CartoonFace* face = m_instance->GetCartoonFace(true);
		FaceComponent& part = face->GetPart(nComponent);
		// Shared by style, x and y, the fields stored as whole numbers; 2.5 is therefore compared
		// as 2.5 above but stored as an integer.
		const int whole = ScriptInt(fValue);
		switch (nSubType)
		{
		case 0:
			part.SetStyle(whole);
			break;
		case 1:
			part.SetColor(ScriptColour(fValue));
			break;
		case 2:
			part.SetScaling((float)fValue);
			break;
		case 3:
			part.SetRotation((float)fValue);
			break;
		case 4:
			// Only one coordinate is passed for each position subtype, with null in place of the
			// other.
			part.SetPosition(&whole, nullptr);
			break;
		default:
			part.SetPosition(nullptr, &whole);
			break;
		}
		face->SetModified(true);
	}

	void CharModelScripting::AddAttachment(
		IAttributeFields* pAsset, bool bMesh, int nAttachmentID, int nSlot, float fScaling, IAttributeFields* pTexture, int nReplaceableIndex)
	{
		if (m_instance == nullptr)
			return;
		// A texture of another class becomes null here, and so does a wrong asset class below; the
		// null is then handed on to the instance.
		auto* texture = dynamic_cast<TextureEntity*>(pTexture);
		// The mesh overload takes no replaceable index, so nReplaceableIndex has an effect only
		// for the other kind of model.
		if (bMesh)
			m_instance->AddAttachment(dynamic_cast<AssetEntity*>(pAsset), nAttachmentID, nSlot, fScaling, texture);
		else
			m_instance->AddAttachment(dynamic_cast<KelmXEntity*>(pAsset), nAttachmentID, nSlot, fScaling, texture, nReplaceableIndex);
	}

	void CharModelScripting::RemoveAttachment(int nSlot)
	{
		// Acts on the canvas directly with the same deleteSlot that RefreshItem uses, and does not
		// go through SetCharacterSlot.
		if (m_instance && m_instance->GetCanvas())
			m_instance->GetCanvas()->deleteSlot(nSlot);
	}

	IAttributeFields* CharModelScripting::GetAttachmentAttObj(int nAttachmentID)
	{
		return m_instance ? m_instance->GetAttachmentAttObj(nAttachmentID) : nullptr;
	}

	CParameterBlock* CharModelScripting::GetAttachmentParamBlock(int nAttachmentID, int nSlot)
	{
		return m_instance ? m_instance->GetAttachmentParamBlock(nAttachmentID, nSlot) : nullptr;
	}

	void CharModelScripting::CastEffect(int nEffectID, int nAttachmentID, int nSlot)
	{
		if (m_instance)
			m_instance->CastEffect(nEffectID, nAttachmentID, nSlot);
	}
}
