/*
 * Runs one pass of requests over the configuration rows on the line. start plans the steps for the
 * chosen mode, claims the dispatcher for the steps' function codes and sends the first step. Each
 * step then ends with a matching answer in onAnswer, or in noAnswer once every send has timed out,
 * and next moves on until finish releases the claim and emits finished. Rows are updated in place,
 * and rowChanged tells the window which one changed. Only one step is in flight at a time, and
 * setRows is ignored while a pass runs, so the steps' indices into m_rows stay valid.
 */
#include "unitconfig/UnitConfigurationSequence.h"

#include "link/FunctionCodes.h"
#include "link/LineLink.h"
#include "monitor/FirmwareInfo.h"
#include "unitconfig/ConstantsStore.h"
#include "unitconfig/ConstantsTextFile.h"

#include <QDir>
#include <QFileInfo>

#include <set>

namespace {
// Subfolder of the read folder for one unit, used when a read covers several units.
QString unitFolderName(int unit)
{
    return QStringLiteral("БО %1").arg(unit);
}
} // namespace

UnitConfigurationSequence::UnitConfigurationSequence(LineLink& link, QObject* parent)
    : QObject(parent), m_link(link)
{
    // One timeout covers each send; onTimeout restarts it for every resend.
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(kAnswerTimeoutMs);
    // A coarse timer may fire up to 5 % early: a slow unit would be given up on too soon.
    m_timeout.setTimerType(Qt::PreciseTimer);
    connect(&m_timeout, &QTimer::timeout, this, &UnitConfigurationSequence::onTimeout);
}

UnitConfigurationSequence::~UnitConfigurationSequence()
{
    // The answers go back to their owners whatever ends the sequence.
    if (m_running) {
        m_timeout.stop();
        m_link.dispatcher().releaseClaim();
    }
}

QString UnitConfigurationSequence::writeStoppedTip()
{
    return QStringLiteral("Запись остановлена до ответа БО: блок в БО не проверен");
}

void UnitConfigurationSequence::setRows(QList<UnitConfigurationRow> rows)
{
    // Rows given while a pass runs are dropped, so the step indices into m_rows stay valid.
    if (!m_running)
        m_rows = std::move(rows);
}

void UnitConfigurationSequence::planSteps(Mode mode)
{
    m_steps.clear();
    int lastUnit = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        const UnitConfigurationRow& row = m_rows.at(i);
        const GridBlockExchange::Codes codes = row.codes();
        switch (mode) {
        case Mode::Compare:
            // Compare asks each unit's firmware identity before that unit's first row, on step row
            // -1. The check is against the previous row only, so it relies on build keeping a
            // unit's rows together. The unit's old entry is cleared first.
            if (row.unitAddress != lastUnit) {
                m_firmware.remove(row.unitAddress);
                m_steps.push_back({Action::Identity, -1, row.unitAddress, FunctionCode::kUnitInfo, {}});
                lastUnit = row.unitAddress;
            }
            m_steps.push_back({Action::Signature, i, row.unitAddress, codes.signature, row.signatureData()});
            break;
        case Mode::WriteDiffering:
            // Only a row the last compare found differing, whose file gave a signature, is
            // written; the signature step right after it checks the write.
            if (row.state == BlockState::Differs && row.fileSignature) {
                m_steps.push_back({Action::Write, i, row.unitAddress, codes.write, row.writeData});
                m_steps.push_back(
                    {Action::Signature, i, row.unitAddress, codes.signature, row.signatureData()});
            }
            break;
        case Mode::ReadToFolder:
            m_steps.push_back({Action::Read, i, row.unitAddress, codes.read, row.readData()});
            break;
        }
    }
}

bool UnitConfigurationSequence::start(Mode mode)
{
    if (m_running)
        return false;
    planSteps(mode);
    if (m_steps.empty())
        return false;
    // Each code is claimed once, however many steps use it. Answers with these codes go to
    // onAnswer until the claim is released.
    std::set<quint8> codes;
    for (const Step& step : m_steps)
        codes.insert(step.code);
    // A refused claim leaves the sequence idle and returns false, the same as an empty plan.
    if (!m_link.dispatcher().claim(std::vector<quint8>(codes.begin(), codes.end()),
                                   [this](const ResponseFrame& answer) { onAnswer(answer); }))
        return false;
    m_running = true;
    m_step = 0;
    sendCurrent();
    return true;
}

void UnitConfigurationSequence::stop()
{
    if (!m_running)
        return;
    // Stopping during a write leaves the block in the unit unknown, so the row gets a tip saying
    // so before the pass ends as stopped.
    const Step& step = m_steps.at(size_t(m_step));
    if (step.action == Action::Write) {
        m_rows[step.row].stateTip = writeStoppedTip();
        emit rowChanged(step.row);
    }
    finish(true, QString());
}

QString UnitConfigurationSequence::progressText() const
{
    // Describes the step in flight: step index 2 of 10 reads "3 из 10". The text is empty before
    // or after a pass.
    if (m_step < 0 || m_step >= stepCount())
        return QString();
    const Step& step = m_steps.at(size_t(m_step));
    const QString block = step.row < 0 ? QStringLiteral("идентификатор ПО") : m_rows.at(step.row).blockName;
    return QStringLiteral("Адрес %1: %2, %3 из %4")
        .arg(step.unit)
        .arg(block)
        .arg(m_step + 1)
        .arg(stepCount());
}

