#pragma once

#include "sensorconfig/ChannelConstBlock.h"
#include "sensorconfig/SensorAddressTable.h"
#include "sensorconfig/SensorConstBlock.h"
#include "unitconfig/ConstantsStore.h"

#include <functional>

// The files of the window "Константы датчиков": its own reading of the connection table, and
// the set-point and sensor constants files of each sensor address. Every question and warning
// goes through the presenter; a failure has been reported when a call returns false.
class SensorConstantsFiles
{
public:
    SensorConstantsFiles(const QString& workingFolder, MessagePresenter presenter);

    // The connection table into `addresses`, offering to create the folders and the file.
    bool LoadConnectionTable(SensorAddressTable& addresses) const;

    // The sensor's file into the table, offering to create "Константы датчиков" and the file.
    bool LoadChannelConstFile(int sensorAddress, ChannelConstTable& table) const;
    bool LoadSensorConstFile(int sensorAddress, SensorConstTable& table) const;

    // The grid's cells into the sensor's file, replacing it.
    bool SaveChannelConstFile(int sensorAddress, const QStringList& cells) const;
    bool SaveSensorConstFile(int sensorAddress, const QStringList& cells) const;

private:
    // Loads a file of "Константы датчиков" and hands its lines to `apply`.
    bool loadSensorFolderFile(const QString& fileName, const QStringList& defaultLines,
                              const std::function<QList<int>(const QList<QByteArray>&)>& apply) const;

    ConstantsStore m_store;
};
