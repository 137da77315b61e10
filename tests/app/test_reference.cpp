// The command reference in the real window: the tool tree and its filter in
// both modes, the option form and the command it composes, templates, Copy,
// Manual, and running the composed command with the real GMT 6.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include "app/style.hpp"
#include "editor_support.hpp"
#include "reference_support.hpp"

using namespace editor_test;
using namespace reference_test;
using mapstead::CommandEntry;
using mapstead::CommandSpec;
using mapstead::OptionEntry;

namespace {

// Builds a synthetic catalog entry whose title, description, synopsis and documentation are all
// derived from the name, so each text the window shows can be predicted. Each flag becomes one
// option with syntax flag plus "<value>" and help flag plus " help". For example, entry("tool",
// "T", {"-R"}) gives one option whose placeholder reads "-R<value>".
CommandEntry entry(const std::string& name, const std::string& category,
                   std::vector<std::string> flags = {}) {
    CommandEntry made;
    made.name = name;
    made.category = category;
    made.title = name + " title";
    made.has_title = true;
    made.description = name + " description";
    made.synopsis = name + " [options]";
    made.documentation = made.description;
    for (const std::string& flag : flags)
        made.options.push_back(OptionEntry{flag, flag + "<value>", flag + " help"});
    return made;
}

// Replaces the window's catalog, as a workflow that adds commands does.
void use_commands(Mapstead& window, const std::vector<CommandEntry>& entries) {
    // The map is keyed by name, so a later entry with the same name replaces an earlier one
    // instead of adding a second row.
    mapstead::CommandMap replaced;
    for (const CommandEntry& made : entries) replaced[made.name] = made;
    window.set_commands(replaced);
    // Rebuilds the tree from the catalog just set, so the rows and the count line reflect the
    // replaced entries.
    window.populate_commands();
}

// The display text of the composed command, which most tests compare against exact strings.
QString preview(const Mapstead& window) { return window.widgets().command_preview->toPlainText(); }

}  // namespace

