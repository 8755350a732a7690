#pragma once

#include "core/RefCounted.h"

namespace KelmEngine
{
	class SceneState;

	/** What the scene asks of a particle system that registered itself in a
	* scene state's particle list (the systems live with the animated models,
	* above this layer). The list holds one count on each system. */
	class IParticleSystem : public CRefCounted
	{
	public:
		/** Draws the live particles of the frame; returns the number drawn. */
		virtual int DrawParticles(SceneState* pSceneState) = 0;
		/** False once no instance of the system has particles left; the scene then drops it. */
		virtual bool HasLiveInstance() = 0;
		/** Ends every instance of the system (the scene's ClearParticles). */
		virtual void ClearAllInstances() {}
	};

	typedef ref_ptr<IParticleSystem> ParticleSystemRef;
}
