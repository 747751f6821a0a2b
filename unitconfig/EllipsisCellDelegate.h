#pragma once

#include <QStyledItemDelegate>
#include <functional>

// The editor of a cell with a button in it (an ellipsis): the text can be typed as in any cell,
// and the button hands the cell's text to a chooser whose result becomes the cell's text.
class EllipsisCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using Chooser = std::function<QString(const QString& currentText)>;

    explicit EllipsisCellDelegate(Chooser choose, QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;

    // The button's object name, for finding it in the open editor.
    static QString buttonName();

private:
    void chooseFor(const QPersistentModelIndex& index);

    Chooser m_choose;
};
