#include "core/gmt6_rewrites.hpp"

#include <gtest/gtest.h>

namespace mapstead {
namespace {

using Words = std::vector<std::string>;

CommandSpec step(std::string module, Words args) {
    CommandSpec spec;
    spec.module = std::move(module);
    spec.args = std::move(args);
    return spec;
}

struct RewriteCase {
    const char* name;
    std::string module;
    Words args;
    std::string module_out;
    Words args_out;
    Words notes;  // empty: nothing was rewritten
};

void PrintTo(const RewriteCase& c, std::ostream* out) { *out << c.name; }

const std::string PEN_REASON =
    ". GMT 6 separates a pen's width and colour with a comma; after a slash the colour is lost.";
const std::string SEGMENT_REASON = ". GMT 6 reads \">\" segment headers by itself and refuses -M.";
const std::string PARAMETER_REASON = ". GMT 6 knows these GMT 4 settings only by their new names.";
const std::string FONT_REASON =
    ". GMT 6 reads a lone number in a font setting as its size; a comma makes it the font.";

class Gmt6RewriteTable : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(Gmt6RewriteTable, ArgumentsInArgumentsAndNotesOut) {
    const RewriteCase& c = GetParam();
    const CommandSpec input = step(c.module, c.args);
    const Gmt6Step out = rewrite_for_gmt6(input);
    EXPECT_EQ(out.step.module, c.module_out);
    EXPECT_EQ(out.step.args, c.args_out);
    EXPECT_EQ(out.notes, c.notes);
    // The step given stays as the user wrote it.
    EXPECT_EQ(input.args, c.args);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Gmt6RewriteTable,
    ::testing::Values(
        // ---- nothing to do ----
        RewriteCase{"GMT6SyntaxUntouched",
                    "psxy",
                    {"data.txt", "-R0/5/0/5", "-JX5c", "-W0.5p,red", "-K"},
                    "psxy",
                    {"data.txt", "-R0/5/0/5", "-JX5c", "-W0.5p,red", "-K"},
                    {}},
        RewriteCase{"FrameTitleLeftToGmt6",
                    "psbasemap",
                    {"-R0/10/0/10", "-JX10c", "-Ba2f1:.\"Title\":WSne"},
                    "psbasemap",
                    {"-R0/10/0/10", "-JX10c", "-Ba2f1:.\"Title\":WSne"},
                    {}},
        // ---- renamed programs ----
        RewriteCase{"Ps2rasterIsPsconvert",
                    "ps2raster",
                    {"map.ps", "-Tg", "-A"},
                    "psconvert",
                    {"map.ps", "-Tg", "-A"},
                    {"GMT 6 form (renamed program): ps2raster → psconvert. GMT 6 renamed this program."}},
        RewriteCase{"MinmaxIsGmtinfoAndLosesItsSegmentSwitch",
                    "minmax",
                    {"-m", "track.txt"},
                    "gmtinfo",
                    {"track.txt"},
                    {"GMT 6 form (renamed program): minmax → gmtinfo. GMT 6 renamed this program.",
                     "GMT 6 form (multi-segment switch): -m → (removed)" + SEGMENT_REASON}},
        // ---- multi-segment switches ----
        RewriteCase{"UpperMDropped",
                    "psxy",
                    {"lines.txt", "-M", "-W1p"},
                    "psxy",
                    {"lines.txt", "-W1p"},
                    {"GMT 6 form (multi-segment switch): -M → (removed)" + SEGMENT_REASON}},
        RewriteCase{
            "InputAndDefaultMarkerDropped",
            "gmtconvert",
            {"-Mi>", "-Mo", "a.txt"},
            "gmtconvert",
            {"a.txt"},
            {"GMT 6 form (multi-segment switch): -Mi> → (removed), -Mo → (removed)" + SEGMENT_REASON}},
        RewriteCase{"OtherMarkerKeptThroughLowerM",
                    "psxy",
                    {"-M%", "a.txt"},
                    "psxy",
                    {"-m%", "a.txt"},
                    {"GMT 6 form (multi-segment switch): -M% → -m%" + SEGMENT_REASON}},
        RewriteCase{"PstextParagraphModeUntouched", "pstext", {"-M", "-N"}, "pstext", {"-M", "-N"}, {}},
        RewriteCase{
            "PsscaleMonochromeUntouched", "psscale", {"-M", "-Cp.cpt"}, "psscale", {"-M", "-Cp.cpt"}, {}},
        // ---- pens ----
        RewriteCase{"WidthSlashRgb",
                    "psxy",
                    {"-W0.5p/255/0/0", "-M"},
                    "psxy",
                    {"-W0.5p,255/0/0"},
                    {"GMT 6 form (multi-segment switch): -M → (removed)" + SEGMENT_REASON,
                     "GMT 6 form (pen): -W0.5p/255/0/0 → -W0.5p,255/0/0" + PEN_REASON}},
        RewriteCase{"PenNameSlashColourName",
                    "psxyz",
                    {"-Wthick/red"},
                    "psxyz",
                    {"-Wthick,red"},
                    {"GMT 6 form (pen): -Wthick/red → -Wthick,red" + PEN_REASON}},
        RewriteCase{"GrayAndTexture",
                    "psxy",
                    {"-W2/0t10_5:0"},
                    "psxy",
                    {"-W2,0,10_5:0"},
                    {"GMT 6 form (pen): -W2/0t10_5:0 → -W2,0,10_5:0" + PEN_REASON}},
        RewriteCase{"DashedShorthand",
                    "psxy",
                    {"-W1p/0/0/255ta"},
                    "psxy",
                    {"-W1p,0/0/255,-"},
                    {"GMT 6 form (pen): -W1p/0/0/255ta → -W1p,0/0/255,-" + PEN_REASON}},
        RewriteCase{"PaletteSignKept",
                    "psxy",
                    {"-W-1p/blue"},
                    "psxy",
                    {"-W-1p,blue"},
                    {"GMT 6 form (pen): -W-1p/blue → -W-1p,blue" + PEN_REASON}},
        RewriteCase{"ContourTypeKept",
                    "grdcontour",
                    {"g.nc", "-Wa1p/255/0/0", "-Wc0.25p"},
                    "grdcontour",
                    {"g.nc", "-Wa1p,255/0/0", "-Wc0.25p"},
                    {"GMT 6 form (pen): -Wa1p/255/0/0 → -Wa1p,255/0/0" + PEN_REASON}},
        RewriteCase{"CoastLevelWithCommaPenUntouched",
                    "pscoast",
                    {"-W1/0.5p,blue", "-Dl"},
                    "pscoast",
                    {"-W1/0.5p,blue", "-Dl"},
                    {}},
        RewriteCase{
            "CoastLevelAndColourUntouched", "pscoast", {"-W1/255/0/0"}, "pscoast", {"-W1/255/0/0"}, {}},
        RewriteCase{"CoastPenWithoutLevel",
                    "pscoast",
                    {"-W0.5p/255/0/0"},
                    "pscoast",
                    {"-W0.5p,255/0/0"},
                    {"GMT 6 form (pen): -W0.5p/255/0/0 → -W0.5p,255/0/0" + PEN_REASON}},
        RewriteCase{
            "CoastBordersAndRivers",
            "pscoast",
            {"-N1/0.5p/255/0/0", "-I1/0.25p/blue", "-Na"},
            "pscoast",
            {"-N1/0.5p,255/0/0", "-I1/0.25p,blue", "-Na"},
            {"GMT 6 form (pen): -N1/0.5p/255/0/0 → -N1/0.5p,255/0/0, -I1/0.25p/blue → -I1/0.25p,blue" +
             PEN_REASON}},
        RewriteCase{"HistogramWidthIsNoPen",
                    "pshistogram",
                    {"-W5", "-L0.5p/0"},
                    "pshistogram",
                    {"-W5", "-L0.5p,0"},
                    {"GMT 6 form (pen): -L0.5p/0 → -L0.5p,0" + PEN_REASON}},
        RewriteCase{"SlashWithoutColourUntouched",
                    "psxy",
                    {"-W1/2/3", "-Wred/1"},
                    "psxy",
                    {"-W1/2/3", "-Wred/1"},
                    {}},
        RewriteCase{"PstextBoxOptionUntouched", "pstext", {"-W255/0/0"}, "pstext", {"-W255/0/0"}, {}},
        // ---- settings ----
        RewriteCase{"GmtsetOldNames",
                    "gmtset",
                    {"ANOT_FONT_SIZE", "10", "HEADER_FONT_SIZE", "14", "GRID_PEN", "0.25p"},
                    "gmtset",
                    {"FONT_ANNOT_PRIMARY", "10", "HEADER_FONT_SIZE", "14", "MAP_GRID_PEN_PRIMARY", "0.25p"},
                    {"GMT 6 form (parameter name): ANOT_FONT_SIZE → FONT_ANNOT_PRIMARY, GRID_PEN → "
                     "MAP_GRID_PEN_PRIMARY" +
                     PARAMETER_REASON}},
        RewriteCase{
            "GmtsetValueThatLooksLikeAnOption",
            "gmtset",
            {"ANOT_OFFSET", "-0.2", "TICK_LENGTH", "-0.1"},
            "gmtset",
            {"MAP_ANNOT_OFFSET_PRIMARY", "-0.2", "TICK_LENGTH", "-0.1"},
            {"GMT 6 form (parameter name): ANOT_OFFSET → MAP_ANNOT_OFFSET_PRIMARY" + PARAMETER_REASON}},
        RewriteCase{"GmtsetEqualsForms",
                    "gmtset",
                    {"OBLIQUE_ANOTATION=1", "GRID_CROSS_SIZE", "=", "0"},
                    "gmtset",
                    {"MAP_ANNOT_OBLIQUE=1", "MAP_GRID_CROSS_SIZE_PRIMARY", "=", "0"},
                    {"GMT 6 form (parameter name): OBLIQUE_ANOTATION → MAP_ANNOT_OBLIQUE, GRID_CROSS_SIZE → "
                     "MAP_GRID_CROSS_SIZE_PRIMARY" +
                     PARAMETER_REASON}},
        RewriteCase{"EuroFontSettingDropped",
                    "gmtset",
                    {"WANT_EURO_FONT", "TRUE", "PAPER_MEDIA", "a4"},
                    "gmtset",
                    {"PAPER_MEDIA", "a4"},
                    {"GMT 6 form (parameter name): WANT_EURO_FONT → (removed)" + PARAMETER_REASON}},
        RewriteCase{"FontNumberBecomesFont",
                    "gmtset",
                    {"HEADER_FONT", "1", "LABEL_FONT", "Times-Roman"},
                    "gmtset",
                    {"FONT_TITLE", ",1", "LABEL_FONT", "Times-Roman"},
                    {"GMT 6 form (font number): HEADER_FONT 1 → HEADER_FONT ,1" + FONT_REASON,
                     "GMT 6 form (parameter name): HEADER_FONT → FONT_TITLE" + PARAMETER_REASON}},
        RewriteCase{"SettingOnAnyProgram",
                    "psbasemap",
                    {"-R0/1/0/1", "--ANOT_FONT_SIZE=9"},
                    "psbasemap",
                    {"-R0/1/0/1", "--FONT_ANNOT_PRIMARY=9"},
                    {"GMT 6 form (parameter name): ANOT_FONT_SIZE → FONT_ANNOT_PRIMARY" + PARAMETER_REASON}}),
    [](const ::testing::TestParamInfo<RewriteCase>& test) { return std::string(test.param.name); });

TEST(Gmt6Rewrite, LegacyTextRecordsAreRepairedWithTheExistingNote) {
    CommandSpec text = step("pstext", {"-R0/10/0/10", "-JX10c", "-O"});
    text.stdin_text = "5 5 14 0 1 6 Station A\n";
    const Gmt6Step out = rewrite_for_gmt6(text);
    EXPECT_EQ(out.step.args, (Words{"-R0/10/0/10", "-JX10c", "-O", "-F+f+a+j"}));
    EXPECT_EQ(out.step.stdin_text, "5 5 14p,1 0 MC Station A\n");
    EXPECT_EQ(
        out.notes,
        Words{"GMT 6 form (text records): pstext: converted legacy size/angle/font/justification columns to "
              "GMT 6 text input. GMT 6's pstext reads x, y and the text; font, angle and justification come "
              "from -F."});
}

TEST(Gmt6Rewrite, TextStepIsPassedOn) {
    CommandSpec text = step(WRITE_TEXT_MODULE, {});
    text.stdout_path = "labels.txt";
    text.stdin_text = "1 2 12 0 1 6 A\n";
    const Gmt6Step out = rewrite_for_gmt6(text);
    EXPECT_EQ(out.step, text);
    EXPECT_TRUE(out.notes.empty());
}

TEST(Gmt6Rewrite, RefusalsNameTheOptionAndWhatToWriteInstead) {
    struct Refusal {
        CommandSpec input;
        std::string message;
    };
    const std::vector<Refusal> cases{
        {step("psxy", {"a.txt", "-c2", "-W1p"}),
         "psxy -c2: GMT 6 cannot print several copies of a page. Remove -c2 and choose the number of copies "
         "when you "
         "print the map."},
        {step("grdimage", {"g.nc", "-c"}),
         "grdimage -c: GMT 6 cannot print several copies of a page. Remove -c and choose the number of "
         "copies when "
         "you print the map."},
        {step("grdraster", {"1", "-R0/1/0/1"}),
         "grdraster: GMT 6 has no grdraster. Cut the grid you need with grdcut instead, for example from "
         "@earth_relief_05m."},
        {step("img2mercgrd", {"topo.img"}),
         "img2mercgrd: GMT 6 has no img2mercgrd. Write img2grd with -M instead."},
    };
    for (const Refusal& c : cases) {
        try {
            rewrite_for_gmt6(c.input);
            ADD_FAILURE() << c.input.module << " was not refused";
        } catch (const Gmt6RefusalError& refusal) {
            EXPECT_EQ(std::string(refusal.what()), c.message);
        }
    }
    // -c on a program that is no plot, and the contour interval -C, are not copies.
    EXPECT_NO_THROW(rewrite_for_gmt6(step("psxy", {"-Cp.cpt"})));
    EXPECT_NO_THROW(rewrite_for_gmt6(step("psconvert", {"-c"})));
}

TEST(Gmt6Rewrite, ProcessArgumentsEndWithTheCompatibilitySetting) {
    EXPECT_EQ(gmt6_process_args(step("psxy", {"a.txt", "-W1p"})),
              (Words{"a.txt", "-W1p", "--GMT_COMPATIBILITY=4"}));
}

TEST(Gmt6Rewrite, EveryRuleHasANameAndAOneLineReason) {
    for (const Gmt6Rewrite& rule : gmt6_rewrites()) {
        EXPECT_FALSE(rule.name.empty());
        EXPECT_FALSE(rule.reason.empty());
        EXPECT_EQ(rule.reason.find('\n'), std::string_view::npos) << rule.name;
        EXPECT_NE(rule.apply, nullptr);
    }
}

}  // namespace
}  // namespace mapstead
