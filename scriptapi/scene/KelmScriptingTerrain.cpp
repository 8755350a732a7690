/*
 * Exposes the global terrain and the client block world to Lua and to plain C callers, through
 * static functions that keep no state of their own. A typical call looks up the terrain or the
 * world afresh, forwards to it if there is one, and otherwise returns a neutral value such as 0,
 * false, -1 or an empty object. Several block functions pass the world on to KelmBlockWorld, so
 * the work is shared with that class. The registration functions bind all this into the
 * KelmTerrain and KelmScene Lua tables, and the C wrappers near the end call the same static
 * functions, so a change to one reaches both kinds of caller.
 */
#include "scriptapi/scene/KelmScriptingTerrain.h"
#include "scriptapi/scene/KelmScriptingBlockWorld.h"
#include "KelmScriptBindings/luabind/c_exports.hpp"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include "KelmScriptBindings/KelmAssetObject.h"
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "blockworld/core/BlockCommon.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/render/BlockWorldClient.h"
#include "io/KelmFile.h"
#include "io/PathReplaceables.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "terrain/GlobalTerrain.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <vector>

using ::KelmTerrain::CGlobalTerrain;
using KelmEngine::BlockWorldClient;

namespace KelmScripting
{
namespace
{
// The bits SetContentModified marks when the script names none: the on-load script.
constexpr uint32_t kDefaultContentBits = 16;

// The terrain and the client world belong to the main thread. The exported C
// functions below reach them without the binding's check: elsewhere they find
// neither and do nothing.
CGlobalTerrain* ScriptTerrain() { return luabind::on_main_thread() ? CGlobalTerrain::GetInstance() : nullptr; }

// Gives the client world, or null off the main thread. Callers test the result and do not keep it,
// so the thread check is made again on each call.
BlockWorldClient* ClientWorld() { return luabind::on_main_thread() ? BlockWorldClient::GetInstance() : nullptr; }

/** The texture asset of a file, loaded through the world assets; null for no file. */
KelmEngine::TextureEntity* LoadTextureFile(const char* file)
{
    // The order of the tests below matters: file[0] may be read only once file is known not to be
    // null. An empty name counts as no file and never reaches the loader.
    KelmEngine::CKelmWorldAsset* assets = KelmEngine::CKelmWorldAsset::GetSingleton();
    if (file == nullptr || file[0] == '\0' || assets == nullptr)
        return nullptr;
    return assets->LoadTexture("", file, 1);
}
} // namespace

// Returns 0 when there is no terrain, which a caller cannot tell from real ground at height 0.
float KelmTerrain::GetElevation(float x, float z)
{
    CGlobalTerrain* t = ScriptTerrain();
    return t ? t->GetElevation(x, z) : 0.f;
}

// Without a terrain the result is an empty string, so Lua gets "" here and not nil.
std::string KelmTerrain::GetTerrainElevFile(float x, float z)
{
    CGlobalTerrain* t = ScriptTerrain();
    return t ? t->GetTerrainElevFile(x, z) : std::string();
}

std::string KelmTerrain::GetTerrainOnloadScript(float x, float z)
{
    CGlobalTerrain* t = ScriptTerrain();
    return t ? t->GetOnloadScript(x, z) : std::string();
}

// A null name is caught here and gives 0, the same answer as having no terrain. The value may hold
// four packed bytes, which GetRegionValue4 can take apart.
uint32_t KelmTerrain::GetRegionValue(const char* name, float x, float z)
{
    CGlobalTerrain* t = ScriptTerrain();
    return t && name ? t->GetRegionValue(name, x, z) : 0;
}

// The four-argument form of GetRegionValue in Lua. It fetches the whole value first and then adds
// up the chosen bytes. With no terrain the value is 0, so the sum is 0 for any channel string.
uint32_t KelmTerrain::GetRegionValue4(const char* name, float x, float z, const char* channels)
{
    return SumRegionChannels(GetRegionValue(name, x, z), channels);
}

// Treats v as four bytes, a, r, g and b from the highest to the lowest, and adds those named in
// channels. With v = 0x01020304, "rg" gives 2 + 3 = 5 and "b" gives 4. It touches neither the
// terrain nor any state, so it can be called on its own.
uint32_t KelmTerrain::SumRegionChannels(uint32_t v, const char* channels)
{
    // No channel string means no splitting: the packed value comes back whole, not as the sum of
    // its four bytes. For 0x01020304 that is 0x01020304 and not 10.
    if (channels == nullptr || channels[0] == '\0')
        return v;
    // The sum is wider than a byte because it can pass 255: "argb" on 0xFFFFFFFF gives 4 * 255 =
    // 1020.
    uint32_t sum = 0;
    // Walks the string letter by letter, so order does not matter and a repeated letter counts
    // again: "aa" on 0x01020304 gives 2.
    for (const char* c = channels; *c != '\0'; ++c)
    {
        // The letters are case sensitive, and other characters are skipped without an error, so
        // "r,g" gives the same as "rg".
        switch (*c)
        {
        case 'a': sum += (v >> 24) & 0xFF; break;
        case 'r': sum += (v >> 16) & 0xFF; break;
        case 'g': sum += (v >> 8) & 0xFF; break;
        case 'b': sum += v & 0xFF; break;
        default: break;
        }
    }
    return sum;
}

// Returns 0 without a terrain, so a caller that divides by the spacing must test for 0 first.
float KelmTerrain::GetVertexSpacing()
{
    CGlobalTerrain* t = ScriptTerrain();
    return t ? t->GetVertexSpacing() : 0.f;
}

bool KelmTerrain::IsModified()
{
    CGlobalTerrain* t = ScriptTerrain();
    return t && t->IsModified();
}

void KelmTerrain::SetContentModified(float x, float z, bool modified) { SetContentModified4(x, z, modified, kDefaultContentBits); }

// Lua reaches this form under the name SetContentModified by giving a fourth argument, the bits to
// mark.
void KelmTerrain::SetContentModified4(float x, float z, bool modified, uint32_t bits)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->SetContentModified(x, z, modified, bits);
}

