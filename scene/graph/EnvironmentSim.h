#pragma once

#include "app/DefaultScene.h"

namespace KelmEngine
{
	class CSceneObject;
	class CShapeSphere;

	/** One simulation step of the scene: physics, the game clock, physics
	* loading around the player and the camera, the sentience update and the
	* behaviour of every sentient game object and of the global objects they
	* reference. Holds nothing between steps but the scene it works on (not
	* owned; the scene's host owns both). Main thread only. */
	class CEnvironmentSim : public CGameTimeEnvironmentSim
	{
	public:
		explicit CEnvironmentSim(CSceneObject* pScene) : m_pScene(pScene) {}

		/** A step above one second becomes a fifteenth of a second. */
		void Animate(double dTimeDelta) override;
		void Simulate(double dTimeDelta);
		/** Loads the physics of free-space objects and visitors in the tiles near the spheres. */
		void CheckLoadPhysics(CShapeSphere* pSpheres, int nCount);
		/** Decides which game objects stay sentient and what each senses and perceives. */
		void UpdateGameObjects();

		/** The step that the simulation takes for a requested step. */
		static double ClampStep(double dTimeDelta) { return dTimeDelta > 1.0 ? (double)(1.f / 15.f) : dTimeDelta; }

	private:
		CSceneObject* m_pScene;
	};
}
