#pragma once
// "Quick start": a small modeless window of six steps whose buttons act on
// the real main window, so a new user learns on the editor itself.
//
// The guide only shows steps and calls back; every action is the window's.
// Closing hides it, so the window's one guide reopens at the step it was on.
#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace mapstead {

class QuickStartGuide : public QDialog {
    Q_OBJECT

public:
    struct Action {
        QString text;
        QString key;  // the button's object name is "guide_" + key
    };
    struct Step {
        QString title;
        QString body;
        QString note;
        std::vector<Action> actions;
    };

    // The guide's fixed steps, in order.
    static const std::vector<Step>& steps();

    // `callbacks`: what each action key does, given by the window.
    using Callbacks = std::map<QString, std::function<void()>>;

    QuickStartGuide(QWidget* parent, Callbacks callbacks);

    // Fills the dialog from current_step.
    void render_step();
    // "Back" and "Next" ("Finish" on the last step).
    void previous_step();
    void next_step();

    int current_step = 0;

private:
    Callbacks callbacks;
    QLabel* counter = nullptr;
    QLabel* heading = nullptr;
    QLabel* body = nullptr;
    QLabel* note = nullptr;
    QHBoxLayout* actions = nullptr;
    QPushButton* back_button = nullptr;
    QPushButton* next_button = nullptr;
};

}  // namespace mapstead
