// The two catalog readings: the window's tolerant one never throws and names
// each command once; the reader's strict one throws nothing but FileError,
// and every command the tolerant one lists is a module the strict one accepts.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "core/catalog.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "fuzz_support.hpp"

using namespace mapstead;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::LARGEST_INPUT) return -1;
    const std::string_view json = fuzz::as_text(data, size);
    const std::vector<CommandEntry> entries = catalog_entries(json);
    std::set<std::string> names;
    for (const CommandEntry& entry : entries) FUZZ_CHECK(names.insert(entry.name).second);

    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("mapstead-fuzz-catalog-" + std::to_string(::getpid()) + ".json");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(json.data(), static_cast<std::streamsize>(json.size()));
    }
    ModuleSet modules;
    try {
        modules = allowed_modules(file);
    } catch (const FileError&) {
        return 0;
    }
    FUZZ_CHECK(modules.contains("psconvert"));
    for (const std::string& name : names) FUZZ_CHECK(modules.contains(text::ascii_lower(name)));
    return 0;
}
