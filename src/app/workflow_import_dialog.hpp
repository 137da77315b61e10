#pragma once
// "Import a GMT batch workflow": a pasted or opened script replaces the
// workflow. The dialog only holds the text; the window reads it in, and a
// text the reader refuses keeps the dialog open with the reason beneath.
#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;

namespace mapstead {

class WorkflowImportDialog : public QDialog {
    Q_OBJECT

public:
    // Reads `text` into the workflow (`normalize`: repair legacy text
    // records); returns the reason it could not, or an empty text.
    using Importer = std::function<QString(const QString& text, bool normalize)>;

    WorkflowImportDialog(QWidget* parent, const QString& source, const QString& project_dir,
                         Importer importer);

    // The decoded text of a batch file picked with "Open batch file…": UTF-8
    // with a leading byte-order mark dropped and invalid bytes replaced.
    static QString batch_file_text(const QByteArray& bytes);

private:
    void open_batch_file();
    void import_workflow();

    QString project_dir;
    Importer importer;
    QPlainTextEdit* editor = nullptr;
    QCheckBox* normalize = nullptr;
    QLabel* feedback = nullptr;
};

}  // namespace mapstead
