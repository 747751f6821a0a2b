// The exchange behind every configuration block, without a window or a line: each of the five
// blocks asked, converted, saved and sent; answered, filled, asked and saved or reloaded; its
// signature compared. The frames are taken from the link the moment they are sent.
#include "link/FrameCodec.h"
#include "link/LineLink.h"
#include "link/ProtocolTable.h"
#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorConstBlock.h"
#include "support/FrameRecorder.h"
#include "support/ScriptedAnswers.h"
#include "support/ScriptedPresenter.h"
#include "unitconfig/BlockCells.h"
#include "unitconfig/BlockExchangeSetups.h"
#include "unitconfig/RelayBlock.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QTest>

namespace {
// Unit address returned by the link's address source and expected in every encoded frame.
constexpr quint8 kUnit = 225;
// Passed to every writeData function and carried as the read data of blocks 53 and 56.
constexpr quint8 kSensor = 7;
// Carried as the signature request data of blocks 53 and 56.
constexpr quint8 kChannel = 3;

// Cells as a grid holds them; an edit still open reaches its cell only when committed.
class CellsOnScreen : public BlockCells
{
public:
    // Returns committed values only; an open edit stays invisible until commitEdits.
    QStringList values() const override { return m_values; }
    void setValues(const QStringList& texts) override { m_values = texts; }
    void commitEdits() override
    {
        if (m_openEdit) {
            // Writes the open text into its cell and then clears the edit. The cell index must lie
            // inside m_values.
            m_values[m_openEdit->first] = m_openEdit->second;
            m_openEdit.reset();
        }
    }

    // Replaces any earlier open edit; only one can be open at a time.
    void typeWithoutCommitting(int cell, const QString& text) { m_openEdit = {cell, text}; }

private:
    QStringList m_values;
    std::optional<std::pair<int, QString>> m_openEdit;
};

// One block as its window binds it: the codec, the texts and the data its requests carry.
struct BlockCase
{
    // Points at the object returned by the block's accessor function; it is not owned here.
    const BlockCodec* codec = nullptr;
    GridBlockExchange::Setup (*setup)() = nullptr;
    // Builds a write request's data from the encoded block; blockAlone is used for blocks that
    // send the bytes as they are.
    QByteArray (*writeData)(quint8 sensorAddress, const QByteArray& block) = nullptr;
    // Data of the read request. When empty, bind sets no readData hook, and the expected request
    // carries no data.
    std::optional<QByteArray> readData;
    // Likewise for the signature request.
    std::optional<QByteArray> signatureData;
};

QByteArray blockAlone(quint8, const QByteArray& block)
{
    return block;
}

QByteArray byte(quint8 value)
{
    return QByteArray(1, char(value));
}

// A read answer's data: distinct bytes, so that every cell is seen to come from its place.
QByteArray answerData(int length)
{
    QByteArray data;
    for (int k = 0; k < length; ++k)
        data += char((k * 37 + 11) & 0x7F);
    return data;
}
} // namespace

// Lets BlockCase be the type of a QTest data column.
Q_DECLARE_METATYPE(BlockCase)

class GridBlockExchangeTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every row and gives it a fresh link, recorder, presenter, cells and hook
    // counters.
    void init();
    void cleanup();

    // The rows shared by most tests come from blocks().
    void writeAsksSavesThenSends_data() { blocks(); }
    void writeAsksSavesThenSends();
    void writeDeclinedDoesNothing_data() { blocks(); }
    void writeDeclinedDoesNothing();
    void cellThatDoesNotConvertStopsTheWrite_data() { blocks(); }
    void cellThatDoesNotConvertStopsTheWrite();
    void failedSaveSendsNothing_data() { blocks(); }
    void failedSaveSendsNothing();
    void readAsksThenSends_data() { blocks(); }
    void readAsksThenSends();
    void readAnswerFillsAndAsks_data();
    void readAnswerFillsAndAsks();
    void shortReadAnswerIsIgnored_data() { blocks(); }
    void shortReadAnswerIsIgnored();
    void writtenAnswerTells_data() { blocks(); }
    void writtenAnswerTells();
    void signatureComparesWithWhatWasSent_data() { blocks(); }
    void signatureComparesWithWhatWasSent();

