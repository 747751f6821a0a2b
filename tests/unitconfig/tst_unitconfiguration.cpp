// A whole unit at a glance, without a window: the rows and file signatures a store gives, and the
// one-request-at-a-time exchange against simulated units played in the test's own process.
#include "link/FrameCodec.h"
#include "link/FunctionCodes.h"
#include "link/LineLink.h"
#include "link/Windows1251.h"
#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorConstBlock.h"
#include "sensorconfig/SensorConstantsFiles.h"
#include "sim/UnitState.h"
#include "support/DefaultStore.h"
#include "support/SmallDisk.h"
#include "support/TestFiles.h"
#include "support/UnitsOnLink.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/ConstantsTextFile.h"
#include "unitconfig/GridTextFile.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/UnitConfigurationPlan.h"
#include "unitconfig/UnitConfigurationSequence.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace F = FunctionCode;

namespace {
// The tests parse address lists and build rows with UnitConfigurationPlan::build from a store
// folder. They also run UnitConfigurationSequence in its compare, write and read modes against
// units simulated by UnitsOnLink on a LineLink. init() gives each test a fresh default store,
// link, simulated unit at kUnit and sequence, and cleanup() destroys them in reverse order.
// Handlers registered for every protocol code stand in for the windows, so m_ownerAnswers shows
// which answers were not taken by the sequence. run() starts a mode and counts it a success only
// when finished arrives, the sequence has stopped and the dispatcher's claim is released.
constexpr quint8 kUnit = 225;

// Turns each row's state into its shown text, so a whole list of states compares in one QCOMPARE.
QStringList states(const QList<UnitConfigurationRow>& rows)
{
    QStringList texts;
    for (const UnitConfigurationRow& row : rows)
        texts << blockStateText(row.state);
    return texts;
}

// Counts the requests with one function code, to see whether a code was retried, sent once or
// never sent.
int countOf(const QList<ResponseFrame>& requests, quint8 code)
{
    return int(std::count_if(requests.begin(), requests.end(),
                             [code](const ResponseFrame& r) { return r.code() == code; }));
}
} // namespace

class UnitConfigurationTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void addressList_data();
    void addressList();
    void rowsFollowTheStore();
    void fileSignaturesAreTheWindowsOwn();
    void fileStates_data();
    void fileStates();

    void unitThatMatchesItsFiles();
    void differingBlocksAreWrittenThenMatch();
    void unansweredCodesAreSentTwiceThenShownAsNoAnswer();
    void twoUnitsOnOneLine();
    void stopDuringAWrite();
    void blockWithABadFileIsNeverWritten();
    void readIntoAFolderAsTheWindowsWouldSave();
    void readIntoAFolderThatCannotBeWritten();
    void readIntoAFullFolder();

private:
    // Runs the sequence to its end.
    bool run(UnitConfigurationSequence::Mode mode, int timeoutMs = 5000);

    // Working store folder, written afresh with default files by every init().
    std::unique_ptr<QTemporaryDir> m_work;
    std::unique_ptr<LineLink> m_link;
    // Simulated units answering on m_link; every request they receive stays in requests() for the
    // checks.
    std::unique_ptr<UnitsOnLink> m_units;
    std::unique_ptr<UnitConfigurationSequence> m_sequence;
    QList<quint8> m_ownerAnswers;
};

void UnitConfigurationTest::init()
{
    // Russian is set as the default locale before any store is written, so every test runs under
    // the same locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_work = std::make_unique<QTemporaryDir>();
    writeDefaultStore(m_work->path());
    m_link = std::make_unique<LineLink>();
    // Built on the link before the sequence; cleanup releases them in reverse order.
    m_units = std::make_unique<UnitsOnLink>(*m_link, QList<quint8>{kUnit});
    m_sequence = std::make_unique<UnitConfigurationSequence>(*m_link);
    // The windows' handlers: with no sequence running their codes come to them.
    m_ownerAnswers.clear();
    // One handler per code in the protocol table; any answer the sequence does not take lands in
    // m_ownerAnswers.
    for (const ProtocolEntry& entry : F::kProtocolTable)
        m_link->dispatcher().registerHandler(entry.code,
                                             [this](const ResponseFrame& f) { m_ownerAnswers << f.code(); });
}

