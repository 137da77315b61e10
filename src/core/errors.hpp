#pragma once
// The error kinds of the program. Every error carries one sentence for the
// user; the window shows it unchanged.
#include <stdexcept>
#include <string>

namespace mapstead {

// Base of the errors the window catches at each user action.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value the user gave (a script, a name, an argument) cannot be used.
// The reader's, the map editing and the layer errors derive from it.
class ValueError : public Error {
public:
    using Error::Error;
};

// A file-system failure, carrying the system's own message.
class FileError : public Error {
public:
    using Error::Error;
};

// A file that must exist does not.
class MissingFileError : public FileError {
public:
    using FileError::FileError;
};

// No usable GMT runtime: the message is the engine's reason.
class RuntimeUnavailableError : public Error {
public:
    using Error::Error;
};

}  // namespace mapstead
