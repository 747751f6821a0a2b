#include "support/WholeTexts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTableView>

namespace {
// The room a label leaves before its text: QLabel indents a framed text by half an 'x' on the
// side it is aligned to.
int labelIndentPx(const QLabel* label)
{
    if (label->indent() >= 0)
        return label->indent();
    if (label->frameWidth() == 0 || !(label->alignment() & (Qt::AlignLeft | Qt::AlignRight)))
        return 0;
    return label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - label->margin();
}

// The width a label's text needs. In a frame, its last letter also keeps a pixel away from the
// frame, or it reads as cut.
int labelNeedsPx(const QLabel* label)
{
    const QFontMetrics metrics = label->fontMetrics();
    const int advance = metrics.horizontalAdvance(label->text());
    if (label->frameWidth() == 0)
        return labelIndentPx(label) + advance;
    const int inkEnd = metrics.boundingRect(label->text()).right() + 1;
    return labelIndentPx(label) + std::max(advance, inkEnd) + 1;
}

// The width a push button's text needs: the text, the style's margin and the frame. A style's
// smallest width for any button (80 px in Fusion) is no part of it: the design's 75 px "OK" holds
// its text.
int pushButtonNeedsPx(const QPushButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QStyle* style = button->style();
    int frame = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    if (button->autoDefault() || button->isDefault())
        frame += style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, &option, button);
    QString text = button->text();
    text.remove(QLatin1Char('&'));
    int iconPx = 0;
    if (!button->icon().isNull())
        iconPx = button->iconSize().width() + 4;
    return button->fontMetrics().horizontalAdvance(text) + iconPx +
           style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) + 2 * frame;
}
} // namespace

QStringList clippedTexts(QWidget* root)
{
    QStringList clipped;
    const auto report = [&clipped](const QString& text, int needs, int has) {
        if (needs > has)
            clipped << QStringLiteral("\"%1\" needs %2 px, has %3").arg(text).arg(needs).arg(has);
    };
    // A header draws its text in the style's label rectangle of the section, in bold where it
    // highlights the selected column.
    const auto reportHeader = [&report](const QHeaderView* header, int section) {
        QStyleOptionHeader option;
        option.initFrom(header);
        option.orientation = Qt::Horizontal;
        option.section = section;
        option.text = header->model()->headerData(section, Qt::Horizontal).toString();
        option.rect = QRect(0, 0, header->sectionSize(section), header->height());
        QFont font = header->font();
        font.setBold(header->highlightSections());
        const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        report(option.text, QFontMetrics(font).horizontalAdvance(option.text), label.width());
    };
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        if (label->wordWrap()) {
            // A wrapped text shows whole when the label is as tall as its lines at its width.
            const int width = label->width();
            if (label->heightForWidth(width) > label->height())
                clipped << QStringLiteral("\"%1\" needs %2 px of height, has %3")
                               .arg(label->text())
                               .arg(label->heightForWidth(width))
                               .arg(label->height());
            continue;
        }
        report(label->text(), labelNeedsPx(label), label->contentsRect().width() - 2 * label->margin());
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisible() || button->text().isEmpty())
            continue;
        const auto* push = qobject_cast<QPushButton*>(button);
        report(button->text(), push ? pushButtonNeedsPx(push) : button->sizeHint().width(), button->width());
    }
    for (QComboBox* choice : root->findChildren<QComboBox*>()) {
        if (choice->isVisible())
            report(QStringLiteral("choices of %1").arg(choice->objectName()), choice->sizeHint().width(),
                   choice->width());
    }
    for (QGroupBox* box : root->findChildren<QGroupBox*>()) {
        if (box->isVisible())
            report(box->title(), box->minimumSizeHint().width(), box->width());
    }
    for (QTabBar* bar : root->findChildren<QTabBar*>()) {
        if (bar->isVisible())
            report(QStringLiteral("tabs of %1").arg(bar->tabText(0)), bar->sizeHint().width(), bar->width());
    }
    for (QTableView* table : root->findChildren<QTableView*>()) {
        if (!table->isVisible())
            continue;
        QAbstractItemModel* model = table->model();
        QHeaderView* header = table->horizontalHeader();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (header->isVisible())
                reportHeader(header, c);
            // The widest cell of the column, by the view's own measure.
            report(QStringLiteral("column %1 of %2").arg(c).arg(table->objectName()),
                   static_cast<QAbstractItemView*>(table)->sizeHintForColumn(c), table->columnWidth(c));
        }
    }
    return clipped;
}
