/*
 * Finds or creates assets by name and drives their managers through the device passes, unloading
 * and clean-up. Each kind has a slot; GetKindManager resolves it to a registered manager, a
 * built-in one for textures and fonts, or a plain fallback. The Load methods normalise most names,
 * may redirect them through DoAssetSearch, and hand remote ones to a script. Slot registrations
 * and hooks are process-wide statics that outlive the world asset object, while the child list,
 * search map and default textures belong to it. Higher layers should register their kinds before
 * loading, and the orders inside the passes matter.
 */
#include "assets/world/KelmWorldAsset.h"

#include "app/Globals.h"
#include "assets/ImageEntity.h"
#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"
#include "assets/TextureEntityOpenGL.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/manifest/AssetManifest.h"
#include "assets/model/ModelRuntime.h"
#include "core/AttributeClass.h"
#include "io/FileManager.h"
#include "io/KelmFile.h"
#include "io/PathReplaceables.h"
#include "io/SearchResult.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <array>
#include <cstdio>

namespace KelmEngine
{
namespace
{
// Set by the constructor, so the newest instance wins; null before the first one and after that
// one is destroyed.
CKelmWorldAsset* s_worldAssetSingleton = nullptr;

/** The registered managers of the kinds, by slot. */
std::array<IAssetKindManager*, (size_t)AssetKindSlot::Count>& RegisteredKinds()
{
	// A function-local static exists from the first call on, so a layer can register a kind before
	// any world asset is constructed.
	static std::array<IAssetKindManager*, (size_t)AssetKindSlot::Count> s_kinds{};
	return s_kinds;
}

/** A kind nobody registered: plain assets, no device passes. */
struct PlainKindManager
{
	AssetManager<AssetEntity> manager;
	// Declared after the manager because the adapter binds a reference to it.
	CAssetKindManagerOf<AssetManager<AssetEntity>> adapter{manager};
};

// Assets made here before a kind is registered stay in the plain manager: once the slot has a
// registered manager, lookups through GetKindManager no longer reach them.
PlainKindManager& PlainKind(AssetKindSlot slot)
{
	static std::array<PlainKindManager, (size_t)AssetKindSlot::Count> s_plain;
	return s_plain[(size_t)slot];
}

CAssetKindManagerOf<TextureAssetManager>& BuiltInTextureKind()
{
	static CAssetKindManagerOf<TextureAssetManager> s_kind(TextureAssetManager::GetInstance());
	return s_kind;
}

CAssetKindManagerOf<SpriteFontAssetManager>& BuiltInFontKind()
{
	static CAssetKindManagerOf<SpriteFontAssetManager> s_kind(SpriteFontAssetManager::GetInstance());
	return s_kind;
}

/** Names of at least 10 characters ending in "_a" and three digits before a
 * four-character extension; none otherwise. */
int AnimatedFrameCount(const std::string& name)
{
	const size_t n = name.size();
	if (n < 10)
		return 0;
	// Positions count back from the end, so the length of the base name does not matter.
	// "fire_a012.png" has '_' at 9 from the end, 'a' at 8 and the digits at 7 to 5, which gives
	// 12.
	auto digit = [&](size_t fromEnd) { char c = name[n - fromEnd]; return c >= '0' && c <= '9'; };
	if (name[n - 9] != '_' || name[n - 8] != 'a' || !digit(7) || !digit(6) || !digit(5))
		return 0;
	return (name[n - 7] - '0') * 100 + (name[n - 6] - '0') * 10 + (name[n - 5] - '0');
}

bool IsRemoteName(const std::string& name)
{
	// The size test comes first so that name[5] can be read; the colon may stand at index 4
	// ("http:") or 5 ("https:"). The comparison is case-sensitive.
	return (name.compare(0, 4, "http") == 0 && name.size() > 5 && (name[4] == ':' || name[5] == ':')) ||
		   name.compare(0, 4, "ftp:") == 0;
}

void UnloadIfInitialized(AssetEntity* asset)
{
	// Undoes the InitDeviceObjects and RestoreDeviceObjects pair in reverse order, and skips
	// assets that never went through it.
	if (asset->IsInitialized())
	{
		asset->InvalidateDeviceObjects();
		asset->DeleteDeviceObjects();
	}
}

// Shared by UnloadAsset and GarbageCollectAll. Sequences, vertex buffer pools and block materials
// are not listed, so neither method touches them.
const AssetKindSlot kUnloadOrder[] = {AssetKindSlot::Mesh, AssetKindSlot::KelmX, AssetKindSlot::Effect, AssetKindSlot::SpriteFont,
	AssetKindSlot::Database, AssetKindSlot::BufferPicking, AssetKindSlot::Texture};
} // namespace

CKelmWorldAsset::CKelmWorldAsset()
{
	s_worldAssetSingleton = this;
	m_assetSearch = false;
	CreateAttributeModel();
}

CKelmWorldAsset::~CKelmWorldAsset()
{
	// Runs while the singleton pointer is still set, so code called during the clean-up can still
	// reach this object.
	Cleanup();
	for (auto& texture : m_defaultTextures)
		texture = nullptr;
	// An instance constructed later has taken the pointer over and must keep it.
	if (s_worldAssetSingleton == this)
		s_worldAssetSingleton = nullptr;
}

CKelmWorldAsset* CKelmWorldAsset::GetSingleton() { return s_worldAssetSingleton; }

// Null removes the registration, and the slot falls back to its built-in or plain manager. The
// caller keeps ownership: only the pointer is stored.
void CKelmWorldAsset::SetKindManager(AssetKindSlot slot, IAssetKindManager* manager)
{
	if (slot < AssetKindSlot::Count)
		RegisteredKinds()[(size_t)slot] = manager;
	// The child list holds raw pointers obtained from the managers, so it is rebuilt at once;
	// otherwise it would keep pointing into the manager just replaced.
	if (s_worldAssetSingleton)
		s_worldAssetSingleton->CreateAttributeModel();
}

// Yields a manager for every slot below Count, which is why callers use the result without a null
// check. The slot indexes the arrays directly, so Count itself must not be passed.
IAssetKindManager& CKelmWorldAsset::GetKindManager(AssetKindSlot slot)
{
	if (IAssetKindManager* registered = RegisteredKinds()[(size_t)slot])
		return *registered;
	if (slot == AssetKindSlot::Texture)
		return BuiltInTextureKind();
	if (slot == AssetKindSlot::SpriteFont)
		return BuiltInFontKind();
	return PlainKind(slot).adapter;
}

// Goes straight to the built-in singleton, even when another manager is registered for the texture
// slot; LoadTexture therefore creates its entities there. The font getter works the same way.
TextureAssetManager& CKelmWorldAsset::GetTextureManager() { return TextureAssetManager::GetInstance(); }
SpriteFontAssetManager& CKelmWorldAsset::GetFontManager() { return SpriteFontAssetManager::GetInstance(); }

TextureEntity* CKelmWorldAsset::GetTexture(const std::string& key) { return GetTextureManager().GetByKey(key); }
SpriteFontEntity* CKelmWorldAsset::GetFont(const std::string& key) { return GetFontManager().GetByKey(key); }

std::string CKelmWorldAsset::CanonicalName(const std::string& fileName)
{
	std::string out;
	CKelmFile::ToCanonicalFilePath(out, fileName, false);
	// Entities are looked up by name, so both slash styles have to end up as one spelling or a
	// file could get two assets.
	for (char& c : out)
		if (c == '\\')
			c = '/';
	return out;
}

// ---------------------------------------------------------------------------
// loading

void CKelmWorldAsset::CallRemoteAssetScript(const char* function, const std::string& name)
{
	// The name comes from world data: it reaches the script as a string
	// argument (or a quoted string in queued code), never as code.
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	if (runtime == nullptr)
		return;
	QEL::CQELRuntimeState_ptr state = runtime->GetMainRuntimeState();
	if (!state)
		return;
	if (!runtime->IsProcessedByCallingThread(*state))
	{
		// The main state runs on another thread (its own, or the main thread
		// while this is a state on its own thread): the call goes to its queue
		// as code text with the name as a quoted string, and runs there (as
		// here, only when the scripts defined the function).
		std::string code = "local f = KelmAsset and KelmAsset.";
		// The function name goes into the code unquoted, so it must be a plain identifier; the
		// callers here pass literals. For GetRemoteTexture the text reads: local f = KelmAsset and
		// KelmAsset.GetRemoteTexture if type(f) == "function" then f(...) end.
		code += function;
		code += " if type(f) == \"function\" then f(";
		QEL::QELHelper::EncodeStringInQuotation(code, (int)code.size(), name.data(), (int)name.size());
		code += ") end";
		if (runtime->DoStringInState(*state, code.data(), (int)code.size(), true) != 0)
			CLogger::GetSingleton().WriteFormated("warning: the main state's queue is full: KelmAsset.%s is not called\n", function);
		return;
	}
	// From here on the calling thread is the one that processes this state, so its Lua stack may
	// be used directly.
	lua_State* L = state->GetLuaState();
	if (L == nullptr)
		return;
	KELM_LUA_ENTRY(*state, "CallRemoteAssetScript");
	// The height is restored at the end, which drops the global, the field and a possible error
	// message whichever branch was taken.
	const int top = lua_gettop(L);
	lua_getglobal(L, "KelmAsset");
	if (lua_istable(L, -1))
	{
		lua_getfield(L, -1, function);
		if (lua_isfunction(L, -1))
		{
			lua_pushlstring(L, name.data(), name.size());
			// A protected call: an error in the script is logged and loading carries on.
			if (lua_pcall(L, 1, 0, 0) != 0)
				CLogger::GetSingleton().WriteFormated("error: KelmAsset.%s: %s\n", function, lua_tostring(L, -1) ? lua_tostring(L, -1) : "");
		}
	}
	lua_settop(L, top);
}

// Returns the existing entity when the name is known, otherwise sets up a new one as animated,
// Flash, remote or plain. Null for a name that starts with '<' but not with "<html>".
TextureEntity* CKelmWorldAsset::LoadTexture(const std::string& key, const std::string& fileName, int surfaceType)
{
	std::string canonical;
	// The entity is stored under this decoded name, while the tests further down for frames,
	// remote names and extensions look at fileName as it was passed.
	CPathReplaceables::GetSingleton().DecodePath(canonical, CanonicalName(fileName));
	TextureAssetManager& textures = GetTextureManager();
	if (!fileName.empty() && fileName[0] == '<')
	{
		if (fileName.compare(0, 6, "<html>") != 0)
			return nullptr;
		// Only a '#' that comes before any dot, slash or colon splits the name.
		// "<html>page#local.htm" gives the asset "<html>page" and the local name "local.htm";
		// "<html>a/b.htm" meets the slash first and stays whole, as asset "<html>" with local name
		// "a/b.htm".
		const size_t mark = canonical.find_first_of("#./\\:");
		std::string assetName = "<html>";
		std::string localName = canonical.size() > 6 ? canonical.substr(6) : std::string();
		if (mark != std::string::npos && mark > 0 && canonical[mark] == '#')
		{
			assetName = canonical.substr(0, mark);
			localName = canonical.substr(mark + 1);
		}
		// The created flag is ignored on purpose of reuse: an entity that already exists also
		// takes the new local name.
		TextureEntity* html = textures.CreateEntity(key, assetName).first;
		html->SetLocalFileName(localName.c_str());
		html->SetSurfaceType(TextureEntity::HTMLTexture);
		return html;
	}
	auto made = textures.CreateEntity(key, canonical);
	TextureEntity* texture = made.first;
	// A known texture is returned as it stands, so the surfaceType of a repeated call has no
	// effect.
	if (!made.second)
		return texture;
	// Read once at creation; a later change of m_asyncLoading does not reach this texture from
	// here.
	texture->SetAsyncLoad(m_asyncLoading);
	int frames = 0;
	bool remote = false;
	if (fileName.size() >= 10)
	{
		frames = AnimatedFrameCount(fileName);
		remote = IsRemoteName(fileName);
	}
	const size_t n = fileName.size();
	// Checks just the last three characters, in lower case. Flash textures return from this
	// branch, so a remote one is marked and logged but never requested from the script.
	if (n >= 5 && (fileName.compare(n - 3, 3, "swf") == 0 || fileName.compare(n - 3, 3, "flv") == 0))
	{
		texture->SetSurfaceType(TextureEntity::FlashTexture);
		if (remote)
		{
			texture->SetState(AssetEntity::ASSET_STATE_REMOTE);
			CLogger::GetSingleton().WriteFormated("warning: http remote texture %s must be static texture type, but we got type=%d \n",
				fileName.c_str(), (int)TextureEntity::FlashTexture);
		}
		return texture;
	}
	// The frame suffix overrides the requested type for local files: "fire_a012.png" becomes a
	// TextureSequence, while "fire_a000.png" counts 0 frames and keeps surfaceType. Remote names
	// keep surfaceType in either case.
	const int type = frames >= 1 && !remote ? (int)TextureEntity::TextureSequence : surfaceType;
	texture->SetSurfaceType(type);
	if (remote)
	{
		texture->SetState(AssetEntity::ASSET_STATE_REMOTE);
		// Only static textures are requested remotely; another type stays in the remote state with
		// a warning.
		if (type != TextureEntity::StaticTexture)
		{
			CLogger::GetSingleton().WriteFormated("warning: http remote texture %s must be static texture type, but we got type=%d \n",
				fileName.c_str(), type);
			return texture;
		}
		if (const TextureEntity::TextureInfo* info = texture->GetTextureInfo())
		{
			// The info is read through a const pointer, so a changed copy is set back.
			TextureEntity::TextureInfo copy = *info;
			copy.width = -1;
			copy.height = -1;
			texture->SetTextureInfo(copy);
		}
		CallRemoteAssetScript("GetRemoteTexture", canonical);
	}
	return texture;
}

TextureEntity* CKelmWorldAsset::GetDefaultTexture(int number)
{
	// The limit follows the size of the array, so enlarging m_defaultTextures needs no change
	// here.
	if (number < 0 || number >= (int)(sizeof(m_defaultTextures) / sizeof(m_defaultTextures[0])))
		return nullptr;
	TextureEntity* texture = m_defaultTextures[number];
	if (!texture)
	{
		// The key is the number as a character, for example "3" for 3. That holds for 0 to 9; the
		// characters after '9' are not digits.
		texture = LoadTexture(std::string(1, (char)('0' + number)), "Texture/whitedot.png", TextureEntity::StaticTexture);
		if (texture && !texture->IsInitialized())
		{
			// Brought up at once instead of waiting for first use, so the failure test below can
			// already see a missing file.
			texture->InitDeviceObjects();
			texture->RestoreDeviceObjects();
		}
		m_defaultTextures[number] = texture;
	}
	// Flat fills multiply their colour by this texture: without the file (found missing at once
	// or by the loader later) it gets a white pixel, else every fill would come out black.
	if (texture && texture->GetState() == AssetEntity::ASSET_STATE_FAILED_TO_LOAD)
	{
		static const unsigned char white[4] = {255, 255, 255, 255};
		ImageEntity image;
		// The state changes only when both steps succeed. Otherwise it stays failed and the next
		// call for this number tries again.
		if (image.LoadFromRawData(white, sizeof(white), 1, 1, 8, false) && texture->LoadFromImage(&image, PixelFormat::NONE, 0, nullptr))
			texture->SetState(AssetEntity::ASSET_STATE_NORMAL);
	}
	return texture;
}

SpriteFontEntity* CKelmWorldAsset::LoadGDIFont(const std::string& key, const std::string& fontName, unsigned int height, bool bold)
{
	const std::string face = SpriteFontEntity::TranslateFontName(fontName);
	char name[1024];
	// Face, size and weight together form the name, so "Sans;12;bold" and "Sans;12;norm" are
	// separate fonts. Names longer than 1023 characters are cut.
	std::snprintf(name, sizeof(name), "%s;%d;%s", face.c_str(), (int)height, bold ? "bold" : "norm");
	auto made = GetFontManager().CreateEntity(key, name);
	if (made.second)
	{
		made.first->SetFontSize((int)height);
		// The entity keeps the font name as requested, while its asset name holds the translated
		// face.
		made.first->SetFontName(fontName);
		CLogger::GetSingleton().WriteFormated("font %s is created \n", name);
	}
	return made.first;
}

AssetEntity* CKelmWorldAsset::LoadDatabase(const std::string& key, const std::string& fileName)
{
	// the database kind sets a new asset's database file from its name
	return GetDatabaseManager().CreateEntity(key, CanonicalName(fileName), nullptr);
}

AssetEntity* CKelmWorldAsset::LoadMesh(const std::string& key, const std::string& fileName)
{
	std::string name = CanonicalName(fileName);
	// The result is not checked: if nothing is found, the name stays as requested and an entity is
	// still asked for under it. The search has to precede CreateEntity, because the entity is
	// registered under the name it leaves behind.
	if (m_assetSearch)
		DoAssetSearch(name, CKelmFile::GetCurDirectory(3));
	return GetMeshManager().CreateEntity(key, name, nullptr);
}

AssetEntity* CKelmWorldAsset::LoadKelmX(const std::string& key, const std::string& fileName)
{
	std::string name = CanonicalName(fileName);
	if (m_assetSearch)
		DoAssetSearch(name, CKelmFile::GetCurDirectory(12));
	bool created = false;
	AssetEntity* model = GetKelmXManager().CreateEntity(key, name, &created);
	// A model that already exists skips the remote step, so its script request is not repeated.
	// Null comes from a kind that makes no assets by name.
	if (model == nullptr || !created)
		return model;
	if (fileName.size() >= 6 && IsRemoteName(fileName))
	{
		model->SetState(AssetEntity::ASSET_STATE_REMOTE);
		CallRemoteAssetScript("GetRemoteKelmX", name);
	}
	// a registered model kind initialises its new assets from their names
	return model;
}

AssetEntity* CKelmWorldAsset::LoadKelmXByID(int number)
{
	static const char* const kFiles[4] = {"character/particles/white_missile.x", "character/particles/LevelUp.x",
		"character/particles/summonNew.x", "character/particles/ring.x"};
	// The double modulo keeps the index in 0 to 3 for negative numbers too: 5 gives 1, and -1
	// gives -1 + 4 = 3.
	return LoadKelmX("", kFiles[((number % 4) + 4) % 4]);
}

// The name is passed on as given, without CanonicalName, so different spellings are different
// names to the manager.
AssetEntity* CKelmWorldAsset::LoadSequence(const std::string& name) { return GetSequenceManager().CreateEntity("", name, nullptr); }

AssetEntity* CKelmWorldAsset::LoadEffectFile(const std::string& key, const std::string& fileName)
{
	// the effect kind sets a new asset's file name from its name
	return GetEffectManager().CreateEntity(key, CanonicalName(fileName), nullptr);
}

AssetEntity* CKelmWorldAsset::LoadBufferPick(const std::string& name)
{
	// The name serves as both key and file name, unchanged. An existing entity is looked up first,
	// and the manager is asked to create one only when there is none.
	IAssetKindManager& picking = GetBufferPickingManager();
	if (AssetEntity* found = picking.GetEntity(name))
		return found;
	return picking.CreateEntity(name, name, nullptr);
}

// Tries the file itself, then the remembered redirections, then a search for the exact file name,
// and last a looser wildcard search. When a redirection or search succeeds, fileName is
// overwritten with the replacement; on false it is unchanged.
bool CKelmWorldAsset::DoAssetSearch(std::string& fileName, const std::string& searchFolder)
{
	if (CKelmFile::DoesFileExist(fileName.c_str(), true, false))
		return true;
	auto mapped = m_assetMap.find(fileName);
	if (mapped != m_assetMap.end())
	{
		CLogger::GetSingleton().WriteFormated("warning: asset map is used from %s to %s\r\n", fileName.c_str(), mapped->second.c_str());
		fileName = mapped->second;
		return true;
	}
	const std::string extension = CKelmFile::GetFileExtension(fileName);
	std::string pattern = CKelmFile::GetFileName(fileName);
	CFileManager* files = CFileManager::GetInstance();
	CSearchResult* result = files->SearchFiles(searchFolder, pattern, "", 7, 1, 0);
	if (result == nullptr || result->GetNumOfResult() == 0)
	{
		// Cuts the name at its first dot or underscore and lets anything follow: "tree_01.x" is
		// searched again as "tree*.x", which also matches "tree_02.x".
		const size_t cut = pattern.find_first_of("._");
		if (cut != std::string::npos)
			pattern.resize(cut);
		pattern += "*." + extension;
		result = files->SearchFiles(searchFolder, pattern, "", 7, 1, 0);
	}
	if (result == nullptr || result->GetNumOfResult() == 0)
		return false;
	// The first hit is taken even when there are several. The path has to be built before Release,
	// since it is read from the result.
	const std::string found = CanonicalName(result->GetRootPath() + result->GetItem(0));
	result->Release();
	const std::string newName = CKelmFile::GetRelativePath(found, CKelmFile::GetCurDirectory(0));
	CLogger::GetSingleton().WriteFormated("warning: asset map is ADDED from %s to %s\r\n", fileName.c_str(), newName.c_str());
	// Stored under the requested name, so the next request for it is answered from the map without
	// searching the disk.
	m_assetMap[fileName] = newName;
	fileName = newName;
	return true;
}

bool CKelmWorldAsset::IsAssetManifestEnabled() { return CAssetManifest::GetSingleton().IsEnabled(); }
void CKelmWorldAsset::EnableAssetManifest(bool enable) { CAssetManifest::GetSingleton().EnableManifest(enable); }
bool CKelmWorldAsset::IsUseLocalFileFirst() { return CAssetManifest::GetSingleton().IsUseLocalFileFirst(); }
void CKelmWorldAsset::SetUseLocalFileFirst(bool enable) { CAssetManifest::GetSingleton().SetUseLocalFileFirst(enable); }

// ---------------------------------------------------------------------------
// device passes

int CKelmWorldAsset::InitDeviceObjects()
{
	// Fonts are the one kind in this pass; LoadAsset initialises the assets of other kinds one by
	// one. Listeners are signalled after the manager has finished.
	GetKindManager(AssetKindSlot::SpriteFont).InitDeviceObjects();
	InitDeviceObjectsSignal();
	return 0;
}

int CKelmWorldAsset::RestoreDeviceObjects()
{
	GetKindManager(AssetKindSlot::SpriteFont).RestoreDeviceObjects();
	m_dynamicBuffers.RestoreDeviceObjects();
	RestoreDeviceObjectsSignal();
	return 0;
}

int CKelmWorldAsset::InvalidateDeviceObjects()
{
	// KelmX models and the vertex buffer pools get no call in this pass; DeleteDeviceObjects
	// covers them.
	GetKindManager(AssetKindSlot::Texture).InvalidateDeviceObjects();
	GetKindManager(AssetKindSlot::SpriteFont).InvalidateDeviceObjects();
	GetKindManager(AssetKindSlot::Mesh).InvalidateDeviceObjects();
	GetKindManager(AssetKindSlot::Effect).InvalidateDeviceObjects();
	m_dynamicBuffers.InvalidateDeviceObjects();
	InvalidateDeviceObjectsSignal();
	return 0;
}

namespace
{
// Returns a reference to the stored pointer, so one function serves for both reading and setting.
// It is null until a higher layer sets it, and callers test for that.
void (*&SceneStateDeviceObjectsDeleter())()
{
	static void (*s_delete)() = nullptr;
	return s_delete;
}
} // namespace

void CKelmWorldAsset::SetSceneStateDeviceObjectsDeleter(void (*deleteDeviceObjects)())
{
	SceneStateDeviceObjectsDeleter() = deleteDeviceObjects;
}

int CKelmWorldAsset::DeleteDeviceObjects()
{
	for (AssetKindSlot slot : {AssetKindSlot::Texture, AssetKindSlot::SpriteFont, AssetKindSlot::KelmX, AssetKindSlot::Mesh,
			 AssetKindSlot::Effect})
		GetKindManager(slot).DeleteDeviceObjects();
	// the scene state's particle systems let go of the buffers drawn from the pools
	if (SceneStateDeviceObjectsDeleter())
		SceneStateDeviceObjectsDeleter()();
	// Has to stay behind the hook above, which makes the particle systems release their pool
	// buffers first.
	GetKindManager(AssetKindSlot::VertexBufferPool).DeleteDeviceObjects();
	DeleteDeviceObjectsSignal();
	return 0;
}

int CKelmWorldAsset::RendererRecreated()
{
	// Used instead of DeleteDeviceObjects when the context is gone: the old GL names mean nothing
	// in the new context, and deleting them there could hit unrelated new objects.
	for (AssetKindSlot slot : {AssetKindSlot::VertexBufferPool, AssetKindSlot::Effect, AssetKindSlot::SpriteFont, AssetKindSlot::Texture,
			 AssetKindSlot::Mesh, AssetKindSlot::KelmX})
		GetKindManager(slot).RendererRecreated();
	RendererRecreatedSignal();
	return 0;
}

void CKelmWorldAsset::RenderFrameMove(float)
{
	// Every slot is called, registered or not. The built-in and plain adapters inherit the empty
	// default, so only registered managers that override it do work here; FrameRendered behaves
	// the same way.
	for (size_t i = 0; i < (size_t)AssetKindSlot::Count; ++i)
		GetKindManager((AssetKindSlot)i).RenderFrameMove();
}

void CKelmWorldAsset::FrameRendered()
{
	for (size_t i = 0; i < (size_t)AssetKindSlot::Count; ++i)
		GetKindManager((AssetKindSlot)i).FrameRendered();
}

void CKelmWorldAsset::LoadAsset()
{
	for (AssetKindSlot slot : {AssetKindSlot::SpriteFont, AssetKindSlot::Database, AssetKindSlot::Texture, AssetKindSlot::BufferPicking,
			 AssetKindSlot::Mesh, AssetKindSlot::KelmX, AssetKindSlot::Effect})
		GetKindManager(slot).ForEachAsset([](AssetEntity* asset) {
			// Assets already initialised are skipped, so the method can be called again after more
			// assets were created.
			if (!asset->IsInitialized())
			{
				asset->InitDeviceObjects();
				asset->RestoreDeviceObjects();
			}
		});
}

void CKelmWorldAsset::UnloadAsset()
{
	// Only device objects go; the managers keep their entities, so pointers to them stay usable.
	for (AssetKindSlot slot : kUnloadOrder)
		GetKindManager(slot).ForEachAsset(&UnloadIfInitialized);
}

void CKelmWorldAsset::GarbageCollectAll()
{
	for (AssetKindSlot slot : kUnloadOrder)
		GetKindManager(slot).ForEachAsset([](AssetEntity* asset) {
			// Unreferenced assets lose their device objects but remain in their manager. Nothing
			// is erased here, which also keeps the manager's iteration valid during the visit.
			if (asset->GetRefCount() <= 0)
			{
				UnloadIfInitialized(asset);
				asset->ClearUnheldRefCount();
			}
		});
}

bool CKelmWorldAsset::UnloadAssetByKeyName(const std::string& fileName)
{
	const std::string extension = CKelmFile::GetFileExtension(fileName);
	// Extensions are compared in lower case, and names with an extension not handled here return
	// false without a lookup.
	if (extension == "dds" || extension == "png")
	{
		AssetEntity* texture = GetKindManager(AssetKindSlot::Texture).GetEntity(fileName);
		// A texture that failed to load is let through although it is not loaded, so that its
		// failed state can be reset below.
		if (texture == nullptr || (texture->GetState() != AssetEntity::ASSET_STATE_FAILED_TO_LOAD && !texture->IsLoaded()))
			return false;
		UnloadIfInitialized(texture);
		// The slot may be served by a registered manager whose assets are not TextureEntity
		// objects, hence the checked cast.
		if (TextureEntity* replaced = dynamic_cast<TextureEntity*>(texture))
			replaced->ForgetStaticTextureInfo();
		texture->SetLocalFileName("");
		if (texture->GetState() == AssetEntity::ASSET_STATE_FAILED_TO_LOAD)
			texture->SetState(AssetEntity::ASSET_STATE_NORMAL);
		return true;
	}
	if (extension == "x" || extension == "xml")
	{
		// Stops at the first loaded match: if a mesh and a KelmX model share the name, one call
		// unloads just the mesh.
		for (AssetKindSlot slot : {AssetKindSlot::Mesh, AssetKindSlot::KelmX})
		{
			AssetEntity* asset = GetKindManager(slot).GetEntity(fileName);
			if (asset && asset->IsLoaded())
			{
				UnloadIfInitialized(asset);
				asset->SetLocalFileName("");
				return true;
			}
		}
	}
	return false;
}

bool CKelmWorldAsset::RefreshAsset(const char* fileName)
{
	if (fileName == nullptr)
		return false;
	// The first kind that knows the name wins, in the order texture, mesh, KelmX; later kinds are
	// not asked.
	for (AssetKindSlot slot : {AssetKindSlot::Texture, AssetKindSlot::Mesh, AssetKindSlot::KelmX})
	{
		if (AssetEntity* asset = GetKindManager(slot).GetEntity(fileName))
		{
			asset->Refresh(nullptr, false);
			return true;
		}
	}
	return false;
}

namespace
{
void (*&OceanCleanupHook())()
{
	static void (*s_hook)() = nullptr;
	return s_hook;
}
} // namespace

// A plain function pointer lets the ocean layer take part in Cleanup without this code depending
// on it; null switches the hook off.
void CKelmWorldAsset::SetOceanCleanupHook(void (*hook)()) { OceanCleanupHook() = hook; }

namespace
{
void (*&CharacterDBCloser())()
{
	static void (*s_close)() = nullptr;
	return s_close;
}
} // namespace

void CKelmWorldAsset::SetCharacterDBCloser(void (*close)()) { CharacterDBCloser() = close; }

// Releases holders before the things they hold. The destructor runs this again after an explicit
// call, so every step added here must bear a second run.
void CKelmWorldAsset::Cleanup()
{
	// the bone-animation providers hold model assets
	IKelmXModelRuntime::GetInstance().CleanupAllProviders();
	// no loader thread may complete into an asset released below
	if (CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists())
		loader->Stop();
	GetKindManager(AssetKindSlot::KelmX).Cleanup();
	GetKindManager(AssetKindSlot::Mesh).Cleanup();
	// the ocean lets go of its textures before the texture manager releases them
	if (OceanCleanupHook())
		OceanCleanupHook()();
	for (AssetKindSlot slot : {AssetKindSlot::Sequence, AssetKindSlot::Effect, AssetKindSlot::SpriteFont, AssetKindSlot::BufferPicking,
			 AssetKindSlot::Texture, AssetKindSlot::VertexBufferPool})
		GetKindManager(slot).Cleanup();
	// Emptied so that GetDefaultTexture loads afresh instead of returning an entity the texture
	// manager has released.
	for (auto& texture : m_defaultTextures)
		texture = nullptr;
	// the character database lets go of its pooled database before the pool closes
	if (CharacterDBCloser())
		CharacterDBCloser()();
	// CloseAll must precede Cleanup, as the seam requires, and both must follow the closer above.
	GetKindManager(AssetKindSlot::Database).CloseAll();
	GetKindManager(AssetKindSlot::Database).Cleanup();
	// Sent last, when the managers above have already released their assets; listeners must not
	// expect to find them.
	CleanupSignal();
}

// ---------------------------------------------------------------------------
// children and fields

void CKelmWorldAsset::CreateAttributeModel()
{
	// Rebuilt from scratch, because SetKindManager calls this again whenever a slot changes.
	m_children.clear();
	m_children.reserve(16);
	static const struct
	{
		AssetKindSlot slot;
		const char* identifier;
	} kChildren[] = {{AssetKindSlot::Texture, "TextureManager"}, {AssetKindSlot::SpriteFont, "FontManager"},
		{AssetKindSlot::Database, "DatabaseManager"}, {AssetKindSlot::BufferPicking, "BufferPickingManager"},
		{AssetKindSlot::Mesh, "MeshEntityManager"}, {AssetKindSlot::KelmX, "KelmXManager"}, {AssetKindSlot::Sequence, "SequenceManager"},
		{AssetKindSlot::Effect, "EffectManager"}, {AssetKindSlot::VertexBufferPool, "VertexBufferPoolManager"}};
	for (const auto& child : kChildren)
	{
		IAttributeFields* object = GetKindManager(child.slot).GetAttributeObject();
		if (object)
			object->SetIdentifier(child.identifier);
		// A null object is stored as well, so the row numbers stay fixed whichever managers have
		// one: meshes are row 4 in any case.
		m_children.push_back(object);
	}
	// These two follow the nine kinds as rows 9 and 10.
	m_children.push_back(CGlobals::GetFileManager());
	m_children.push_back(&CAssetManifest::GetSingleton());
}

IAttributeFields* CKelmWorldAsset::GetChildAttributeObject(int nRowIndex, int)
{
	// Null can mean a row out of range or a kind without an attribute object.
	if (nRowIndex < 0 || nRowIndex >= (int)m_children.size())
		return nullptr;
	return m_children[(size_t)nRowIndex];
}

IAttributeFields* CKelmWorldAsset::GetChildAttributeObject(const char* sName)
{
	if (sName == nullptr)
		return nullptr;
	// All identifiers are compared before any class name, so an identifier match wins even over an
	// earlier child whose class name fits.
	for (IAttributeFields* child : m_children)
		if (child && child->GetIdentifier() == sName)
			return child;
	for (IAttributeFields* child : m_children)
		if (child && std::string(child->GetAttributeClassName()) == sName)
			return child;
	return nullptr;
}

int CKelmWorldAsset::InstallFields(CAttributeClass* pClass, bool bOverride)
{
	IAttributeFields::InstallFields(pClass, bOverride);
	pClass->AddField("AsyncLoading", FieldType_Bool, SetAsyncLoading_s, IsAsyncLoading_s, nullptr, nullptr, bOverride);
	pClass->AddField("EnableAssetManifest", FieldType_Bool, EnableAssetManifest_s, IsAssetManifestEnabled_s, nullptr, nullptr, bOverride);
	pClass->AddField("UseLocalFileFirst", FieldType_Bool, SetUseLocalFileFirst_s, IsUseLocalFileFirst_s, nullptr, nullptr, bOverride);
	// Has a setter but no getter and carries no value: setting the field triggers the action.
	pClass->AddField("DeleteTempDiskTextures", FieldType_void, DeleteTempDiskTextures_s, nullptr, nullptr, nullptr, bOverride);
	return 0;
}
} // namespace KelmEngine
