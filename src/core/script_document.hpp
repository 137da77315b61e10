#pragma once
// A map script held as an ordered list of lines, so that map editing can
// change single command steps while every other line keeps the exact bytes
// the user wrote (comments, spacing, quoting, carets, line endings, case).
//
// The line model, rendering and option operations are shared by the map
// tool planner and the layer reordering; they live in `detail` because they
// are the inner workings of map editing, not an interface for the window.
#include <cstddef>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch.hpp"
#include "core/command.hpp"
#include "core/errors.hpp"

namespace mapstead {

// The map does not provide enough context for an edit. Carries one sentence
// the window shows unchanged.
class ToolApplicationError : public ValueError {
public:
    using ValueError::ValueError;
};

// The result of planning a map tool.
struct ToolPlan {
    std::string source;       // the whole new script text
    std::string description;  // one sentence for the run log and the tool banner
    bool changed = false;     // source differs from the script given

    friend bool operator==(const ToolPlan&, const ToolPlan&) = default;
};

namespace detail {

// One logical line: a physical line, or several joined by continuation
// carets.
struct Line {
    // Exactly as in the script, with its line ending(s) and carets; for a new
    // or changed line, the rendered text.
    std::string raw;
    // The command of the line; absent for blank, comment, remark and
    // "echo off" lines.
    std::optional<CommandSpec> spec;
    // The line calls its module through the "gmt" program.
    bool modern = false;
};

// Lines are told apart by identity, not by content: a std::list keeps every
// line at its address while others are inserted or removed, so an iterator
// (or a Line*) names one line even when another has the same text.
using Document = std::list<Line>;
using LineRef = Document::iterator;

// A document together with the reader's result for the whole script.
struct ReadDocument {
    Document lines;
    BatchImport batch;
};

// Module sets of map editing. They differ on purpose from the similar sets of
// the file dependency analysis.
inline const std::set<std::string, std::less<>> TRANSFORMS{"grdcut", "grdfilter", "grdsample"};
inline const std::set<std::string, std::less<>> GRID_READERS{
    "grdcut", "grdfilter", "grdsample", "grd2cpt", "grdview", "grdimage", "grdcontour", "grdgradient"};
inline const std::set<std::string, std::less<>> PLOTS{
    "psxy",    "psxyz",    "psmeca",   "psrose",   "pstext",    "psvelo",    "grdview",    "pscoast",
    "psscale", "grdimage", "pslegend", "pswiggle", "psbasemap", "pscontour", "grdcontour", "pshistogram"};
inline const std::set<std::string, std::less<>> EDITABLE{
    "psxy",    "psxyz",     "psmeca",    "psrose",   "pstext",      "psvelo",    "grdview",    "pscoast",
    "psscale", "grdimage",  "pslegend",  "pswiggle", "psbasemap",   "pscontour", "grdcontour", "pshistogram",
    "grdcut",  "grdfilter", "grdsample", "grd2cpt",  "grdgradient", "makecpt",   "ps2raster",  "psconvert"};
inline const std::set<std::string, std::less<>> NO_POSITIONALS{"makecpt", "pscoast", "psscale", "psbasemap"};
inline const std::set<std::string, std::less<>> VALUELESS{"-:", "-Q", "-V", "-B", "-J",
                                                          "-K", "-O", "-P", "-R", "-T"};

// ---- Document operations ----

// Reads the script (whole, then line by line) into lines. Concatenating the
// raw texts gives back `script` exactly. Throws ToolApplicationError when
// the reader refuses the script, FileError when the catalog was refused.
ReadDocument document(std::string_view script, const Catalog& catalog);
// The same with the accepted modules given.
ReadDocument document(std::string_view script, const ModuleSet& allowed_modules);

// The command record of every command line, in order.
std::vector<CommandSpec> commands(const Document& lines);

// The script text of a document: all raw texts in order.
std::string join(const Document& lines);

// CR LF when the text holds a CR LF pair anywhere, else LF.
std::string document_newline(std::string_view script);

// Gives a line a new record. An equal record leaves the raw text untouched;
// a different one re-renders the line with its own modern flag.
void replace_line(Line& line, const CommandSpec& record, std::string_view newline);

// A new command line rendered from the record.
Line new_line(const CommandSpec& record, bool modern, std::string_view newline);

// One physical line of map script text ending with `newline`. Throws
// ToolApplicationError for words or echo text that cannot be written safely.
std::string render(const CommandSpec& record, bool modern, std::string_view newline);

// A word as written into a rendered line (double-quoted when it must be).
// Throws ToolApplicationError for quotes, CR, LF and NUL.
std::string quote(std::string_view word);

// Throws the same ToolApplicationError as quote() for a word that no
// rendered line can hold.
void check_writable(std::string_view word);

// ---- Option operations ----

// Path key: Windows-normalised, lower-cased, backslash separators. Names that
// differ only in case or separator style are one file for map editing.
std::string key(std::string_view name);

// The first value of `flag` among the words, or absent.
std::optional<std::string> option(const std::vector<std::string>& words, std::string_view flag);

// True when any word begins with `flag` (a word equal to it included).
bool has(const std::vector<std::string>& words, std::string_view flag);

// Indexes of the record's positional words, in order.
std::vector<std::size_t> positional_indexes(const CommandSpec& record);

// The first positional word, or an empty text.
std::string grid_input(const CommandSpec& record);

// A copy of the words in which `flag` has exactly `value` (moved to the end
// when it had to change).
std::vector<std::string> set_option(const std::vector<std::string>& words, std::string_view flag,
                                    std::string_view value);

// Option words of one key ("-W", or a "--NAME" setting), in order of first
// appearance of the key.
struct OptionGroup {
    std::string key;
    std::vector<std::string> words;

    friend bool operator==(const OptionGroup&, const OptionGroup&) = default;
};
std::vector<OptionGroup> groups(const CommandSpec& record);

// The existing step with the options entered in the form merged in: an
// entered option replaces every occurrence of its key, other options stay,
// positional words come first.
CommandSpec merge(const CommandSpec& existing, const std::optional<CommandSpec>& configured);

}  // namespace detail
}  // namespace mapstead
