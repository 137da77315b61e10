#include "system/runtime_choice.hpp"

#include "system/classic_runtime.hpp"
#include "system/workspace_files.hpp"

namespace mapstead {

Engine discover_runtime(const QString& family, const ordered_json& settings) {
    if (family == QLatin1String("modern")) {
        return Engine::discover_modern(QString::fromStdString(setting_text(settings, "modern_bin_dir")));
    }
    return discover_classic(QString::fromStdString(setting_text(settings, "bin_dir")),
                            QString::fromStdString(setting_text(settings, "modern_bin_dir")),
                            detail::system_context());
}

}  // namespace mapstead
