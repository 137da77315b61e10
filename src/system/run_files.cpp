#include "system/run_files.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <array>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "core/errors.hpp"
#include "system/json_file.hpp"

namespace mapstead {

std::optional<std::pair<std::int64_t, std::int64_t>> file_signature(const QString& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path file(path.toStdString());
    const auto status = fs::status(file, error);
    if (error || !fs::exists(status)) {
        return std::nullopt;
    }
    const auto modified = fs::last_write_time(file, error);
    if (error) {
        return std::nullopt;
    }
    std::int64_t size = 0;
    if (fs::is_regular_file(status)) {
        const auto bytes = fs::file_size(file, error);
        if (error) {
            return std::nullopt;
        }
        size = static_cast<std::int64_t>(bytes);
    }
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
    return std::pair<std::int64_t, std::int64_t>{static_cast<std::int64_t>(ns), size};
}

bool has_map_signature(QByteArrayView head) {
    static const std::array<QByteArrayView, 7> signatures{
        QByteArrayView("%!PS"),        QByteArrayView("%PDF"),     QByteArrayView("\x89PNG", 4),
        QByteArrayView("\xFF\xD8", 2), QByteArrayView("II*\0", 4), QByteArrayView("MM\0*", 4),
        QByteArrayView("BM"),
    };
    for (const QByteArrayView& signature : signatures) {
        if (head.startsWith(signature)) {
            return true;
        }
    }
    return false;
}

std::optional<QByteArray> read_head(const QString& path, qint64 count) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray head = file.read(count);
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return head;
}

QString history_time(const QDateTime& when) {
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

void write_text_step(const QString& path, const QByteArray& text, bool append) {
    if (!append) {
        write_file_atomic(path, text);
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        throw FileError(file.errorString().toStdString());
    }
    if (file.write(text) != text.size() || !file.flush()) {
        throw FileError(file.errorString().toStdString());
    }
}

void prepare_step_process(QProcess& process, const QString& working_folder,
                          const QProcessEnvironment& environment, const StepStreams& streams) {
    process.setWorkingDirectory(working_folder);
    process.setProcessEnvironment(environment);
    if (!streams.stdin_file.isEmpty()) {
        process.setStandardInputFile(streams.stdin_file);
    } else if (streams.stdin_text) {
        const QByteArray text = *streams.stdin_text;
        QObject::connect(&process, &QProcess::started, &process, [&process, text] {
            process.write(text);
            process.closeWriteChannel();
        });
    } else {
        process.setStandardInputFile(QProcess::nullDevice());
    }
    if (!streams.stdout_file.isEmpty()) {
        process.setStandardOutputFile(streams.stdout_file,
                                      streams.append ? QIODevice::Append : QIODevice::Truncate);
    }
}

}  // namespace mapstead
