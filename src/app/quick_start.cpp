/*
 * Shows a modeless dialog that walks through a fixed list of steps one at a time, with a counter,
 * a title, a body, a note and a row of action buttons. The steps come from a function-local static
 * table built once. render_step fills the widgets from current_step and rebuilds the action
 * buttons, each of which looks up its key in the callbacks map given by the window. Back and Next
 * move current_step and render again. Next on the last step accepts the dialog, and Close rejects
 * it.
 */
#include "app/quick_start.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mapstead {

// Built on first call and shared by every guide. The table's order is the order of the steps, and
// its size is the total in the counter.
const std::vector<QuickStartGuide::Step>& QuickStartGuide::steps() {
    // Each step holds a title, a body, a note and its actions as button text and callback key. A
    // key with no callback gives a button that does nothing.
    static const std::vector<Step> STEPS = {
        {QStringLiteral("Open a sample"),
         QStringLiteral(
             "Oklahoma Gravity includes a map script, grid and outcrop data. Open it to try the editor."),
         QStringLiteral("Reopening the sample keeps your existing files."),
         {{QStringLiteral("Open Oklahoma Gravity"), QStringLiteral("sample")}}},
        {QStringLiteral("Choose a map tool"),
         QStringLiteral("Select a tool on the left. Smooth map, for example, stages a grid filter. "
                        "Save & update map applies it."),
         QStringLiteral("Advanced tools opens the command settings."),
         {{QStringLiteral("Choose Smooth map"), QStringLiteral("tool")},
          {QStringLiteral("Show Map script"), QStringLiteral("script")}}},
        {QStringLiteral("Edit the script"),
         QStringLiteral(
             "Try changing the sample map title. The button below selects its text in the editor."),
         QStringLiteral("Keep the coordinates and command options as they are."),
         {{QStringLiteral("Find the sample title"), QStringLiteral("title")}}},
        {QStringLiteral("Save and redraw"),
         QStringLiteral(
             "Click Save & update map or press Ctrl+S. The script is saved and GMT redraws the map."),
         QStringLiteral("Generated outputs are replaced. Input data is kept."),
         {{QStringLiteral("Show Map script"), QStringLiteral("script")}}},
        {QStringLiteral("Check the map"),
         QStringLiteral(
             "Use Preview to check the result and Open output to view the file. Layer arrows change the "
             "drawing order. Run log shows command errors."),
         QStringLiteral("After a failed command, the previous map stays visible."),
         {{QStringLiteral("Show Preview"), QStringLiteral("preview")},
          {QStringLiteral("Show Run log"), QStringLiteral("log")}}},
        {QStringLiteral("Use your own files"),
         QStringLiteral(
             "Import & draw opens a TXT, BAT, CMD or GMT script and runs it. Keep the referenced data "
             "beside the script. Import files adds data to the project."),
         QStringLiteral("Advanced tools provides exact arguments, the reference and workflows."),
         {{QStringLiteral("Show Map script"), QStringLiteral("script")},
          {QStringLiteral("Show Advanced tools"), QStringLiteral("advanced")}}},
    };
    return STEPS;
}

QuickStartGuide::QuickStartGuide(QWidget* parent, Callbacks callbacks_)
    : QDialog(parent), callbacks(std::move(callbacks_)) {
    setWindowTitle(QStringLiteral("Quick start"));
    // Modeless, so the main window stays usable while the guide's buttons act on it.
    setModal(false);
    resize(480, 350);
    setMinimumWidth(440);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(14);

    counter = new QLabel;
    counter->setObjectName(QStringLiteral("section"));
    layout->addWidget(counter);

    heading = new QLabel;
    heading->setObjectName(QStringLiteral("heading"));
    heading->setWordWrap(true);
    layout->addWidget(heading);

    body = new QLabel;
    body->setWordWrap(true);
    // Plain text, so the step texts are shown as written and never read as markup.
    body->setTextFormat(Qt::PlainText);
    body->setStyleSheet(QStringLiteral("font-size:13px; color:#333333;"));
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(body);

    actions = new QHBoxLayout;
    layout->addLayout(actions);

    note = new QLabel;
    note->setObjectName(QStringLiteral("muted"));
    note->setWordWrap(true);
    layout->addWidget(note);

    layout->addStretch(1);

    auto* footer = new QHBoxLayout;
    auto* close_button = new QPushButton(QStringLiteral("Close"));
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(close_button);
    footer->addStretch(1);
    back_button = new QPushButton(QStringLiteral("Back"));
    connect(back_button, &QPushButton::clicked, this, [this] { previous_step(); });
    footer->addWidget(back_button);
    next_button = new QPushButton(QStringLiteral("Next"));
    next_button->setObjectName(QStringLiteral("primary"));
    connect(next_button, &QPushButton::clicked, this, [this] { next_step(); });
    footer->addWidget(next_button);
    layout->addLayout(footer);

    // Fills the dialog at step 0 before it is ever shown.
    render_step();
}

void QuickStartGuide::render_step() {
    const auto& all = steps();
    // current_step must index the table. previous_step and next_step keep it in range, and a value
    // set from outside must be in range too.
    const Step& step = all[static_cast<std::size_t>(current_step)];
    // The counter counts from one, so index 2 of six steps reads "3 / 6".
    counter->setText(QStringLiteral("%1 / %2").arg(current_step + 1).arg(all.size()));
    heading->setText(step.title);
    body->setText(step.body);
    note->setText(step.note);

    // takeAt(0) returns null once the layout is empty, which ends the loop. The previous stretch
    // is taken too and has no widget.
    while (QLayoutItem* item = actions->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the dialog at once, so its name is only ever the current
            // step's; deleted later, since events for it may still be queued.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // Once taken, the layout item belongs to this loop and is deleted here.
        delete item;
    }
    for (const Action& action : step.actions) {
        auto* button = new QPushButton(action.text);
        button->setObjectName(QStringLiteral("guide_") + action.key);
        const QString key = action.key;
        // The lookup happens at click time. A key missing from the map, or mapped to an empty
        // function, is ignored.
        connect(button, &QPushButton::clicked, this, [this, key] {
            const auto found = callbacks.find(key);
            if (found != callbacks.end() && found->second) found->second();
        });
        actions->addWidget(button);
    }
    actions->addStretch(1);

    // previous_step also returns early on the first step, so a disabled Back is never the only
    // guard.
    back_button->setEnabled(current_step > 0);
    const bool last = current_step + 1 == static_cast<int>(all.size());
    next_button->setText(last ? QStringLiteral("Finish") : QStringLiteral("Next"));
}

void QuickStartGuide::previous_step() {
    if (current_step == 0) return;
    --current_step;
    render_step();
}

void QuickStartGuide::next_step() {
    // On the last step Next reads "Finish" and accepts without moving current_step, so the guide
    // reopens on that step.
    if (current_step + 1 >= static_cast<int>(steps().size())) {
        accept();
        return;
    }
    ++current_step;
    render_step();
}

}  // namespace mapstead
