// The window "Настройка даты и времени" in the real program, where the test plays the unit at
// address 1 (its frames recorded as they are sent, its answers handed to the receive path), with
// the PC clock fixed at 3 September 2011 09:07:05.
#include "app/Maindebugmega.h"
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "support/ProgramFixture.h"
#include "support/WindowClosing.h"
#include "unitconfig/Setdatetime.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimeEdit>

namespace {
// Each test builds a ClockProgram, which starts the program with its recorder and pins the
// window's clock to kPcNow. The window is then opened through the main menu action or shown
// directly. The tests check that the one-second ClockTimer keeps the PC time and date fields
// current in every state. They also check that kClockRequest goes out only while the window is
// open with its polling box checked, and that the read and synchronise buttons each send exactly
// one frame. Answers injected with sendFromUnit are checked on the unit-clock label and in the
// messages that answers() records.
constexpr quint8 kUnit = 1;
// The only time the window's clock returns, so PCTime and PCDate can be compared exactly after any
// tick.
const QDateTime kPcNow(QDate(2011, 9, 3), QTime(9, 7, 5));
// The exact frame expected for one clock read, whether it comes from a tick or from the read
// button; tests concatenate it to count requests.
const QByteArray kClockRequest = ":014EB1\r\n";

// Starts the program with the recorder and only then replaces the window's clock, so every check
// made after construction sees kPcNow.
struct ClockProgram : ProgramFixture
{
    // The address is text so a test can pass one that is no number, as "12a" in
    // addressThatIsNoNumberIsReportedOnce.
    explicit ClockProgram(const QString& unitAddress = QString::number(kUnit))
    {
        startWithRecorder(unitAddress);
        window().setClock([] { return kPcNow; });
    }
    // The window the program already owns, which is the same instance the menu action opens.
    TSetDateTimeForm& window() { return *windows().m_setDateTime; }
    // Opens the window the way a user would; after this the tests expect it visible with the
    // polling box checked.
    void open() { mainForm().MMDateTime->trigger(); }
};
} // namespace

class SetDateTimeTest : public QObject
{
    Q_OBJECT
private slots:
    void startsHiddenWithTheClockRunning();
    void tickKeepsThePcClockCurrent();
    void openingPollsEverySecond();
    void noClockRequestsWhileClosed_data();
    void noClockRequestsWhileClosed();
    void uncheckingStopsPolling();
    void readButtonAsksOnce();
    void synchroniseSendsThePcClock();
    void unitClockLabel_data();
    void unitClockLabel();
    void addressThatIsNoNumberIsReportedOnce();
    void everyTextShowsWhole();
    void pcClockIsADisplay();
};

