#pragma once
// The runtime of a family, found the way the window finds it: the folder the
// workspace settings name for that family, else the automatic search.
#include <QString>

#include "core/command.hpp"
#include "core/runtime_family.hpp"
#include "system/engine.hpp"

namespace mapstead {

// The modern family searches for GMT 5/6 under the settings'
// "modern_bin_dir"; the classic one for GMT 4 under "bin_dir", with a GMT 5/6 standing in when
// no GMT 4 is found (system/classic_runtime.hpp).
Engine discover_runtime(RuntimeFamily family, const ordered_json& settings);

}  // namespace mapstead
