/*
 * Tests converting RuntimeFamily to and from its stored text. Only the exact words "classic" and
 * "modern" read as themselves, and any other text, including case or trailing-space variants,
 * reads as classic. family_text and the stream operator print the same word.
 */
#include "core/runtime_family.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace mapstead {
namespace {

TEST(RuntimeFamily, StoredTextsAndWhatAnyOtherTextMeans) {
    struct Case {
        const char* stored;
        RuntimeFamily family;
    };
    const Case cases[] = {
        {"classic", RuntimeFamily::classic},
        {"modern", RuntimeFamily::modern},
        // Anything else falls back to GMT 4, as a missing choice does.
        {"", RuntimeFamily::classic},
        {"Modern", RuntimeFamily::classic},
        {"modern ", RuntimeFamily::classic},
        {"gmt6", RuntimeFamily::classic},
    };
    // The stored text is printed in quotes on failure, so the empty and trailing-space cases can
    // be told apart.
    for (const Case& c : cases) EXPECT_EQ(family_from_text(c.stored), c.family) << '"' << c.stored << '"';
}

TEST(RuntimeFamily, EachFamilyRoundTripsThroughItsText) {
    for (RuntimeFamily family : {RuntimeFamily::classic, RuntimeFamily::modern}) {
        EXPECT_EQ(family_from_text(family_text(family)), family);
        std::ostringstream shown;
        shown << family;
        EXPECT_EQ(shown.str(), family_text(family));
    }
    EXPECT_EQ(family_text(RuntimeFamily::classic), "classic");
    EXPECT_EQ(family_text(RuntimeFamily::modern), "modern");
}

}  // namespace
}  // namespace mapstead
