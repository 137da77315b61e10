#include "app/dialogs.hpp"

#include <QFileDialog>
#include <QFileInfo>

namespace mapstead {

void Dialogs::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void Dialogs::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

QMessageBox::StandardButton Dialogs::question(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons,
                                              QMessageBox::StandardButton default_button) {
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

QString Dialogs::open_file(QWidget* parent, const QString& caption, const QString& folder,
                           const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QStringList Dialogs::open_files(QWidget* parent, const QString& caption, const QString& folder,
                                const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString Dialogs::save_file(QWidget* parent, const QString& caption, const QString& start,
                           const QString& filter) {
    // The filter that shows files like the proposed one is chosen first, so
    // a proposed "map.sh" is not shown under a "*.bat" filter.
    QString selected;
    const QString suffix = QFileInfo(start).suffix();
    if (!suffix.isEmpty()) {
        for (const QString& entry : filter.split(QStringLiteral(";;"))) {
            if (entry.contains(QStringLiteral("*.") + suffix + QLatin1Char(')'), Qt::CaseInsensitive)) {
                selected = entry;
                break;
            }
        }
    }
    return QFileDialog::getSaveFileName(parent, caption, start, filter,
                                        selected.isEmpty() ? nullptr : &selected);
}

QString Dialogs::existing_folder(QWidget* parent, const QString& caption, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, caption, start);
}

namespace {
Dialogs real_dialogs;
Dialogs* installed_dialogs = nullptr;
}  // namespace

Dialogs& dialogs() { return installed_dialogs != nullptr ? *installed_dialogs : real_dialogs; }

void set_dialogs(Dialogs* replacement) { installed_dialogs = replacement; }

}  // namespace mapstead
