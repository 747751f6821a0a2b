#pragma once

#include "unitconfig/GridBlockExchange.h"

// Each configuration block's function codes, the texts its exchange asks and tells, and which
// answers also hold the block's own window. The window adds itself and the main window.
GridBlockExchange::Setup connectionTableExchangeSetup();
GridBlockExchange::Setup unitConstantsExchangeSetup();
GridBlockExchange::Setup relayExchangeSetup();
GridBlockExchange::Setup channelConstExchangeSetup();
GridBlockExchange::Setup sensorConstExchangeSetup();

// The data of the sensor blocks' write requests: the sensor address, the block, and for the
// sensor constants two bytes 0 that the signature does not cover.
QByteArray channelConstWriteData(quint8 sensorAddress, const QByteArray& block);
QByteArray sensorConstWriteData(quint8 sensorAddress, const QByteArray& block);