void UnitConfigurationTest::cleanup()
{
    // The sequence and the units were both built on *m_link, so they are released before the link,
    // and the store folder goes last.
    m_sequence.reset();
    m_units.reset();
    m_link.reset();
    m_work.reset();
}

bool UnitConfigurationTest::run(UnitConfigurationSequence::Mode mode, int timeoutMs)
{
    // The spy exists before start(), so a finished signal emitted at any point of the run is
    // caught.
    QSignalSpy finished(m_sequence.get(), &UnitConfigurationSequence::finished);
    if (!m_sequence->start(mode))
        return false;
    // A start() that refuses returns false at once. Otherwise success needs finished within the
    // timeout, the sequence not running and no claim left on the dispatcher.
    return finished.wait(timeoutMs) && !m_sequence->running() && !m_link->dispatcher().claimHeld();
}

void UnitConfigurationTest::addressList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("addresses");
    // An empty expected list marks text that must be rejected.
    const QList<int> bad;
    QTest::newRow("one") << "225" << QList<int>{225};
    QTest::newRow("list and range") << "1, 2, 5-7" << QList<int>{1, 2, 5, 6, 7};
    // Spaces are ignored, and an address given more than once appears once.
    QTest::newRow("spaces and repeats") << " 3 , 3-4 ,3" << QList<int>{3, 4};
    QTest::newRow("range with spaces") << "5 - 6" << QList<int>{5, 6};
    QTest::newRow("empty") << "" << bad;
    QTest::newRow("empty item") << "1,,2" << bad;
    QTest::newRow("letters") << "1, x" << bad;
    // 256 is one past the largest byte value.
    QTest::newRow("above a byte") << "256" << bad;
    QTest::newRow("negative") << "-1" << bad;
    QTest::newRow("backward range") << "7-5" << bad;
    QTest::newRow("open range") << "5-" << bad;
}

void UnitConfigurationTest::addressList()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, addresses);
    QString error;
    const std::optional<QList<int>> parsed = parseUnitAddressList(text, &error);
    // A rejected text must give no list and a non-empty error.
    if (addresses.isEmpty()) {
        QVERIFY(!parsed);
        QVERIFY(!error.isEmpty());
        return;
    }
    // An unexpected rejection prints its error text.
    QVERIFY2(parsed, qPrintable(error));
    QCOMPARE(*parsed, addresses);
}

void UnitConfigurationTest::rowsFollowTheStore()
{
    // A channel without a sensor has no rows; two units list the first unit's rows first.
    writeDefaultStore(m_work->path(), {12, 0, 3, 0, 0, 0, 0, 0});
    // Addresses in the order given, 5 before 1, and the rows follow that order rather than a
    // sorted one.
    const QList<UnitConfigurationRow> rows = UnitConfigurationPlan::build(m_work->path(), {5, 1});
    QStringList seen;
    for (const UnitConfigurationRow& row : rows)
        seen << QStringLiteral("%1|%2|%3").arg(row.unitAddress).arg(row.blockName, row.fileName);
    const QStringList unit = {
        "|Таблица подключений|ConnectionTable.txt",
        "|Константы БО|ConstBO.txt",
        "|Выходы РЕЛЕ|RelaySettings.tbl",
        "|Канал 1: уставки, датчик 12|ChannelConst_12.txt",
        "|Канал 1: константы датчика 12|SensorConst_12.txt",
        "|Канал 3: уставки, датчик 3|ChannelConst_3.txt",
        "|Канал 3: константы датчика 3|SensorConst_3.txt",
    };
    QStringList expected;
    for (const QString& address : {QStringLiteral("5"), QStringLiteral("1")})
        for (const QString& row : unit)
            expected << address + row;
    QCOMPARE(seen, expected);
}

