/*
 * Collects every answer handler of the program into one list of function code and handler pairs
 * and registers them with the link's response dispatcher; releaseAnswerHandlers takes back every
 * code of the protocol table. The measurement monitor supplies its own pairs first, the tool
 * windows' exchanges and forms are appended after them, and the pairs are registered in that
 * order. Each window handler holds a reference to its owner, so registration needs the tool
 * windows already built, and the release must run while they still exist.
 */
#include "app/AnswerHandlers.h"

#include "app/Maindebugmega.h"
#include "app/ProgramWindows.h"
#include "link/ProtocolTable.h"
#include "monitor/MeasurementMonitor.h"
#include "sensorconfig/Writereadsensorconst.h"
#include "unitconfig/Constbo.h"
#include "unitconfig/GridBlockExchange.h"
#include "unitconfig/Relaysettings.h"
#include "unitconfig/Setdatetime.h"

#include <utility>
#include <vector>

namespace {
using Handler = ResponseDispatcher::Handler;

// Binds an object and one of its member functions into a Handler; the object is captured by
// reference, so it must outlive the dispatcher's copy of the handler.
template <typename Owner, typename Method> Handler handlerOf(Owner& owner, Method method)
{
    return [&owner, method](const ResponseFrame& answer) { (owner.*method)(answer); };
}
} // namespace

void registerAnswerHandlers(ProgramWindows& windows)
{
    namespace F = FunctionCode;
    TMainForm& main = windows.main();
    MeasurementMonitor& monitor = main.monitor();
    // Each tool window pointer is dereferenced here, so none of them may still be null when this
    // runs.
    GridBlockExchange& channel = windows.m_sensorConst->channelExchange();
    GridBlockExchange& sensor = windows.m_sensorConst->sensorExchange();
    GridBlockExchange& connection = windows.m_constBO->connectionExchange();
    GridBlockExchange& unitConst = windows.m_constBO->constantsExchange();
    GridBlockExchange& relays = windows.m_relaySettings->exchange();
    TSetDateTimeForm& clock = *windows.m_setDateTime;

    // The monitor's own (51, 52, 76, 81) come first: a monitor without windows registers them too.
    std::vector<std::pair<quint8, Handler>> handlers = monitor.answerHandlers();
    // showLiquidValue is static, so its plain function pointer becomes a Handler with no owner to
    // keep alive.
    const std::vector<std::pair<quint8, Handler>> windowHandlers{
        {F::kChannelConstWrite, handlerOf(channel, &GridBlockExchange::onWritten)},
        {F::kChannelConstRead, handlerOf(channel, &GridBlockExchange::onRead)},
        {F::kChannelConstSignature, handlerOf(channel, &GridBlockExchange::onSignature)},
        {F::kSensorConstWrite, handlerOf(sensor, &GridBlockExchange::onWritten)},
        {F::kSensorConstRead, handlerOf(sensor, &GridBlockExchange::onRead)},
        {F::kSensorConstSignature, handlerOf(sensor, &GridBlockExchange::onSignature)},
        {F::kConnectionTableWrite, handlerOf(connection, &GridBlockExchange::onWritten)},
        {F::kConnectionTableRead, handlerOf(connection, &GridBlockExchange::onRead)},
        {F::kConnectionTableSignature, handlerOf(connection, &GridBlockExchange::onSignature)},
        {F::kUnitConstWrite, handlerOf(unitConst, &GridBlockExchange::onWritten)},
        {F::kUnitConstRead, handlerOf(unitConst, &GridBlockExchange::onRead)},
        {F::kUnitConstSignature, handlerOf(unitConst, &GridBlockExchange::onSignature)},
        {F::kRelayWrite, handlerOf(relays, &GridBlockExchange::onWritten)},
        {F::kRelayRead, handlerOf(relays, &GridBlockExchange::onRead)},
        {F::kRelaySignature, handlerOf(relays, &GridBlockExchange::onSignature)},
        {F::kSensorNotFound, handlerOf(main, &TMainForm::showSensorNotFound)},
        {F::kClockWrite, handlerOf(clock, &TSetDateTimeForm::onClockWritten)},
        {F::kClockRead, handlerOf(clock, &TSetDateTimeForm::onClockRead)},
        {F::kChangeUnitAddress, handlerOf(main, &TMainForm::showAddressChanged)},
        {F::kLiquidValueFromArchive, &TMainForm::showLiquidValue},
    };
    // Appending keeps the monitor's pairs ahead of the window pairs, so they reach the dispatcher
    // first.
    handlers.insert(handlers.end(), windowHandlers.begin(), windowHandlers.end());
    ResponseDispatcher& dispatcher = main.link().dispatcher();
    for (const auto& [code, handler] : handlers)
        dispatcher.registerHandler(code, handler);
}

void releaseAnswerHandlers(ResponseDispatcher& dispatcher)
{
    // Goes by the whole protocol table rather than by the registered list, so monitor and window
    // codes alike are released.
    for (const ProtocolEntry& entry : FunctionCode::kProtocolTable)
        dispatcher.releaseHandler(entry.code);
}
