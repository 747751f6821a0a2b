/*
 * Feeds text carrying markup into the program from each outside source, the line, archive and
 * constants files and stored settings, and checks that the widget showing it treats it as plain
 * characters. Each Source pairs an optional step run before start with a step run after start that
 * finds the showing widget and reports a ShownText: its format, text, laid-out width and font
 * metrics. The data-driven test runs each entry of sources() on the same fixture setup, then
 * checks the text holds the markup, the format is plain and the width has room for every
 * character. A second test walks all labels of the main window, the tool windows and the message
 * dialog and lists each not set to plain text.
 */
#include "app/Maindebugmega.h"
#include "dialogs/LineListView.h"
#include "dialogs/LineMonitorModel.h"
#include "dialogs/Messageform.h"
#include "dialogs/Rsmonitor.h"
#include "link/FunctionCodes.h"
#include "monitor/MeasurementArchive.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementTexts.h"
#include "monitor/MeasurementViews.h"
#include "support/ProgramFixture.h"
#include "support/TestFiles.h"
#include "unitconfig/BlockGrid.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/Relaysettings.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

namespace {
// How a widget shows a text: as characters (plain) or as markup, and the room it lays out.
struct ShownText
{
    // AutoText by default, so a step that returns an empty ShownText fails the plain-text check.
    Qt::TextFormat format = Qt::AutoText;
    QString text;
    // Zero by default, so an empty result also fails the width check.
    int layoutWidth = 0;
    QFontMetrics metrics{QFont()};
};

ShownText shownBy(const QLabel* label)
{
    // The size hint is the room the label asks for; a label taking the tags as markup would not
    // ask for their characters.
    return {label->textFormat(), label->text(), label->sizeHint().width(), label->fontMetrics()};
}

// Item views draw their cells through the style as plain characters; the delegate's size is
// what those characters take.
ShownText shownBy(const QAbstractItemView* view, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    // Filled from the view so the delegate sizes the text with the view's font and style.
    option.initFrom(view);
    const int width = view->itemDelegateForIndex(index)->sizeHint(option, index).width();
    return {Qt::PlainText, index.data().toString(), width, view->fontMetrics()};
}

// The line monitor's views paint each line's characters as they are.
ShownText shownBy(const LineListView* view, const QString& line)
{
    // The width is the advance of the whole line in the view's font.
    return {Qt::PlainText, line, view->fontMetrics().horizontalAdvance(line), view->fontMetrics()};
}

// Where a text from outside the program comes in, and where it is then seen.
struct Source
{
    const char* name;
    QString markup;
    // Empty where the text comes over the line after start.
    std::function<void(ProgramFixture&, const QString&)> beforeStart;
    std::function<ShownText(ProgramFixture&, const QString&)> seen;
};

QString dayFileOfChannel1(const ProgramFixture& program)
{
    return MeasurementArchive(program.workingFolder()).filePath(QDate::currentDate(), 0);
}

// A port whose name carries markup: a link to the unit's pseudo-terminal.
QString markupPortName(ProgramFixture& program, const QString& markup)
{
    // The markup itself is the link's file name, so the port name shown contains it.
    const QString link = QDir(program.workingFolder()).filePath(markup);
    QFile::link(program.unit().slavePath(), link);
    return link;
}

// Sends code 81 with the given 19 identifier bytes and waits for its message.
ShownText firmwareMessage(ProgramFixture& program, const QString& identifier)
{
    QByteArray data("\x03\x0C\x09\x01", 4);
    // Converted to Latin-1 and padded with NULs to 19 bytes; leftJustified does not cut a longer
    // identifier.
    data += identifier.toLatin1().leftJustified(19, '\0');
    program.sendFromUnit(225, FunctionCode::kUnitInfo, data);
    // On time-out an empty ShownText is returned, which fails the checks that follow.
    if (!QTest::qWaitFor([&] { return !program.answers().shown().isEmpty(); }))
        return {};
    return shownBy(TMessagesForm::instance()->MsgText);
}

// The platform's error box, caught while it waits and closed again.
ShownText conversionErrorBox(ProgramFixture& program)
{
    ShownText seen;
    // The box is left to wait for the user, so the timer below can find it as the active modal
    // widget.
    program.answers().letTheUserAnswer();
    // Scheduled before trigger because the modal box's own event loop keeps trigger from returning
    // until it is done; the timer runs inside that loop.
    QTimer::singleShot(100, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        // qt_msgbox_label is the label QMessageBox shows its text in.
        seen = shownBy(box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
        box->done(QMessageBox::Ok);
    });
    program.mainForm().MMBOInfo->trigger();
    // Read after trigger returns; seen stays default if no box showed.
    return seen;
}

QList<Source> sources()
{
    return {
        {"line: firmware identifier of code 81",
         QStringLiteral("<b>I</b><img src=x>"),
         {},
         [](ProgramFixture& program, const QString& markup) { return firmwareMessage(program, markup); }},
        {"line: a frame in the line monitor",
         QStringLiteral("<b>x</b>"),
         {},
         [](ProgramFixture& program, const QString& markup) {
             TDataRSForm& monitor = *program.windows().m_dataRS;
             monitor.RSDataRecivClick();
             // The markup goes out as a colon-led line ended with CR LF.
             program.unit().write(":" + markup.toLatin1() + "\r\n");
             const LineListView* frames = monitor.DataRS;
             if (!QTest::qWaitFor([&] { return frames->model()->rowCount() >= 2; }))
                 return ShownText{};
             return shownBy(frames, frames->model()->index(1, 0).data().toString());
         }},
        {"file: archive row in the channel table", QStringLiteral("<i>x</i>"),
         [](ProgramFixture& program, const QString& markup) {
             // Nine tab-separated cells with the markup in the second, which the table shows as
             // column 1.
             const QString cells = QStringLiteral("12:00:00\t%1\t1\t2\t3\t4\t5\tНорма\t7").arg(markup);
             writeFileBytes(dayFileOfChannel1(program),
                            MeasurementArchive::headerLine() +
                                MeasurementArchive::rowLine(toWindows1251(cells)));
         },
         [](ProgramFixture& program, const QString&) {
             const QTableView* table = program.mainForm().views().channelTable(0);
             return shownBy(table, table->model()->index(0, 1));
         }},
        {"file: RelaySettings.tbl cell", QStringLiteral("<u>Канал</u>"),
         [](ProgramFixture& program, const QString& markup) {
             writeFileBytes(
                 constantsFilePath(program.workingFolder(), kUnitConstantsFolder, kRelaySettingsFile),
                 "4,9\r\n2,1," + toWindows1251(markup) + "\r\n");
         },
         [](ProgramFixture& program, const QString&) {
             program.mainForm().MMRelaySettings->trigger();
             const BlockGrid* grid = program.windows().m_relaySettings->RelayGrid;
             return shownBy(grid, grid->model()->index(1, kRelayAssignmentColumn));
         }},
        {"settings: AdrBO in the status bar", QStringLiteral("<b>225</b>"),
         [](ProgramFixture& program, const QString& markup) { program.settings().setAdrBO(markup); },
         [](ProgramFixture& program, const QString&) { return shownBy(program.mainForm().statusPanel(4)); }},
        {"settings: AdrBO in the conversion error", QStringLiteral("<b>225</b>"),
         [](ProgramFixture& program, const QString& markup) { program.settings().setAdrBO(markup); },
         [](ProgramFixture& program, const QString&) { return conversionErrorBox(program); }},
        {"settings: CurrCOMM in the status bar", QStringLiteral("<u>unit"),
         [](ProgramFixture& program, const QString& markup) {
             program.settings().setCurrCOMM(markupPortName(program, markup));
         },
         [](ProgramFixture& program, const QString&) { return shownBy(program.mainForm().statusPanel(2)); }},
        {"settings: CurrCOMM when the port is lost", QStringLiteral("<u>unit"),
         [](ProgramFixture& program, const QString& markup) {
             program.settings().setCurrCOMM(markupPortName(program, markup));
         },
         [](ProgramFixture& program, const QString&) {
             // Both ends of the pseudo-terminal are closed so the program loses its port; panel 0
             // is read once the port is seen closed.
             program.unit().closeSlave();
             program.unit().closeMaster();
             if (!QTest::qWaitFor([&] { return !program.mainForm().link().port().isOpen(); }))
                 return ShownText{};
             return shownBy(program.mainForm().statusPanel(0));
         }},
    };
}
} // namespace

