// The show's interface as both shells make it: the loader's view, window and
// delegate on the layer, or one line saying why there is none.
#pragma once

#include "Platform/Application.h"

#include <memory>

namespace Platform {

// Runs the loader on the layer into `delegate` and returns the view; null after
// writing the reason (what GL lacks, or no view) to standard error. A delegate made
// without a view stays in `delegate` for the caller's teardown.
View* MakeInterface(const MainInterfaceLoader& load, Layer* layer, std::unique_ptr<ApplicationDelegate>* delegate);

}  // namespace Platform
