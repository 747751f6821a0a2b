/*
 * Runs the whole program against a pseudo-terminal, with ProgramFixture playing the unit's side of
 * the line. Each test starts a fresh program, drives windows or writes raw bytes from the unit's
 * end, then waits with QTRY for the event loop to process what arrived. It covers address changes
 * and their storage in settings, auto-detection of the unit address from incoming frames, the
 * throttled saving of that address, message texts for some answers, the line monitor's lists, and
 * robustness against random noise.
 */
#include "app/Maindebugmega.h"
#include "dialogs/LineMonitorModel.h"
#include "dialogs/Rsmonitor.h"
#include "link/Adrbo.h"
#include "link/Changeadrbo.h"
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "link/LiquidValueText.h"
#include "support/FrameRecorder.h"
#include "support/ProgramFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

// The real program on a pseudo-terminal; the test plays the unit.
class LinkExchangeTest : public QObject
{
    Q_OBJECT
private slots:
    // The Russian locale makes the expected message texts and decimal commas, such as "0,5", match
    // what the program shows.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void changeUnitAddress();
    void addressFromDialogIsCutToEightBits();
    void addressThatIsNoIntegerSendsNothing();
    void autoDetection_data();
    void autoDetection();
    void addressFlippingAtLineRate();
    void sensorNotFoundAndLiquidValue();
    void liquidValueText_data();
    void liquidValueText();
    void lineMonitorListsWhatArrives();
    void survivesRandomBytes();
};

void LinkExchangeTest::changeUnitAddress()
{
    ProgramFixture program;
    program.startOnPty(QStringLiteral("225"));
    TChangeAdrBOForm& window = *program.windows().m_changeAdrBO;
    window.show();
    window.txtNewAdr->setText(QStringLiteral("226"));
    QTest::mouseClick(window.btnWriteBOAdr, Qt::LeftButton);
    // The request goes to the current address 225 and carries the new address 226 as E2; the
    // window hides at once, but the current address changes only when the unit answers.
    QCOMPARE(program.unit().readFrames(1), QByteArray(":E152E2EB\r\n"));
    QVERIFY(!window.isVisible());
    QCOMPARE(program.mainForm().currentUnitAddress(), QStringLiteral("225"));

    // The unit answers from its new address: auto-detection makes it current first.
    program.sendFromUnit(226, FunctionCode::kChangeUnitAddress);
    // The answer comes from 226, so the address has to be adopted before the confirmation is
    // shown; all three places that hold the address must then read 226.
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Адрес БО изменен на 226")));
    QCOMPARE(program.mainForm().currentUnitAddress(), QStringLiteral("226"));
    QCOMPARE(program.settings().adrBO(), QStringLiteral("226"));
    QCOMPARE(program.windows().m_setAdrBO->AdrBOText->text(), QStringLiteral("226"));
}

// The typed text is stored unchanged, even when it is out of byte range, but frames carry only its
// low eight bits: 300 minus 256 is 44, which is 0x2C.
void LinkExchangeTest::addressFromDialogIsCutToEightBits()
{
    ProgramFixture program;
    program.startOnPty(QStringLiteral("225"));
    TSetAdrBOForm& dialog = *program.windows().m_setAdrBO;
    QCOMPARE(dialog.AdrBOText->text(), QStringLiteral("225"));
    dialog.show();
    dialog.AdrBOText->setText(QStringLiteral("300"));
    dialog.BtnOKClick();
    QCOMPARE(program.mainForm().currentUnitAddress(), QStringLiteral("300"));
    QCOMPARE(program.settings().adrBO(), QStringLiteral("300"));
    FrameRecorder sent(program.mainForm().link());
    program.mainForm().link().SendFrame(FunctionCode::kUnitInfo);
    QCOMPARE(sent.frames(), QList<QByteArray>{encodeFrame(0x2C, FunctionCode::kUnitInfo, {})});

    // "Отмена" keeps the typed text but changes nothing.
    dialog.show();
    dialog.AdrBOText->setText(QStringLiteral("17"));
    // Cancel leaves the current address alone, but the dialog keeps the typed "17" and shows it
    // again when reopened.
    dialog.BtnCancelClick();
    QCOMPARE(program.mainForm().currentUnitAddress(), QStringLiteral("300"));
    dialog.show();
    QCOMPARE(dialog.AdrBOText->text(), QStringLiteral("17"));
}

