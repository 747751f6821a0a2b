/*
 * Checks the protocol table against the program itself. Each SenderCase pairs a function code with
 * the user action that sends it; a fresh program is started without a line, and a FrameRecorder
 * captures what that action sends. Other tests tie the table's request and answer lengths to the
 * senders, the block decoders and ResponseDispatcher, which gives each code a single owner and
 * drops answers shorter than the table's minimum.
 */
#include "app/Maindebugmega.h"
#include "dialogs/MessageKinds.h"
#include "link/Changeadrbo.h"
#include "link/FrameCodec.h"
#include "link/LineLink.h"
#include "link/ProtocolTable.h"
#include "link/ResponseDispatcher.h"
#include "monitor/MeasurementMonitor.h"
#include "monitor/MeasurementRecord.h"
#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorConstBlock.h"
#include "sensorconfig/Writereadsensorconst.h"
#include "support/FrameRecorder.h"
#include "support/ProgramFixture.h"
#include "unitconfig/ClockPayloads.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/Relaysettings.h"
#include "unitconfig/Setdatetime.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include <functional>

namespace {
// Every request the program can build, made the way the user makes it.
using Sender = std::function<void(ProgramFixture&)>;

void click(QPushButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// Each helper triggers the window's menu action first, so the window is opened through the same
// path the user takes before it is returned.
TSensorConstForm& sensorWindow(ProgramFixture& program)
{
    program.mainForm().MMConstSens->trigger();
    return *program.windows().m_sensorConst;
}

TConstBOForm& unitConstWindow(ProgramFixture& program)
{
    program.mainForm().MMConnstBO->trigger();
    return *program.windows().m_constBO;
}

TRelaySettingsForm& relayWindow(ProgramFixture& program)
{
    program.mainForm().MMRelaySettings->trigger();
    return *program.windows().m_relaySettings;
}

TSetDateTimeForm& clockWindow(ProgramFixture& program)
{
    program.mainForm().MMDateTime->trigger();
    return *program.windows().m_setDateTime;
}

// Row name, the code the action must send, and the action itself.
struct SenderCase
{
    const char* name;
    quint8 code;
    Sender send;
};

// Built once on first use; some codes appear twice, because start and stop share one code, as do
// active mode on and off.
const QList<SenderCase>& senderCases()
{
    namespace F = FunctionCode;
    static const QList<SenderCase> cases{
        {"start measurements", F::kStartStopMeasurements,
         [](ProgramFixture& p) { p.mainForm().MMStartMes->trigger(); }},
        {"stop measurements", F::kStartStopMeasurements,
         [](ProgramFixture& p) { p.mainForm().MMStopMes->trigger(); }},
        {"poll a sensor", F::kMeasurementRecord,
         [](ProgramFixture& p) {
             // Puts sensor address 7 into the first entry and calls the poll timer's slot
             // directly, so one poll goes out without waiting for the timer.
             p.mainForm().sensorAddresses().setEntry(0, 7);
             p.mainForm().monitor().QerryTimerTimer();
         }},
        {"active mode on", F::kActiveMode, [](ProgramFixture& p) { p.mainForm().MMActiveRegOn->trigger(); }},
        {"active mode off", F::kActiveMode,
         [](ProgramFixture& p) { p.mainForm().MMActiveRegOff->trigger(); }},
        {"unit identity", F::kUnitInfo, [](ProgramFixture& p) { p.mainForm().MMBOInfo->trigger(); }},
        {"change unit address", F::kChangeUnitAddress,
         [](ProgramFixture& p) {
             TChangeAdrBOForm& window = *p.windows().m_changeAdrBO;
             window.show();
             window.txtNewAdr->setText(QStringLiteral("226"));
             click(window.btnWriteBOAdr);
         }},
        {"write channel set-points", F::kChannelConstWrite,
         [](ProgramFixture& p) { click(sensorWindow(p).BtnWriteConstChannel[0]); }},
        {"read channel set-points", F::kChannelConstRead,
         [](ProgramFixture& p) { click(sensorWindow(p).BtnReadConstChannel[0]); }},
        {"channel set-points signature", F::kChannelConstSignature,
         [](ProgramFixture& p) { click(sensorWindow(p).BtnSignaturesConstChannel[0]); }},
        {"write sensor constants", F::kSensorConstWrite,
         [](ProgramFixture& p) { click(sensorWindow(p).WriteConstSensBtn[0]); }},
        {"read sensor constants", F::kSensorConstRead,
         [](ProgramFixture& p) { click(sensorWindow(p).ReadConstSensBtn[0]); }},
        {"sensor constants signature", F::kSensorConstSignature,
         [](ProgramFixture& p) { click(sensorWindow(p).SegnaturesConstSensBtn[0]); }},
        {"write connection table", F::kConnectionTableWrite,
         [](ProgramFixture& p) { click(unitConstWindow(p).BtnWriteConnectionTable); }},
        {"read connection table", F::kConnectionTableRead,
         [](ProgramFixture& p) { click(unitConstWindow(p).BtnReadConnectionTable); }},
        {"connection table signature", F::kConnectionTableSignature,
         [](ProgramFixture& p) { click(unitConstWindow(p).BtnConnectionTableSignature); }},
        {"write unit constants", F::kUnitConstWrite,
         [](ProgramFixture& p) { click(unitConstWindow(p).BtnWriteConstBO); }},
        {"read unit constants", F::kUnitConstRead,
         [](ProgramFixture& p) { click(unitConstWindow(p).BtnReadConstBO); }},
        {"unit constants signature", F::kUnitConstSignature,
         [](ProgramFixture& p) { click(unitConstWindow(p).BtnConstBOSignature); }},
        {"write relays", F::kRelayWrite, [](ProgramFixture& p) { click(relayWindow(p).BtnWrite); }},
        {"read relays", F::kRelayRead, [](ProgramFixture& p) { click(relayWindow(p).BtnRead); }},
        {"relays signature", F::kRelaySignature,
         [](ProgramFixture& p) { click(relayWindow(p).BtnSignature); }},
        {"set the unit's clock", F::kClockWrite, [](ProgramFixture& p) { click(clockWindow(p).BtnSync); }},
        {"read the unit's clock", F::kClockRead,
         [](ProgramFixture& p) { click(clockWindow(p).BtnReadBOTime); }},
    };
    return cases;
}
} // namespace

// Lets Sender be used as a QTest data column.
Q_DECLARE_METATYPE(Sender)

class ProtocolTableTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void everyRequestMatchesTheTable_data();
    void everyRequestMatchesTheTable();
    void everySentCodeHasASender();
    void answerMinimumsMatchTheDecoders();
    void shortAnswersNeverReachTheHandler();
    void aCodeHasOneOwner();
    void everyAnsweredCodeIsOwnedOnce();
};

