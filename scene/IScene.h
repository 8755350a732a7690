#pragma once

#include "app/PendingScripts.h"
#include "math/DVector3.h"
#include "math/Vector3.h"

#include <cstdint>
#include <list>
#include <string>

namespace KelmEngine
{
	class CBaseObject;
	class IGameObject;
	class CTerrainTileRoot;
	class IKelmXModel;
	class CBaseCamera;
	class SceneState;
	class CSunLight;

	/** What scene objects read of the scene graph that holds them. The scene
	* graph registers its implementation at start-up; until then (and for
	* anything it does not override) the neutral default answers: render origin
	* at zero, no fog, shadows at any distance, frame 0, no camera, no global
	* terrain, no zones, pending scripts queued on the application's root scene
	* and KelmX models from the world asset manager. Main thread only. */
	class IScene
	{
	public:
		virtual ~IScene() = default;

		/** The world point that render-offset coordinates are relative to. */
		virtual DVector3 GetRenderOrigin() { return DVector3(0.0, 0.0, 0.0); }
		/** Moves the render origin near the position (the scene keeps it on a grid). */
		virtual void RegenerateRenderOrigin(const DVector3& vPos) {}
		/** Distance from the eye at which fog is complete; the default has no fog. */
		virtual float GetFogEnd() { return 1.0e6f; }
		/** Whether the scene draws fog. */
		virtual bool IsFogEnabled() const { return false; }
		/** Distance from the eye up to which shadows are cast; the default casts them everywhere. */
		virtual float GetShadowRadius() { return 1.0e6f; }
		/** The scene's current frame number. */
		virtual int GetFrameNumber() { return 0; }
		virtual CBaseCamera* GetCurrentCamera() { return nullptr; }
		/** The scene's sun and clock; none by default. */
		virtual CSunLight* GetSunLight() { return nullptr; }
		/** The object of that name anywhere in the scene; null when there is none. */
		virtual CBaseObject* GetGlobalObject(const std::string& sName) { return nullptr; }
		/** Appends the scene objects whose bounds touch the sphere; how many (none without a scene). */
		virtual int GetObjectsBySphere(std::list<CBaseObject*>& output, const Vector3& vCenter, float fRadius) { return 0; }
		/** Whether objects take their normal from the global terrain. */
		virtual bool IsTerrainNormalEnabled() { return false; }

		/** Keeps the object until the next animation step, then releases it. The
		* default holds nothing, so the object lives on with its other holders. */
		virtual void AddToDeadObjectPool(CBaseObject* pObject) {}
		/** The zone of that name, created when missing; null when the scene has no zones. */
		virtual CBaseObject* CreateGetZoneNode(const std::string& sName) { return nullptr; }
		/** Files the object into the zone; the default links them with tag 3. */
		virtual void AddToZone(CBaseObject* pZone, CBaseObject* pObject);
		/** Prepares the object for the frame's render lists; 0. */
		virtual int PrepareRenderObject(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pState) { return 0; }

		/** Whether the camera moved since the last frame (the frame state's bit); true by default. */
		virtual bool IsCameraMoved() { return true; }
		/** While set, the auto camera ignores mouse button events. */
		virtual bool IsMouseInputFlagSet() { return false; }
		/** Lets the scene draw the main player again (false hides it when the eye is too close). */
		virtual void SetCanShowMainPlayer(bool bShow) {}

		/** The list that queued object scripts go to; null when there is nowhere to queue. */
		virtual PendingScriptList* GetPendingScripts();

		/** The KelmX model asset of the file from the world's asset manager (the
		* same model for the same file while it is held); null for an empty name
		* or without an asset manager. */
		virtual IKelmXModel* LoadKelmX(const std::string& sFileName);

		/** The nearest physics hit (and terrain hit when asked) along a ray from
		* a world point: its distance, negative when nothing is hit within the
		* length (0: the scene's default length); the hit point and normal when
		* asked for. The default scene has nothing to hit. */
		virtual float PickClosest(const Vector3& vOrigin, const Vector3& vDir, Vector3* pHitPoint, Vector3* pHitNormal, float fMaxDistance,
			uint32_t dwGroupMask, bool bTestTerrain) { return -1.f; }
		/** Whether the terrain has a hole at world x, z. */
		virtual bool IsTerrainHole(float x, float z) { return false; }

		/** Terrain under the scene: elevation and normal at world x, z. */
		virtual float GetTerrainElevation(float x, float z) { return 0.f; }
		virtual Vector3 GetTerrainNormal(float x, float z) { return Vector3(0.f, 1.f, 0.f); }

		// Game objects.
		/** Raises the object's sentient count and lists it as sentient (with the check,
		* only when not yet listed); a newly listed object gets its enter event. */
		virtual void AddSentientObject(IGameObject* pObject, bool bCheckDuplicate) {}
		/** Unlists the object; a listed object gets its leave event. */
		virtual void DeleteSentientObject(IGameObject* pObject) {}
		/** The tile tree; null when the scene has none. */
		virtual CTerrainTileRoot* GetTileRoot() { return nullptr; }
		/** Takes a placed object out of the scene and files it again (a game
		* object that changes between global and local); the change runs in
		* between, and not at all when the scene keeps the object where it is.
		* Without a scene only the change runs. */
		virtual void RefileObject(CBaseObject* pObject, void (*change)(CBaseObject*, bool), bool bValue) { change(pObject, bValue); }

		/** Registers the scene (not owned); null restores the neutral default. */
		static void SetInstance(IScene* pScene);
		static IScene& GetInstance();
		/** The registered scene, or null while the neutral default answers. */
		static IScene* GetRegisteredInstance();
	};
}
