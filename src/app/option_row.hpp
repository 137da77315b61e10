#pragma once
// One option of a command form: a check box that includes the option, the
// flag, and the value typed after it. The row's token is the flag joined to
// the trimmed value, never split or quoted.
#include <QFrame>
#include <QString>
#include <string>

#include "core/catalog.hpp"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace mapstead {

class OptionRow : public QFrame {
    Q_OBJECT

public:
    explicit OptionRow(const OptionEntry& option, QWidget* parent = nullptr);

    OptionEntry option;
    QString flag;
    QCheckBox* enabled = nullptr;
    QLineEdit* value = nullptr;

    // The row's argument token, whether or not the row is ticked.
    std::string argument() const;
    // Whether the option filter text (already lower-cased) matches the flag,
    // the syntax or the description.
    bool matches(const QString& filter) const;

    // A user's edit of the value: includes the option and reports the change.
    void edited();

signals:
    void changed();

private:
    QString search_text;  // lower-cased flag, syntax and description
};

}  // namespace mapstead