void ProtocolTableTest::everyRequestMatchesTheTable_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Sender>("send");
    for (const SenderCase& c : senderCases())
        QTest::newRow(c.name) << int(c.code) << c.send;
}

// The one frame sent must carry the row's code, address 225, and exactly the table's request
// length.
void ProtocolTableTest::everyRequestMatchesTheTable()
{
    QFETCH(int, code);
    QFETCH(Sender, send);
    // No line is needed: the recorder takes the frames.
    ProgramFixture program;
    program.settings().setAdrBO(QStringLiteral("225"));
    program.start();
    FrameRecorder sent(program.mainForm().link());
    // "Да" to everything: a window opening on an empty folder first offers to create its files.
    for (int k = 0; k < 60; ++k)
        program.answers().answerNext(kAnswerYes);
    send(program);
    const QList<ResponseFrame> frames = sent.decoded();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(int(frames[0].code()), code);
    QCOMPARE(frames[0].address(), quint8(225));
    QCOMPARE(frames[0].dataCount(), requestDataLength(quint8(code)));
}

// Codes marked kNeverSent must have no sender, and every other code must have one, so the table
// and the sender list stay in step.
void ProtocolTableTest::everySentCodeHasASender()
{
    // A new code the PC sends needs its sender in the table above.
    QSet<int> covered;
    for (const SenderCase& c : senderCases())
        covered.insert(c.code);
    for (const ProtocolEntry& entry : FunctionCode::kProtocolTable) {
        if (entry.requestLength != kNeverSent)
            QVERIFY2(covered.contains(entry.code), entry.name);
        else
            QVERIFY2(!covered.contains(entry.code), entry.name);
    }
}

