/*
 * Places child items in lines that wrap. heightForWidth and setGeometry both go through arrange,
 * one to measure and one to apply, so the height promised for a width is the one used. arrange
 * skips empty items, such as hidden widgets, and splits the rest into full-row items and the runs
 * between them; a run becomes a grid of equal cells, or goes to flow when the layout is not
 * uniform. The measured height is cached for one width, so whatever changes the items or the
 * settings must call invalidate.
 */
#include "wrap_layout.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace ui {

namespace {

// A missing property reads as false, and so does an item without a widget, such as a nested
// layout.
bool takesFullRow(const QLayoutItem* item)
{
    const QWidget* widget = item->widget();
    return widget && widget->property("fullRow").toBool();
}

int itemHeight(const QLayoutItem* item, int width)
{
    const int height = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::max(height, item->minimumSize().height());
}

} // namespace

WrapLayout::WrapLayout(QWidget* parent) : QLayout(parent) {}

WrapLayout::~WrapLayout()
{
    // The layout owns its items, though not the widgets they hold, so it deletes the items itself.
    while (QLayoutItem* item = takeAt(0)) {
        delete item;
    }
}

void WrapLayout::setMaximumRowsOrColumns(int columns)
{
    maxColumns_ = std::max(0, columns);
    invalidate();
}

void WrapLayout::setUniform(bool uniform)
{
    uniform_ = uniform;
    invalidate();
}

void WrapLayout::addItem(QLayoutItem* item)
{
    items_.push_back(item);
    invalidate();
}

QLayoutItem* WrapLayout::itemAt(int index) const
{
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* WrapLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size()) {
        return nullptr;
    }
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

void WrapLayout::invalidate()
{
    // No real width is -1, so the next heightForWidth measures afresh.
    cachedWidth_ = -1;
    QLayout::invalidate();
}

// The spacing set on the layout wins, then the style's, then 6; a negative value counts as unset.
// The same gap serves between columns and between lines.
int WrapLayout::gap() const
{
    if (spacing() >= 0) {
        return spacing();
    }
    const QWidget* widget = parentWidget();
    const int styled = widget ? widget->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, widget) : -1;
    return styled >= 0 ? styled : 6;
}

int WrapLayout::cellWidthHint() const
{
    int width = 0;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty() && !takesFullRow(item)) {
            width = std::max({width, item->sizeHint().width(), item->minimumSize().width()});
        }
    }
    return width;
}

int WrapLayout::arrange(const QRect& rect, bool apply) const
{
    const QMargins margins = contentsMargins();
    const QRect area = rect.marginsRemoved(margins);
    const int width = std::max(1, area.width());
    const int spacing = gap();
    const int cellHint = std::max(1, cellWidthHint());

    QList<QLayoutItem*> visible;
    for (QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            visible.push_back(item);
        }
    }

    int y = area.y();
    bool firstLine = true;
    // The gap goes in front of each line but the first, so none trails after the last.
    auto startLine = [&] {
        if (!firstLine) {
            y += spacing;
        }
        firstLine = false;
    };

    for (qsizetype i = 0; i < visible.size();) {
        QLayoutItem* item = visible.at(i);
        if (takesFullRow(item)) {
            startLine();
            const QSize hint = item->sizeHint().expandedTo(item->minimumSize());
            const bool expands = item->expandingDirections() & Qt::Horizontal;
            const int w = expands ? width : std::min(width, hint.width());
            const int h = itemHeight(item, w);
            if (apply) {
                item->setGeometry(QRect(area.x(), y, w, h));
            }
            y += h;
            ++i;
            continue;
        }

        qsizetype runEnd = i;
        while (runEnd < visible.size() && !takesFullRow(visible.at(runEnd))) {
            ++runEnd;
        }
        if (!uniform_) {
            startLine();
            y = flow(visible.mid(i, runEnd - i), area, y, apply);
            i = runEnd;
            continue;
        }
        const int runLength = static_cast<int>(runEnd - i);
        // n cells need n - 1 gaps, so one gap is added to the width before dividing. With a width
        // of 320, a cell hint of 100 and a gap of 6, 326 / 106 gives 3 columns; a run of two items
        // lowers that to 2.
        int columns = std::max(1, (width + spacing) / (cellHint + spacing));
        columns = std::min(columns, runLength);
        if (maxColumns_ > 0) {
            columns = std::min(columns, maxColumns_);
        }
        // The cells stretch to share the width: (320 - 2 * 6) / 3 gives 102. The division rounds
        // down, so up to columns - 1 pixels stay free at the right.
        const int cellWidth = std::max(1, (width - (columns - 1) * spacing) / columns);

        for (qsizetype lineStart = i; lineStart < runEnd; lineStart += columns) {
            startLine();
            const qsizetype lineEnd = std::min(runEnd, lineStart + columns);
            int lineHeight = 0;
            // The tallest item must be known before any is placed, since all cells of the line get
            // its height. A short last line keeps the cell width, so its columns line up with
            // those above.
            for (qsizetype k = lineStart; k < lineEnd; ++k) {
                lineHeight = std::max(lineHeight, itemHeight(visible.at(k), cellWidth));
            }
            if (apply) {
                int x = area.x();
                for (qsizetype k = lineStart; k < lineEnd; ++k) {
                    visible.at(k)->setGeometry(QRect(x, y, cellWidth, lineHeight));
                    x += cellWidth + spacing;
                }
            }
            y += lineHeight;
        }
        i = runEnd;
    }
    return (y - area.y()) + margins.top() + margins.bottom();
}

