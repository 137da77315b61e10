// Project files on the real window: the file list, importing data by dialog
// and by drop, opening a file by its kind, "Use as input", importing and
// drawing scripts in every encoding, the workflow import dialog, switching
// the whole window to another project, the small file pickers, and opening
// the output and the folder with the desktop's programs.
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <functional>

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "app/file_list.hpp"
#include "core/batch.hpp"
#include "editor_support.hpp"
#include "recording_dialogs.hpp"
#include "system/json_file.hpp"

using namespace editor_test;
using Recorder = mapstead::testing::RecordingDialogs;

namespace {

// A one-command GMT script that draws a 2 cm frame and writes the PostScript to the file named by
// %1.
const QString BASEMAP = QStringLiteral("gmt psbasemap -R0/1/0/1 -JX2c -B0 > %1\n");

// Item texts in row order, the order the list shows.
QStringList listed(Mapstead& window) {
    QStringList names;
    for (int row = 0; row < window.widgets().files->count(); ++row)
        names << window.widgets().files->item(row)->text();
    return names;
}

QStringList selected(Mapstead& window) {
    QStringList names;
    for (int row = 0; row < window.widgets().files->count(); ++row) {
        if (window.widgets().files->item(row)->isSelected())
            names << window.widgets().files->item(row)->text();
    }
    return names;
}

// Exact, case-sensitive match; null when the name is not listed, which tests use to check absence.
QListWidgetItem* item_named(Mapstead& window, const QString& name) {
    const auto found = window.widgets().files->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}

QString status(Mapstead& window) { return window.statusBar()->currentMessage(); }

// Searches every descendant of parent, at any depth, and returns the first button whose text
// matches exactly, or null.
QPushButton* button_named(QWidget* parent, const QString& text) {
    for (QPushButton* button : parent->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

// Runs `act` on the modal dialog as soon as it is shown.
void on_next_dialog(const std::function<void(QDialog*)>& act) {
    // The dialog is modal, so the click that opens it does not return until it closes; this timer
    // is set up before the click and fires inside the dialog's own event loop. Polling every 10
    // ms, it acts on the first modal dialog it finds, then stops and deletes itself so it acts
    // only once.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// Drops `urls` on the file list as a user's mouse would.
void drop(Mapstead& window, const QList<QUrl>& urls) {
    // Lives on the stack, because both events only borrow it while being sent.
    QMimeData data;
    data.setUrls(urls);
    QWidget* target = window.widgets().files->viewport();
    const QPoint at = target->rect().center();
    // The enter event comes first, as during a real drag, and both events must be accepted for the
    // drop to count.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    QVERIFY(event.isAccepted());
}

}  // namespace

// Stands in for the desktop's default programs: records the addresses the
// window asks to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // While this object lives, QDesktopServices::openUrl hands every file URL to the slot named
    // open instead of a desktop program; the destructor gives file URLs back to the desktop.
    UrlRecorder() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Every URL handed over, in order.
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }
};

// Each test builds its own Sandbox, window and recorder, so nothing carries over between slots.
class ProjectFilesTest : public QObject {
    Q_OBJECT

private slots:
    void list_shows_visible_files_in_case_blind_order();
    void import_files_edge_cases();
    void drops_import_files_only();
    void failed_copy_is_reported_and_leaves_nothing();
    void use_as_input_adds_each_name_once();
    void double_click_opens_by_kind();
    void scripts_in_every_encoding_load_and_save_as_utf8();
    void refused_or_undecodable_script_keeps_the_editor();
    void imports_wait_for_a_running_workflow();
    void workflow_import_dialog();
    void open_project_switches_the_whole_window();
    void file_pickers_fill_the_form();
    void open_output_and_folder();
};

void ProjectFilesTest::list_shows_visible_files_in_case_blind_order() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("Listing"));
    // .secret starts with a dot and is left out as hidden.
    for (const char* name : {"C.grd", "b.txt", ".secret", "a.cpt"})
        write_bytes(QDir(project).filePath(name), "12345");
    // A file in a subfolder is not listed, nor is the folder itself.
    write_bytes(QDir(project).filePath("sub/inner.txt"), "x");
    // Over a million bytes, so the tooltip shows grouped digits: 1,234,567.
    write_bytes(QDir(project).filePath("big.nc"), QByteArray(1234567, 'x'));
    auto window = sandbox.open(project);

    // Case-blind order puts C.grd last: a, b, big, C.
    QCOMPARE(listed(*window), (QStringList{"a.cpt", "b.txt", "big.nc", "C.grd"}));
    QCOMPARE(window->widgets().project_name->text(), QStringLiteral("Listing"));
    QCOMPARE(window->widgets().project_name->toolTip(), QDir::toNativeSeparators(project));
    QListWidgetItem* big = item_named(*window, QStringLiteral("big.nc"));
    // The item text is the bare name; the full path is kept in the user role.
    QCOMPARE(big->data(Qt::UserRole).toString(), QDir(project).filePath("big.nc"));
    QCOMPARE(big->toolTip(),
             QDir::toNativeSeparators(QDir(project).filePath("big.nc")) + "\n1,234,567 bytes");

    // Compared without case, b.txt comes before B2.txt because '.' (0x2E) sorts before '2' (0x32),
    // and B2.txt before big.nc because '2' sorts before 'i'.
    write_bytes(QDir(project).filePath("B2.txt"), "x");
    // A new file appears only after Refresh.
    window->widgets().refresh_files_button->click();
    QCOMPARE(listed(*window), (QStringList{"a.cpt", "b.txt", "B2.txt", "big.nc", "C.grd"}));
    QCOMPARE(status(*window), QStringLiteral("5 files in Listing"));
}

