#pragma once

#include "dialogs/MessageKinds.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The constants store: the folder "Служебные" in the working folder, one subfolder per kind of
// block, and in them the constants files the configuration windows mirror their grids in.
inline const QString kStoreRootFolder = QStringLiteral("Служебные");
inline const QString kUnitConstantsFolder = QStringLiteral("Константы БО");
inline const QString kSensorConstantsFolder = QStringLiteral("Константы датчиков");

// "Служебные/<subfolder>/<file>" under the working folder.
QString constantsFilePath(const QString& workingFolder, const QString& subfolder, const QString& fileName);

// One message or question of the store, as the message dialog shows it.
struct StoreMessage
{
    QString text;
    QString caption;
    int kind = kMessageWarning;
};

// Which wording the folder checks use. The unit windows use the standard one; the sensor
// constants dialog, when it checks the folders of its own copy of the connection table, says
// "невозможна" when a folder cannot be made and reports the storage root in an information box.
enum class FolderMessageSet
{
    kStandard,
    kSensorDialogConnectionTable,
};

// The texts of every step, built from the folder or file name they concern.
namespace StoreMessages {
StoreMessage folderMissing(const QString& folder);
StoreMessage folderRefused(FolderMessageSet set, bool root);
StoreMessage folderNotCreated(FolderMessageSet set, const QString& folder, bool root);
StoreMessage fileMissing(const QString& fileName);
// Also said when the user agreed but the file could not be made.
StoreMessage fileRefused();
StoreMessage fileNotSaved(const QString& fileName);
StoreMessage linesNotRead(const QString& fileName, const QList<int>& lineNumbers);
} // namespace StoreMessages

// Checks and creates the store's folders and files with the user's consent, reads constants
// files as lines and writes them. Every question and warning goes through the presenter, which
// the owning window binds to the message dialog; when an operation fails, the user has been
// told already. Paths are resolved against the working folder given here; the process's
// current folder is never changed.
class ConstantsStore
{
public:
    ConstantsStore(QString workingFolder, MessagePresenter presenter);

    QString workingFolder() const { return m_workingFolder; }
    QString filePath(const QString& subfolder, const QString& fileName) const;

    // Makes sure "Служебные" and the subfolder inside it exist, offering to create each.
    bool PrepareConstantsFolder(const QString& subfolder,
                                FolderMessageSet messages = FolderMessageSet::kStandard) const;

    // The file's lines, cut at CR LF pairs. A missing file is offered to be created with the
    // default lines first. Nothing on failure.
    std::optional<QList<QByteArray>> LoadConstantsFile(const QString& subfolder, const QString& fileName,
                                                       const QStringList& defaultLines) const;

    // Replaces the file with these lines. The folders are not created here: a file whose folder
    // has gone is reported as one that cannot be created.
    bool SaveConstantsFile(const QString& subfolder, const QString& fileName, const QStringList& lines) const;

    // Tells the user once which lines of the file gave no value, so that what the grid still
    // shows in those rows is not taken for the file's. Nothing when every line was read.
    void ReportUnreadLines(const QString& fileName, const QList<int>& lineNumbers) const;

private:
    int say(const StoreMessage& message) const;
    bool ensureFolder(const QString& relativePath, const QString& name, FolderMessageSet messages,
                      bool root) const;

    QString m_workingFolder;
    MessagePresenter m_presenter;
};
