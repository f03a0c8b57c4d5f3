// Transitional: forwards the old global names to toolkit/input_stream.h; then this folder goes.
#pragma once

#include "toolkit/input_stream.h"

using toolkit::GzipEngine;
using toolkit::InputStream;
