#pragma once
// Small rules of the workflow list that need no window: how a step is
// numbered, how an edited text step's text is kept, and the catalog entry a
// workflow module gets when the catalog file lacks it.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/catalog.hpp"

namespace mapstead {

inline constexpr const char* WORKFLOW_CATEGORY = "GMT 6 workflow tools";
inline constexpr const char* GMT_DOCS_LATEST = "https://docs.generic-mapping-tools.org/latest/";

// The number of the `n`th step (from 1): at least two digits, so 01 .. 99,
// then 100 and up as they are.
std::string step_number(std::size_t n);

// The text a text step keeps after editing: trailing line feeds dropped and
// exactly one added, so the written file ends in one line break.
std::string edited_step_text(std::string_view text);

// The in-memory entry for a workflow module the catalog does not know: no
// option rows, listed under WORKFLOW_CATEGORY, its manual on the GMT 6 site.
CommandEntry workflow_catalog_entry(const std::string& module);

}  // namespace mapstead
