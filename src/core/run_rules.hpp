#pragma once
// Decisions of a run that need no process, file or window: which steps are
// tool steps left without settings, which outputs are maps, which steps are
// raster converters that want Ghostscript. The window's run pipeline and the
// headless renderer both use them, so they judge a run the same way.
#include <optional>
#include <string>
#include <string_view>

#include "core/command.hpp"

namespace mapstead {

// The refusal of a smoothing or shading step that has no arguments at all,
// or nothing when the step can be run.
std::optional<std::string> unset_tool_step(const CommandSpec& step);

// Whether a file name has a plot extension (.ps .eps .pdf .png .jpg .jpeg
// .tif .tiff .bmp, any letter case).
bool is_plot_path(std::string_view path);

// psconvert and ps2raster: the steps that hand PostScript to Ghostscript.
bool is_converter(std::string_view module);

// A converter step that names no Ghostscript of its own (no "-G" argument);
// the run appends the one it found.
bool wants_ghostscript(const CommandSpec& step);

}  // namespace mapstead