void KelmTerrain::SetAllLoadedModified(bool modified, uint32_t bits)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->SetAllLoadedModified(modified, bits);
}

// False covers both a missing terrain and a save that the terrain reports as failed; the caller
// cannot tell the two apart.
bool KelmTerrain::SaveTerrain(bool saveHeightmap, bool saveTextures)
{
    CGlobalTerrain* t = ScriptTerrain();
    return t != nullptr && t->SaveTerrain(saveHeightmap, saveTextures);
}

void KelmTerrain::EnableLighting(bool enable)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->EnableLighting(enable);
}

// Returns 0 without a terrain, so a script that loops over the count simply does nothing.
int KelmTerrain::GetTextureCount(float x, float z)
{
    CGlobalTerrain* t = ScriptTerrain();
    return t ? t->GetTextureCount(x, z) : 0;
}

// The result is an empty asset object, not an error, both when there is no terrain and when the
// terrain has no texture to give for that index. Scripts should check that the object is valid
// before using it.
KelmAssetObject KelmTerrain::GetTexture(float x, float z, int index)
{
    CGlobalTerrain* t = ScriptTerrain();
    KelmEngine::TextureEntity* texture = t ? t->GetTexture(x, z, index) : nullptr;
    return texture ? KelmAssetObject(texture) : KelmAssetObject();
}

// Takes an asset object, while ReplaceTexture_ takes a file name; Lua sees both as ReplaceTexture.
// An invalid object and an object of the wrong kind are handled differently: the first is passed
// on as a null texture, the second is refused with a warning.
bool KelmTerrain::ReplaceTexture(float x, float z, int index, const KelmAssetObject& texture)
{
    CGlobalTerrain* t = ScriptTerrain();
    if (t == nullptr)
        return false;
    // An invalid object is a request in its own right and goes to the terrain as a null texture.
    // It must be tested before AsTexture, since a null result there is taken to mean the wrong
    // kind of asset.
    if (!texture.IsValid())
        return t->ReplaceTexture(x, z, index, nullptr);
    // Narrows the general asset to a texture. A valid asset of another kind gives null here, and
    // the terrain is left as it was.
    KelmEngine::TextureEntity* entity = AssetScriptServices().AsTexture(texture.GetAssetEntity());
    if (entity == nullptr)
    {
        KelmEngine::CLogger::GetSingleton().WriteFormated("warning: KelmTerrain::ReplaceTexture() must use a texture asset.\r\n");
        return false;
    }
    return t->ReplaceTexture(x, z, index, entity);
}

// The form of ReplaceTexture that takes a file name. Its parameter is a plain Lua value, so the
// type has to be checked by hand before it is read.
bool KelmTerrain::ReplaceTexture_(float x, float z, int index, const luabind::object& texture)
{
    CGlobalTerrain* t = ScriptTerrain();
    if (t == nullptr)
        return false;
    // The type is tested before the cast, so only a real Lua string is read; a number or nil
    // becomes a null file name. The pointer refers to memory owned by Lua and is good only while
    // the string is alive, which the texture argument ensures for the length of this call.
    const char* file = texture.type() == LUA_TSTRING ? luabind::object_cast<const char*>(texture) : nullptr;
    // A null file name turns into a null texture in LoadTextureFile, so passing nil here ends in
    // the same terrain call as passing an invalid asset object to ReplaceTexture.
    return t->ReplaceTexture(x, z, index, LoadTextureFile(file));
}

// Fills a table supplied by the script and returns nothing. If the argument is not a table, the
// call does nothing.
void KelmTerrain::GetTexturesInCell(float x, float z, const luabind::object& result)
{
    CGlobalTerrain* t = ScriptTerrain();
    if (t == nullptr || result.type() != LUA_TTABLE)
        return;
    std::vector<int> indices;
    t->GetTexturesInCell(x, z, indices);
    // Lua arrays start at 1, so indices[0] goes to result[1]. Only the first indices.size()
    // entries are written: a table that held five entries and now receives three keeps its old
    // fourth and fifth, so a reused table has to be emptied by the script. The const reference
    // does not prevent the write, as it refers to the Lua table and not to a copy.
    for (size_t i = 0; i < indices.size(); ++i)
        result[static_cast<int>(i) + 1] = indices[i];
}

bool KelmTerrain::RemoveTextureInCell(float x, float z, int sharedIndex)
{
    CGlobalTerrain* t = ScriptTerrain();
    return t != nullptr && t->RemoveTextureInCell(x, z, sharedIndex);
}

// The texture is loaded only if there is a terrain to paint on. A null or empty file name does not
// stop the call: Paint then receives a null texture.
void KelmTerrain::Paint(const char* textureFile, float brushRadius, float brushIntensity, float maxIntensity, bool erase, float x, float z)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->Paint(LoadTextureFile(textureFile), brushRadius, brushIntensity, maxIntensity, erase, x, z);
}

void KelmTerrain::Paint_(int, float, float, float, bool, float, float)
{
    KelmEngine::CLogger::GetSingleton().WriteFormated("KelmTerrain::Paint_ is not implemented yet.\r\n");
}

// The form without arguments, which updates without forcing. Lua picks between this and
// UpdateTerrain1 by whether an argument is given.
void KelmTerrain::UpdateTerrain() { UpdateTerrain1(false); }

void KelmTerrain::UpdateTerrain1(bool forceUpdate)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->Update(forceUpdate);
}

void KelmTerrain::ReloadTerrain(bool, bool)
{
    KelmEngine::CLogger::GetSingleton().WriteFormated("KelmTerrain::ReloadTerrain is not implemented yet.\r\n");
}