void ProjectFilesTest::import_files_edge_cases() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("proj"));
    // data.txt and data_1.txt are both taken, so the next free name for an imported data.txt is
    // data_2.txt.
    write_bytes(QDir(project).filePath("data.txt"), "old");
    write_bytes(QDir(project).filePath("data_1.txt"), "old 1");
    const QString source = sandbox.project(QStringLiteral("elsewhere/data.txt"));
    write_bytes(source, "new");
    auto window = sandbox.open(project);
    Recorder dialogs;

    // One click of Import per case: what the dialog returns, what ends up selected in the list and
    // the status line.
    struct Case {
        QString title;
        QStringList chosen;
        QStringList selected;
        QString status;
    };
    const QList<Case> cases = {
        {QStringLiteral("a taken name gets the next free number"),
         {source},
         {QStringLiteral("data_2.txt")},
         QStringLiteral("Imported 1 file(s) into proj")},
        {QStringLiteral("a file of the project is counted, not copied"),
         {QDir(project).filePath("data.txt")},
         {QStringLiteral("data.txt")},
         QStringLiteral("Imported 1 file(s) into proj · already in the project: data.txt")},
        {QStringLiteral("a cancelled dialog imports nothing and selects nothing"),
         {},
         {},
         QStringLiteral("Imported 0 file(s) into proj")},
    };
    for (const Case& c : cases) {
        // The recorder hands these paths back as the dialog's result; an empty list acts as a
        // cancelled dialog.
        dialogs.paths = c.chosen;
        dialogs.shown.clear();
        window->widgets().import_files_button->click();
        QCOMPARE(dialogs.shown.size(), 1);
        QCOMPARE(dialogs.shown[0].title, QStringLiteral("Import data files"));
        // The file dialog opens in the project folder.
        QCOMPARE(dialogs.shown[0].text, project);
        QVERIFY2(selected(*window) == c.selected, qPrintable(c.title));
        QVERIFY2(status(*window) == c.status, qPrintable(c.title + ": " + status(*window)));
    }
    // The copy has the new content, and neither the project's own data.txt nor the source file
    // changed.
    QCOMPARE(read_bytes(QDir(project).filePath("data_2.txt")), QByteArray("new"));
    QCOMPARE(read_bytes(QDir(project).filePath("data.txt")), QByteArray("old"));
    QCOMPARE(read_bytes(source), QByteArray("new"));
    // Ctrl+O is the same action.
    dialogs.shown.clear();
    QTest::keySequence(window.get(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(dialogs.shown.size(), 1);
    QCOMPARE(dialogs.shown[0].kind, QStringLiteral("open_files"));
    // The import saved the project silently.
    QVERIFY(QFileInfo::exists(QDir(project).filePath(".gmt-mapstead.json")));
    // paths is still empty from the last case, so the shortcut's import counts 0 like the
    // cancelled dialog.
    QCOMPARE(status(*window), QStringLiteral("Imported 0 file(s) into proj"));
}

void ProjectFilesTest::drops_import_files_only() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("drop"));
    QDir().mkpath(project);
    const QString folder = sandbox.project(QStringLiteral("a folder"));
    write_bytes(QDir(folder).filePath("inside.txt"), "x");
    const QString one = sandbox.project(QStringLiteral("one/points.xy"));
    const QString two = sandbox.project(QStringLiteral("two/points.xy"));
    write_bytes(one, "1");
    write_bytes(two, "2");
    auto window = sandbox.open(project);
    Recorder dialogs;

    // A folder and a web address are both skipped, yet the status still reports the import, with 0
    // files.
    drop(*window, {QUrl::fromLocalFile(folder), QUrl(QStringLiteral("https://example.org/data.txt"))});
    QCOMPARE(listed(*window), QStringList());
    QCOMPARE(status(*window), QStringLiteral("Imported 0 file(s) into drop"));

    // Two files with the same name from different folders: the second gets the _1 suffix, and the
    // web address between them is skipped.
    drop(*window, {QUrl::fromLocalFile(one), QUrl(QStringLiteral("https://example.org/x.grd")),
                   QUrl::fromLocalFile(two)});
    QCOMPARE(listed(*window), (QStringList{"points.xy", "points_1.xy"}));
    QCOMPARE(selected(*window), (QStringList{"points.xy", "points_1.xy"}));
    QCOMPARE(read_bytes(QDir(project).filePath("points_1.xy")), QByteArray("2"));
    QCOMPARE(status(*window), QStringLiteral("Imported 2 file(s) into drop"));
    // Drops bring up no dialog at all.
    QVERIFY(dialogs.shown.isEmpty());
}

