/*
 * Connects the character code to the asset layer by installing one shared runtime object and a
 * database-closing callback, which shutdown clears again after provider clean-up.
 */
#include "character/biped/BipedObject.h"
#include "character/KelmXModelRuntime.h"

#include "character/animation/BoneAnimProvider.h"
#include "character/animation/KelmXAnimInstance.h"
#include "character/looks/CharacterDB.h"
#include "assets/world/KelmWorldAsset.h"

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
		// The lambda fetches the database singleton only when the closer is invoked, so
		// registration itself does not touch it.
		CKelmWorldAsset::SetCharacterDBCloser([] { CCharacterDB::GetInstance().CloseDB(); });
	}

	void UnregisterCharacterLayer()
	{
		// Called on the object itself, so clean-up does not depend on which runtime is installed.
		g_characterModelRuntime.CleanupAllProviders();
		IKelmXModelRuntime::SetInstance(nullptr);
		CKelmWorldAsset::SetCharacterDBCloser(nullptr);
	}
}