// Wraps the terrain itself, so scripts can reach its attribute fields by way of the attribute
// object. GetAttributeObjectAt does the same for a single place on the terrain.
KelmAttributeObject KelmTerrain::GetAttributeObject()
{
    CGlobalTerrain* t = ScriptTerrain();
    return t ? KelmAttributeObject(t) : KelmAttributeObject();
}

// The terrain chooses what lies at x, z. If it finds nothing there, the script gets an empty
// attribute object, as it does when there is no terrain.
KelmAttributeObject KelmTerrain::GetAttributeObjectAt(float x, float z)
{
    CGlobalTerrain* t = ScriptTerrain();
    KelmEngine::IAttributeFields* tile = t ? t->GetAttributeObjectAt(x, z) : nullptr;
    return tile ? KelmAttributeObject(tile) : KelmAttributeObject();
}

bool KelmTerrain::IsHole(float x, float z)
{
    CGlobalTerrain* t = ScriptTerrain();
    return t && t->IsHole(x, z);
}

void KelmTerrain::SetHole(float x, float z, bool hole)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->SetHole(x, z, hole);
}

void KelmTerrain::UpdateHoles(float x, float z)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->UpdateHoles(x, z);
}

void KelmTerrain::Flatten(float x, float z, float radius, int operation, float elevation, float factor)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->Flatten(x, z, radius, operation, elevation, factor);
}

void KelmTerrain::Spherical(float x, float z, float radius, float offset)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->Spherical(x, z, radius, offset);
}

void KelmTerrain::DigCircleFlat(float x, float z, float radius, float flatPercentage, float factor)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->DigCircleFlat(x, z, radius, flatPercentage, factor);
}

void KelmTerrain::GaussianHill(float x, float z, float radius, float height, float standardDeviation, float smoothFactor)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->GaussianHill(x, z, radius, height, standardDeviation, smoothFactor);
}

// The terrain call takes one more argument than scripts can give; it is fixed at 1 here.
void KelmTerrain::RadialScale(float x, float z, float scaleHeight, float minDistance, float maxDistance, float smoothFactor)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->RadialScale(x, z, scaleHeight, minDistance, maxDistance, smoothFactor, 1);
}

void KelmTerrain::Roughen_Smooth(float x, float z, float radius, bool roughen, bool bigGrid, float factor)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->Roughen_Smooth(x, z, radius, roughen, bigGrid, factor);
}

void KelmTerrain::Ramp(float x1, float z1, float x2, float z2, float radius, float borderPercentage, float factor)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->Ramp(x1, z1, x2, z2, radius, borderPercentage, factor);
}

void KelmTerrain::AddHeightField(float x, float z, const char* file, int smoothPixels)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->AddHeightField(x, z, file, smoothPixels);
}

void KelmTerrain::MergeHeightField(float x, float z, const char* file, int operation, float weight1, float weight2, int smoothPixels)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->MergeHeightField(x, z, file, operation, weight1, weight2, smoothPixels);
}

void KelmTerrain::PaintTerrainData(float x, float z, float radius, uint32_t data, uint32_t bitMask, uint32_t bitOffset)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->PaintTerrainData(x, z, radius, data, bitMask, bitOffset);
}

// The offset arrives as a signed int and is passed on as a byte, so it is checked before it is
// narrowed. Offsets outside 0 to 31 give 0, which is also a possible real value.
uint32_t KelmTerrain::GetTerrainData(float x, float z, uint32_t bitMask, int bitOffset)
{
    CGlobalTerrain* t = ScriptTerrain();
    // The range test has to come before the cast: an offset of 256 would become 0 as a uint8_t and
    // read the wrong bits instead of being refused.
    return t != nullptr && bitOffset >= 0 && bitOffset < 32 ? t->GetTerrainData(x, z, bitMask, static_cast<uint8_t>(bitOffset)) : 0;
}

void KelmTerrain::SetVertexElevation(float x, float z, float height)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->SetVertexElevation(x, z, height);
}

// In Lua the two out pointers are not arguments but two results, so a script writes: x, z =
// KelmTerrain.SnapPointToVertexGrid(x, z). Without a terrain the point comes back unchanged. Both
// pointers are written in every case and must not be null.
void KelmTerrain::SnapPointToVertexGrid(float x, float z, float* outX, float* outZ)
{
    if (CGlobalTerrain* t = ScriptTerrain())
        t->SnapPointToVertexGrid(x, z);
    *outX = x;
    *outZ = z;
}

// Uses the same offset range as GetTerrainData, 0 to 31, but has no result to signal a refusal: an
// offset of 32 leaves the mask as it was.
void KelmTerrain::SetVisibleDataMask(uint32_t mask, int bitOffset)
{
    if (CGlobalTerrain* t = ScriptTerrain(); t != nullptr && bitOffset >= 0 && bitOffset < 32)
        t->SetVisibleDataMask(mask, static_cast<uint8_t>(bitOffset));
}

// ---- the client block world ----

KelmAttributeObject KelmTerrain::GetBlockAttributeObject()
{
    BlockWorldClient* w = ClientWorld();
    return w ? KelmAttributeObject(w) : KelmAttributeObject();
}

// EnterWorld gives no result that is used here, so success is read back from the world afterwards.
// The answer is therefore whether the client is in a block world now.
bool KelmTerrain::EnterBlockWorld(float x, float y, float z)
{
    BlockWorldClient* w = ClientWorld();
    if (w)
        w->EnterWorld("", x, y, z);
    return w && w->IsInBlockWorld();
}

void KelmTerrain::LeaveBlockWorld()
{
    if (BlockWorldClient* w = ClientWorld())
        w->LeaveWorld();
}

bool KelmTerrain::IsInBlockWorld()
{
    BlockWorldClient* w = ClientWorld();
    return w && w->IsInBlockWorld();
}

