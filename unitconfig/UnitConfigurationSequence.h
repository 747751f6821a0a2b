#pragma once

#include "unitconfig/UnitConfigurationPlan.h"

#include <QMap>
#include <QObject>
#include <QTimer>

class LineLink;

// Talks to one or several units about the rows of a plan, one request at a time in the rows'
// order: each request waits for its own answer (the same function code from the same unit) for
// a second, is sent once more, and then counts as unanswered and the sequence goes on. While it
// runs the answers of its codes come to it instead of to the configuration windows, so no
// dialog is shown per answer; everything else on the line goes where it always goes. It never
// waits in a loop of its own: a timer and the dispatcher drive it.
class UnitConfigurationSequence : public QObject
{
    Q_OBJECT
public:
    static constexpr int kAnswerTimeoutMs = 1000;
    static constexpr int kSendsPerRequest = 2;

    enum class Mode
    {
        Compare,        // the unit's identity, then every block's signature
        WriteDiffering, // every block that differs, written from its file and compared again
        ReadToFolder,   // every block read and saved as its window would save it
    };

    explicit UnitConfigurationSequence(LineLink& link, QObject* parent = nullptr);
    ~UnitConfigurationSequence() override;

    void setRows(QList<UnitConfigurationRow> rows);
    const QList<UnitConfigurationRow>& rows() const { return m_rows; }

    // For ReadToFolder: where the store's folders are laid out, one store per unit when there are
    // several ("БО 5/Служебные/...").
    void setReadFolder(const QString& folder) { m_readFolder = folder; }

    // False when there is nothing to do or another exchange holds the answers.
    bool start(Mode mode);
    // Stops at once; a block being written is marked so.
    void stop();
    bool running() const { return m_running; }

    // The identity each unit gave to the first request of a comparison ("нет ответа" if none).
    const QMap<int, QString>& firmware() const { return m_firmware; }

    // The line about the request under way: "Адрес 5: Константы БО, 7 из 23".
    QString progressText() const;
    int stepCount() const { return int(m_steps.size()); }
    int stepIndex() const { return m_step; }

    static QString noAnswerText() { return QStringLiteral("нет ответа"); }
    static QString writeStoppedTip();

signals:
    void progressed();
    void rowChanged(int row);
    // `problem` is empty unless something failed that the user must be told about.
    void finished(bool stopped, const QString& problem);

private:
    enum class Action
    {
        Identity,
        Signature,
        Write,
        Read,
    };
    struct Step
    {
        Action action;
        int row; // -1 for the identity
        int unit;
        quint8 code;
        QByteArray data;
    };

    void planSteps(Mode mode);
    void sendCurrent();
    void onAnswer(const ResponseFrame& answer);
    void onTimeout();
    void noAnswer();
    void next();
    void finish(bool stopped, const QString& problem);
    bool saveRead(int rowIndex, const ResponseFrame& answer, QString* problem);
    QString readFilePath(const UnitConfigurationRow& row) const;

    LineLink& m_link;
    QList<UnitConfigurationRow> m_rows;
    QString m_readFolder;
    std::vector<Step> m_steps;
    int m_step = -1;
    int m_sends = 0;
    bool m_running = false;
    QTimer m_timeout;
    QMap<int, QString> m_firmware;
};
