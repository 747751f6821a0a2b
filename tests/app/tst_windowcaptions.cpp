// Window captions as the window system shows them in the title bars. Qt may add to a caption
// on its way to the window system (an application display name is appended there), so the
// test reads what X11 holds for each window: it runs on the xcb platform, in a virtual display.
#include "app/Maindebugmega.h"
#include "app/ProgramStart.h"
#include "dialogs/Messageform.h"
#include "support/ProgramFixture.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_LINUX
#if QT_CONFIG(xcb)
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {
template <typename T> using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

// The caption X11 holds for a window (_NET_WM_NAME, UTF-8), as a window manager shows it.
QString titleBarText(const QWidget* window)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    static const char kName[] = "_NET_WM_NAME";
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr),
        &std::free);
    if (!atom)
        return QString();
    const XcbReply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, xcb_window_t(window->winId()), atom->atom,
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr),
        &std::free);
    if (!property)
        return QString();
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(property.get())),
                             xcb_get_property_value_length(property.get()));
}
} // namespace
#define VT2M_HAS_TITLE_BAR_TEXT 1
#endif
#endif

class WindowCaptionsTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void captionsInTheTitleBars();
};

void WindowCaptionsTest::initTestCase()
{
#ifndef VT2M_HAS_TITLE_BAR_TEXT
    QSKIP("reads captions from X11 only");
#else
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the xcb platform (CTest runs it in a virtual display)");
#endif
    prepareApplication(); // as the program starts
}

void WindowCaptionsTest::captionsInTheTitleBars()
{
#ifdef VT2M_HAS_TITLE_BAR_TEXT
    ProgramFixture program;
    program.start();
    TMainForm& main = program.mainForm();
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCOMPARE(titleBarText(&main), QStringLiteral("ВТ-2М Влагомеры"));
    main.MMDebugReg->trigger();
    QCOMPARE(titleBarText(&main), QStringLiteral("ВТ-2М Влагомеры (режим отладки)"));

    QList<QPair<QWidget*, QString>> windows = program.toolWindowCaptions();
    windows.append({&main.unitConfiguration(), QStringLiteral("Конфигурация БО")});
    for (const auto& [window, caption] : windows) {
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(titleBarText(window), caption);
        window->hide();
    }

    TMessagesForm& dialog = *program.windows().m_messages;
    QString questionCaption;
    // Clicks once the question is on screen, however long that takes on a loaded machine: a
    // click that came before the dialog waited would leave it waiting for ever.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, &dialog, [&] {
        if (!dialog.isVisible() || !dialog.BtnNo->isVisible())
            return;
        clicker.stop();
        questionCaption = titleBarText(&dialog);
        QTest::mouseClick(dialog.BtnNo, Qt::LeftButton);
    });
    clicker.start(50);
    program.answers().leaveNextForUser();
    dialog.ShowMessageDialog(QStringLiteral("Записать?"), kCaptionQuestion, kMessageQuestion, &main);
    QCOMPARE(questionCaption, QStringLiteral("Диалог системы"));
#endif
}

QTEST_MAIN(WindowCaptionsTest)
#include "tst_windowcaptions.moc"
