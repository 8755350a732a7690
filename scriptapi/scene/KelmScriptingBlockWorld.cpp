/*
 * Gives Lua scripts and plain C callers access to block worlds: blocks, templates, selection,
 * picking and visible ranges. Scripts get a handle from GetWorld and pass it back to the
 * KelmBlockWorld functions, which test its world for null before using it; several of them forward
 * to a variant ending in On or an underscore that takes the world pointer itself. The C functions
 * receive a bare address instead, which FindLiveBlockWorld turns into a live world or null before
 * the same methods run. Template registration reads a Lua table into a TemplateDescription first
 * and then applies it to the template. Model information is cached per scripting state, in that
 * state's registry.
 */
#include "scriptapi/scene/KelmScriptingBlockWorld.h"
#include "KelmScriptBindings/luabind/c_exports.hpp"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include "KelmScriptBindings/KelmAttributeObject.h"
#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "blockworld/blocks/BlockModel.h"
#include "blockworld/core/BlockCommon.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/BlockWorldManager.h"
#include "blockworld/render/BlockWorldClient.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "math/ShapeRay.h"
#include "scene/graph/SceneObject.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using KelmEngine::BlockModel;
using KelmEngine::BlockTemplate;
using KelmEngine::BlockWorldClient;
using KelmEngine::CBlockWorld;
using KelmEngine::CBlockWorldManager;

namespace KelmScripting
{
namespace
{
/** The value of key when it has the Lua type wanted, else an invalid object. */
luabind::object Field(const luabind::object& table, const char* key, int type)
{
	// The lookup goes through the ordinary index operation, so a metatable on the description can
	// supply defaults.
	luabind::object value = table[key];
	// The type must match exactly, with none of Lua's usual conversions: a field holding the
	// string "5" is not a number here, and NumberField then gives its fallback.
	return value.type() == type ? value : luabind::object();
}

double NumberField(const luabind::object& table, const char* key, double fallback)
{
	luabind::object v = Field(table, key, LUA_TNUMBER);
	return v.is_valid() ? luabind::object_cast<double>(v) : fallback;
}

bool BoolField(const luabind::object& table, const char* key, bool fallback)
{
	luabind::object v = Field(table, key, LUA_TBOOLEAN);
	return v.is_valid() ? luabind::object_cast<bool>(v) : fallback;
}

std::string StringField(const luabind::object& table, const char* key)
{
	// A missing field, one of another type and an empty string all come back as the empty string,
	// which the callers read as not given.
	luabind::object v = Field(table, key, LUA_TSTRING);
	return v.is_valid() ? luabind::object_cast<std::string>(v) : std::string();
}

/** A template description: the defaults, then what a number or a table gives. */
struct TemplateDescription
{
	// Chooses between the two paths of RegisterBlockTemplate_: change a template that exists, or
	// register one.
	bool updating = false;
	// When updating, 0 means that the flags stay as they are; when registering, 0 is passed on as
	// the value.
	uint32_t attFlag = 0;
	uint16_t category = 0;
	uint16_t associatedId = 0;
	bool providePower = false;
	// Here -1 stands for not given. An update also accepts 0, so it can set the light back to 0,
	// while a registration applies only values above 0.
	int torchLight = -1;
	// The default of 1 is also the limit: ApplySurface passes on only values below it.
	float speedReduction = 1.0f;
	int opacity = -1;
	int tile = -1;
	bool visible = true;
	// Both colours use 0 for not given, so a colour string that converts to 0 has no effect
	// either.
	uint32_t mapColor = 0;
	uint32_t underWaterColor = 0;
	std::string modelName, normalMap;
	// Indexed by the order of the description's keys, not by texture slot; ApplyLooks maps one to
	// the other.
	std::string textures[4];
	bool customModels = false;
	// Stays an invalid object unless "models" is a table, so it has to be tested with is_valid
	// before use.
	luabind::object models;

	explicit TemplateDescription(const luabind::object& d)
	{
		// A bare number is shorthand for a description with flags alone; the other fields keep
		// their defaults, so this is a registration and not an update.
		if (d.type() == LUA_TNUMBER)
			attFlag = luabind::detail::number_cast<uint32_t>(luabind::object_cast<double>(d));
		// Anything that is neither number nor table leaves the defaults in place and raises no
		// error.
		if (d.type() != LUA_TTABLE)
			return;
		updating = BoolField(d, "IsUpdating", false);
		attFlag = luabind::detail::number_cast<uint32_t>(NumberField(d, "attFlag", 0));
		category = luabind::detail::number_cast<uint16_t>(NumberField(d, "categoryID", 0));
		modelName = StringField(d, "modelName");
		normalMap = StringField(d, "normalMap");
		textures[0] = StringField(d, "texture");
		textures[1] = StringField(d, "texture2");
		textures[2] = StringField(d, "texture3");
		textures[3] = StringField(d, "texture4");
		associatedId = luabind::detail::number_cast<uint16_t>(NumberField(d, "associated_blockid", 0));
		providePower = BoolField(d, "ProvidePower", false);
		torchLight = luabind::detail::number_cast<int>(NumberField(d, "torchLightValue", -1));
		speedReduction = static_cast<float>(NumberField(d, "speedReduction", 1.0));
		opacity = luabind::detail::number_cast<int>(NumberField(d, "opacity", -1));
		const std::string map = StringField(d, "mapcolor");
		// The conversion is skipped for an empty string so that the colour stays 0, the mark for
		// not given.
		if (!map.empty())
			mapColor = KelmEngine::Color::FromString(map.c_str());
		const std::string water = StringField(d, "under_water_color");
		if (!water.empty())
			underWaterColor = KelmEngine::Color::FromString(water.c_str());
		tile = luabind::detail::number_cast<int>(NumberField(d, "tile", -1));
		visible = BoolField(d, "isVisible", true);
		customModels = BoolField(d, "customBlockModel", false);
		models = Field(d, "models", LUA_TTABLE);
	}

