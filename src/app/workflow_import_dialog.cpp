#include "app/workflow_import_dialog.hpp"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialogs.hpp"
#include "app/style.hpp"
#include "app/widgets.hpp"

namespace mapstead {

WorkflowImportDialog::WorkflowImportDialog(QWidget* parent, const QString& source, const QString& folder,
                                           Importer import_into_project)
    : QDialog(parent), project_dir(folder), importer(std::move(import_into_project)) {
    setWindowTitle(QStringLiteral("Import a GMT batch workflow"));
    setModal(true);
    resize(900, 690);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label(QStringLiteral("Import workflow"), QStringLiteral("heading")));
    layout->addWidget(
        label(QStringLiteral("Imported commands replace this workflow."), QStringLiteral("muted"), true));
    layout->addWidget(button(QStringLiteral("Open batch file…"), this, [this] { open_batch_file(); }));

    editor = new QPlainTextEdit(this);
    editor->setObjectName(QStringLiteral("batchText"));
    set_code_font(editor, 10);
    editor->setPlainText(source);
    layout->addWidget(editor, 1);

    normalize = new QCheckBox(
        QStringLiteral("Convert legacy pstext input columns when using GMT 6 (changes recorded in Run log)"),
        this);
    normalize->setChecked(true);
    layout->addWidget(normalize);

    feedback = label(QString(), QStringLiteral("muted"), true);
    feedback->setProperty("feedback", true);
    layout->addWidget(feedback);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Import workflow"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { import_workflow(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString WorkflowImportDialog::batch_file_text(const QByteArray& bytes) {
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF")) body = body.sliced(3);
    return QString::fromUtf8(body);
}

void WorkflowImportDialog::open_batch_file() {
    const QString path =
        dialogs().open_file(this, QStringLiteral("Import GMT commands"), project_dir,
                            QStringLiteral("GMT scripts (*.bat *.cmd *.gmt *.txt);;All files (*)"));
    if (path.isEmpty()) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // The text stays as it was; say why the file did not replace it.
        feedback->setText(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        feedback->setText(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    editor->setPlainText(batch_file_text(bytes));
    feedback->clear();
}

void WorkflowImportDialog::import_workflow() {
    const QString failure = importer(editor->toPlainText(), normalize->isChecked());
    if (!failure.isEmpty()) {
        feedback->setText(failure);
        return;
    }
    accept();
}

}  // namespace mapstead
