#pragma once
// The sidebar's tree of GMT tools: categories with their commands, each
// command row carrying its name as user data.
#include <QTreeWidget>

namespace mapstead {

class ToolTree : public QTreeWidget {
    Q_OBJECT

public:
    explicit ToolTree(QWidget* parent = nullptr);

    // Item data of a command row beside its name (Qt::UserRole): the map
    // tool label (empty for other commands) and the lower-cased text the
    // tool filter searches.
    static constexpr int LABEL_ROLE = Qt::UserRole + 1;
    static constexpr int SEARCH_ROLE = Qt::UserRole + 2;

signals:
    // A key press moved the current row to another row that carries a
    // command name (the map tools mode stages that tool).
    void toolNavigated(QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace mapstead
