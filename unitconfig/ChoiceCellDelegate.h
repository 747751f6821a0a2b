#pragma once

#include <QStringList>
#include <QStyledItemDelegate>

// The editor of a cell whose text is picked from a fixed list: a drop-down that offers the list
// and puts the picked text into the cell at once. A cell whose text is in no entry shows no
// entry picked and keeps its text until one is.
class ChoiceCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ChoiceCellDelegate(QStringList choices, QObject* parent = nullptr);

    const QStringList& choices() const { return m_choices; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

    // How wide the drop-down must be to show its longest entry whole, in the style of `view`.
    int editorWidth(QWidget* view) const;

private:
    QStringList m_choices;
};
