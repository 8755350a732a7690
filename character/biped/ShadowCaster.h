#pragma once

namespace KelmEngine
{
	class CLightParam;
	class Matrix4;
	class SceneState;
	class ShadowVolume;

	/** What an object that can throw a shadow answers: whether it casts one now, and the
	* stencil shadow volume it would add for a light. */
	class ShadowCaster
	{
	public:
		virtual ~ShadowCaster() = default;
		virtual bool IsShadowCaster() = 0;
		/** adds the object's silhouette for the light to the volume */
		virtual void BuildShadowVolume(SceneState* sceneState, ShadowVolume* pShadowVolume, CLightParam* pLight, Matrix4* mxWorld) = 0;
	};
}