bool KelmTerrain::SaveBlockWorld(bool flag)
{
    BlockWorldClient* w = ClientWorld();
    return w != nullptr && w->SaveToFile(flag);
}

void KelmTerrain::DeleteAllBlocks()
{
    if (BlockWorldClient* w = ClientWorld())
        w->DeleteAllBlocks();
}

// The plain block functions take float positions and leave it to the world to find the block.
// Their ByIdx partners take 16-bit block indices directly, so the two kinds of coordinates must
// not be mixed.
void KelmTerrain::SetBlockTemplateId(float x, float y, float z, uint16_t templateId)
{
    if (BlockWorldClient* w = ClientWorld())
        w->SetBlockTemplateId(x, y, z, templateId);
}

// The id is accepted as 32 bits but the world takes 16, so only the low half is kept: 65537 is
// passed on as 1.
void KelmTerrain::SetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z, uint32_t templateId)
{
    if (BlockWorldClient* w = ClientWorld())
        w->SetBlockTemplateIdByIdx(x, y, z, static_cast<uint16_t>(templateId));
}

// Returns 0 when there is no client world, the same id that GetBlockFullData reports for a missing
// block.
uint16_t KelmTerrain::GetBlockTemplateId(float x, float y, float z)
{
    BlockWorldClient* w = ClientWorld();
    return w ? w->GetBlockTemplateId(x, y, z) : 0;
}

uint16_t KelmTerrain::GetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z)
{
    BlockWorldClient* w = ClientWorld();
    return w ? w->GetBlockTemplateIdByIdx(x, y, z) : 0;
}

void KelmTerrain::SetBlockUserData(float x, float y, float z, uint32_t data)
{
    if (BlockWorldClient* w = ClientWorld())
        w->SetBlockUserData(x, y, z, data);
}

void KelmTerrain::SetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z, uint32_t data)
{
    if (BlockWorldClient* w = ClientWorld())
        w->SetBlockUserDataByIdx(x, y, z, data);
}

uint32_t KelmTerrain::GetBlockUserData(float x, float y, float z)
{
    BlockWorldClient* w = ClientWorld();
    return w ? w->GetBlockUserData(x, y, z) : 0;
}

uint32_t KelmTerrain::GetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z)
{
    BlockWorldClient* w = ClientWorld();
    return w ? w->GetBlockUserDataByIdx(x, y, z) : 0;
}

// Reads the template id and the user data with a single block lookup. In Lua the two pointers
// become two results. Neither may be null here; the C wrapper below is the one that accepts null
// pointers.
void KelmTerrain::GetBlockFullData(uint16_t x, uint16_t y, uint16_t z, uint16_t* templateId, uint32_t* userData)
{
    *templateId = 0;
    *userData = 0;
    BlockWorldClient* w = ClientWorld();
    // Both outputs were set to 0 above, so a missing world or a missing block needs no branch of
    // its own. A block without a template still reports its user data, with id 0.
    if (KelmEngine::Block* block = w ? w->GetUnlockBlock(x, y, z) : nullptr)
    {
        *templateId = block->GetTemplate() ? block->GetTemplate()->GetID() : 0;
        *userData = block->GetUserData();
    }
}

bool KelmTerrain::SetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face, int32_t materialId)
{
    BlockWorldClient* w = ClientWorld();
    return w && w->SetBlockMaterial(x, y, z, face, materialId);
}

// Uses -1 for no world, unlike the template and user data getters, which return 0.
int32_t KelmTerrain::GetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face)
{
    BlockWorldClient* w = ClientWorld();
    return w ? w->GetBlockMaterial(x, y, z, face) : -1;
}

void KelmTerrain::LoadBlockAsync(uint16_t x, uint16_t y, uint16_t z, uint16_t templateId, uint32_t data)
{
    if (BlockWorldClient* w = ClientWorld())
        w->LoadBlockAsync(x, y, z, templateId, data);
}

// Returns -1 when there is no client world. This search takes an attribute filter and a category,
// while GetFirstBlock takes a template id, and there the side comes after the id.
int32_t KelmTerrain::FindFirstBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t side, uint32_t maxLength, uint32_t attributeFilter, int category)
{
    BlockWorldClient* w = ClientWorld();
    return w ? w->FindFirstBlock(x, y, z, side, maxLength, attributeFilter, category) : -1;
}

int32_t KelmTerrain::GetFirstBlock(uint16_t x, uint16_t y, uint16_t z, int templateId, uint16_t side, uint32_t maxLength)
{
    BlockWorldClient* w = ClientWorld();
    return w ? w->GetFirstBlock(x, y, z, templateId, side, maxLength) : -1;
}

// The world may be null and is passed on without a test here, so the case of no world is left to
// KelmBlockWorld. The same holds for the other calls below that hand ClientWorld() straight over.
luabind::object KelmTerrain::GetBlocksInRegion(int startX, int startY, int startZ, int endX, int endY, int endZ, uint32_t matchType, const luabind::object& result)
{
    return KelmBlockWorld::GetBlocksInRegionOn(ClientWorld(), startX, startY, startZ, endX, endY, endZ, matchType, result);
}

luabind::object KelmTerrain::GetVisibleChunkRegion(const luabind::object& result)
{
    return KelmBlockWorld::GetVisibleChunkRegionOn(ClientWorld(), result);
}

// The final true is fixed here and cannot be chosen by the script. MousePick passes the same
// value, so the two should be changed together.
luabind::object KelmTerrain::Pick(float x, float y, float z, float dirX, float dirY, float dirZ, float maxDistance, const luabind::object& result, uint32_t filter)
{
    return KelmBlockWorld::PickOn(ClientWorld(), x, y, z, dirX, dirY, dirZ, maxDistance, result, filter, true);
}

