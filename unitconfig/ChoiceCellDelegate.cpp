#include "unitconfig/ChoiceCellDelegate.h"

#include <QComboBox>

ChoiceCellDelegate::ChoiceCellDelegate(QStringList choices, QObject* parent)
    : QStyledItemDelegate(parent), m_choices(std::move(choices))
{}

QWidget* ChoiceCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                          const QModelIndex&) const
{
    auto* editor = new QComboBox(parent);
    editor->addItems(m_choices);
    auto* self = const_cast<ChoiceCellDelegate*>(this);
    // A pick is the whole edit: the cell takes it at once, as a list box cell would.
    connect(editor, &QComboBox::activated, self, [self, editor] {
        emit self->commitData(editor);
        emit self->closeEditor(editor, QAbstractItemDelegate::NoHint);
    });
    return editor;
}

void ChoiceCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* list = static_cast<QComboBox*>(editor);
    list->setCurrentIndex(list->findText(index.data(Qt::EditRole).toString(), Qt::MatchExactly));
}

void ChoiceCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                      const QModelIndex& index) const
{
    const auto* list = static_cast<QComboBox*>(editor);
    // Nothing picked yet: the cell keeps its text, even one that is no entry.
    if (list->currentIndex() >= 0)
        model->setData(index, list->currentText(), Qt::EditRole);
}

int ChoiceCellDelegate::editorWidth(QWidget* view) const
{
    QComboBox probe(view);
    probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    probe.addItems(m_choices);
    return probe.sizeHint().width();
}