private:
    static void blocks();
    void bind(const BlockCase& block);
    // Valid cells of the block: what a read answer of zeros shows.
    QStringList validCells(const BlockCase& block) const;
    QByteArray expectedWriteData(const BlockCase& block, const QStringList& cells) const;

    // Created anew in init; the recorder and the exchange hold it by reference, so it is destroyed
    // last.
    std::unique_ptr<LineLink> m_link;
    std::unique_ptr<FrameRecorder> m_sent;
    ScriptedPresenter m_presenter;
    CellsOnScreen m_cells;
    QObject m_mainWindow;
    QObject m_window;
    QList<QStringList> m_saved;
    bool m_saveFails = false;
    // Number of frames already sent when save ran; -1 means save was never called.
    int m_framesWhenSaved = -1;
    int m_reloads = 0;
    // Every value handed to the answering hook, in order.
    QList<bool> m_answering;
    GridBlockExchange::Setup m_setup;
    std::unique_ptr<GridBlockExchange> m_exchange;
};

void GridBlockExchangeTest::blocks()
{
    QTest::addColumn<BlockCase>("block");
    // Blocks 53 and 56 send the sensor byte with a read and the channel byte with a signature
    // request. Blocks 62, 65 and 68 send no data with these requests, and write the block's bytes
    // alone.
    QTest::newRow("53 channel set-points") << BlockCase{&channelConstBlock(), channelConstExchangeSetup,
                                                        channelConstWriteData, byte(kSensor), byte(kChannel)};
    QTest::newRow("56 sensor constants") << BlockCase{&sensorConstBlock(), sensorConstExchangeSetup,
                                                      sensorConstWriteData, byte(kSensor), byte(kChannel)};
    QTest::newRow("62 connection table") << BlockCase{&connectionTableBlock(), connectionTableExchangeSetup,
                                                      blockAlone, std::nullopt, std::nullopt};
    QTest::newRow("65 unit constants") << BlockCase{&unitConstantsBlock(), unitConstantsExchangeSetup,
                                                    blockAlone, std::nullopt, std::nullopt};
    QTest::newRow("68 relays") << BlockCase{&relayBlock(), relayExchangeSetup, blockAlone, std::nullopt,
                                            std::nullopt};
}

void GridBlockExchangeTest::init()
{
    // Sets one fixed default locale for every row, so the cell texts the codecs make and read do
    // not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    m_link = std::make_unique<LineLink>();
    m_link->setAddressSource([] { return QString::number(kUnit); });
    m_sent = std::make_unique<FrameRecorder>(*m_link);
    // Assigning fresh objects drops any answers and cells left over from the previous row.
    m_presenter = ScriptedPresenter();
    m_cells = CellsOnScreen();
    m_saved.clear();
    m_saveFails = false;
    m_framesWhenSaved = -1;
    m_reloads = 0;
    m_answering.clear();
}

void GridBlockExchangeTest::cleanup()
{
    // Tears down in reverse order of dependence: the exchange and the recorder both refer to the
    // link.
    m_exchange.reset();
    m_sent.reset();
    m_link.reset();
}

void GridBlockExchangeTest::bind(const BlockCase& block)
{
    m_setup = block.setup();
    // The owners are replaced with local objects, so the tests can compare the presenter's
    // recorded owners by address.
    m_setup.mainWindow = &m_mainWindow;
    m_setup.owner = &m_window;
    GridBlockExchange::Hooks hooks;
    hooks.cells = [this] { return &m_cells; };
    hooks.save = [this](const QStringList& cells) {
        // The frame count is taken before the cells are stored, so a test can see whether any
        // frame went out before the save.
        m_framesWhenSaved = int(m_sent->frames().size());
        m_saved << cells;
        return !m_saveFails;
    };
    hooks.reload = [this] { ++m_reloads; };
    const auto writeData = block.writeData;
    // Captures the plain function pointer by value and always supplies kSensor as the sensor
    // address.
    hooks.writeData = [writeData](const QByteArray& bytes) { return writeData(kSensor, bytes); };
    // The read and signature data hooks are set only when the block carries such data.
    if (block.readData) {
        const QByteArray data = *block.readData;
        hooks.readData = [data] { return std::optional<QByteArray>(data); };
    }
    if (block.signatureData) {
        const QByteArray data = *block.signatureData;
        hooks.signatureData = [data] { return data; };
    }
    hooks.answering = [this](bool answering) { m_answering << answering; };
    m_exchange = std::make_unique<GridBlockExchange>(*m_link, m_presenter, *block.codec, m_setup, hooks);
    // The cells start from a decoded all-zero answer, so encoding them succeeds unless a test
    // changes them.
    m_cells.setValues(validCells(block));
}