// Text that comes from the line, from files or from the settings is shown as the characters it
// holds, never interpreted as markup (a label guessing rich text loads what an <img> names).
class PlainTextTest : public QObject
{
    Q_OBJECT
private slots:
    void markupFromOutsideShowsAsCharacters_data();
    void markupFromOutsideShowsAsCharacters();
    void everyLabelOfEveryWindowIsPlain();
};

void PlainTextTest::markupFromOutsideShowsAsCharacters_data()
{
    QTest::addColumn<int>("source");
    const QList<Source> all = sources();
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all.at(i).name) << i;
}

void PlainTextTest::markupFromOutsideShowsAsCharacters()
{
    QFETCH(int, source);
    // The data row carries only an index; sources() is built again here to get the steps.
    const Source row = sources().at(source);
    ProgramFixture program;
    program.settings().setCurrCOMM(program.unit().slavePath());
    program.settings().setAdrBO(QStringLiteral("225"));
    // The constants folder is made first so the relay settings source can write its file into it.
    QVERIFY(QDir(program.workingFolder()).mkpath(kStoreRootFolder + QLatin1Char('/') + kUnitConstantsFolder));
    if (row.beforeStart)
        row.beforeStart(program, row.markup);
    program.start();
    QTRY_VERIFY_WITH_TIMEOUT(program.mainForm().link().port().isOpen(), 5000);
    program.mainForm().MMDebugReg->trigger();

    const ShownText shown = row.seen(program, row.markup);
    // The text must hold the markup unchanged, tags included.
    QVERIFY2(shown.text.contains(row.markup), qPrintable(shown.text));
    QCOMPARE(shown.format, Qt::PlainText);
    // Every character of the markup takes its room: "<b>" is not swallowed as a tag.
    QVERIFY2(shown.layoutWidth >= shown.metrics.horizontalAdvance(row.markup),
             qPrintable(QStringLiteral("%1 px for %2").arg(shown.layoutWidth).arg(row.markup)));
}

