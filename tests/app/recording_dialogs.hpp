/*
 * Test double for every message box and file dialog. The constructor installs it through
 * set_dialogs, and the destructor removes it, so copying is deleted: a copy would install or
 * remove that one global seam a second time. Each call is appended to shown in call order.
 * Question boxes and single-path dialogs take queued answers from the front. When a queue is
 * empty, a question gets its default button and a path dialog gets empty text, as if cancelled.
 */
#pragma once
// A stand-in for the user at every message box and file dialog: records what
// the window showed and gives the answers the test queued.
#include <QList>
#include <QString>
#include <QStringList>

#include "app/dialogs.hpp"

namespace mapstead::testing {

class RecordingDialogs : public Dialogs {
public:
    struct Shown {
        QString kind;  // "warning", "information", "question", "open_file", ...
        QString title;
        QString text;  // the message, or the dialog's start folder
    };

    RecordingDialogs() { set_dialogs(this); }
    ~RecordingDialogs() override { set_dialogs(nullptr); }
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    QList<Shown> shown;
    // Each question consumes one entry; extra entries stay queued for later questions.
    QList<QMessageBox::StandardButton> answers;  // for question boxes, in order
    QStringList paths;                           // for file dialogs, in order

    void warning(QWidget*, const QString& title, const QString& text) override {
        shown.append({QStringLiteral("warning"), title, text});
    }
    void information(QWidget*, const QString& title, const QString& text) override {
        shown.append({QStringLiteral("information"), title, text});
    }
    QMessageBox::StandardButton question(QWidget*, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton default_button) override {
        shown.append({QStringLiteral("question"), title, text});
        return answers.isEmpty() ? default_button : answers.takeFirst();
    }
    QString open_file(QWidget*, const QString& caption, const QString& folder, const QString&) override {
        shown.append({QStringLiteral("open_file"), caption, folder});
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }
    QStringList open_files(QWidget*, const QString& caption, const QString& folder, const QString&) override {
        shown.append({QStringLiteral("open_files"), caption, folder});
        // Unlike the single-path dialogs, this takes every queued path at once and leaves the
        // queue empty.
        QStringList all = paths;
        paths.clear();
        return all;
    }
    QString save_file(QWidget*, const QString& caption, const QString& start, const QString&) override {
        shown.append({QStringLiteral("save_file"), caption, start});
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }
    QString existing_folder(QWidget*, const QString& caption, const QString& start) override {
        shown.append({QStringLiteral("existing_folder"), caption, start});
        return paths.isEmpty() ? QString() : paths.takeFirst();
    }
};

}  // namespace mapstead::testing