// An address text that is not an integer makes SendFrame return false and show a platform error
// box; the TX progress bar stays at 0.
void LinkExchangeTest::addressThatIsNoIntegerSendsNothing()
{
    ProgramFixture program;
    program.startOnPty(QStringLiteral("22a"));
    FrameRecorder sent(program.mainForm().link());
    QVERIFY(!program.mainForm().link().SendFrame(FunctionCode::kUnitInfo));
    QVERIFY(program.answers().wasShown(QStringLiteral("'22a' is not a valid integer value")));
    QCOMPARE(program.answers().shown().last().kind, int(kPlatformErrorBox));
    QCOMPARE(program.mainForm().TXBar->value(), 0);

    TChangeAdrBOForm& window = *program.windows().m_changeAdrBO;
    window.show();
    window.txtNewAdr->setText(QStringLiteral("5"));
    // Write fails for the same reason, so the window stays open and no frame reaches the recorder.
    window.btnWriteBOAdrClick();
    QVERIFY(window.isVisible());
    QCOMPARE(sent.frames(), QList<QByteArray>());
}

// Each row pairs the frame from the unit with whether auto-detection is ticked and the address
// expected afterwards; "225" means nothing was adopted.
void LinkExchangeTest::autoDetection_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("address");
    QTest::newRow("150 adopted") << encodeFrame(150, 74, {}) << true << QStringLiteral("150");
    QTest::newRow("50 ignored") << encodeFrame(50, 74, {}) << true << QStringLiteral("225");
    QByteArray damaged = encodeFrame(160, 74, QByteArray(1, 1));
    // Index 7 is the first LRC digit of ":A04A01xx"; it is swapped between '0' and '1', or set to
    // '0', so the digit always changes and the LRC no longer matches.
    damaged[7] = damaged[7] == '0' ? '1' : '0';
    QTest::newRow("damaged frame ignored") << damaged << true << QStringLiteral("225");
    QTest::newRow("unticked") << encodeFrame(150, 74, {}) << false << QStringLiteral("225");
}

void LinkExchangeTest::autoDetection()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, ticked);
    QFETCH(QString, address);
    ProgramFixture program;
    program.startOnPty(QStringLiteral("225"));
    TMainForm& main = program.mainForm();
    main.MMAutoDefineAdrBO->setChecked(ticked);
    // A marker frame after the one under test tells when both have been handled.
    bool marker = false;
    // Frames go through the line in order, so once the marker's handler runs, the frame before it
    // has been handled as well.
    const quint8 kMarkerCode = 74; // a code the program does not use
    main.link().dispatcher().registerHandler(kMarkerCode, [&](const ResponseFrame&) { marker = true; });
    program.unit().write(line + encodeFrame(1, kMarkerCode, {}));
    QTRY_VERIFY(marker);
    QCOMPARE(main.currentUnitAddress(), address);
    QCOMPARE(program.settings().adrBO(), address);
}