QStringList GridBlockExchangeTest::validCells(const BlockCase& block) const
{
    const int length = block.codec->answerDataSize();
    // Decodes an answer of zeros that has the codec's full answer length.
    return block.codec->decode(ResponseFrame(kUnit, m_setup.codes.read, QByteArray(length, '\0')));
}

QByteArray GridBlockExchangeTest::expectedWriteData(const BlockCase& block, const QStringList& cells) const
{
    const BlockBytes bytes = block.codec->encode(cells);
    // QVERIFY2 returns from the function it sits in, and this function must return a value, so the
    // check sits in a void lambda that is called at once. On failure the bytes are still returned.
    [&] { QVERIFY2(bytes.converted(), qPrintable(bytes.conversionError)); }();
    return block.writeData(kSensor, bytes.bytes);
}

void GridBlockExchangeTest::writeAsksSavesThenSends()
{
    QFETCH(BlockCase, block);
    bind(block);
    // A value still being typed is what is saved and sent.
    QStringList onScreen = m_cells.values();
    // Decodes an all-0x80 answer to get a second set of valid values.
    const QStringList other = block.codec->decode(
        ResponseFrame(kUnit, m_setup.codes.read, QByteArray(block.codec->answerDataSize(), char(0x80))));
    int typed = 0;
    while (typed < onScreen.size() && other.at(typed) == onScreen.at(typed))
        ++typed;
    QVERIFY(typed < onScreen.size());
    onScreen[typed] = other.at(typed);
    // The new value is left as an open edit, so the committed cells still differ; a save of
    // onScreen proves the write commits edits first.
    m_cells.typeWithoutCommitting(typed, onScreen.at(typed));
    m_presenter.answerNext(kAnswerYes);

    m_exchange->write();

    QCOMPARE(m_presenter.dialogue(), QStringList{questionEntry(m_setup.texts.writeQuestion)});
    // The question belongs to the main window, with the block's own window as its second owner.
    QCOMPARE(m_presenter.shown().at(0).owner, &m_mainWindow);
    QCOMPARE(m_presenter.shown().at(0).second, &m_window);
    QCOMPARE(m_saved, QList<QStringList>{onScreen});
    // Zero frames at save time: the save ran before anything was sent.
    QCOMPARE(m_framesWhenSaved, 0);
    const QByteArray data = expectedWriteData(block, onScreen);
    // The request data must have the length the protocol table gives for the write code.
    QCOMPARE(data.size(), requestDataLength(m_setup.codes.write));
    QCOMPARE(m_sent->frames(), QList<QByteArray>{encodeFrame(kUnit, m_setup.codes.write, data)});
}

void GridBlockExchangeTest::writeDeclinedDoesNothing()
{
    QFETCH(BlockCase, block);
    bind(block);
    m_presenter.answerNext(kAnswerNo);

    m_exchange->write();

    QCOMPARE(m_presenter.dialogue(), QStringList{questionEntry(m_setup.texts.writeQuestion)});
    QVERIFY(m_saved.isEmpty());
    QVERIFY(m_sent->frames().isEmpty());
}

void GridBlockExchangeTest::cellThatDoesNotConvertStopsTheWrite()
{
    QFETCH(BlockCase, block);
    bind(block);
    QStringList cells = m_cells.values();
    cells[0] = QStringLiteral("12a");
    m_cells.setValues(cells);
    const BlockBytes refused = block.codec->encode(cells);
    QVERIFY(!refused.converted());

    m_presenter.answerNext(kAnswerYes);
    m_exchange->write();
    // The signature is not taken from cells that do not convert either.
    m_exchange->checkSignature();

    // The expected report's shape depends on its kind: a platform error box has no caption, and
    // any other kind is captioned kCaptionMessage.
    const QString report = refused.errorKind == kPlatformErrorBox
                               ? dialogueEntry(kPlatformErrorBox, QString(), refused.conversionError)
                               : dialogueEntry(refused.errorKind, kCaptionMessage, refused.conversionError);
    // The same report comes twice, once from write and once from checkSignature, and neither sends
    // a frame.
    QCOMPARE(m_presenter.dialogue(),
             (QStringList{questionEntry(m_setup.texts.writeQuestion), report, report}));
    QVERIFY(m_saved.isEmpty());
    QVERIFY(m_sent->frames().isEmpty());
}

