// Every window, dialog, menu and message box draws with the design's face, and every text of every
// tool window shows whole at its start size, with the program's own start-up.
#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "dialogs/Messageform.h"
#include "dialogs/ProgramPresenter.h"
#include "dialogs/Rsmonitor.h"
#include "support/ProgramFixture.h"
#include "support/WholeTexts.h"
#include "unitconfig/Constbo.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {
// "MS Sans Serif" is a bitmap face: 8 point at 96 dpi draws with its strike of 13 px cells, as
// on Windows.
const QString kDesignFace = QStringLiteral("MS Sans Serif 13 px");

// The face and size a widget really draws with, as "family size px".
QString faceInUse(const QWidget* widget)
{
    const QFontInfo info(widget->font());
    return QStringLiteral("%1 %2 px").arg(info.family()).arg(info.pixelSize());
}

// Makes every page that holds `widget` the current one of its tab control.
void bringForward(QWidget* widget)
{
    for (QWidget* page = widget; page && page->parentWidget(); page = page->parentWidget()) {
        QWidget* stack = page->parentWidget();
        if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
            const int index = tabs->indexOf(page);
            if (index >= 0)
                tabs->setCurrentIndex(index);
        }
    }
}

// The clipped texts of a window on each page of each of its tab controls, nested ones included.
QStringList clippedOnEveryPage(QWidget* window)
{
    QStringList clipped = clippedTexts(window);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        for (int index = 0; index < tabs->count(); ++index) {
            bringForward(tabs->widget(index));
            QCoreApplication::processEvents();
            for (const QString& text : clippedTexts(window)) {
                const QString where = tabs->tabText(index) + QStringLiteral(": ") + text;
                if (!clipped.contains(where) && !clipped.contains(text))
                    clipped << where;
            }
        }
    }
    return clipped;
}

// Runs `check` on the modal or message window `find` returns once it is up, then closes it with
// `close`. Message windows wait in a loop of their own, so the check runs from a timer.
template <typename Find, typename Check, typename Close> void whileShown(Find find, Check check, Close close)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
        QWidget* window = find();
        if (!window || !window->isVisible())
            return;
        poll->stop();
        check(window);
        close(window);
        poll->deleteLater();
    });
    poll->start(10);
}
} // namespace

class WindowTextsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        prepareApplication();
    }
    void everyWindowDrawsWithTheDesignFace();
    void toolWindowTextsShowWhole();
    void lineMonitorWhileReceiving();
    void messageDialogTextsShowWhole_data();
    void messageDialogTextsShowWhole();
    void platformBoxDrawsWithTheDesignFace();
};

void WindowTextsTest::everyWindowDrawsWithTheDesignFace()
{
    ProgramFixture program;
    program.start();
    TMainForm& main = program.mainForm();
    QList<QPair<QWidget*, QString>> windows = program.toolWindowCaptions();
    windows.prepend({&main, QStringLiteral("main window")});
    windows.append({&main.unitConfiguration(), QStringLiteral("Конфигурация БО")});
    windows.append({TMessagesForm::instance(), QStringLiteral("message dialog")});
    for (QMenu* menu : main.findChildren<QMenu*>())
        windows.append({menu, menu->title()});
    QStringList wrong;
    for (const auto& [window, name] : windows) {
        if (faceInUse(window) != kDesignFace)
            wrong << name + QStringLiteral(": ") + faceInUse(window);
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral("; "))));
}

void WindowTextsTest::toolWindowTextsShowWhole()
{
    ProgramFixture program;
    program.startOnPty(QStringLiteral("255"));
    program.mainForm().show();
    QVERIFY(QTest::qWaitForWindowExposed(&program.mainForm()));
    QStringList clipped;
    QList<QPair<QWidget*, QString>> windows = program.toolWindowCaptions();
    // The table filled from a default store, as it is when the window opens.
    program.answers().answerWith([](const ShownMessage&) { return int(kAnswerYes); });
    program.windows().m_constBO->PrepareAndShow();
    program.windows().m_constBO->hide();
    program.mainForm().unitConfiguration().PrepareAndShow();
    program.mainForm().unitConfiguration().hide();
    windows.append({&program.mainForm().unitConfiguration(), QStringLiteral("Конфигурация БО")});
    for (const auto& [window, caption] : windows) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (const QString& text : clippedOnEveryPage(window))
            clipped << caption + QStringLiteral(": ") + text;
        window->hide();
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

void WindowTextsTest::lineMonitorWhileReceiving()
{
    // "Остановить прием" is the longest text of the two fixed 121 × 25 buttons.
    ProgramFixture program;
    program.start();
    TDataRSForm& monitor = *program.windows().m_dataRS;
    monitor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&monitor));
    monitor.RSDataRecivClick();
    QCOMPARE(monitor.RSDataReciv->text(), QStringLiteral("Остановить прием"));
    const QStringList clipped = clippedTexts(&monitor);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

void WindowTextsTest::messageDialogTextsShowWhole_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("kind");
    QTest::newRow("error") << "Порт занят" << int(kMessageError);
    QTest::newRow("question") << "СОМ порт не выбран. Выбрать?" << int(kMessageQuestion);
    QTest::newRow("long information")
        << "Таблица констант датчика записана в файл и в БО, сигнатуры совпадают" << int(kMessageInformation);
    QTest::newRow("warning") << "Невозможно записать файл" << int(kMessageWarning);
}

void WindowTextsTest::messageDialogTextsShowWhole()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    ProgramFixture program;
    program.start();
    program.answers().leaveNextForUser();
    QStringList clipped{QStringLiteral("the dialog did not show")};
    QString face;
    whileShown([] { return TMessagesForm::instance(); },
               [&](QWidget* dialog) {
                   clipped = clippedTexts(dialog);
                   face = faceInUse(static_cast<TMessagesForm*>(dialog)->MsgText);
               },
               [](QWidget* dialog) {
                   auto* form = static_cast<TMessagesForm*>(dialog);
                   (form->BtnOk->isVisible() ? form->BtnOk : form->BtnNo)->click();
               });
    programPresenter().showMessage(text, kCaptionMessage, kind, &program.mainForm());
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
    QCOMPARE(face, kDesignFace);
}

void WindowTextsTest::platformBoxDrawsWithTheDesignFace()
{
    // No stand-in answers here: the real box comes up.
    QString face;
    QStringList clipped{QStringLiteral("the box did not show")};
    whileShown([] { return QApplication::activeModalWidget(); },
               [&](QWidget* box) {
                   face = faceInUse(box);
                   clipped = clippedTexts(box);
               },
               [](QWidget* box) { static_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click(); });
    programPresenter().showErrorBox(QStringLiteral("'1,5' is not a valid integer value"));
    QCOMPARE(face, kDesignFace);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
}

QTEST_MAIN(WindowTextsTest)
#include "tst_windowtexts.moc"
