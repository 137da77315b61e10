#pragma once
// The file and process side of a run: signatures of plot outputs, the test
// for a real map file, path resolution for the overwrite checks, text steps,
// and the set-up of one GMT child process. Plain functions; the window's run
// pipeline calls them.
#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

#include "system/folders.hpp"  // fully_resolved, for the overwrite checks

namespace mapstead {

// (modification time in nanoseconds, size in bytes), or nothing when the
// file cannot be examined.
std::optional<std::pair<std::int64_t, std::int64_t>> file_signature(const QString& path);

// Whether `head` (the first bytes of a file) begins like a map or picture:
// PostScript, PDF, PNG, JPEG, TIFF (both byte orders) or BMP.
bool has_map_signature(QByteArrayView head);

// The first `count` bytes of a file, or nothing when it cannot be read.
std::optional<QByteArray> read_head(const QString& path, qint64 count);

// A history record's time: local time to the second, "yyyy-MM-ddTHH:mm:ss".
QString history_time(const QDateTime& when);

// A text step: writes `text` into `path`, appending or replacing. Replacing
// goes through a temporary file and a rename, so a failure never leaves half
// a file. Throws FileError with the system's message.
void write_text_step(const QString& path, const QByteArray& text, bool append);

// The streams of one GMT step, with paths already made absolute.
struct StepStreams {
    QString stdin_file;                    // empty: no file
    std::optional<QByteArray> stdin_text;  // inline standard input
    QString stdout_file;                   // empty: captured through a pipe
    bool append = false;
};

// Prepares `process` for one step: the working folder, an environment that
// holds exactly `environment`, and the redirections. A named input or output
// file is opened by the process itself; inline text is written to standard
// input as soon as the process has started and the channel is then closed;
// with neither, standard input is the null device so GMT never waits on it.
void prepare_step_process(QProcess& process, const QString& working_folder,
                          const QProcessEnvironment& environment, const StepStreams& streams);

}  // namespace mapstead
