#pragma once
// The catalog the application ships, read once per test program, as the
// window and the command-line tools read theirs once per process.
#include <filesystem>

#include "core/catalog.hpp"

namespace mapstead::testing {

inline const Catalog& shipped_catalog() {
    static const Catalog catalog =
        Catalog::load(std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json");
    return catalog;
}

}  // namespace mapstead::testing
