#include "system/classic_runtime.hpp"

#include <QDir>

#include "core/gmt6_rewrites.hpp"

namespace mapstead {

Engine discover_classic(const QString& bin_dir, const QString& modern_bin_dir,
                        const detail::DiscoveryContext& context) {
    const Engine classic = detail::discover(bin_dir, context);
    if (classic.available) return classic;
    Engine modern = detail::discover_modern(modern_bin_dir, context);
    if (!modern.available) return classic;
    modern.serves_gmt4 = true;
    modern.gmt4_search = classic.reason;
    return modern;
}

QString runtime_label(const Engine& engine) {
    if (engine.version.isEmpty()) return QStringLiteral("GMT 4");
    const QString label = QStringLiteral("GMT ") + engine.version;
    return engine.serves_gmt4 ? label + QStringLiteral(" for GMT 4 scripts") : label;
}

QString runtime_tooltip(const Engine& engine) {
    const QString folder = QDir::toNativeSeparators(engine.bin_dir);
    if (!engine.serves_gmt4) return folder;
    return QStringLiteral(
               "No GMT 4 was found, so GMT 4 scripts run on GMT %1 in its classic mode, with the GMT 4 "
               "options it no longer takes rewritten (see the run log).\n%2")
        .arg(engine.version, folder);
}

QString classic_runtime_text(const Engine& engine) {
    if (!engine.available) return QStringLiteral("GMT 4 scripts: no runtime found");
    const QString folder = QDir::toNativeSeparators(engine.bin_dir);
    if (engine.serves_gmt4) {
        return QStringLiteral("GMT 4 scripts: GMT %1 in its classic mode (%2), because no GMT 4 was found")
            .arg(engine.version, folder);
    }
    if (engine.modern()) return QStringLiteral("GMT 4 scripts: chosen when GMT 4 is selected in the header");
    return QStringLiteral("GMT 4 scripts: GMT %1 (%2)").arg(engine.version, folder);
}

StepCommand step_command(const Engine& engine, const CommandSpec& step) {
    StepCommand result;
    if (!engine.serves_gmt4) {
        result.process_step = step;
        result.command = engine.resolve_command(step.module, step.args);
        return result;
    }
    Gmt6Step rewritten = rewrite_for_gmt6(step);
    result.command = engine.resolve_command(rewritten.step.module, gmt6_process_args(rewritten.step));
    result.process_step = std::move(rewritten.step);
    result.notes = std::move(rewritten.notes);
    return result;
}

}  // namespace mapstead
