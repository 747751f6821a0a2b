/*
 * clickCell clicks the centre of a cell in the viewport and returns the editor that opened, if
 * any. typeIntoCell needs a line edit; selecting all first makes the typed text replace the old
 * value.
 */
#include "support/GridInput.h"

#include "unitconfig/BlockGrid.h"

#include <QLineEdit>
#include <QTest>

QWidget* clickCell(BlockGrid* grid, int row, int column)
{
    const QPoint centre = grid->visualItemRect(grid->item(row, column)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, centre);
    return grid->indexWidget(grid->model()->index(row, column));
}

void typeIntoCell(BlockGrid* grid, int row, int column, const QString& text)
{
    auto* editor = qobject_cast<QLineEdit*>(clickCell(grid, row, column));
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
}
