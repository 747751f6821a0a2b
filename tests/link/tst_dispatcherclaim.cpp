// An exchange that claims codes takes their answers from the owners while it holds them, and
// the configuration windows refuse to start an exchange of a claimed block; everything else, and
// everything after the claim ends, goes where it always goes.
#include "link/FunctionCodes.h"
#include "link/LineLink.h"
#include "link/ResponseDispatcher.h"
#include "support/FrameRecorder.h"
#include "support/ScriptedAnswers.h"
#include "support/ScriptedPresenter.h"
#include "unitconfig/BlockCells.h"
#include "unitconfig/BlockExchangeSetups.h"
#include "unitconfig/UnitConstantsBlocks.h"

#include <QTest>

namespace F = FunctionCode;

namespace {
ResponseFrame answerOf(quint8 code, int dataBytes = 2)
{
    return ResponseFrame(225, code, QByteArray(dataBytes, '\x01'));
}

class FixedCells : public BlockCells
{
public:
    QStringList values() const override { return m_values; }
    void setValues(const QStringList& texts) override { m_values = texts; }
    void commitEdits() override {}

    QStringList m_values = QStringList(10, QStringLiteral("0"));
};
} // namespace

class DispatcherClaimTest : public QObject
{
    Q_OBJECT
private slots:
    void claimedCodesGoToTheClaimant();
    void secondClaimIsRefused();
    void claimantMayReleaseWhileHandling();
    void shortAnswerReachesNobody();
    void windowRefusesWhileItsBlockIsClaimed_data();
    void windowRefusesWhileItsBlockIsClaimed();
};

void DispatcherClaimTest::claimedCodesGoToTheClaimant()
{
    ResponseDispatcher dispatcher;
    QList<quint8> owners;
    QList<quint8> claimant;
    for (quint8 code : {F::kMeasurementRecord, F::kUnitConstSignature, F::kRelaySignature})
        dispatcher.registerHandler(code, [&owners](const ResponseFrame& f) { owners << f.code(); });

    QVERIFY(dispatcher.claim({F::kUnitConstSignature, F::kRelaySignature},
                             [&claimant](const ResponseFrame& f) { claimant << f.code(); }));
    QVERIFY(dispatcher.claimHeld());
    for (quint8 code : {F::kUnitConstSignature, F::kMeasurementRecord, F::kRelaySignature})
        QVERIFY(dispatcher.dispatch(answerOf(code, 3)));
    QCOMPARE(claimant, (QList<quint8>{F::kUnitConstSignature, F::kRelaySignature}));
    // Measurement records keep flowing to their owner.
    QCOMPARE(owners, (QList<quint8>{F::kMeasurementRecord}));

    dispatcher.releaseClaim();
    QVERIFY(!dispatcher.isClaimed(F::kUnitConstSignature));
    QVERIFY(dispatcher.dispatch(answerOf(F::kUnitConstSignature)));
    QCOMPARE(owners.last(), F::kUnitConstSignature);
    QCOMPARE(claimant.size(), 2);
}

void DispatcherClaimTest::secondClaimIsRefused()
{
    ResponseDispatcher dispatcher;
    int first = 0;
    QVERIFY(dispatcher.claim({F::kRelaySignature}, [&first](const ResponseFrame&) { ++first; }));
    QVERIFY(!dispatcher.claim({F::kUnitConstSignature}, [](const ResponseFrame&) { QFAIL("second claim"); }));
    QVERIFY(!dispatcher.isClaimed(F::kUnitConstSignature));
    dispatcher.dispatch(answerOf(F::kRelaySignature));
    QCOMPARE(first, 1);
}

void DispatcherClaimTest::claimantMayReleaseWhileHandling()
{
    ResponseDispatcher dispatcher;
    int owner = 0;
    dispatcher.registerHandler(F::kRelaySignature, [&owner](const ResponseFrame&) { ++owner; });
    QString seen;
    dispatcher.claim({F::kRelaySignature}, [&dispatcher, &seen](const ResponseFrame& f) {
        dispatcher.releaseClaim();
        // Its own state is still there after the release.
        seen = QString::number(f.word(0), 16);
    });
    dispatcher.dispatch(answerOf(F::kRelaySignature));
    QCOMPARE(seen, QStringLiteral("101"));
    dispatcher.dispatch(answerOf(F::kRelaySignature));
    QCOMPARE(owner, 1);
}

void DispatcherClaimTest::shortAnswerReachesNobody()
{
    ResponseDispatcher dispatcher;
    int claimant = 0;
    dispatcher.claim({F::kUnitConstSignature}, [&claimant](const ResponseFrame&) { ++claimant; });
    QVERIFY(!dispatcher.dispatch(answerOf(F::kUnitConstSignature, 1)));
    QCOMPARE(claimant, 0);
}

void DispatcherClaimTest::windowRefusesWhileItsBlockIsClaimed_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<quint8>("claimedCode");
    QTest::newRow("write, its write claimed") << 0 << F::kUnitConstWrite;
    QTest::newRow("read, its signature claimed") << 1 << F::kUnitConstSignature;
    QTest::newRow("signature, its read claimed") << 2 << F::kUnitConstRead;
}

void DispatcherClaimTest::windowRefusesWhileItsBlockIsClaimed()
{
    QFETCH(int, button);
    QFETCH(quint8, claimedCode);
    LineLink link;
    link.setAddressSource([] { return QStringLiteral("225"); });
    FrameRecorder sent(link);
    ScriptedPresenter presenter;
    FixedCells cells;
    GridBlockExchange::Hooks hooks;
    hooks.cells = [&cells] { return &cells; };
    hooks.save = [](const QStringList&) { return true; };
    GridBlockExchange exchange(link, presenter, unitConstantsBlock(), unitConstantsExchangeSetup(), hooks);
    const auto press = [&] {
        presenter.answerNext(kAnswerYes);
        if (button == 0)
            exchange.write();
        else if (button == 1)
            exchange.read();
        else
            exchange.checkSignature();
    };

    link.dispatcher().claim({claimedCode}, [](const ResponseFrame&) {});
    press();
    QVERIFY(sent.frames().isEmpty());
    QCOMPARE(presenter.dialogue(), QStringList{warningEntry(GridBlockExchange::lineBusyText())});

    link.dispatcher().releaseClaim();
    presenter.clear();
    press();
    QCOMPARE(sent.frames().size(), 1);
    QVERIFY(!presenter.dialogue().contains(warningEntry(GridBlockExchange::lineBusyText())));
}

QTEST_GUILESS_MAIN(DispatcherClaimTest)
#include "tst_dispatcherclaim.moc"
