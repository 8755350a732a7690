/*
 * Queues the composition of face and body textures and holds the tables and file naming behind it.
 * AddPending puts a character's cell on a pending list and queues a loader and processor pair
 * carrying the current cache file name. The loader looks for a missing component file and, when it
 * is destroyed, starts that download; its completion queues a new pair over the same copied
 * components, so the files arrive one per round. The processor takes the cell off the list,
 * compares its own name with the character's present one, and either composes or starts over. The
 * pending lists and the owner pointers in the cells are shared between threads under one lock,
 * while the descriptions and the tables belong to the main thread.
 */
#include "assets/model/CharFaceSkin.h"

#include "assets/TextureEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/manifest/AssetManifest.h"
#include "util/Logger.h"
#include "util/StringHelper.h"
#include "io/KelmFile.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace KelmEngine
{
	int CCharCustomizeSysSetting::CharTexSize = 256;
	int CCharCustomizeSysSetting::FaceTexSize = 256;

	// Regions 1 to 5 and 6 to 10 fill the left and right halves of a 256 x 256 texture: the
	// heights 64+64+32+32+64 and 64+32+64+64+32 both give 256. Regions 19 and 20 split region 29
	// at y 128. For the face parts the first pair is a centre, so region 14 covers x 126 to 190
	// and y 96 to 160.
	int CCharCustomizeSysSetting::regions[RegionCount][4] = {
		{0, 0, 256, 256}, // 0 base skin
		{0, 0, 128, 64}, // 1 arm upper
		{0, 64, 128, 64}, // 2 arm lower
		{0, 128, 128, 32}, // 3 hands
		{0, 160, 128, 32}, // 4 face layers
		{0, 192, 128, 64}, // 5 face layers
		{128, 0, 128, 64}, // 6 torso upper
		{128, 64, 128, 32}, // 7 torso lower
		{128, 96, 128, 64}, // 8 leg upper
		{128, 160, 128, 64}, // 9 leg lower
		{128, 224, 128, 32}, // 10 feet
		{0, 192, 128, 64}, // 11 wing
		{128, 128, 256, 256}, // 12 face (centre, size)
		{128, 128, 256, 256}, // 13 face decoration
		{158, 128, 64, 64}, // 14 eye
		{161, 108, 64, 64}, // 15 eyebrow
		{128, 169, 64, 64}, // 16 mouth
		{128, 140, 64, 64}, // 17 nose
		{128, 128, 256, 256}, // 18 mark
		{0, 0, 256, 128}, // 19 shirt, upper half
		{0, 128, 256, 128}, // 20 shirt, lower half
		{128, 128, 128, 128}, // 21 pants
		{0, 128, 128, 32}, // 22 hands
		{0, 192, 128, 64}, // 23 feet
		{0, 128, 128, 64}, // 24 glasses
		{0, 0, 128, 128}, // 25 pet head
		{128, 0, 128, 256}, // 26 pet body
		{128, 128, 128, 128}, // 27 pet tail
		{0, 128, 128, 128}, // 28 pet wing
		{0, 0, 256, 256}, // 29 shirt, whole texture
	};

	// Folders end in '/', because makeComponentTexture joins folder and name without adding a
	// separator. The table is longer than the rectangle table: indexes 30 to 41 have a folder
	// entry but no rectangle. Entries can be redirected at run time by SetCharacterRegionPath.
	const char* CCharCustomizeSysSetting::regionPaths[RegionPathCount] = {
		"",
		"character/v3/Item/TextureComponents/ArmUpperTexture/",
		"character/v3/Item/TextureComponents/ArmLowerTexture/",
		"character/v3/Item/TextureComponents/HandTexture/",
		"",
		"",
		"character/v3/Item/TextureComponents/TorsoUpperTexture/",
		"character/v3/Item/TextureComponents/TorsoLowerTexture/",
		"character/v3/Item/TextureComponents/LegUpperTexture/",
		"character/v3/Item/TextureComponents/LegLowerTexture/",
		"character/v3/Item/TextureComponents/FootTexture/",
		"character/v3/Item/TextureComponents/WingTexture/",
		"character/v3/CartoonFace/face/",
		"character/v3/CartoonFace/faceDeco/",
		"character/v3/CartoonFace/eye/",
		"character/v3/CartoonFace/eyebrow/",
		"character/v3/CartoonFace/mouth/",
		"character/v3/CartoonFace/nose/",
		"character/v3/CartoonFace/mark/",
		"character/v3/Item/TextureComponents/OrvelCharShirtTexture/",
		"character/v3/Item/TextureComponents/OrvelCharShirtTexture/",
		"character/v3/Item/TextureComponents/OrvelCharPantTexture/",
		"character/v3/Item/TextureComponents/OrvelCharHandTexture/",
		"character/v3/Item/TextureComponents/OrvelCharFootTexture/",
		"character/v3/Item/TextureComponents/OrvelCharGlassTexture/",
		"character/v3/Item/TextureComponents/OrvelPetHeadTexture/",
		"character/v3/Item/TextureComponents/OrvelPetBodyTexture/",
		"character/v3/Item/TextureComponents/OrvelPetTailTexture/",
		"character/v3/Item/TextureComponents/OrvelPetWingTexture/",
		"character/v6/Item/ShirtTexture/",
		"",
		"character/v3/Item/ObjectComponents/Cape/",
		"character/v3/Item/ObjectComponents/Head/",
		"character/v3/Item/ObjectComponents/Shoulder/",
		"character/v3/Item/ObjectComponents/Weapon/",
		"character/v3/Item/ObjectComponents/Shield/",
		"character/v3/Item/ObjectComponents/Skirt/",
		"character/v3/Item/ObjectComponents/FaceAddon/",
		"character/v3/Item/TextureComponents/OrvelCharWingTexture/",
		"character/v3/Item/ObjectComponents/Back/",
		"character/v3/Item/ObjectComponents/GroundEffect/",
		"character/v3/Item/ObjectComponents/GemBuffEffect/",
	};

	const int CCharCustomizeSysSetting::slotOrder[SlotCount] = {
		0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};
	// A permutation of the plain order that differs only at positions 3 to 13: slot 6 moves up to
	// position 3, ahead of slot 3, and slot 4 drops to position 8, behind slot 13. Each slot
	// number must appear exactly once, or a walk over the positions would skip one slot and apply
	// another twice.
	const int CCharCustomizeSysSetting::slotOrderWithRobe[SlotCount] = {
		0, 1, 2, 6, 3, 5, 7, 13, 4, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30};

	// Indexed like the parts of CartoonFace, so entry i belongs to texture region 12 + i; entry 2,
	// for example, is the eye, region 14.
	const char* const CCharCustomizeSysSetting::DefaultCartoonFaceTexture[7] = {
		"character/v3/CartoonFace/face/face_00.dds",
		"",
		"character/v3/CartoonFace/eye/eye_00.dds",
		"character/v3/CartoonFace/eyebrow/eyebrow_00.dds",
		"character/v3/CartoonFace/mouth/mouth_00.dds",
		"character/v3/CartoonFace/nose/nose_00.dds",
		"",
	};

	namespace
	{
		/** Owns the folders set at run time; regionPaths points into it. */
		std::map<int, std::string>& RuntimeRegionPaths()
		{
			static std::map<int, std::string> s_paths;
			return s_paths;
		}
	}

	CCharCustomizeSysSetting& CCharCustomizeSysSetting::GetSingleton()
	{
		// The object holds no data, since the tables and sizes are static members; the instance
		// only gives callers something to refer to.
		static CCharCustomizeSysSetting s_settings;
		return s_settings;
	}

	const char* CCharCustomizeSysSetting::GetRegionPath(int region)
	{
		return region >= 0 && region < RegionPathCount ? regionPaths[region] : "";
	}

	int CCharCustomizeSysSetting::GetSlotOrder(int position, bool robe)
	{
		if (position < 0 || position >= SlotCount)
			return -1;
		return robe ? slotOrderWithRobe[position] : slotOrder[position];
	}

	void CCharCustomizeSysSetting::SetCharacterRegionPath(int region, const std::string& folder)
	{
		if (region < 0 || region >= RegionPathCount)
		{
			CLogger::GetSingleton().WriteFormated("warning: SetCharacterRegionPath with invalid region %d\n", region);
			return;
		}
		// Map nodes do not move when other regions are added, so pointers already stored in
		// regionPaths stay valid. Assigning a new folder to the same region may reallocate its
		// string, which is why the table pointer is taken again after the assignment.
		std::string& stored = RuntimeRegionPaths()[region];
		stored = folder;
		regionPaths[region] = stored.c_str();
	}

	void CCharCustomizeSysSetting::SetCharTextureSize(int charSize, int faceSize)
	{
		CharTexSize = charSize;
		FaceTexSize = faceSize;
	}

	void CCharCustomizeSysSetting::SetCharRegionCoordinates(int region, int x, int y, int width, int height)
	{
		if (region < 0 || region >= RegionCount)
		{
			CLogger::GetSingleton().WriteFormated("warning: SetCharRegionCoordinates with invalid nRegionIndex %d\n", region);
			return;
		}
		regions[region][0] = x;
		regions[region][1] = y;
		regions[region][2] = width;
		regions[region][3] = height;
	}

	void CCharCustomizeSysSetting::GetCharTextureRegion(int region, float out[4])
	{
		for (int i = 0; i < 4; ++i)
			out[i] = region >= 0 && region < RegionCount ? (float)regions[region][i] : 0.f;
	}

	uint32_t FaceComponent::GetColor() const
	{
		// Unpacks four bits per channel, lowest channel first. The largest result is 15 * 16 + 15
		// = 255, so no channel spills into the next, and the smallest is 15, not 0. For example
		// 0xF80A becomes 0xFF8F0FAF.
		uint32_t argb = 0;
		for (int channel = 0; channel < 4; ++channel)
			argb |= (((color >> (channel * 4)) & 0xFu) * 16 + 15) << (channel * 8);
		return argb;
	}

	void FaceComponent::SetColor(uint32_t argb)
	{
		// Takes the upper half of every byte, so a colour made by GetColor packs back to the same
		// value: 0xFF8F0FAF gives 0xF80A again. The lower four bits of other colours are lost.
		uint16_t packed = 0;
		for (int channel = 0; channel < 4; ++channel)
			packed |= (uint16_t)(((argb >> (channel * 8 + 4)) & 0xFu) << (channel * 4));
		color = packed;
	}

	void FaceComponent::GetPosition(int* px, int* py) const
	{
		if (px)
			*px = x - 127;
		if (py)
			*py = y - 127;
	}

	// Offsets from -127 to 128 survive the round trip through GetPosition. Others wrap: 200 is
	// stored as 327 & 0xFF = 71 and reads back as -56.
	void FaceComponent::SetPosition(const int* px, const int* py)
	{
		if (px)
			x = (uint8_t)((*px + 127) & 0xFF);
		if (py)
			y = (uint8_t)((*py + 127) & 0xFF);
	}

	const std::string& CartoonFace::GetCacheFileName() const
	{
		// An empty name counts as stale, so the first call and the first one after Reset compute
		// it. GetPart hands out a writable reference that this class cannot observe, so whoever
		// changes a part has to call SetNameStale, or the old name is returned.
		if (!m_nameStale && !m_cacheFileName.empty())
			return m_cacheFileName;
		m_nameStale = false;
		std::string key;
		char part[256];
		for (int i = 0; i < ComponentCount; ++i)
		{
			const FaceComponent& c = m_parts[i];
			int x = 0, y = 0;
			c.GetPosition(&x, &y);
			// The values are those the getters return, with scaling and rotation rounded to two
			// decimals. An untouched part 0 contributes "000.000.0000ffffffff". Changing this
			// format changes the file names, so faces composed earlier would no longer be found
			// under theirs.
			std::snprintf(part, sizeof(part), "%d%d%.2f%.2f%d%d%x", i, c.GetStyle(), c.GetScaling(), c.GetRotation(), x, y, c.GetColor());
			key += part;
		}
		m_cacheFileName = "temp/composeface/" + StringHelper::md5(key) + "Face_dxt1.png";
		return m_cacheFileName;
	}

	std::string CartoonFace::makeComponentTexture(int region, const std::string& name)
	{
		if (name.empty())
			return std::string();
		const size_t slash = name.rfind('/');
		const size_t dot = name.rfind('.');
		// A dot counts as an extension only after the last slash: "a.b/eye" still gets ".dds". A
		// bare "eye_03" for region 14 becomes "character/v3/CartoonFace/eye/eye_03.dds", given the
		// built-in folder.
		const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
		std::string file = slash != std::string::npos ? name : CCharCustomizeSysSetting::GetRegionPath(region) + name;
		if (!hasExtension)
			file += ".dds";
		return file;
	}

	void CartoonFace::Reset()
	{
		// Parts and components are kept. The stale flag can be cleared because the empty name
		// alone forces a new computation.
		m_modified = true;
		m_nameStale = false;
		m_cacheFileName.clear();
	}

	const std::string& CharTexture::GetCacheFileName() const
	{
		if (!m_nameStale)
			return m_cacheFileName;
		m_nameStale = false;
		// Sorts the layer list itself, although the method is const, so GetComponents returns
		// painting order afterwards. The sort must be stable: layers with equal numbers would
		// otherwise paint in an unspecified order and could give the same skin different names.
		std::stable_sort(m_components.begin(), m_components.end(),
			[](const CharTextureComponent& a, const CharTextureComponent& b) { return a.layer < b.layer; });
		std::string key;
		char color[16];
		for (const CharTextureComponent& c : m_components)
		{
			key += c.name;
			// White is left out of the key. A white "a.dds" followed by "b.dds" in 0xFF0000FF
			// gives "a.ddsb.ddsff0000ff".
			if ((uint32_t)c.color != 0xFFFFFFFFu)
			{
				std::snprintf(color, sizeof(color), "%x", (unsigned)(uint32_t)c.color);
				key += color;
			}
		}
		m_cacheFileName = "temp/composeskin/" + StringHelper::md5(key) + "Skin.png";
		return m_cacheFileName;
	}

	void CharTexture::Reset()
	{
		// Unlike a face, a skin does not recompute an empty name by itself: with the flag cleared,
		// GetCacheFileName returns the empty name until AddLayer sets the flag again.
		m_components.clear();
		m_cacheFileName.clear();
		m_nameStale = false;
	}

	void CharTexture::AddLayer(const std::string& name, int region, int layer, uint32_t color)
	{
		if (name.empty())
			return;
		CharTextureComponent c;
		c.name = name;
		c.region = region;
		c.layer = layer;
		c.color = Color(color);
		m_components.push_back(std::move(c));
		m_nameStale = true;
	}

	void CartoonFace::GetFaceComponents(std::vector<FaceTextureComponent>& out) const
	{
		out.assign(m_components, m_components + ComponentCount);
	}

	// The cache file name is derived from the parts and not from these components, so storing a
	// component leaves the name as it is.
	bool CartoonFace::SetComponent(int index, const FaceTextureComponent& component)
	{
		if (index < 0 || index >= ComponentCount)
			return false;
		m_components[index] = component;
		return true;
	}

	namespace
	{
		// Not owned: nothing here deletes it, so whoever registered the composer must unregister
		// it before destroying it. It is read without a lock, on the main thread.
		ICharTextureComposer* g_composer = nullptr;

		/** The two process-wide pending lists. Download completions test and
		* queue from worker threads while the main thread removes, so every
		* access goes through the one lock. The lists hold cells, whose owner a
		* dying character clears under the same lock. */
		struct PendingLists
		{
			std::mutex lock;
			std::vector<const CharFaceSkinCell*> lists[2];
		};

		PendingLists& Pending()
		{
			static PendingLists lists;
			return lists;
		}

		std::vector<const CharFaceSkinCell*>& ListOf(PendingLists& p, CharComposeKind kind) { return p.lists[(int)kind]; }

		bool Contains(const std::vector<const CharFaceSkinCell*>& list, const CharFaceSkinCell* cell)
		{
			return std::find(list.begin(), list.end(), cell) != list.end();
		}

		// Removing the first match is enough, because AddPending never enters a cell that is
		// already in the list.
		bool Erase(std::vector<const CharFaceSkinCell*>& list, const CharFaceSkinCell* cell)
		{
			auto it = std::find(list.begin(), list.end(), cell);
			if (it == list.end())
				return false;
			list.erase(it);
			return true;
		}

		void QueuePair(IDataLoader* loader, IDataProcessor* processor)
		{
			CAsyncLoader::GetSingleton().AddWorkItem(loader, processor, nullptr, nullptr, 0);
		}

		IDataProcessor* NewProcessor(CharComposeKind kind, const CharFaceSkinCellPtr& cell, const std::string& cacheName)
		{
			if (kind == CharComposeKind::Face)
				return new CCCSFaceProcessor(cell, cacheName.c_str());
			return new CCCSSkinProcessor(cell, cacheName.c_str());
		}

		/** The completion of a component download, on the worker that finished
		* it. It keeps a copy of the finished request's loader (components and
		* cache file name) and never the character: a character still listed
		* gets a fresh request over that copy. The character's own description
		* is read on the main thread only, where the processor re-queues when it
		* has changed meanwhile. */
		struct SCCSCallBackData
		{
			// Shared and not uniquely owned because std::function requires a copyable target;
			// copies of the callback then refer to one request.
			std::shared_ptr<const CCCSComposeLoader> request;
			CharComposeKind kind;
			CharFaceSkinCellPtr character;
			// CloneLoader is protected, so this struct cannot call it. Destroy, a member of the
			// loader, supplies the call as a function pointer.
			IDataLoader* (*clone)(const CCCSComposeLoader&);

			void operator()(int result, AssetFileEntry*) const
			{
				// After a failed download nothing is queued and the cell stays listed. The pending
				// test only spares needless work, since its answer may be outdated as soon as the
				// lock is released; the processor's TakePending makes the binding decision.
				if (result != 0 || !CharFaceSkin::IsPending(kind, character.get()))
					return;
				QueuePair(clone(*request), NewProcessor(kind, character, request->cacheFileName));
			}
		};
	}

	void SetCharTextureComposer(ICharTextureComposer* composer) { g_composer = composer; }
	ICharTextureComposer* GetCharTextureComposer() { return g_composer; }

	CharFaceSkin::CharFaceSkin() : m_cell(std::make_shared<CharFaceSkinCell>())
	{
		m_cell->owner = this;
	}

	CharFaceSkin::~CharFaceSkin()
	{
		{
			// The lists hold raw cell pointers, so the cell must leave both before m_cell is
			// released with the other members. Clearing the owner under the same lock means
			// TakePending sees either a listed cell with a living owner or no listed cell.
			PendingLists& p = Pending();
			std::lock_guard<std::mutex> guard(p.lock);
			Erase(ListOf(p, CharComposeKind::Face), m_cell.get());
			Erase(ListOf(p, CharComposeKind::Skin), m_cell.get());
			m_cell->owner = nullptr;
		}
	}

	void CharFaceSkin::SetComposedFaceTexture(TextureEntity* texture) { m_composedFace = texture; }
	void CharFaceSkin::SetComposedBodyTexture(TextureEntity* texture) { m_composedBody = texture; }

	// Calling this twice lists the cell once but queues two pairs. The processor that comes first
	// takes the cell, and the other finds it unlisted and does nothing.
	void CharFaceSkin::AddPending(CharComposeKind kind)
	{
		const bool face = kind == CharComposeKind::Face;
		if (face ? m_face == nullptr : m_body == nullptr)
			return;
		{
			// The cell is listed before the pair is queued, since a processor or a download
			// completion that finds it unlisted drops the request. The lock is released before the
			// loader is called.
			PendingLists& p = Pending();
			std::lock_guard<std::mutex> guard(p.lock);
			if (!Contains(ListOf(p, kind), m_cell.get()))
				ListOf(p, kind).push_back(m_cell.get());
		}
		// This has to come before the loaders are made: computing a skin's name also sorts its
		// layers, and the skin loader then copies them in painting order. The reference stays
		// valid because loader and processor take their own copies of the string.
		const std::string& name = face ? m_face->GetCacheFileName() : m_body->GetCacheFileName();
		IDataLoader* loader = face ? static_cast<IDataLoader*>(new CCCSFaceLoader(m_cell, *m_face, name.c_str()))
								   : static_cast<IDataLoader*>(new CCCSSkinLoader(m_cell, *m_body, name.c_str()));
		QueuePair(loader, NewProcessor(kind, m_cell, name));
	}

	void CharFaceSkin::AddPendingCartoonFace() { AddPending(CharComposeKind::Face); }
	void CharFaceSkin::AddPendingBodyTexture() { AddPending(CharComposeKind::Skin); }
	bool CharFaceSkin::HasPendingCartoonFace() const { return IsPending(CharComposeKind::Face, m_cell.get()); }
	bool CharFaceSkin::HasPendingBodyTexture() const { return IsPending(CharComposeKind::Skin, m_cell.get()); }
	bool CharFaceSkin::RemovePendingCartoonFace() { return TakePending(CharComposeKind::Face, m_cell.get()) != nullptr; }
	bool CharFaceSkin::RemovePendingBodyTexture() { return TakePending(CharComposeKind::Skin, m_cell.get()) != nullptr; }

	// The cell is only compared by address and not followed, so its owner plays no part here.
	bool CharFaceSkin::IsPending(CharComposeKind kind, const CharFaceSkinCell* cell)
	{
		PendingLists& p = Pending();
		std::lock_guard<std::mutex> guard(p.lock);
		return cell != nullptr && Contains(ListOf(p, kind), cell);
	}

	CharFaceSkin* CharFaceSkin::TakePending(CharComposeKind kind, const CharFaceSkinCell* cell)
	{
		PendingLists& p = Pending();
		std::lock_guard<std::mutex> guard(p.lock);
		if (cell == nullptr || !Erase(ListOf(p, kind), cell))
			return nullptr;
		// The owner is read while the lock is still held, as the destructor clears it under that
		// lock. The returned pointer is good only for as long as the character cannot be
		// destroyed, which on the main thread is the rest of the current call.
		return cell->owner;
	}

	int CharFaceSkin::GetPendingCount(CharComposeKind kind)
	{
		PendingLists& p = Pending();
		std::lock_guard<std::mutex> guard(p.lock);
		return (int)ListOf(p, kind).size();
	}

	CCCSComposeLoader::CCCSComposeLoader(CharComposeKind kind, CharFaceSkinCellPtr character, const char* cacheName)
		: m_kind(kind), m_character(std::move(character))
	{
		if (cacheName)
			cacheFileName = cacheName;
	}

	CCCSComposeLoader::~CCCSComposeLoader() = default;

	int32_t CCCSComposeLoader::Decompress(void** data, int* size)
	{
		// There is no payload to unpack: a request only establishes whether the files are present,
		// so the outputs are set to null and zero.
		if (data)
			*data = nullptr;
		if (size)
			*size = 0;
		return 0;
	}

	int32_t CCCSComposeLoader::Load()
	{
		pendingFile.reset();
		// An already composed file makes its components unnecessary, so they are not checked or
		// downloaded. An empty name skips this test and goes straight to the components.
		if (!cacheFileName.empty() && CKelmFile::DoesFileExist(cacheFileName.c_str(), false, false))
			return 0;
		CAssetManifest& manifest = CAssetManifest::GetSingleton();
		for (const std::string& file : GetComponentFiles())
		{
			if (file.empty())
				continue;
			AssetFileEntryPtr entry = manifest.GetFile(file);
			// A file the manifest does not know counts as not missing, because no download could
			// be started for it. The search stops at the first absent file: with three absent,
			// requests one to three each fetch one and the fourth returns 0, provided every
			// download succeeds.
			if (entry && !entry->DoesFileExist())
			{
				pendingFile = std::move(entry);
				return ASYNC_E_PENDING;
			}
		}
		return 0;
	}

	int32_t CCCSComposeLoader::Destroy()
	{
		if (!pendingFile)
			return 0;
		// Moving the entry out makes a second Destroy do nothing, and the copy made next does not
		// hold the entry either. The local pointer keeps the entry alive during the call below.
		AssetFileEntryPtr entry = std::move(pendingFile);
		// The callback gets a copy of the request instead of a pointer to this loader, whose use
		// ends here. The copy must be complete before the call below, because the slot runs at
		// once when the file has become ready in the meantime.
		SCCSCallBackData done{std::shared_ptr<const CCCSComposeLoader>(static_cast<CCCSComposeLoader*>(CloneLoader())), m_kind,
			m_character, [](const CCCSComposeLoader& request) { return request.CloneLoader(); }};
		return entry->SyncFile_AsyncSlot(AssetFileEntry::Slot(std::move(done)));
	}

	namespace
	{
		template <class Component>
		std::vector<std::string> FileNamesOf(const std::vector<Component>& components)
		{
			std::vector<std::string> files;
			for (const Component& c : components)
				files.push_back(c.name);
			return files;
		}

		/** A fresh request over the same copied components. */
		template <class Loader>
		IDataLoader* CopyWithoutPendingFile(const Loader& loader)
		{
			// The copy constructor carries over kind, cell, cache file name and components. It
			// needs the concrete loader type, which is why each derived class implements
			// CloneLoader through this template.
			Loader* copy = new Loader(loader);
			copy->pendingFile.reset();
			return copy;
		}
	}

	CCCSFaceLoader::CCCSFaceLoader(CharFaceSkinCellPtr character, const CartoonFace& face, const char* cacheName)
		: CCCSComposeLoader(CharComposeKind::Face, std::move(character), cacheName)
	{
		// Copied on the main thread when the request is made, so that the I/O thread works on its
		// own list and never reads the live face.
		face.GetFaceComponents(components);
	}

	std::vector<std::string> CCCSFaceLoader::GetComponentFiles() const { return FileNamesOf(components); }
	IDataLoader* CCCSFaceLoader::CloneLoader() const { return CopyWithoutPendingFile(*this); }

	CCCSSkinLoader::CCCSSkinLoader(CharFaceSkinCellPtr character, const CharTexture& skin, const char* cacheName)
		: CCCSComposeLoader(CharComposeKind::Skin, std::move(character), cacheName), components(skin.GetComponents())
	{
	}

	std::vector<std::string> CCCSSkinLoader::GetComponentFiles() const { return FileNamesOf(components); }
	IDataLoader* CCCSSkinLoader::CloneLoader() const { return CopyWithoutPendingFile(*this); }

	CCCSComposeProcessor::CCCSComposeProcessor(CharComposeKind kind, CharFaceSkinCellPtr character, const char* cacheName)
		: m_kind(kind), m_character(std::move(character))
	{
		if (cacheName)
			cacheFileName = cacheName;
	}

	int32_t CCCSComposeProcessor::UnLockDeviceObject()
	{
		// Characters die on the main thread, so one taken off the list here stays alive for this call.
		CharFaceSkin* character = CharFaceSkin::TakePending(m_kind, m_character.get());
		// Null means that another pair has already served this request, that it was withdrawn, or
		// that the character is gone.
		if (character == nullptr)
			return 0;
		const bool face = m_kind == CharComposeKind::Face;
		const std::string* current = nullptr;
		if (face && character->GetCartoonFace())
			current = &character->GetCartoonFace()->GetCacheFileName();
		else if (!face && character->GetBodyTexture())
			current = &character->GetBodyTexture()->GetCacheFileName();
		// The name stands for the description, so a different name means the checked files belong
		// to an older one. The cell was just taken off the list, so queueing again lists it afresh
		// under the new name. If the face or skin was removed meanwhile, current is null and
		// AddPending returns without queueing.
		if (current == nullptr || *current != cacheFileName)
		{
			if (face)
				character->AddPendingCartoonFace();
			else
				character->AddPendingBodyTexture();
			return 0;
		}
		TextureEntity* texture = ComposeRenderTarget(character);
		if (face)
			character->SetComposedFaceTexture(texture);
		else
			character->SetComposedBodyTexture(texture);
		return 0;
	}

	// The composer receives the character's live description and not the loader's copy.
	// UnLockDeviceObject has just matched its name with cacheFileName, so the result is filed
	// under the right name; another caller would have to ensure the same.
	TextureEntity* CCCSComposeProcessor::ComposeRenderTarget(CharFaceSkin* character) const
	{
		if (character == nullptr || g_composer == nullptr)
			return nullptr;
		if (m_kind == CharComposeKind::Face)
			return character->GetCartoonFace() ? g_composer->ComposeFace(cacheFileName, *character->GetCartoonFace()) : nullptr;
		return character->GetBodyTexture() ? g_composer->ComposeSkin(cacheFileName, *character->GetBodyTexture()) : nullptr;
	}
}
