#pragma once
// Shared by the command reference and staging tests: reading the tool tree,
// finding option rows, and a desktop that records what it was asked to open.
#include <QCheckBox>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QUrl>

#include "app/desktop.hpp"
#include "app/mapstead.hpp"
#include "app/option_row.hpp"
#include "app/tool_tree.hpp"

namespace reference_test {

using mapstead::Mapstead;
using mapstead::OptionRow;

// The command rows of the tree in tree order, visible ones only unless asked.
inline QList<QTreeWidgetItem*> command_rows(const Mapstead& window, bool visible_only = true) {
    QList<QTreeWidgetItem*> found;
    for (int c = 0; c < window.widgets().tree->topLevelItemCount(); ++c) {
        QTreeWidgetItem* category = window.widgets().tree->topLevelItem(c);
        if (visible_only && category->isHidden()) continue;
        for (int r = 0; r < category->childCount(); ++r) {
            QTreeWidgetItem* row = category->child(r);
            if (!visible_only || !row->isHidden()) found << row;
        }
    }
    return found;
}

inline QStringList texts(const QList<QTreeWidgetItem*>& rows) {
    QStringList out;
    for (const QTreeWidgetItem* row : rows) out << row->text(0);
    return out;
}

inline QStringList names(const QList<QTreeWidgetItem*>& rows) {
    QStringList out;
    for (const QTreeWidgetItem* row : rows) out << row->data(0, Qt::UserRole).toString();
    return out;
}

inline QTreeWidgetItem* row_of(const Mapstead& window, const QString& name) {
    for (QTreeWidgetItem* row : command_rows(window, false))
        if (row->data(0, Qt::UserRole).toString() == name) return row;
    return nullptr;
}

inline OptionRow* option_row(const Mapstead& window, const QString& flag) {
    for (OptionRow* row : window.option_rows())
        if (row->flag == flag) return row;
    return nullptr;
}

// Records each address instead of starting a browser; `opens` is the answer.
class RecordingDesktop : public mapstead::Desktop {
public:
    QList<QUrl> urls;
    bool opens = true;
    RecordingDesktop() { mapstead::set_desktop(this); }
    ~RecordingDesktop() override { mapstead::set_desktop(nullptr); }
    bool open_url(const QUrl& url) override {
        urls << url;
        return opens;
    }
};

}  // namespace reference_test
