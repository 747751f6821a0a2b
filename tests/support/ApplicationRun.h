#pragma once

#include <functional>

class QObject;
class QWidget;

// Runs QApplication::exec() as the program's main() does, for tests of how the program ends.
// `action` runs once the loop has started. Returns true when the loop ended by itself within
// timeoutMs; a loop still waiting then is ended and false returned. A loop that spins without
// handling events can be ended by no timer: a watchdog thread then aborts the test program.
bool runApplicationUntilItEnds(const std::function<void()>& action, int timeoutMs = 5000);

// Runs `action` once, as soon as `ready` holds, checking every few milliseconds from the event
// loop for as long as `context` lives.
void whenReady(QObject* context, const std::function<bool()>& ready, const std::function<void()>& action);

// The window manager's close command (Alt+F4, a close box): a spontaneous close event to the
// window, delivered the way the platform delivers it.
void sendCloseCommand(QWidget& window);