void ProjectFilesTest::failed_copy_is_reported_and_leaves_nothing() {
#ifdef _WIN32
    QSKIP("the file size limit is a POSIX resource limit");
#else
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("full"));
    QDir().mkpath(project);
    const QString small = sandbox.project(QStringLiteral("in/small.txt"));
    const QString big = sandbox.project(QStringLiteral("in/big.grd"));
    write_bytes(small, "tiny");
    // 3 MiB, three times the limit set below, so its copy cannot finish.
    write_bytes(big, QByteArray(3 << 20, 'g'));
    auto window = sandbox.open(project);
    Recorder dialogs;
    dialogs.paths = {small, big};

    // Files may not grow past 1 MiB while the import runs: the copy of the
    // big file fails half-way, as on a full disk.
    rlimit saved{};
    // The soft limit is lowered only around the click and restored right after it, before any
    // check can return early.
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the limit normally raises SIGXFSZ, which ends the process; ignoring it makes the
    // write fail with EFBIG instead, whose message is File too large.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved;
    // 1 << 20 is 1048576 bytes; small.txt, 4 bytes, still fits.
    lowered.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &lowered);
    window->widgets().import_files_button->click();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    // The last dialog shown is the warning that carries the system's error text.
    QCOMPARE(dialogs.shown.last().kind, QStringLiteral("warning"));
    QCOMPARE(dialogs.shown.last().title, QStringLiteral("GMT Mapstead"));
    QVERIFY2(dialogs.shown.last().text.contains(QStringLiteral("File too large")),
             qPrintable(dialogs.shown.last().text));
    // small.txt was imported and selected; big.grd is not listed.
    QCOMPARE(listed(*window), QStringList{"small.txt"});
    QCOMPARE(selected(*window), QStringList{"small.txt"});
    QCOMPARE(status(*window), QStringLiteral("Imported 1 file(s) into full"));
    // The project holds only small.txt and the project file: no partial big.grd is left behind.
    QCOMPARE(QDir(project).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{".gmt-mapstead.json", "small.txt"}));
#endif
}

