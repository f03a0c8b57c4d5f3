// Transitional: forwards the old global name to toolkit/output_file.h; then this folder goes.
#pragma once

#include "toolkit/output_file.h"

using toolkit::OutputFile;
