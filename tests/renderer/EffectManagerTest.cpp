// The effect manager: handles, the state each handle sets (read back from GL),
// skipped setups between sister handles, and the switches.
#include "EffectTestSupport.h"
#include "GLCallLog.h"

using namespace KelmEngine;