luabind::object KelmTerrain::MousePick(float maxDistance, const luabind::object& result, uint32_t filter)
{
    return KelmBlockWorld::MousePickOn(ClientWorld(), maxDistance, result, filter, true);
}

// Passes the description table through unread; the fields a template may have are defined by
// KelmBlockWorld, not here.
bool KelmTerrain::RegisterBlockTemplate(uint16_t templateId, const luabind::object& description)
{
    return KelmBlockWorld::RegisterBlockTemplate_(ClientWorld(), templateId, description);
}

void KelmTerrain::SetTemplateTexture(uint16_t templateId, const char* textureFile)
{
    // A null file name is dropped here, so this call cannot be used to clear a template's texture.
    if (BlockWorldClient* w = ClientWorld(); w != nullptr && textureFile != nullptr)
        w->SetTemplateTexture(templateId, textureFile);
}

// Calls a static function of BlockCommon, so it needs no client world and the offset is not tied
// to one. It has no thread check of its own either: for scripts that comes from the
// main_thread_only mark on the namespace.
void KelmTerrain::SetBlockWorldYOffset(float offset) { KelmEngine::BlockCommon::SetVerticalOffset(offset); }

void KelmTerrain::SetBlockWorldSunIntensity(float intensity)
{
    if (BlockWorldClient* w = ClientWorld())
        w->SetSunIntensity(intensity);
}

// The form without a group, which uses group 0.
void KelmTerrain::SelectBlock(uint16_t x, uint16_t y, uint16_t z, bool selected) { SelectBlock1(x, y, z, selected, 0); }

// The braces build the world argument of KelmBlockWorld from the bare pointer, which may be null.
void KelmTerrain::SelectBlock1(uint16_t x, uint16_t y, uint16_t z, bool selected, int group)
{
    KelmBlockWorld::SelectBlock1({ClientWorld()}, x, y, z, selected, group);
}

// The form without a group passes -1, not the 0 that SelectBlock uses, so the two defaults are not
// the same group number.
void KelmTerrain::DeselectAllBlock() { DeselectAllBlock1(-1); }

void KelmTerrain::DeselectAllBlock1(int group) { KelmBlockWorld::DeselectAllBlock1({ClientWorld()}, group); }

void KelmTerrain::SetDamagedBlock(uint16_t x, uint16_t y, uint16_t z) { KelmBlockWorld::SetDamagedBlockOn(ClientWorld(), x, y, z); }

void KelmTerrain::SetDamageDegree(float degree) { KelmBlockWorld::SetDamageDegreeOn(ClientWorld(), degree); }

// Returns -1 both when there is no world and when the chunk is locked. A script that sees -1
// should treat the stamp as unknown and not as old.
int KelmTerrain::GetChunkColumnTimeStamp(uint32_t x, uint32_t z)
{
    BlockWorldClient* w = ClientWorld();
    // The lock is tested before the stamp is read, and || makes sure a null world is never asked.
    if (w == nullptr || w->IsChunkLocked(x, z))
        return -1;
    return w->GetChunkColumnTimeStamp(static_cast<uint16_t>(x), static_cast<uint16_t>(z));
}

// The coordinates and the stamp are all cut to 16 bits, so a stamp of 65536 is passed on as 0.
// Scripts that count stamps upwards have to allow for the wrap.
void KelmTerrain::SetChunkColumnTimeStamp(uint32_t x, uint32_t z, uint32_t stamp)
{
    if (BlockWorldClient* w = ClientWorld())
        w->SetChunkColumnTimeStamp(static_cast<uint16_t>(x), static_cast<uint16_t>(z), static_cast<uint16_t>(stamp));
}

// Returns the chunk's data as a string of bytes, or an empty string if there is no world or no
// region. ApplyMapChunkData takes such data in on the receiving side.
std::string KelmTerrain::GetMapChunkData(uint32_t chunkX, uint32_t chunkZ, bool flag, uint32_t sectionMask)
{
    BlockWorldClient* w = ClientWorld();
    // A region spans 32 by 32 chunks, so the whole-number division picks the region: chunk 70 lies
    // in region 2, and chunks 0 to 31 in region 0. The region call below still gets the full chunk
    // numbers, not the remainder.
    KelmEngine::BlockRegion* region = w ? w->CreateGetRegion(static_cast<uint16_t>(chunkX / 32), static_cast<uint16_t>(chunkZ / 32)) : nullptr;
    return region ? region->GetMapChunkData(chunkX, chunkZ, flag, sectionMask) : std::string();
}

// The counterpart of GetMapChunkData. The output object is given to the region to use and is
// returned to the script in every case, so getting it back is no proof that the data was applied.
luabind::object KelmTerrain::ApplyMapChunkData(uint32_t chunkX, uint32_t chunkZ, uint32_t sectionMask, const std::string& data, const luabind::object& output)
{
    BlockWorldClient* w = ClientWorld();
    // Looks the region up with GetRegion, where GetMapChunkData uses CreateGetRegion. If none is
    // found, the data is dropped and an error is logged; the same message appears when there is no
    // client world at all.
    KelmEngine::BlockRegion* region = w ? w->GetRegion(static_cast<uint16_t>(chunkX / 32), static_cast<uint16_t>(chunkZ / 32)) : nullptr;
    if (region == nullptr)
        KelmEngine::CLogger::GetSingleton().WriteFormated("error: ApplyMapChunkData called when region is not loaded. ");
    else
        region->ApplyMapChunkData(chunkX, chunkZ, sectionMask, data, output);
    return output;
}