void UnitConfigurationTest::fileSignaturesAreTheWindowsOwn()
{
    // The signatures the windows compute for their default grids.
    const QList<UnitConfigurationRow> rows = UnitConfigurationPlan::build(m_work->path(), {kUnit});
    // Three unit-wide rows, then two rows for each channel of the default store, set-points before
    // sensor constants.
    QCOMPARE(rows.size(), 3 + 16);
    // Signatures show as upper-case hex; the 0x0A0B check below shows that leading zeros are kept.
    QCOMPARE(signatureText(*rows.at(0).fileSignature), QStringLiteral("AFD7"));
    QCOMPARE(*rows.at(2).fileSignature, quint16(0xFEDF));
    QCOMPARE(*rows.at(3).fileSignature, quint16(0xDC01));
    QCOMPARE(*rows.at(4).fileSignature, quint16(0x3A6C));
    QCOMPARE(signatureText(0x0A0B), QStringLiteral("0A0B"));
    // The write carries the sensor address before the block, as the sensor window's does.
    QCOMPARE(rows.at(4).writeData.size(), 59);
    QCOMPARE(quint8(rows.at(4).writeData.at(0)), quint8(1));
}

void UnitConfigurationTest::fileStates_data()
{
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content"); // empty: the file is removed
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("tipHas");
    // Each row breaks one file and names the row it affects: 1 is the unit constants, 2 the
    // relays, 3 and 4 channel 1's set-points and sensor constants.
    QTest::newRow("missing unit constants")
        << kUnitConstantsFolder << kUnitConstantsFile << QByteArray() << 1 << "нет файла"
        << "";
    QTest::newRow("letters on line 2")
        << kUnitConstantsFolder << kUnitConstantsFile
        << QByteArray("256;\r\nabc;\r\n0;\r\n0;\r\n0;\r\n45;\r\n45;\r\n45;\r\n0;\r\n0;\r\n") << 1
        << "ошибка в файле"
        << "строке: 2";
    // The tooltip must mention 4,9, not the 3,9 this file gives.
    QTest::newRow("relay grid of another size")
        << kUnitConstantsFolder << kRelaySettingsFile << QByteArray("3,9\r\n") << 2 << "ошибка в файле"
        << "4,9";
    // The default grid is edited in Windows-1251, the file's own encoding, so that one cell reads
    // "Лог 7".
    QTest::newRow("relay that names no choice")
        << kUnitConstantsFolder << kRelaySettingsFile
        << gridFileContent(relayGridDefaults()).replace(toWindows1251("Лог 1"), toWindows1251("Лог 7")) << 2
        << "ошибка в файле"
        << "";
    QTest::newRow("sensor value not a number")
        << kSensorConstantsFolder << sensorConstFileName(1)
        << constantsFileContent(sensorConstBlock().defaultFileLines()).replace("104.2", "x") << 4
        << "ошибка в файле"
        << "строке: 2";
    QTest::newRow("missing set-points")
        << kSensorConstantsFolder << channelConstFileName(1) << QByteArray() << 3 << "нет файла"
        << "";
}

void UnitConfigurationTest::fileStates()
{
    QFETCH(QString, subfolder);
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(int, row);
    QFETCH(QString, state);
    QFETCH(QString, tipHas);
    const QString path = storeFile(m_work->path(), subfolder, file);
    // Empty content means the file is deleted, not written empty.
    if (content.isEmpty())
        QVERIFY(QFile::remove(path));
    else
        writeFileBytes(path, content);
    const QList<UnitConfigurationRow> rows = UnitConfigurationPlan::build(m_work->path(), {kUnit});
    QCOMPARE(blockStateText(rows.at(row).state), state);
    // Whatever the state, a file that cannot be used gives no signature.
    QVERIFY(!rows.at(row).fileSignature);
    QVERIFY2(rows.at(row).stateTip.contains(tipHas), qPrintable(rows.at(row).stateTip));
    if (state == QStringLiteral("ошибка в файле"))
        QVERIFY(!rows.at(row).stateTip.isEmpty());
}

