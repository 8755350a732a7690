#pragma once
// The safe conversions of outside numbers live in the lowest layer, util, so that
// every layer may use them; this name keeps the includes of the layers above working.
#include "util/NumberCast.h"
