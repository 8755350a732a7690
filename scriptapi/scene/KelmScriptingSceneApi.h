#pragma once
// The KelmScene namespace: finding, creating, attaching and deleting scene
// objects and characters, fog, lighting, shadows, scene switches, attribute
// objects, mini scene graph switches, character texture settings and export.
// Its registration (RegisterKelmScene) also brings in the handle classes
// KelmObject, KelmCharacter, the three controllers and KelmMiniSceneGraph.
#include "KelmScriptBindings/KelmAssetObject.h"
#include "KelmScriptBindings/KelmAttributeObject.h"

#include <string>

struct lua_State;

namespace KelmScripting
{
class KelmObject;
class KelmMiniSceneGraph;

class KelmSceneApi
{
public:
	static KelmObject GetObjectByName(const char* name);
	static KelmObject GetObjectAt(float x, float y, float z);
	static KelmObject GetObjectAt4(float x, float y, float z, float radius);
	static KelmObject GetObjectByID(int id);
	static KelmObject GetPlayer();
	static KelmObject GetNextObject(const KelmObject& obj);
	static KelmObject TogglePlayer();
	static KelmObject GetActor();
	static void SetActor(const KelmObject& obj);
	static bool CheckExist(int id);

	static KelmObject CreateMeshObjectByKey(const char* name, const char* key, float bx, float by, float bz, float facing, bool solid, const char* transform);
	static KelmObject CreateMeshObject(const char* name, const KelmAssetObject& asset, float bx, float by, float bz, float facing, bool solid, const char* transform);
	static KelmObject CreateMeshPhysicsObjectByKey(const char* name, const char* key, float bx, float by, float bz, bool physics, const char* transform);
	static KelmObject CreateMeshPhysicsObject(const char* name, const KelmAssetObject& asset, float bx, float by, float bz, bool physics, const char* transform);
	static KelmObject CreateCharacter(const char* name, const KelmAssetObject& asset, const char* onLoad, bool global, float radius, float facing, float scaling);
	static KelmObject CreateCharacterByKey(const char* name, const char* key, const char* onLoad, bool global, float radius, float facing, float scaling);
	static KelmObject CreateObject(const char* className, const char* name, double x, double y, double z);
	static KelmObject CreateZone(const char* name, const char* planes, float w, float h, float d, float facing);
	static KelmObject CreatePortal(const char* name, const char* home, const char* target, const char* points, float w, float h, float d, float facing);
	static KelmObject CreateManagedLoader(const char* name);
	static bool CreateSkyBoxByKey(const char* name, const char* key, float bx, float by, float bz, float offset);
	static bool CreateSkyBox(const char* name, const KelmAssetObject& asset, float bx, float by, float bz, float offset);
	static void DeleteSkyBox(const char* name);
	static void FireMissileByID(int id, float speed, double sx, double sy, double sz, double tx, double ty, double tz);
	static void FireMissileByFile(const char* file, float speed, double sx, double sy, double sz, double tx, double ty, double tz);
	static void FireMissile(const KelmAssetObject& asset, float speed, double sx, double sy, double sz, double tx, double ty, double tz);

	static void Attach(const KelmObject& obj);
	static void Detach(const KelmObject& obj);
	static void Delete(KelmObject& obj);
	static void Reset();

	static void SetFog(bool enable, const char* color, float start, float end, float density);
	static void EnableLighting(bool enable);
	static bool IsLightingEnabled();
	static void SetShadowMethod(int method);
	static int GetShadowMethod();
	static void Execute(const char* command);

	static KelmAttributeObject GetAttributeObject();
	static KelmAttributeObject GetAttributeObjectByName(const char* name);
	static KelmAttributeObject GetAttributeObjectPlayer();

	static void SetCharacterRegionPath(int slot, const char* path);
	static void SetCharRegionCoordinates(int index, int x, int y, int width, int height);
	static void SetCharTextureSize(int charSize, int faceSize);

	static bool BmaxExportToSTL(const char* input, const char* output, bool binary);
	/** false when nothing was exported (refused path, no blocks, or a file that could not be written) */
	static bool BlocksExportTo_glTF(const char* blocks, const char* output);

	static KelmAttributeObject GetAttributeObjectSky();
	static KelmAttributeObject GetAttributeObjectSunLight();
	static KelmAttributeObject GetAttributeObjectOcean();

	/** The folder of a character texture region slot (0..41), or null. */
	static const char* GetCharacterRegionPath(int slot);

	/** Turns the dynamics simulation of the scene's physics world on or off (native only). */
	static void DynamicSimulation(bool enable);

	// Native forms that store their result into the handle passed in, replacing what it held.
	static void GetObject(KelmObject& out, const char* name);
	static void GetPlayer(KelmObject& out);
	static void CreateMeshPhysicsObject(KelmObject& out, const char* name, const KelmAssetObject& asset, float bx, float by, float bz, bool physics,
		const char* transform);
	static void CreateCharacter(KelmObject& out, const char* name, const KelmAssetObject& asset, const char* onLoad, bool global, float radius,
		float facing, float scaling);
	static void GetAttributeObject(KelmAttributeObject& out);
	static void GetAttributeObjectSky(KelmAttributeObject& out);
	static void GetAttributeObjectPlayer(KelmAttributeObject& out);
	static void GetAttributeObjectOcean(KelmAttributeObject& out);
	static void GetAttributeObjectSunLight(KelmAttributeObject& out);
};

/** The fog colour of "r g b" (0..1 floats); fewer than three numbers give white. */
void ParseFogColor(const char* text, float rgb[3]);
/** Twelve comma-separated floats as the first three columns of a 4 x 4 row-vector matrix; else the identity. */
void ParseLocalTransform(const char* text, float m[16]);

/** Registers the KelmScene namespace and its handle classes in a scripting state. */
void LoadKelmScene(lua_State* L);
} // namespace KelmScripting