// Items at their preferred widths, left to right, wrapping; returns the bottom.
int WrapLayout::flow(const QList<QLayoutItem*>& run, const QRect& area, int y, bool apply) const
{
    const int spacing = gap();
    int x = area.x();
    int lineHeight = 0;
    // Items wait here until their line ends, because only then is its height known.
    QList<QPair<QLayoutItem*, QRect>> line;
    auto finishLine = [&] {
        if (apply) {
            for (auto& [item, rect] : line) {
                rect.setHeight(lineHeight);
                item->setGeometry(rect);
            }
        }
        line.clear();
    };
    for (QLayoutItem* item : run) {
        const int w = std::min(area.width(), item->sizeHint().expandedTo(item->minimumSize()).width());
        // The first item of a line skips the width test. In an area of 200 with a gap of 6, two
        // items of 90 end at 186; a third of 50 would start at 192 and end at 242, so it wraps.
        if (!line.isEmpty() && x + w > area.x() + area.width()) {
            finishLine();
            y += lineHeight + spacing;
            x = area.x();
            lineHeight = 0;
        }
        lineHeight = std::max(lineHeight, itemHeight(item, w));
        line.push_back({item, QRect(x, y, w, 0)});
        x += w + spacing;
    }
    finishLine();
    return y + lineHeight;
}

int WrapLayout::heightForWidth(int width) const
{
    if (width != cachedWidth_) {
        cachedHeight_ = arrange(QRect(0, 0, width, 0), false);
        cachedWidth_ = width;
    }
    return cachedHeight_;
}

QSize WrapLayout::sizeHint() const
{
    const int spacing = gap();
    const int cellHint = cellWidthHint();
    int longestRun = 0;
    int run = 0;
    int fullRowWidth = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty()) {
            continue;
        }
        if (takesFullRow(item)) {
            fullRowWidth = std::max(fullRowWidth, item->sizeHint().width());
            run = 0;
        } else {
            longestRun = std::max(longestRun, ++run);
        }
    }
    // The preferred width puts the longest run on one line: four items with a cell hint of 100 and
    // a gap of 6 ask for 4 * 100 + 3 * 6 = 418, before margins.
    const int columns = maxColumns_ > 0 ? std::min(longestRun, maxColumns_) : longestRun;
    const QMargins margins = contentsMargins();
    int width = columns > 0 ? columns * cellHint + (columns - 1) * spacing : 0;
    if (!uniform_) {
        // Without uniform cells the items' own widths are added up, those of all runs together.
        int flowWidth = 0;
        for (const QLayoutItem* item : items_) {
            if (!item->isEmpty() && !takesFullRow(item)) {
                flowWidth += (flowWidth ? spacing : 0) + item->sizeHint().width();
            }
        }
        width = flowWidth;
    }
    width = std::max(width, fullRowWidth) + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrapLayout::minimumSize() const
{
    int width = 0;
    for (const QLayoutItem* item : items_) {
        if (!item->isEmpty()) {
            width = std::max(width, item->minimumSize().width());
        }
    }
    const QMargins margins = contentsMargins();
    width += margins.left() + margins.right();
    // The height at the preferred width: the real height follows the width
    // through heightForWidth; a minimum taken at the narrowest width would
    // keep windows needlessly tall.
    return {width, heightForWidth(std::max(width, sizeHint().width()))};
}

void WrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

} // namespace ui
