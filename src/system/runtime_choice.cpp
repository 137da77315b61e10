#include "system/runtime_choice.hpp"

#include "system/classic_runtime.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {

Engine discover_runtime(RuntimeFamily family, const ordered_json& settings) {
    const SettingsValues values = settings_values(settings);
    if (family == RuntimeFamily::modern) return Engine::discover_modern(values.modern_bin_dir);
    return discover_classic(values.bin_dir, values.modern_bin_dir, detail::system_context());
}

}  // namespace mapstead
