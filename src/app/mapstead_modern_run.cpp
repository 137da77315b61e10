// GMT 5/6 modern-mode runs: the steps of one run share a GMT session, the
// session's folder is removed when the run ends, and "gmt end show" draws
// into the preview instead of starting the desktop's viewer.
#include <algorithm>

#include "app/mapstead.hpp"
#include "core/modern_session.hpp"
#include "core/modern_vocabulary.hpp"

namespace mapstead {

void Mapstead::begin_modern_run(const std::vector<CommandSpec>& steps) {
    gmt_session.end();
    if (!uses_modern_session(steps)) return;
    gmt_session.begin(engine.environment());
    const bool shows = std::any_of(steps.begin(), steps.end(),
                                   [](const CommandSpec& step) { return without_viewer(step).has_value(); });
    if (shows) {
        run_log.line(
            QStringLiteral("gmt end show: the figure opens in the preview here, not in an outside viewer."));
    }
}

CommandSpec Mapstead::modern_step(const CommandSpec& step) const {
    if (!gmt_session.active()) return step;
    return without_viewer(step).value_or(step);
}

void Mapstead::end_modern_run() { gmt_session.end(); }

}  // namespace mapstead
