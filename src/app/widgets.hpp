#pragma once
// The three widget factories every panel and dialog builds with, so labels,
// buttons and fields take their look from the style sheet the same way.
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QObject;
class QPushButton;

namespace mapstead {

// A label with `text`; `name` becomes its object name when given.
QLabel* label(const QString& text, const QString& name = {}, bool wrap = false);

// A push button whose click calls `operation` (while `context` lives); a
// primary button gets the object name "primary", the filled accent look.
QPushButton* button(const QString& text, QObject* context, std::function<void()> operation,
                    bool primary = false);

// A one-line field with a placeholder.
QLineEdit* line(const QString& placeholder = {});

}  // namespace mapstead
