#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// Keeps a value that may change many times a second (the unit address adopted from every frame)
// in a store whose writes are costly. A value equal to the stored one is not written again, and
// writes come at most once per interval: a change within the interval is written when it ends,
// so the store holds the current value within one interval. flush() writes what is still due,
// for the program's end.
class ThrottledValueStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultIntervalMs = 1000;

    using Writer = std::function<void(const QString&)>;
    ThrottledValueStore(QString storedValue, Writer write, int intervalMs = kDefaultIntervalMs,
                        QObject* parent = nullptr);

    void setValue(const QString& value);
    void flush();

    QString storedValue() const { return m_stored; }
    bool writeDue() const { return m_latest != m_stored; }

private:
    void writeLatest();

    QString m_stored;
    QString m_latest;
    Writer m_write;
    QTimer m_quietTimer; // running while a write would come too soon after the last one
};
