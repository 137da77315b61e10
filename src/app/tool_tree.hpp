#pragma once
// The sidebar's tree of GMT tools: categories with their commands, each
// command row carrying its name as user data.
#include <QTreeWidget>

namespace mapstead {

class ToolTree : public QTreeWidget {
    Q_OBJECT

public:
    explicit ToolTree(QWidget* parent = nullptr);

signals:
    // A key press moved the current row to another row that carries a
    // command name (the map tools mode stages that tool).
    void toolNavigated(QTreeWidgetItem* item);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace mapstead
