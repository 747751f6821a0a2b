#pragma once

#include <QStringList>

// The value cells of a block as a window shows them, in the order the block lists them.
class BlockCells
{
public:
    virtual ~BlockCells() = default;

    virtual QStringList values() const = 0;
    virtual void setValues(const QStringList& texts) = 0;
    // Ends any edit in progress and keeps the typed text, so that values() is what is on screen.
    virtual void commitEdits() = 0;
};
