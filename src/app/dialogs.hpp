#pragma once
// Every message box and file dialog of the application goes through here, so
// that a test can read what was shown and give the answer instead of a user.
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace mapstead {

class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void warning(QWidget* parent, const QString& title, const QString& text);
    virtual void information(QWidget* parent, const QString& title, const QString& text);
    // Returns the button chosen; closing the box gives the escape button.
    virtual QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button);
    // Each returns an empty result when the user cancels.
    virtual QString open_file(QWidget* parent, const QString& caption, const QString& folder,
                              const QString& filter);
    virtual QStringList open_files(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter);
    virtual QString save_file(QWidget* parent, const QString& caption, const QString& start,
                              const QString& filter);
    virtual QString existing_folder(QWidget* parent, const QString& caption, const QString& start);
};

// The dialogs in use: the real ones unless a test installed its own.
Dialogs& dialogs();

// Installs `replacement` (not owned) for as long as it lives; nullptr returns
// to the real dialogs.
void set_dialogs(Dialogs* replacement);

}  // namespace mapstead
