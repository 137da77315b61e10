#pragma once
// The application's look: one style sheet for every widget, and the font
// families it names with their fall-backs.
#include <QString>

class QWidget;

namespace mapstead {

// The style sheet applied to the whole application. Built once, on first use,
// because the font families depend on what the system has installed.
const QString& STYLE();

// "Segoe UI" when installed, else the system's sans-serif family.
QString ui_font_family();
// "Consolas" when installed, else the system's monospace family.
QString code_font_family();

// Replaces the families "Segoe UI" and "Consolas" in a style text by the
// installed ones. Widgets with their own style text pass it through this.
QString with_installed_fonts(const QString& style);

// Shows a widget's text in the code family at `point_size`. The sheet's
// rule for every widget names a family and a size, and a style rule wins
// over setFont(), so this extends the widget's own style text instead.
void set_code_font(QWidget* widget, int point_size);

}  // namespace mapstead
