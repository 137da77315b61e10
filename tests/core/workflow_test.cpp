#include "core/workflow.hpp"

#include <gtest/gtest.h>

using namespace mapstead;

TEST(Workflow, StepsAreNumberedWithAtLeastTwoDigits) {
    const std::pair<std::size_t, const char*> cases[] = {{1, "01"},  {9, "09"},    {10, "10"},
                                                         {99, "99"}, {100, "100"}, {1234, "1234"}};
    for (const auto& [n, expected] : cases) EXPECT_EQ(step_number(n), expected) << n;
}

TEST(Workflow, EditedTextEndsInExactlyOneLineFeed) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "\n"},       {"\n\n\n", "\n"},   {"a", "a\n"},
        {"a\n", "a\n"},   {"a\n\n\n", "a\n"}, {"a\n\nb", "a\n\nb\n"},
        {"a \n", "a \n"}, {"a\r\n", "a\r\n"}, {"\nlead", "\nlead\n"}};
    for (const auto& [text, expected] : cases) EXPECT_EQ(edited_step_text(text), expected) << text;
}

TEST(Workflow, UnknownModulesGetAnEntryWithoutOptions) {
    const CommandEntry entry = workflow_catalog_entry("grdmix");
    EXPECT_EQ(entry.name, "grdmix");
    EXPECT_EQ(entry.title, "GMT 6 classic workflow command");
    EXPECT_EQ(entry.category, "GMT 6 workflow tools");
    EXPECT_TRUE(entry.options.empty());
    EXPECT_EQ(entry.url, "https://docs.generic-mapping-tools.org/latest/grdmix.html");
    EXPECT_EQ(
        entry.documentation,
        "This command uses the selected GMT 6 runtime. Edit exact arguments in Advanced, or open its online "
        "manual.");
}
