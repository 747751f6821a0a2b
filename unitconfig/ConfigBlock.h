#pragma once

#include "dialogs/MessageKinds.h"
#include "link/ResponseFrame.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What a block's cell texts convert to: the bytes that a write request carries for the block
// and its signature covers, or why they do not convert: the conversion error of the first cell
// that is no valid value (the platform's error box shows it), or the block's own refusal (a
// warning of the message dialog).
struct BlockBytes
{
    QByteArray bytes;
    QString conversionError; // empty when every cell converted
    int errorKind = kPlatformErrorBox;

    bool converted() const { return conversionError.isEmpty(); }
    static BlockBytes failed(const QString& message) { return {QByteArray(), message}; }
    static BlockBytes refused(const QString& warning) { return {QByteArray(), warning, kMessageWarning}; }
};

// The signature of a block: the unit's CRC over the bytes a write of the block would carry.
quint16 blockSignature(const QByteArray& bytes);

// A configuration block as its grid shows it: the value cells in block order, the bytes they
// stand for on the line, and the cell texts an answer to the read request carries.
class BlockCodec
{
public:
    virtual ~BlockCodec() = default;

    virtual int cellCount() const = 0;
    virtual BlockBytes encode(const QStringList& cells) const = 0;
    // Data bytes a read answer must carry; a shorter answer is ignored.
    virtual int answerDataSize() const = 0;
    virtual QStringList decode(const ResponseFrame& answer) const = 0;
};

// How each row's integer goes on the line.
enum class IntegerRowBytes
{
    kWordHighFirst,    // the low 16 bits, high byte first; read back unsigned
    kByteAndRowNumber, // the low 8 bits, then the row's number from 1; the number is not read back
};

struct IntegerBlockLayout
{
    IntegerRowBytes rowBytes = IntegerRowBytes::kWordHighFirst;
    QStringList defaults;       // one cell text per row: also the number of rows
    int zeroBytesAfterRows = 0; // words no grid shows, always sent as 0
    int zeroLinesAfterRows = 0; // file lines "0;" kept for those words
    int answerOffset = 0;       // the data byte of a read answer where the rows start
};

// A block of integer rows, one cell each: the connection table, the unit constants and the
// channel set-points. Its constants file holds a line per row, "value;" or, where each row
// carries its number, "value; number;".
class IntegerBlock : public BlockCodec
{
public:
    explicit IntegerBlock(IntegerBlockLayout layout);

    int cellCount() const override { return int(m_layout.defaults.size()); }
    BlockBytes encode(const QStringList& cells) const override;
    int answerDataSize() const override;
    QStringList decode(const ResponseFrame& answer) const override;

    // The file's lines for these cells, exactly as the cells hold them.
    QStringList fileLines(const QStringList& cells) const;
    QStringList defaultFileLines() const { return fileLines(m_layout.defaults); }
    // Each row whose line begins with an integer takes it; any other row keeps its cell text,
    // as do the rows the file has no line for. Returns the line numbers (from 1) of those rows.
    QList<int> applyFileLines(const QList<QByteArray>& lines, QStringList& cells) const;

private:
    bool carriesRowNumber() const { return m_layout.rowBytes == IntegerRowBytes::kByteAndRowNumber; }

    IntegerBlockLayout m_layout;
};
