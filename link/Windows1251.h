#pragma once

#include <QByteArray>
#include <QString>

class QTextCodec;

// The archive, the constants files and the channel tables' storage are 8-bit Windows-1251 text.
// Core5Compat carries its own Windows-1251 table, so this works without ICU too.
QTextCodec* windows1251Codec();
QByteArray toWindows1251(const QString& text);
QString fromWindows1251(const char* bytes, qsizetype size);
inline QString fromWindows1251(const QByteArray& bytes)
{
    return fromWindows1251(bytes.constData(), bytes.size());
}
