#pragma once
// Option help in the map script editor: what the catalog says about the
// option or module under the pointer, offline.
#include <QString>
#include <map>
#include <optional>
#include <string>

#include "core/catalog.hpp"

class QTextBlock;

namespace mapstead {

struct HoverHelp {
    QString heading;  // "-R<west>/<east>/<south>/<north>[r]" or "grdimage — Project grids…"
    QString body;     // the option's description, or the module's synopsis
};

// The help for the word at `column` of `block`: an option token of a module
// the catalog knows (the module is found on this line or, across caret
// continuations, on the lines above), or a module name. Nothing for any
// other word, an unknown module or an option the module does not list.
std::optional<HoverHelp> script_hover_help(const QTextBlock& block, int column,
                                           const std::map<std::string, CommandEntry>& commands);

// The tooltip text: the heading in bold over the body, escaped, so syntax
// such as "<west>" is shown and not taken for markup.
QString hover_tooltip(const HoverHelp& help);

}  // namespace mapstead
