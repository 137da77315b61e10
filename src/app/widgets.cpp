#include "app/widgets.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace mapstead {

QLabel* label(const QString& text, const QString& name, bool wrap) {
    auto* widget = new QLabel(text);
    if (!name.isEmpty()) widget->setObjectName(name);
    widget->setWordWrap(wrap);
    return widget;
}

QPushButton* button(const QString& text, QObject* context, std::function<void()> operation, bool primary) {
    auto* widget = new QPushButton(text);
    if (primary) widget->setObjectName(QStringLiteral("primary"));
    if (operation)
        QObject::connect(widget, &QPushButton::clicked, context,
                         [operation = std::move(operation)] { operation(); });
    return widget;
}

QLineEdit* line(const QString& placeholder) {
    auto* widget = new QLineEdit;
    widget->setPlaceholderText(placeholder);
    return widget;
}

}  // namespace mapstead