// Each block's minimum answer is its decoder's full data size; the clock has no block, so it is
// checked by behaviour at exactly the minimum and one byte below it.
void ProtocolTableTest::answerMinimumsMatchTheDecoders()
{
    namespace F = FunctionCode;
    QCOMPARE(minimumAnswerLength(F::kMeasurementRecord), kNoSignalRecordBytes);
    QCOMPARE(minimumAnswerLength(F::kChannelConstRead), channelConstBlock().answerDataSize());
    QCOMPARE(minimumAnswerLength(F::kSensorConstRead), sensorConstBlock().answerDataSize());
    QCOMPARE(minimumAnswerLength(F::kConnectionTableRead), connectionTableBlock().answerDataSize());
    QCOMPARE(minimumAnswerLength(F::kUnitConstRead), unitConstantsBlock().answerDataSize());
    QCOMPARE(minimumAnswerLength(F::kRelayRead), relayBlock().answerDataSize());
    // The clock answer: one byte short shows nothing, the minimum shows the time.
    const int clock = minimumAnswerLength(F::kClockRead);
    const QByteArray clockBytes = QByteArray::fromHex("050709030A0B");
    QVERIFY(!unitClockText(ResponseFrame(1, F::kClockRead, clockBytes.left(clock - 1))));
    QVERIFY(unitClockText(ResponseFrame(1, F::kClockRead, clockBytes.left(clock))));
}

// A fresh dispatcher per entry: one byte under the minimum is refused and never reaches the
// handler, and the minimum itself is delivered exactly once; entries with a minimum of 0 skip the
// short case.
void ProtocolTableTest::shortAnswersNeverReachTheHandler()
{
    for (const ProtocolEntry& entry : FunctionCode::kProtocolTable) {
        ResponseDispatcher dispatcher;
        QList<int> seen;
        QVERIFY(
            dispatcher.registerHandler(entry.code, [&](const ResponseFrame& f) { seen << f.dataCount(); }));
        const int minimum = entry.minimumAnswerLength;
        if (minimum > 0)
            QVERIFY(!dispatcher.dispatch(ResponseFrame(1, entry.code, QByteArray(minimum - 1, '\1'))));
        QVERIFY(dispatcher.dispatch(ResponseFrame(1, entry.code, QByteArray(minimum, '\1'))));
        QCOMPARE(seen, QList<int>{minimum});
    }
    // Codes outside the table take answers of any length.
    ResponseDispatcher dispatcher;
    QVERIFY(dispatcher.registerHandler(74, [](const ResponseFrame&) {}));
    QVERIFY(dispatcher.dispatch(ResponseFrame(1, 74, {})));
}

// A second registration for the same code is refused with a warning, and an empty handler is
// refused as well; the first owner keeps the code.
void ProtocolTableTest::aCodeHasOneOwner()
{
    ResponseDispatcher dispatcher;
    QStringList calls;
    QVERIFY(dispatcher.registerHandler(81, [&](const ResponseFrame&) { calls << "first"; }));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("function code 81 already has a handler"));
    QVERIFY(!dispatcher.registerHandler(81, [&](const ResponseFrame&) { calls << "second"; }));
    QVERIFY(!dispatcher.registerHandler(82, {})); // nothing to own it with
    dispatcher.dispatch(ResponseFrame(1, 81, {}));
    QCOMPARE(calls, QStringList{"first"});

    // An owner that goes away gives the code back for the next.
    dispatcher.releaseHandler(81);
    // With no owner, dispatch returns false.
    QVERIFY(!dispatcher.dispatch(ResponseFrame(1, 81, {})));
    QVERIFY(dispatcher.registerHandler(81, [&](const ResponseFrame&) { calls << "next"; }));
    dispatcher.dispatch(ResponseFrame(1, 81, {}));
    QCOMPARE(calls, (QStringList{"first", "next"}));
}

// Any duplicate registration while the program starts fails the test; afterwards each table code
// must refuse a new owner, which proves it is already owned.
void ProtocolTableTest::everyAnsweredCodeIsOwnedOnce()
{
    // The whole program registers every code of the table once: a second owner would warn.
    QTest::failOnWarning(QRegularExpression("already has a handler"));
    ProgramFixture program;
    program.start();
    ResponseDispatcher& dispatcher = program.mainForm().link().dispatcher();
    for (const ProtocolEntry& entry : FunctionCode::kProtocolTable) {
        // An expected message takes precedence over failOnWarning, so only this one warning per
        // code is allowed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("already has a handler"));
        QVERIFY2(!dispatcher.registerHandler(entry.code, [](const ResponseFrame&) {}), entry.name);
    }
}

QTEST_MAIN(ProtocolTableTest)
#include "tst_protocoltable.moc"