// Frames from units 100 and 101 alternating: every one is adopted, but the setting is written
// no more than once a second, holds the current address a second later, and at the end.
void LinkExchangeTest::addressFlippingAtLineRate()
{
    ProgramFixture program;
    program.startOnPty(QStringLiteral("225"));
    TMainForm& main = program.mainForm();
    int handled = 0;
    const quint8 kMarkerCode = 74; // a code the program does not use: every frame reaches the counter
    main.link().dispatcher().registerHandler(kMarkerCode, [&](const ResponseFrame&) { ++handled; });
    QByteArray burst;
    // k runs from 0 to 99 and alternates between addresses 100 and 101, ending on 101; the extra
    // frame makes 101 frames in all, and the last one comes from 100.
    for (int k = 0; k < 100; ++k)
        burst += encodeFrame(quint8(100 + k % 2), kMarkerCode, {});
    burst += encodeFrame(100, kMarkerCode, {});
    program.unit().write(burst);
    QTRY_COMPARE(handled, 101);
    QCOMPARE(main.currentUnitAddress(), QStringLiteral("100"));
    // The first change went out at once; the last waits for its second.
    QCOMPARE(program.settings().adrBO(), QStringLiteral("100"));
    program.unit().write(encodeFrame(101, kMarkerCode, {}));
    QTRY_COMPARE(handled, 102);
    // The change to 101 comes within a second of the last save, so the stored value lags and must
    // catch up within 1.5 s.
    QCOMPARE(program.settings().adrBO(), QStringLiteral("100"));
    QTRY_COMPARE_WITH_TIMEOUT(program.settings().adrBO(), QStringLiteral("101"), 1500);

    // A change just before the end is stored by the end.
    program.unit().write(encodeFrame(100, kMarkerCode, {}));
    QTRY_COMPARE(handled, 103);
    QCOMPARE(program.settings().adrBO(), QStringLiteral("101"));
    // Closing the main window writes the pending 100 straight away, without waiting for the timer.
    main.close();
    QCOMPARE(program.settings().adrBO(), QStringLiteral("100"));
}

void LinkExchangeTest::sensorNotFoundAndLiquidValue()
{
    ProgramFixture program;
    program.startOnPty();
    program.sendFromUnit(225, FunctionCode::kSensorNotFound, QByteArray(1, 3));
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Датчик не найден")));
    QCOMPARE(program.answers().shown().last().caption, QStringLiteral("Сообщение системы"));

    // 0x01F4 is 500 and is shown as 0,5; 0xFFFF is 65535, shown as 65,535 and rounded to 7E+001,
    // as the "ru 65.535 rounds" row below expects.
    program.sendFromUnit(225, FunctionCode::kLiquidValueFromArchive, QByteArray::fromHex("01F4"));
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Е жидкости из архива = 0,5")));
    QCOMPARE(program.answers().shown().last().caption, QStringLiteral("Архив"));
    QCOMPARE(program.answers().shown().last().kind, int(kPlatformMessageBox));

    program.sendFromUnit(225, FunctionCode::kLiquidValueFromArchive, QByteArray::fromHex("FFFF"));
    QTRY_VERIFY(program.answers().wasShown(QStringLiteral("Е жидкости из архива = 7E+001")));
}

// 10 and 70 come out with one significant digit and a three-digit exponent, while 0.5, 0.001 and 0
// come out plain; the locale sets the decimal separator and the case of the exponent letter.
void LinkExchangeTest::liquidValueText_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // The C locale is what a user without LANG gets.
    QTest::newRow("C 10") << QLocale::c() << 10.0 << QStringLiteral("1e+001");
    QTest::newRow("C 70") << QLocale::c() << 70.0 << QStringLiteral("7e+001");
    QTest::newRow("C 0.5") << QLocale::c() << 0.5 << QStringLiteral("0.5");
    QTest::newRow("ru 10") << russian << 10.0 << QStringLiteral("1E+001");
    QTest::newRow("ru 70") << russian << 70.0 << QStringLiteral("7E+001");
    QTest::newRow("ru 65.535 rounds") << russian << 65.535 << QStringLiteral("7E+001");
    QTest::newRow("ru 0.001") << russian << 0.001 << QStringLiteral("0,001");
    QTest::newRow("ru 0") << russian << 0.0 << QStringLiteral("0");
}

void LinkExchangeTest::liquidValueText()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatLiquidValue(value, locale), text);
}

