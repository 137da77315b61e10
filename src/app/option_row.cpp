/*
 * Builds one option row of a command form, with a tick box, the flag in a fixed-width label and a
 * value field, and turns it into an argument token through option_argument. Typing in the value
 * ticks the box, and a lower-cased search string built once answers filter matches.
 */
#include "app/option_row.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "core/command_form.hpp"
#include "system/qt_text.hpp"

namespace mapstead {

OptionRow::OptionRow(const OptionEntry& entry, QWidget* parent)
    : QFrame(parent), option(entry), flag(qtext(entry.flag)) {
    setObjectName(QStringLiteral("option"));
    const QString tip = qtext(option.description);
    setToolTip(tip);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 7, 3, 7);

    enabled = new QCheckBox;
    enabled->setToolTip(QStringLiteral("Include this option in the command"));
    layout->addWidget(enabled);

    auto* flag_label = new QLabel(flag);
    flag_label->setObjectName(QStringLiteral("flag"));
    flag_label->setFixedWidth(46);
    layout->addWidget(flag_label);

    value = new QLineEdit;
    // An option without syntax shows its flag as the placeholder, so the field is never blank.
    value->setPlaceholderText(option.syntax.empty() ? flag : qtext(option.syntax));
    value->setToolTip(tip);
    layout->addWidget(value, 1);

    // Built once and lower-cased, with its parts joined by spaces, so matches() needs a filter
    // that is already lower-cased.
    search_text = (flag + QLatin1Char(' ') + qtext(option.syntax) + QLatin1Char(' ') + tip).toLower();

    // Programmatic fills (loading a command, a template, a workflow step) use
    // setText, which does not count as the user's edit.
    connect(value, &QLineEdit::textEdited, this, [this] { edited(); });
    connect(enabled, &QCheckBox::toggled, this, [this] { emit changed(); });
}

std::string OptionRow::argument() const { return option_argument(option.flag, value->text().toStdString()); }

bool OptionRow::matches(const QString& filter) const { return search_text.contains(filter); }

void OptionRow::edited() {
    // Ticking reports the change through the check box's toggle.
    if (!enabled->isChecked()) {
        // setChecked fires toggled, which emits changed, so returning here keeps one edit from
        // emitting changed twice.
        enabled->setChecked(true);
        return;
    }
    emit changed();
}

}  // namespace mapstead