// QtTest runs each private slot as one test on a fresh sandbox and window. initTestCase runs once,
// before all of them.
class ReferenceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Fixes one known style and the application stylesheet before any window opens, so sizes
        // and colours measured later do not come from the platform's default style.
        QApplication::setStyle(QStringLiteral("Fusion"));
        qApp->setStyleSheet(mapstead::STYLE());
    }

    void tree_lists_the_catalog_with_its_count_line() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        // The shipped catalog holds 118 tools and 1,582 options. Only the option total gets a
        // thousands separator.
        QCOMPARE(window->widgets().command_count->text(), QStringLiteral("118 tools · 1,582 option entries"));
        const auto all = command_rows(*window, false);
        QCOMPARE(all.size(), 118);
        QStringList categories;
        // Each top-level item is a category header: enabled but not selectable, grey, expanded,
        // and with empty user data, which keeps headers apart from command rows.
        for (int c = 0; c < window->widgets().tree->topLevelItemCount(); ++c) {
            QTreeWidgetItem* category = window->widgets().tree->topLevelItem(c);
            categories << category->text(0);
            QCOMPARE(category->flags(), Qt::ItemIsEnabled);  // not selectable
            QCOMPARE(category->foreground(0).color(), QColor(0x81, 0x92, 0x9d));
            QVERIFY(category->isExpanded());
            QVERIFY(category->data(0, Qt::UserRole).toString().isEmpty());
        }
        QStringList sorted = categories;
        // Comparing against a sorted copy proves the headers appear in plain QString order.
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(categories, sorted);
        QVERIFY(categories.contains(QStringLiteral("Grids")));
        // Rows carry their names; tooltips are the name and the title.
        QTreeWidgetItem* grdfilter = row_of(*window, "grdfilter");
        QVERIFY(grdfilter);
        QCOMPARE(grdfilter->parent()->text(0), QStringLiteral("Grids"));
        const auto& filter_entry = window->command_entries().at("grdfilter");
        // The tooltip is the name, a line break, then the entry's title.
        QCOMPARE(grdfilter->toolTip(0),
                 QStringLiteral("grdfilter\n") + QString::fromStdString(filter_entry.title));
    }

    void tree_sorts_by_category_then_name_upper_case_first() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        // Advanced mode shows every command of the replaced catalog, not only the map tools.
        window->set_advanced_tools(true);
        CommandEntry no_category = entry("x", "Other");  // the reader's value for a missing category
        CommandEntry empty_title = entry("Alpha", "b", {"-R", "-J"});
        empty_title.title.clear();
        CommandEntry no_title = entry("zeta", "b");
        no_title.has_title = false;
        no_title.title.clear();
        // Option counts are 1 for alpha, 0 for zeta, 2 for Alpha, 0 for x and 3 for grdfilter,
        // which gives the "6 option entries" checked next.
        use_commands(*window, {entry("alpha", "b", {"-A"}), no_title, empty_title, no_category,
                               entry("grdfilter", "A", {"-F", "-G", "-D"})});
        QCOMPARE(window->widgets().command_count->text(), QStringLiteral("5 tools · 6 option entries"));
        QStringList categories;
        for (int c = 0; c < window->widgets().tree->topLevelItemCount(); ++c)
            categories << window->widgets().tree->topLevelItem(c)->text(0);
        // "A", then "Other", then "b": upper-case letters sort before lower-case ones, so the
        // lower-case category comes last.
        QCOMPARE(categories, (QStringList{"A", "Other", "b"}));
        // In category b, "Alpha" precedes "alpha" and "zeta". The label "Smooth map" comes from
        // the name grdfilter, not from this entry's title, which is "grdfilter title".
        QCOMPARE(texts(command_rows(*window)),
                 (QStringList{"Smooth map · grdfilter", "x", "Alpha", "alpha", "zeta"}));
        // An empty title is shown as an empty second line; no title key falls
        // back to the description.
        QCOMPARE(row_of(*window, "Alpha")->toolTip(0), QStringLiteral("Alpha\n"));
        QCOMPARE(row_of(*window, "zeta")->toolTip(0), QStringLiteral("zeta\nzeta description"));

        // The option total is grouped from one thousand on; the entry count never.
        std::vector<CommandEntry> many;
        // 1001 entries with one option each make both totals 1001. Only the option total is
        // written as "1,001".
        for (int i = 0; i < 1001; ++i) many.push_back(entry("c" + std::to_string(i), "C", {"-A"}));
        use_commands(*window, many);
        QCOMPARE(window->widgets().command_count->text(),
                 QStringLiteral("1001 tools · 1,001 option entries"));
    }

    void filter_searches_names_labels_texts_and_categories_in_both_modes() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        // Map tools mode: the eleven tools by their labels.
        QCOMPARE(texts(command_rows(*window)).size(), 11);
        QVERIFY(texts(command_rows(*window)).contains(QStringLiteral("Smooth map")));
        QVERIFY(!texts(command_rows(*window)).contains(QStringLiteral("makecpt")));

        // Typed with surrounding spaces and in upper case, yet it matches the label "Smooth map".
        // The filter therefore trims the text and ignores case.
        QTest::keyClicks(window->widgets().search, QStringLiteral("  SMOOTH "));
        QCOMPARE(names(command_rows(*window)), QStringList{"grdfilter"});
        // makecpt is not a map tool, so nothing matches and every category header hides with its
        // rows.
        window->widgets().search->setText(QStringLiteral("makecpt"));
        QVERIFY(command_rows(*window).isEmpty());
        for (int c = 0; c < window->widgets().tree->topLevelItemCount(); ++c)
            QVERIFY(window->widgets().tree->topLevelItem(c)->isHidden());
        // A lower-case category name finds pscoast and leaves out grdfilter, which sits in the
        // Grids category.
        window->widgets().search->setText(QStringLiteral("plotting"));  // a category
        const QStringList plotted = names(command_rows(*window));
        QVERIFY(plotted.contains(QStringLiteral("pscoast")));
        QVERIFY(!plotted.contains(QStringLiteral("grdfilter")));

        // Advanced tools mode: every command, map tools as label · name.
        window->set_advanced_tools(true);
        window->widgets().search->setText(QStringLiteral("makecpt"));
        QVERIFY(names(command_rows(*window)).contains(QStringLiteral("makecpt")));
        // Each command whose category is "Marine geophysics" must show. Counting them guards
        // against the loop passing with no commands at all.
        window->widgets().search->setText(QStringLiteral("marine geophysics"));
        const QStringList marine = names(command_rows(*window));
        int in_category = 0;
        for (const auto& [name, made] : window->command_entries()) {
            if (made.category != "Marine geophysics") continue;
            ++in_category;
            QVERIFY2(marine.contains(QString::fromStdString(name)), name.c_str());
        }
        QVERIFY(in_category > 0);
        window->widgets().search->clear();
        // Clearing the filter brings all 118 rows back in advanced mode.
        QCOMPARE(command_rows(*window).size(), 118);
        QCOMPARE(row_of(*window, "grdfilter")->text(0), QStringLiteral("Smooth map · grdfilter"));
        // A title word finds its command.
        const QString title = QString::fromStdString(window->command_entries().at("grdimage").title);
        // The title is upper-cased to check that title matching also ignores case.
        window->widgets().search->setText(title.toUpper());
        QVERIFY(names(command_rows(*window)).contains(QStringLiteral("grdimage")));

        // Back in the map tools mode the labels stand alone again.
        window->widgets().search->clear();
        window->set_advanced_tools(false);
        QCOMPARE(row_of(*window, "grdfilter")->text(0), QStringLiteral("Smooth map"));
        // The row count drops back to the eleven map tools.
        QCOMPARE(command_rows(*window).size(), 11);
    }

    void selecting_a_command_loads_its_form_and_reference() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        window->set_advanced_tools(true);
        window->widgets().editor_tabs->setCurrentWidget(window->widgets().options_tab);
        // Stdin and append are set before selecting, to show that selecting a command resets them.
        window->widgets().stdin_field->setText(QStringLiteral("left.txt"));
        window->widgets().append->setChecked(true);
        window->select_command(QStringLiteral("grdfilter"));

        const CommandEntry& made = window->command_entries().at("grdfilter");
        QCOMPARE(window->current_entry()->name, std::string("grdfilter"));
        QCOMPARE(window->widgets().command_title->text(), QStringLiteral("grdfilter"));
        QCOMPARE(window->widgets().description->text(), QString::fromStdString(made.title));
        QCOMPARE(window->option_rows().size(), made.options.size());
        QCOMPARE(window->option_rows().front()->flag, QString::fromStdString(made.options.front().flag));
        // Selecting a command clears the stdin field and unticks append.
        QVERIFY(window->widgets().stdin_field->text().isEmpty());
        QVERIFY(!window->widgets().append->isChecked());
        // The manual pane joins a header line, the synopsis and the documentation, with a blank
        // line between each.
        QCOMPARE(window->widgets().manual->toPlainText(),
                 QStringLiteral("grdfilter — GMT 4.5.18\n\n") + QString::fromStdString(made.synopsis) +
                     QStringLiteral("\n\n") + QString::fromStdString(made.documentation));
        // With no option ticked, the preview is the bare module name.
        QCOMPARE(preview(*window), QStringLiteral("grdfilter"));

        // A row of the form.
        OptionRow* row = window->option_rows().front();
        QCOMPARE(row->objectName(), QStringLiteral("option"));
        QCOMPARE(row->enabled->toolTip(), QStringLiteral("Include this option in the command"));
        QCOMPARE(row->value->placeholderText(), QString::fromStdString(made.options.front().syntax));
        QCOMPARE(row->value->toolTip(), QString::fromStdString(made.options.front().description));
        QCOMPARE(row->toolTip(), row->value->toolTip());
        // The flag label has a fixed width, so values line up from row to row.
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("flag"))->width(), 46);

        // A command without options, and the description fallback.
        CommandEntry bare = entry("bare", "B");
        bare.title.clear();
        // The title is empty and the description is 300 characters long, to exercise the fallback
        // and its cut-off.
        bare.description = QString(300, QLatin1Char('d')).toStdString();
        mapstead::CommandMap with_bare = window->command_entries();
        with_bare["bare"] = bare;
        window->set_commands(with_bare);
        window->populate_commands();
        window->select_command(QStringLiteral("bare"));
        QVERIFY(window->option_rows().empty());
        // The 300 characters of the description come out as 220, so the fallback is cut to 220
        // characters.
        QCOMPARE(window->widgets().description->text(), QString(220, QLatin1Char('d')));
        // A command with no options gets a single note label in the form instead of rows.
        const auto notes = window->widgets().option_scroll->widget()->findChildren<QLabel*>();
        QCOMPARE(notes.size(), 1);
        QCOMPARE(
            notes.front()->text(),
            QStringLiteral("This tool uses positional arguments. See Reference for its complete syntax."));
        // The tab adjustment shows the title only, which is empty.
        window->widgets().editor_tabs->setCurrentWidget(window->widgets().manual);
        QVERIFY(window->widgets().description->isHidden());
        // The map script tab puts the project's name back.
        window->widgets().editor_tabs->setCurrentWidget(window->widgets().live_tab);
        // On the map script tab the title shows the project name "p". Selecting a command while
        // that tab is open leaves it unchanged.
        QCOMPARE(window->widgets().command_title->text(), QStringLiteral("p"));
        window->select_command(QStringLiteral("grdfilter"));
        QCOMPARE(window->widgets().command_title->text(), QStringLiteral("p"));
    }

    void spec_composes_inputs_ticked_rows_and_extra_in_order() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        window->set_advanced_tools(true);
        // A single command with four flags, whose form rows follow the order -R, -J, -B, -W.
        use_commands(*window, {entry("tool", "T", {"-R", "-J", "-B", "-W"})});
        window->select_command(QStringLiteral("tool"));
        window->widgets().editor_tabs->setCurrentWidget(window->widgets().options_tab);

        // Each line is trimmed and blank lines are dropped, while inner spaces stay, so "b c "
        // becomes one argument "b c".
        window->widgets().inputs->setPlainText(QStringLiteral("  a.txt \n\n   \nb c "));
        // Ticked out of order; composed in row order. -B is ticked, then
        // hidden by the option filter, and still counts.
        option_row(*window, "-W")->enabled->setChecked(true);
        option_row(*window, "-W")->value->setText(QStringLiteral(" 1p,red "));
        option_row(*window, "-R")->enabled->setChecked(true);
        option_row(*window, "-R")->value->setText(QStringLiteral("0/1/0/1"));
        option_row(*window, "-B")->enabled->setChecked(true);
        option_row(*window, "-J")->value->setText(QStringLiteral("X5c"));  // not ticked
        // The lower-case filter "-r" hides -B but keeps -R, so matching on flags ignores case.
        window->widgets().option_search->setText(QStringLiteral("-r"));
        QVERIFY(option_row(*window, "-B")->isHidden());
        QVERIFY(!option_row(*window, "-R")->isHidden());
        // Each extra line becomes one argument, trimmed, with its inner spaces and quotes kept.
        window->widgets().extra->setPlainText(QStringLiteral("--FONT=Times Roman\n say \"hi\" "));
        window->widgets().stdin_field->setText(QStringLiteral(" in file.txt "));
        window->widgets().output->setText(QStringLiteral("out.ps"));
        window->widgets().append->setChecked(true);

        const CommandSpec composed = window->spec();
        QCOMPARE(composed.module, std::string("tool"));
        // The arguments come as inputs first, then the ticked rows in form order (-R, -B, -W, even
        // though -W was ticked first), then the extra lines. The unticked -J is left out despite
        // its value, and the -W value is trimmed.
        QCOMPARE(composed.args, (std::vector<std::string>{"a.txt", "b c", "-R0/1/0/1", "-B", "-W1p,red",
                                                          "--FONT=Times Roman", "say \"hi\""}));
        QCOMPARE(composed.stdin_path, std::string("in file.txt"));
        QCOMPARE(composed.stdout_path, std::string("out.ps"));
        QVERIFY(composed.append);
        QVERIFY(!composed.stdin_text.has_value());
        // The display form puts double quotes around arguments that hold spaces or quotes and
        // escapes inner quotes with a backslash. It writes the stdin path after "<" and, with
        // append set, the output after ">>".
        QCOMPARE(preview(*window),
                 QStringLiteral("tool a.txt \"b c\" -R0/1/0/1 -B -W1p,red \"--FONT=Times Roman\" "
                                "\"say \\\"hi\\\"\" < \"in file.txt\" >> out.ps"));
        // spec_dict must give the same record as the spec's own to_record, with all seven
        // arguments.
        QVERIFY(Mapstead::spec_dict(composed) == composed.to_record());
        QCOMPARE(Mapstead::spec_dict(composed)["args"].size(), 7u);

        // Inline text of only spaces is present; an empty field is absent.
        window->widgets().inline_input->setPlainText(QStringLiteral("   "));
        QCOMPARE(window->spec().stdin_text, std::optional<std::string>("   "));
        // The display trims the inline text, so "   " leaves an empty echo word. That gives
        // "echo", two spaces and the pipe.
        QVERIFY(preview(*window).startsWith(QStringLiteral("echo  | tool ")));
        window->widgets().inline_input->clear();
        QVERIFY(!window->spec().stdin_text.has_value());
    }

    void display_form_quotes_and_redirects() {
        // Each spec lists, in order, the module, the arguments, the stdin path, the stdout path,
        // the append flag and the inline text.
        struct Case {
            const char* name;
            CommandSpec spec;
            QString shown;
        };
        // The cases cover the following: shell characters and a tab force quotes; inline lines are
        // trimmed and joined with " / " after echo; the "__write_text__" module shows as "Write
        // text:" with its final line break dropped; a stdin path with a space is quoted.
        const Case cases[] = {
            {"plain", {"psxy", {"-R0/1/0/1", "-P"}, "", "", false, std::nullopt}, "psxy -R0/1/0/1 -P"},
            {"special characters",
             {"m", {"a<b", "c|d", "e&f", "x>y", "tab\there"}, "", "", false, std::nullopt},
             "m \"a<b\" \"c|d\" \"e&f\" \"x>y\" \"tab\there\""},
            {"echo of inline lines",
             {"pstext", {"-R"}, "", "t.ps", false, "  1 2 A\n3 4 B  "},
             "echo 1 2 A / 3 4 B | pstext -R > t.ps"},
            {"text step",
             {"__write_text__", {}, "", "labels.txt", false, "a\nb\n"},
             "Write text: a / b > labels.txt"},
            {"stdin and append",
             {"gmtinfo", {}, "my data.xy", "out.txt", true, std::nullopt},
             "gmtinfo < \"my data.xy\" >> out.txt"},
        };
        for (const Case& c : cases) QCOMPARE(Mapstead::display_command(c.spec), c.shown);
    }

    void load_args_gives_each_token_its_row_or_keeps_it() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        // The flags -A and -Am share a prefix, to test which row a token lands in.
        use_commands(*window, {entry("tool", "T", {"-A", "-Am", "-N"})});
        window->select_command(QStringLiteral("tool"));
        window->widgets().inputs->setPlainText(QStringLiteral("stale input"));
        window->widgets().extra->setPlainText(QStringLiteral("stale extra"));

        // Traced: "-Am10" fills the longer flag -Am with "10". "-Am20" finds -Am taken and fills
        // -A with "m20". "-N1" fills -N. "file.grd" names no flag, and "-N2" finds -N taken, so
        // both go to extra in their order. The stale inputs are cleared.
        window->load_args({"-Am10", "-Am20", "-N1", "file.grd", "-N2"});
        QVERIFY(window->widgets().inputs->toPlainText().isEmpty());
        QCOMPARE(window->widgets().extra->toPlainText(), QStringLiteral("file.grd\n-N2"));
        QVERIFY(option_row(*window, "-Am")->enabled->isChecked());
        QCOMPARE(option_row(*window, "-Am")->value->text(), QStringLiteral("10"));
        QCOMPARE(option_row(*window, "-A")->value->text(), QStringLiteral("m20"));
        QCOMPARE(option_row(*window, "-N")->value->text(), QStringLiteral("1"));
        // The arguments follow form row order -A, -Am, -N, so "-Am20" from the -A row comes before
        // "-Am10".
        QCOMPARE(window->spec().args, (std::vector<std::string>{"-Am20", "-Am10", "-N1", "file.grd", "-N2"}));
        QCOMPARE(preview(*window), QStringLiteral("tool -Am20 -Am10 -N1 file.grd -N2"));

        // Loading again unticks and clears what the new tokens do not name.
        window->load_args({"-N5"});
        QVERIFY(!option_row(*window, "-A")->enabled->isChecked());
        QVERIFY(option_row(*window, "-A")->value->text().isEmpty());
        QVERIFY(window->widgets().extra->toPlainText().isEmpty());
        QCOMPARE(preview(*window), QStringLiteral("tool -N5"));
    }

    void option_row_edits_tick_the_row_and_refresh_the_preview() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        window->set_advanced_tools(true);
        use_commands(*window, {entry("tool", "T", {"-R", "-P"})});
        window->select_command(QStringLiteral("tool"));
        window->widgets().editor_tabs->setCurrentWidget(window->widgets().options_tab);
        OptionRow* region = option_row(*window, "-R");
        // The spy counts the row's changed signal during the typed edit below.
        QSignalSpy changed(region, &OptionRow::changed);

        region->value->setText(QStringLiteral("0/1/0/1"));  // programmatic: not the user's edit
        QVERIFY(!region->enabled->isChecked());
        // The preview stays bare because the row was not ticked.
        QCOMPARE(preview(*window), QStringLiteral("tool"));

        region->value->clear();
        // Typing the value ticks the row and emits changed at least once.
        QTest::keyClicks(region->value, QStringLiteral("0/2/0/2"));
        QVERIFY(region->enabled->isChecked());
        QVERIFY(changed.count() >= 1);
        QCOMPARE(preview(*window), QStringLiteral("tool -R0/2/0/2"));
        QCOMPARE(region->argument(), std::string("-R0/2/0/2"));

        // The click at (8, 8) falls on the tick box, so ticking -P appends it after -R.
        QTest::mouseClick(option_row(*window, "-P")->enabled, Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(preview(*window), QStringLiteral("tool -R0/2/0/2 -P"));
        // Unticking -R drops it from the command, although its value is still in the field.
        QTest::mouseClick(region->enabled, Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(preview(*window), QStringLiteral("tool -P"));
    }

    void templates_load_and_preview_their_exact_command_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("command");
        // Each row gives a template's menu name and the exact preview it must produce, with the
        // redirect to its output file at the end.
        QTest::newRow("world") << "World coastlines"
                               << "pscoast -B60g30 -Dc -G224/231/216 -JN0/18c -P -Rd -S224/239/246 "
                                  "-W0.35p,72/95/106 > world.ps";
        QTest::newRow("regional") << "Regional coastlines"
                                  << "pscoast -B10g5 -Dl -G224/231/216 -JM18c -N1/0.25p -P -R-130/-60/20/55 "
                                     "-S224/239/246 -W0.4p > region.ps";
        QTest::newRow("points") << "XY point plot"
                                << "psxy -B2g1 -G18/127/117 -JX15c/12c -P -R0/10/0/10 -Sc0.18c > points.ps";
        QTest::newRow("grid") << "Grid a table"
                              << "surface -Gsurface.grd -I0.25 -R0/10/0/10 -T0.25";
        QTest::newRow("inspect") << "Inspect a grid"
                                 << "grdinfo";
        QTest::newRow("palette") << "Create color palette"
                                 << "makecpt -Ctopo -T-8000/8000/500 -Z > elevation.cpt";
    }

    void templates_load_and_preview_their_exact_command() {
        QFETCH(QString, name);
        QFETCH(QString, command);
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        window->set_advanced_tools(true);
        // The test starts on the workflow tab to show that loading a template switches to the
        // options tab.
        window->widgets().editor_tabs->setCurrentWidget(window->widgets().workflow_tab);
        const int index = window->widgets().templates->findText(name);
        // Index 0 holds the "Choose a template…" choice, so a real template must sit above it.
        QVERIFY(index > 0);
        window->widgets().templates->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, which Qt sends only for user picks, so
        // the signal is emitted by hand.
        emit window->widgets().templates->activated(index);
        QCOMPARE(preview(*window), command);
        QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().options_tab);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Template loaded"));
        // The title shows the module, which is the first word of the command.
        QCOMPARE(window->widgets().command_title->text(), command.section(QLatin1Char(' '), 0, 0));
    }

    void template_pick_again_and_the_empty_choice() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        window->set_advanced_tools(true);
        window->apply_template(QStringLiteral("World coastlines"));
        const QString world = preview(*window);
        // The same command again: tokens and output reload, the rest stays.
        window->widgets().stdin_field->setText(QStringLiteral("in.txt"));
        window->widgets().append->setChecked(true);
        window->widgets().extra->setPlainText(QStringLiteral("-X1i"));
        // The region is changed by hand; the reload below must restore the template's own token.
        option_row(*window, "-R")->value->setText(QStringLiteral("g"));
        window->apply_template(QStringLiteral("World coastlines"));
        QCOMPARE(window->widgets().stdin_field->text(), QStringLiteral("in.txt"));
        QVERIFY(window->widgets().append->isChecked());
        QCOMPARE(preview(*window),
                 world.left(world.indexOf(QStringLiteral(" > "))) + QStringLiteral(" < in.txt >> world.ps"));
        // "Choose a template…" and unknown names change nothing.
        const QString before = preview(*window);
        // Activating the placeholder choice and applying an unknown name both leave the preview as
        // it was.
        emit window->widgets().templates->activated(0);
        window->apply_template(QStringLiteral("No such template"));
        QCOMPARE(preview(*window), before);
    }

    void copy_and_manual() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        // The recording desktop keeps the URLs the window asks it to open. Its opens flag is
        // cleared further down to make opening fail.
        RecordingDesktop desktop;
        window->set_advanced_tools(true);
        window->apply_template(QStringLiteral("Create color palette"));
        QTest::mouseClick(window->widgets().copy_button, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), preview(*window));
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Command copied"));

        // GMT 6 runs: the current manual page.
        QVERIFY(window->runtime().modern());
        QTest::mouseClick(window->widgets().manual_button, Qt::LeftButton);
        QCOMPARE(desktop.urls,
                 QList<QUrl>{QUrl("https://docs.generic-mapping-tools.org/latest/makecpt.html")});
        // GMT 4: the catalog's page.
        mapstead::Engine older = window->runtime();
        // A copy of the runtime with the older version is fed back through engine_found, so the
        // catalog's own URL is used instead.
        older.version = QStringLiteral("4.5.18");
        window->engine_found(older);
        window->open_manual();
        QCOMPARE(desktop.urls.back(),
                 QUrl(QString::fromStdString(window->command_entries().at("makecpt").url)));

        // Nothing to open it with: the status bar says so.
        desktop.opens = false;
        window->open_manual();
        const QString message = window->statusBar()->currentMessage();
        // The failure message names the command and includes the URL it tried to open.
        QVERIFY2(message.startsWith(QStringLiteral("Could not open the manual of makecpt")),
                 qPrintable(message));
        QVERIFY(message.contains(desktop.urls.back().toDisplayString()));
    }

    void five_editor_tabs_fit_the_default_window() {
        Sandbox sandbox;
        sandbox.modern_settings();
        auto window = sandbox.open(sandbox.project("p"));
        // The default window size, which the tab widths below must fit.
        QCOMPARE(window->size(), QSize(1500, 950));
        window->set_advanced_tools(true);
        window->widgets().editor_tabs->setCurrentWidget(window->widgets().options_tab);
        QTabBar* bar = window->widgets().editor_tabs->tabBar();
        // QTRY_VERIFY waits for the layout to settle before widths are compared.
        QTRY_VERIFY(bar->width() >= bar->sizeHint().width());
        QVERIFY(!bar->usesScrollButtons());
        for (int index = 0; index < bar->count(); ++index) {
            QVERIFY(bar->isTabVisible(index));
            QVERIFY2(bar->tabRect(index).right() <= bar->width(), qPrintable(bar->tabText(index)));
            // Each tab must be at least as wide as its text, so no label is elided.
            QVERIFY(bar->tabRect(index).width() >= bar->fontMetrics().horizontalAdvance(bar->tabText(index)));
        }
        // The preview keeps most of the window.
        QVERIFY(window->widgets().main_splitter->sizes().at(2) >
                window->widgets().main_splitter->sizes().at(1));
    }

    void run_command_runs_the_composed_command_with_gmt() {
        Sandbox sandbox;
        sandbox.modern_settings();
        const QString project = sandbox.project("p");
        auto window = sandbox.open(project);
        // This test runs the real GMT, so a runtime must be found.
        QVERIFY(window->runtime().available);
        window->set_advanced_tools(true);
        window->apply_template(QStringLiteral("Create color palette"));
        QTest::mouseClick(window->widgets().run_button, Qt::LeftButton);
        // Waits up to 60 seconds for the process to finish and a history record to appear.
        QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window) && !window->history_records().empty(), 60000);
        const ordered_json& last = window->history_records().back();
        QCOMPARE(json_text(last["code"]), QStringLiteral("0"));
        // The history stores the spec that ran, and reading it back must equal the current spec.
        QVERIFY(CommandSpec::from_record(last["command"]) == window->spec());
        const QByteArray palette = read_bytes(QDir(project).filePath("elevation.cpt"));
        // The palette file is written into the project folder. It holds "-8000" from the
        // template's -T-8000/8000/500 range.
        QVERIFY2(palette.contains("-8000"), palette.constData());
    }
};

// Creates the application and runs each slot. The moc include is needed because the Q_OBJECT class
// is declared in this source file.
QTEST_MAIN(ReferenceTest)
#include "test_reference.moc"
