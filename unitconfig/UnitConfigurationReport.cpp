/*
 * Turns a UnitConfigurationRecord into its two saved forms: semicolon-separated CSV text in
 * Windows-1251, and an A4 PDF. Both take each row's cells from unitConfigurationCells under the
 * titles of unitConfigurationColumnTitles, so those two functions must keep the same column count
 * and order. Both forms also open with the date, the user and one firmware line per unit. The PDF
 * first sizes its columns from the texts, shrinks font and widths together when the table is wider
 * than the page, and then draws pages with drawTablePage until every row is drawn.
 */
#include "unitconfig/UnitConfigurationReport.h"

#include "link/Windows1251.h"
#include "unitconfig/ConstantsTextFile.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <numeric>

namespace {
// Device pixels per inch; kCellPaddingPx and every column width are in these pixels, so 12 px is
// about 1 mm.
constexpr int kPdfResolutionDpi = 300;
constexpr int kTextPointSize = 9;
constexpr int kTitlePointSize = 13;
constexpr qreal kMarginMm = 12;
constexpr int kCellPaddingPx = 12;

QString madeAtText(const QDateTime& at)
{
    return at.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QStringList headerLines(const UnitConfigurationRecord& record)
{
    QStringList lines;
    lines << QStringLiteral("Дата и время: ") + madeAtText(record.madeAt)
          << QStringLiteral("Пользователь: ") + record.userName;
    // QMap iterates by key, so units are listed in ascending address order.
    for (auto it = record.firmware.cbegin(); it != record.firmware.cend(); ++it)
        lines << QStringLiteral("Адрес БО %1: %2").arg(it.key()).arg(it.value());
    return lines;
}

// Quotes only when needed: a"b becomes "a""b", and plain text is left as it is.
QString csvField(QString text)
{
    // A field holding the separator, a quote or a line end is quoted, its quotes doubled.
    if (text.contains(QLatin1Char(';')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        return QLatin1Char('"') + text.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return text;
}

QString csvLine(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& field : fields)
        quoted << csvField(field);
    // Every line ends in CR LF, the last one too.
    return quoted.join(QLatin1Char(';')) + QStringLiteral("\r\n");
}

// Draws the table from `first` on, as many rows as the page holds; returns the next row.
int drawTablePage(QPainter& painter, const QRect& area, int top, const QList<QStringList>& rows, int first,
                  const QVector<int>& widths, int rowHeight)
{
    // Places cells left to right at the precomputed widths, so a row must have no more cells than
    // widths has. Text is inset by half the padding on the left only.
    const auto drawRow = [&](const QStringList& cells, int y, bool bold) {
        QFont font = painter.font();
        font.setBold(bold);
        painter.setFont(font);
        int x = area.left();
        for (int c = 0; c < cells.size(); ++c) {
            const QRect cell(x, y, widths.at(c), rowHeight);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(kCellPaddingPx / 2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             cells.at(c));
            x += widths.at(c);
        }
    };
    // The column titles are drawn in bold at the top of every page the table takes, before any of
    // its rows.
    drawRow(unitConfigurationColumnTitles(), top, true);
    int y = top + rowHeight;
    int row = first;
    // A row is drawn only if it fits wholly above the area's bottom; the index returned equals
    // first when no row fit.
    while (row < rows.size() && y + rowHeight <= area.bottom()) {
        drawRow(rows.at(row), y, false);
        y += rowHeight;
        ++row;
    }
    return row;
}
} // namespace

QString pcUserName()
{
    // USERNAME is set on Windows and USER on most other systems; an empty text comes back when
    // neither is set.
    QString name = qEnvironmentVariable("USERNAME");
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name;
}

QStringList unitConfigurationColumnTitles()
{
    return {QStringLiteral("Адрес БО"),        QStringLiteral("Блок"),         QStringLiteral("Файл"),
            QStringLiteral("Сигнатура файла"), QStringLiteral("Сигнатура БО"), QStringLiteral("Состояние")};
}

QStringList unitConfigurationCells(const UnitConfigurationRow& row)
{
    return {QString::number(row.unitAddress),
            row.blockName,
            row.fileName,
            row.fileSignature ? signatureText(*row.fileSignature) : QString(),
            row.unitSignature ? signatureText(*row.unitSignature) : QString(),
            blockStateText(row.state)};
}

QByteArray unitConfigurationCsv(const UnitConfigurationRecord& record)
{
    QString text;
    // Header lines come first, then one blank line, then the title row and one row per block, the
    // same order as on the PDF's first page.
    text += csvLine({QStringLiteral("Дата и время"), madeAtText(record.madeAt)});
    text += csvLine({QStringLiteral("Пользователь"), record.userName});
    for (auto it = record.firmware.cbegin(); it != record.firmware.cend(); ++it)
        text += csvLine({QStringLiteral("Адрес БО %1").arg(it.key()), it.value()});
    text += QStringLiteral("\r\n");
    text += csvLine(unitConfigurationColumnTitles());
    for (const UnitConfigurationRow& row : record.rows)
        text += csvLine(unitConfigurationCells(row));
    return toWindows1251(text);
}

QByteArray unitConfigurationPdf(const UnitConfigurationRecord& record)
{
    // The PDF is written into this byte array through the buffer; the bytes are complete only
    // after painter.end().
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kPdfResolutionDpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                     QPageLayout::Millimeter));
    writer.setTitle(QStringLiteral("Конфигурация БО"));
    writer.setCreator(QStringLiteral("ВТ-2М"));