void UnitConfigurationTest::unitThatMatchesItsFiles()
{
    m_sequence->setRows(UnitConfigurationPlan::build(m_work->path(), {kUnit}));
    // A measurement record arriving meanwhile still reaches its owner.
    m_units->onRequest = [this](const ResponseFrame& request) {
        if (request.code() == F::kRelaySignature)
            m_link->receive().appendReceived(m_units->unit().record(0).frameText());
    };
    QVERIFY(run(UnitConfigurationSequence::Mode::Compare));
    // All 19 rows match, since the simulated unit holds the same defaults as the store.
    QCOMPARE(states(m_sequence->rows()), QStringList(19, QStringLiteral("совпадает")));
    QCOMPARE(signatureText(*m_sequence->rows().at(0).unitSignature), QStringLiteral("AFD7"));
    QVERIFY(m_sequence->firmware().value(kUnit).contains(QStringLiteral("VT2-M00-SIM-BO0-V03")));
    // The identity first, then one signature request per row, nothing sent twice.
    const QList<ResponseFrame>& requests = m_units->requests();
    // One identity request, then one request per row, so row k is request k + 1.
    QCOMPARE(requests.size(), 1 + 19);
    QCOMPARE(requests.at(0).code(), F::kUnitInfo);
    // Request 4 is row 3, channel 1's set-points, with channel byte 0; request 19 is the last row,
    // the eighth channel's sensor constants, with byte 7.
    QCOMPARE(requests.at(4).code(), F::kChannelConstSignature);
    QCOMPARE(requests.at(4).payload(), QByteArray(1, '\0'));
    QCOMPARE(requests.at(19).code(), F::kSensorConstSignature);
    QCOMPARE(requests.at(19).payload(), QByteArray(1, '\x07'));
    // Only the injected record reached a window handler; no answer to the sequence leaked out.
    QCOMPARE(m_ownerAnswers, QList<quint8>{F::kMeasurementRecord});
}

void UnitConfigurationTest::differingBlocksAreWrittenThenMatch()
{
    // Changes word 1 of the unit constants and channel 2's set-points, so rows 1 and 5 differ from
    // the unit.
    writeFileBytes(storeFile(m_work->path(), kUnitConstantsFolder, kUnitConstantsFile),
                   constantsFileContent(unitConstantsBlock().fileLines(
                       {"256", "6000", "0", "0", "0", "45", "45", "45", "0", "0"})));
    writeFileBytes(storeFile(m_work->path(), kSensorConstantsFolder, channelConstFileName(2)),
                   constantsFileContent(channelConstBlock().fileLines({"7", "21", "31"})));
    m_sequence->setRows(UnitConfigurationPlan::build(m_work->path(), {kUnit}));
    QVERIFY(run(UnitConfigurationSequence::Mode::Compare));
    QStringList expected(19, QStringLiteral("совпадает"));
    expected[1] = expected[5] = QStringLiteral("отличается");
    QCOMPARE(states(m_sequence->rows()), expected);

    const int sentBefore = m_units->requests().size();
    // Only the rows found different are acted on, and afterwards every row matches.
    QVERIFY(run(UnitConfigurationSequence::Mode::WriteDiffering));
    QCOMPARE(states(m_sequence->rows()), QStringList(19, QStringLiteral("совпадает")));
    const QList<ResponseFrame> written = m_units->requests().mid(sentBefore);
    QStringList codes;
    for (const ResponseFrame& r : written)
        codes << QString::number(r.code());
    // Exactly four requests follow the compare run, and the first is row 1's write carrying its
    // writeData.
    QCOMPARE(codes, (QStringList{"65", "67", "53", "55"}));
    QCOMPARE(written.at(0).payload(), m_sequence->rows().at(1).writeData);
    // The simulated unit now holds the values taken from the edited files.
    QCOMPARE(sim::blockWord(m_units->unit().state().unitConstants(), 1), quint16(6000));
    QCOMPARE(sim::blockWord(m_units->unit().state().channelBlock(2), 0), quint16(7));
    // Every answer during both runs was taken by the sequence.
    QVERIFY(m_ownerAnswers.isEmpty());
}

