/*
 * Builds the GridBlockExchange::Setup for each configuration block, and the data of the sensor
 * blocks' write requests. Each setup pairs a block's write, read and signature function codes with
 * the texts its exchange asks and tells. The unit constants start from the connection table setup
 * and change its codes, texts and writtenLocksOwner. The two sensor blocks share one helper that
 * differs only in codes and three texts. The write-data functions put the sensor address byte in
 * front of the block.
 */
#include "unitconfig/BlockExchangeSetups.h"

#include "link/FunctionCodes.h"

GridBlockExchange::Setup connectionTableExchangeSetup()
{
    GridBlockExchange::Setup setup;
    setup.codes = {FunctionCode::kConnectionTableWrite, FunctionCode::kConnectionTableRead,
                   FunctionCode::kConnectionTableSignature};
    setup.texts.writeQuestion = QStringLiteral("Записать таблицу в БО?");
    setup.texts.readQuestion = QStringLiteral("Прочитать таблицу из БО?");
    setup.texts.saveFailed = QStringLiteral("Невозможно записть таблицу в БО.");
    setup.texts.written = QStringLiteral("Таблица подключений успешно записана в БО");
    setup.texts.read = QStringLiteral("Таблица подключений прочитана из БО");
    setup.texts.saveQuestion = QStringLiteral("Сохранить таблицу подключений в файле?");
    setup.writtenLocksOwner = false;
    return setup;
}

GridBlockExchange::Setup unitConstantsExchangeSetup()
{
    // Starting from the connection table setup keeps its saveFailed text, which is not set again
    // below; the codes and every other text are replaced.
    GridBlockExchange::Setup setup = connectionTableExchangeSetup();
    setup.codes = {FunctionCode::kUnitConstWrite, FunctionCode::kUnitConstRead,
                   FunctionCode::kUnitConstSignature};
    setup.texts.writeQuestion = QStringLiteral("Записать основные константы в БО?");
    setup.texts.readQuestion = QStringLiteral("Прочитать основные константы из БО?");
    setup.texts.written = QStringLiteral("Таблица основных констант записана в БО");
    setup.texts.read = QStringLiteral("Таблица основных констант прочитана БО");
    setup.texts.saveQuestion = QStringLiteral("Сохранить таблицу основных в файле?");
    // Unlike the connection table, a successful write of the constants also holds this block's own
    // window.
    setup.writtenLocksOwner = true;
    return setup;
}

GridBlockExchange::Setup relayExchangeSetup()
{
    // Built from a default Setup, so saveFailed and both lock flags keep whatever defaults the
    // Setup type gives them.
    GridBlockExchange::Setup setup;
    setup.codes = {FunctionCode::kRelayWrite, FunctionCode::kRelayRead, FunctionCode::kRelaySignature};
    setup.texts.writeQuestion = QStringLiteral("Записать настройки РЕЛЕ в БО?");
    setup.texts.readQuestion = QStringLiteral("Прочитать настройки РЕЛЕ из БО?");
    setup.texts.written = QStringLiteral("Настройки выходов РЕЛЕ записаны в БО");
    setup.texts.read = QStringLiteral("Настройки выходов РЕЛЕ прочитаны из БО");
    setup.texts.saveQuestion = QStringLiteral("Сохранить настройки в файле?");
    return setup;
}

namespace {
// Only the texts that differ between channel and sensor constants are parameters; readQuestion and
// saveFailed stay at the Setup defaults.
GridBlockExchange::Setup sensorBlockSetup(GridBlockExchange::Codes codes, const QString& writeQuestion,
                                          const QString& written, const QString& read)
{
    GridBlockExchange::Setup setup;
    setup.codes = codes;
    setup.texts.writeQuestion = writeQuestion;
    setup.texts.written = written;
    setup.texts.read = read;
    setup.texts.saveQuestion = QStringLiteral("Сохранить константы в файле?");
    // The verdict on a signature holds the main window only.
    setup.signatureLocksOwner = false;
    return setup;
}
} // namespace

GridBlockExchange::Setup channelConstExchangeSetup()
{
    return sensorBlockSetup({FunctionCode::kChannelConstWrite, FunctionCode::kChannelConstRead,
                             FunctionCode::kChannelConstSignature},
                            QStringLiteral("Записать константы канала в БО?"),
                            QStringLiteral("Запись констант канала завершена"),
                            QStringLiteral("Блок констант канала получен от БО"));
}

GridBlockExchange::Setup sensorConstExchangeSetup()
{
    return sensorBlockSetup({FunctionCode::kSensorConstWrite, FunctionCode::kSensorConstRead,
                             FunctionCode::kSensorConstSignature},
                            QStringLiteral("Записать константы датчика в БО?"),
                            QStringLiteral("Запись констант датчика завершена"),
                            QStringLiteral("Блок констант датчика получен от БО"));
}

QByteArray channelConstWriteData(quint8 sensorAddress, const QByteArray& block)
{
    // Address 3 with a 20-byte block gives 21 bytes, with byte 0 equal to 3; char() keeps the bit
    // pattern, so addresses 128 to 255 go out unchanged.
    return QByteArray(1, char(sensorAddress)) + block;
}

QByteArray sensorConstWriteData(quint8 sensorAddress, const QByteArray& block)
{
    // Address 3 with a 20-byte block gives 23 bytes: the address, the block, then two zero bytes
    // at the end.
    return QByteArray(1, char(sensorAddress)) + block + QByteArray(2, '\0');
}
