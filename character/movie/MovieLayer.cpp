/*
 * Plugs the movie code into the engine through static hooks: NPC modules get makers for movie and
 * sequence controllers, and the state manager gets a recorder that passes an action on to the
 * biped's movie controller.
 */
#include "character/movie/MovieLayer.h"

#include "character/biped/AIBase.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"
#include "character/movie/MovieCtrler.h"
#include "character/movie/MoviePlatform.h"
#include "character/movie/SequenceCtrler.h"
#include "scene/IBipedScripting.h"

namespace KelmEngine
{
	namespace
	{
		CBipedController* MakeMovieController(CAIBase* pAI) { return new CMovieCtrler(pAI); }
		CBipedController* MakeSequenceController(CAIBase* pAI) { return new CSequenceCtler(pAI); }

		/** The action goes to the biped's movie controller (any that answers the movie
		* interface) at the current movie time. */
		void RecordAction(CBipedObject* pBiped, const char* sAction)
		{
			CAIBase* ai = pBiped ? pBiped->GetAIModuleBase() : nullptr;
			// The type test must come first, because the static_cast below holds only for an NPC
			// module.
			if (!ai || ai->GetModuleType() != CAIBase::AIModule_NPC)
				return;
			if (auto* movie = dynamic_cast<IMovieController*>(static_cast<CAIModuleNPC*>(ai)->GetMovieController()))
				movie->RecordActionKey(sAction, -1.f);
		}
	}

	void RegisterMovieLayer()
	{
		CAIModuleNPC::SetMovieControllerMaker(&MakeMovieController);
		CAIModuleNPC::SetSequenceControllerMaker(&MakeSequenceController);
		CBipedStateManager::SetActionRecorder(&RecordAction);
		RegisterSequenceAssetKind();
		RegisterMoviePlatform();
	}

	void UnregisterMovieLayer()
	{
		UnregisterMoviePlatform();
		UnregisterSequenceAssetKind();
		CBipedStateManager::SetActionRecorder(nullptr);
		CAIModuleNPC::SetMovieControllerMaker(nullptr);
		CAIModuleNPC::SetSequenceControllerMaker(nullptr);
		// Cleared here although RegisterMovieLayer does not set it, so that no controller left
		// over casts through it.
		CMovieCtrler::SetEffectCaster(nullptr);
	}
}
