#pragma once

namespace KelmEngine
{
	/** Plugs the scene objects into the layers beneath it: the attributes
	* manager creates "CContainerObject" and "CLightObject" by name. Called once
	* at start-up. */
	void RegisterSceneLayer();
}