void GridBlockExchangeTest::failedSaveSendsNothing()
{
    QFETCH(BlockCase, block);
    bind(block);
    m_saveFails = true;
    m_presenter.answerNext(kAnswerYes);

    m_exchange->write();

    QStringList expected{questionEntry(m_setup.texts.writeQuestion)};
    // Some blocks have no saveFailed text; then the question is the only message expected.
    if (!m_setup.texts.saveFailed.isEmpty())
        expected << warningEntry(m_setup.texts.saveFailed);
    QCOMPARE(m_presenter.dialogue(), expected);
    // Save is called once, and its failure stops the send.
    QCOMPARE(m_saved.size(), 1);
    QVERIFY(m_sent->frames().isEmpty());
}

void GridBlockExchangeTest::readAsksThenSends()
{
    QFETCH(BlockCase, block);
    bind(block);
    // A block whose read question is empty reads without asking; the Нет queued below then goes
    // unused.
    const bool asks = !m_setup.texts.readQuestion.isEmpty();

    // "Нет" to the question sends nothing; a block without a question reads at once.
    m_presenter.answerNext(kAnswerNo);
    m_exchange->read();
    if (asks) {
        QCOMPARE(m_presenter.dialogue(), QStringList{questionEntry(m_setup.texts.readQuestion)});
        QVERIFY(m_sent->frames().isEmpty());
        m_presenter.answerNext(kAnswerYes);
        m_exchange->read();
    }

    const QByteArray data = block.readData.value_or(QByteArray());
    QCOMPARE(data.size(), requestDataLength(m_setup.codes.read));
    QCOMPARE(m_sent->frames(), QList<QByteArray>{encodeFrame(kUnit, m_setup.codes.read, data)});
    // Two questions shown when the block asks, none otherwise.
    QCOMPARE(m_presenter.shown().size(), asks ? 2 : 0);
}

void GridBlockExchangeTest::readAnswerFillsAndAsks_data()
{
    QTest::addColumn<BlockCase>("block");
    QTest::addColumn<int>("keep");
    QTest::addColumn<bool>("saved");
    // Each block gets a Да row that saves the filled cells and a Нет row that reloads instead.
    const auto rows = [](const char* name, const BlockCase& block) {
        QTest::addRow("%s, Да", name) << block << int(kAnswerYes) << true;
        QTest::addRow("%s, Нет", name) << block << int(kAnswerNo) << false;
    };
    // The aggregate leaves signatureData empty, and readData too for 62, 65 and 68.
    rows("53", {&channelConstBlock(), channelConstExchangeSetup, channelConstWriteData, byte(kSensor)});
    rows("56", {&sensorConstBlock(), sensorConstExchangeSetup, sensorConstWriteData, byte(kSensor)});
    rows("62", {&connectionTableBlock(), connectionTableExchangeSetup, blockAlone});
    rows("65", {&unitConstantsBlock(), unitConstantsExchangeSetup, blockAlone});
    rows("68", {&relayBlock(), relayExchangeSetup, blockAlone});
}

void GridBlockExchangeTest::readAnswerFillsAndAsks()
{
    QFETCH(BlockCase, block);
    QFETCH(int, keep);
    QFETCH(bool, saved);
    bind(block);
    const int length = block.codec->answerDataSize();
    // The codec's answer size must equal the protocol's minimum for the read code.
    QCOMPARE(length, minimumAnswerLength(m_setup.codes.read));
    const ResponseFrame answer(kUnit, m_setup.codes.read, answerData(length));
    const QStringList fromUnit = block.codec->decode(answer);
    // The answer must differ from the starting cells, or filling them would go unseen.
    QVERIFY(fromUnit != m_cells.values());
    // An edit left open must not put its old text back over the unit's values.
    m_cells.typeWithoutCommitting(0, QStringLiteral("999"));
    m_presenter.answerNext(keep);

    // onRead is called directly, as if the link had delivered the answer.
    m_exchange->onRead(answer);

    // The cells hold the unit's values after the read answer; the open "999" edit was not
    // committed over them.
    QCOMPARE(m_cells.values(), fromUnit);
    QCOMPARE(m_presenter.dialogue(),
             (QStringList{informationEntry(m_setup.texts.read), questionEntry(m_setup.texts.saveQuestion)}));
    QCOMPARE(m_saved, saved ? QList<QStringList>{fromUnit} : QList<QStringList>{});
    // Нет reloads once and saves nothing; Да saves once and does not reload.
    QCOMPARE(m_reloads, saved ? 0 : 1);
    // The hook reports true and then false around the handling of the answer.
    QCOMPARE(m_answering, (QList<bool>{true, false}));
    QVERIFY(m_sent->frames().isEmpty());
}

