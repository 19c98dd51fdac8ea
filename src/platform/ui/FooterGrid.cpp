/*
 * Adds a footer strip under a table view's rows, drawing for each visible column a sunken box with
 * that column's text. updateGeometries reserves the strip by raising the viewport's bottom margin
 * to the font height plus 10 and places the footer widget there. The footer takes each cell's
 * position from the view's own column geometry, so resizing or moving a header section or
 * scrolling sideways only needs a repaint, which the constructor connects.
 */
#include "platform/ui/FooterGrid.h"

#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>

namespace platform::ui {

class TFooterGrid::TFooterRow : public QWidget {
public:
    explicit TFooterRow(TFooterGrid* grid) : QWidget(grid), FGrid(grid) { setObjectName(QStringLiteral("Footer")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        const QColor line = palette().color(QPalette::Mid);
        p.setPen(line);
        p.drawLine(rect().topLeft(), rect().topRight());
        QHeaderView* h = FGrid->horizontalHeader();
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c)) continue;
            const QRect cell = FGrid->FooterCellRect(c);
            // Cells scrolled wholly out of the footer are skipped.
            if (cell.right() < 0 || cell.left() > width()) continue;
            // Each cell is a sunken box inside the footer, as the grid suite draws it.
            const QRect box = cell.adjusted(1, 3, -2, -3);
            p.setPen(line);
            p.setBrush(palette().color(QPalette::Base));
            p.drawRect(box);
            const QString text = FGrid->FooterText(c);
            if (text.isEmpty()) continue;
            p.setPen(palette().color(QPalette::Text));
            const QRect inner = box.adjusted(3, 0, -3, 0);
            p.drawText(inner, Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(text, Qt::ElideRight, inner.width()));
        }
    }

private:
    TFooterGrid* FGrid;
};

TFooterGrid::TFooterGrid(QWidget* parent, const QString& name) : QTableView(parent), FFooter(new TFooterRow(this))
{
    setObjectName(name);
    auto repaint = [this] { FFooter->update(); };
    connect(horizontalHeader(), &QHeaderView::sectionResized, FFooter, repaint);
    connect(horizontalHeader(), &QHeaderView::sectionMoved, FFooter, repaint);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, FFooter, repaint);
}

QWidget* TFooterGrid::Footer() const { return FFooter; }

void TFooterGrid::SetFooterText(int column, const QString& text)
{
    FTexts[column] = text;
    FFooter->update();
}

QRect TFooterGrid::FooterCellRect(int column) const
{
    // The footer starts where the viewport starts, so the column's viewport position holds for it.
    return QRect(columnViewportPosition(column), 0, columnWidth(column), FFooter->height());
}

void TFooterGrid::updateGeometries()
{
    QTableView::updateGeometries();
    // A font 13 px high gives a 23 px footer strip.
    const int h = fontMetrics().height() + 10;
    QMargins m = viewportMargins();
    // The base sets the margins for its headers only; the footer takes a strip under the rows.
    if (m.bottom() != h) {
        m.setBottom(h);
        setViewportMargins(m);
    }
    const QRect vp = viewport()->geometry();
    // Directly under the viewport with its left and width, so the footer's cells line up with the
    // columns; raise keeps it above the view's other children.
    FFooter->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), h);
    FFooter->raise();
    FFooter->update();
}

}   // namespace platform::ui