// The window is built at startup: it is hidden, its 1000 ms timer already runs, polling is off and
// the calendar is disabled.
void SetDateTimeTest::startsHiddenWithTheClockRunning()
{
    ClockProgram program;
    TSetDateTimeForm& window = program.window();
    QVERIFY(!window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Настройка даты и времени"));
    QVERIFY(window.ClockTimer.isActive());
    QCOMPARE(window.ClockTimer.interval(), 1000);
    QVERIFY(!window.CheckBOTime->isChecked());
    QCOMPARE(window.CheckBOTime->text(), QStringLiteral("Текущие дата и время в БО"));
    QCOMPARE(window.lblPCTime->text(), QStringLiteral("Текущие дата и время (ПЭВМ)"));
    // Placeholder kept until a complete clock answer arrives; a short answer leaves it in place.
    QCOMPARE(window.lblBOTime->text(), QStringLiteral("________        __:__:__"));
    QVERIFY(!window.PCDate->isEnabled());
}

void SetDateTimeTest::tickKeepsThePcClockCurrent()
{
    ClockProgram program;
    TSetDateTimeForm& window = program.window();
    // Hidden, the window still follows the PC clock.
    QTRY_COMPARE_WITH_TIMEOUT(window.PCTime->time(), kPcNow.time(), 2500);
    QCOMPARE(window.PCDate->selectedDate(), kPcNow.date());
    // A leap day checks that the date is copied as given; calling ClockTimerTimer directly runs
    // one tick without waiting.
    const QDateTime later(QDate(2012, 2, 29), QTime(23, 59, 58));
    window.setClock([later] { return later; });
    window.ClockTimerTimer();
    QCOMPARE(window.PCTime->time(), later.time());
    QCOMPARE(window.PCDate->selectedDate(), later.date());
    // Ticks while the window is hidden send nothing.
    QCOMPARE(program.takeSent(), QByteArray());
}

void SetDateTimeTest::openingPollsEverySecond()
{
    ClockProgram program;
    program.open();
    TSetDateTimeForm& window = program.window();
    QVERIFY(window.isVisible());
    QVERIFY(window.CheckBOTime->isChecked());
    // The timer's own ticks, one request each.
    QSignalSpy ticks(&window.ClockTimer, &QTimer::timeout);
    // Checking the count after each real timeout proves one request per tick, not a burst; 1500 ms
    // leaves room over the 1000 ms interval.
    for (int tick = 1; tick <= 2; ++tick) {
        QVERIFY(ticks.wait(1500));
        QCOMPARE(program.sent().frames().size(), tick);
    }
    QCOMPARE(program.takeSent(), kClockRequest + kClockRequest);
    // Requests left unanswered bring up no message.
    QVERIFY(program.answers().shown().isEmpty());
}

void SetDateTimeTest::noClockRequestsWhileClosed_data()
{
    // The close way travels as an int so QFETCH can carry it, and is cast back to CloseWay in the
    // test.
    QTest::addColumn<int>("way");
    QTest::newRow("Закрыть") << int(CloseWay::kCloseButton);
    QTest::newRow("close box") << int(CloseWay::kCloseBox);
    QTest::newRow("Escape") << int(CloseWay::kEscape);
}

void SetDateTimeTest::noClockRequestsWhileClosed()
{
    QFETCH(int, way);
    ClockProgram program;
    program.open();
    TSetDateTimeForm& window = program.window();
    closeWindow(&window, window.BtnClose, CloseWay(way));
    QVERIFY(!window.isVisible());
    // Closing unchecks the polling box, but the timer keeps running so the PC fields stay current.
    QVERIFY(!window.CheckBOTime->isChecked());
    QVERIFY(window.ClockTimer.isActive());
    // Two direct ticks and one real timeout must all send nothing while the window is closed.
    window.ClockTimerTimer();
    window.ClockTimerTimer();
    QSignalSpy ticks(&window.ClockTimer, &QTimer::timeout);
    QVERIFY(ticks.wait(1500)); // a real tick too
    QCOMPARE(program.takeSent(), QByteArray());
    QCOMPARE(window.PCTime->time(), kPcNow.time());

    // Opened again, it polls again.
    program.open();
    // open() checks the box again, so a single tick sends exactly one request.
    window.ClockTimerTimer();
    QCOMPARE(program.takeSent(), kClockRequest);
}

void SetDateTimeTest::uncheckingStopsPolling()
{
    ClockProgram program;
    program.open();
    TSetDateTimeForm& window = program.window();
    QCheckBox* box = window.CheckBOTime;
    // Clicks half the box height in from the left edge, which lands on the check indicator itself.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    QVERIFY(!box->isChecked());
    window.ClockTimerTimer();
    QCOMPARE(program.takeSent(), QByteArray());
    // A second click checks the box again, and polling resumes on the next tick.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->height() / 2, box->height() / 2));
    window.ClockTimerTimer();
    QCOMPARE(program.takeSent(), kClockRequest);
}

void SetDateTimeTest::readButtonAsksOnce()
{
    ClockProgram program;
    // Shown without open(), so the box stays unchecked and the single frame can only come from the
    // button.
    program.window().show(); // without the polling box
    QTest::mouseClick(program.window().BtnReadBOTime, Qt::LeftButton);
    QCOMPARE(program.sent().frames(), QList<QByteArray>{kClockRequest});
    QVERIFY(program.answers().shown().isEmpty());
    QCOMPARE(program.window().BtnReadBOTime->text(), QStringLiteral("Прочитать настройки"));
}

void SetDateTimeTest::synchroniseSendsThePcClock()
{
    ClockProgram program;
    TSetDateTimeForm& window = program.window();
    window.show();
    // The field is edited before the click; afterwards it shows kPcNow again.
    window.PCTime->setTime(QTime(1, 2, 3));
    QTest::mouseClick(window.BtnSync, Qt::LeftButton);
    QCOMPARE(program.takeSent(), QByteArray(":014D05070903090B000086\r\n"));
    QCOMPARE(window.PCTime->time(), kPcNow.time());
    QVERIFY(program.answers().shown().isEmpty());

    // Set inside the answer callback, these record whether both forms were disabled while the
    // message was up.
    bool mainLocked = false;
    bool windowLocked = false;
    program.answers().answerWith([&](const ShownMessage&) {
        mainLocked = !program.mainForm().isEnabled();
        windowLocked = !window.isEnabled();
        return int(kAnswerOk);
    });
    // An empty kClockWrite answer from the unit is what brings the completion message.
    program.sendFromUnit(kUnit, FunctionCode::kClockWrite);
    QTRY_COMPARE(program.answers().texts(), QStringList{QStringLiteral("Синхронизация завершена")});
    QCOMPARE(program.answers().shown().last().kind, int(kMessageInformation));
    QCOMPARE(program.answers().shown().last().caption, QStringLiteral("Сообщение системы"));
    QVERIFY(mainLocked && windowLocked);
    // Once the message is answered, both forms are enabled again.
    QVERIFY(window.isEnabled() && program.mainForm().isEnabled());
}

void SetDateTimeTest::unitClockLabel_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("label");
    // Each row gives a kClockRead payload and the label text expected once it is handled.
    QTest::newRow("3 September 2011 09:07:05")
        << QByteArray::fromHex("05070903090B") << QStringLiteral("3 Сентября 2011  09:07:05");
    // An out-of-range month leaves the month name empty, but the other fields still show.
    QTest::newRow("month 13") << QByteArray::fromHex("050709030D0B") << QStringLiteral("3  2011  09:07:05");
    QTest::newRow("07:05:00") << QByteArray::fromHex("0005071E0B18")
                              << QStringLiteral("30 Ноября 2024  07:05:00");
    // A short answer keeps what the label shows.
    QTest::newRow("five bytes") << QByteArray::fromHex("0507090309")
                                << QStringLiteral("________        __:__:__");
}

