#pragma once

#include <QLabel>

// A label that shows its text as it stands. Left to guess, a label takes a text such as
// "<img src=/dev/zero>" (a firmware identifier from the line, an address from the settings) for
// markup and loads what it names; every label of the program is made this way.
inline QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}
