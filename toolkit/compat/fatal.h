// Transitional: forwards the old global names to toolkit/fatal.h; then this folder goes.
#pragma once

#include "toolkit/fatal.h"

using toolkit::die;
using toolkit::dief;
