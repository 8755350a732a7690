/*
 * Implements the scene functions that scripts call and binds them to Lua as the KelmScene
 * namespace. Functions fetch the current scene when called, and without one the lookups give an
 * empty handle and the setters do nothing. Variants that take a key, file or model number load the
 * asset through the world asset manager and forward to the variant that takes an asset, where the
 * checks and the real work are. Mesh, physics and character creators hand back an object they have
 * not put in the scene themselves; Attach does that, and Delete ends its life. LoadKelmScene at
 * the end ties script names to these functions.
 */
#include "scriptapi/scene/KelmScriptingSceneApi.h"
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "scriptapi/scene/KelmScriptingCharacter.h"
#include "scriptapi/scene/KelmScriptingControllers.h"
#include "scriptapi/scene/KelmScriptingMiniSceneGraph.h"
#include "scriptapi/scene/KelmScriptingObject.h"
#include "scriptapi/scene/KelmScriptingPicking.h"
#include "scriptapi/scene/KelmScriptingTerrain.h"
#include "KelmScriptBindings/luabind/c_exports.hpp"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include "KelmScriptBindings/KelmScriptingGlobal.h"
#include "KelmScriptBindings/KelmScriptingIO.h"
#include "KelmScriptBindings/KelmScriptingScene.h"
#include "app/Globals.h"
#include "app/Portability.h"
#include "assets/AssetEntity.h"
#include "assets/model/CharFaceSkin.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/model/KelmXModelExporter.h"
#include "core/AttributesManager.h"
#include "math/LinearColor.h"
#include "math/Matrix4.h"
#include "model/gltf/GltfModel.h"
#include "scene/IBipedCharacter.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/effects/MissileObject.h"
#include "scene/effects/OceanManager.h"
#include "scene/effects/SkyMesh.h"
#include "scene/effects/SunLight.h"
#include "scene/object/ManagedLoader.h"
#include "scene/graph/PortalNode.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "scene/graph/ZoneNode.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshObject.h"
#include "scene/mesh/MeshPhysicsObject.h"
#include "scene/object/BaseObject.h"
#include "scene/object/GameObject.h"
#include "util/Logger.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace KelmEngine;

