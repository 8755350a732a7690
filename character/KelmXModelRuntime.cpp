#include "character/biped/BipedObject.h"
#include "character/KelmXModelRuntime.h"

#include "character/animation/BoneAnimProvider.h"
#include "character/animation/KelmXAnimInstance.h"

namespace KelmEngine
{
	IKelmXAnimInstance* CKelmXModelRuntime::CreateAnimInstance(KelmXEntity* asset)
	{
		auto* instance = new CKelmXAnimInstance();
		instance->Init(asset);
		return instance;
	}

	bool CKelmXModelRuntime::CleanupAllProviders() { return CBoneAnimProvider::CleanupAllProviders(); }

	namespace
	{
		CKelmXModelRuntime g_characterModelRuntime;
	}

	void RegisterCharacterLayer()
	{
		IKelmXModelRuntime::SetInstance(&g_characterModelRuntime);
		RegisterBipedObjectFactory();
	}

	void UnregisterCharacterLayer()
	{
		g_characterModelRuntime.CleanupAllProviders();
		IKelmXModelRuntime::SetInstance(nullptr);
	}
}
