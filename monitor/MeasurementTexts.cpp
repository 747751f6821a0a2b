/*
 * Holds the texts, colours and number formats shared by every view of a measurement. The header
 * texts are built once on first use and returned by reference, the alarm functions map the
 * record's alarm byte to a text and colour and a panel text back to a colour, and the formatting
 * helpers turn readings and times into cell texts in the user's locale.
 */
#include "monitor/MeasurementTexts.h"

#include <QLocale>

const std::array<QString, kMeasurementColumnCount>& measurementHeaderTexts()
{
    static const std::array<QString, kMeasurementColumnCount> texts = {
        QStringLiteral("Время"),     QStringLiteral("Влажность, %"), QStringLiteral("Т1,град С"),
        QStringLiteral("Т2,град С"), QStringLiteral("Период, уе"),   QStringLiteral("CS1"),
        QStringLiteral("CS2"),       QStringLiteral("Сигнализация"), QStringLiteral("Адрес датчика"),
    };
    return texts;
}

QColor alarmQColor(AlarmColour colour)
{
    switch (colour) {
    case AlarmColour::Minimum:
        return QColor(0, 128, 0);
    case AlarmColour::Maximum:
        return QColor(175, 62, 200);
    case AlarmColour::Emergency:
        return QColor(255, 0, 6);
    case AlarmColour::Normal:
        break;
    }
    return QColor();
}

AlarmState alarmStateFromBits(quint8 alarmBits, const QString& noAlarmText)
{
    // Each later test overwrites the state, so bits 0x05 give the emergency text and colour, not
    // the minimum.
    AlarmState state{noAlarmText, AlarmColour::Normal};
    if (alarmBits & 0x01)
        state = {kAlarmMinimumText, AlarmColour::Minimum};
    if (alarmBits & 0x02)
        state = {kAlarmMaximumText, AlarmColour::Maximum};
    if (alarmBits & 0x04)
        state = {kAlarmEmergencyText, AlarmColour::Emergency};
    return state;
}

bool alarmColourForText(const QString& text, AlarmColour& colour)
{
    // Both no-alarm texts exist, but only the system-table text is recognised here; the
    // channel-table text returns false.
    if (text == kAlarmMinimumText)
        colour = AlarmColour::Minimum;
    else if (text == kAlarmMaximumText)
        colour = AlarmColour::Maximum;
    else if (text == kAlarmEmergencyText)
        colour = AlarmColour::Emergency;
    else if (text == kNoAlarmSystemText)
        colour = AlarmColour::Normal;
    else
        return false;
    return true;
}

namespace {
// The locale is taken by value, so turning off group separators never changes the caller's locale
// or the default one.
QString formatNumber(double value, int significantDigits, QLocale locale = QLocale())
{
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // In 'g' format the digit count is significant digits, so a panel shows 1234 as 1.23e+03 and
    // 23.456 as 23.5, with the locale's decimal mark.
    return locale.toString(value, 'g', significantDigits);
}
} // namespace

QString formatTableNumber(double value)
{
    return formatNumber(value, 15);
}

QString formatTableNumber(double value, const QLocale& locale)
{
    return formatNumber(value, 15, locale);
}

QString formatPanelNumber(double value)
{
    return formatNumber(value, 3);
}

QString timeText(const QTime& time)
{
    return time.toString(QStringLiteral("hh:mm:ss"));
}