namespace KelmScripting
{
namespace
{
CSceneObject* Scene() { return CSceneObject::GetInstance(); }

// True when the handle holds an entity that the asset services still accept and whose type equals
// kind. The tests run in that order so the type is asked of a valid entity only. The mesh creators
// rely on this result for their unchecked static casts.
bool Usable(const KelmAssetObject& asset, int kind)
{
	IAttributeFields* a = asset.GetAssetEntity();
	return a != nullptr && AssetScriptServices().IsValid(a) && AssetScriptServices().GetType(a) == kind;
}

// A failed load becomes an empty handle, so callers can forward it without a test of their own and
// let the asset variant decide what a missing asset means.
KelmAssetObject LoadedAsset(AssetEntity* asset) { return asset ? KelmAssetObject(asset) : KelmAssetObject(); }

CKelmWorldAsset* WorldAsset() { return CKelmWorldAsset::GetSingleton(); }


/** Marks the terrain content under the object modified, unless loading or a global character. */
void MarkTerrainModified(CBaseObject* obj)
{
	CSceneObject* scene = Scene();
	// A scene that is not persistent leaves the terrain unmarked as well. The type is compared
	// first, so IsGlobal is asked only of objects from _Biped upwards; an object of a lower type
	// is marked whatever IsGlobal would say.
	if (scene == nullptr || CGlobals::IsLoading() || (obj->GetMyType() >= _Biped && obj->IsGlobal()) || !scene->IsPersistent())
		return;
	// Terrain is addressed by x and z, so the height is dropped. The mark lands where the object
	// stands now, which is why callers must run this while the object still exists.
	const DVector3 p = obj->GetPosition();
	KelmTerrain::SetContentModified4((float)p.x, (float)p.z, true, 0x10);
}
} // namespace

// Numbers are separated by white space: "0.5 0.6 0.7" is taken as it stands, while "0.5,0.6,0.7"
// stops at the first comma with one number read and gives white. Values are not clamped to 0..1.
void ParseFogColor(const char* text, float rgb[3])
{
	rgb[0] = rgb[1] = rgb[2] = 1.f;
	// Parsing goes into locals so that a text which breaks off early cannot leave a half-written
	// colour: "0.2 0.3" reads two numbers, the count test fails and rgb stays 1, 1, 1.
	float r = 1.f, g = 1.f, b = 1.f;
	if (text != nullptr && std::sscanf(text, "%f %f %f", &r, &g, &b) >= 3)
	{
		rgb[0] = r;
		rgb[1] = g;
		rgb[2] = b;
	}
}

// The output is fully written on every path. The fourth column is not part of the text and keeps
// its identity values 0, 0, 0, 1, so twelve numbers are enough for a rotation and scale part plus
// a translation.
void ParseLocalTransform(const char* text, float m[16])
{
	static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	// The identity goes in first: it is the answer for null or incomplete text, and it supplies
	// the fourth column when the text is complete.
	std::memcpy(m, kIdentity, sizeof(kIdentity));
	float v[12];
	// The array v has no initial values, so anything short of twelve conversions must return
	// before it is read. An empty text makes sscanf return EOF, which is negative and takes the
	// same way out.
	if (text == nullptr || std::sscanf(text, "%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
							   &v[8], &v[9], &v[10], &v[11]) < 12)
		return;
	// The source has three numbers per row and the matrix four. For row 3, column 1, v[10] goes to
	// m[13]; the last three numbers, v[9] to v[11], therefore fill the translation at m[12] to
	// m[14].
	for (int row = 0; row < 4; ++row)
		for (int col = 0; col < 3; ++col)
			m[row * 4 + col] = v[row * 3 + col];
}

// ---- finding objects

KelmObject KelmSceneApi::GetObjectByName(const char* name)
{
	// A name is either plain, which means a global object, or "<kind>rest", where the kind selects
	// the lookup and the rest is the name given to it. "<zone>cave" asks the scene for the zone
	// node "cave".
	CSceneObject* scene = Scene();
	if (name == nullptr || scene == nullptr)
		return KelmObject();
	if (name[0] != '<')
		return KelmObject(scene->GetGlobalObject(name));
	// A missing '>' is tolerated: everything after '<' is then the kind and the rest is empty, so
	// "<player" finds the player just as "<player>" does.
	const char* close = std::strchr(name + 1, '>');
	const size_t kindLength = close ? (size_t)(close - name - 1) : std::strlen(name + 1);
	// Kinds of up to 47 characters are accepted; a longer one gives an empty handle before any
	// string is built.
	if (kindLength > 47)
		return KelmObject();
	const std::string kind(name + 1, kindLength);
	const std::string rest = close ? std::string(close + 1) : std::string();
	// An empty kind falls back to the global lookup, so "<>bob" finds the same object as "bob".
	if (kind.empty())
		return KelmObject(scene->GetGlobalObject(rest));
	// The rest of the name is ignored for the player and for the root, so "<player>x" is still the
	// current player. CreateCharacter depends on this when it decides which names to leave alone.
	if (kind == "player")
		return KelmObject(scene->GetCurrentPlayer());
	if (kind == "root")
		return KelmObject(scene);
	if (kind == "portal")
		return KelmObject(scene->GetPortalNode(rest));
	if (kind == "zone")
		return KelmObject(scene->GetZoneNode(rest));
	if (kind == "managed_loader")
		return KelmObject(scene->GetManagedLoader(rest));
	// Characters that are not global are filed under the tile root, so they are searched for
	// there. Without a tile root the handle is built from null.
	if (kind == "NPC")
		return KelmObject(scene->GetTileRoot() ? scene->GetTileRoot()->SearchObject(rest.c_str(), 0, 0) : nullptr);
	// An unknown kind is not retried as a global name: "<foo>bar" gives an empty handle even if
	// some object carries that whole text as its name.
	return KelmObject();
}

// The form without a radius searches within 0.01 of the point, so it suits callers that know the
// position almost exactly.
KelmObject KelmSceneApi::GetObjectAt(float x, float y, float z) { return GetObjectAt4(x, y, z, 0.01f); }

KelmObject KelmSceneApi::GetObjectAt4(float x, float y, float z, float radius)
{
	CSceneObject* scene = Scene();
	return scene ? KelmObject(scene->GetLocalObject(Vector3(x, y, z), radius)) : KelmObject();
}

// The id lookup goes through CBaseObject and not through the scene, so this and CheckExist need no
// scene test.
KelmObject KelmSceneApi::GetObjectByID(int id) { return KelmObject(CBaseObject::GetObjectByID(id)); }
KelmObject KelmSceneApi::GetPlayer() { return Scene() ? KelmObject(Scene()->GetCurrentPlayer()) : KelmObject(); }

KelmObject KelmSceneApi::GetNextObject(const KelmObject& obj)
{
	CSceneObject* scene = Scene();
	CBaseObject* o = obj.get();
	// GetNextPlayer is asked only about objects of type _Biped or above. Any other object, like an
	// empty handle, ends the walk with an empty result, which a script loop can use as its stop
	// condition.
	if (scene == nullptr || o == nullptr || o->GetMyType() < _Biped)
		return KelmObject();
	return KelmObject(scene->GetNextPlayer(o));
}

KelmObject KelmSceneApi::TogglePlayer() { return Scene() ? KelmObject(Scene()->TogglePlayer()) : KelmObject(); }
KelmObject KelmSceneApi::GetActor() { return Scene() ? KelmObject(Scene()->GetCurrentActor()) : KelmObject(); }

void KelmSceneApi::SetActor(const KelmObject& obj)
{
	// An empty handle passes null on to the scene as the new actor; it is not filtered out here.
	if (CSceneObject* scene = Scene())
		scene->SetCurrentActor(obj.get());
}

bool KelmSceneApi::CheckExist(int id) { return CBaseObject::GetObjectByID(id) != nullptr; }

// ---- creating objects

KelmObject KelmSceneApi::CreateMeshObjectByKey(const char* name, const char* key, float bx, float by, float bz, float facing, bool solid, const char* transform)
{
	CKelmWorldAsset* assets = WorldAsset();
	// A missing asset manager, a null key and a failed load all arrive as an empty asset, which
	// CreateMeshObject turns down. The failure is thus decided in one place.
	return CreateMeshObject(name, (assets && key) ? LoadedAsset(assets->GetMesh(key)) : KelmAssetObject(), bx, by, bz, facing, solid, transform);
}

KelmObject KelmSceneApi::CreateMeshObject(const char* name, const KelmAssetObject& asset, float bx, float by, float bz, float facing, bool, const char* transform)
{
	// The asset is tested before the instance is created, so a refused asset leaves no half-built
	// object behind.
	if (!Usable(asset, AssetEntity::mesh))
		return KelmObject();
	auto* mesh = static_cast<CMeshObject*>(CMeshObject::CreateInstance());
	// The casts down to MeshEntity have no run-time check; they hold because Usable has just
	// confirmed the type is mesh.
	mesh->InitObject(static_cast<MeshEntity*>(static_cast<AssetEntity*>(asset.GetAssetEntity())), nullptr, Vector3(0.f, 0.f, 0.f));
	mesh->SetBoundingBox(bx, by, bz, facing);
	float m[16];
	// Null or incomplete transform text gives the identity, so a script may leave the transform
	// out.
	ParseLocalTransform(transform, m);
	mesh->SetLocalTransform(Matrix4(m));
	mesh->SetMyType((ObjectType)23);
	// The mesh object carries the given name, as the mesh-physics object does.
	if (name != nullptr)
		mesh->SetIdentifier(name);
	return KelmObject(mesh);
}

KelmObject KelmSceneApi::CreateMeshPhysicsObjectByKey(const char* name, const char* key, float bx, float by, float bz, bool physics, const char* transform)
{
	CKelmWorldAsset* assets = WorldAsset();
	return CreateMeshPhysicsObject(name, (assets && key) ? LoadedAsset(assets->GetMesh(key)) : KelmAssetObject(), bx, by, bz, physics, transform);
}

KelmObject KelmSceneApi::CreateMeshPhysicsObject(const char* name, const KelmAssetObject& asset, float bx, float by, float bz, bool physics, const char* transform)
{
	// The same asset test as in CreateMeshObject, and for the same reason: InitObject below
	// receives the entity through unchecked casts.
	if (!Usable(asset, AssetEntity::mesh))
		return KelmObject();
	auto* obj = static_cast<CMeshPhysicsObject*>(CMeshPhysicsObject::CreateInstance());
	float m[16];
	ParseLocalTransform(transform, m);
	obj->InitObject(static_cast<MeshEntity*>(static_cast<AssetEntity*>(asset.GetAssetEntity())), bx, by, bz, physics, Matrix4(m));
	// A null name is stored as an empty string, whereas CreateMeshObject leaves the identifier
	// untouched in that case.
	obj->SetIdentifier(name ? name : "");
	return KelmObject(obj);
}

KelmObject KelmSceneApi::CreateCharacter(const char* name, const KelmAssetObject& asset, const char* onLoad, bool global, float radius, float facing, float scaling)
{
	// Unlike the mesh creators, a missing or invalid asset is not a failure here. The character is
	// still made, with a null model given to InitCharacter.
	IAttributeFields* model = (asset.GetAssetEntity() && AssetScriptServices().IsValid(asset.GetAssetEntity())) ? asset.GetAssetEntity() : nullptr;
	std::string unique = name ? name : "";
	// Names whose kind ignores the name ("<player>..." with a player, "<root>...") are taken as given.
	const bool kindIgnoresName = unique.rfind("<player>", 0) == 0 || unique.rfind("<root>", 0) == 0;
	// For the names left out of this test the lookup finds the same object whatever suffix is
	// added, so the loop below would never end. The other names are tested through
	// GetObjectByName, which means a plain name is compared with global objects.
	if (!kindIgnoresName && GetObjectByName(unique.c_str()).IsValid())
	{
		// The random number is always added to the original name and not to the last attempt. If
		// "bob" and "bob7" are taken, the next try is "bob" with a new number, not "bob7" with
		// more digits.
		const std::string base = unique;
		do
			unique = base + std::to_string(my_rand());
		while (GetObjectByName(unique.c_str()).IsValid());
	}
	if (model != nullptr)
	{
		const std::string key = AssetScriptServices().GetKeyName(model);
		// A key with "_s" at the fourth and third place from its end makes the character
		// non-global whatever the caller asked. "tree_s12" has 8 characters with '_' at index 4
		// and 's' at 5, so it matches; the last two characters are not examined. The length test
		// demands at least one character before the suffix and keeps the indexes in range.
		if (key.size() >= 5 && key[key.size() - 4] == '_' && key[key.size() - 3] == 's')
			global = false;
	}
	IAttributeFields* made = CAttributesManager::GetSingleton().CreateObject("CBipedObject");
	// The cast also accepts null, so an unregistered class, an object that is no CBaseObject and
	// one without a biped interface all end in the single test below.
	auto* obj = dynamic_cast<CBaseObject*>(made);
	IBipedCharacter* biped = obj ? obj->QueryBipedCharacter() : nullptr;
	if (biped == nullptr)
	{
		CLogger::GetSingleton().WriteFormated("warning: failed to create unregistered object of type %s \n", "CBipedObject");
		return KelmObject();
	}
	// The flag may have been cleared by the model key above, so from here on it can differ from
	// the argument. It decides the type code, and the type code must agree with the MakeGlobal
	// call further down.
	if (global)
	{
		obj->SetMyType((ObjectType)64);
		// A radius of zero or less sets bit 0x04 in addition to 0x10. In the non-global branch the
		// same comparison chooses between type 41 and type 42.
		obj->SetAttribute(radius <= 0.f ? 0x14 : 0x10, true);
	}
	else
		obj->SetMyType((ObjectType)(radius <= 0.f ? 41 : 42));
	obj->SetIdentifier(unique);
	IGameObject* game = obj->QueryIGameObject();
	// a character that is not global lives in the tile under it, as its type code says:
	// game objects start global, which would file it at the root of the tile tree, where
	// sphere queries and the tile search never reach it
	if (!global && game != nullptr)
		game->MakeGlobal(false);
	if (game != nullptr && onLoad != nullptr && onLoad[0] != '\0')
		game->SetOnLoadScript(onLoad);
	// The radius and the yaw are in place before InitCharacter takes the model, while the size
	// scale is applied after it. Keep this order when adding settings.
	biped->SetPhysicsRadius(radius);
	obj->SetYaw(facing);
	biped->InitCharacter(model);
	// A scaling of exactly 1 is skipped, so the character keeps the size that InitCharacter gave
	// it.
	if (scaling != 1.f && game != nullptr)
		game->SetSizeScale(scaling);
	obj->SetModified(true);
	return KelmObject(obj);
}

KelmObject KelmSceneApi::CreateCharacterByKey(const char* name, const char* key, const char* onLoad, bool global, float radius, float facing, float scaling)
{
	CKelmWorldAsset* assets = WorldAsset();
	// An empty key counts as no key, and no lookup is made for it. The result is then a character
	// without a model, not an empty handle.
	KelmAssetObject asset = (assets && key && key[0]) ? LoadedAsset(assets->GetKelmX(key)) : KelmAssetObject();
	return CreateCharacter(name, asset, onLoad, global, radius, facing, scaling);
}

KelmObject KelmSceneApi::CreateObject(const char* className, const char* name, double x, double y, double z)
{
	if (className == nullptr)
		return KelmObject();
	// The result is null both when the manager makes nothing for the class name and when it makes
	// something that is not a CBaseObject; the two cases share one warning.
	auto* obj = dynamic_cast<CBaseObject*>(CAttributesManager::GetSingleton().CreateObject(className));
	if (obj == nullptr)
	{
		CLogger::GetSingleton().WriteFormated("warning: failed to create unregistered object of type %s \n", className);
		return KelmObject();
	}
	obj->SetIdentifier(name ? name : "");
	// The position stays in double precision all the way, unlike the float boxes and offsets of
	// the other creators.
	obj->SetPosition(DVector3(x, y, z));
	return KelmObject(obj);
}

KelmObject KelmSceneApi::CreateZone(const char* name, const char* planes, float w, float h, float d, float facing)
{
	CSceneObject* scene = Scene();
	// Zones come from the scene under their name and not from the class factory. Whatever node is
	// returned gets its box and planes from this call, with null texts passed as empty strings.
	auto* zone = scene ? dynamic_cast<CZoneNode*>(scene->CreateGetZoneNode(name ? name : "")) : nullptr;
	if (zone == nullptr)
		return KelmObject();
	zone->SetIdentifier(name ? name : "");
	zone->SetBoundingBox(w, h, d, facing);
	zone->SetZonePlanes(planes ? planes : "");
	return KelmObject(zone);
}

KelmObject KelmSceneApi::CreatePortal(const char* name, const char* home, const char* target, const char* points, float w, float h, float d, float facing)
{
	CSceneObject* scene = Scene();
	// As with zones, the scene supplies the node. The two zones are passed on by name only, and
	// nothing here tests whether those zones exist.
	CPortalNode* portal = scene ? scene->CreateGetPortalNode(name ? name : "") : nullptr;
	if (portal == nullptr)
		return KelmObject();
	portal->SetIdentifier(name ? name : "");
	portal->SetBoundingBox(w, h, d, facing);
	portal->SetPortalPoints(points ? points : "");
	portal->SetHomeZone(home ? home : "");
	portal->SetTargetZone(target ? target : "");
	return KelmObject(portal);
}

KelmObject KelmSceneApi::CreateManagedLoader(const char* name)
{
	// one loader per name: an existing one is handed out again
	CSceneObject* scene = Scene();
	return (scene && name) ? KelmObject(scene->CreateManagedLoader(name)) : KelmObject();
}

bool KelmSceneApi::CreateSkyBoxByKey(const char* name, const char* key, float bx, float by, float bz, float offset)
{
	CKelmWorldAsset* assets = WorldAsset();
	return CreateSkyBox(name, (assets && key) ? LoadedAsset(assets->GetMesh(key)) : KelmAssetObject(), bx, by, bz, offset);
}

bool KelmSceneApi::CreateSkyBox(const char* name, const KelmAssetObject& mesh, float bx, float by, float bz, float offset)
{
	CSceneObject* scene = Scene();
	// Sky boxes report success as a bool instead of a handle. A null name is refused because the
	// name is what DeleteSkyBox later uses to find the sky.
	if (scene == nullptr || name == nullptr || !Usable(mesh, AssetEntity::mesh))
		return false;
	return scene->CreateSkyBox(name, dynamic_cast<AssetEntity*>(mesh.GetAssetEntity()), bx, by, bz, offset);
}

void KelmSceneApi::DeleteSkyBox(const char* name)
{
	// nil names no sky: nothing is released.
	if (CSceneObject* scene = Scene(); scene && name)
		scene->DeleteSkyBox(name);
}

void KelmSceneApi::FireMissileByID(int id, float speed, double sx, double sy, double sz, double tx, double ty, double tz)
{
	// A negative model number names none of the built-in missile models: nothing is fired.
	if (id < 0)
		return;
	CKelmWorldAsset* assets = WorldAsset();
	// A number that loads no model still reaches FireMissile and is logged there, whereas a
	// negative one has already returned silently.
	FireMissile(assets ? LoadedAsset(assets->LoadKelmXByID(id)) : KelmAssetObject(), speed, sx, sy, sz, tx, ty, tz);
}

void KelmSceneApi::FireMissileByFile(const char* file, float speed, double sx, double sy, double sz, double tx, double ty, double tz)
{
	CKelmWorldAsset* assets = WorldAsset();
	FireMissile((assets && file) ? LoadedAsset(assets->LoadKelmX("", file)) : KelmAssetObject(), speed, sx, sy, sz, tx, ty, tz);
}

void KelmSceneApi::FireMissile(const KelmAssetObject& model, float speed, double sx, double sy, double sz, double tx, double ty, double tz)
{
	CSceneObject* scene = Scene();
	// The cast is the type check for the model: an empty handle or an asset that is not a
	// KelmXEntity gives null.
	auto* entity = dynamic_cast<KelmXEntity*>(model.GetAssetEntity());
	// The scene is asked for a missile only once the scene and the model are both known to be
	// there, so a bad model does not use one up.
	CMissileObject* missile = (scene && entity) ? scene->NewMissile() : nullptr;
	if (missile == nullptr)
	{
		CLogger::GetSingleton().WriteFormated("failed creating missile object.\n");
		return;
	}
	// The start point is set before InitObject, which receives only the target and the speed and
	// so has to take the start from the object. The start keeps double precision; the target is
	// narrowed to float.
	missile->SetPosition(DVector3(sx, sy, sz));
	missile->InitObject(entity, Vector3((float)tx, (float)ty, (float)tz), speed);
}

// ---- membership

void KelmSceneApi::Attach(const KelmObject& handle)
{
	CBaseObject* obj = handle.get();
	CSceneObject* scene = Scene();
	if (obj == nullptr || scene == nullptr)
		return;
	scene->SetModified(true);
	// An object that already sits in a tile is taken out and put back, so that an object moved
	// since its last attach is filed by its present position.
	if (obj->GetTileContainer() != nullptr)
	{
		// Detaching can drop the last reference to the object. This one keeps it alive until it is
		// attached again; without it AttachObject could receive a destroyed object. If detaching
		// fails, the object is left where it was.
		ref_ptr<CBaseObject> keep(obj);
		if (scene->DetachObject(obj))
			scene->AttachObject(obj);
	}
	else
		scene->AttachObject(obj);
	MarkTerrainModified(obj);
}

void KelmSceneApi::Detach(const KelmObject& handle)
{
	// The object is taken out of the scene but the handle is left as it is, so a script can attach
	// the object again. The terrain content is not marked here, in contrast to Attach and Delete.
	if (CBaseObject* obj = handle.get(); obj && Scene())
		Scene()->DetachObject(obj);
}

void KelmSceneApi::Delete(KelmObject& handle)
{
	CBaseObject* obj = handle.get();
	CSceneObject* scene = Scene();
	if (obj == nullptr || scene == nullptr)
		return;
	// This has to come before DeleteObject because it reads the object's type and position.
	MarkTerrainModified(obj);
	IGameObject* game = obj->QueryIGameObject();
	// Objects without the game object interface just lose their persistent flag. A game object
	// that is persistent is also saved, and the flag must be cleared first so that the save
	// records it as no longer persistent. A game object that was never persistent skips both
	// steps.
	if (game == nullptr || game->IsPersistent())
	{
		obj->SetPersistent(false);
		if (game != nullptr)
			game->SaveToDB();
	}
	scene->DeleteObject(obj);
	// The caller's handle is emptied because its object has been given up for deletion. This is
	// why the parameter is a non-const reference.
	handle.reset();
}

void KelmSceneApi::Reset()
{
	if (CSceneObject* scene = Scene())
		scene->ResetScene();
}

// ---- fog, light, shadows, switches

void KelmSceneApi::SetFog(bool enable, const char* color, float start, float end, float density)
{
	CSceneObject* scene = Scene();
	if (scene == nullptr)
		return;
	float rgb[3];
	// Null or unreadable colour text means white fog, not a refused call. The alpha handed to
	// PackSceneColor is a constant 1.
	ParseFogColor(color, rgb);
	scene->SetAndRestoreFog(enable, CSceneObject::PackSceneColor(LinearColor(rgb[0], rgb[1], rgb[2], 1.f)), start, end, density);
}

void KelmSceneApi::EnableLighting(bool enable)
{
	if (CSceneObject* scene = Scene())
		scene->EnableLight(enable);
}

bool KelmSceneApi::IsLightingEnabled() { return Scene() && Scene()->IsLightEnabled(); }

void KelmSceneApi::SetShadowMethod(int method)
{
	// The method number is reduced to on or off, so 1 and 3 have the same effect and zero or a
	// negative number turns shadows off. GetShadowMethod accordingly reports only 0 or 1, and a 3
	// set earlier does not read back as 3.
	if (CSceneObject* scene = Scene())
		scene->SetShadow(method > 0);
}

int KelmSceneApi::GetShadowMethod() { return (Scene() && Scene()->IsShadowsOn()) ? 1 : 0; }

void KelmSceneApi::Execute(const char* command)
{
	CSceneObject* scene = Scene();
	if (scene == nullptr || command == nullptr)
		return;
	// Commands must match in full, including case and spaces: "show OBB" works, "show obb" does
	// nothing. An unknown command is ignored without a log entry.
	const std::string c = command;
	if (c == "show report")
		scene->SetGenerateReport(true);
	else if (c == "hide report")
		scene->SetGenerateReport(false);
	else if (c == "show OBB")
		scene->ShowBoundingBox(true);
	else if (c == "hide OBB")
		scene->ShowBoundingBox(false);
}

KelmAttributeObject KelmSceneApi::GetAttributeObject() { return Scene() ? KelmAttributeObject(Scene()) : KelmAttributeObject(); }

KelmAttributeObject KelmSceneApi::GetAttributeObjectByName(const char* name)
{
	CBaseObject* child = (Scene() && name) ? Scene()->GetChildByName(name, false) : nullptr;
	return child ? KelmAttributeObject(child) : KelmAttributeObject();
}

KelmAttributeObject KelmSceneApi::GetAttributeObjectPlayer()
{
	// The null pointer is tested before wrapping, so a scene with no current player gives the
	// default attribute object. The lookups by name and for the sky follow the same pattern.
	CBaseObject* player = Scene() ? Scene()->GetCurrentPlayer() : nullptr;
	return player ? KelmAttributeObject(player) : KelmAttributeObject();
}

KelmAttributeObject KelmSceneApi::GetAttributeObjectSky()
{
	CSkyMesh* sky = Scene() ? Scene()->GetCurrentSky() : nullptr;
	return sky ? KelmAttributeObject(sky) : KelmAttributeObject();
}

KelmAttributeObject KelmSceneApi::GetAttributeObjectSunLight() { return Scene() ? KelmAttributeObject(Scene()->GetSunLight()) : KelmAttributeObject(); }

KelmAttributeObject KelmSceneApi::GetAttributeObjectOcean()
{
	// The ocean manager is a singleton of its own, so its attributes can be reached without a
	// current scene.
	COceanManager* ocean = COceanManager::GetInstance();
	return ocean ? KelmAttributeObject(ocean) : KelmAttributeObject();
}

// ---- native forms

void KelmSceneApi::DynamicSimulation(bool enable) { IPhysicsWorldSeam::GetInstance().SetDynamicsSimulationEnabled(enable); }

// The forms with an out parameter assign the result even when the lookup or creation fails, so the
// old content of the handle is lost in that case too.
void KelmSceneApi::GetObject(KelmObject& out, const char* name) { out = GetObjectByName(name); }
void KelmSceneApi::GetPlayer(KelmObject& out) { out = GetPlayer(); }

void KelmSceneApi::CreateMeshPhysicsObject(KelmObject& out, const char* name, const KelmAssetObject& asset, float bx, float by, float bz, bool physics,
	const char* transform)
{
	out = CreateMeshPhysicsObject(name, asset, bx, by, bz, physics, transform);
}

void KelmSceneApi::CreateCharacter(KelmObject& out, const char* name, const KelmAssetObject& asset, const char* onLoad, bool global, float radius,
	float facing, float scaling)
{
	out = CreateCharacter(name, asset, onLoad, global, radius, facing, scaling);
}

void KelmSceneApi::GetAttributeObject(KelmAttributeObject& out) { out = GetAttributeObject(); }
void KelmSceneApi::GetAttributeObjectSky(KelmAttributeObject& out) { out = GetAttributeObjectSky(); }
void KelmSceneApi::GetAttributeObjectPlayer(KelmAttributeObject& out) { out = GetAttributeObjectPlayer(); }
void KelmSceneApi::GetAttributeObjectOcean(KelmAttributeObject& out) { out = GetAttributeObjectOcean(); }
void KelmSceneApi::GetAttributeObjectSunLight(KelmAttributeObject& out) { out = GetAttributeObjectSunLight(); }

// ---- character texture settings

void KelmSceneApi::SetCharacterRegionPath(int slot, const char* path)
{
	// Slots run from 0 to 41. A number outside that range is logged and dropped before it reaches
	// the settings; a null path is stored as an empty string.
	if (slot < 0 || slot > 41)
	{
		CLogger::GetSingleton().WriteFormated("warning: SetCharacterRegionPath with invalid slot %d\n", slot);
		return;
	}
	CCharCustomizeSysSetting::SetCharacterRegionPath(slot, path ? path : "");
}

const char* KelmSceneApi::GetCharacterRegionPath(int slot) { return CCharCustomizeSysSetting::GetRegionPath(slot); }

void KelmSceneApi::SetCharRegionCoordinates(int index, int x, int y, int width, int height)
{
	CCharCustomizeSysSetting::SetCharRegionCoordinates(index, x, y, width, height);
}

void KelmSceneApi::SetCharTextureSize(int charSize, int faceSize) { CCharCustomizeSysSetting::SetCharTextureSize(charSize, faceSize); }

// ---- export

bool KelmSceneApi::BmaxExportToSTL(const char* input, const char* output, bool binary)
{
	if (input == nullptr)
		return false;
	// Without an output name the extension is added to the input name and does not replace the old
	// one: "box.bmax" becomes "box.bmax.stl".
	const std::string out = (output != nullptr && output[0] != '\0') ? std::string(output) : std::string(input) + ".stl";
	// The path test is made on the final name, so a default name built from the input has to pass
	// it as well.
	if (!KelmIO::IsScriptWritablePath(out.c_str()))
		return false;
	return KelmXModelExporter::BmaxExportToSTL(input, out.c_str(), binary);
}

bool KelmSceneApi::BlocksExportTo_glTF(const char* blocks, const char* output)
{
	// The write permission is tested before the exporter runs, so a refused path returns false
	// with no file touched.
	if (blocks == nullptr || output == nullptr || !KelmIO::IsScriptWritablePath(output))
		return false;
	return GltfModel::ExportBlocks(blocks, output);
}

// ---- registration

namespace
{
// Turns a const bool getter of the scene into a plain function that can be bound, with false as
// the answer when there is no scene. The getter is a template argument, so each switch becomes its
// own function and needs no stored state.
template <bool (CSceneObject::*Get)() const>
bool SceneSwitch()
{
	return Scene() && (Scene()->*Get)();
}
} // namespace

void LoadKelmScene(lua_State* L)
{
	using namespace luabind;
	typedef KelmSceneApi S;
	typedef KelmScenePicking P;
	lua_pushcfunction(L, &QEL_dummy);
	lua_setglobal(L, "dummy");
	// Several functions may share one script name, and luabind chooses by the arguments: GetObject
	// takes a name, an id, three coordinates, or three coordinates and a radius. Where the C++
	// name is itself overloaded, a static_cast picks the form to bind. The plus before a lambda
	// turns it into a plain function pointer whose signature def can deduce. The whole namespace
	// is marked main_thread_only.
	module(L)
	[
		namespace_("KelmScene", luabind::main_thread_only)
		[
			KelmObject::Registration(),
			KelmCharacter::Registration(),
			KelmMovieCtrler::Registration(),
			KelmSeqCtrler::Registration(),
			KelmFaceTrackingCtrler::Registration(),
			KelmMiniSceneGraph::Registration(),
			def("GetActor", &S::GetActor),
			def("SetActor", &S::SetActor),
			def("GetObject", &S::GetObjectByName),
			def("GetObject", &S::GetObjectAt),
			def("GetObject", &S::GetObjectAt4),
			def("GetObject", &S::GetObjectByID),
			def("GetObjectByViewBox", &P::GetObjectByViewBox),
			def("GetActionMeshesBySphere", &P::GetActionMeshesBySphere),
			def("GetPlayer", static_cast<KelmObject (*)()>(&S::GetPlayer)),
			def("GetNextObject", &S::GetNextObject),
			def("Reset", &S::Reset),
			def("CreateManagedLoader", &S::CreateManagedLoader),
			def("Attach", &S::Attach),
			def("Delete", &S::Delete),
			def("Detach", &S::Detach),
			def("FireMissile", &S::FireMissileByID),
			def("FireMissile", &S::FireMissileByFile),
			def("FireMissile", &S::FireMissile),
			def("CreateMeshObject", &S::CreateMeshObjectByKey),
			def("CreateMeshObject", &S::CreateMeshObject),
			def("CreateObject", &S::CreateObject),
			def("CreateSkyBox", &S::CreateSkyBoxByKey),
			def("CreateSkyBox", &S::CreateSkyBox),
			def("DeleteSkyBox", &S::DeleteSkyBox),
			def("CreateVoxelMesh", +[](const char*, const char*, const char*) { return KelmObject(); }),
			def("CreateZone", &S::CreateZone),
			def("CreatePortal", &S::CreatePortal),
			def("CreateMeshPhysicsObject", &S::CreateMeshPhysicsObjectByKey),
			def("CreateMeshPhysicsObject", static_cast<KelmObject (*)(const char*, const KelmAssetObject&, float, float, float, bool, const char*)>(&S::CreateMeshPhysicsObject)),
			def("CreateDynamicPhysicsObject", +[](const char*, const char*, float, float, float, bool) { return KelmObject(); }),
			def("CreateCharacter", static_cast<KelmObject (*)(const char*, const KelmAssetObject&, const char*, bool, float, float, float)>(&S::CreateCharacter)),
			def("CreateCharacter", &S::CreateCharacterByKey),
			def("CreateLightObject", +[](const char*, float, float, float, const char*, const char*) { return KelmObject(); }),
			def("Play3DSound", +[](const char*, float, float, float) {}),
			def("OnTerrainChanged", +[](float x, float z, float radius) { if (Scene()) Scene()->OnTerrainChanged(Vector3(x, 0.f, z), radius); }),
			def("SetFog", &S::SetFog),
			def("SetGlobalWater", +[](bool on, float level) { COceanManager::GetInstance()->SetGlobalWater(on, level); }),
			def("GetGlobalWaterLevel", +[]() { return COceanManager::GetInstance()->GetWaterLevel(); }),
			def("IsGlobalWaterEnabled", +[]() { return COceanManager::GetInstance()->OceanEnabled(); }),
			def("UpdateOcean", +[]() { COceanManager::GetInstance()->ForceUpdateOcean(); }),
			def("AddWaterRipple", +[](float x, float y, float z) { COceanManager::GetInstance()->AddRipple(Vector3(x, y, z)); }),
			def("SetShadowMethod", &S::SetShadowMethod),
			def("GetShadowMethod", &S::GetShadowMethod),
			def("Pick", &P::Pick),
			def("MousePick", &P::MousePick),
			def("GetObjectsBySphere", &P::GetObjectsBySphere),
			def("GetObjectsByScreenRect", &P::GetObjectsByScreenRect),
			def("SelectObject", &P::SelectObjectBySphere),
			def("SelectObject", &P::SelectObjectByBox),
			def("EnableMouseClick", +[](bool on) { if (Scene()) Scene()->EnableMouseEvent(on, 0xFFFF); }),
			def("EnableLighting", &S::EnableLighting),
			def("IsLightingEnabled", &S::IsLightingEnabled),
			def("SetTimeOfDay", +[](float t) { if (Scene()) Scene()->GetSunLight()->SetTimeOfDay(t); }),
			def("GetTimeOfDay", +[]() { return Scene() ? Scene()->GetSunLight()->GetTimeOfDay() : 0.f; }),
			def("SetTimeOfDaySTD", +[](float t) { if (Scene()) Scene()->GetSunLight()->SetTimeOfDaySTD(t); }),
			def("GetTimeOfDaySTD", +[]() { return Scene() ? Scene()->GetSunLight()->GetTimeOfDaySTD() : 0.f; }),
			def("SetMaximumAngle", +[](float a) { if (Scene()) Scene()->GetSunLight()->SetMaximumAngle(a); }),
			def("AdvanceTimeOfDay", +[](float t) { return Scene() ? Scene()->GetSunLight()->AdvanceTimeOfDay(t) : 0.f; }),
			def("SetDayLength", +[](float m) { if (Scene()) Scene()->GetSunLight()->SetDayLength(m); }),
			def("GetDayLength", +[]() { return Scene() ? Scene()->GetSunLight()->GetDayLength() : 0.f; }),
			def("SetModified", +[](bool m) { if (Scene()) Scene()->SetModified(m); }),
			def("IsModified", +[]() { return Scene() && Scene()->IsModified(); }),
			def("IsScenePaused", &SceneSwitch<&CSceneObject::IsScenePaused>),
			def("PauseScene", +[](bool b) { if (Scene()) Scene()->PauseScene(b); }),
			def("IsSceneEnabled", &SceneSwitch<&CSceneObject::IsSceneEnabled>),
			def("EnableScene", +[](bool b) { if (Scene()) Scene()->EnableScene(b); }),
			def("TogglePlayer", &S::TogglePlayer),
			def("GetAttributeObject", static_cast<KelmAttributeObject (*)()>(&S::GetAttributeObject)),
			def("GetAttributeObject", &S::GetAttributeObjectByName),
			def("GetAttributeObjectSky", static_cast<KelmAttributeObject (*)()>(&S::GetAttributeObjectSky)),
			def("GetAttributeObjectSunLight", static_cast<KelmAttributeObject (*)()>(&S::GetAttributeObjectSunLight)),
			def("GetAttributeObjectPlayer", static_cast<KelmAttributeObject (*)()>(&S::GetAttributeObjectPlayer)),
			def("GetAttributeObjectOcean", static_cast<KelmAttributeObject (*)()>(&S::GetAttributeObjectOcean)),
			def("SaveAllCharacters", +[]() { return Scene() ? Scene()->SaveLocalCharacters() : 0; }),
			def("EnableMiniSceneGraph", +[](bool b) { if (Scene()) Scene()->EnableMiniSceneGraph(b); }),
			def("IsMiniSceneGraphEnabled", &SceneSwitch<&CSceneObject::IsMiniSceneGraphEnabled>),
			def("ShowHeadOnDisplay", +[](bool b) { if (Scene()) Scene()->ShowHeadOnDisplay(b); }),
			def("IsHeadOnDisplayShown", &SceneSwitch<&CSceneObject::IsHeadOnDisplayShown>),
			def("GetScreenPosFrom3DPoint", &P::GetScreenPosFrom3DPoint),
			def("LoadNPCsByRegion", +[](float, float, float, float, float, float, bool) { return 0; }),
			def("SetCharacterRegionPath", &S::SetCharacterRegionPath),
			def("SetCharRegionCoordinates", &S::SetCharRegionCoordinates),
			def("SetCharTextureSize", &S::SetCharTextureSize),
			def("SetMaxRenderCount", +[](int group, int count) { if (Scene()) Scene()->SetMaxRenderCount(group, count); }),
			def("GetMaxRenderCount", +[](int group) { return Scene() ? Scene()->GetMaxRenderCount(group) : 0; }),
			def("CheckExist", &S::CheckExist),
			def("Execute", &S::Execute),
			def("BmaxExportToSTL", &S::BmaxExportToSTL),
			def("BlocksExportTo_glTF", &S::BlocksExportTo_glTF)
		]
	];
}
} // namespace KelmScripting

/** The id test of KelmScene.CheckExist for callers that bind native functions by name; scene objects
 * belong to the main thread, so elsewhere it finds none. */
extern "C" __attribute__((visibility("default"))) bool KelmScene_CheckExist(int id)
{
	// The thread is tested first, and the short circuit keeps the object lookup from running at
	// all on any other thread.
	return luabind::on_main_thread() && KelmScripting::KelmSceneApi::CheckExist(id);
}

namespace
{
// Being at namespace scope, the list is built during static initialisation and does not depend on
// LoadKelmScene being called. The string is the name given for the export, so it has to stay in
// step with the function if that is renamed.
const luabind::c_export_list kSceneExports{luabind::c_export<&KelmScene_CheckExist>("KelmScene_CheckExist", luabind::main_thread_only)};
} // namespace
