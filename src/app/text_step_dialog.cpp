#include "app/text_step_dialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/widgets.hpp"

namespace mapstead {

TextStepDialog::TextStepDialog(QWidget* parent, const QString& output, const QString& text)
    : QDialog(parent) {
    setObjectName(QStringLiteral("textStepDialog"));
    setWindowTitle(QStringLiteral("Edit text file step"));
    setModal(true);
    resize(560, 360);
    auto* layout = new QVBoxLayout(this);
    QLabel* output_label = label(QStringLiteral("Output: ") + output);
    output_label->setObjectName(QStringLiteral("textStepOutput"));
    // A file name is shown as written, never read as rich text.
    output_label->setTextFormat(Qt::PlainText);
    layout->addWidget(output_label);
    editor = new QPlainTextEdit;
    editor->setObjectName(QStringLiteral("textStepEditor"));
    editor->setPlainText(text);
    layout->addWidget(editor, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString TextStepDialog::text() const { return editor->toPlainText(); }

}  // namespace mapstead
