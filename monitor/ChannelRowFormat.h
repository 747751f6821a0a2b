#pragma once

#include "monitor/MeasurementTexts.h"

#include <QByteArrayView>
#include <QLocale>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

// The values behind one channel-table row: what its record carried.
struct ChannelRowValues
{
    int secondsOfDay = 0; // reception time, 0 .. 86399
    quint16 humidityTenths = 0;
    bool t1Valid = true;
    bool t2Valid = true;
    qint16 t1Tenths = 0;
    qint16 t2Tenths = 0;
    quint16 period = 0;
    quint16 cs1Tenths = 0;
    quint16 cs2Tenths = 0;
    // Which alarm text column 7 shows: "-" for Normal.
    AlarmColour alarm = AlarmColour::Normal;
    quint8 sensorAddress = 0;
};

// The texts of a channel-table row in one locale: each cell exactly as a record row shows it and
// the archive keeps it, and the way back from such texts to the values. Only texts this format
// would write itself are read back, so a row kept as values always shows the texts it was given.
class ChannelRowFormat
{
public:
    explicit ChannelRowFormat(const QLocale& locale);
    // Without a format of the other separator: that one's own.
    ChannelRowFormat(const QLocale& locale, std::nullptr_t noOtherSeparator);
    // The format of the user's locale as it stands; one object is shared while it stays the same.
    static std::shared_ptr<const ChannelRowFormat> current();

    const QLocale& locale() const { return m_locale; }
    // False where the locale writes numbers that cannot be read back byte for byte (digits other
    // than ASCII, a sign that is not one byte of Windows-1251): then no text is read back.
    bool readsBack() const { return m_readsBack; }
    // The format that writes the other decimal separator (a point where this one writes a comma,
    // a comma elsewhere): archives of a PC set to another locale are in it. Null for that format
    // itself.
    const std::shared_ptr<const ChannelRowFormat>& otherSeparator() const { return m_otherSeparator; }

    QString cellText(const ChannelRowValues& values, int column) const;
    // The nine cells in Windows-1251, joined by TAB: the row as the archive keeps it.
    QByteArray rowBytes(const ChannelRowValues& values) const;

    // The values from nine cells in Windows-1251 joined by TAB; nothing unless rowBytes() of
    // those values gives exactly these bytes.
    std::optional<ChannelRowValues> read(QByteArrayView joinedCells) const;
    // The same for the nine cells at the start of `text`, which either ends after them or goes on
    // with a TAB; `cellsSize` is where they end (-1 when they cannot be read back).
    std::optional<ChannelRowValues> readLeading(QByteArrayView text, qsizetype& cellsSize) const;

private:
    class CellCursor;
    bool checkReadsBack();

    QLocale m_locale;
    // The locale's signs in Windows-1251; texts are read back only where each is one byte.
    char m_decimalPoint = 0;
    char m_minusSign = 0;
    std::array<QByteArray, 4> m_alarmTexts; // by AlarmColour, in Windows-1251
    QByteArray m_invalidTemperatureText;
    bool m_readsBack = false;
    std::shared_ptr<const ChannelRowFormat> m_otherSeparator;
};
