#pragma once
// The skeletal model runtime as the model assets reach it: animation players
// over KelmX assets and the clean-up of the bone-animation providers.
#include "assets/model/ModelRuntime.h"

namespace KelmEngine
{
	class CKelmXModelRuntime : public IKelmXModelRuntime
	{
	public:
		/** A new CKelmXAnimInstance on the asset, playing its idle animation; the caller deletes it. */
		IKelmXAnimInstance* CreateAnimInstance(KelmXEntity* asset) override;
		bool CleanupAllProviders() override;
	};

	/** Makes the character runtime the model assets' runtime (start-up, once). */
	void RegisterCharacterLayer();
	/** Deletes the bone-animation providers and restores the default runtime (shutdown). */
	void UnregisterCharacterLayer();
}
