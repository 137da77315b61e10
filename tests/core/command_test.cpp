#include "core/command.hpp"

#include <gtest/gtest.h>

#include "core/errors.hpp"

using namespace mapstead;

TEST(CommandRecord, HasSixKeysInOrderWithNullStdinText) {
    CommandSpec spec{"psxy", {"-R0/1/0/1", "-JX5c"}, "", "map.ps", true, std::nullopt};
    EXPECT_EQ(spec.to_record().dump(),
              R"({"module":"psxy","args":["-R0/1/0/1","-JX5c"],"stdin_path":"","stdout_path":"map.ps",)"
              R"("append":true,"stdin_text":null})");
}

TEST(CommandRecord, RoundTripsAndKeepsAbsentApartFromEmpty) {
    CommandSpec with_text{WRITE_TEXT_MODULE, {}, "", "labels.txt", false, std::string()};
    CommandSpec without_text = with_text;
    without_text.stdin_text.reset();
    EXPECT_NE(with_text, without_text);
    EXPECT_EQ(CommandSpec::from_record(with_text.to_record()), with_text);
    EXPECT_EQ(CommandSpec::from_record(without_text.to_record()), without_text);
    EXPECT_TRUE(with_text.is_text_step());
}

TEST(CommandRecord, RefusesMalformedRecords) {
    EXPECT_THROW(CommandSpec::from_record(ordered_json::array()), ValueError);
    EXPECT_THROW(CommandSpec::from_record(ordered_json{{"args", ordered_json::array()}}), ValueError);
    EXPECT_THROW(CommandSpec::from_record(ordered_json{{"module", "psxy"}, {"args", {1, 2}}}), ValueError);
}
