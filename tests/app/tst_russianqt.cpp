// Qt's own dialogs, standard buttons and context menus speak Russian, like the rest of the program.
#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "monitor/MeasurementViews.h"
#include "monitor/TrendPage.h"
#include "support/ProgramFixture.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {
// The texts of the visible buttons below `root`, without their mnemonics, left to right.
QStringList buttonTexts(QWidget* root)
{
    // Buttons are gathered from every QDialogButtonBox below root, and only visible push buttons
    // are kept, so a box's hidden buttons do not show up in the result.
    QList<QPushButton*> buttons;
    for (QDialogButtonBox* box : root->findChildren<QDialogButtonBox*>()) {
        for (QAbstractButton* button : box->buttons()) {
            if (auto* push = qobject_cast<QPushButton*>(button); push && push->isVisible())
                buttons << push;
        }
    }
    // Sorting by x gives the on-screen order whatever order the boxes and buttons come back in; x
    // is relative to each button's parent, so the order is only meaningful for buttons in one box.
    std::sort(buttons.begin(), buttons.end(),
              [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
    QStringList texts;
    for (const QPushButton* button : buttons)
        texts << button->text().remove(QLatin1Char('&'));
    return texts;
}
} // namespace

class RussianQtTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every other slot, so all widgets below are built after the application is
    // set up as at program start.
    void initTestCase()
    {
        // Qt's Russian texts come from Debian's qt6-translations-l10n, which the scripts install.
        prepareApplication();
    }
    void saveAsDialogButtons();
    void textFieldContextMenu();
    void standardButtons_data();
    void standardButtons();
};

void RussianQtTest::saveAsDialogButtons()
{
    // The main window is shown and exposed before the click so that the trend page and its save-as
    // button are really on screen.
    ProgramFixture program;
    program.start();
    TMainForm& main = program.mainForm();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    TrendPage* page = main.views().trendPage();
    // The trend page is made the current tab so that its button is on the visible page.
    main.views().pageControl()->setCurrentWidget(page);
    QTest::mouseClick(page->saveAsButton(), Qt::LeftButton);
    // The dialog is only fetched after the click; QVERIFY fails the test at once if the page has
    // none.
    QFileDialog* dialog = page->saveDialog();
    QVERIFY(dialog);
    // Polled, because the dialog can come up later, through the event loop.
    QTRY_VERIFY(dialog->isVisible());
    // Exactly two visible buttons are expected: save on the left, cancel on the right.
    QCOMPARE(buttonTexts(dialog), (QStringList{QStringLiteral("Сохранить"), QStringLiteral("Отмена")}));
    // Rejecting closes the dialog so that it does not outlive the test.
    dialog->reject();
}

void RussianQtTest::textFieldContextMenu()
{
    QLineEdit field(QStringLiteral("60"));
    // The caller owns the menu that createStandardContextMenu returns, so unique_ptr deletes it;
    // it is never shown, and the field needs no window for this.
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    }
    // Separators were skipped, so these are the seven actions in menu order.
    QCOMPARE(texts, (QStringList{QStringLiteral("Отменить действие"), QStringLiteral("Повторить действие"),
                                 QStringLiteral("Вырезать"), QStringLiteral("Копировать"),
                                 QStringLiteral("Вставить"), QStringLiteral("Удалить"),
                                 QStringLiteral("Выделить всё")}));
}

void RussianQtTest::standardButtons_data()
{
    // The standard button travels as an int and is turned back into a StandardButtons flag in
    // standardButtons().
    QTest::addColumn<int>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << "Отмена";
    QTest::newRow("Save") << int(QDialogButtonBox::Save) << "Сохранить";
    QTest::newRow("Yes") << int(QDialogButtonBox::Yes) << "Да";
    QTest::newRow("No") << int(QDialogButtonBox::No) << "Нет";
    QTest::newRow("Close") << int(QDialogButtonBox::Close) << "Закрыть";
}

void RussianQtTest::standardButtons()
{
    QFETCH(int, button);
    QFETCH(QString, text);
    // Each box holds a single standard button, so first() is that button.
    const QDialogButtonBox box{QDialogButtonBox::StandardButtons(button)};
    QCOMPARE(box.buttons().first()->text().remove(QLatin1Char('&')), text);
}

QTEST_MAIN(RussianQtTest)
#include "tst_russianqt.moc"
