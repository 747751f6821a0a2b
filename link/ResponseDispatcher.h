#pragma once

#include "link/ProtocolTable.h"
#include "link/ResponseFrame.h"

#include <QtGlobal>

#include <array>
#include <functional>
#include <vector>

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

    // An exchange that talks to the unit on its own (one request at a time, waiting for each
    // answer) takes the answers of its codes away from their owners for as long as it runs, so
    // that no owner shows a dialog per answer. One claim at a time: a second is refused.
    bool claim(const std::vector<quint8>& codes, Handler handler)
    {
        if (!handler || m_claimHandler)
            return false;
        m_claimed.fill(false);
        for (quint8 code : codes)
            m_claimed[code] = true;
        m_claimHandler = std::move(handler);
        return true;
    }
    void releaseClaim()
    {
        m_claimHandler = nullptr;
        m_claimed.fill(false);
    }
    bool claimHeld() const { return bool(m_claimHandler); }
    bool isClaimed(quint8 code) const { return m_claimHandler && m_claimed[code]; }

    // Returns false when no handler owns the frame's code or the answer is too short for it.
    bool dispatch(const ResponseFrame& frame) const
    {
        if (!frame.hasData(minimumAnswerLength(frame.code())))
            return false;
        if (isClaimed(frame.code())) {
            // A copy: the claimant may end its claim while it handles the answer.
            const Handler claimant = m_claimHandler;
            claimant(frame);
            return true;
        }
        const Handler& handler = m_handlers[frame.code()];
        if (!handler)
            return false;
        handler(frame);
        return true;
    }

private:
    std::array<Handler, 256> m_handlers;
    std::array<bool, 256> m_claimed{};
    Handler m_claimHandler;
};
