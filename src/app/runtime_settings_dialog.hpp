#pragma once
// "Runtime settings": the GMT bin folder of the family in use and the
// Ghostscript program. The dialog only collects the two texts; the window
// stores them and discovers the runtime anew.
#include <QDialog>
#include <QString>

#include "system/engine.hpp"

class QLabel;
class QLineEdit;

namespace mapstead {

// The GMT 4 installation notes on the GMT documentation site.
inline constexpr const char* GMT4_INSTALL_REFERENCE_URL =
    "https://docs.generic-mapping-tools.org/4/gmt/gmt_windows_SOEST.html";

class RuntimeSettingsDialog : public QDialog {
    Q_OBJECT

public:
    RuntimeSettingsDialog(QWidget* parent, const QString& bin_folder, const QString& ghostscript,
                          const Engine& engine);

    QString bin_folder() const;
    QString ghostscript() const;

    // The "Current engine" text: version (or "not found"), a line break, and
    // the reason (empty for an available runtime).
    static QString details_text(const Engine& engine);

private:
    void browse_folder();
    void browse_ghostscript();

    QLineEdit* folder_field = nullptr;
    QLineEdit* ghostscript_field = nullptr;
};

}  // namespace mapstead