void ProjectFilesTest::use_as_input_adds_each_name_once() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("inputs"));
    for (const char* name : {"a.grd", "b.txt", "c.cpt"}) write_bytes(QDir(project).filePath(name), "x");
    auto window = sandbox.open(project);

    // With nothing selected the button only explains itself in the status line.
    window->widgets().files->clearSelection();
    window->widgets().use_files_button->click();
    QCOMPARE(status(*window), QStringLiteral("Select files in the list to use them as input"));

    // The input field already holds c.cpt, an empty line and an option.
    window->widgets().inputs->setPlainText(QStringLiteral("c.cpt\n\n-R0/1/0/1"));
    item_named(*window, QStringLiteral("c.cpt"))->setSelected(true);
    item_named(*window, QStringLiteral("a.grd"))->setSelected(true);
    window->widgets().use_files_button->click();
    // The empty line is dropped, c.cpt is not repeated and only a.grd is appended, so the status
    // counts 1 file.
    QCOMPARE(window->widgets().inputs->toPlainText(), QStringLiteral("c.cpt\n-R0/1/0/1\na.grd"));
    QCOMPARE(status(*window), QStringLiteral("Added 1 file to the input files"));
    // A second click finds every selected name already present and changes nothing.
    window->widgets().use_files_button->click();
    QCOMPARE(window->widgets().inputs->toPlainText(), QStringLiteral("c.cpt\n-R0/1/0/1\na.grd"));
    QCOMPARE(status(*window), QStringLiteral("The selected files are already input files"));
}

void ProjectFilesTest::double_click_opens_by_kind() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("kinds"));
    write_bytes(QDir(project).filePath("table.txt"), "1 2 3\n4 5 6\n");
    write_bytes(QDir(project).filePath("commands.txt"), BASEMAP.arg("from_txt.ps").toUtf8());
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(QDir(project).filePath("picture.png")));
    auto window = sandbox.open(project);
    // Waits up to 30 s for process_idle before the double clicks.
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window), 30000);

    // A table: shown as data, the editor untouched.
    const QString before = window->widgets().live_editor->toPlainText();
    // The signal is emitted directly, as a double click on that item would.
    emit window->widgets().files->itemDoubleClicked(item_named(*window, QStringLiteral("table.txt")));
    // Tab 1 is the text view, where a plain table is shown as data.
    QCOMPARE(window->widgets().output_tabs->currentIndex(), 1);
    QVERIFY(window->widgets().text_output->toPlainText().contains(QStringLiteral("4 5 6")));
    QCOMPARE(window->widgets().live_editor->toPlainText(), before);

    // An image: the preview.
    emit window->widgets().files->itemDoubleClicked(item_named(*window, QStringLiteral("picture.png")));
    // Tab 0 is the map preview.
    QCOMPARE(window->widgets().output_tabs->currentIndex(), 0);
    QCOMPARE(window->shown_output(), std::optional<QString>(QDir(project).filePath("picture.png")));

    // A .txt the reader takes: imported and drawn.
    emit window->widgets().files->itemDoubleClicked(item_named(*window, QStringLiteral("commands.txt")));
    // The command becomes the editor's script and the live tab is brought forward.
    QCOMPARE(window->widgets().live_editor->toPlainText(), BASEMAP.arg("from_txt.ps"));
    QCOMPARE(window->widgets().editor_tabs->currentWidget(), window->widgets().live_tab);
    // The script is saved as map_commands.bat with each newline written as NL, the line ending the
    // test helpers define.
    QCOMPARE(read_bytes(QDir(project).filePath("map_commands.bat")),
             BASEMAP.arg("from_txt.ps").toUtf8().replace("\n", NL));
    // Waits up to 60 s for the run to create from_txt.ps and finish; the new file then shows in
    // the list.
    QTRY_VERIFY_WITH_TIMEOUT(
        QFileInfo::exists(QDir(project).filePath("from_txt.ps")) && process_idle(*window), 60000);
    QTRY_VERIFY(item_named(*window, QStringLiteral("from_txt.ps")) != nullptr);
}

