#include "app/runtime_settings_dialog.hpp"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/dialogs.hpp"
#include "app/widgets.hpp"
#include "system/classic_runtime.hpp"

namespace mapstead {

namespace {

QWidget* field_row(QLineEdit* field, QPushButton* browse) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    layout->addWidget(browse);
    return row;
}

}  // namespace

RuntimeSettingsDialog::RuntimeSettingsDialog(QWidget* parent, const QString& bin_folder,
                                             const QString& ghostscript, const Engine& engine)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Runtime settings"));
    setModal(true);
    resize(690, 360);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label(QStringLiteral("Runtime settings"), QStringLiteral("heading")));

    auto* form = new QFormLayout;
    folder_field = line(QStringLiteral("Auto-detect GMT4_BIN or bundled vendor runtime"));
    folder_field->setObjectName(QStringLiteral("binFolderField"));
    folder_field->setText(bin_folder);
    form->addRow(
        QStringLiteral("GMT bin folder"),
        field_row(folder_field, button(QStringLiteral("Browse"), this, [this] { browse_folder(); })));
    ghostscript_field = line(QStringLiteral("Auto-detect Ghostscript"));
    ghostscript_field->setObjectName(QStringLiteral("ghostscriptField"));
    ghostscript_field->setText(ghostscript);
    form->addRow(QStringLiteral("Ghostscript"),
                 field_row(ghostscript_field,
                           button(QStringLiteral("Browse"), this, [this] { browse_ghostscript(); })));
    layout->addLayout(form);

    layout->addWidget(label(details_text(engine), QStringLiteral("muted"), true));
    // Which runtime serves GMT 4 scripts: on machines without GMT 4 that is a
    // GMT 6 in its classic mode, and the user should see it here.
    QLabel* classic = label(classic_runtime_text(engine), QStringLiteral("muted"), true);
    if (engine.serves_gmt4) classic->setToolTip(QStringLiteral("GMT 4 search: ") + engine.gmt4_search);
    layout->addWidget(classic);
    layout->addWidget(button(QStringLiteral("GMT 4 installation reference"), this, [] {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(GMT4_INSTALL_REFERENCE_URL)));
    }));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString RuntimeSettingsDialog::bin_folder() const { return folder_field->text(); }

QString RuntimeSettingsDialog::ghostscript() const { return ghostscript_field->text(); }

QString RuntimeSettingsDialog::details_text(const Engine& engine) {
    const QString version = engine.version.isEmpty() ? QStringLiteral("not found") : engine.version;
    return QStringLiteral("Current engine: ") + version + QLatin1Char('\n') +
           (engine.available ? QString() : engine.reason);
}

void RuntimeSettingsDialog::browse_folder() {
    const QString chosen =
        dialogs().existing_folder(this, QStringLiteral("GMT executable folder"), folder_field->text());
    if (!chosen.isEmpty()) folder_field->setText(chosen);
}

void RuntimeSettingsDialog::browse_ghostscript() {
    const QString current = ghostscript_field->text();
    const QString start = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    const QString chosen =
        dialogs().open_file(this, QStringLiteral("Ghostscript executable"), start, QString());
    if (!chosen.isEmpty()) ghostscript_field->setText(chosen);
}

}  // namespace mapstead
