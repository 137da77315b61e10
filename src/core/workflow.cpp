#include "core/workflow.hpp"

namespace mapstead {

std::string step_number(std::size_t n) {
    std::string digits = std::to_string(n);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    return digits;
}

std::string edited_step_text(std::string_view text) {
    const std::size_t end = text.find_last_not_of('\n');
    std::string kept(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
    kept += '\n';
    return kept;
}

CommandEntry workflow_catalog_entry(const std::string& module) {
    CommandEntry entry;
    entry.name = module;
    entry.title = "GMT 6 classic workflow command";
    entry.has_title = true;
    entry.category = WORKFLOW_CATEGORY;
    entry.url = std::string(GMT_DOCS_LATEST) + module + ".html";
    entry.documentation =
        "This command uses the selected GMT 6 runtime. Edit exact arguments in Advanced, or open its online "
        "manual.";
    return entry;
}

}  // namespace mapstead
