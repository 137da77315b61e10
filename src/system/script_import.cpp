#include "system/script_import.hpp"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "system/qt_text.hpp"

namespace mapstead {

namespace {
QString join(const std::vector<std::string>& names, const char* separator) {
    QStringList parts;
    for (const std::string& name : names) parts << qtext(name);
    return parts.join(QLatin1String(separator));
}
}  // namespace

QString import_log_text(std::size_t step_count, const std::vector<std::string>& required,
                        const std::vector<std::string>& notes) {
    const QString inputs = required.empty() ? QStringLiteral("none") : join(required, ", ");
    return QStringLiteral("Imported %1 steps. Required inputs: %2.\n").arg(step_count).arg(inputs) +
           join(notes, "\n");
}

std::vector<std::string> missing_inputs(const std::vector<std::string>& required,
                                        const QString& project_dir) {
    std::vector<std::string> missing;
    const QDir folder(project_dir);
    for (const std::string& name : required) {
        if (name.starts_with('@')) continue;
        if (!QFileInfo(folder.absoluteFilePath(qtext(name))).isFile()) missing.push_back(name);
    }
    return missing;
}

QString import_run_status(const std::vector<std::string>& missing, std::size_t step_count,
                          const std::string& version) {
    if (!missing.empty()) return QStringLiteral("Import required files: ") + join(missing, ", ");
    const QString shown = version.empty() ? QStringLiteral("not found") : qtext(version);
    return QStringLiteral("Ready · %1 steps · GMT %2").arg(step_count).arg(shown);
}

}  // namespace mapstead