void GridBlockExchangeTest::shortReadAnswerIsIgnored()
{
    QFETCH(BlockCase, block);
    bind(block);
    const QStringList before = m_cells.values();
    // One byte short of the codec's answer size.
    const int length = block.codec->answerDataSize() - 1;

    m_exchange->onRead(ResponseFrame(kUnit, m_setup.codes.read, answerData(length)));

    // A short answer changes no cell, shows nothing, saves, reloads and reports nothing.
    QCOMPARE(m_cells.values(), before);
    QVERIFY(m_presenter.shown().isEmpty());
    QVERIFY(m_saved.isEmpty());
    QCOMPARE(m_reloads, 0);
    QVERIFY(m_answering.isEmpty());
}

void GridBlockExchangeTest::writtenAnswerTells()
{
    QFETCH(BlockCase, block);
    bind(block);

    m_exchange->onWritten(ResponseFrame(kUnit, m_setup.codes.write, QByteArray()));

    QCOMPARE(m_presenter.dialogue(), QStringList{informationEntry(m_setup.texts.written)});
    QCOMPARE(m_presenter.shown().at(0).owner, &m_mainWindow);
    // The second owner is the block's window only for setups with writtenLocksOwner; otherwise it
    // is null.
    QCOMPARE(m_presenter.shown().at(0).second, m_setup.writtenLocksOwner ? &m_window : nullptr);
}

void GridBlockExchangeTest::signatureComparesWithWhatWasSent()
{
    QFETCH(BlockCase, block);
    bind(block);
    const BlockBytes bytes = block.codec->encode(m_cells.values());
    QVERIFY(bytes.converted());
    // The expected signature is computed from the encoded current cells, the same bytes a write
    // would send.
    const quint16 signature = blockSignature(bytes.bytes);

    m_exchange->checkSignature();

    const QByteArray data = block.signatureData.value_or(QByteArray());
    QCOMPARE(data.size(), requestDataLength(m_setup.codes.signature));
    QCOMPARE(m_sent->frames(), QList<QByteArray>{encodeFrame(kUnit, m_setup.codes.signature, data)});
    QCOMPARE(m_exchange->keptSignature(), signature);
    // The request alone shows no message.
    QVERIFY(m_presenter.shown().isEmpty());

    const auto answer = [&](quint16 word) {
        // The word is sent high byte first: 0x1234 becomes 0x12, 0x34.
        return ResponseFrame(kUnit, m_setup.codes.signature,
                             byte(quint8(word >> 8)) + byte(quint8(word & 0xFF)));
    };
    // Cells changed after the request do not change the verdict.
    m_cells.typeWithoutCommitting(0, QStringLiteral("1"));
    // An equal word gives the match text; flipping bit 8 gives the mismatch text.
    m_exchange->onSignature(answer(signature));
    m_exchange->onSignature(answer(quint16(signature ^ 0x0100)));
    // Answers of one byte or none show nothing, so exactly two messages appear below.
    m_exchange->onSignature(ResponseFrame(kUnit, m_setup.codes.signature, byte(quint8(signature >> 8))));
    m_exchange->onSignature(ResponseFrame(kUnit, m_setup.codes.signature, QByteArray()));

    QCOMPARE(m_presenter.dialogue(),
             (QStringList{informationEntry(GridBlockExchange::signatureMatchText()),
                          informationEntry(GridBlockExchange::signatureMismatchText())}));
    // Both signature messages take the block's window as second owner only when
    // signatureLocksOwner is set.
    QObject* const second = m_setup.signatureLocksOwner ? &m_window : nullptr;
    QCOMPARE(m_presenter.shown().at(0).second, second);
    QCOMPARE(m_presenter.shown().at(1).second, second);
}

// Runs without a GUI application; the moc output is included because the test class is declared in
// this file.
QTEST_GUILESS_MAIN(GridBlockExchangeTest)
#include "tst_gridblockexchange.moc"
