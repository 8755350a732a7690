#pragma once
// The character model as scripts change it through their character handles:
// skins, body parameters, display options, slots, the skin colour mask, the
// cartoon face parts, attachments and effects, forwarded to a model instance.
#include "scene/IBipedScripting.h"

namespace KelmEngine
{
	class CharModelInstance;

	class CharModelScripting : public ICharacterModel
	{
	public:
		explicit CharModelScripting(CharModelInstance* instance = nullptr) : m_instance(instance) {}
		virtual ~CharModelScripting() = default;
		void SetInstance(CharModelInstance* instance) { m_instance = instance; }
		CharModelInstance* GetInstance() const { return m_instance; }

		void SetModified() override;
		void SetSkin(int nSkin) override;
		int GetSkin() override;
		void SetBodyParams(int a, int b, int c, int d, int e) override;
		int GetBodyParams(int nIndex) override;
		void SetDisplayOptions(int a, int b, int c) override;
		bool GetDisplayOptions(int nIndex) override;
		void SetCharacterSlot(int nSlot, int nItemID) override;
		int GetCharacterSlot(int nSlot) override;
		bool IsCustomModel() override;
		bool IsSupportCartoonFace() override;
		int GetGender() override;
		int GetRaceID() override;
		void SetSkinColorMask(uint32_t dwMask) override;
		uint32_t GetSkinColorMask() override;
		/** Parts 0 to 6 of the face (made when missing); false for other parts and sub-types. */
		bool GetCartoonFaceComponent(int nComponent, int nSubType, double& fValue) override;
		/** A changed value marks the face modified. */
		void SetCartoonFaceComponent(int nComponent, int nSubType, double fValue) override;
		void AddAttachment(IAttributeFields* pAsset, bool bMesh, int nAttachmentID, int nSlot, float fScaling, IAttributeFields* pTexture,
			int nReplaceableIndex) override;
		void RemoveAttachment(int nSlot) override;
		IAttributeFields* GetAttachmentAttObj(int nAttachmentID) override;
		CParameterBlock* GetAttachmentParamBlock(int nAttachmentID, int nSlot) override;
		void CastEffect(int nEffectID, int nAttachmentID, int nSlot) override;

	private:
		CharModelInstance* m_instance;
	};
}
