/*
 * Converts text to and from Windows-1251 bytes through one codec, looked up once.
 */
#include "link/Windows1251.h"

#include <QTextCodec>

QTextCodec* windows1251Codec()
{
    static QTextCodec* const codec = QTextCodec::codecForName("windows-1251");
    return codec;
}

QByteArray toWindows1251(const QString& text)
{
    return windows1251Codec()->fromUnicode(text);
}

QString fromWindows1251(const char* bytes, qsizetype size)
{
    // Most cells are digits and separators: skip the codec for plain ASCII.
    bool ascii = true;
    for (qsizetype i = 0; i < size && ascii; ++i)
        ascii = static_cast<unsigned char>(bytes[i]) < 0x80;
    // Every byte below 0x80 means the same in Latin-1 and Windows-1251, so fromLatin1 yields
    // identical text.
    if (ascii)
        return QString::fromLatin1(bytes, size);
    return windows1251Codec()->toUnicode(bytes, int(size));
}
