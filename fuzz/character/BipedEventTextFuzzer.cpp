// Feeds arbitrary text to a biped's object events ("walk", "anim", "mont", ...)
// and to a follow controller's target text, then moves the biped one frame:
// nothing may crash, and its position must stay finite.
#include "character/biped/AIBase.h"
#include "character/biped/BipedObject.h"
#include "scene/graph/ObjectEvents.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace KelmEngine;
	const std::string input(reinterpret_cast<const char*>(data), size);
	CBipedObject biped;
	biped.SetPosition(DVector3(100.0, 0.0, 100.0));
	biped.ProcessObjectEvent(ObjectEvent(input.c_str(), 0));
	CAIModuleNPC* npc = static_cast<CAIModuleNPC*>(biped.UseAIModule("NPC"));
	npc->FollowBiped(input);
	npc->FrameMove(0.05f);
	biped.SetSpeed(4.f);
	biped.AnimateBiped(0.05);
	const DVector3 p = biped.GetPosition();
	if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
		std::abort();
	return 0;
}
