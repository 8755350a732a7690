#pragma once

#include "assets/model/CharFaceSkin.h"
#include "character/looks/CharModelScripting.h"
#include "character/animation/AnimTrack.h"
#include "core/IAttributeFields.h"
#include "core/RefCounted.h"

#include <map>
#include <string>

namespace KelmEngine
{
	class AssetEntity;
	class CanvasAttachment;
	class CKelmXModel;
	class CParameterBlock;
	class KelmXEntity;
	class KelmXModelCanvas;
	class SceneState;
	class TextureEntity;

	/** Everything that makes one character's model look the way it does: the base
	* model, the skin, the replaceable textures, the items in 31 character slots,
	* the body parameters of a customisable character with its composed body
	* texture and cartoon face, the models attached to it and the upper-body pose.
	* A model canvas animates and draws the base model with its attachments.
	*
	* A customisable character is a KelmX model under race/gender/ whose file name
	* begins with race and gender and whose race the character database knows; its
	* geosets, textures and equipment are rebuilt from the database when a setter
	* marked them modified, once, in the next AnimateModel. Any other model is a
	* plain model: its replaceable textures are set directly or chosen as numbered
	* skins, and a file name containing "CustomGeoset" chooses geosets by slots. */
	class CharModelInstance : public IAttributeFields
	{
	public:
		CharModelInstance();
		~CharModelInstance() override;

		ATTRIBUTE_DEFINE_CLASS(CharModelInstance)

		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;

		// ---- base model
		bool InitBaseModel(KelmXEntity* pModel);
		KelmXEntity* GetBaseModel() const;
		KelmXEntity* GetAnimModel() const;
		/** The level-0 model of the base model, or null. */
		CKelmXModel* GetModel() const;
		KelmXModelCanvas* GetCanvas() const { return m_canvas.get(); }
		bool IsCustomModel() const { return (m_modelFlags & 1) != 0; }
		bool HasCustomGeosets(CKelmXModel* = nullptr) const { return (m_modelFlags & 2) != 0; }
		/** The base model's level 0 is loaded and uses replaceable texture 7. */
		bool IsSupportCartoonFace() const;
		int GetRaceID() const { return m_race; }
		int GetGender() const { return m_gender; }
		/** False for names ending in ".anim" and two more characters (KelmX models); true otherwise. */
		static bool IsStaticMeshAsset(const std::string& fileName);

		// ---- skins and textures
		/** Chooses a numbered skin of a plain model; one chosen before the model data has
		* loaded is taken in the first AnimateModel after it has. */
		void SetSkin(int nSkin);
		/** the chosen skin (one waiting for the model data counts), never below 0 */
		int GetSkin() const { return m_pendingSkin >= 0 ? m_pendingSkin : m_skin < 0 ? 0 : m_skin; }
		/** Whether the character takes the texture for that id: on a loaded model, whether the
		* model uses the id; before the model has loaded the texture is kept (true) and goes to
		* its slot, or is dropped with a warning, once the model has loaded. */
		bool SetReplaceableTexture(int nReplaceableID, TextureEntity* pTexture);
		TextureEntity* GetReplaceableTexture(int nReplaceableID);
		void SetSkinColorMask(uint32_t dwColor);
		uint32_t GetSkinColorMask() const { return m_skinColorMask; }
		CartoonFace* GetCartoonFace(bool bCreate = false);
		CharTexture* GetBodyTexture() const { return m_faceSkin.GetBodyTexture(); }
		/** The model file's folder (up to its last '/') + skin name + ".dds". */
		static std::string makeSkinTexture(const std::string& modelFile, const std::string& skinName);
		/** A texture slot 0 to 6 (null outside). */
		TextureEntity* GetTextureSlot(int nSlot) const { return nSlot >= 0 && nSlot < 7 ? m_textures[nSlot].get() : nullptr; }

		// ---- appearance parameters
		void SetBodyParams(int skinColor, int faceType, int hairColor, int hairStyle, int facialHairStyle);
		int GetBodyParams(int nIndex) const;
		void SetDisplayOptions(int a, int b, int c);
		bool GetDisplayOptions(int nIndex) const;
		void SetCharacterSlot(int nSlot, int nItemID);
		int GetCharacterSlot(int nSlot) const;
		using IAttributeFields::SetModified;
		void SetModified() { m_modelModified = m_equipmentModified = true; }
		void SetModifiedModel() { m_modelModified = true; }
		void SetModifiedEquipment() { m_equipmentModified = true; }
		/** Geoset variant of a group 0 to 15 (0 outside). */
		int GetGeosetVariant(int nGroup) const { return nGroup >= 0 && nGroup < 16 ? m_geosets[nGroup] : 0; }

		// ---- attachments and effects
		void AddAttachment(KelmXEntity* pModel, int nAttachmentID, int nSlot, float fScaling, TextureEntity* pTexture, int nReplaceableIndex);
		void AddAttachment(AssetEntity* pMesh, int nAttachmentID, int nSlot, float fScaling, TextureEntity* pTexture);
		IAttributeFields* GetAttachmentAttObj(int nAttachmentID);
		CParameterBlock* GetAttachmentParamBlock(int nAttachmentID, int nSlot);
		void CastEffect(int nEffectID, int nAttachmentID, int nSlot);

