#pragma once

#include "link/ProtocolTable.h"
#include "link/ResponseFrame.h"

#include <QtGlobal>

#include <array>
#include <functional>

// One table from function code to the handler of the part of the program that owns the code.
// Codes without a handler are ignored, and so are answers shorter than the protocol table's
// minimum for their code, so that no handler sees an answer it cannot read.
class ResponseDispatcher
{
public:
    using Handler = std::function<void(const ResponseFrame&)>;

    // A code has one owner: a second registration is refused (and warned about) and leaves the
    // first handler in place.
    bool registerHandler(quint8 code, Handler handler)
    {
        if (!handler)
            return false;
        if (m_handlers[code]) {
            qWarning("ResponseDispatcher: function code %d already has a handler; the second one is refused",
                     int(code));
            return false;
        }
        m_handlers[code] = std::move(handler);
        return true;
    }

    // An owner that goes away gives its codes back.
    void releaseHandler(quint8 code) { m_handlers[code] = nullptr; }

    // Returns false when no handler owns the frame's code or the answer is too short for it.
    bool dispatch(const ResponseFrame& frame) const
    {
        const Handler& handler = m_handlers[frame.code()];
        if (!handler || !frame.hasData(minimumAnswerLength(frame.code())))
            return false;
        handler(frame);
        return true;
    }

private:
    std::array<Handler, 256> m_handlers;
};