// The frames list starts with one empty row, and raw bytes are listed only after receiving has
// been started from the monitor.
void LinkExchangeTest::lineMonitorListsWhatArrives()
{
    ProgramFixture program;
    program.startOnPty();
    TDataRSForm& monitor = *program.windows().m_dataRS;
    QCOMPARE(monitor.frames().rowCount(), 1); // it opens with one empty line

    program.sendFromUnit(225, FunctionCode::kUnitInfo);
    QTest::qWait(100);
    QCOMPARE(monitor.rawBytes().rowCount(), 0); // not receiving yet

    program.mainForm().MMRSMonitor->trigger();
    QVERIFY(monitor.isVisible());
    monitor.RSDataRecivClick();
    QCOMPARE(monitor.RSDataReciv->text(), QStringLiteral("Остановить прием"));
    QByteArray bad = encodeFrame(0x10, 74, {});
    // ":104A" has the LRC A6, since 0x10 plus 0x4A is 0x5A; index 5 is its first digit, and 'F'
    // breaks it.
    bad[5] = 'F';
    program.unit().write("~~" + bad + encodeFrame(0xE1, 82, {}));
    QTRY_COMPARE(monitor.frames().rowCount(), 3);
    // One raw row per byte: 2 tildes, the damaged frame's 11 bytes, and 9 bytes for ":E152xx\r\n";
    // the first row is "7E", the tilde.
    QCOMPARE(monitor.rawBytes().rowCount(), int(2 + bad.size() + 9));
    QCOMPARE(monitor.rawBytes().data(monitor.rawBytes().index(0), Qt::DisplayRole).toString(),
             QStringLiteral("7E"));
    // The damaged frame is still listed, at row 1 after the empty starting row, without its CR LF.
    QCOMPARE(monitor.frames().frameAt(1), bad.chopped(2));
    // The latest frame's heading shows at the lists' pace.
    QTRY_COMPARE(monitor.AdrBO->text(), QStringLiteral("225"));
    QTRY_COMPARE(monitor.MsgNum->text(), QStringLiteral("82"));
    QCOMPARE(program.mainForm().CRCFailedInicator->value(), 10);

    // Closing the monitor stops receiving on the link and resets the button text; Clear empties
    // the lists and the heading.
    monitor.close();
    QCOMPARE(monitor.RSDataReciv->text(), QStringLiteral("Начать прием"));
    QVERIFY(!program.mainForm().link().monitorReceiving());
    monitor.ClearButtonClick();
    QCOMPARE(monitor.frames().rowCount(), 0);
    QCOMPARE(monitor.AdrBO->text(), QString());
}

// 300 rounds of 1 to 199 bytes each; a quarter of the bytes are arbitrary and the rest come from
// the alphabet, and every tenth round adds an intact code-74 frame, 30 in all.
void LinkExchangeTest::survivesRandomBytes()
{
    // Noise with colons, CR LF and the odd intact frame, in random pieces, with the monitor on.
    ProgramFixture program;
    program.startOnPty();
    program.windows().m_dataRS->RSDataRecivClick();
    int handled = 0;
    program.mainForm().link().dispatcher().registerHandler(74, [&](const ResponseFrame&) { ++handled; });
    QRandomGenerator random(7);
    // sizeof minus 1 leaves out the terminating NUL, while the NUL written inside the alphabet
    // stays as a choice.
    const char alphabet[] = ":0123456789ABCDEF\r\n\0xz";
    int sentIntact = 0;
    for (int round = 0; round < 300; ++round) {
        QByteArray noise(int(random.bounded(1, 200)), '\0');
        for (char& c : noise)
            c = random.bounded(4) == 0 ? char(random.bounded(256))
                                       : alphabet[random.bounded(int(sizeof alphabet - 1))];
        program.unit().write(noise);
        if (round % 10 == 0) {
            program.unit().write("\r\n" + encodeFrame(1, 74, QByteArray(3, char(round))));
            ++sentIntact;
        }
        QTest::qWait(1);
    }
    QTest::qWait(200);
    // The port must still be open after the noise: bad input must not close the line.
    QVERIFY(program.mainForm().link().port().isOpen());
    // Each intact frame follows a CR LF and starts with its own colon, so no noise can spoil it.
    QVERIFY(handled >= sentIntact);
}

QTEST_MAIN(LinkExchangeTest)
#include "tst_linkexchange.moc"