void ProjectFilesTest::scripts_in_every_encoding_load_and_save_as_utf8() {
    // Every character here, the accents, Ž, the dash and €, exists in cp1252 as well as in
    // Unicode, so all five fixtures can hold the same text.
    const QString expected = QString::fromUtf8(
        "REM Carte de Montréal – Zürich, coût 5 €\n"
        "gmt psbasemap -R0/10/0/10 -JX10c -B+t\"Côte d'Ivoire – Žilina\" -P -K > enc.ps\n"
        "echo 5 5 Köln > label.txt\n");
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("enc"));
    QDir().mkpath(project);
    auto window = sandbox.open(project);
    Recorder dialogs;
    // Two UTF-16 files with a byte order mark, UTF-8 with and without one, and cp1252.
    for (const char* name : {"script-utf16le-bom.bat", "script-utf16be-bom.bat", "script-utf8-bom.bat",
                             "script-utf8.bat", "script-cp1252.bat"}) {
        // MAPSTEAD_FIXTURES is a string literal, joined to the suffix at compile time.
        const QString fixture = QStringLiteral(MAPSTEAD_FIXTURES "/encodings/") + QString::fromUtf8(name);
        const QByteArray original = read_bytes(fixture);
        dialogs.paths = {fixture};
        // Each import goes through the import-and-draw button with the fixture as the dialog's
        // answer.
        window->widgets().import_draw_button->click();
        QCOMPARE(dialogs.shown.last().title, QStringLiteral("Import text commands and draw map"));
        QCOMPARE(status(*window),
                 QStringLiteral("Imported %1 · copied 0 input files").arg(QString::fromUtf8(name)));
        // Whatever the source encoding, the editor holds the same decoded text.
        QVERIFY2(window->widgets().live_editor->toPlainText() == expected, name);
        // The saved script is UTF-8 with NL line endings for every source.
        QCOMPARE(read_bytes(QDir(project).filePath("map_commands.bat")), expected.toUtf8().replace("\n", NL));
        // The imported file itself is left as it was.
        QCOMPARE(read_bytes(fixture), original);
        // The import starts a run, and the next import is only accepted after it ends, so the loop
        // waits up to 60 s.
        QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window), 60000);
    }
}

void ProjectFilesTest::refused_or_undecodable_script_keeps_the_editor() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("refused"));
    // The project already has a saved script that both refused imports must leave alone.
    write_bytes(QDir(project).filePath("map_commands.bat"), "rem mine" + NL);
    const QString refused = sandbox.project(QStringLiteral("old/refused.bat"));
    // Sets and then uses a variable, %X%, which the reader refuses.
    write_bytes(refused, "set X=1\ngmt psbasemap -R%X% > a.ps\n");
    auto window = sandbox.open(project);

    // A refused import returns no value and the editor keeps the saved script, its NL ending shown
    // as a plain newline.
    QVERIFY(!window->import_map_script_file(refused).has_value());
    QCOMPARE(window->widgets().live_editor->toPlainText(), QStringLiteral("rem mine\n"));
    // The script status gives the reason, starting with the line number.
    QVERIFY(window->widgets().script_status->text().contains(QStringLiteral("Line 1: ")));

    const QString undecodable = QStringLiteral(MAPSTEAD_FIXTURES "/encodings/script-undecodable.bat");
    // An undecodable file also returns no value; its name is written to the log.
    QVERIFY(!window->import_map_script_file(undecodable).has_value());
    QCOMPARE(window->widgets().live_editor->toPlainText(), QStringLiteral("rem mine\n"));
    QVERIFY(window->widgets().log->toPlainText().contains(QStringLiteral("script-undecodable.bat")));
    // The saved script on disk is unchanged byte for byte.
    QCOMPARE(read_bytes(QDir(project).filePath("map_commands.bat")), "rem mine" + NL);
}

