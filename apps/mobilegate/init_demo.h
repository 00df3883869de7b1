#pragma once

#include "apps/mobilegate/app_options.h"

namespace mg {

// --init-demo DIR [--scale N] [--force]: creates a home folder with the demo company in DIR.
// Returns the exit code (0 when created).
int RunInitDemo(const AppOptions& options);

}  // namespace mg
