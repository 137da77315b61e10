#pragma once
// "Edit text file step": the text a text step writes into its output file.
// The dialog only edits the text; the window stores it in the step.
#include <QDialog>
#include <QString>

class QPlainTextEdit;

namespace mapstead {

class TextStepDialog : public QDialog {
    Q_OBJECT

public:
    TextStepDialog(QWidget* parent, const QString& output, const QString& text);

    QString text() const;

private:
    QPlainTextEdit* editor = nullptr;
};

}  // namespace mapstead