	/** model name, normal map and the textures (slots 0, 2, 3, 4), the ones given */
	void ApplyLooks(BlockTemplate& t) const
	{
		if (!modelName.empty())
			t.LoadModel(modelName);
		if (!normalMap.empty())
			t.SetNormalMap(normalMap);
		// Slot 1 is left out: "texture" goes to slot 0, "texture2" to slot 2, "texture3" to slot 3
		// and "texture4" to slot 4.
		static const int s_slots[4] = {0, 2, 3, 4};
		for (int i = 0; i < 4; ++i)
			if (!textures[i].empty())
				t.SetTexture0(textures[i], s_slots[i]);
	}

	/** speed reduction, opacity, colours and tile, the ones given */
	void ApplySurface(BlockTemplate& t) const
	{
		// The tests match the defaults of the fields, so an update that names only a few keys
		// leaves the template's other surface values alone. Opacity must be above 0, so an
		// explicit 0 counts as not given, whereas a tile of 0 is applied.
		if (speedReduction < 1.0f)
			t.SetSpeedReductionPercent(speedReduction);
		if (opacity > 0)
			t.SetLightOpacity(opacity);
		if (mapColor != 0)
			t.SetMapColor(mapColor);
		if (underWaterColor != 0)
			t.setUnderWaterColor(underWaterColor);
		if (tile >= 0)
			t.setTileSize(tile);
	}
};

/** Twelve numbers: the first three columns of the four rows; fewer give the identity. */
KelmEngine::Matrix4 ReadModelTransform(const luabind::object& entry)
{
	KelmEngine::Matrix4 m = KelmEngine::Matrix4::IDENTITY;
	const std::string text = StringField(entry, "transform");
	float v[12];
	// sscanf returns the number of values converted. Only a full 12 is used, so the unset rest of
	// v is never read when the text is short or malformed.
	if (!text.empty() && std::sscanf(text.c_str(), "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11]) == 12)
	{
		for (int row = 0; row < 4; ++row)
		{
			// The text runs row by row: in "1,0,0,0,1,0,0,0,1,0,2,0" the last three numbers, v[9]
			// to v[11], fill row 3 and give a translation of 0, 2, 0. The fourth column, which the
			// text leaves out, is completed as 0, 0, 0, 1.
			for (int col = 0; col < 3; ++col)
				m.m[row][col] = v[row * 3 + col];
			m.m[row][3] = row == 3 ? 1.f : 0.f;
		}
	}
	// An extra turn about the Y axis, combined with whatever the text gave; it also works alone,
	// on the identity. The angle goes to the rotation function as written, without conversion.
	const double facing = NumberField(entry, "facing", 0.0);
	if (facing != 0.0)
	{
		// The result goes to a matrix of its own, so the multiplication does not write over an
		// operand it is still reading.
		KelmEngine::Matrix4 rotation, product;
		KelmEngine::KelmMatrixRotationY(&rotation, static_cast<float>(facing));
		KelmEngine::KelmMatrixMultiply(&product, &m, &rotation);
		m = product;
	}
	return m;
}

/** The models of "models" by their "id_data"; model 0 copies the lowest one given and a
 * linear provider selects among them by the block's data. */
void LoadCustomModels(BlockTemplate& t, const luabind::object& models)
{
	// Here -1 means that no model has been loaded yet.
	int lowest = -1, highest = -1;
	for (int i = 1;; ++i)
	{
		luabind::object entry = models[i];
		// The list ends at the first index that holds no table, so entries after a gap are not
		// seen. An entry that is a table but lacks "assetfile" or "id_data" is merely skipped.
		if (entry.type() != LUA_TTABLE)
			break;
		luabind::object fileValue = Field(entry, "assetfile", LUA_TSTRING);
		if (!fileValue.is_valid())
			continue;
		const std::string file = luabind::object_cast<std::string>(fileValue);
		const KelmEngine::Matrix4 transform = ReadModelTransform(entry);
		const int textureIndex = luabind::detail::number_cast<int>(NumberField(entry, "texture_index", 0));
		luabind::object idData = Field(entry, "id_data", LUA_TNUMBER);
		if (!idData.is_valid())
			continue;
		// The block data value this model stands for. The list may be in any order and may leave
		// values out, hence the running lowest and highest.
		const int d = luabind::detail::number_cast<int>(luabind::object_cast<double>(idData));
		t.CreateGetBlockModel(d).LoadModel(&t, file, transform, textureIndex);
		highest = std::max(highest, d);
		if (lowest == -1 || lowest > d)
			lowest = d;
	}
	// Without a usable entry the template keeps the models and the provider it had.
	if (highest < 0)
		return;
	// With ids 2 and 5 given, model 0 gets the render data of model 2, and the provider below is
	// made for 6 models, 0 to 5.
	if (lowest != 0)
		t.GetOwnBlockModel(0).CloneRenderData(t.GetOwnBlockModel(lowest));
	// a data value as large as INT_MAX must not overflow the count
	t.MakeCustomLinearModelProvider(static_cast<int>(std::min<int64_t>(int64_t{highest} + 1, std::numeric_limits<int>::max())));
}

void SetField(const luabind::object& table, const char* key, double value)
{
	table[key] = value;
}

/** The model-info cache of a scripting state: a table in its registry, so it goes with the state. */
char s_modelInfoCacheKey;

// Leaves exactly one value on the stack, the cache table, whether it was found or has just been
// made; the caller has to pop it.
void PushModelInfoCache(lua_State* L)
{
	lua_pushlightuserdata(L, &s_modelInfoCacheKey);
	lua_rawget(L, LUA_REGISTRYINDEX);
	if (lua_istable(L, -1))
		return;
	// Drops the value that was not a table. The new table is then duplicated, because the raw set
	// consumes the key and one copy while the other must stay on top for the caller.
	lua_pop(L, 1);
	lua_newtable(L);
	lua_pushlightuserdata(L, &s_modelInfoCacheKey);
	lua_pushvalue(L, -2);
	lua_rawset(L, LUA_REGISTRYINDEX);
}

// Expects the table on top of the stack. Once the value is pushed the table lies at -2, and
// setting the field pops the value, so the stack ends as it began. SetBool works the same way.
void SetNumber(lua_State* L, const char* key, double value)
{
	lua_pushnumber(L, value);
	lua_setfield(L, -2, key);
}

void SetBool(lua_State* L, const char* key, bool value)
{
	lua_pushboolean(L, value ? 1 : 0);
	lua_setfield(L, -2, key);
}

/** pushes the model's info table */
void PushModelInfo(lua_State* L, BlockModel& model)
{
	lua_newtable(L);
	// The lesser of the model's own count and the size of its vertex list, so the loop cannot
	// index past the list when the two differ.
	const int count = std::min<int>(model.GetVerticesCount(), static_cast<int>(model.Vertices().size()));
	lua_createtable(L, count, 0);
	for (int i = 0; i < count; ++i)
	{
		const KelmEngine::BlockVertexCompressed& v = model.Vertices()[static_cast<size_t>(i)];
		// Nested tables are built from the inside out: each is pushed, filled and then stored in
		// the one beneath it, which pops it. Every pass of the loop therefore ends with the vertex
		// list on top again.
		lua_createtable(L, 0, 5);
		lua_createtable(L, 0, 3);
		SetNumber(L, "x", v.position[0]);
		SetNumber(L, "y", v.position[1]);
		SetNumber(L, "z", v.position[2]);
		lua_setfield(L, -2, "position");
		lua_createtable(L, 0, 3);
		SetNumber(L, "x", v.normal[0]);
		SetNumber(L, "y", v.normal[1]);
		SetNumber(L, "z", v.normal[2]);
		lua_setfield(L, -2, "normal");
		lua_createtable(L, 0, 2);
		SetNumber(L, "u", v.texcoord[0]);
		SetNumber(L, "v", v.texcoord[1]);
		lua_setfield(L, -2, "texcoord");
		SetNumber(L, "color", v.color);
		SetNumber(L, "color2", v.color2);
		// Lua lists start at 1, so vertex 0 is stored at index 1.
		lua_rawseti(L, -2, i + 1);
	}
	// Pops the vertex list, so the info table is on top again for the fields below and is the one
	// value left for the caller.
	lua_setfield(L, -2, "m_Vertices");
	SetBool(L, "m_bUseAO", model.m_bUseAO);
	SetBool(L, "m_bUniformLighting", model.m_bUniformLighting);
	SetBool(L, "m_bDisableFaceCulling", model.m_bDisableFaceCulling);
	SetBool(L, "m_bUseSelfLighting", model.m_bUseSelfLighting);
	SetBool(L, "m_bIsCubeAABB", model.m_bIsCubeAABB);
	SetNumber(L, "m_nFaceCount", model.m_nFaceCount);
	SetNumber(L, "m_nTextureIndex", model.m_nTextureIndex);
}

BlockWorldClient* ClientWorld() { return BlockWorldClient::GetInstance(); }
} // namespace

// Checks an address from outside against the worlds that exist now: the client world first, then
// those the manager knows. It must have been taken from a CBlockWorld pointer, because it is
// compared and cast back as one. The result is null for an address that matches neither.
CBlockWorld* FindLiveBlockWorld(const void* address)
{
	// worlds belong to the main thread: the exported C functions reach this
	// without the binding's check, and elsewhere find no world
	if (address == nullptr || !luabind::on_main_thread())
		return nullptr;
	BlockWorldClient* client = ClientWorld();
	// The client pointer is converted to its base class before the comparison, since the base part
	// of an object need not start at the same address as the whole.
	if (client != nullptr && address == static_cast<const void*>(static_cast<CBlockWorld*>(client)))
		return client;
	CBlockWorldManager* manager = CBlockWorldManager::GetSingleton();
	CBlockWorld* world = static_cast<CBlockWorld*>(const_cast<void*>(address));
	return manager != nullptr && manager->HasBlockWorld(world) ? world : nullptr;
}

// A non-empty string selects the manager's world of that name. Everything else, such as nil, a
// number or an empty string, selects the client world. The handle holds null when there is no
// manager or no client world.
BlockWorldHandle KelmBlockWorld::GetWorld(const luabind::object& name)
{
	if (name.type() == LUA_TSTRING)
	{
		const std::string text = luabind::object_cast<std::string>(name);
		if (!text.empty())
		{
			CBlockWorldManager* manager = CBlockWorldManager::GetSingleton();
			return {manager ? manager->CreateGetBlockWorld(text) : nullptr};
		}
	}
	return {ClientWorld()};
}

int KelmBlockWorld::GetVersion(BlockWorldHandle) { return 0; }

bool KelmBlockWorld::EnterWorld(BlockWorldHandle w, const char* worldDir)
{
	if (w.world && worldDir)
		w.world->EnterWorld(worldDir, 0.f, 0.f, 0.f);
	// The result is the world's state after the call, not the outcome of this entry: with a null
	// directory nothing is entered, yet the answer is true if the world was already in use.
	return w.world && w.world->IsInBlockWorld();
}

void KelmBlockWorld::LeaveWorld(BlockWorldHandle w)
{
	if (w.world)
		w.world->LeaveWorld();
}

KelmAttributeObject KelmBlockWorld::GetBlockAttributeObject(BlockWorldHandle w)
{
	return w.world ? KelmAttributeObject(w.world) : KelmAttributeObject();
}

bool KelmBlockWorld::SaveBlockWorld(BlockWorldHandle w, bool flag)
{
	return w.world != nullptr && w.world->SaveToFile(flag);
}

void KelmBlockWorld::LoadRegion(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z)
{
	if (w.world)
		w.world->CreateGetRegion(x, y, z);
}

void KelmBlockWorld::UnloadRegion(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z)
{
	if (w.world)
		w.world->UnloadRegion(x, y, z, false);
}

bool KelmBlockWorld::RegisterBlockTemplate(BlockWorldHandle w, uint16_t templateId, const luabind::object& description)
{
	return RegisterBlockTemplate_(w.world, templateId, description);
}

// The offset belongs to BlockCommon and not to a world, so the handle is ignored and the value is
// shared by whatever reads it from there.
void KelmBlockWorld::SetBlockWorldYOffset(BlockWorldHandle, float offset) { KelmEngine::BlockCommon::SetVerticalOffset(offset); }

void KelmBlockWorld::SetBlockId(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, uint32_t templateId)
{
	// Ids are 16 bits wide in the world, so only the low 16 bits of the script's number are kept.
	if (w.world)
		w.world->SetBlockTemplateIdByIdx(x, y, z, static_cast<uint16_t>(templateId));
}

uint32_t KelmBlockWorld::GetBlockId(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z)
{
	return w.world ? w.world->GetBlockTemplateIdByIdx(x, y, z) : 0;
}

void KelmBlockWorld::SetBlockData(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, uint32_t data)
{
	if (w.world)
		w.world->SetBlockUserDataByIdx(x, y, z, data);
}

uint32_t KelmBlockWorld::GetBlockData(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z)
{
	return w.world ? w.world->GetBlockUserDataByIdx(x, y, z) : 0;
}

luabind::object KelmBlockWorld::GetBlocksInRegion(BlockWorldHandle w, int startX, int startY, int startZ, int endX, int endY, int endZ, uint32_t matchType, const luabind::object& result)
{
	return GetBlocksInRegionOn(w.world, startX, startY, startZ, endX, endY, endZ, matchType, result);
}

void KelmBlockWorld::SetBlockWorldSunIntensity(BlockWorldHandle w, float intensity)
{
	if (w.world)
		w.world->SetSunIntensity(intensity);
}

int32_t KelmBlockWorld::FindFirstBlock(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, double side, double maxLength, uint32_t attributeFilter, int category)
{
	// the side and the length are taken as the script gave them: a side that is no direction,
	// or a length that is no number of blocks, is refused before any step is taken
	if (!(side >= 0 && side <= 5 && side == std::floor(side)))
	{
		CLogger::GetSingleton().WriteFormated("error: KelmBlockWorld.FindFirstBlock: side %g is not one of 0 to 5\n", side);
		return -1;
	}
	if (!std::isfinite(maxLength) || maxLength < 0)
	{
		CLogger::GetSingleton().WriteFormated("error: KelmBlockWorld.FindFirstBlock: length %g is not a number of blocks\n", maxLength);
		return -1;
	}
	// the world's walk ends at its edge: a longer length changes nothing
	const uint32_t length = static_cast<uint32_t>(std::min(maxLength, 65536.0));
	return w.world ? w.world->FindFirstBlock(x, y, z, static_cast<uint16_t>(side), length, attributeFilter, category) : -1;
}

int32_t KelmBlockWorld::GetFirstBlock(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, int templateId, uint16_t side, uint32_t maxLength)
{
	return w.world ? w.world->GetFirstBlock(x, y, z, templateId, side, maxLength) : -1;
}

void KelmBlockWorld::SetTemplateTexture(BlockWorldHandle w, uint16_t templateId, const char* textureFile)
{
	if (w.world && textureFile)
		w.world->SetTemplateTexture(templateId, textureFile);
}

void KelmBlockWorld::SetTemplatePhysicsProperty(BlockWorldHandle w, uint16_t templateId, const char* text)
{
	if (w.world && text)
		w.world->SetTemplatePhysicsProperty(templateId, text);
}

std::string KelmBlockWorld::GetTemplatePhysicsProperty(BlockWorldHandle w, uint16_t templateId)
{
	return w.world ? w.world->GetTemplatePhysicsProperty(templateId) : std::string();
}

luabind::object KelmBlockWorld::GetVisibleChunkRegion(BlockWorldHandle w, const luabind::object& result)
{
	return GetVisibleChunkRegionOn(w.world, result);
}

luabind::object KelmBlockWorld::Pick(BlockWorldHandle w, float x, float y, float z, float dirX, float dirY, float dirZ, float maxDistance, const luabind::object& result, uint32_t filter)
{
	return PickOn(w.world, x, y, z, dirX, dirY, dirZ, maxDistance, result, filter, false);
}

luabind::object KelmBlockWorld::MousePick(BlockWorldHandle w, float maxDistance, const luabind::object& result, uint32_t filter)
{
	return MousePickOn(w.world, maxDistance, result, filter, false);
}

void KelmBlockWorld::SelectBlock(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, bool selected) { SelectBlock1(w, x, y, z, selected, 0); }

void KelmBlockWorld::SelectBlock1(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z, bool selected, int group)
{
	// Guards both branches below; SelectBlock comes through here as well, with group 0.
	if (w.world == nullptr)
		return;
	if (selected)
		w.world->SelectBlock(x, y, z, group);
	else
		w.world->DeselectBlock(x, y, z, group);
}

void KelmBlockWorld::DeselectAllBlock1(BlockWorldHandle w, int group)
{
	if (w.world)
		w.world->DeselectAllBlock(group);
}

void KelmBlockWorld::DeselectAllBlock(BlockWorldHandle w) { DeselectAllBlock1(w, -1); }

void KelmBlockWorld::SetDamagedBlock(BlockWorldHandle w, uint16_t x, uint16_t y, uint16_t z) { SetDamagedBlockOn(w.world, x, y, z); }

void KelmBlockWorld::SetDamageDegree(BlockWorldHandle w, float degree) { SetDamageDegreeOn(w.world, degree); }

// Returns the table describing the model of a template for one data value, built once per
// scripting state and then shared. Later calls get the same table, so a change a script makes to
// it is seen by the next caller. The state argument serves only to reach the interpreter.
luabind::object KelmBlockWorld::GetBlockModelInfo(int templateId, int data, const luabind::object& state)
{
	lua_State* L = state.interpreter();
	if (L == nullptr)
		return luabind::object();
	// Template 12 with data 3 is kept under "12,3"; the comma keeps it apart from template 1 with
	// data 23.
	const std::string key = std::to_string(templateId) + "," + std::to_string(data);
	PushModelInfoCache(L);
	lua_getfield(L, -1, key.c_str());
	if (lua_istable(L, -1))
	{
		// The object has to take hold of the value before the pop, which removes both the entry
		// and the cache table from the stack.
		luabind::object cached{luabind::from_stack(L, -1)};
		lua_pop(L, 2);
		return cached;
	}
	lua_pop(L, 1);
	BlockWorldClient* world = ClientWorld();
	BlockTemplate* t = world ? world->GetBlockTemplate(static_cast<uint16_t>(templateId)) : nullptr;
	if (t == nullptr)
	{
		// Only the cache table is left to pop here. The failure is not stored, so a later call
		// looks again once the world or the template exists.
		lua_pop(L, 1);
		return luabind::object();
	}
	PushModelInfo(L, t->GetBlockModelByData(static_cast<uint32_t>(data)));
	// The stack now holds cache, info and a copy of info, which puts the cache at -3. Storing
	// consumes the copy, and the original remains for the return value.
	lua_pushvalue(L, -1);
	lua_setfield(L, -3, key.c_str());
	luabind::object info{luabind::from_stack(L, -1)};
	lua_pop(L, 2);
	return info;
}

// Applies a description in one of two ways. An update needs an existing template and touches only
// what was given; a registration sets flags and category first and then adds the rest. False means
// that there is no world, no template to update, or that the world refused the registration.
bool KelmBlockWorld::RegisterBlockTemplate_(CBlockWorld* world, uint16_t templateId, const luabind::object& description)
{
	if (world == nullptr)
		return false;
	const TemplateDescription d(description);
	BlockTemplate* t = world->GetBlockTemplate(templateId);
	if (d.updating)
	{
		if (t == nullptr)
			return false;
		d.ApplyLooks(*t);
		d.ApplySurface(*t);
		bool changed = false;
		// Flags are set again only when given and different, and the template's present category
		// is passed back in so that the update does not alter it.
		if (d.attFlag != 0 && d.attFlag != t->GetAttFlag())
		{
			t->Init(d.attFlag, t->GetCategoryID());
			changed = true;
		}
		else
		{
			changed = world->SetBlockVisible(templateId, d.visible, false);
		}
		// A single refresh covers both kinds of change: the light branch refreshes in any case,
		// and the other one only if flags or visibility changed.
		if (d.torchLight >= 0 && d.torchLight != t->GetTorchLight())
		{
			t->SetTorchLight(static_cast<uint8_t>(d.torchLight));
			world->RefreshBlockTemplate(templateId);
		}
		else if (changed)
		{
			world->RefreshBlockTemplate(templateId);
		}
		return true;
	}
	// From id 2000 up, a template that already exists is initialised again in place after the
	// render cache is cleared, so it stays the same object. Lower ids and new templates go through
	// RegisterTemplate.
	if (templateId >= 2000 && t != nullptr)
	{
		world->ClearBlockRenderCache();
		t->Init(d.attFlag, d.category);
	}
	else
	{
		t = world->RegisterTemplate(templateId, d.attFlag, d.category);
		if (t == nullptr)
			return false;
	}
	d.ApplyLooks(*t);
	if (d.associatedId != 0)
		t->SetAssociatedBlock(d.associatedId);
	if (d.providePower)
		t->setProvidePower(true);
	if (d.torchLight > 0)
		t->SetTorchLight(static_cast<uint8_t>(d.torchLight & 0xFF));
	d.ApplySurface(*t);
	// Custom models come last, when the template's flags and looks are set, because each model is
	// loaded with the template as an argument. The model name "stairs" keeps its own models even
	// if a list is given.
	if (d.customModels && d.models.is_valid() && d.modelName != "stairs")
		LoadCustomModels(*t, d.models);
	return true;
}

luabind::object KelmBlockWorld::GetBlocksInRegionOn(CBlockWorld* world, int startX, int startY, int startZ, int endX, int endY, int endZ, uint32_t matchType, const luabind::object& result)
{
	// Without a usable world a table still gets a count of 0, so a script that loops up to count
	// does nothing; a result that is not a table is handed back as it came.
	const bool isTable = result.type() == LUA_TTABLE;
	if (world == nullptr || !world->IsInBlockWorld() || !isTable)
	{
		if (isTable)
			SetField(result, "count", 0);
		return result;
	}
	// equal y values ask for chunk sections by mask: the negated y
	const uint32_t sectionMask = startY == endY ? static_cast<uint32_t>(-static_cast<int64_t>(startY)) : 0u;
	const KelmEngine::Uint16x3 start(static_cast<uint16_t>(std::max(startX, 0)), static_cast<uint16_t>(std::max(startY, 0)), static_cast<uint16_t>(std::max(startZ, 0)));
	const KelmEngine::Uint16x3 end(static_cast<uint16_t>(std::min(endX, 65534)), static_cast<uint16_t>(std::min(endY, 15)), static_cast<uint16_t>(std::min(endZ, 65534)));
	// Lists already in the table are kept, so a script can reuse one result over many calls. They
	// are not emptied here, and count tells how many blocks this call found.
	for (const char* key : {"x", "y", "z", "tempId", "data"})
	{
		luabind::object list = result[key];
		if (list.type() != LUA_TTABLE)
			result[key] = luabind::newtable(result.interpreter());
	}
	const int count = world->GetBlocksInRegion(start, end, matchType, result, sectionMask);
	SetField(result, "count", count);
	return result;
}

luabind::object KelmBlockWorld::GetVisibleChunkRegionOn(CBlockWorld* world, const luabind::object& result)
{
	if (world == nullptr || !world->IsInBlockWorld() || result.type() != LUA_TTABLE)
		return result;
	const KelmEngine::Int16x3& low = world->GetMinActiveChunkId();
	const int size = world->GetActiveChunkDim();
	const int sizeY = world->GetActiveChunkDimY();
	// Both ends are inclusive and the maxima come from the unclamped low corner: a low x of -3
	// with a size of 10 gives maxX 6, while minX is reported as 0. Clamping first would push the
	// upper end out to 9.
	const int maxX = low.x + size - 1, maxY = low.y + sizeY - 1, maxZ = low.z + size - 1;
	SetField(result, "minX", std::max<int>(low.x, 0));
	SetField(result, "minY", std::max<int>(low.y, 0));
	SetField(result, "minZ", std::max<int>(low.z, 0));
	SetField(result, "maxX", std::min(maxX, 65535));
	SetField(result, "maxY", std::min(maxY, 15));
	SetField(result, "maxZ", std::min(maxZ, 65535));
	return result;
}

luabind::object KelmBlockWorld::PickOn(CBlockWorld* world, float x, float y, float z, float dirX, float dirY, float dirZ, float maxDistance, const luabind::object& result, uint32_t filter, bool normalise)
{
	KelmEngine::Vector3 dir(dirX, dirY, dirZ);
	if (normalise)
	{
		// A direction of 0, 3, 4 has length 5 and becomes 0, 0.6, 0.8. A length near zero is left
		// alone, as dividing by it would give infinite or meaningless components.
		const float length = std::sqrt(dirX * dirX + dirY * dirY + dirZ * dirZ);
		if (length > 1e-8f)
			dir = KelmEngine::Vector3(dirX / length, dirY / length, dirZ / length);
	}
	KelmEngine::PickResult hit;
	const bool found = world != nullptr && world->Pick(KelmEngine::Vector3(x, y, z), dir, maxDistance, hit, filter);
	if (result.type() != LUA_TTABLE)
		return result;
	if (!found)
	{
		// A miss is reported as a length beyond the reach asked for: with maxDistance 50 it is
		// 10050, so a script can compare length with its own limit. The other fields are not
		// cleared and may still hold an earlier hit.
		SetField(result, "length", maxDistance + 10000.f);
		return result;
	}
	SetField(result, "x", hit.m_hitPos.x);
	SetField(result, "y", hit.m_hitPos.y);
	SetField(result, "z", hit.m_hitPos.z);
	SetField(result, "blockX", hit.m_blockX);
	SetField(result, "blockY", hit.m_blockY);
	SetField(result, "blockZ", hit.m_blockZ);
	SetField(result, "side", static_cast<uint16_t>(hit.m_side));
	SetField(result, "length", hit.m_fDistance);
	return result;
}

luabind::object KelmBlockWorld::MousePickOn(CBlockWorld* world, float maxDistance, const luabind::object& result, uint32_t filter, bool normalise)
{
	// The ray under the pointer, while it is inside the window: the GUI's mouse position,
	// scaled and mapped onto the viewport, through the scene's current camera.
	KelmEngine::IGUIRoot* gui = KelmEngine::CGlobals::GetGUI();
	KelmEngine::CSceneObject* scene = KelmEngine::CSceneObject::GetInstance();
	int x = -1, y = -1;
	// The order matters, since the position is read only after the GUI is known to exist and the
	// pointer to be inside. On a failure here the result returns unchanged, without even the
	// length that PickOn writes for a miss.
	if (gui == nullptr || scene == nullptr || !gui->GetMouseInClient() || !gui->GetMousePosition(x, y) || x < 0 || y < 0)
		return result;
	KelmEngine::CShapeRay ray;
	if (!scene->GetScreenPickRay(x, y, ray))
		return result;
	return PickOn(world, ray.mOrig.x, ray.mOrig.y, ray.mOrig.z, ray.mDir.x, ray.mDir.y, ray.mDir.z, maxDistance, result, filter, normalise);
}

void KelmBlockWorld::SetDamagedBlockOn(CBlockWorld* world, uint16_t x, uint16_t y, uint16_t z)
{
	BlockWorldClient* client = ClientWorld();
	// Damage display exists only on the client world, so other worlds are ignored. The null test
	// is needed as well: with no client, a null world would compare equal and the call would go
	// through a null pointer.
	if (world != nullptr && world == client)
		client->SetDamagedBlock(x, y, z);
}

void KelmBlockWorld::SetDamageDegreeOn(CBlockWorld* world, float degree)
{
	BlockWorldClient* client = ClientWorld();
	if (world != nullptr && world == client)
		client->SetDamagedBlockDegree(degree);
}

void KelmBlockWorld::RegisterNamespace(lua_State* L)
{
	using namespace luabind;
	using B = KelmBlockWorld;
	// The thread restriction is given once, on the namespace, and so covers the functions inside
	// it. Variants with a different number of arguments have names of their own, such as
	// SelectBlock1, instead of being overloads.
	module(L)
	[
		namespace_("KelmBlockWorld", luabind::main_thread_only)
		[
			def("GetWorld", &B::GetWorld),
			def("GetVersion", &B::GetVersion),
			def("EnterWorld", &B::EnterWorld),
			def("LeaveWorld", &B::LeaveWorld),
			def("GetBlockAttributeObject", &B::GetBlockAttributeObject),
			def("SaveBlockWorld", &B::SaveBlockWorld),
			def("LoadRegion", &B::LoadRegion),
			def("UnloadRegion", &B::UnloadRegion),
			def("RegisterBlockTemplate", &B::RegisterBlockTemplate),
			def("SetBlockWorldYOffset", &B::SetBlockWorldYOffset),
			def("SetBlockId", &B::SetBlockId),
			def("GetBlockId", &B::GetBlockId),
			def("SetBlockData", &B::SetBlockData),
			def("GetBlockData", &B::GetBlockData),
			def("GetBlocksInRegion", &B::GetBlocksInRegion),
			def("SetBlockWorldSunIntensity", &B::SetBlockWorldSunIntensity),
			def("FindFirstBlock", &B::FindFirstBlock),
			def("GetFirstBlock", &B::GetFirstBlock),
			def("SetTemplateTexture", &B::SetTemplateTexture),
			def("SetTemplatePhysicsProperty", &B::SetTemplatePhysicsProperty),
			def("GetTemplatePhysicsProperty", &B::GetTemplatePhysicsProperty),
			def("GetVisibleChunkRegion", &B::GetVisibleChunkRegion),
			def("Pick", &B::Pick),
			def("MousePick", &B::MousePick),
			def("SelectBlock", &B::SelectBlock),
			def("SelectBlock1", &B::SelectBlock1),
			def("DeselectAllBlock1", &B::DeselectAllBlock1),
			def("DeselectAllBlock", &B::DeselectAllBlock),
			def("SetDamagedBlock", &B::SetDamagedBlock),
			def("SetDamageDegree", &B::SetDamageDegree),
			def("GetBlockModelInfo", &B::GetBlockModelInfo)
		]
	];
}
} // namespace KelmScripting

// ---- exported plain functions: block access by world address, for callers without a scripting state ----

using KelmScripting::FindLiveBlockWorld;

// C linkage keeps the names unmangled so that they can be looked up as written, and the attributes
// keep the symbols visible and present even though little in the program calls them directly.
extern "C"
{
__attribute__((visibility("default"), used)) void KelmBlockWorld_SetBlockId(void* world, uint16_t x, uint16_t y, uint16_t z, uint32_t templateId)
{
	// An address that is no live world becomes a null handle, so the setters do nothing, the
	// getters return 0 and the two searches return -1.
	KelmScripting::KelmBlockWorld::SetBlockId({FindLiveBlockWorld(world)}, x, y, z, templateId);
}
__attribute__((visibility("default"), used)) uint16_t KelmBlockWorld_GetBlockId(void* world, uint16_t x, uint16_t y, uint16_t z)
{
	return static_cast<uint16_t>(KelmScripting::KelmBlockWorld::GetBlockId({FindLiveBlockWorld(world)}, x, y, z));
}
__attribute__((visibility("default"), used)) void KelmBlockWorld_SetBlockData(void* world, uint16_t x, uint16_t y, uint16_t z, uint32_t data)
{
	KelmScripting::KelmBlockWorld::SetBlockData({FindLiveBlockWorld(world)}, x, y, z, data);
}
__attribute__((visibility("default"), used)) uint32_t KelmBlockWorld_GetBlockData(void* world, uint16_t x, uint16_t y, uint16_t z)
{
	return KelmScripting::KelmBlockWorld::GetBlockData({FindLiveBlockWorld(world)}, x, y, z);
}
__attribute__((visibility("default"), used)) int32_t KelmBlockWorld_FindFirstBlock(void* world, uint16_t x, uint16_t y, uint16_t z, uint16_t side, uint32_t maxLength, uint32_t attributeFilter, int category)
{
	// Side and length widen to double without loss and pass through the same checks as a script's
	// values, so side 6 is logged and gives -1 here too.
	return KelmScripting::KelmBlockWorld::FindFirstBlock({FindLiveBlockWorld(world)}, x, y, z, side, maxLength, attributeFilter, category);
}
__attribute__((visibility("default"), used)) int32_t KelmBlockWorld_GetFirstBlock(void* world, uint16_t x, uint16_t y, uint16_t z, int templateId, uint16_t side, uint32_t maxLength)
{
	return KelmScripting::KelmBlockWorld::GetFirstBlock({FindLiveBlockWorld(world)}, x, y, z, templateId, side, maxLength);
}
}

namespace
{
// Lists the same six functions by name and address for the binding, again restricted to the main
// thread. As a constant at namespace scope it is built during static initialisation, with no call
// from elsewhere in the code. A new exported function needs its own entry here to be listed.
const luabind::c_export_list kBlockWorldExports{
	luabind::c_export<&KelmBlockWorld_SetBlockId>("KelmBlockWorld_SetBlockId", luabind::main_thread_only),
	luabind::c_export<&KelmBlockWorld_GetBlockId>("KelmBlockWorld_GetBlockId", luabind::main_thread_only),
	luabind::c_export<&KelmBlockWorld_SetBlockData>("KelmBlockWorld_SetBlockData", luabind::main_thread_only),
	luabind::c_export<&KelmBlockWorld_GetBlockData>("KelmBlockWorld_GetBlockData", luabind::main_thread_only),
	luabind::c_export<&KelmBlockWorld_FindFirstBlock>("KelmBlockWorld_FindFirstBlock", luabind::main_thread_only),
	luabind::c_export<&KelmBlockWorld_GetFirstBlock>("KelmBlockWorld_GetFirstBlock", luabind::main_thread_only)};
} // namespace