void PlainTextTest::everyLabelOfEveryWindowIsPlain()
{
    ProgramFixture program;
    // n/a as port, so no line is opened; only label formats are collected.
    program.settings().setCurrCOMM(QStringLiteral("n/a"));
    program.start();
    QStringList guessing;
    for (const QLabel* label : program.mainForm().findChildren<QLabel*>())
        if (label->textFormat() != Qt::PlainText)
            guessing << label->objectName() + QLatin1Char(':') + label->text();
    // Each tool window comes with its caption, used as prefix in the failure list.
    for (const auto& [window, caption] : program.toolWindowCaptions())
        for (const QLabel* label : window->findChildren<QLabel*>())
            if (label->textFormat() != Qt::PlainText)
                guessing << caption + QLatin1Char('/') + label->objectName() + QLatin1Char(':') +
                                label->text();
    // The message dialog is a single shared instance, checked on its own.
    for (const QLabel* label : TMessagesForm::instance()->findChildren<QLabel*>())
        if (label->textFormat() != Qt::PlainText)
            guessing << QStringLiteral("message dialog/") + label->text();
    QVERIFY2(guessing.isEmpty(), qPrintable(guessing.join(QStringLiteral(", "))));
}

QTEST_MAIN(PlainTextTest)
#include "tst_plaintext.moc"
