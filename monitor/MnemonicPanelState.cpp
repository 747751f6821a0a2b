/*
 * Turns one record's readings and states into the texts, colours and bar level that a channel's
 * panel shows.
 */
#include "monitor/MnemonicPanelState.h"

#include <algorithm>
#include <cmath>

QString connectedStateText(int sensorAddress)
{
    return QStringLiteral("Подключен (") + QString::number(sensorAddress) + QLatin1Char(')');
}

void applyMnemonicUpdate(MnemonicPanelState& panel, float humidity, float temperature, bool temperatureValid,
                         const QString& alarmText, const QString& stateText, const QString& connectedText)
{
    panel.alarmText = alarmText;
    alarmColourForText(alarmText, panel.alarmColour);

    panel.stateText = stateText;
    // An empty connectedText never matches, so the state stays red even when stateText is also
    // empty.
    panel.stateConnected = !connectedText.isEmpty() && stateText == connectedText;

    panel.temperatureText = temperatureValid ? formatPanelNumber(temperature) + QStringLiteral(" град.С")
                                             : kNoTemperaturePanelText;
    panel.humidityText = formatPanelNumber(humidity) + QLatin1Char('%');

    // Truncated, then kept within the bar's 0 .. 100 (a NaN reads as empty).
    const float whole = std::trunc(humidity);
    // Humidity 57.9 gives 57, 123.4 gives 100, and -3 gives 0.
    panel.barPosition = whole >= 100.0f ? 100 : whole > 0.0f ? int(whole) : 0;
}
