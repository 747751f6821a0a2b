/*
 * Runs one block's write, read and signature requests and handles the unit's answers to them. Each
 * button first ends the open edit and refuses while any of the block's three codes is claimed by
 * another exchange. Write and signature encode every cell through the codec before sending, and
 * write saves the file in between. onRead fills the cells from the decoded answer and asks whether
 * to keep them, and onSignature compares the answer's first word with the signature kept when the
 * request was sent.
 */
#include "unitconfig/GridBlockExchange.h"

#include "dialogs/DialogPresenter.h"
#include "dialogs/MessageKinds.h"
#include "link/LineLink.h"
#include "unitconfig/BlockCells.h"
#include "unitconfig/ConfigBlock.h"

namespace {
// The unit's signature: D0 high byte, D1 low byte.
constexpr int kSignatureDataBytes = 2;

// Tells the window while a read answer is being handled, whatever way the handling ends.
class AnsweringScope
{
public:
    // Keeps only a reference to the hook, so the hook must outlive the scope; an empty hook is
    // skipped on both ends.
    explicit AnsweringScope(const std::function<void(bool)>& answering) : m_answering(answering)
    {
        if (m_answering)
            m_answering(true);
    }
    ~AnsweringScope()
    {
        if (m_answering)
            m_answering(false);
    }
    // A copy would report false a second time when it is destroyed.
    AnsweringScope(const AnsweringScope&) = delete;
    AnsweringScope& operator=(const AnsweringScope&) = delete;

private:
    const std::function<void(bool)>& m_answering;
};
} // namespace

// The link, the codec and the presenter are kept by reference and must outlive the exchange.
GridBlockExchange::GridBlockExchange(LineLink& link, DialogPresenter& presenter, const BlockCodec& codec,
                                     Setup setup, Hooks hooks)
    : m_link(link), m_codec(codec), m_presenter(presenter), m_setup(std::move(setup)),
      m_hooks(std::move(hooks))
{}

GridBlockExchange::~GridBlockExchange() = default;

QString GridBlockExchange::signatureMatchText()
{
    return QStringLiteral("Сигнатура совпадает");
}

QString GridBlockExchange::lineBusyText()
{
    return QStringLiteral("Идет обмен с БО в окне \"Конфигурация БО\". Повторите после его окончания.");
}

bool GridBlockExchange::lineBusy() const
{
    const ResponseDispatcher& dispatcher = m_link.dispatcher();
    // All three codes are checked, so a signature request still waiting for its answer also blocks
    // a write or a read.
    if (!dispatcher.isClaimed(m_setup.codes.write) && !dispatcher.isClaimed(m_setup.codes.read) &&
        !dispatcher.isClaimed(m_setup.codes.signature))
        return false;
    // Its answer would go to the running exchange, not to this window.
    tell(lineBusyText(), kMessageWarning, true);
    return true;
}

QString GridBlockExchange::signatureMismatchText()
{
    return QStringLiteral("Сигнатура не совпадает");
}

BlockCells* GridBlockExchange::blockCells() const
{
    return m_hooks.cells();
}

bool GridBlockExchange::ask(const QString& question) const
{
    // An empty question counts as yes; only kAnswerYes does, so any other answer counts as no.
    if (question.isEmpty())
        return true;
    return m_presenter.showMessage(question, kCaptionQuestion, kMessageQuestion, m_setup.mainWindow,
                                   m_setup.owner) == kAnswerYes;
}

void GridBlockExchange::tell(const QString& text, int kind, bool lockOwner) const
{
    // With lockOwner false, the owner is passed as nullptr, so the message disables the main
    // window alone.
    if (!text.isEmpty())
        m_presenter.showMessage(text, kCaptionMessage, kind, m_setup.mainWindow,
                                lockOwner ? m_setup.owner : nullptr);
}

std::optional<QByteArray> GridBlockExchange::convert(const QStringList& cells) const
{
    const BlockBytes converted = m_codec.encode(cells);
    if (!converted.converted()) {
        // Errors of the platform-error kind get the platform error box; others are shown with
        // their own kind.
        if (converted.errorKind == kPlatformErrorBox)
            m_presenter.showErrorBox(converted.conversionError);
        else
            tell(converted.conversionError, converted.errorKind, true);
        return std::nullopt;
    }
    return converted.bytes;
}

void GridBlockExchange::write()
{
    // Ending the edit first makes values() include the text that is still in the editor.
    blockCells()->commitEdits();
    if (lineBusy())
        return;
    if (!ask(m_setup.texts.writeQuestion))
        return;
    const QStringList cells = blockCells()->values();
    // Every cell is converted before anything is stored, so a bad cell never reaches the file.
    const std::optional<QByteArray> bytes = convert(cells);
    if (!bytes)
        return;
    // Without a save hook the block is sent unsaved; the hook has already reported its own
    // failure, and saveFailed is added after it.
    if (m_hooks.save && !m_hooks.save(cells)) {
        tell(m_setup.texts.saveFailed, kMessageWarning, true);
        return;
    }
    m_link.SendFrame(m_setup.codes.write, m_hooks.writeData ? m_hooks.writeData(*bytes) : *bytes);
}

void GridBlockExchange::read()
{
    blockCells()->commitEdits();
    if (lineBusy())
        return;
    if (!ask(m_setup.texts.readQuestion))
        return;
    // With no readData hook the request has no data; a hook returning nothing cancels the send.
    const std::optional<QByteArray> data = m_hooks.readData ? m_hooks.readData() : QByteArray();
    if (data)
        m_link.SendFrame(m_setup.codes.read, *data);
}

void GridBlockExchange::checkSignature()
{
    blockCells()->commitEdits();
    if (lineBusy())
        return;
    const std::optional<QByteArray> bytes = convert(blockCells()->values());
    if (!bytes)
        return;
    // Kept from the bytes as they were at sending, so edits made before the answer arrives do not
    // change the comparison.
    m_signature = blockSignature(*bytes);
    m_link.SendFrame(m_setup.codes.signature, m_hooks.signatureData ? m_hooks.signatureData() : QByteArray());
}

void GridBlockExchange::onWritten(const ResponseFrame&)
{
    tell(m_setup.texts.written, kMessageInformation, m_setup.writtenLocksOwner);
}

void GridBlockExchange::onRead(const ResponseFrame& answer)
{
    // A short answer does not hold the block: reading on would invent the missing bytes.
    if (!answer.hasData(m_codec.answerDataSize()))
        return;
    // The scope reports true before the cells change and false only after the save or the reload
    // has run.
    const AnsweringScope scope(m_hooks.answering);
    // An edit still open would put its old text back over what the unit sent.
    blockCells()->commitEdits();
    blockCells()->setValues(m_codec.decode(answer));
    tell(m_setup.texts.read, kMessageInformation, true);
    // "Да" saves the decoded values; any other answer reloads the file when a reload hook is set.
    if (ask(m_setup.texts.saveQuestion)) {
        if (m_hooks.save)
            m_hooks.save(blockCells()->values());
    } else if (m_hooks.reload) {
        m_hooks.reload();
    }
}

void GridBlockExchange::onSignature(const ResponseFrame& answer)
{
    if (!answer.hasData(kSignatureDataBytes))
        return;
    // Before any checkSignature call, m_signature is 0, so an answer is compared with 0.
    tell(answer.word(0) == m_signature ? signatureMatchText() : signatureMismatchText(), kMessageInformation,
         m_setup.signatureLocksOwner);
}
