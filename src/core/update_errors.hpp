#pragma once
// The error family of the update logic. It stands apart from the window's
// errors: the update controller shows only fixed texts of its own.
#include <stdexcept>

namespace mapstead {

class UpdateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user cancelled a download.
class UpdateCancelled : public UpdateError {
public:
    using UpdateError::UpdateError;
};

}  // namespace mapstead
