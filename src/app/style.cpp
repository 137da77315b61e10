#include "app/style.hpp"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>
#include <QWidget>

namespace mapstead {
namespace {

// The menu arrow of "More" is dropped: Fusion draws it over the text once the
// button has the sheet's padding, and the menu opens on any click anyway.
//
// Writes the sheet with the families that will actually render: on a system
// without the Windows fonts, naming them would leave the choice to Qt's own
// fuzzy matching, which can land on a symbol or bitmap font.
QString build_style(const QString& ui, const QString& code) {
    return QStringLiteral(R"(
* { font-family: "%1"; font-size: 12px; }
QMainWindow, QDialog { background: #f4f4f4; color: #171717; }
QWidget#header { background: #f4f4f4; border-bottom: 1px solid #dedede; }
QLabel#brand { color: #171717; font-size: 18px; font-weight: 600; }
QLabel#badge { color: #606060; padding: 4px 8px; }
QLabel#heading { color: #171717; font-size: 20px; font-weight: 600; }
QLabel#section { color: #606060; font-size: 11px; font-weight: 600; }
QLabel#muted { color: #737373; }
QLabel#flag { color: #a32622; font-family: "%2"; font-weight: 600; font-size: 13px; }
QLabel#status { padding: 5px; color: #606060; }
QWidget#sidebar, QWidget#editor, QWidget#previewPanel { background: #ffffff; }
QFrame#card { background: #faf7f7; border: 1px solid #e5d8d7; border-radius: 3px; }
QFrame#option { border-bottom: 1px solid #eeeeee; }
QPushButton, QToolButton#menuButton { background: #ffffff; color: #333333; border: 1px solid #d7d7d7; border-radius: 3px; padding: 6px 10px; }
QPushButton:hover, QToolButton#menuButton:hover { background: #f8f5f5; border-color: #bba6a5; }
QToolButton#menuButton::menu-indicator { image: none; width: 0; }
QPushButton:pressed { background: #eee5e4; }
QPushButton:disabled { background: #f4f4f4; color: #a2a2a2; border-color: #e3e3e3; }
QPushButton#primary { background: #a32622; color: white; border-color: #a32622; font-weight: 600; }
QPushButton#primary:hover { background: #84201d; }
QPushButton#primary:disabled { background: #caa4a2; border-color: #caa4a2; }
QLineEdit, QPlainTextEdit, QTextBrowser, QComboBox { border: 1px solid #dedede; border-radius: 3px; padding: 6px; background: white; color: #292929; selection-background-color: #f0dddc; }
QLineEdit:focus, QPlainTextEdit:focus { border: 1px solid #a32622; }
QLineEdit:disabled { background: #f4f4f4; }
QTreeWidget, QListWidget { border: none; background: white; outline: 0; color: #333333; }
QTreeWidget::item, QListWidget::item { padding: 6px 4px; }
QTreeWidget::item:selected, QListWidget::item:selected { background: #f3e7e6; color: #84201d; }
QTreeWidget::item:hover, QListWidget::item:hover { background: #f6f6f6; }
QTabWidget::pane { border: none; background: white; }
QTabBar::tab { padding: 9px 12px; color: #737373; border-bottom: 1px solid #e5e5e5; background: white; }
QTabBar::tab:selected { color: #171717; border-bottom: 2px solid #a32622; font-weight: 600; }
QScrollArea { border: none; background: white; }
QScrollBar:vertical { background: #f5f5f5; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: #cccccc; border-radius: 3px; min-height: 30px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QSplitter::handle { background: #e5e5e5; width: 1px; height: 1px; }
QCheckBox { color: #454545; spacing: 7px; }
QCheckBox::indicator { width: 15px; height: 15px; }
QStatusBar { color: #737373; background: #f4f4f4; }
QToolTip { color: #292929; background: #ffffff; border: 1px solid #cccccc; padding: 6px; }
QMenu { background: white; color: #292929; border: 1px solid #d7d7d7; }
QMenu::item { padding: 7px 18px; }
QMenu::item:selected { background: #f3e7e6; }
)")
        .arg(ui, code);
}

// The system's default families are often aliases ("Sans Serif",
// "Monospace"); every font the sheet asks for would then be matched twice,
// once through the alias and once through the family it stands for. The
// family that actually renders is named instead.
QString resolved(QFontDatabase::SystemFont which) {
    return QFontInfo(QFontDatabase::systemFont(which)).family();
}

bool installed(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

QString ui_font_family() {
    static const QString family = installed(QStringLiteral("Segoe UI"))
                                      ? QStringLiteral("Segoe UI")
                                      : resolved(QFontDatabase::GeneralFont);
    return family;
}

QString code_font_family() {
    static const QString family = installed(QStringLiteral("Consolas")) ? QStringLiteral("Consolas")
                                                                        : resolved(QFontDatabase::FixedFont);
    return family;
}

QString with_installed_fonts(const QString& style) {
    QString out = style;
    out.replace(QStringLiteral("Segoe UI"), ui_font_family());
    out.replace(QStringLiteral("Consolas"), code_font_family());
    return out;
}

void set_code_font(QWidget* widget, int point_size) {
    QString own = widget->styleSheet();
    if (!own.isEmpty() && !own.trimmed().endsWith(u';')) own += u';';
    widget->setStyleSheet(
        own +
        QStringLiteral(" font-family: \"%1\"; font-size: %2pt;").arg(code_font_family()).arg(point_size));
}

const QString& STYLE() {
    static const QString sheet = build_style(ui_font_family(), code_font_family());
    return sheet;
}

}  // namespace mapstead
