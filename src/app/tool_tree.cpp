#include "app/tool_tree.hpp"

#include <QKeyEvent>

namespace mapstead {

ToolTree::ToolTree(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setIndentation(13);
}

void ToolTree::keyPressEvent(QKeyEvent* event) {
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem* after = currentItem();
    if (after != nullptr && after != before && !after->data(0, Qt::UserRole).toString().isEmpty())
        emit toolNavigated(after);
}

}  // namespace mapstead