void UnitConfigurationTest::unansweredCodesAreSentTwiceThenShownAsNoAnswer()
{
    // The unit stays silent for the connection table signature and for the identity request.
    m_units->unit().setUnanswered({F::kConnectionTableSignature, F::kUnitInfo});
    m_sequence->setRows(UnitConfigurationPlan::build(m_work->path(), {kUnit}));
    QElapsedTimer clock;
    clock.start();
    // The timeout is longer because each unanswered request waits before it is retried or given
    // up.
    QVERIFY(run(UnitConfigurationSequence::Mode::Compare, 10000));
    QStringList expected(19, QStringLiteral("совпадает"));
    expected[0] = QStringLiteral("нет ответа");
    QCOMPARE(states(m_sequence->rows()), expected);
    // With no answer there is no unit signature, and the firmware entry shows the same no-answer
    // text.
    QVERIFY(!m_sequence->rows().at(0).unitSignature);
    QCOMPARE(m_sequence->firmware().value(kUnit), QStringLiteral("нет ответа"));
    // Each unanswered code is sent exactly twice, and the remaining rows are still compared.
    QCOMPARE(countOf(m_units->requests(), F::kConnectionTableSignature), 2);
    QCOMPARE(countOf(m_units->requests(), F::kUnitInfo), 2);
    // Two requests, each waiting a second twice.
    QVERIFY(clock.elapsed() >= 4 * UnitConfigurationSequence::kAnswerTimeoutMs - 50);
}

void UnitConfigurationTest::twoUnitsOnOneLine()
{
    m_units.reset(); // gives the line back before the next one takes it
    m_units = std::make_unique<UnitsOnLink>(*m_link, QList<quint8>{1, 2});
    QByteArray relays = sim::defaultRelayCodes();
    // unit(1) is the second simulated unit: its relay row, 19 + 2, is the one expected to differ,
    // and the write goes to address 2.
    relays[3] = char(0x11);
    m_units->unit(1).state().setRelayCodes(relays);
    m_sequence->setRows(UnitConfigurationPlan::build(m_work->path(), {1, 2}));
    QVERIFY(run(UnitConfigurationSequence::Mode::Compare));
    QStringList expected(2 * 19, QStringLiteral("совпадает"));
    expected[19 + 2] = QStringLiteral("отличается");
    QCOMPARE(states(m_sequence->rows()), expected);
    // Each unit is asked its identity and then its blocks, the first unit wholly first.
    const QList<ResponseFrame>& requests = m_units->requests();
    // 20 requests per unit, the identity plus 19 signatures, with every request to address 1 sent
    // before any to address 2.
    QCOMPARE(requests.size(), 2 * 20);
    for (int k = 0; k < requests.size(); ++k)
        QCOMPARE(requests.at(k).address(), quint8(k < 20 ? 1 : 2));
    QCOMPARE(requests.at(20).code(), F::kUnitInfo);
    QCOMPARE(m_sequence->firmware().size(), 2);

    // The write restores the default relay codes on the second unit, and the last request goes to
    // address 2.
    QVERIFY(run(UnitConfigurationSequence::Mode::WriteDiffering));
    QCOMPARE(m_units->unit(1).state().relayCodes(), sim::defaultRelayCodes());
    QCOMPARE(blockStateText(m_sequence->rows().at(19 + 2).state), QStringLiteral("совпадает"));
    QCOMPARE(m_units->requests().last().address(), quint8(2));
}

void UnitConfigurationTest::stopDuringAWrite()
{
    // A changed relay code and zeroed unit constants make two differing rows, so WriteDiffering
    // has two writes, the unit constants first.
    QByteArray relays = sim::defaultRelayCodes();
    relays[0] = char(0x11);
    m_units->unit().state().setRelayCodes(relays);
    m_units->unit().state().setUnitConstants(QByteArray(20, '\0'));
    m_sequence->setRows(UnitConfigurationPlan::build(m_work->path(), {kUnit}));
    QVERIFY(run(UnitConfigurationSequence::Mode::Compare));

    // Stopped the moment the second write goes out, before the unit answers it.
    m_units->onRequest = [this](const ResponseFrame& request) {
        if (request.code() == F::kRelayWrite)
            m_sequence->stop();
    };
    QSignalSpy finished(m_sequence.get(), &UnitConfigurationSequence::finished);
    QVERIFY(m_sequence->start(UnitConfigurationSequence::Mode::WriteDiffering));
    QVERIFY(finished.wait(3000));
    // finished carries true after a stop, as it does in the failed reads below.
    QCOMPARE(finished.first().at(0).toBool(), true);
    QVERIFY(!m_link->dispatcher().claimHeld());
    const UnitConfigurationRow& unitConstants = m_sequence->rows().at(1);
    const UnitConfigurationRow& relayRow = m_sequence->rows().at(2);
    // The first write was completed and verified; the relay row keeps its difference and gets the
    // stop tip.
    QCOMPARE(blockStateText(unitConstants.state), QStringLiteral("совпадает"));
    QCOMPARE(blockStateText(relayRow.state), QStringLiteral("отличается"));
    QCOMPARE(relayRow.stateTip, UnitConfigurationSequence::writeStoppedTip());
    // The unit's late acknowledgement goes to the relay window, as it would with no sequence.
    QTRY_COMPARE(m_ownerAnswers, QList<quint8>{F::kRelayWrite});
    // Waiting past two answer timeouts shows that the stopped write is never sent again.
    QTest::qWait(2 * UnitConfigurationSequence::kAnswerTimeoutMs);
    QCOMPARE(countOf(m_units->requests(), F::kRelayWrite), 1);
}

