#pragma once
// Run steps as the window and pipeline tests write them.
#include <string>
#include <utility>
#include <vector>

#include "core/command.hpp"

namespace mapstead::testing {

// A GMT step: the module, its arguments, and where its standard output goes.
inline CommandSpec step(const std::string& module, std::vector<std::string> args,
                        const std::string& stdout_path = {}, bool append = false) {
    CommandSpec spec;
    spec.module = module;
    spec.args = std::move(args);
    spec.stdout_path = stdout_path;
    spec.append = append;
    return spec;
}

}  // namespace mapstead::testing
