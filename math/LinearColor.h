#pragma once

// LinearColor and Color convert into each other and are declared together.
#include "math/Color.h"
