#pragma once
// The project file list of the sidebar: accepts dropped files and lets the
// user select several of them.
#include <QListWidget>
#include <QStringList>

namespace mapstead {

class FileList : public QListWidget {
    Q_OBJECT

public:
    explicit FileList(QWidget* parent = nullptr);

signals:
    // The local file paths of a drop, in order; URLs that are not local files
    // are left out.
    void filesDropped(const QStringList& paths);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

}  // namespace mapstead
