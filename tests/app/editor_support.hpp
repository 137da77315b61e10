#pragma once
// Shared by the map script editor and workspace tests: a private user data
// root, project folders with files, a dialog seam that records warnings, and
// a probe into the window's private state.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "app/dialogs.hpp"
#include "app/mapstead.hpp"
#include "system/json_file.hpp"

namespace editor_test {

using mapstead::Mapstead;
using mapstead::ordered_json;

#ifdef _WIN32
inline const QByteArray NL = "\r\n";
#else
inline const QByteArray NL = "\n";
#endif

// A JSON value as text for comparisons: strings bare, anything else dumped.
inline QString json_text(const ordered_json& value) {
    return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump());
}

inline QByteArray read_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline void write_bytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Warnings are recorded instead of shown; nothing else is expected here.
class RecordingDialogs : public mapstead::Dialogs {
public:
    QStringList warnings;
    QStringList warning_titles;
    RecordingDialogs() { mapstead::set_dialogs(this); }
    ~RecordingDialogs() override { mapstead::set_dialogs(nullptr); }
    void warning(QWidget*, const QString& title, const QString& text) override {
        warning_titles << title;
        warnings << text;
    }
    // Titles of the questions asked; every question is answered like closing the box.
    QStringList questions;
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString&,
                                         QMessageBox::StandardButtons, QMessageBox::StandardButton) override {
        questions << title;
        return QMessageBox::No;
    }
};

// A user data root of its own for every test, so settings never leak
// between tests or into the build folder.
class Sandbox {
public:
    QTemporaryDir root;
    QString data_dir() const { return root.filePath(QStringLiteral("data")); }
    QString settings_path() const {
        return QDir(data_dir()).filePath(QStringLiteral("workspace-settings.json"));
    }
    QString project(const QString& name) const { return root.filePath(name); }

    Sandbox() {
        QDir().mkpath(data_dir());
        qputenv("GMT_MAPSTEAD_DATA", data_dir().toUtf8());
    }

    // Settings that choose the modern family, so discovery finds the real
    // GMT 6 at once instead of probing for a GMT 4 that is not installed.
    void modern_settings(const ordered_json& extra = ordered_json::object()) const {
        ordered_json settings = {{"engine_family", "modern"}};
        for (auto it = extra.begin(); it != extra.end(); ++it) settings[it.key()] = it.value();
        mapstead::write_json(settings_path(), settings);
    }

    std::unique_ptr<Mapstead> open(const QString& project_dir) const {
        auto window = std::make_unique<Mapstead>(project_dir);
        window->show();
        // Window shortcuts (Ctrl+S) reach only the active window.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) qWarning("the window did not become active");
        // The runtime is found off the user-interface thread; tests start
        // from a window that knows it.
        if (!QTest::qWaitFor([&] { return !window->engine_search_under_way(); }, 30000))
            qWarning("runtime discovery did not finish");
        return window;
    }
};

inline void set_editor_text(Mapstead& window, const QString& text) {
    window.widgets().live_editor->setPlainText(text);
}

// No run and no preview render in progress. Tests wait for this before the
// window goes away, so no child process outlives the test that started it.
inline bool process_idle(Mapstead& window) {
    return !window.run_pipeline().busy() &&
           (!window.preview_render_process() ||
            window.preview_render_process()->state() == QProcess::NotRunning);
}

}  // namespace editor_test
