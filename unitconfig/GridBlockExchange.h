#pragma once

#include "link/ResponseFrame.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class BlockCells;
class BlockCodec;
class DialogPresenter;
class LineLink;
class QObject;

// The steps every configuration window takes for one block shown in a grid: its write, read and
// signature buttons, and the unit's three answers with their messages and the question whether
// to keep what was read. The window supplies the texts, the grid, the file and any bytes that
// go around the block in a request; the block's codec supplies the bytes. It knows no widgets:
// the cells, the dialogs and the line are reached through their interfaces.
//
// Write: end the edit, ask, convert every cell (a cell that does not convert, or a block that
// refuses its cells, is reported and nothing is saved or sent), save the file, send. Read: end the edit, ask
// (if there is a question), send. Signature: end the edit, convert, keep the signature, send.
class GridBlockExchange
{
public:
    struct Codes
    {
        quint8 write = 0;
        quint8 read = 0;
        quint8 signature = 0;
    };

    // What the user is asked and told. An empty question is not asked; an empty message is not
    // shown.
    struct Texts
    {
        QString writeQuestion;
        QString readQuestion;
        QString saveFailed; // after the file's own warning, when the save before a write fails
        QString written;
        QString read;
        QString saveQuestion; // after a read: "Да" saves the grid, anything else reloads it
    };

    struct Setup
    {
        Codes codes;
        Texts texts;
        QObject* mainWindow = nullptr;
        QObject* owner = nullptr; // the window of the grid, disabled with the main window
        // Whether these answers' messages also disable the owner, or the main window alone.
        bool writtenLocksOwner = true;
        bool signatureLocksOwner = true;
    };

    struct Hooks
    {
        // The cells the block is in at this moment (a window with tabs gives the active tab's).
        std::function<BlockCells*()> cells;
        // Writes the cells to the block's file; false once the failure has been reported.
        std::function<bool(const QStringList& cells)> save;
        // Brings the file's contents back, after "Нет" to the save question.
        std::function<void()> reload;
        // The write request's data made of the block's bytes; by default the bytes alone.
        std::function<QByteArray(const QByteArray& blockBytes)> writeData;
        // The read request's data, or nothing to refuse the read once the user has been told
        // why; by default no data.
        std::function<std::optional<QByteArray>()> readData;
        // The signature request's data; by default none.
        std::function<QByteArray()> signatureData;
        // Called with true before a read answer is shown and kept, and with false after: cells, save
        // and reload meanwhile stand for the place the read request came from.
        std::function<void(bool answering)> answering;
    };

    // The answers reach onWritten, onRead and onSignature from the program's one list of
    // answer handlers.
    GridBlockExchange(LineLink& link, DialogPresenter& presenter, const BlockCodec& codec, Setup setup,
                      Hooks hooks);
    ~GridBlockExchange();
    GridBlockExchange(const GridBlockExchange&) = delete;
    GridBlockExchange& operator=(const GridBlockExchange&) = delete;

    // The buttons.
    void write();
    void read();
    void checkSignature();

    // The answers, as the dispatcher calls them.
    void onWritten(const ResponseFrame& answer);
    void onRead(const ResponseFrame& answer);
    void onSignature(const ResponseFrame& answer);

    // The signature of the grid as it was when the last signature request was sent.
    quint16 keptSignature() const { return m_signature; }

    static QString signatureMatchText();
    static QString signatureMismatchText();
    // Told instead of sending while another exchange holds this block's answers.
    static QString lineBusyText();

private:
    bool lineBusy() const;
    BlockCells* blockCells() const;
    bool ask(const QString& question) const;
    void tell(const QString& text, int kind, bool lockOwner) const;
    std::optional<QByteArray> convert(const QStringList& cells) const;

    LineLink& m_link;
    const BlockCodec& m_codec;
    DialogPresenter& m_presenter;
    Setup m_setup;
    Hooks m_hooks;
    quint16 m_signature = 0;
};