void UnitConfigurationTest::blockWithABadFileIsNeverWritten()
{
    // Text in the second line makes the unit constants file unusable.
    writeFileBytes(storeFile(m_work->path(), kUnitConstantsFolder, kUnitConstantsFile), "256;\r\nfive;\r\n");
    m_units->unit().state().setUnitConstants(QByteArray(20, '\0'));
    m_sequence->setRows(UnitConfigurationPlan::build(m_work->path(), {kUnit}));
    QVERIFY(run(UnitConfigurationSequence::Mode::Compare));
    // The unit's signature is still shown beside the file that cannot be compared.
    QCOMPARE(blockStateText(m_sequence->rows().at(1).state), QStringLiteral("ошибка в файле"));
    QVERIFY(m_sequence->rows().at(1).unitSignature);
    // start() refuses to write, and no unit-constants write is ever sent.
    QVERIFY(!m_sequence->start(UnitConfigurationSequence::Mode::WriteDiffering));
    QCOMPARE(countOf(m_units->requests(), F::kUnitConstWrite), 0);
}

void UnitConfigurationTest::readIntoAFolderAsTheWindowsWouldSave()
{
    // Channel 3's set-points in the unit differ from the defaults, so the saved file must show the
    // unit's values rather than the store's.
    m_units->unit().state().setChannelBlock(3, QByteArray::fromHex("000700150020") + QByteArray(13, '\0'));
    m_sequence->setRows(UnitConfigurationPlan::build(m_work->path(), {kUnit}));
    QTemporaryDir target;
    m_sequence->setReadFolder(target.path());
    QVERIFY(run(UnitConfigurationSequence::Mode::ReadToFolder));
    QCOMPARE(states(m_sequence->rows()), QStringList(19, QStringLiteral("прочитан")));

    // The unit holds the defaults: the windows' default files, byte for byte.
    for (const QString& name : {kConnectionTableFile, kUnitConstantsFile, kRelaySettingsFile})
        QCOMPARE(fileBytes(storeFile(target.path(), kUnitConstantsFolder, name)),
                 fileBytes(storeFile(m_work->path(), kUnitConstantsFolder, name)));
    QCOMPARE(fileBytes(storeFile(target.path(), kSensorConstantsFolder, channelConstFileName(1))),
             fileBytes(storeFile(m_work->path(), kSensorConstantsFolder, channelConstFileName(1))));
    QCOMPARE(fileBytes(storeFile(target.path(), kSensorConstantsFolder, channelConstFileName(3))),
             QByteArray("7;\r\n21;\r\n32;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n0;\r\n"));
    // The sensor window saves the cells it shows for the unit's words.
    QTemporaryDir windowStore;
    // A second store like the sensor window's, whose callback always returns 0.
    SensorConstantsFiles windowFiles(windowStore.path(),
                                     [](const QString&, const QString&, int) { return 0; });
    // The sensor folder must exist before SaveSensorConstFile writes into it.
    QVERIFY(
        QDir().mkpath(QFileInfo(storeFile(windowStore.path(), kSensorConstantsFolder, "x")).absolutePath()));
    // The read answer for sensor block 5: a leading 5, the unit's block, then two zero bytes.
    const QByteArray answer =
        QByteArray(1, '\x05') + m_units->unit().state().sensorBlock(5) + QByteArray(2, '\0');
    QVERIFY(windowFiles.SaveSensorConstFile(
        5, sensorConstBlock().decode(ResponseFrame(kUnit, F::kSensorConstRead, answer))));
    QCOMPARE(fileBytes(storeFile(target.path(), kSensorConstantsFolder, sensorConstFileName(5))),
             fileBytes(storeFile(windowStore.path(), kSensorConstantsFolder, sensorConstFileName(5))));
    // The saved value uses a decimal comma, while the default file text has 104.2.
    QVERIFY(fileBytes(storeFile(target.path(), kSensorConstantsFolder, sensorConstFileName(5)))
                .contains("104,2;"));
    // The working store is left alone.
    QCOMPARE(fileBytes(storeFile(m_work->path(), kSensorConstantsFolder, channelConstFileName(3))),
             constantsFileContent(channelConstBlock().defaultFileLines()));
}

