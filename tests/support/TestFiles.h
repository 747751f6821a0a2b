#pragma once

#include <QByteArray>
#include <QString>

// A whole file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
// Writes a file holding exactly these bytes, making its folders first.
void writeFileBytes(const QString& path, const QByteArray& content);
