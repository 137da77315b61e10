#pragma once
// Shared pieces of the fuzz targets. Every target defines
// LLVMFuzzerTestOneInput; built with libFuzzer it explores, built with
// replay_main.cpp it re-reads the stored corpus and reproducers as a test.
//
// A broken property ends the process with abort(), so both libFuzzer and the
// replay test report it with the input and the reason.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/catalog.hpp"

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)

namespace mapstead::fuzz {

// Every input is capped so that one input stays well below a second even in
// the sanitized build; multi-kilobyte scripts still fit.
inline constexpr std::size_t LARGEST_INPUT = 64 * 1024;

// The reader accepts the modules of the shipped catalog, read once per
// process as the program reads it.
inline const Catalog& shipped_catalog() {
    static const Catalog catalog =
        Catalog::load(std::filesystem::path(MAPSTEAD_RESOURCES) / "gmt_mapstead" / "catalog.json");
    return catalog;
}

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace mapstead::fuzz