void ProjectFilesTest::imports_wait_for_a_running_workflow() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("busy"));
    QDir().mkpath(project);
    const QString script = sandbox.project(QStringLiteral("old/slow.bat"));
    // Three drawing commands make a run that is still going right after the import.
    write_bytes(script, (BASEMAP.arg("one.ps") + BASEMAP.arg("two.ps") + BASEMAP.arg("three.ps")).toUtf8());
    auto window = sandbox.open(project);
    Recorder dialogs;

    QVERIFY(window->import_map_script_file(script).has_value());
    // The import started the run; the checks below rely on it still running.
    QVERIFY(!process_idle(*window));
    const QString editor_text = window->widgets().live_editor->toPlainText();

    // A second import while running is refused and the reason goes to the log.
    QVERIFY(!window->import_map_script_file(script).has_value());
    QVERIFY(window->widgets().log->toPlainText().contains(
        QStringLiteral("Wait for the running workflow to finish before importing another map.")));
    // Both calls only show a message and return; the recorder counts exactly those two dialogs.
    window->open_project();
    window->import_batch_dialog();
    QCOMPARE(dialogs.shown.size(), 2);
    QCOMPARE(dialogs.shown[0].text,
             QStringLiteral("Wait for the running command to finish before changing projects."));
    QCOMPARE(dialogs.shown[1].text, QStringLiteral("Wait for the workflow to finish before replacing it."));
    // The project and the editor text are unchanged.
    QCOMPARE(window->project_folder(), QDir(project).absolutePath());
    QCOMPARE(window->widgets().live_editor->toPlainText(), editor_text);
    // Waits for the run to end before the sandbox is removed.
    QTRY_VERIFY_WITH_TIMEOUT(process_idle(*window), 60000);
}

void ProjectFilesTest::workflow_import_dialog() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("wf"));
    write_bytes(QDir(project).filePath("map_commands.bat"), "rem saved" + NL);
    const QString batch = QDir(project).filePath("old.bat");
    // A UTF-8 byte order mark first, then an invalid 0xFF byte in the second line.
    write_bytes(batch, "\xEF\xBB\xBF" + BASEMAP.arg("wf.ps").toUtf8() + "echo bad \xFF byte > note.txt\n");
    auto window = sandbox.open(project);
    Recorder dialogs;
    dialogs.paths = {batch};

    QString shown_title;
    QSize shown_size;
    QStringList muted_texts;
    bool normalize_on = false;
    QString refused_feedback;
    bool stayed_open = false;
    QString loaded_text;
    // Queued before the click, since the click blocks while the modal dialog is open.
    on_next_dialog([&](QDialog* dialog) {
        shown_title = dialog->windowTitle();
        shown_size = dialog->size();
        for (QLabel* label : dialog->findChildren<QLabel*>(QStringLiteral("muted")))
            muted_texts << label->text();
        // The first checkbox found in the dialog must start checked.
        normalize_on = dialog->findChild<QCheckBox*>()->isChecked();
        auto* editor = dialog->findChild<QPlainTextEdit*>(QStringLiteral("batchText"));
        QPushButton* accept = button_named(dialog, QStringLiteral("Import workflow"));
        // A text the reader refuses: the reason below, the dialog stays.
        editor->setPlainText(QStringLiteral("set X=1\n"));
        accept->click();
        // The last muted label is the feedback line.
        QLabel* feedback = dialog->findChildren<QLabel*>(QStringLiteral("muted")).last();
        refused_feedback = feedback->text();
        // Still visible after the click: a refused text does not close the dialog.
        stayed_open = dialog->isVisible();
        // The button takes the recorder's path, loading old.bat into the dialog's editor.
        button_named(dialog, QStringLiteral("Open batch file…"))->click();
        loaded_text = editor->toPlainText();
        // The loaded text is accepted and closes the dialog, which lets the click below return.
        accept->click();
    });
    window->widgets().import_batch_button->click();

    QCOMPARE(shown_title, QStringLiteral("Import a GMT batch workflow"));
    // The dialog opens at 900 by 690.
    QCOMPARE(shown_size, QSize(900, 690));
    QCOMPARE(muted_texts.first(), QStringLiteral("Imported commands replace this workflow."));
    QVERIFY(normalize_on);
    QVERIFY2(refused_feedback.startsWith(QStringLiteral("Line 1: ")), qPrintable(refused_feedback));
    QVERIFY(stayed_open);
    // UTF-8 with its mark dropped and the invalid byte replaced.
    QCOMPARE(loaded_text, BASEMAP.arg("wf.ps") + QStringLiteral("echo bad \uFFFD byte > note.txt\n"));
    // The last dialog recorded is the file picker that "Open batch file…" showed.
    QCOMPARE(dialogs.shown.last().title, QStringLiteral("Import GMT commands"));
    // Two steps: the basemap command and the echo line.
    QCOMPARE(window->workflow_steps().size(), std::size_t(2));
    QCOMPARE(window->script_source(), loaded_text);
    QCOMPARE(window->widgets().live_editor->toPlainText(), loaded_text);
    // The imported workflow is in the editor but not saved: the file on disk still holds "rem
    // saved".
    QCOMPARE(window->widgets().script_status->text(),
             QStringLiteral("Unsaved changes · Save to update the map"));
    QCOMPARE(read_bytes(QDir(project).filePath("map_commands.bat")), "rem saved" + NL);
    QCOMPARE(status(*window), QStringLiteral("Workflow imported · 2 steps"));

    // Cancel changes nothing.
    on_next_dialog([](QDialog* dialog) {
        // The text is changed before rejecting, so any trace of the edit afterwards would show in
        // the checks below.
        dialog->findChild<QPlainTextEdit*>(QStringLiteral("batchText"))
            ->setPlainText(BASEMAP.arg("other.ps"));
        dialog->reject();
    });
    window->widgets().import_batch_button->click();
    QCOMPARE(window->script_source(), loaded_text);
    QCOMPARE(window->workflow_steps().size(), std::size_t(2));
}

