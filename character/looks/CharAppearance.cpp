// The appearance rebuild of a customisable character: geosets, body texture
// layers, hair, cape, wing and skin-extra textures from the body parameters and
// the items in the character slots, and the item models on the canvas.
#include "assets/TextureEntity.h"
#include "assets/model/KelmXEntity.h"
#include "assets/model/ModelCanvas.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/CharModelInstance.h"
#include "character/looks/CharacterDB.h"
#include "io/KelmFile.h"

#include <cctype>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// Gives null when no asset singleton exists, so the texture slots filled from it may hold
		// null afterwards.
		TextureEntity* LoadLookTexture(const std::string& fileName)
		{
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			return assets ? assets->LoadTexture("", fileName, 1) : nullptr;
		}

		// A dot at any position counts as an extension. MakeItemFile cuts the folders off first,
		// so a dot in a folder name cannot pass for one.
		bool NameHasExtension(const std::string& name)
		{
			const size_t dot = name.rfind('.');
			return dot != std::string::npos;
		}

		/** The item file rule: paths stay (with the extension added when missing); bare
		* names go under the region's folder, with a gender or unisex suffix when the
		* plain file does not exist. */
		std::string MakeItemFile(int region, const std::string& name, const char* extension, int gender)
		{
			// An empty name must stay empty and not turn into a bare folder path: AttachItemModel
			// takes an empty path to mean there is nothing to attach.
			if (name.empty())
				return std::string();
			if (name.find('/') != std::string::npos)
				return NameHasExtension(name.substr(name.rfind('/') + 1)) ? name : name + extension;
			const std::string base = CCharCustomizeSysSetting::GetRegionPath(region) + name;
			if (NameHasExtension(name))
				return base;
			const size_t n = name.size();
			// Names of four characters or fewer, and names already ending in _F, _M or _U in
			// either case, get the extension without a file check, so no second suffix is
			// appended.
			if (n <= 4 || (name[n - 2] == '_' && std::strchr("FMUfmu", name[n - 1]) != nullptr))
				return base + extension;
			if (CKelmFile::DoesFileExist((base + extension).c_str(), true))
				return base + extension;
			const std::string gendered = base + (gender == 1 ? "_F" : "_M") + extension;
			if (CKelmFile::DoesFileExist(gendered.c_str(), true))
				return gendered;
			// The unisex name is the last resort and is returned without a check, so the result
			// may name a file that does not exist. For "Robe_01" with gender 1 the tries are
			// Robe_01, Robe_01_F, then Robe_01_U, each with the extension.
			return base + "_U" + extension;
		}

		/** Where a model slot's item hangs: attachment point and folder. */
		struct ItemPlace
		{
			int point;
			int folder;
		};

		// The item type matters for slots 10 and 11 only, where type 14 moves the item to point 0
		// and folder 35. False means the slot has no model, and place is then left unset.
		bool PlaceOf(int slot, int itemType, ItemPlace& place)
		{
			switch (slot)
			{
			case 0:
				place = {11, 32};
				return true;
			case 2:
				place = {6, 33};
				return true;
			case 10:
				place = itemType == 14 ? ItemPlace{0, 35} : ItemPlace{1, 34};
				return true;
			case 11:
				place = itemType == 14 ? ItemPlace{0, 35} : ItemPlace{2, 34};
				return true;
			case 14:
				place = {12, 37};
				return true;
			case 26:
				place = {15, 39};
				return true;
			case 27:
				place = {4, 40};
				return true;
			case 29:
			case 30:
				place = {4, 41};
				return true;
			default:
				return false;
			}
		}
	}

	std::string CharModelInstance::makeItemTexture(int nRegion, const std::string& name) const { return MakeItemFile(nRegion, name, ".dds", m_gender); }

	std::string CharModelInstance::makeItemModel(int nRegion, const std::string& name) const { return MakeItemFile(nRegion, name, ".x", m_gender); }

	bool CharModelInstance::CanItemInSlot(int nItemType, int nSlot)
	{
		if (nSlot < 0 || nSlot > 30)
			return false;
		// Type 0 is accepted in every slot from 0 to 30, ahead of the per-slot rules.
		if (nItemType == 0)
			return true;
		switch (nSlot)
		{
		case 0:
			return nItemType == 1;
		case 1:
			return nItemType == 2;
		case 2:
			return nItemType == 3;
		case 3:
			return nItemType == 8;
		case 4:
			return nItemType == 6;
		case 5:
			return nItemType == 4;
		case 6:
			return nItemType == 7;
		case 7:
			return nItemType == 5 || nItemType == 20;
		case 8:
			return nItemType == 9;
		case 9:
			return nItemType == 10;
		case 10:
			return nItemType == 13 || nItemType == 17 || nItemType == 21 || nItemType == 22 || nItemType == 24 || nItemType == 25;
		case 11:
			return nItemType == 13 || nItemType == 14 || nItemType == 15 || nItemType == 17 || nItemType == 21 || nItemType == 22;
		case 12:
			return nItemType == 16;
		case 13:
			return nItemType == 19;
		case 14:
			return nItemType == 26;
		case 26:
			return nItemType == 38;
		case 27:
			return nItemType == 39;
		case 28:
			return nItemType == 40;
		case 29:
		case 30:
			return nItemType == 41;
		default: // 15 to 25
			// Slots 15 to 25 pair with types 27 to 37 in order, so slot 16 takes type 28 and slot
			// 21 takes type 33.
			return nItemType == nSlot + 12;
		}
	}

	bool CharModelInstance::slotHasModel(int nSlot)
	{
		ItemPlace place;
		// Only the yes or no is used here. Type 0 is enough for that, since the type changes where
		// an item hangs but not whether the slot has a place.
		return PlaceOf(nSlot, 0, place);
	}

	// Rebuilds everything from the defaults in a fixed order: body parameters first, then the worn
	// items, which overwrite geosets and add their layers, and last the body texture and face,
	// which depend on both results. Nothing happens unless the model was marked modified.
	void CharModelInstance::RefreshModel_imp()
	{
		if (!m_modelModified || !IsCustomModel())
			return;
		m_modelModified = false;
		CCharacterDB& db = CCharacterDB::GetInstance();

		// Starting values matter later: group 13 must be 1 for an item to be able to change it,
		// and groups 1, 2, 10, 14 and 15 stay 0 unless something below sets them.
		for (int g = 0; g < 16; ++g)
			m_geosets[g] = (g == 0 || (g >= 3 && g <= 9) || (g >= 11 && g <= 13)) ? 1 : 0;

		if (m_faceSkin.GetBodyTexture() == nullptr)
			m_faceSkin.SetBodyTexture(std::make_unique<CharTexture>());
		CharTexture& body = *m_faceSkin.GetBodyTexture();
		body.Reset();

		std::string tex1, tex2, tex3;
		// The names are cleared before each query, so a text the database leaves unwritten cannot
		// carry over from the previous query.
		auto skins = [&](int type, int section, int color) {
			tex1.clear();
			tex2.clear();
			tex3.clear();
			return db.GetCharacterSkins(m_race, m_gender, type, section, color, tex1, tex2, tex3);
		};
		if (skins(0, 0, m_skinColor))
		{
			body.AddLayer(tex1, 0, 0, m_skinColorMask);
			m_textures[2] = tex2.empty() ? nullptr : LoadLookTexture(tex2);
		}
		// These two layers appear only where nothing is worn: region 8 needs slot 6 empty, and
		// region 6 needs both slot 7 and slot 5 empty.
		if (m_displayOptions[0] && skins(4, 0, m_skinColor))
		{
			if (m_slots[6] == 0)
				body.AddLayer(tex1, 8, 1);
			if (m_slots[7] == 0 && m_slots[5] == 0)
				body.AddLayer(tex2, 6, 1);
		}
		if (skins(1, m_faceType, m_skinColor))
		{
			body.AddLayer(tex1, 5, 1);
			body.AddLayer(tex2, 4, 1);
		}
		if (skins(2, m_facialHairStyle, m_skinColor))
		{
			body.AddLayer(tex1, 5, 2);
			body.AddLayer(tex2, 4, 2);
		}
		if (skins(3, m_hairStyle, m_hairColor))
		{
			m_textures[1] = tex1.empty() ? nullptr : LoadLookTexture(tex1);
			body.AddLayer(tex2, 5, 3);
			body.AddLayer(tex3, 4, 3);
		}

		int g1 = m_geosets[1], g2 = m_geosets[2], g3 = m_geosets[3];
		// Group 3 is stored one higher than the table's value, so a table value of 1 gives 2,
		// which is what switches the cartoon face on at the end. Without a table row, groups 1 and
		// 2 go to 0 and group 3 keeps its default of 1.
		if (db.GetFacialHairGeosets(m_race, m_gender, m_facialHairStyle, g1, g2, g3))
		{
			m_geosets[1] = g1;
			m_geosets[2] = g2;
			m_geosets[3] = g3 + 1;
		}
		else
			m_geosets[1] = m_geosets[2] = 0;

		int g0 = 0;
		// A hair geoset of 0 turns display option 2 off. A style without a row falls back to
		// geoset 2 with the option on.
		if (db.GetHairGeosets(m_race, m_gender, m_hairStyle, g0))
		{
			m_geosets[0] = g0;
			m_displayOptions[2] = g0 != 0;
		}
		else
		{
			m_geosets[0] = 2;
			m_displayOptions[2] = true;
		}

		m_robeMode = false;
		for (int i = 0; i < CCharCustomizeSysSetting::SlotCount; ++i)
		{
			// The order is asked for again on each pass because an item handled earlier in the
			// loop can switch robe mode on, which changes the order for the remaining passes. Item
			// layers are numbered from 10 up, clear of the 0 to 3 used by the body itself.
			const int slot = CCharCustomizeSysSetting::GetSlotOrder(i, m_robeMode);
			if (slot >= 0 && m_slots[slot] != 0)
				UpdateBaseModelByEquipment(slot, m_slots[slot], i + 10, body);
		}

		// the body texture: one untinted layer is used as it is, more are composed
		const std::vector<CharTextureComponent>& layers = body.GetComponents();
		// A single layer counts as untinted only when its colour is 0xFFFFFFFF. An empty layer
		// list also takes the composing branch, which queues this instance and does not assign
		// texture 0 here.
		if (layers.size() == 1 && (uint32_t)layers[0].color == 0xFFFFFFFFu)
			m_textures[0] = LoadLookTexture(layers[0].name);
		else
		{
			body.GetCacheFileName();
			AddPendingBodyTexture(this);
		}

		// The face is created on demand when group 3 is 2 or more, but marked for redrawing only
		// while texture 5 is empty. Otherwise an existing face has its mark cleared and none is
		// created.
		if (m_geosets[3] >= 2)
		{
			CartoonFace* face = GetCartoonFace(true);
			if (!m_textures[5])
				face->SetModified(true);
		}
		else if (CartoonFace* face = m_faceSkin.GetCartoonFace())
			face->SetModified(false);
	}

	// Applies one worn item to the geosets and to the body layers. The result depends on the items
	// applied before it, through group 13, robe mode and the slot permissions, so calls must
	// follow the slot order.
	void CharModelInstance::UpdateBaseModelByEquipment(int nSlot, int nItemID, int nLayer, CharTexture& body)
	{
		if (!IsCustomModel())
			return;
		if (nSlot == 6 && m_geosets[13] == 2)
			return;
		// The permissions are written below by items of type 28 or 40, so such an item has to be
		// applied before slots 17 to 20 for its choice to count.
		if (nSlot >= 17 && nSlot <= 20 && !m_slotAllowed[nSlot - 17])
			return;
		CCharacterDB& db = CCharacterDB::GetInstance();
		int type = -1, display = -1;
		// A failed lookup leaves type at -1, which matches no rule below, and display at -1, which
		// keeps all numbers at 0 and all names empty.
		if (!db.GetModelIDfromItemID(nItemID, type, display))
			type = display = -1;
		int ints[8] = {};
		std::string names[10];
		if (display >= 0)
			db.GetModelDisplayInfo(display, ints, names);
		const int geosetA = ints[0], geosetB = ints[1], geosetC = ints[2], geosetD = ints[3], geosetE = ints[4], flags = ints[5],
				  visID1 = ints[6], visID2 = ints[7];
		const std::string& skin = names[0];
		const std::string& skin2 = names[1];

		switch (type)
		{
		case 4:
		case 5:
		case 20:
			m_geosets[8] = geosetA + 1;
			break;
		case 7:
			m_geosets[9] = geosetB + 1;
			break;
		case 8:
			m_geosets[5] = geosetA + 1;
			break;
		case 10:
			m_geosets[4] = geosetA + 1;
			break;
		case 16:
			m_geosets[15] = geosetA + 1;
			if (!skin.empty())
				m_textures[3] = LoadLookTexture(makeItemTexture(31, skin));
			break;
		default:
			break;
		}

		// a robe hides the legs, the chest's lower part and the boots, and changes the slot order
		if (m_geosets[13] == 1)
			m_geosets[13] = geosetC + 1;
		// Group 13 reaches 2 when geosetC is 1, and after that it no longer changes during the
		// rebuild. The test runs for each later item too, so a type 8 item that has just set group
		// 5 in the switch above has it zeroed again.
		if (m_geosets[13] == 2)
		{
			m_geosets[5] = m_geosets[9] = m_geosets[12] = 0;
			m_robeMode = true;
		}

		if (type == 33)
		{
			m_geosets[10] = geosetA + 1;
			if (!skin.empty())
				m_textures[4] = LoadLookTexture(makeItemTexture(38, skin));
		}

		struct RegionItem
		{
			int type, group;
			bool useB;
			int region;
		};
		// Each row gives an item type, the geoset group it sets, whether geosetB replaces geosetA
		// as the source, and the texture region for its skin. A type 29 item with geosetB 2 sets
		// group 9 to 3 and puts its skin in region 21.
		static const RegionItem kRegionItems[] = {
			{28, 8, false, 19}, {29, 9, true, 21}, {30, 4, false, 22}, {31, 5, false, 23}, {32, 2, false, 24},
			{34, 8, false, 25}, {35, 9, true, 26}, {36, 5, false, 27}, {37, 4, false, 28}, {40, 8, false, 29},
		};
		for (const RegionItem& r : kRegionItems)
		{
			if (r.type != type)
				continue;
			m_geosets[r.group] = (r.useB ? geosetB : geosetA) + 1;
			body.AddLayer(makeItemTexture(r.region, skin), r.region, nLayer);
			// Type 28 covers two regions: the first skin goes to 19 through the table and the
			// second to 20.
			if (type == 28)
				body.AddLayer(makeItemTexture(20, skin2), 20, nLayer);
		}

		if (type == 28 || type == 40)
		{
			if (flags == 1)
			{
				// slots 20, 17, 18, 19 from GeosetD, GeosetE, GeosetVisID1, GeosetVisID2 (no +1)
				const struct
				{
					int value, group, slot;
				} rules[] = {{geosetD, 2, 20}, {geosetE, 9, 17}, {visID1, 4, 18}, {visID2, 5, 19}};
				// A negative value leaves the slot open to its own item. Any other value fixes the
				// geoset and shuts the slot: geosetE of 3 sets group 9 to 3 and makes slot 17 be
				// skipped.
				for (const auto& rule : rules)
				{
					if (rule.value < 0)
						m_slotAllowed[rule.slot - 17] = true;
					else
					{
						m_geosets[rule.group] = rule.value;
						m_slotAllowed[rule.slot - 17] = false;
					}
				}
			}
			else
				std::fill(std::begin(m_slotAllowed), std::end(m_slotAllowed), true);
		}

		// Pairs of name index and texture region. Names 0 and 1 are left out because they are the
		// skins handled above.
		const int regionOfName[8][2] = {{2, 1}, {3, 2}, {5, 6}, {6, 7}, {7, 8}, {8, 9}, {4, 3}, {9, 10}};
		for (const auto& entry : regionOfName)
			body.AddLayer(makeItemTexture(entry[1], names[entry[0]]), entry[1], nLayer);

		if (type == 27)
			body.AddLayer(makeItemTexture(11, skin), 11, nLayer);
	}

	void CharModelInstance::RefreshEquipment_imp()
	{
		if (!m_equipmentModified || !IsCustomModel())
			return;
		m_equipmentModified = false;
		// These are exactly the slots PlaceOf accepts, so a slot added there must be added here as
		// well to be refreshed.
		for (int slot : {0, 2, 10, 11, 14, 26, 27, 29, 30})
			RefreshItem(slot);
	}

	// False means no model was hung. A skin that is missing or fails to load does not count as
	// failure, since the model is already attached by then.
	bool CharModelInstance::AttachItemModel(int nSlot, int nAttachmentID, int nFolder, const std::string& model, const std::string& skin)
	{
		const std::string path = makeItemModel(nFolder, model);
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		if (path.empty() || assets == nullptr)
			return false;
		const bool mesh = IsStaticMeshAsset(path);
		// The file kind decides both the loader and the addAttachment overload, and the cast below
		// relies on the same flag.
		AssetEntity* asset = mesh ? assets->LoadMesh("", path) : assets->LoadKelmX("", path);
		if (asset == nullptr || !asset->IsValid())
			return false;
		CanvasAttachment* attachment = mesh ? GetCanvas()->addAttachment(asset, nAttachmentID, nSlot, 1.f)
											: GetCanvas()->addAttachment(static_cast<KelmXEntity*>(asset), nAttachmentID, nSlot, 1.f);
		if (attachment == nullptr)
			return false;
		const std::string skinPath = makeItemModel(nFolder, skin);
		if (!skinPath.empty())
			attachment->SetReplaceableTexture(LoadLookTexture(skinPath), 2);
		return true;
	}

	void CharModelInstance::RefreshItem(int nSlot)
	{
		if (!IsCustomModel())
			return;
		// The old model goes first, so it disappears even when the slot is now empty or the new
		// item cannot be shown.
		GetCanvas()->deleteSlot(nSlot);
		if (nSlot < 0 || nSlot > 30)
			return;
		const int item = m_slots[nSlot];
		if (item == 0)
		{
			// Taking off the slot 0 item restores the two display options that a type 1 item may
			// have switched off below.
			if (nSlot == 0)
				m_displayOptions[1] = m_displayOptions[2] = true;
			return;
		}
		if (!slotHasModel(nSlot))
			return;
		CCharacterDB& db = CCharacterDB::GetInstance();
		int type = -1, display = -1;
		if (!db.GetModelIDfromItemID(item, type, display))
			type = display = -1;
		std::string names[4];
		int ints[3] = {-1, -1, -1};
		if (display >= 0)
			db.GetModelInfoFromModelID(display, names, ints);
		if (type == 1)
		{
			// With 250 option 2 goes off and option 1 stays on; with 1 only option 1 goes off. The
			// default of -1, used when there is no display row, leaves option 1 on.
			if (ints[1] >= 246)
				m_displayOptions[2] = false;
			m_displayOptions[1] = ints[1] != 1;
		}
		ItemPlace place;
		if (!PlaceOf(nSlot, type, place))
			return;
		const bool first = AttachItemModel(nSlot, place.point, place.folder, names[0], names[2]);
		// Slot 2 carries a pair: the first model and skin hang at point 6, the second at point 5.
		const bool second = nSlot == 2 && AttachItemModel(nSlot, 5, place.folder, names[1], names[3]);
		// One attached model is enough to keep the item. If none could be attached, the item
		// number is dropped and the slot counts as empty from then on.
		if (!first && !second)
			m_slots[nSlot] = 0;
	}
}