// Binds the static functions into the Lua table KelmTerrain, and has to be called for each Lua
// state that needs them. The main_thread_only mark covers the whole namespace, so a new def here
// is covered too.
void KelmTerrain::RegisterNamespace(lua_State* L)
{
    using namespace luabind;
    using T = KelmTerrain;
    // Two defs with one name form overloads chosen by the arguments. Some Lua names differ from
    // the C++ ones: SetBlockTemplate is SetBlockTemplateId, GetActiveRegion is
    // GetVisibleChunkRegion, and SetDamagedDegree is SetDamageDegree. Renaming them would break
    // scripts. In pure_out_value the placeholders count parameters from 1, so _3 and _4 must move
    // if parameters are added before them.
    module(L)
    [
        namespace_("KelmTerrain", luabind::main_thread_only)
        [
            def("GetElevation", &KelmTerrain::GetElevation),
            def("GetTerrainElevFile", &KelmTerrain::GetTerrainElevFile),
            def("GetTerrainOnloadScript", &KelmTerrain::GetTerrainOnloadScript),
            def("GetRegionValue", &KelmTerrain::GetRegionValue),
            def("GetRegionValue", &KelmTerrain::GetRegionValue4),
            def("GetVertexSpacing", &KelmTerrain::GetVertexSpacing),
            def("IsModified", &KelmTerrain::IsModified),
            def("SetContentModified", &KelmTerrain::SetContentModified),
            def("SetContentModified", &KelmTerrain::SetContentModified4),
            def("SetAllLoadedModified", &KelmTerrain::SetAllLoadedModified),
            def("SaveTerrain", &KelmTerrain::SaveTerrain),
            def("EnableLighting", &KelmTerrain::EnableLighting),
            def("GetTextureCount", &KelmTerrain::GetTextureCount),
            def("GetTexture", &KelmTerrain::GetTexture),
            def("ReplaceTexture", &KelmTerrain::ReplaceTexture),
            def("ReplaceTexture", &KelmTerrain::ReplaceTexture_),
            def("GetTexturesInCell", &KelmTerrain::GetTexturesInCell),
            def("RemoveTextureInCell", &KelmTerrain::RemoveTextureInCell),
            def("Paint", &KelmTerrain::Paint),
            def("Paint", &KelmTerrain::Paint_),
            def("UpdateTerrain", &KelmTerrain::UpdateTerrain),
            def("UpdateTerrain", &KelmTerrain::UpdateTerrain1),
            def("ReloadTerrain", &KelmTerrain::ReloadTerrain),
            def("GetAttributeObject", &KelmTerrain::GetAttributeObject),
            def("GetAttributeObjectAt", &KelmTerrain::GetAttributeObjectAt),
            def("IsHole", &KelmTerrain::IsHole),
            def("SetHole", &KelmTerrain::SetHole),
            def("UpdateHoles", &KelmTerrain::UpdateHoles),
            def("Flatten", &KelmTerrain::Flatten),
            def("Spherical", &KelmTerrain::Spherical),
            def("DigCircleFlat", &KelmTerrain::DigCircleFlat),
            def("GaussianHill", &KelmTerrain::GaussianHill),
            def("RadialScale", &KelmTerrain::RadialScale),
            def("Roughen_Smooth", &KelmTerrain::Roughen_Smooth),
            def("Ramp", &KelmTerrain::Ramp),
            def("AddHeightField", &KelmTerrain::AddHeightField),
            def("MergeHeightField", &KelmTerrain::MergeHeightField),
            def("PaintTerrainData", &KelmTerrain::PaintTerrainData),
            def("GetTerrainData", &KelmTerrain::GetTerrainData),
            def("SetVertexElevation", &KelmTerrain::SetVertexElevation),
            def("SnapPointToVertexGrid", &KelmTerrain::SnapPointToVertexGrid, pure_out_value(_3) + pure_out_value(_4)),
            def("SetVisibleDataMask", &KelmTerrain::SetVisibleDataMask),
            def("GetBlockAttributeObject", &T::GetBlockAttributeObject),
            def("EnterBlockWorld", &T::EnterBlockWorld),
            def("LeaveBlockWorld", &T::LeaveBlockWorld),
            def("IsInBlockWorld", &T::IsInBlockWorld),
            def("SaveBlockWorld", &T::SaveBlockWorld),
            def("DeleteAllBlocks", &T::DeleteAllBlocks),
            def("SetBlockTemplate", &T::SetBlockTemplateId),
            def("SetBlockTemplateByIdx", &T::SetBlockTemplateIdByIdx),
            def("GetBlockTemplate", &T::GetBlockTemplateId),
            def("GetBlockTemplateByIdx", &T::GetBlockTemplateIdByIdx),
            def("SetBlockUserData", &T::SetBlockUserData),
            def("SetBlockUserDataByIdx", &T::SetBlockUserDataByIdx),
            def("GetBlockUserData", &T::GetBlockUserData),
            def("GetBlockUserDataByIdx", &T::GetBlockUserDataByIdx),
            def("SetBlockMaterial", &T::SetBlockMaterial),
            def("GetBlockMaterial", &T::GetBlockMaterial),
            def("GetBlocksInRegion", &T::GetBlocksInRegion),
            def("GetActiveRegion", &T::GetVisibleChunkRegion),
            def("LoadBlockAsync", &T::LoadBlockAsync),
            def("Pick", &T::Pick),
            def("MousePick", &T::MousePick),
            def("FindFirstBlock", &T::FindFirstBlock),
            def("GetFirstBlock", &T::GetFirstBlock),
            def("RegisterBlockTemplate", &T::RegisterBlockTemplate),
            def("SetTemplateTexture", &T::SetTemplateTexture),
            def("SetBlockWorldYOffset", &T::SetBlockWorldYOffset),
            def("SelectBlock", &T::SelectBlock),
            def("SelectBlock", &T::SelectBlock1),
            def("DeselectAllBlock", &T::DeselectAllBlock),
            def("DeselectAllBlock", &T::DeselectAllBlock1),
            def("SetDamagedBlock", &T::SetDamagedBlock),
            def("SetDamagedDegree", &T::SetDamageDegree),
            def("GetChunkColumnTimeStamp", &T::GetChunkColumnTimeStamp),
            def("SetChunkColumnTimeStamp", &T::SetChunkColumnTimeStamp),
            def("GetMapChunkData", &T::GetMapChunkData),
            def("ApplyMapChunkData", &T::ApplyMapChunkData),
            def("GetBlockFullData", &T::GetBlockFullData, pure_out_value(_4) + pure_out_value(_5)),
            def("SetBlockWorldSunIntensity", &T::SetBlockWorldSunIntensity)
        ]
    ];
}

