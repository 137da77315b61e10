#pragma once
// GMT 4 habits that GMT 6 refuses or misreads, rewritten for one step when a
// GMT 4 script runs on GMT 6's classic mode. Only the process's arguments
// (and piped text records) change; the script the user wrote never does.
// Each rule is one entry of a table with a one-line reason, and every rule
// that changed a step leaves one note, so the user learns the GMT 6 form.
#include <string>
#include <string_view>
#include <vector>

#include "core/command.hpp"
#include "core/errors.hpp"

namespace mapstead {

// The setting that makes GMT 6 read GMT 4 syntax where it still can; every
// step of a GMT 4 script on GMT 6 carries it, whatever the user's gmt.conf
// says.
inline constexpr const char* GMT4_COMPATIBILITY_ARGUMENT = "--GMT_COMPATIBILITY=4";

// A GMT 4 option or program that GMT 6 cannot serve at all. The message names
// it and says what to write instead.
class Gmt6RefusalError : public ValueError {
public:
    using ValueError::ValueError;
};

// One rewrite rule.
struct Gmt6Rewrite {
    std::string_view name;    // short label in the note
    std::string_view reason;  // why GMT 6 needs it, one line
    // Changes `step` in place and appends one "before → after" text per
    // change to `changes`; throws Gmt6RefusalError for what cannot be
    // rewritten.
    void (*apply)(CommandSpec& step, std::vector<std::string>& changes);
};

// The rules, in the order they are applied.
const std::vector<Gmt6Rewrite>& gmt6_rewrites();

struct Gmt6Step {
    CommandSpec step;                // what the process gets (without the compatibility setting)
    std::vector<std::string> notes;  // one per rule that changed something
};

// Applies every rule to a copy of `step`. A text step is passed on as it is.
// Throws Gmt6RefusalError.
Gmt6Step rewrite_for_gmt6(const CommandSpec& step);

// The process arguments of a rewritten step: its arguments followed by the
// GMT 4 compatibility setting.
std::vector<std::string> gmt6_process_args(const CommandSpec& rewritten);

}  // namespace mapstead