void SetDateTimeTest::unitClockLabel()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, label);
    ClockProgram program;
    program.window().hide(); // answers reach the label whether the window is shown or not
    program.sendFromUnit(kUnit, FunctionCode::kClockRead, data);
    // A frame behind it shows when this one has been dealt with.
    program.sendFromUnit(kUnit, FunctionCode::kClockWrite);
    QTRY_VERIFY(!program.answers().shown().isEmpty());
    // Checked only after the later frame's message, so a label still at the placeholder is a real
    // result, not a race.
    QCOMPARE(program.window().lblBOTime->text(), label);
    QCOMPARE(program.answers().texts(), QStringList{QStringLiteral("Синхронизация завершена")});
}

void SetDateTimeTest::addressThatIsNoNumberIsReportedOnce()
{
    ClockProgram program(QStringLiteral("12a"));
    program.open();
    TSetDateTimeForm& window = program.window();
    // Two ticks give one message: after the first failure the box is unchecked, and an unchecked
    // box does not poll.
    window.ClockTimerTimer();
    window.ClockTimerTimer();
    QCOMPARE(program.answers().texts(), QStringList{QStringLiteral("'12a' is not a valid integer value")});
    // The platform's error box is used, not the information kind the window shows on success.
    QCOMPARE(program.answers().shown().last().kind, int(kPlatformErrorBox));
    QVERIFY(!window.CheckBOTime->isChecked());
    QCOMPARE(program.takeSent(), QByteArray());
    // The PC clock still follows.
    QCOMPARE(window.PCTime->time(), kPcNow.time());
}

void SetDateTimeTest::everyTextShowsWhole()
{
    ClockProgram program;
    program.open();
    TSetDateTimeForm& window = program.window();
    // A two-digit year and a long month name give one of the widest texts the label can show.
    program.sendFromUnit(kUnit, FunctionCode::kClockRead, QByteArray::fromHex("3B3B171E0963"));
    QTRY_COMPARE(window.lblBOTime->text(), QStringLiteral("30 Сентября 2099  23:59:59"));
    // A widget at least as wide as its size hint shows its text unclipped; each failure names the
    // text.
    for (QLabel* label : {window.lblPCTime, window.lblBOTime})
        QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text()));
    for (QPushButton* button : window.findChildren<QPushButton*>())
        QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text()));
    QVERIFY(window.CheckBOTime->width() >= window.CheckBOTime->sizeHint().width());
    QVERIFY(window.PCTime->width() >= window.PCTime->sizeHint().width());
}

void SetDateTimeTest::pcClockIsADisplay()
{
    ClockProgram program;
    program.open();
    TSetDateTimeForm& window = program.window();
    // Waits until the window is on screen, so the clicks and the grab act on a painted widget.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE_WITH_TIMEOUT(window.PCTime->time(), kPcNow.time(), 2500);

    // The time field takes no focus and no typing: the timer would overwrite it, and it is never
    // sent.
    QTest::mouseClick(window.PCTime, Qt::LeftButton, {}, QPoint(10, window.PCTime->height() / 2));
    QVERIFY(!window.PCTime->hasFocus());
    QTest::keyClick(window.PCTime, Qt::Key_Up);
    QTest::keyClicks(window.PCTime, QStringLiteral("1234"));
    // Neither the click nor typing has changed the shown time.
    QCOMPARE(window.PCTime->time(), kPcNow.time());

    // September 2011: the weekends look like the other days of the disabled calendar, not red.
    const QImage calendar = window.PCDate->grab().toImage();
    // Counts strongly red pixels with little green or blue; weekend dates drawn red would raise
    // the count.
    int brightRed = 0;
    for (int y = 0; y < calendar.height(); ++y) {
        for (int x = 0; x < calendar.width(); ++x) {
            const QColor pixel = calendar.pixelColor(x, y);
            if (pixel.red() > 180 && pixel.green() < 90 && pixel.blue() < 90)
                ++brightRed;
        }
    }
    QCOMPARE(brightRed, 0);
}

// QTEST_MAIN creates a QApplication here, which the real windows need.
QTEST_MAIN(SetDateTimeTest)
#include "tst_setdatetime.moc"
