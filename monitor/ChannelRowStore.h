#pragma once

#include "monitor/ChannelRowFormat.h"

#include <QByteArrayView>

#include <memory>
#include <vector>

// What the trend plots read of a row, without formatting its texts.
struct RowReading
{
    int secondsOfDay = -1; // -1 where the row's time cannot be read
    bool humidityValid = false;
    double humidity = 0;
    bool t2Valid = false;
    double t2 = 0;
};

// The rows of one channel table, kept compact: a day at the line's full rate is hundreds of
// thousands of rows, and the tables grow for as long as the program runs. A row is its values in
// 16 bytes, its texts made when they are asked for. Rows written with the other decimal separator
// (an archive of a PC set to another locale) are kept as values too, in that separator's format.
// A row whose texts would not come back the same from its values (an archive line edited by hand)
// keeps its texts instead, in a text arena. Rows live in fixed blocks, so growing never copies
// the table.
class ChannelRowStore
{
public:
    static constexpr int kRowsPerBlock = 4096;
    // Rows kept as texts are cut at this length; no row written by this program comes near.
    static constexpr qsizetype kMaxRowBytes = 64 * 1024;

    // Rows read and shown in the user's locale as it stands at the first row.
    ChannelRowStore();
    // Rows read and shown in `format`: a store may then be filled on another thread.
    explicit ChannelRowStore(std::shared_ptr<const ChannelRowFormat> format);
    ~ChannelRowStore();
    ChannelRowStore(ChannelRowStore&&) noexcept;
    ChannelRowStore& operator=(ChannelRowStore&&) noexcept;

    int rowCount() const { return m_rowCount; }
    bool isEmpty() const { return m_rowCount == 0; }

    // A record's row, shown as the user's locale writes it as it stands.
    void appendValues(const ChannelRowValues& values);
    // A row from its nine cell texts in Windows-1251 joined by TAB, in the user's locale.
    void appendRow(QByteArrayView joinedCells, AlarmColour alarmColour);
    // A row from the first nine fields of an archive line, each ended by a TAB; the rest of the
    // line is not needed. False, and no row, when the line has fewer such fields.
    bool appendArchiveFields(QByteArrayView line, AlarmColour alarmColour);
    void appendRows(ChannelRowStore&& other);

    // The row's cells in Windows-1251 joined by TAB: the row as the archive keeps it.
    QByteArray rowBytes(int row) const;
    // Empty for a cell the row does not have.
    QByteArray cellBytes(int row, int column) const;
    QString cellText(int row, int column) const;
    AlarmColour alarmColour(int row) const;
    RowReading reading(int row) const;
    // The sensor address the row names; 0 where it names none.
    int sensorAddress(int row) const;
    bool keptAsText(int row) const;

    // Bytes held, counting room reserved for growth: the figure memory budgets care about.
    qsizetype memoryBytes() const;

private:
    struct PackedRow;
    // Where the rows held as values change from one format to the other; rows kept as text do
    // not count. A day's file is written in one locale, so there are hardly ever any.
    struct FormatRun
    {
        int firstRow = 0;
        int format = kOwnFormat;
    };
    static constexpr int kOwnFormat = 0;
    static constexpr int kOtherSeparatorFormat = 1;
    static constexpr int kFormatCount = 2;

    const ChannelRowFormat& format();
    const ChannelRowFormat* formatAt(int index) const;
    const ChannelRowFormat& formatOfRow(int row) const;
    int lastFormat() const;
    const PackedRow& packed(int row) const;
    void appendPacked(const PackedRow& row);
    void appendPackedIn(int format, const PackedRow& row);
    // Packs the row in the first format `read` gets its values from; false when none does.
    template <typename Read> bool appendReadable(AlarmColour alarmColour, const Read& read);
    void appendText(QByteArrayView joinedCells, AlarmColour alarmColour);
    QByteArrayView storedText(const PackedRow& row) const;

    // Captured with the first row: every row held as values is shown in the locale it came in.
    std::shared_ptr<const ChannelRowFormat> m_format;
    std::vector<std::unique_ptr<PackedRow[]>> m_blocks;
    int m_rowCount = 0;
    std::vector<FormatRun> m_formatRuns;
    std::vector<char> m_texts;
};
