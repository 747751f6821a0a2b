#pragma once

#include <QByteArray>

// Where the link's encoded frames go: the serial port in the program, a recorder in tests.
class FrameSink
{
public:
    virtual ~FrameSink() = default;
    virtual void sendFrame(const QByteArray& frame) = 0;
};
