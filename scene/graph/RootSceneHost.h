#pragma once

#include "app/IRootScene.h"

namespace KelmEngine
{
	class CSceneObject;

	/** Registers the scene graph's root scene as the application's root scene
	* (IRootScene's factory) and as the scene objects' IScene while it lives. */
	void RegisterRootSceneFactory();
	/** The root scene behind the application's root scene, or null while another root scene runs. */
	CSceneObject* GetHostedRootScene(IRootScene* pRootScene);
}
