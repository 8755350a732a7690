/*
 * Dresses and animates one character on a model that other characters may share. Setters record
 * choices (skin, textures, item slots, body values, angles) in the instance's own fields, and
 * AnimateModel writes them into the model for each frame before the canvas animates it. Custom
 * models, recognised in InitBaseModel from the file path, fill fixed texture slots and may have a
 * face composed; other models use the replaceable ids of their own textures. A skin or texture
 * chosen before the model has loaded waits in a pending field and is applied once level 0 is
 * valid, the skin first and the textures after it.
 */
#include "character/CharModelInstance.h"

#include "assets/TextureEntity.h"
#include "assets/model/KelmXEntity.h"
#include "assets/model/ModelCanvas.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/KelmXModel.h"
#include "character/looks/CharacterDB.h"
#include "io/KelmFile.h"
#include "scene/SceneState.h"
#include "util/Logger.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// Gives null when there is no asset manager. Callers may store that null in a slot, since
		// for non-custom models an empty slot means the model's own texture is shown.
		TextureEntity* LoadTexture(const std::string& fileName)
		{
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			return assets ? assets->LoadTexture("", fileName, 1) : nullptr;
		}

		// Limits the angle to between -1.5707964 and 1.5707964, so 2.0 is stored as 1.5707964. The
		// stored value is what AnimateModel copies into the pose.
		void StoreClamped(float& stored, float fAngle)
		{
			if (fAngle != stored)
				stored = std::clamp(fAngle, -1.5707964f, 1.5707964f);
		}

		/** Writes a replaceable texture table entry when it changes (characters share models). */
		void PushTexture(CKelmXModel* model, int id, TextureEntity* texture)
		{
			if (model->GetReplaceableTexture(id) != texture)
				model->SetReplaceableTexture(id, texture);
		}

		/** Replaceable ids a customisable character takes, and the texture slot of each. */
		int CustomSlotOf(int nReplaceableID)
		{
			// Custom models also receive ids 2 and 3, from slots 3 and 4 in UpdateTexturesToModel,
			// but those cannot be set from outside: they give -1 here, and SetReplaceableTexture
			// then returns false.
			switch (nReplaceableID)
			{
			case 1:
				return 0;
			case 6:
				return 1;
			case 7:
				return 5;
			case 8:
				return 2;
			default:
				return -1;
			}
		}
	}

	CharModelInstance::CharModelInstance() : m_canvas(new KelmXModelCanvas())
	{
		m_canvas->SetAutoCharacterModel(true);
		ResetFields();
	}

	CharModelInstance::~CharModelInstance()
	{
		// the face skin leaves both pending lists under their lock when it goes; the
		// slots, pending textures and canvas are released with their references
	}

	// Sets the appearance back to its starting values and marks model and equipment as modified.
	// The canvas, texture slots, geosets and pending textures are not touched; InitBaseModel
	// clears the slots and pending textures.
	void CharModelInstance::ResetFields()
	{
		m_skinColor = 0;
		// No skin chosen yet. SetSkin never works with a number below 0, so after a reset even
		// SetSkin(0) differs from this value and is carried out.
		m_skin = -1;
		m_faceType = m_hairColor = m_hairStyle = m_facialHairStyle = 0;
		m_race = 1;
		m_gender = 1;
		m_modelFlags = 0;
		std::fill(std::begin(m_displayOptions), std::end(m_displayOptions), true);
		m_robeMode = false;
		std::fill(std::begin(m_slotAllowed), std::end(m_slotAllowed), true);
		std::fill(std::begin(m_slots), std::end(m_slots), 0);
		m_skinColorMask = 0xFFFFFFFF;
		m_faceSkin.SetCartoonFace(nullptr);
		m_faceSkin.SetBodyTexture(nullptr);
		m_fUpperBodyTurningAngle = m_fUpperBodyUpdownAngle = 0.f;
		m_modelModified = m_equipmentModified = true;
	}

	int CharModelInstance::GetChildAttributeObjectCount(int nColumnIndex) { return nColumnIndex == 0 && m_canvas ? 1 : 0; }

	IAttributeFields* CharModelInstance::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		return nRowIndex == 0 && nColumnIndex == 0 ? m_canvas.get() : nullptr;
	}

	IAttributeFields* CharModelInstance::GetChildAttributeObject(const char*) { return m_canvas.get(); }

	// ---- base model

	bool CharModelInstance::InitBaseModel(KelmXEntity* pModel)
	{
		m_canvas->InitBaseModel(pModel);
		m_modelFlags &= ~1u;
		const std::string key = pModel ? pModel->GetKey() : std::string();
		m_modelFlags = key.find("CustomGeoset") != std::string::npos ? 2u : 0u;

		// Splits a path such as character/Human/Male/HumanMale.x at its last three slashes: race
		// Human, gender Male, file HumanMale. The file name must begin with race and gender
		// joined, so HumanMale01 passes as well. A path with fewer than three slashes before the
		// dot skips the race lookup. The tests for a slash at 0 keep the position minus one from
		// wrapping round to a search of the whole string.
		const size_t dot = key.rfind('.');
		const size_t s1 = dot == std::string::npos ? std::string::npos : key.rfind('/', dot);
		const size_t s2 = s1 == std::string::npos || s1 == 0 ? std::string::npos : key.rfind('/', s1 - 1);
		const size_t s3 = s2 == std::string::npos || s2 == 0 ? std::string::npos : key.rfind('/', s2 - 1);
		if (s3 != std::string::npos)
		{
			const std::string race = key.substr(s3 + 1, s2 - s3 - 1);
			const std::string gender = key.substr(s2 + 1, s1 - s2 - 1);
			const std::string file = key.substr(s1 + 1, dot - s1 - 1);
			if (file.compare(0, race.size() + gender.size(), race + gender) == 0)
			{
				// Female gives 1 and any other folder name gives 0. This is stored even when the
				// database does not know the race, but the flags change only when it does.
				m_gender = gender == "Female" ? 1 : 0;
				if (CCharacterDB::GetInstance().GetRaceIDbyName(race, m_race))
					m_modelFlags |= 3u;
			}
		}

		// What was chosen for the previous model must not reach the new one. This comes before
		// SetSkin(0) below, which may fill the slots again or, if the new model has not loaded,
		// put 0 into m_pendingSkin.
		m_pendingTextures.clear();
		m_pendingSkin = -1;
		for (auto& slot : m_textures)
			slot = nullptr;
		if (!IsCustomModel())
		{
			m_canvas->SetAutoCharacterModel(false);
			SetSkin(0);
		}
		return true;
	}

	KelmXEntity* CharModelInstance::GetBaseModel() const { return m_canvas ? m_canvas->GetBaseModel() : nullptr; }

	KelmXEntity* CharModelInstance::GetAnimModel() const { return m_canvas ? m_canvas->GetAnimModel() : nullptr; }

	CKelmXModel* CharModelInstance::GetModel() const
	{
		KelmXEntity* base = GetBaseModel();
		return base ? dynamic_cast<CKelmXModel*>(base->GetModel(0)) : nullptr;
	}

	// Picks the level of detail from the camera distance when that is enabled, otherwise level 0.
	// The result can therefore be a different model from GetModel, which uses level 0, and one may
	// be loaded while the other is not.
	CKelmXModel* CharModelInstance::GetLevelModel(SceneState* sceneState) const
	{
		KelmXEntity* base = GetBaseModel();
		if (base == nullptr)
			return nullptr;
		int level = 0;
		if (sceneState != nullptr && sceneState->IsLODEnabled())
			level = base->GetLodIndex(sceneState->GetCameraToCurObjectDistance(), 1.f);
		return dynamic_cast<CKelmXModel*>(base->GetModel(level));
	}

	bool CharModelInstance::IsSupportCartoonFace() const
	{
		CKelmXModel* model = GetModel();
		return model != nullptr && model->IsValid() && model->useReplaceTextures[7];
	}

	// Looks for ".anim" followed by exactly two more characters, with at least one character in
	// front: walk.anim.x has 11 characters, the match starts at 4, and the answer is false.
	// Shorter names count as static without being compared.
	bool CharModelInstance::IsStaticMeshAsset(const std::string& fileName)
	{
		const size_t n = fileName.size();
		return !(n >= 8 && fileName.compare(n - 7, 5, ".anim") == 0);
	}

	// ---- skins and textures

	std::string CharModelInstance::makeSkinTexture(const std::string& modelFile, const std::string& skinName)
	{
		// Keeps the model's folder with its slash: a/b/c.x with skin d gives a/b/d.dds. Without a
		// slash the result is just d.dds.
		const size_t slash = modelFile.rfind('/');
		return (slash == std::string::npos ? std::string() : modelFile.substr(0, slash + 1)) + skinName + ".dds";
	}

	void CharModelInstance::SetSkin(int nSkin)
	{
		// Zero and everything below it mean the model's own textures.
		if (nSkin < 1)
			nSkin = 0;
		if (nSkin == m_skin || IsCustomModel())
			return;
		KelmXEntity* base = GetBaseModel();
		if (base == nullptr)
			return;
		CKelmXModel* model = GetModel();
		if (model == nullptr || !model->IsValid())
		{
			// chosen before the model has loaded (a scene restored by script): taken once it has
			m_pendingSkin = nSkin;
			// m_skin stays as it was, so the later call with the same number is not taken for a
			// repeat. AnimateModel and ApplyPendingTextures make that call.
			return;
		}
		// Cleared before any file is looked for, so a skin with no files is not tried again on
		// every frame.
		m_pendingSkin = -1;
		const int count = std::min(model->GetTextureCount(), (int)CKelmXModel::MAX_REPLACEABLE_TEXTURES);
		// Becomes true as soon as one texture of the model has a replaceable id, even if no file
		// for the skin exists. The database is asked only when it stays false.
		bool tookPart = false;
		for (int i = 0; i < count; ++i)
		{
			TextureEntity* texture = model->GetTexture(i);
			const int id = model->specialTextures[i];
			if (texture == nullptr || id < 0)
				continue;
			tookPart = true;
			if (nSkin == 0)
			{
				// Slots exist for ids 0 to 6 only. A higher id is left out here, and
				// UpdateTexturesToModel shows the model's own texture for it.
				if (id <= 6)
					m_textures[id] = texture;
				m_skin = 0;
				continue;
			}
			std::string name = texture->GetLocalFileName();
			const size_t n = name.size();
			// Keeps the index n - 5 below inside the name, which is taken to end in a dot and
			// three letters.
			if (n < 6)
				continue;
			// The skin number goes right before the extension. For skin 3, wolf1.dds becomes
			// wolf3.dds by replacing the digit, and wolf.dds becomes wolf3.dds by inserting one.
			// Only one digit is replaced, so wolf12.dds becomes wolf13.dds.
			if (std::isdigit((unsigned char)name[n - 5]))
				name.replace(n - 5, 1, std::to_string(nSkin));
			else
				name.insert(n - 4, std::to_string(nSkin));
			if (!CKelmFile::DoesFileExist(name.c_str(), true))
				continue;
			TextureEntity* skin = LoadTexture(name);
			if (id <= 6)
				m_textures[id] = skin;
			// Recorded only once a file has been found. If none exists, the old skin number and
			// slots stay, and the same skin can be asked for again.
			m_skin = nSkin;
		}
		if (tookPart)
			return;
		for (bool used : model->useReplaceTextures)
		{
			if (used)
			{
				SetSkinFromDatabase(nSkin, *model);
				return;
			}
		}
	}

	// Used for models whose textures carry no replaceable id of their own. SetSkin has already
	// checked that there is a base model, and GetBaseModel is used here without a test. A failed
	// lookup returns before m_skin or any slot is changed.
	void CharModelInstance::SetSkinFromDatabase(int nSkin, CKelmXModel& model)
	{
		const std::string modelFile = GetBaseModel()->GetKey();
		std::string canonical;
		CKelmFile::ToCanonicalFilePath(canonical, modelFile, true);
		const size_t n = canonical.size();
		// The database is asked with the extension mdx: wolf.x becomes wolf.mdx, and wolf.m2 loses
		// its 2 and gains dx, which gives the same name. The texture folder is still taken from
		// the unchanged modelFile.
		if (n >= 2 && canonical[n - 2] == '.' && canonical[n - 1] == 'x')
			canonical = canonical.substr(0, n - 1) + "mdx";
		else if (n >= 1 && canonical[n - 1] == '2')
			canonical = canonical.substr(0, n - 1) + "dx";
		CCharacterDB& db = CCharacterDB::GetInstance();
		int modelID = 0, type = 0;
		if (!db.GetModelIDfromModelFile(canonical, modelID, type))
			return;
		std::string names[3];
		bool found = false;
		if (!db.GetReplaceTexturesByModelIDAndSkinID(modelID, nSkin, names[0], names[1], names[2], found))
			return;
		// The loop below reads the first count names, so the names must be filled from the front,
		// with no empty one before a used one.
		const int count = (int)std::count_if(std::begin(names), std::end(names), [](const std::string& s) { return !s.empty(); });
		if (count == 0)
			return;
		m_skin = nSkin;
		for (auto& slot : m_textures)
			slot = nullptr;
		for (int i = 0; i < count; ++i)
		{
			// Name i is loaded only if flag 11 + i is on, and kept only if texture i of the model
			// has an id from 0 to 6.
			if (!model.useReplaceTextures[11 + i])
				continue;
			TextureEntity* texture = LoadTexture(makeSkinTexture(modelFile, names[i]));
			const int id = i < model.GetTextureCount() ? model.specialTextures[i] : -1;
			if (id >= 0 && id <= 6)
				m_textures[id] = texture;
		}
	}

	// Null covers several cases: no base model, a level 0 that is not a CKelmXModel, and one that
	// is not valid yet. The texture methods read null as a sign to wait.
	CKelmXModel* CharModelInstance::LoadedBaseModel() const
	{
		if (!m_canvas || GetBaseModel() == nullptr)
			return nullptr;
		CKelmXModel* model = dynamic_cast<CKelmXModel*>(GetBaseModel()->TryGetModel(0));
		return model != nullptr && model->IsValid() ? model : nullptr;
	}

	// Stores the texture if the model uses the id and the id has a slot. An unused id from 0 to 6
	// empties its slot and gives false; a used id such as 9 gives false too, as there is no slot
	// for it. The pending entry goes in every case. The id must not be negative, which
	// SetReplaceableTexture sees to before an id gets here or into the pending map.
	bool CharModelInstance::TakeReplaceableTexture(const CKelmXModel& model, int nReplaceableID, TextureEntity* pTexture)
	{
		bool replaceable = false;
		const int count = std::min(model.GetTextureCount(), (int)CKelmXModel::MAX_REPLACEABLE_TEXTURES);
		for (int i = 0; i < count && !replaceable; ++i)
			replaceable = model.specialTextures[i] == nReplaceableID;
		const bool taken = replaceable && nReplaceableID < 7;
		if (taken)
			m_textures[nReplaceableID] = pTexture;
		else if (nReplaceableID <= 6)
			m_textures[nReplaceableID] = nullptr;
		m_pendingTextures.erase(nReplaceableID);
		return taken;
	}

	// Needs a model that has loaded, since it reads which ids the model uses. Setter, getter and
	// frame update all call it, so whichever comes first after loading does the work.
	void CharModelInstance::ApplyPendingTextures(const CKelmXModel& model)
	{
		// a skin chosen while the model loaded comes first: it fills the slots that the
		// textures set after it then replace, as the first frame would have had it
		if (m_pendingSkin >= 0 && !IsCustomModel())
			SetSkin(m_pendingSkin);
		if (m_pendingTextures.empty())
			return;
		// kept while the model loaded: now each goes where the model uses its id, in ascending
		// id order, and one the model has no use for is dropped with a line that says so
		const std::map<int, ref_ptr<TextureEntity>> pending = std::move(m_pendingTextures);
		// A map that was moved from need not be empty, so it is cleared explicitly. The loop runs
		// over the local map because TakeReplaceableTexture erases from the member, which would
		// otherwise remove the entry being visited.
		m_pendingTextures.clear();
		for (const auto& entry : pending)
		{
			// A pending null was a request to empty the slot, so nothing is lost when the model
			// has no use for it and no warning is written.
			if (!TakeReplaceableTexture(model, entry.first, entry.second.get()) && entry.second)
				CLogger::GetSingleton().WriteFormated("warning: replaceable texture %d, set before %s had loaded, is not one the model uses; it is dropped\n",
					entry.first, GetBaseModel() != nullptr ? GetBaseModel()->GetKey().c_str() : "");
		}
	}

	bool CharModelInstance::SetReplaceableTexture(int nReplaceableID, TextureEntity* pTexture)
	{
		// The cast turns a negative id into a very large number, so one comparison limits ids to 0
		// to 31.
		if ((unsigned)nReplaceableID > 31 || !m_canvas || GetBaseModel() == nullptr)
			return false;
		if (IsCustomModel())
		{
			const int slot = CustomSlotOf(nReplaceableID);
			if (slot < 0)
				return false;
			m_textures[slot] = pTexture;
			return true;
		}
		CKelmXModel* model = LoadedBaseModel();
		if (model == nullptr)
		{
			// which ids the model uses is known once it has loaded: until then the texture waits
			m_pendingTextures[nReplaceableID] = pTexture;
			// True here means only that the texture is kept. Whether the model uses the id is
			// decided after loading, and a later call with the same id replaces the waiting
			// texture.
			return true;
		}
		// Older choices go in first, so that neither a waiting skin nor a waiting texture can
		// overwrite the one being set now.
		ApplyPendingTextures(*model);
		return TakeReplaceableTexture(*model, nReplaceableID, pTexture);
	}

	// More than a plain read: the first call after loading can move waiting textures into their
	// slots. Before loading it answers from the pending map, so a caller gets back what it has
	// just set.
	TextureEntity* CharModelInstance::GetReplaceableTexture(int nReplaceableID)
	{
		if ((unsigned)nReplaceableID > 31)
			return nullptr;
		if (IsCustomModel())
		{
			const int slot = CustomSlotOf(nReplaceableID);
			return slot >= 0 ? m_textures[slot].get() : nullptr;
		}
		if (!m_canvas || GetBaseModel() == nullptr)
			return nullptr;
		CKelmXModel* model = LoadedBaseModel();
		if (model == nullptr)
		{
			auto it = m_pendingTextures.find(nReplaceableID);
			return it != m_pendingTextures.end() ? it->second.get() : nullptr;
		}
		// textures set while the model loaded count from the moment it has, drawn or not
		ApplyPendingTextures(*model);
		// Null is returned for an id the model does not use, and also for a used id whose slot is
		// empty, where the model's own texture is drawn.
		const int count = std::min(model->GetTextureCount(), (int)CKelmXModel::MAX_REPLACEABLE_TEXTURES);
		for (int i = 0; i < count; ++i)
			if (model->specialTextures[i] == nReplaceableID && nReplaceableID < 7)
				return m_textures[nReplaceableID].get();
		return nullptr;
	}

	void CharModelInstance::SetSkinColorMask(uint32_t dwColor)
	{
		if (dwColor == m_skinColorMask)
			return;
		m_skinColorMask = dwColor;
		// UpdateTexturesToModel gives this mask to part 0 of the face as its colour, so the face
		// has to be composed again.
		if (CartoonFace* face = m_faceSkin.GetCartoonFace())
			face->SetModified(true);
		m_modelModified = true;
	}

	CartoonFace* CharModelInstance::GetCartoonFace(bool bCreate)
	{
		// The face is owned by m_faceSkin. Without bCreate the result is null until a face has
		// been made.
		if (m_faceSkin.GetCartoonFace() == nullptr && bCreate)
			m_faceSkin.SetCartoonFace(std::make_unique<CartoonFace>());
		return m_faceSkin.GetCartoonFace();
	}

	// ---- appearance parameters

	void CharModelInstance::SetBodyParams(int skinColor, int faceType, int hairColor, int hairStyle, int facialHairStyle)
	{
		// Both arrays follow the same order, which is also the index order of GetBodyParams. A
		// negative value leaves its field alone, so (-1, 4, -1, -1, -1) changes only the face
		// type, and m_modelModified is set only on a real difference.
		int* fields[5] = {&m_skinColor, &m_faceType, &m_hairColor, &m_hairStyle, &m_facialHairStyle};
		const int values[5] = {skinColor, faceType, hairColor, hairStyle, facialHairStyle};
		for (int i = 0; i < 5; ++i)
		{
			if (values[i] >= 0 && values[i] != *fields[i])
			{
				*fields[i] = values[i];
				m_modelModified = true;
			}
		}
	}

	int CharModelInstance::GetBodyParams(int nIndex) const
	{
		switch (nIndex)
		{
		case 0:
			return m_skinColor;
		case 1:
			return m_faceType;
		case 2:
			return m_hairColor;
		case 3:
			return m_hairStyle;
		case 4:
			return m_facialHairStyle;
		default:
			return 0;
		}
	}

	void CharModelInstance::SetDisplayOptions(int a, int b, int c)
	{
		// A negative value keeps the option, 1 turns it on, and any other value, such as 0 or 2,
		// turns it off.
		const int values[3] = {a, b, c};
		for (int i = 0; i < 3; ++i)
			if (values[i] >= 0)
				m_displayOptions[i] = values[i] == 1;
	}

	bool CharModelInstance::GetDisplayOptions(int nIndex) const { return nIndex >= 0 && nIndex < 3 ? m_displayOptions[nIndex] : true; }

	void CharModelInstance::SetCharacterSlot(int nSlot, int nItemID)
	{
		if (nSlot < 0 || nSlot > 30 || nItemID < 0 || m_slots[nSlot] == nItemID)
			return;
		m_slots[nSlot] = nItemID;
		if (IsCustomModel())
		{
			m_equipmentModified = m_modelModified = true;
		}
		else if (HasCustomGeosets())
		{
			// On these models the item number of slots 0 to 15 is itself the geoset choice that
			// UpdateGeosetsToModel compares with the model's ids. Higher slots are stored but
			// change nothing visible here.
			if (nSlot < 16)
			{
				m_geosets[nSlot] = nItemID;
				m_modelModified = true;
			}
		}
	}

	// -1 marks a slot number out of range; 0 is what ResetFields leaves in a slot.
	int CharModelInstance::GetCharacterSlot(int nSlot) const { return nSlot >= 0 && nSlot <= 30 ? m_slots[nSlot] : -1; }

	// ---- attachments and effects

	void CharModelInstance::AddAttachment(KelmXEntity* pModel, int nAttachmentID, int nSlot, float fScaling, TextureEntity* pTexture, int nReplaceableIndex)
	{
		// The slot is emptied before the null test, so passing a null model is the way to remove
		// an attachment.
		m_canvas->deleteSlot(nSlot);
		if (pModel == nullptr)
			return;
		CanvasAttachment* attachment = m_canvas->addAttachment(pModel, nAttachmentID, nSlot, fScaling);
		if (attachment != nullptr && pTexture != nullptr)
			attachment->SetReplaceableTexture(pTexture, nReplaceableIndex);
	}

	void CharModelInstance::AddAttachment(AssetEntity* pMesh, int nAttachmentID, int nSlot, float fScaling, TextureEntity* pTexture)
	{
		m_canvas->deleteSlot(nSlot);
		if (pMesh == nullptr)
			return;
		CanvasAttachment* attachment = m_canvas->addAttachment(pMesh, nAttachmentID, nSlot, fScaling);
		if (attachment != nullptr && pTexture != nullptr)
			attachment->SetReplaceableTexture(pTexture, 2);
	}

	IAttributeFields* CharModelInstance::GetAttachmentAttObj(int nAttachmentID) { return m_canvas->GetChild(nAttachmentID, -1); }

	CParameterBlock* CharModelInstance::GetAttachmentParamBlock(int nAttachmentID, int nSlot)
	{
		CanvasAttachment* child = m_canvas->GetChild(nAttachmentID, nSlot);
		return child ? child->GetParamBlock(true) : nullptr;
	}

	void CharModelInstance::CastEffect(int nEffectID, int nAttachmentID, int nSlot)
	{
		if (nEffectID < 0)
		{
			m_canvas->deleteSlot(nSlot);
			return;
		}
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		auto* effect = dynamic_cast<KelmXEntity*>(assets ? assets->LoadKelmXByID(nEffectID) : nullptr);
		// An effect that cannot be loaded leaves the old attachment in place, because the slot is
		// emptied only after this test. A negative id is what empties it on purpose.
		if (effect == nullptr)
			return;
		m_canvas->deleteSlot(nSlot);
		m_canvas->addAttachment(effect, nAttachmentID, nSlot, 1.f);
	}

	void CharModelInstance::SetUpperBodyTurningAngle(float fAngle) { StoreClamped(m_fUpperBodyTurningAngle, fAngle); }
	void CharModelInstance::SetUpperBodyUpdownAngle(float fAngle) { StoreClamped(m_fUpperBodyUpdownAngle, fAngle); }

	// ---- frame

	bool CharModelInstance::AnimateModel(SceneState* sceneState, const AnimIndex& cur, const AnimIndex& next, const AnimIndex& blend,
		float blendingFactor, const AnimIndex& upper, const AnimIndex& upperBlend, float upperBlendingFactor, IAttributeFields* pAnimInstance)
	{
		if (!m_canvas || GetBaseModel() == nullptr)
			return false;
		CKelmXModel* model = GetLevelModel(sceneState);
		if (model == nullptr || !model->IsValid())
			return false;
		// The skin must be in its slots before the textures are pushed below. SetSkin looks at
		// level 0, so if only the drawn level has loaded, the skin goes back to waiting and is
		// tried again next frame.
		if (m_pendingSkin >= 0 && !IsCustomModel())
			SetSkin(m_pendingSkin);
		// A model without animation gets only its textures; the canvas is not animated, yet the
		// call counts as a success.
		if (!model->HasAnimation())
		{
			if (!IsCustomModel())
				UpdateTexturesToModel(model);
			return true;
		}
		if (cur.animIndex == -1)
			return false;
		// The model may be shared, so this character's whole animation state is written on each
		// call, before the canvas animates. A field left out would keep the value of the character
		// handled before.
		model->CurrentAnim = cur;
		model->NextAnim = next;
		model->BlendingAnim = blend;
		model->blendingFactor = blendingFactor;
		model->UpperAnim = upper;
		model->UpperBlendingAnim = upperBlend;
		model->upperBlendingFactor = upperBlendingFactor;
		if (IsCustomModel())
		{
			RefreshEquipment_imp();
			RefreshModel_imp();
			UpdateGeosetsToModel(model);
		}
		else if (HasCustomGeosets())
			UpdateGeosetsToModel(model);
		UpdateTexturesToModel(model);

		// One pose serves all characters, so both angles must be written before every Animate
		// call.
		static CharacterPose s_pose;
		s_pose.headYaw = m_fUpperBodyTurningAngle;
		s_pose.headPitch = m_fUpperBodyUpdownAngle;
		return m_canvas->Animate(sceneState, &s_pose, cur.currentFrame, pAnimInstance);
	}

	void CharModelInstance::Draw(SceneState* sceneState, CParameterBlock* params)
	{
		if (m_canvas)
			m_canvas->Draw(sceneState, params);
	}

	void CharModelInstance::UpdateGeosetsToModel(CKelmXModel* pModel)
	{
		// Switching an option off overwrites the stored geoset choice and does not merely hide it.
		// With m_geosets[0] at 0, ids 1 to 99 are all hidden, as none of them can match.
		if (!m_displayOptions[2])
			m_geosets[0] = 0;
		if (!m_displayOptions[1])
			m_geosets[7] = 0;
		if (pModel == nullptr)
			return;
		if (pModel->showGeosets.size() < pModel->geosets.size())
			pModel->showGeosets.resize(pModel->geosets.size(), true);
		bool changed = false;
		for (size_t i = 0; i < pModel->geosets.size(); ++i)
		{
			const int id = pModel->geosets[i].id;
			bool show = true;
			if (id != 0)
			{
				const int group = id / 100; // the same as flooring id / 100 in single precision for 16-bit ids
				// Id 702 is group 7, variant 2, and shows only when m_geosets[7] is 2. The test on
				// group comes first because m_geosets is read only up to index 15; ids from 1600
				// up are hidden. Id 0 is shown regardless.
				show = group <= 15 && group * 100 + m_geosets[group] == id;
			}
			if (pModel->showGeosets[i] != show)
			{
				pModel->showGeosets[i] = show;
				changed = true;
			}
		}
		// the geometry is rebuilt only when a geoset's visibility changed
		if (changed)
			pModel->SetVertexBufferDirty();
	}

	// Moves each finished texture into its slot exactly once. The slot is set before the composed
	// texture is cleared, so the texture stays referenced throughout.
	void CharModelInstance::InstallComposedTextures()
	{
		if (TextureEntity* body = m_faceSkin.GetComposedBodyTexture())
		{
			m_textures[0] = body;
			m_faceSkin.SetComposedBodyTexture(nullptr);
		}
		if (TextureEntity* face = m_faceSkin.GetComposedFaceTexture())
		{
			m_textures[5] = face;
			m_faceSkin.SetComposedFaceTexture(nullptr);
		}
	}

	// Turns the style numbers of the face into texture names, colours and placement. A style the
	// database does not know takes the default texture of that part, so every component has been
	// set before the face is queued.
	void CharModelInstance::ResolveFaceComponents(CartoonFace& face) const
	{
		CCharacterDB& db = CCharacterDB::GetInstance();
		for (int i = 0; i < CartoonFace::ComponentCount; ++i)
		{
			const FaceComponent& part = face.GetPart(i);
			std::string tex1;
			FaceTextureComponent c;
			if (db.GetCartoonFaceComponent(i, part.GetStyle(), &tex1, nullptr, nullptr))
				c.name = CartoonFace::makeComponentTexture(12 + i, tex1);
			else
				c.name = CCharCustomizeSysSetting::DefaultCartoonFaceTexture[i];
			c.color = Color(part.GetColor());
			int x = 0, y = 0;
			part.GetPosition(&x, &y);
			c.position = Vector2((float)x, (float)y);
			c.scaling = part.GetScaling();
			c.rotation = part.GetRotation();
			face.SetComponent(i, c);
		}
	}

	void CharModelInstance::UpdateTexturesToModel(CKelmXModel* pModel)
	{
		if (pModel == nullptr)
			return;
		// Done first, so that a body or face composed since the last call is already shown in this
		// frame.
		InstallComposedTextures();
		if (IsCustomModel())
		{
			PushTexture(pModel, 1, m_textures[0].get());
			PushTexture(pModel, 2, m_textures[3].get());
			PushTexture(pModel, 3, m_textures[4].get());
			PushTexture(pModel, 6, m_textures[1].get());
			CartoonFace* face = m_faceSkin.GetCartoonFace();
			if (face != nullptr && face->IsModified())
			{
				// Has to come before ResolveFaceComponents, which copies the colour of each part
				// into its component.
				face->GetPart(0).SetColor(m_skinColorMask);
				// the face is composed once per change: from its cache file when one is on disk
				face->SetModified(false);
				face->SetNameStale();
				const std::string name = face->GetCacheFileName();
				if (!CKelmFile::DoesFileExist(name.c_str(), false))
				{
					ResolveFaceComponents(*face);
					// Slot 5 keeps the previous face while the new one waits in the queue;
					// InstallComposedTextures replaces it in a later call.
					AddPendingCartoonFace(this);
				}
				else
					m_textures[5] = LoadTexture(name);
			}
			PushTexture(pModel, 7, m_textures[5].get());
			PushTexture(pModel, 8, m_textures[2].get());
			return;
		}
		// Waiting textures are matched against level 0, even when pModel is another level of
		// detail.
		if (CKelmXModel* loaded = LoadedBaseModel())
			ApplyPendingTextures(*loaded);
		const int count = std::min(pModel->GetTextureCount(), (int)CKelmXModel::MAX_REPLACEABLE_TEXTURES);
		for (int i = 0; i < count; ++i)
		{
			const int id = pModel->specialTextures[i];
			if (id < 0 || id >= CKelmXModel::MAX_REPLACEABLE_TEXTURES)
				continue;
			// With an empty slot the model's own texture is pushed on purpose: the table is
			// shared, and without this it would keep what another character had put there. The id
			// test comes first because it guards the slot index.
			TextureEntity* texture = id <= 6 && m_textures[id] ? m_textures[id].get() : pModel->GetTexture(i);
			PushTexture(pModel, id, texture);
		}
	}

	// ---- composition queues

	void CharModelInstance::AddPendingCartoonFace(CharModelInstance* pCharacter)
	{
		// The queue itself is kept by the face skin. A null character is ignored here, and the Has
		// and Remove calls below answer false for it.
		if (pCharacter)
			pCharacter->m_faceSkin.AddPendingCartoonFace();
	}

	void CharModelInstance::AddPendingBodyTexture(CharModelInstance* pCharacter)
	{
		if (pCharacter)
			pCharacter->m_faceSkin.AddPendingBodyTexture();
	}

	bool CharModelInstance::HasPendingCartoonFace(CharModelInstance* pCharacter) { return pCharacter && pCharacter->m_faceSkin.HasPendingCartoonFace(); }
	bool CharModelInstance::HasPendingBodyTexture(CharModelInstance* pCharacter) { return pCharacter && pCharacter->m_faceSkin.HasPendingBodyTexture(); }
	bool CharModelInstance::RemovePendingCartoonFace(CharModelInstance* pCharacter) { return pCharacter && pCharacter->m_faceSkin.RemovePendingCartoonFace(); }
	bool CharModelInstance::RemovePendingBodyTexture(CharModelInstance* pCharacter) { return pCharacter && pCharacter->m_faceSkin.RemovePendingBodyTexture(); }
}