    QPainter painter(&writer);
    // The viewport is the page inside the margins, in device pixels at 300 dpi.
    const QRect area = painter.viewport();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(kTextPointSize);
    painter.setFont(font);

    QList<QStringList> rows;
    for (const UnitConfigurationRow& row : record.rows)
        rows << unitConfigurationCells(row);
    // Each column as wide as its widest text; the whole table shrunk to the page if need be.
    QVector<int> widths;
    const QStringList titles = unitConfigurationColumnTitles();
    QFont bold = font;
    bold.setBold(true);
    for (int c = 0; c < titles.size(); ++c) {
        // Titles are measured in bold, as they are drawn, and cells in the plain font.
        int widest = QFontMetrics(bold, &writer).horizontalAdvance(titles.at(c));
        for (const QStringList& cells : rows)
            widest = std::max(widest, QFontMetrics(font, &writer).horizontalAdvance(cells.at(c)));
        widths << widest + 2 * kCellPaddingPx;
    }
    const int tableWidth = std::accumulate(widths.begin(), widths.end(), 0);
    // Font and widths shrink by the same factor. A 3000 px table on a 2400 px area gives 0.8, so 9
    // pt becomes 7.2 pt and each width 80 %.
    if (tableWidth > area.width()) {
        const qreal scale = qreal(area.width()) / tableWidth;
        font.setPointSizeF(kTextPointSize * scale);
        painter.setFont(font);
        for (int& width : widths)
            width = int(width * scale);
    }
    // Rows are one and a half lines high, measured in the font as it stands after any shrinking.
    const int rowHeight = QFontMetrics(painter.font(), &writer).height() * 3 / 2;

    QFont title = font;
    title.setPointSize(kTitlePointSize);
    title.setBold(true);
    int next = 0;
    bool firstPage = true;
    // Only the first page carries the title and header lines; every later page holds just the
    // table.
    do {
        if (!firstPage)
            writer.newPage();
        int top = area.top();
        if (firstPage) {
            painter.setFont(title);
            const int titleHeight = QFontMetrics(title, &writer).height();
            painter.drawText(QRect(area.left(), top, area.width(), titleHeight), Qt::AlignLeft,
                             QStringLiteral("Конфигурация БО"));
            top += titleHeight * 3 / 2;
            painter.setFont(font);
            const int lineHeight = QFontMetrics(font, &writer).height();
            for (const QString& line : headerLines(record)) {
                painter.drawText(QRect(area.left(), top, area.width(), lineHeight), Qt::AlignLeft, line);
                top += lineHeight;
            }
            top += lineHeight;
        }
        painter.setFont(font);
        // The first page may hold no rows when its header fills it; the check below lets that pass
        // on the first page only.
        const int drawnUpTo = drawTablePage(painter, area, top, rows, next, widths, rowHeight);
        // A page that holds no row at all would never let the table end.
        if (drawnUpTo == next && !firstPage)
            break;
        next = drawnUpTo;
        firstPage = false;
    } while (next < rows.size());
    painter.end();
    return bytes;
}

bool saveUnitConfigurationRecord(const UnitConfigurationRecord& record, const QString& pdfPath,
                                 const QString& csvPath)
{
    // The CSV is written even when the PDF fails, since both writes run before the results are
    // combined.
    const bool pdf = replaceFileContent(pdfPath, unitConfigurationPdf(record));
    const bool csv = replaceFileContent(csvPath, unitConfigurationCsv(record));
    return pdf && csv;
}
