#pragma once

#include "dialogs/MessageKinds.h"

#include <QString>

class QObject;

// Where every question and message goes: the system's message dialog in the program, a script
// in tests. The windows a call names are disabled while it waits; they are plain objects here so
// that widget-free code can name them without knowing widgets.
class DialogPresenter
{
public:
    virtual ~DialogPresenter() = default;

    // The system's dialog of `kind`; returns the button pressed.
    virtual int showMessage(const QString& text, const QString& caption, int kind, QObject* owner,
                            QObject* second = nullptr) = 0;
    // The platform's error box, for texts the integer conversion rejects.
    virtual void showErrorBox(const QString& text) = 0;
    // The platform's plain message box with a single OK button.
    virtual void showPlainMessageBox(const QString& caption, const QString& text) = 0;
};
