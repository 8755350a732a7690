#include "assets/model/CharFaceSkin.h"

#include "assets/TextureEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/manifest/AssetManifest.h"
#include "io/KelmFile.h"

#include <algorithm>
#include <mutex>

namespace KelmEngine
{
	int CCharCustomizeSysSetting::FaceTexSize = 256;
	int CCharCustomizeSysSetting::CharTexSize = 256;

	void CCharCustomizeSysSetting::SetCharTextureSize(int faceSize, int charSize)
	{
		FaceTexSize = faceSize;
		CharTexSize = charSize;
	}

	namespace
	{
		struct CharTextureRegion
		{
			float rect[4] = {0.f, 0.f, 1.f, 1.f};
		};
		std::vector<CharTextureRegion> g_regions;
	}

	bool CCharCustomizeSysSetting::SetCharTextureRegion(int index, float left, float top, float width, float height)
	{
		if (index < 0 || index > 1023)
			return false;
		if ((size_t)index >= g_regions.size())
			g_regions.resize((size_t)index + 1);
		g_regions[index] = CharTextureRegion{{left, top, width, height}};
		return true;
	}

	void CCharCustomizeSysSetting::GetCharTextureRegion(int index, int size, float out[4])
	{
		CharTextureRegion region;
		if (index >= 0 && (size_t)index < g_regions.size())
			region = g_regions[index];
		for (int i = 0; i < 4; ++i)
			out[i] = region.rect[i] * (float)size;
	}

	void CartoonFace::GetFaceComponents(std::vector<FaceTextureComponent>& out) const
	{
		out.assign(m_components, m_components + ComponentCount);
	}

	bool CartoonFace::SetComponent(int index, const FaceTextureComponent& component)
	{
		if (index < 0 || index >= ComponentCount)
			return false;
		m_components[index] = component;
		return true;
	}

	namespace
	{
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
			std::shared_ptr<const CCCSComposeLoader> request;
			CharComposeKind kind;
			CharFaceSkinCellPtr character;
			IDataLoader* (*clone)(const CCCSComposeLoader&);

			void operator()(int result, AssetFileEntry*) const
			{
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
			PendingLists& p = Pending();
			std::lock_guard<std::mutex> guard(p.lock);
			Erase(ListOf(p, CharComposeKind::Face), m_cell.get());
			Erase(ListOf(p, CharComposeKind::Skin), m_cell.get());
			m_cell->owner = nullptr;
		}
	}

	void CharFaceSkin::SetComposedFaceTexture(TextureEntity* texture) { m_composedFace = texture; }
	void CharFaceSkin::SetComposedBodyTexture(TextureEntity* texture) { m_composedBody = texture; }

	void CharFaceSkin::AddPending(CharComposeKind kind)
	{
		const bool face = kind == CharComposeKind::Face;
		if (face ? m_face == nullptr : m_body == nullptr)
			return;
		{
			PendingLists& p = Pending();
			std::lock_guard<std::mutex> guard(p.lock);
			if (!Contains(ListOf(p, kind), m_cell.get()))
				ListOf(p, kind).push_back(m_cell.get());
		}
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
		if (data)
			*data = nullptr;
		if (size)
			*size = 0;
		return 0;
	}

	int32_t CCCSComposeLoader::Load()
	{
		pendingFile.reset();
		if (!cacheFileName.empty() && CKelmFile::DoesFileExist(cacheFileName.c_str(), false, false))
			return 0;
		CAssetManifest& manifest = CAssetManifest::GetSingleton();
		for (const std::string& file : GetComponentFiles())
		{
			if (file.empty())
				continue;
			AssetFileEntryPtr entry = manifest.GetFile(file);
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
		AssetFileEntryPtr entry = std::move(pendingFile);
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
			Loader* copy = new Loader(loader);
			copy->pendingFile.reset();
			return copy;
		}
	}

	CCCSFaceLoader::CCCSFaceLoader(CharFaceSkinCellPtr character, const CartoonFace& face, const char* cacheName)
		: CCCSComposeLoader(CharComposeKind::Face, std::move(character), cacheName)
	{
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
		if (character == nullptr)
			return 0;
		const bool face = m_kind == CharComposeKind::Face;
		const std::string* current = nullptr;
		if (face && character->GetCartoonFace())
			current = &character->GetCartoonFace()->GetCacheFileName();
		else if (!face && character->GetBodyTexture())
			current = &character->GetBodyTexture()->GetCacheFileName();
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

	TextureEntity* CCCSComposeProcessor::ComposeRenderTarget(CharFaceSkin* character) const
	{
		if (character == nullptr || g_composer == nullptr)
			return nullptr;
		if (m_kind == CharComposeKind::Face)
			return character->GetCartoonFace() ? g_composer->ComposeFace(cacheFileName, *character->GetCartoonFace()) : nullptr;
		return character->GetBodyTexture() ? g_composer->ComposeSkin(cacheFileName, *character->GetBodyTexture()) : nullptr;
	}
}
