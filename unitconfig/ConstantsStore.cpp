/*
 * Finds and creates the constants folders and files under the working folder, asking the user
 * first, and loads or saves files through the constants text file helpers. Each message is built
 * by a StoreMessages function and shown through say, whose answer picks the next step.
 * LoadConstantsFile and SaveConstantsFile create no folders. A missing folder therefore makes
 * their write fail, and it is reported as a refused or unsaved file. For this reason
 * PrepareConstantsFolder has to succeed before either of them can make a file.
 */
#include "unitconfig/ConstantsStore.h"

#include "unitconfig/ConstantsTextFile.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString kRefusalText =
    QStringLiteral("Место хранения констант не определено. Работа с константами не возможна");
const QString kCaptionInformation = QStringLiteral("Информация");

// Lines are stored as Windows-1251 with CR LF ends, and the file is replaced whole, so a failed
// write leaves the old file as it was.
bool writeConstantsFile(const QString& path, const QStringList& lines)
{
    return replaceFileContent(path, constantsFileContent(lines));
}
} // namespace

// Example: working folder /w, subfolder "Константы БО" and file a.txt give /w/Служебные/Константы
// БО/a.txt.
QString constantsFilePath(const QString& workingFolder, const QString& subfolder, const QString& fileName)
{
    return QDir(workingFolder)
        .filePath(kStoreRootFolder + QLatin1Char('/') + subfolder + QLatin1Char('/') + fileName);
}

namespace StoreMessages {
StoreMessage folderMissing(const QString& folder)
{
    return {QStringLiteral("Папка %1 отстутвует. Создать ее?").arg(folder), kCaptionQuestion,
            kMessageQuestion};
}

// A root refused in the sensor dialog's set shows an information box. The subfolder, and every
// case of the standard set, gives a warning.
StoreMessage folderRefused(FolderMessageSet set, bool root)
{
    if (root && set == FolderMessageSet::kSensorDialogConnectionTable)
        return {kRefusalText, kCaptionInformation, kMessageInformation};
    return {kRefusalText, kCaptionMessage, kMessageWarning};
}

// The two sets differ in wording ("невозможна" or "не возможна"), and the sensor set also uses an
// information box for the root.
StoreMessage folderNotCreated(FolderMessageSet set, const QString& folder, bool root)
{
    if (set == FolderMessageSet::kSensorDialogConnectionTable) {
        const QString text =
            QStringLiteral("Не удается создать папку %1. Работа с константами невозможна").arg(folder);
        if (root)
            return {text, kCaptionInformation, kMessageInformation};
        return {text, kCaptionMessage, kMessageWarning};
    }
    return {QStringLiteral("Не удается создать папку %1. Работа с константами не возможна").arg(folder),
            kCaptionMessage, kMessageWarning};
}

StoreMessage fileMissing(const QString& fileName)
{
    return {QStringLiteral("Файл %1 отсутствует. Создать файл со значениями по умолчпнию?").arg(fileName),
            kCaptionQuestion, kMessageQuestion};
}

StoreMessage fileRefused()
{
    return {kRefusalText, kCaptionMessage, kMessageWarning};
}

StoreMessage fileNotSaved(const QString& fileName)
{
    return {QStringLiteral("Невозможно создать файл %1. Работа с константами не возможна").arg(fileName),
            kCaptionMessage, kMessageWarning};
}

StoreMessage linesNotRead(const QString& fileName, const QList<int>& lineNumbers)
{
    QStringList numbers;
    for (int line : lineNumbers)
        numbers << QString::number(line);
    const QString text =
        lineNumbers.size() == 1
            ? QStringLiteral("В файле %1 не прочитана строка %2. Проверьте ее значение в таблице")
            : QStringLiteral("В файле %1 не прочитаны строки %2. Проверьте их значения в таблице");
    return {text.arg(fileName, numbers.join(QStringLiteral(", "))), kCaptionMessage, kMessageWarning};
}
} // namespace StoreMessages

ConstantsStore::ConstantsStore(QString workingFolder, MessagePresenter presenter)
    : m_workingFolder(std::move(workingFolder)), m_presenter(std::move(presenter))
{}

QString ConstantsStore::filePath(const QString& subfolder, const QString& fileName) const
{
    return constantsFilePath(m_workingFolder, subfolder, fileName);
}

int ConstantsStore::say(const StoreMessage& message) const
{
    // Without a presenter nobody can agree, so every question counts as "Нет".
    if (!m_presenter)
        return kAnswerNo;
    return m_presenter(message.text, message.caption, message.kind);
}

bool ConstantsStore::ensureFolder(const QString& relativePath, const QString& name, FolderMessageSet messages,
                                  bool root) const
{
    const QDir working(m_workingFolder);
    // An existing directory needs no question. A plain file with that name is no directory, so the
    // user is asked, and mkdir then fails.
    if (QFileInfo(working.filePath(relativePath)).isDir())
        return true;
    if (say(StoreMessages::folderMissing(name)) != kAnswerYes) {
        say(StoreMessages::folderRefused(messages, root));
        return false;
    }
    // mkdir makes one level only, which is why PrepareConstantsFolder checks the root before its
    // subfolder.
    if (!working.mkdir(relativePath)) {
        say(StoreMessages::folderNotCreated(messages, name, root));
        return false;
    }
    return true;
}

bool ConstantsStore::PrepareConstantsFolder(const QString& subfolder, FolderMessageSet messages) const
{
    // The && stops at the root: when the root is missing and refused, the subfolder is never asked
    // about.
    return ensureFolder(kStoreRootFolder, kStoreRootFolder, messages, true) &&
           ensureFolder(kStoreRootFolder + QLatin1Char('/') + subfolder, subfolder, messages, false);
}

std::optional<QList<QByteArray>> ConstantsStore::LoadConstantsFile(const QString& subfolder,
                                                                   const QString& fileName,
                                                                   const QStringList& defaultLines) const
{
    const QString path = filePath(subfolder, fileName);
    std::optional<QByteArray> content = readConstantsFile(path);
    if (!content) {
        if (say(StoreMessages::fileMissing(fileName)) != kAnswerYes) {
            say(StoreMessages::fileRefused());
            return std::nullopt;
        }
        // The file is read back after writing, so the lines returned are those on disk, not the
        // defaults in memory.
        if (writeConstantsFile(path, defaultLines))
            content = readConstantsFile(path);
        if (!content) {
            // The user agreed, but there is still no file to work with.
            say(StoreMessages::fileRefused());
            return std::nullopt;
        }
    }
    // An existing empty file yields no lines, and IntegerBlock::applyFileLines then reports every
    // row as unread.
    return splitConstantsLines(*content);
}

void ConstantsStore::ReportUnreadLines(const QString& fileName, const QList<int>& lineNumbers) const
{
    if (!lineNumbers.isEmpty())
        say(StoreMessages::linesNotRead(fileName, lineNumbers));
}

bool ConstantsStore::SaveConstantsFile(const QString& subfolder, const QString& fileName,
                                       const QStringList& lines) const
{
    if (writeConstantsFile(filePath(subfolder, fileName), lines))
        return true;
    say(StoreMessages::fileNotSaved(fileName));
    return false;
}