void ProjectFilesTest::open_project_switches_the_whole_window() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString first = sandbox.project(QStringLiteral("first"));
    const QString second = sandbox.project(QStringLiteral("second"));
    write_bytes(QDir(first).filePath("map_commands.bat"), "rem first" + NL);
    write_bytes(QDir(first).filePath("a.txt"), "a");
    write_bytes(QDir(second).filePath("map_commands.bat"), "rem second" + NL);
    write_bytes(QDir(second).filePath("z.grd"), "z");
    auto window = sandbox.open(first);
    Recorder dialogs;

    // Cancel stays.
    window->widgets().open_project_button->click();
    // With no paths queued the folder chooser returns nothing; it opened at the current project.
    QCOMPARE(dialogs.shown.last().title, QStringLiteral("Choose a project folder"));
    QCOMPARE(dialogs.shown.last().text, first);
    QCOMPARE(window->project_folder(), first);

    // Unsaved edits: Cancel on the question keeps the project and the text.
    window->widgets().live_editor->setPlainText(QStringLiteral("rem unsaved"));
    // The editor now differs from the saved script, so switching asks first.
    dialogs.paths = {second};
    // Cancel on the unsaved-script question keeps everything.
    dialogs.answers = {QMessageBox::Cancel};
    window->widgets().open_project_button->click();
    QCOMPARE(dialogs.shown.last().title, QStringLiteral("Unsaved map script"));
    QCOMPARE(window->project_folder(), first);
    QCOMPARE(window->widgets().live_editor->toPlainText(), QStringLiteral("rem unsaved"));

    // Discard switches and leaves the old script as it was on disk.
    dialogs.paths = {second};
    // Discard answers the question; the chooser returns the second project.
    dialogs.answers = {QMessageBox::Discard};
    window->widgets().open_project_button->click();
    QCOMPARE(window->project_folder(), second);
    // The editor loads the second project's script, its NL ending shown as a plain newline.
    QCOMPARE(window->widgets().live_editor->toPlainText(), QStringLiteral("rem second\n"));
    QCOMPARE(window->map_script_path(), QDir(second).filePath("map_commands.bat"));
    QCOMPARE(window->widgets().script_status->text(), QStringLiteral("Saved · map_commands.bat"));
    // The file list is rebuilt from the second folder, and no output stays shown from the first
    // project.
    QCOMPARE(listed(*window), (QStringList{"map_commands.bat", "z.grd"}));
    QCOMPARE(window->widgets().project_name->text(), QStringLiteral("second"));
    QVERIFY(!window->shown_output());
    QCOMPARE(status(*window), QStringLiteral("Opened project ") + QDir::toNativeSeparators(second));
    // The old project was saved on the way out, the settings name the new one.
    QVERIFY(QFileInfo::exists(QDir(first).filePath(".gmt-mapstead.json")));
    // The settings file records the new project path in native form.
    const ordered_json settings = mapstead::read_json(sandbox.settings_path(), nullptr);
    QCOMPARE(json_text(settings["project"]), QDir::toNativeSeparators(second));
    // The discarded edit was never written to the first project's script.
    QCOMPARE(read_bytes(QDir(first).filePath("map_commands.bat")), "rem first" + NL);
}

