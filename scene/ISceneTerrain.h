#pragma once

#include "math/Vector3.h"

#include <memory>

namespace KelmEngine
{
	/** The global terrain as the scene graph asks it: the root scene creates one in its
	* constructor through the registered factory and keeps it for its whole life; picking
	* reaches the current one through GetInstance. The terrain layer registers its
	* implementation at start-up; until then there is no terrain: the ground is the plane
	* y = 0 with an up normal, there are no holes and every ray misses. Main thread only. */
	class ISceneTerrain
	{
	public:
		virtual ~ISceneTerrain() = default;
		/** Distance from the origin to the first terrain hit along the unit direction within
		* the distance, writing the hit point; negative on a miss. */
		virtual float IntersectRay(const Vector3& vOrigin, const Vector3& vDir, Vector3& vHit, float fMaxDist) { return -1.f; }
		/** Ground height at world x, z. */
		virtual float GetElevation(float x, float z) { return 0.f; }
		/** Ground normal at world x, z. */
		virtual Vector3 GetNormal(float x, float z) { return Vector3(0.f, 1.f, 0.f); }
		/** False on a slope too steep to walk, writing its normal; true with (0, 1, 0) without slope collision. */
		virtual bool IsWalkable(float x, float z, Vector3& vNormal)
		{
			vNormal = Vector3(0.f, 1.f, 0.f);
			return true;
		}
		/** Whether the ground has a hole at world x, z. */
		virtual bool IsHole(float x, float z) { return false; }
		/** Drops the terrain's tiles (the scene's clean-up). */
		/** Whether paths written into saved script text are encoded with the path variables ("WORLD"). */
		virtual bool IsPathEncodingEnabled() { return false; }
		/** Sets that switch; the terrain-less default keeps none. */
		virtual void SetPathEncodingEnabled(bool) {}
		virtual void Cleanup() {}
		/** The scene's eye moved to (x, z): the terrain's view follows it. */
		virtual void SetCameraPosition(float x, float z) {}
		/** Whether the scene updates and draws the terrain this frame. */
		virtual bool IsRenderingEnabled() { return false; }
		/** Follows the scene's camera and tessellates for the new view: each frame when the
		* camera moved, always when forced. */
		virtual void Update(bool bForceUpdate) {}
		/** Draws the terrain inside the terrain effect (technique handle 18). */
		virtual void Render() {}
		/** The root scene's device passes: the terrain's buffers and textures follow the device. */
		virtual void InitDeviceObjects() {}
		virtual void RestoreDeviceObjects() {}
		virtual void InvalidateDeviceObjects() {}
		virtual void DeleteDeviceObjects() {}
		/** The GL context was made again: device names are forgotten, not deleted. */
		virtual void RendererRecreated() {}

		/** Registers the terrain picking uses (not owned); null restores the one without terrain. */
		static void SetInstance(ISceneTerrain* pTerrain);
		static ISceneTerrain& GetInstance();

		typedef std::unique_ptr<ISceneTerrain> (*Factory)();
		/** Sets what the root scene creates (null: the terrain-less default). */
		static void SetFactory(Factory factory);
		/** A new terrain from the registered factory, or the terrain-less default. */
		static std::unique_ptr<ISceneTerrain> Create();
	};
}
