#pragma once

#include <QObject>
#include <QTimer>

// One pace for everything the windows show of the line: lights, panels and the line monitor's
// lists take in what changed on its ticks, at most 25 times a second, as often as the eye
// follows. Changes that land between two ticks are painted together, in one pass, and a change
// undone before the tick is not painted at all. The clock runs only while someone waits for it.
class RefreshTick : public QObject
{
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 40;

    // The program's one clock, owned by the application.
    static RefreshTick& shared();

    // A tick within kIntervalMs; asking again before it comes asks for the same one.
    void request();
    bool isPending() const { return m_timer.isActive(); }

signals:
    void ticked();

private:
    explicit RefreshTick(QObject* parent);

    QTimer m_timer;
};
