/*
 * Builds the program's eleven windows in a fixed order, main window first, and wires each tool
 * window to the main window's line or to callbacks that read or change its state. It then hands
 * eight of them to the main window and registers the answer handlers. The destructor undoes this:
 * it first releases the handlers, then destroys the windows in reverse order.
 */
#include "app/ProgramWindows.h"

#include "app/AnswerHandlers.h"
#include "app/Maindebugmega.h"
#include "dialogs/Messageform.h"
#include "dialogs/Rsmonitor.h"
#include "link/Adrbo.h"
#include "link/Changeadrbo.h"
#include "link/Commportset.h"
#include "sensorconfig/Writereadsensorconst.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/Relaysettings.h"
#include "unitconfig/Setdatetime.h"
#include "unitconfig/Setregimebo.h"

ProgramWindows::ProgramWindows(const Settings& settings, const QString& workingFolder)
{
    // Every other window takes the main window's line or a callback into it, so the main window is
    // made first.
    m_main = std::make_unique<TMainForm>(settings, workingFolder);
    TMainForm* mainForm = m_main.get();
    m_setDateTime = std::make_unique<TSetDateTimeForm>(mainForm->link(), mainForm);
    m_sensorConst = std::make_unique<TSensorConstForm>(mainForm->link(), mainForm,
                                                       mainForm->sensorAddresses(), workingFolder,
                                                       [mainForm] { return mainForm->currentUnitAddress(); });
    // The callback reaches the regime window through this, and that window is made later. Until it
    // exists, the callback returns the text unchanged.
    m_constBO = std::make_unique<TConstBOForm>(
        mainForm->link(), mainForm, workingFolder, [this](const QString& text) {
            return m_setRegimeBO ? m_setRegimeBO->EditOperatingMode(text) : text;
        });
    m_setAdrBO = std::make_unique<TSetAdrBOForm>(
        mainForm->currentUnitAddress(), [mainForm](const QString& text) { mainForm->setUnitAddress(text); },
        mainForm);
    // Created after the main window has applied the stored time-out, so it shows that one.
    m_commPort = std::make_unique<TCOMMPortForm>(
        TCOMMPortForm::Actions{[mainForm](const QString& name) { mainForm->OpenCommPort(name); },
                               [mainForm](int seconds) { mainForm->SetDataTimeout(seconds); },
                               [mainForm] {
                                   // An empty name stands for a closed port.
                                   const SerialLink& port = mainForm->link().port();
                                   return port.isOpen() ? port.openName() : QString();
                               }},
        mainForm->noDataTimeoutMs() / 1000, mainForm);
    m_dataRS = std::make_unique<TDataRSForm>(mainForm->link(), mainForm);
    m_messages = std::make_unique<TMessagesForm>();
    // It is handed the constants window, which therefore must already exist.
    m_setRegimeBO = std::make_unique<TFormSetRegimeBO>(m_constBO.get());
    m_changeAdrBO = std::make_unique<TChangeAdrBOForm>(
        mainForm->link(), [mainForm] { return mainForm->currentUnitAddress(); }, mainForm);
    m_relaySettings = std::make_unique<TRelaySettingsForm>(mainForm->link(), mainForm, workingFolder);

    // Eight windows go to the main window. The messages and regime windows are reached only
    // through this object.
    m_main->attachToolWindows(
        TMainForm::ToolWindows{m_setDateTime.get(), m_sensorConst.get(), m_constBO.get(), m_setAdrBO.get(),
                               m_commPort.get(), m_dataRS.get(), m_changeAdrBO.get(), m_relaySettings.get()});
    // Registered last, once every window an answer may reach exists.
    registerAnswerHandlers(*this);
}

ProgramWindows::~ProgramWindows()
{
    // No answer may reach a window that is going; tool windows go before the main window whose
    // line they use.
    releaseAnswerHandlers(m_main->link().dispatcher());
    // Reset in the reverse of the creation order. The regime window goes before the constants
    // window, whose callback then finds it null and passes the text through.
    m_relaySettings.reset();
    m_changeAdrBO.reset();
    m_setRegimeBO.reset();
    m_messages.reset();
    m_dataRS.reset();
    m_commPort.reset();
    m_setAdrBO.reset();
    m_constBO.reset();
    m_sensorConst.reset();
    m_setDateTime.reset();
    m_main.reset();
}