void UnitConfigurationSequence::sendCurrent()
{
    // The send count restarts with each step; onTimeout resends until kSendsPerRequest sends in
    // all have gone out, each with a full timeout.
    m_sends = 1;
    emit progressed();
    const Step& step = m_steps.at(size_t(m_step));
    m_link.SendFrameTo(quint8(step.unit), step.code, step.data);
    m_timeout.start();
}

void UnitConfigurationSequence::onTimeout()
{
    if (!m_running)
        return;
    if (m_sends < kSendsPerRequest) {
        ++m_sends;
        const Step& step = m_steps.at(size_t(m_step));
        m_link.SendFrameTo(quint8(step.unit), step.code, step.data);
        m_timeout.start();
        return;
    }
    noAnswer();
}

void UnitConfigurationSequence::noAnswer()
{
    const Step step = m_steps.at(size_t(m_step));
    if (step.row < 0) {
        m_firmware[step.unit] = noAnswerText();
    } else {
        UnitConfigurationRow& row = m_rows[step.row];
        if (step.action == Action::Signature)
            row.unitSignature.reset();
        // A file that cannot be compared keeps saying why.
        if (row.state != BlockState::NoFile && row.state != BlockState::FileError)
            row.state = BlockState::NoAnswer;
        emit rowChanged(step.row);
        // A write that was not acknowledged is not checked: its signature would say nothing new.
        if (step.action == Action::Write)
            ++m_step;
    }
    next();
}

void UnitConfigurationSequence::onAnswer(const ResponseFrame& answer)
{
    if (!m_running)
        return;
    const Step step = m_steps.at(size_t(m_step));
    // Another unit on the line, or an answer to a request the sequence no longer waits for.
    if (answer.code() != step.code || answer.address() != quint8(step.unit))
        return;
    m_timeout.stop();

    // Identity answers fill the firmware map and touch no row.
    if (step.row < 0) {
        m_firmware[step.unit] = FormatFirmwareInfo(answer);
        next();
        return;
    }
    UnitConfigurationRow& row = m_rows[step.row];
    switch (step.action) {
    case Action::Signature:
        row.unitSignature = answer.word(0);
        // The state changes only when the file gave a signature; NoFile and FileError rows keep
        // their state but still show the unit's signature.
        if (row.fileSignature)
            row.state = *row.unitSignature == *row.fileSignature ? BlockState::Matches : BlockState::Differs;
        row.stateTip.clear();
        break;
    case Action::Write:
        row.stateTip.clear();
        break;
    case Action::Read: {
        QString problem;
        // A read that cannot be saved ends the whole pass as stopped, with the problem as the
        // reason; the row's state is left as it was.
        if (!saveRead(step.row, answer, &problem)) {
            emit rowChanged(step.row);
            finish(true, problem);
            return;
        }
        row.state = BlockState::Read;
        row.stateTip.clear();
        break;
    }
    case Action::Identity:
        break;
    }
    emit rowChanged(step.row);
    next();
}

void UnitConfigurationSequence::next()
{
    ++m_step;
    // Past the last step the pass ends as finished, not stopped.
    if (m_step >= stepCount()) {
        finish(false, QString());
        return;
    }
    sendCurrent();
}

void UnitConfigurationSequence::finish(bool stopped, const QString& problem)
{
    // Every pass ends here. The timer is stopped first so that no late timeout resends.
    m_timeout.stop();
    m_running = false;
    m_link.dispatcher().releaseClaim();
    emit finished(stopped, problem);
}

QString UnitConfigurationSequence::readFilePath(const UnitConfigurationRow& row) const
{
    // Rows of several distinct units are saved in one subfolder per unit, so their files do not
    // overwrite one another; a single unit's files go straight into the read folder.
    std::set<int> units;
    for (const UnitConfigurationRow& r : m_rows)
        units.insert(r.unitAddress);
    const QString base =
        units.size() > 1 ? QDir(m_readFolder).filePath(unitFolderName(row.unitAddress)) : m_readFolder;
    return constantsFilePath(base, row.subfolder, row.fileName);
}

bool UnitConfigurationSequence::saveRead(int rowIndex, const ResponseFrame& answer, QString* problem)
{
    const UnitConfigurationRow& row = m_rows.at(rowIndex);
    const std::optional<QByteArray> content = UnitConfigurationPlan::fileContentFromAnswer(row, answer);
    const QString path = readFilePath(row);
    if (!content) {
        *problem =
            QStringLiteral("Ответ БО на чтение блока \"%1\" неполон. Чтение остановлено.").arg(row.blockName);
        return false;
    }
    // The folders are made first, because the unit and block subfolders may not exist yet in a
    // fresh read folder.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !replaceFileContent(path, *content)) {
        *problem = QStringLiteral("Не удается записать файл %1. Чтение остановлено.")
                       .arg(QDir::toNativeSeparators(path));
        return false;
    }
    return true;
}
