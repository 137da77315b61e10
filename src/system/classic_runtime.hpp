#pragma once
// The runtime of GMT 4 ("classic") scripts. GMT 4 is no longer packaged by
// current systems, so when no GMT 4 is found but a GMT 5/6 is, that runtime
// serves classic scripts in its classic mode: each GMT 4 program runs as
// `gmt <program>` with the GMT 4 compatibility setting, and the GMT 4 habits
// GMT 6 refuses are rewritten for the process (core/gmt6_rewrites.hpp). A
// real GMT 4 always wins, and runs exactly as before.
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "core/command.hpp"
#include "system/engine.hpp"

namespace mapstead {

// The GMT 4 search under `bin_dir`; when it finds nothing, the GMT 5/6
// search under `modern_bin_dir`, whose runtime then serves GMT 4 scripts.
// When neither is found, the GMT 4 search's result stands.
Engine discover_classic(const QString& bin_dir, const QString& modern_bin_dir,
                        const detail::DiscoveryContext& context);

// What the window shows for a runtime: "GMT 6.4.0 for GMT 4 scripts" for a
// stand-in, else "GMT {version}" ("GMT 4" without a version).
QString runtime_label(const Engine& engine);

// The tooltip of an available runtime: its bin folder, and for a stand-in
// why it serves GMT 4 scripts.
QString runtime_tooltip(const Engine& engine);

// One line for the runtime settings dialog: which runtime serves classic
// (GMT 4) scripts.
QString classic_runtime_text(const Engine& engine);

// The process side of one step on `engine`.
struct StepCommand {
    QStringList command;             // program path first, then its arguments
    CommandSpec process_step;        // the step as the process gets it (module, arguments, piped text)
    std::vector<std::string> notes;  // the rewrites applied, one per rule
};

// The command line of a GMT step. On a stand-in runtime the step is rewritten
// for GMT 6 first and the compatibility setting is added; elsewhere it is the
// runtime's own command line. Throws what resolve_command throws, and
// Gmt6RefusalError for a GMT 4 option or program that GMT 6 cannot serve.
StepCommand step_command(const Engine& engine, const CommandSpec& step);

}  // namespace mapstead
