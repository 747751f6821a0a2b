#include "unitconfig/EllipsisCellDelegate.h"

#include <QLineEdit>
#include <QResizeEvent>
#include <QToolButton>

namespace {
// A line edit with the button inside its right end, so the editor stays one widget and ends
// its edit like any other cell editor.
class EllipsisLineEdit : public QLineEdit
{
public:
    explicit EllipsisLineEdit(QWidget* parent) : QLineEdit(parent), m_button(new QToolButton(this))
    {
        m_button->setObjectName(EllipsisCellDelegate::buttonName());
        m_button->setText(QStringLiteral("..."));
        m_button->setCursor(Qt::ArrowCursor);
        // Clicking the button leaves the focus, and the typed text, in the line.
        m_button->setFocusPolicy(Qt::NoFocus);
    }

    QToolButton* button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLineEdit::resizeEvent(event);
        const int side = event->size().height();
        m_button->setGeometry(event->size().width() - side, 0, side, side);
        setTextMargins(0, 0, side, 0);
    }

private:
    QToolButton* m_button;
};
} // namespace

EllipsisCellDelegate::EllipsisCellDelegate(Chooser choose, QObject* parent)
    : QStyledItemDelegate(parent), m_choose(std::move(choose))
{}

QString EllipsisCellDelegate::buttonName()
{
    return QStringLiteral("EllipsisButton");
}

QWidget* EllipsisCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const
{
    auto* editor = new EllipsisLineEdit(parent);
    auto* self = const_cast<EllipsisCellDelegate*>(this);
    connect(editor->button(), &QToolButton::clicked, self,
            [self, editor, cell = QPersistentModelIndex(index)] {
                // The cell keeps what was typed so far, and the editor closes before the chooser waits:
                // the chooser disables the window, which would end the edit under its feet.
                emit self->commitData(editor);
                emit self->closeEditor(editor, QAbstractItemDelegate::NoHint);
                // Chosen once this click has returned, when the editor may already be gone.
                QMetaObject::invokeMethod(
                    self, [self, cell] { self->chooseFor(cell); }, Qt::QueuedConnection);
            });
    return editor;
}

void EllipsisCellDelegate::chooseFor(const QPersistentModelIndex& index)
{
    if (!index.isValid() || !m_choose)
        return;
    const QString chosen = m_choose(index.data(Qt::EditRole).toString());
    // The grid may have changed while the chooser waited; only a cell still there takes it.
    if (index.isValid())
        const_cast<QAbstractItemModel*>(index.model())->setData(index, chosen, Qt::EditRole);
}