// Starts a new world: names the scene, rebuilds the tile tree to fit the size, points the WORLD
// path variable at the folder of the config file and then builds the terrain from that file.
// Nothing is reported back, so a script cannot see from the call whether it worked.
void CreateWorld(const char* name, float size, const char* configFile)
{
    KelmEngine::CSceneObject* scene = KelmEngine::CSceneObject::GetInstance();
    CGlobalTerrain* terrain = ScriptTerrain();
    // All checks come before the first change, so a refused call leaves the scene as it was. The
    // terrain is also null off the main thread, which stops such a call here.
    if (scene == nullptr || terrain == nullptr || configFile == nullptr)
        return;
    scene->SetIdentifier(name != nullptr ? name : "");
    // the tile tree is log2(size / 128) levels deep, at least 2
    const double levels = size > 0.f ? std::log10(size * 0.0078125) / 0.30103 : 0.0;
    // The cast drops the fraction: a size of 20000 gives 156.25 and log2 of about 7.29, so depth
    // 7, while 500 gives about 1.97 and is raised to 2. A size that is zero, negative or not a
    // number also ends at 2. Infinite or huge results fall back to 2 as well, not to the top value
    // of 29, and are sorted out before the cast because converting them to int may be undefined.
    const int depth = std::max(2, std::isfinite(levels) && levels < 30.0 ? (int)levels : 2);
    // The tree takes half the side length: a size of 20000 is passed as 10000.
    scene->GetTileRoot()->ResetTerrain(size / 2.f, depth);
    std::string canonical;
    KelmEngine::CKelmFile::ToCanonicalFilePath(canonical, configFile);
    std::string folder = KelmEngine::CKelmFile::GetParentDirectoryFromPath(canonical);
    // Removes one closing slash, so "worlds/a/" becomes "worlds/a". The length test keeps a lone
    // "/" intact and also guards back(), which must not be called on an empty string.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // Set before CreateTerrain, so the variable already points to the new folder when the terrain
    // is built. The folder comes from the canonical path, while the terrain gets the config file
    // name exactly as the script gave it.
    KelmEngine::CPathReplaceables::GetSingleton().AddVariable(KelmEngine::CPathVariable("WORLD", folder, true, true));
    terrain->CreateTerrain(configFile);
}

// Builds a terrain from a single height map and needs no config file. Unlike CreateWorld it leaves
// the scene's name and the WORLD variable alone, and it takes the radius and the depth directly
// instead of working them out from a size.
void CreateGlobalTerrain(float radius, int depth, const char* heightmapFile, float terrainSize, float elevScale, int swapVertical,
    const char* mainTextureFile, const char* commonTextureFile, int maxBlockSize, float detailThreshold)
{
    KelmEngine::CSceneObject* scene = KelmEngine::CSceneObject::GetInstance();
    CGlobalTerrain* terrain = ScriptTerrain();
    if (scene == nullptr || terrain == nullptr)
        return;
    // objects descend the tile tree to its leaves: no deeper than a world made by CreateWorld can be
    scene->GetTileRoot()->ResetTerrain(radius, std::min(depth, 29));
    // Comes after the tile tree has been reset, the same order as in CreateWorld.
    terrain->CreateSingleTerrain(heightmapFile, terrainSize, elevScale, swapVertical, mainTextureFile, commonTextureFile, maxBlockSize, detailThreshold);
}

// Adds the two creation functions to the table KelmScene, apart from KelmTerrain, so a Lua state
// gets them only if this is called as well as RegisterNamespace.
void RegisterCreateWorld(lua_State* L)
{
    using namespace luabind;
    module(L)[namespace_("KelmScene", luabind::main_thread_only)[def("CreateWorld", &CreateWorld), def("CreateGlobalTerrain", &CreateGlobalTerrain)]];
}
} // namespace KelmScripting

// ---- exported plain functions: the terrain and client block world entries, for callers without a scripting state ----