		// ---- pose and frame
		void AdvanceTime(float /*fDeltaTime*/) {}
		/** The upper body's turn and tilt (head angles), radians; a new value is stored
		* clamped to [-pi/2, pi/2]. */
		void SetUpperBodyTurningAngle(float fAngle);
		void SetUpperBodyUpdownAngle(float fAngle);
		float GetCurrrentUpperBodyTurningAngle() const { return m_fUpperBodyTurningAngle; }
		float GetCurrrentUpperBodyUpdownAngle() const { return m_fUpperBodyUpdownAngle; }

		/** Rebuilds a modified appearance, pushes geosets and textures into the model of the
		* level of detail, writes the handles and poses it; false without a model. */
		bool AnimateModel(SceneState* sceneState, const AnimIndex& cur, const AnimIndex& next, const AnimIndex& blend, float blendingFactor,
			const AnimIndex& upper, const AnimIndex& upperBlend, float upperBlendingFactor, IAttributeFields* pAnimInstance);
		void Draw(SceneState* sceneState, CParameterBlock* params);
		void UpdateGeosetsToModel(CKelmXModel* pModel);
		void UpdateTexturesToModel(CKelmXModel* pModel);

		// ---- appearance rebuild of a customisable character
		void RefreshModel_imp();
		void RefreshEquipment_imp();
		void UpdateBaseModelByEquipment(int nSlot, int nItemID, int nLayer, CharTexture& bodyTexture);
		void RefreshItem(int nSlot);
		std::string makeItemTexture(int nRegion, const std::string& name) const;
		std::string makeItemModel(int nRegion, const std::string& name) const;
		static bool CanItemInSlot(int nItemType, int nSlot);
		static bool slotHasModel(int nSlot);

		/** This instance as scripts' character handles change it. */
		ICharacterModel* GetScriptingModel() { return &m_scripting; }

		/** The cartoon face and body skin composed for this character, with its composed textures. */
		CharFaceSkin& GetFaceSkin() { return m_faceSkin; }
		/** Nothing for a null character or one without a cartoon face (body texture); otherwise
		* enters the pending list (once) and queues one composition request (main thread). */
		static void AddPendingCartoonFace(CharModelInstance* pCharacter);
		static void AddPendingBodyTexture(CharModelInstance* pCharacter);
		static bool HasPendingCartoonFace(CharModelInstance* pCharacter);
		static bool HasPendingBodyTexture(CharModelInstance* pCharacter);
		/** False when the character was not listed. */
		static bool RemovePendingCartoonFace(CharModelInstance* pCharacter);
		static bool RemovePendingBodyTexture(CharModelInstance* pCharacter);
		void ProcessPendingTextures() {}
		void adjustHairVisibility() {}

	private:
		/** Fields 5 to 19 back to their first values. */
		void ResetFields();
		/** The base model's level-0 model once it has loaded, else null. */
		CKelmXModel* LoadedBaseModel() const;
		/** Puts the texture in the slot of its id when the loaded model uses the id (below 7);
		* otherwise empties that slot. True when it was taken. */
		bool TakeReplaceableTexture(const CKelmXModel& model, int nReplaceableID, TextureEntity* pTexture);
		/** Takes the skin chosen and hands the textures set while the model loaded to their slots
		* (or drops them, logged). */
		void ApplyPendingTextures(const CKelmXModel& model);
		/** The model of the level of detail for the scene state, or null. */
		CKelmXModel* GetLevelModel(SceneState* sceneState) const;
		/** The skin from the character database (plain models whose textures are all replaceable). */
		void SetSkinFromDatabase(int nSkin, CKelmXModel& model);
		/** Attaches one item model at the point; false when it could not be made. */
		bool AttachItemModel(int nSlot, int nAttachmentID, int nFolder, const std::string& model, const std::string& skin);
		/** Takes over textures the composition finished. */
		void InstallComposedTextures();
		/** Fills the face's painted components from its parts and the database. */
		void ResolveFaceComponents(CartoonFace& face) const;

		ref_ptr<TextureEntity> m_textures[7];
		std::map<int, ref_ptr<TextureEntity>> m_pendingTextures;
		int32_t m_geosets[16] = {};
		ref_ptr<KelmXModelCanvas> m_canvas;
		int m_skinColor = 0;
		int m_skin = -1;
		/** a skin chosen while the model data had not loaded yet, -1 for none */
		int m_pendingSkin = -1;
		int m_faceType = 0, m_hairColor = 0, m_hairStyle = 0, m_facialHairStyle = 0;
		int m_race = 1;
		int m_gender = 1;
		uint32_t m_modelFlags = 0;
		bool m_displayOptions[3] = {true, true, true};
		bool m_robeMode = false;
		bool m_slotAllowed[4] = {true, true, true, true}; // slots 17 to 20
		int32_t m_slots[31] = {};
		uint32_t m_skinColorMask = 0xFFFFFFFF;
		float m_fUpperBodyTurningAngle = 0.f;
		float m_fUpperBodyUpdownAngle = 0.f;
		bool m_modelModified = true;
		bool m_equipmentModified = true;
		/** Owns the cartoon face and body texture and the membership of the pending lists. */
		CharFaceSkin m_faceSkin;
		CharModelScripting m_scripting{this};
	};
}