void UnitConfigurationTest::readIntoAFolderThatCannotBeWritten()
{
    QTemporaryDir target;
    // A file where the store's first folder should be.
    writeFileBytes(QDir(target.path()).filePath(kStoreRootFolder), "x");
    m_sequence->setRows(UnitConfigurationPlan::build(m_work->path(), {kUnit}));
    m_sequence->setReadFolder(target.path());
    QSignalSpy finished(m_sequence.get(), &UnitConfigurationSequence::finished);
    QVERIFY(m_sequence->start(UnitConfigurationSequence::Mode::ReadToFolder));
    QVERIFY(finished.wait(3000));
    QCOMPARE(finished.first().at(0).toBool(), true);
    // The read stops at the first file that cannot be written, after a single request for the
    // connection table.
    QVERIFY(finished.first().at(1).toString().contains(QStringLiteral("Не удается записать файл")));
    QCOMPARE(countOf(m_units->requests(), F::kConnectionTableRead), 1);
    QCOMPARE(m_units->requests().size(), 1);
    QVERIFY(!m_link->dispatcher().claimHeld());
}

// A disk that fills up: the file read earlier stays whole, the read stops and says why once.
void UnitConfigurationTest::readIntoAFullFolder()
{
    QTemporaryDir target;
    const QString earlier = storeFile(target.path(), kUnitConstantsFolder, kConnectionTableFile);
    writeFileBytes(earlier, "1;\r\n2;\r\n");
    // Puts a full disk over the folder that holds the earlier file; where that cannot be mounted
    // the test is skipped.
    const std::unique_ptr<SmallDisk> full = SmallDisk::fullOver(QFileInfo(earlier).absolutePath());
    if (!full->isMounted())
        QSKIP(qPrintable(full->whyNotMounted()));
    m_sequence->setRows(UnitConfigurationPlan::build(m_work->path(), {kUnit}));
    m_sequence->setReadFolder(target.path());
    QSignalSpy finished(m_sequence.get(), &UnitConfigurationSequence::finished);
    QVERIFY(m_sequence->start(UnitConfigurationSequence::Mode::ReadToFolder));
    QVERIFY(finished.wait(3000));
    // Exactly one finished signal, so the failure is reported once.
    QCOMPARE(finished.size(), 1);
    QVERIFY(finished.first().at(1).toString().contains(QStringLiteral("Не удается записать файл")));
    // The earlier file keeps its bytes, and no other file is left beside it.
    QCOMPARE(fileBytes(earlier), QByteArray("1;\r\n2;\r\n"));
    QCOMPARE(QDir(QFileInfo(earlier).absolutePath()).entryList(QDir::Files),
             QStringList{kConnectionTableFile});
    QCOMPARE(m_units->requests().size(), 1);
    QVERIFY(!m_link->dispatcher().claimHeld());
}

// QTEST_GUILESS_MAIN gives an event loop for timers and signals without any widgets.
QTEST_GUILESS_MAIN(UnitConfigurationTest)
#include "tst_unitconfiguration.moc"