extern "C"
{
// The wrappers in this block have C linkage, so their symbol names are exactly as written and can
// be looked up by text. The attribute keeps them visible outside the library and present even
// though no ordinary code may call them. Each one only forwards, and so inherits the null and
// thread checks of the function it calls.
__attribute__((visibility("default"), used)) float KelmTerrain_GetElevation(float x, float z)
{
    return KelmScripting::KelmTerrain::GetElevation(x, z);
}
__attribute__((visibility("default"), used)) void KelmTerrain_UpdateHoles(float x, float z)
{
    KelmScripting::KelmTerrain::UpdateHoles(x, z);
}
__attribute__((visibility("default"), used)) bool KelmTerrain_IsHole(float x, float z)
{
    return KelmScripting::KelmTerrain::IsHole(x, z);
}
__attribute__((visibility("default"), used)) void KelmTerrain_SetHole(float x, float z, bool hole)
{
    KelmScripting::KelmTerrain::SetHole(x, z, hole);
}
// Here either pointer may be null if the caller does not want that value.
__attribute__((visibility("default"), used)) void KelmTerrain_GetBlockFullData(uint16_t x, uint16_t y, uint16_t z, uint16_t* templateId, uint32_t* userData)
{
    // Locals take the results because the function called below writes through both pointers
    // without testing them.
    uint16_t id = 0;
    uint32_t data = 0;
    KelmScripting::KelmTerrain::GetBlockFullData(x, y, z, &id, &data);
    if (templateId)
        *templateId = id;
    if (userData)
        *userData = data;
}
// Forwards to SelectBlock1, as C has no overloads: the group must always be given here, with no
// default of 0.
__attribute__((visibility("default"), used)) void KelmTerrain_SelectBlock(uint16_t x, uint16_t y, uint16_t z, bool selected, int group)
{
    KelmScripting::KelmTerrain::SelectBlock1(x, y, z, selected, group);
}
__attribute__((visibility("default"), used)) void KelmTerrain_SetBlockTemplateId(float x, float y, float z, uint16_t templateId)
{
    KelmScripting::KelmTerrain::SetBlockTemplateId(x, y, z, templateId);
}
// The id is 32 bits wide here too and is cut to 16 further down, in the static function.
__attribute__((visibility("default"), used)) void KelmTerrain_SetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z, uint32_t templateId)
{
    KelmScripting::KelmTerrain::SetBlockTemplateIdByIdx(x, y, z, templateId);
}
__attribute__((visibility("default"), used)) uint16_t KelmTerrain_GetBlockTemplateId(float x, float y, float z)
{
    return KelmScripting::KelmTerrain::GetBlockTemplateId(x, y, z);
}
__attribute__((visibility("default"), used)) uint16_t KelmTerrain_GetBlockTemplateIdByIdx(uint16_t x, uint16_t y, uint16_t z)
{
    return KelmScripting::KelmTerrain::GetBlockTemplateIdByIdx(x, y, z);
}
__attribute__((visibility("default"), used)) void KelmTerrain_SetBlockUserData(float x, float y, float z, uint32_t data)
{
    KelmScripting::KelmTerrain::SetBlockUserData(x, y, z, data);
}
__attribute__((visibility("default"), used)) void KelmTerrain_SetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z, uint32_t data)
{
    KelmScripting::KelmTerrain::SetBlockUserDataByIdx(x, y, z, data);
}
__attribute__((visibility("default"), used)) uint32_t KelmTerrain_GetBlockUserData(float x, float y, float z)
{
    return KelmScripting::KelmTerrain::GetBlockUserData(x, y, z);
}
__attribute__((visibility("default"), used)) uint32_t KelmTerrain_GetBlockUserDataByIdx(uint16_t x, uint16_t y, uint16_t z)
{
    return KelmScripting::KelmTerrain::GetBlockUserDataByIdx(x, y, z);
}
__attribute__((visibility("default"), used)) int32_t KelmTerrain_FindFirstBlock(uint16_t x, uint16_t y, uint16_t z, uint16_t side, uint32_t maxLength, uint32_t attributeFilter, int category)
{
    return KelmScripting::KelmTerrain::FindFirstBlock(x, y, z, side, maxLength, attributeFilter, category);
}
__attribute__((visibility("default"), used)) int32_t KelmTerrain_GetFirstBlock(uint16_t x, uint16_t y, uint16_t z, int templateId, uint16_t side, uint32_t maxLength)
{
    return KelmScripting::KelmTerrain::GetFirstBlock(x, y, z, templateId, side, maxLength);
}
__attribute__((visibility("default"), used)) void KelmTerrain_LoadBlockAsync(uint16_t x, uint16_t y, uint16_t z, uint16_t templateId, uint32_t data)
{
    KelmScripting::KelmTerrain::LoadBlockAsync(x, y, z, templateId, data);
}
__attribute__((visibility("default"), used)) bool KelmTerrain_SetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face, int32_t materialId)
{
    return KelmScripting::KelmTerrain::SetBlockMaterial(x, y, z, face, materialId);
}
__attribute__((visibility("default"), used)) int32_t KelmTerrain_GetBlockMaterial(uint16_t x, uint16_t y, uint16_t z, int16_t face)
{
    return KelmScripting::KelmTerrain::GetBlockMaterial(x, y, z, face);
}
}

namespace
{
// Pairs each wrapper above with the name it is looked up by and marks it for the main thread. The
// list is built when the program or library is loaded, before any of its functions is needed. A
// new wrapper needs an entry here as well, with the text spelled exactly like the function; the
// compiler checks the address but not the string.
const luabind::c_export_list kTerrainExports{
	luabind::c_export<&KelmTerrain_GetElevation>("KelmTerrain_GetElevation", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_UpdateHoles>("KelmTerrain_UpdateHoles", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_IsHole>("KelmTerrain_IsHole", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_SetHole>("KelmTerrain_SetHole", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_GetBlockFullData>("KelmTerrain_GetBlockFullData", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_SelectBlock>("KelmTerrain_SelectBlock", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_SetBlockTemplateId>("KelmTerrain_SetBlockTemplateId", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_SetBlockTemplateIdByIdx>("KelmTerrain_SetBlockTemplateIdByIdx", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_GetBlockTemplateId>("KelmTerrain_GetBlockTemplateId", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_GetBlockTemplateIdByIdx>("KelmTerrain_GetBlockTemplateIdByIdx", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_SetBlockUserData>("KelmTerrain_SetBlockUserData", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_SetBlockUserDataByIdx>("KelmTerrain_SetBlockUserDataByIdx", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_GetBlockUserData>("KelmTerrain_GetBlockUserData", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_GetBlockUserDataByIdx>("KelmTerrain_GetBlockUserDataByIdx", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_FindFirstBlock>("KelmTerrain_FindFirstBlock", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_GetFirstBlock>("KelmTerrain_GetFirstBlock", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_LoadBlockAsync>("KelmTerrain_LoadBlockAsync", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_SetBlockMaterial>("KelmTerrain_SetBlockMaterial", luabind::main_thread_only),
	luabind::c_export<&KelmTerrain_GetBlockMaterial>("KelmTerrain_GetBlockMaterial", luabind::main_thread_only)};
} // namespace