void ProjectFilesTest::file_pickers_fill_the_form() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("pick"));
    QDir().mkpath(project);
    auto window = sandbox.open(project);
    Recorder dialogs;

    // The chooser returns in.txt, which goes into the standard input field.
    dialogs.paths = {QDir(project).filePath("in.txt")};
    window->widgets().stdin_browse_button->click();
    QCOMPARE(dialogs.shown.last().title, QStringLiteral("Read standard input from file"));
    QCOMPARE(dialogs.shown.last().text, project);
    QCOMPARE(window->widgets().stdin_field->text(), QDir(project).filePath("in.txt"));
    window->widgets().stdin_browse_button->click();  // cancelled: unchanged
    QCOMPARE(window->widgets().stdin_field->text(), QDir(project).filePath("in.txt"));

    struct Case {
        QString field;
        QString proposed;
    };
    // Each case leaves paths empty, so the save dialog is cancelled; what is checked is the path
    // it proposes: output.ps in the project for an empty field, a relative name resolved in the
    // project, an absolute path as it is.
    const QList<Case> cases = {
        {QString(), QDir(project).filePath("output.ps")},
        {QStringLiteral("map.ps"), QDir(project).filePath("map.ps")},
        {QStringLiteral("/tmp/elsewhere.ps"), QStringLiteral("/tmp/elsewhere.ps")},
    };
    for (const Case& c : cases) {
        window->widgets().output->setText(c.field);
        window->widgets().output_browse_button->click();
        QCOMPARE(dialogs.shown.last().title, QStringLiteral("Save command output"));
        QCOMPARE(dialogs.shown.last().text, c.proposed);
        QCOMPARE(window->widgets().output->text(), c.field);  // cancelled
    }
    // With a path queued the chosen file replaces the field.
    dialogs.paths = {QDir(project).filePath("chosen.ps")};
    window->widgets().output_browse_button->click();
    QCOMPARE(window->widgets().output->text(), QDir(project).filePath("chosen.ps"));
}

void ProjectFilesTest::open_output_and_folder() {
    Sandbox sandbox;
    sandbox.modern_settings();
    const QString project = sandbox.project(QStringLiteral("open"));
    QDir().mkpath(project);
    auto window = sandbox.open(project);
    UrlRecorder desktop;

    // No output shown: nothing is opened, only a status hint.
    window->set_shown_output(std::nullopt);
    window->widgets().open_output_button->click();
    QVERIFY(desktop.opened.isEmpty());
    QCOMPARE(status(*window), QStringLiteral("No output to open yet · Draw or preview a map first"));

    // An output that no longer exists is not passed to the desktop.
    window->set_shown_output(QDir(project).filePath("gone.ps"));
    window->widgets().open_output_button->click();
    QVERIFY(desktop.opened.isEmpty());
    QVERIFY(status(*window).endsWith(QStringLiteral("gone.ps no longer exists")));

    write_bytes(QDir(project).filePath("map.pdf"), "%PDF-1.4\n");
    window->set_shown_output(QDir(project).filePath("map.pdf"));
    // An existing file goes to the desktop as a file URL, which the recorder catches.
    window->widgets().open_output_button->click();
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(QDir(project).filePath("map.pdf"))});
    QCOMPARE(status(*window), QStringLiteral("Opened map.pdf"));

    // The folder button opens the project folder the same way.
    window->widgets().open_folder_button->click();
    QCOMPARE(desktop.opened.last(), QUrl::fromLocalFile(project));
    QCOMPARE(status(*window), QStringLiteral("Opened folder ") + QDir::toNativeSeparators(project));
}

QTEST_MAIN(ProjectFilesTest)
#include "test_project_files.moc"
