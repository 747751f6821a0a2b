#pragma once

#include <QList>
#include <QString>

// The constants store as the configuration windows leave it after "Да" to every default, with
// the given sensor address on each channel (0 for none): the simulator's blocks, file for file.
void writeDefaultStore(const QString& workingFolder, const QList<int>& sensors = {1, 2, 3, 4, 5, 6, 7, 8});

// "Служебные/<subfolder>/<file>" under the working folder.
QString storeFile(const QString& workingFolder, const QString& subfolder, const QString& fileName);
