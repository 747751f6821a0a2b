#pragma once

#include "link/FrameSink.h"
#include "link/ResponseFrame.h"

#include <QList>

class LineLink;

// Takes a link's frames in place of the port: each frame is here the moment it is sent, so a
// test can state that nothing was sent without waiting. Puts the port back when it goes.
class FrameRecorder : public FrameSink
{
public:
    explicit FrameRecorder(LineLink& link);
    ~FrameRecorder() override;
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    void sendFrame(const QByteArray& frame) override { m_frames << frame; }

    // Every frame as written, in order.
    const QList<QByteArray>& frames() const { return m_frames; }
    // The frames decoded (each one is checked to be intact).
    QList<ResponseFrame> decoded() const;
    QByteArray joined() const;
    void clear() { m_frames.clear(); }

private:
    LineLink& m_link;
    QList<QByteArray> m_frames;
};
