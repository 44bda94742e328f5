#pragma once

#include "conversion/join/join_options.h"
#include "parafold/parafold.h"

namespace parafold {

// The core's options for a Restorer's; throws std::invalid_argument for options it cannot take.
// Internal: the shared library does not export it, the Python module compiles it in.
JoinOptions JoinOptionsOf(const RestorerOptions& options);

}  // namespace parafold
