/*
 * Stands in as the link's frame sink for its lifetime and keeps raw frames in send order. decoded
 * aborts the whole test program at the first frame that does not decode.
 */
#include "support/FrameRecorder.h"

#include "link/FrameCodec.h"
#include "link/LineLink.h"

FrameRecorder::FrameRecorder(LineLink& link) : m_link(link)
{
    m_link.setFrameSink(this);
}

FrameRecorder::~FrameRecorder()
{
    m_link.setFrameSink(nullptr);
}

QList<ResponseFrame> FrameRecorder::decoded() const
{
    QList<ResponseFrame> frames;
    for (const QByteArray& wire : m_frames) {
        const std::optional<ResponseFrame> frame = DecodeFrame(wire);
        if (!frame)
            qFatal("FrameRecorder: the link sent a damaged frame: %s", wire.constData());
        frames << *frame;
    }
    return frames;
}

QByteArray FrameRecorder::joined() const
{
    QByteArray all;
    for (const QByteArray& frame : m_frames)
        all += frame;
    return all;
}
