#pragma once

#include "unitconfig/GridBlockExchange.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Every configuration block of one or several units beside its file in the constants store: the
// rows of the window "Конфигурация БО", with the signature each file gives and the bytes a write
// of it carries, worked out by the same block code the configuration windows use.

enum class ConfigBlockKind
{
    ConnectionTable,
    UnitConstants,
    Relays,
    ChannelConst,
    SensorConst,
};

// What is known of a row's block.
enum class BlockState
{
    Unchecked,
    Matches,
    Differs,
    NoAnswer,
    NoFile,
    FileError,
    Read,
};
QString blockStateText(BlockState state);

struct UnitConfigurationRow
{
    int unitAddress = 0;
    ConfigBlockKind kind = ConfigBlockKind::ConnectionTable;
    int channel = 0; // 1 .. 8 for the sensor blocks
    int sensorAddress = 0;
    QString blockName;
    QString subfolder;
    QString fileName;

    std::optional<quint16> fileSignature; // nothing when the file is missing or does not convert
    QByteArray writeData;                 // the write request's data made from the file
    std::optional<quint16> unitSignature;
    BlockState state = BlockState::Unchecked;
    QString stateTip; // why, for a file that does not convert or a write that was stopped

    GridBlockExchange::Codes codes() const;
    // The data of the read and signature requests: the sensor address, or the channel index.
    QByteArray readData() const;
    QByteArray signatureData() const;
};

// Four upper-case hexadecimal digits.
QString signatureText(quint16 signature);

// "1, 2, 5-7" as the unit addresses it names, in order, each once; each must be an integer of
// 0 .. 255, as the unit's address byte is. Nothing, with the reason in `error`, for a bad entry.
std::optional<QList<int>> parseUnitAddressList(const QString& text, QString* error);

class UnitConfigurationPlan
{
public:
    // The rows of the store in `workingFolder` for these units: the three unit blocks, then the
    // two blocks of every channel the store's connection table gives a sensor, for each unit in
    // turn. Nothing is asked and nothing is created.
    static QList<UnitConfigurationRow> build(const QString& workingFolder, const QList<int>& unitAddresses);

    // The file of a row as a read answer would have it saved by the row's window, so that a
    // folder of them can serve as a store. Nothing for an answer that does not hold the block.
    static std::optional<QByteArray> fileContentFromAnswer(const UnitConfigurationRow& row,
                                                           const ResponseFrame& answer);
};
