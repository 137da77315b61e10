#pragma once
// Which files GMT commands read and write, judged from their words alone:
// no file is ever opened. The answers are approximate by design (GMT 4
// argument conventions through a few fixed module sets and option rules).
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/command.hpp"

namespace mapstead {

// Two names denote the same file when their file keys are equal: the name
// normalised lexically the Windows way, then with forward slashes. Letter
// case is kept, so Data.txt and data.txt are different files here.
std::string file_key(std::string_view name);

// Every value of `flag` in `args`, in argument order: the next word after a
// bare flag (unless it begins with "-"), or the rest of a word that begins
// with the flag. Each word is examined, values included.
std::vector<std::string> option_value(const std::vector<std::string>& args, std::string_view flag);

// The names one command reads: standard input, positional words, palette
// files, intensity files, in that order; repeats possible.
std::vector<std::string> input_files(const CommandSpec& spec);

// The names one command writes: standard output, grid outputs of -G,
// converted files of ps2raster/psconvert; repeats possible.
std::vector<std::string> output_files(const CommandSpec& spec);

// The files that must exist before the list runs: read by a command and not
// written by an earlier one. Each once, under its first spelling.
std::vector<std::string> required_files(const std::vector<CommandSpec>& commands);

// The files the list writes, each once, under its first spelling.
std::vector<std::string> output_files(const std::vector<CommandSpec>& commands);

namespace detail {

// Words that are not options are never input files for these modules.
inline constexpr std::array<std::string_view, 9> NO_POSITIONAL_FILES{
    "gmtget", "gmtset", "gmtmath", "grdmath", "makecpt", "pscoast", "psscale", "psbasemap", "gmtdefaults"};
// Every -G value of these modules is an output file.
inline constexpr std::array<std::string_view, 15> GRID_OUTPUT{
    "grdcut",      "grdedit",     "grdmask",     "surface",      "xyz2grd",
    "grdblend",    "grdtrend",    "grdfilter",   "grdsample",    "grdproject",
    "grdgradient", "greenspline", "triangulate", "nearneighbor", "sphinterpolate"};
// -C values of these modules that look like files are inputs.
inline constexpr std::array<std::string_view, 8> PALETTE_INPUT{
    "psxy", "psxyz", "grd2cpt", "grdview", "makecpt", "psscale", "grdimage", "grdcontour"};
// Written alone, these flags do not take the next word as their value.
inline constexpr std::array<std::string_view, 9> VALUELESS_COMMON{"-:", "-B", "-H", "-J", "-K",
                                                                  "-O", "-P", "-R", "-V"};

// The extension that a -T format letter of ps2raster/psconvert produces,
// or empty for letters that produce nothing.
std::string_view conversion_extension(char letter);

}  // namespace detail
}  // namespace mapstead
