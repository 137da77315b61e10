#include "core/command.hpp"

#include "core/errors.hpp"

namespace mapstead {

ordered_json CommandSpec::to_record() const {
    ordered_json record = ordered_json::object();
    record["module"] = module;
    record["args"] = args;
    record["stdin_path"] = stdin_path;
    record["stdout_path"] = stdout_path;
    record["append"] = append;
    record["stdin_text"] = stdin_text ? ordered_json(*stdin_text) : ordered_json(nullptr);
    return record;
}

CommandSpec CommandSpec::from_record(const ordered_json& record) {
    if (!record.is_object()) {
        throw ValueError("A command record must be a JSON object.");
    }
    auto text = [&](const char* key, bool required) -> std::string {
        auto it = record.find(key);
        if (it == record.end() || it->is_null()) {
            if (required) {
                throw ValueError(std::string("A command record has no ") + key + ".");
            }
            return {};
        }
        if (!it->is_string()) {
            throw ValueError(std::string("The ") + key + " of a command record must be text.");
        }
        return it->get<std::string>();
    };
    CommandSpec spec;
    spec.module = text("module", true);
    if (auto it = record.find("args"); it != record.end() && !it->is_null()) {
        if (!it->is_array()) {
            throw ValueError("The args of a command record must be a list of text.");
        }
        for (const auto& arg : *it) {
            if (!arg.is_string()) {
                throw ValueError("The args of a command record must be a list of text.");
            }
            spec.args.push_back(arg.get<std::string>());
        }
    }
    spec.stdin_path = text("stdin_path", false);
    spec.stdout_path = text("stdout_path", false);
    if (auto it = record.find("append"); it != record.end() && !it->is_null()) {
        if (!it->is_boolean()) {
            throw ValueError("The append flag of a command record must be true or false.");
        }
        spec.append = it->get<bool>();
    }
    if (auto it = record.find("stdin_text"); it != record.end() && !it->is_null()) {
        if (!it->is_string()) {
            throw ValueError("The stdin_text of a command record must be text or null.");
        }
        spec.stdin_text = it->get<std::string>();
    }
    return spec;
}

}  // namespace mapstead
