/*
 * Shows the rows of a RowSource through a small pool of template instances (slots) that are
 * rebound as rows scroll in and out. Source changes, scrolling, resizing, font changes and a new
 * template all end in relayout(), which works out the visible rows from the scroll bar and one
 * shared row height. A slot's row is -1 while it is free. Selection, current row and anchor are
 * plain row indexes, independent of the slots, and are painted on the viewport behind the row
 * widgets.
 */
#include "list_view.h"

#include "markup_loader.h"
#include "text_block.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

#include <algorithm>

namespace ui {

ListView::ListView(QWidget* parent) : Element<QAbstractScrollArea>(parent)
{
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    selectionColor_ = palette().color(QPalette::Highlight);
    selectionColor_.setAlpha(60);
}

ListView::~ListView() = default;

void ListView::setItemsSource(const QString& path)
{
    itemsPath_ = path;
    // The source depends on both path and context, so a change of either resolves it again and the
    // two may be set in any order.
    dataContextChanged();
}

void ListView::setSelectionColor(const QColor& color)
{
    selectionColor_ = color;
    viewport()->update();
}

void ListView::setItemTemplate(DataTemplate itemTemplate)
{
    for (Slot& slot : slots_) {
        delete slot.container;
    }
    slots_.clear();
    rowHeight_ = 0;
    template_ = std::move(itemTemplate);
    if (!template_.isEmpty()) {
        // One slot is made even without rows, because rowHeight() measures the first slot.
        newSlot();
    }
    relayout();
}

int ListView::count() const
{
    return source_ ? source_->count() : 0;
}

void ListView::dataContextChanged()
{
    bindSource(itemsPath_.isEmpty() ? nullptr : resolveItemsSource(DataContext(), itemsPath_));
}

void ListView::bindSource(std::shared_ptr<RowSource> source)
{
    if (source_) {
        // The same source may be bound again when a context is set anew; without this its signals
        // would arrive twice.
        source_->disconnect(this);
    }
    source_ = std::move(source);
    if (source_) {
        connect(source_.get(), &RowSource::inserted, this, &ListView::onInserted);
        connect(source_.get(), &RowSource::cleared, this, &ListView::onCleared);
    }
    // Selection, scroll position and slots still refer to the old rows, so a new source starts
    // like a cleared one.
    onCleared();
}

void ListView::onInserted(int row)
{
    std::set<int> shifted;
    for (int selected : selection_) {
        // Indexes follow their rows: inserting at 2 turns {1, 2, 5} into {1, 3, 6}.
        shifted.insert(selected >= row ? selected + 1 : selected);
    }
    selection_ = std::move(shifted);
    if (current_ >= row) {
        ++current_;
    }
    for (Slot& slot : slots_) {
        if (slot.row >= row) {
            // Slots from the insertion point on hold content that now belongs one row further
            // down; freeing them forces a rebind.
            slot.row = -1;
        }
    }
    relayout();
}

void ListView::onCleared()
{
    selection_.clear();
    current_ = anchor_ = pressedRow_ = -1;
    for (Slot& slot : slots_) {
        // Freed before the scroll bar moves, since that can already run relayout(), which takes a
        // slot with a matching row as up to date.
        slot.row = -1;
    }
    verticalScrollBar()->setValue(0);
    relayout();
}

ListView::Slot& ListView::newSlot()
{
    QWidget* container = template_.LoadContent(viewport());
    // bindSlot() uses this cast unchecked, so other roots are refused here, and deleted because no
    // slot holds them yet.
    if (!dynamic_cast<FrameworkElement*>(container)) {
        delete container;
        throw MarkupError("a row template's root must be an element");
    }
    Slot slot;
    slot.container = container;
    QList<TextBlock*> blocks = container->findChildren<TextBlock*>();
    if (auto* self = qobject_cast<TextBlock*>(container)) {
        // findChildren() leaves out the object itself, and a template may be just one text block.
        blocks.prepend(self);
    }
    for (TextBlock* block : blocks) {
        if (!block->TextBinding().isEmpty()) {
            slot.bound.emplace_back(block);
        }
    }
    container->hide();
    slots_.push_back(std::move(slot));
    return slots_.back();
}

void ListView::bindSlot(Slot& slot, int row)
{
    slot.row = row;
    // The widgets stay and get new content: handlers find the row's item through the context, and
    // bound texts are fetched from the source below.
    dynamic_cast<FrameworkElement*>(slot.container)->setDataContext(source_->item(row));
    for (const QPointer<TextBlock>& block : slot.bound) {
        if (block) {
            block->setText(source_->text(row, block->TextBinding()));
        }
    }
}

int ListView::rowHeight() const
{
    if (rowHeight_ <= 0) {
        if (!slots_.empty()) {
            QWidget* prototype = slots_.front().container;
            // The prototype may not have been shown yet; polishing applies its style and font
            // before it is measured.
            prototype->ensurePolished();
            rowHeight_ = std::max(prototype->sizeHint().height(), prototype->minimumSizeHint().height());
        }
        if (rowHeight_ <= 0) {
            // Without a template or a usable size hint, two text lines serve as the height, as
            // callers divide by the result.
            rowHeight_ = fontMetrics().height() * 2;
        }
    }
    return rowHeight_;
}

int ListView::rowAt(int viewportY) const
{
    // Integer division rounds towards zero, so a small negative position would otherwise count as
    // row 0.
    if (viewportY < 0) {
        return -1;
    }
    // With a row height of 40 and a scroll value of 100, y = 30 gives 130 / 40 = row 3.
    const int row = (viewportY + verticalScrollBar()->value()) / rowHeight();
    return row < count() ? row : -1;
}

QRect ListView::rowRect(int row) const
{
    const int height = rowHeight();
    return {0, row * height - verticalScrollBar()->value(), viewport()->width(), height};
}

void ListView::relayout()
{
    const int rows = count();
    const int height = rowHeight();
    const int viewHeight = viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    // Ten rows of 40 in a view of 150 scroll up to 250. A shrinking range can clamp the value and
    // re-enter relayout() through scrollContentsBy(), so the value is read only further down.
    bar->setRange(0, std::max(0, rows * height - viewHeight));
    bar->setPageStep(viewHeight);
    bar->setSingleStep(height);

    if (template_.isEmpty() || rows == 0) {
        for (Slot& slot : slots_) {
            slot.row = -1;
            slot.container->hide();
        }
        viewport()->update();
        return;
    }

    const int first = bar->value() / height;
    // The last visible pixel decides: value 80 and view 120 give 199 / 40 = row 4, leaving out row
    // 5, which starts just below the view.
    const int last = std::min(rows - 1, (bar->value() + std::max(viewHeight, 1) - 1) / height);
    for (Slot& slot : slots_) {
        if (slot.row < first || slot.row > last) {
            // Rows that left the view give up their slots first, so the loop below reuses those
            // before it builds new ones.
            slot.row = -1;
        }
    }
    for (int row = first; row <= last; ++row) {
        auto shown = std::find_if(slots_.begin(), slots_.end(), [row](const Slot& s) { return s.row == row; });
        if (shown == slots_.end()) {
            auto free = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.row < 0; });
            Slot& slot = free != slots_.end() ? *free : newSlot();
            bindSlot(slot, row);
            // The earlier search failed and newSlot() may have grown the pool, so the slot is
            // found again by its row.
            shown = std::find_if(slots_.begin(), slots_.end(), [row](const Slot& s) { return s.row == row; });
        }
        shown->container->setGeometry(rowRect(row));
        shown->container->show();
    }
    for (Slot& slot : slots_) {
        if (slot.row < 0) {
            slot.container->hide();
        }
    }
    viewport()->update();
}

QWidget* ListView::ContainerFromIndex(int row) const
{
    const auto slot = std::find_if(slots_.begin(), slots_.end(), [row](const Slot& s) { return s.row == row; });
    // Free slots carry -1, so asking for row -1 would otherwise match one of them.
    return slot != slots_.end() && row >= 0 ? slot->container : nullptr;
}

void ListView::ScrollIntoView(int row)
{
    if (row < 0 || row >= count()) {
        return;
    }
    const int height = rowHeight();
    QScrollBar* bar = verticalScrollBar();
    const int top = row * height;
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (top + height > bar->value() + viewport()->height()) {
        // Scrolls no further than needed: row 5 of height 40 in a view of 120 ends at 240, which
        // gives value 120.
        bar->setValue(top + height - viewport()->height());
    }
}

void ListView::setSelectedIndexes(const std::vector<int>& rows)
{
    selection_.clear();
    for (int row : rows) {
        if (row >= 0 && row < count()) {
            // Rows out of range are skipped and duplicates merge in the set; current row and
            // anchor stay as they are.
            selection_.insert(row);
        }
    }
    viewport()->update();
}

std::shared_ptr<DataPackage> ListView::prepareDrag(const std::vector<int>& rows)
{
    if (!source_) {
        return nullptr;
    }
    DragItemsStartingEventArgs args;
    args.Data = std::make_shared<DataPackage>();
    for (int row : rows) {
        if (row >= 0 && row < source_->count()) {
            args.Items.push_back(source_->item(row));
        }
    }
    if (args.Items.empty()) {
        return nullptr;
    }
    // Handlers fill the package or cancel. A null result means there is nothing to drag.
    emit DragItemsStarting(this, args);
    if (args.Cancel || args.Data->isEmpty()) {
        return nullptr;
    }
    return args.Data;
}

void ListView::startDrag()
{
    const std::shared_ptr<DataPackage> package = prepareDrag(selectedIndexes());
    if (!package) {
        return;
    }
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the mime data.
    drag->setMimeData(package->toMimeData().release());
    if (QWidget* row = ContainerFromIndex(pressedRow_)) {
        QPixmap picture = row->grab();
        QPixmap faded(picture.size());
        // The size is in device pixels; with the same ratio the picture is drawn at its own scale
        // on high-density screens.
        faded.setDevicePixelRatio(picture.devicePixelRatio());
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(0.8);
        painter.drawPixmap(0, 0, picture);
        painter.end();
        drag->setPixmap(faded);
        // Keeps the picture under the pointer where the row was pressed: a press at y = 50 in a
        // row starting at 20 gives 30.
        drag->setHotSpot(pressPos_ - rowRect(pressedRow_).topLeft());
    }
    const Qt::DropActions actions = package->dropActions();
    drag->exec(actions ? actions : Qt::CopyAction, Qt::CopyAction);
}

void ListView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    relayout();
}

void ListView::scrollContentsBy(int, int)
{
    // The deltas are not needed, as positions are computed from the scroll bar's value.
    relayout();
}

void ListView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    const int height = rowHeight();
    const int first = verticalScrollBar()->value() / height;
    const int last = std::min(count() - 1, (verticalScrollBar()->value() + viewport()->height()) / height);
    const qreal radius = fontMetrics().height() * 0.4;
    for (int row = std::max(first, 0); row <= last; ++row) {
        const QRectF rect = QRectF(rowRect(row)).adjusted(1, 1, -1, -1);
        if (selection_.count(row)) {
            QPainterPath path;
            path.addRoundedRect(rect, radius, radius);
            painter.fillPath(path, selectionColor_);
        }
        if (row == current_ && hasFocus()) {
            QColor outline = selectionColor_;
            // The outline is a stronger shade of the selection: alpha 60 becomes 180, and 100 is
            // capped at 255.
            outline.setAlpha(std::min(255, outline.alpha() * 3));
            painter.setPen(QPen(outline, 1));
            painter.drawRoundedRect(rect, radius, radius);
        }
    }
}

void ListView::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    const int row = rowAt(static_cast<int>(event->position().y()));
    pressPos_ = event->position().toPoint();
    pressedRow_ = row;
    collapseOnRelease_ = false;
    // Other buttons take the focus and record the press but leave the selection alone.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (row < 0) {
        if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier))) {
            selection_.clear();
        }
    } else if (modifiers & Qt::ControlModifier) {
        // erase() returns how many it removed, so zero means the row was not selected and gets
        // added.
        if (!selection_.erase(row)) {
            selection_.insert(row);
        }
        current_ = anchor_ = row;
    } else if (modifiers & Qt::ShiftModifier) {
        moveCurrent(row, modifiers);
    } else if (selection_.count(row)) {
        // Keep a multiple selection for a drag; a plain click narrows it.
        collapseOnRelease_ = true;
        current_ = anchor_ = row;
    } else {
        moveCurrent(row, modifiers);
    }
    viewport()->update();
    event->accept();
}

void ListView::mouseMoveEvent(QMouseEvent* event)
{
    if ((event->buttons() & Qt::LeftButton) && canDrag_ && pressedRow_ >= 0 && selection_.count(pressedRow_)
        && (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // The release after a drag must not narrow the selection that was dragged.
        collapseOnRelease_ = false;
        startDrag();
        // Cleared after startDrag(), which needs it for the picture; further moves then start no
        // second drag.
        pressedRow_ = -1;
    }
    event->accept();
}

void ListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (collapseOnRelease_ && pressedRow_ >= 0) {
        selection_ = {pressedRow_};
        viewport()->update();
    }
    collapseOnRelease_ = false;
    pressedRow_ = -1;
    event->accept();
}

void ListView::moveCurrent(int row, Qt::KeyboardModifiers modifiers)
{
    const int rows = count();
    if (rows == 0) {
        return;
    }
    // Callers may pass rows beyond either end, such as current_ - page; they land on the first or
    // last row.
    row = std::clamp(row, 0, rows - 1);
    if ((modifiers & Qt::ShiftModifier) && anchor_ >= 0) {
        // The anchor stays while the range is rebuilt: from anchor 5, row 2 selects 2 to 5, and
        // row 7 then selects 5 to 7.
        selection_.clear();
        for (int r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r) {
            selection_.insert(r);
        }
    } else {
        selection_ = {row};
        anchor_ = row;
    }
    current_ = row;
    ScrollIntoView(row);
    viewport()->update();
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    const int rows = count();
    // At least one row, so that paging still moves in a view lower than a row.
    const int page = std::max(1, viewport()->height() / rowHeight());
    if (event->matches(QKeySequence::SelectAll)) {
        for (int row = 0; row < rows; ++row) {
            selection_.insert(row);
        }
        viewport()->update();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        // With no current row, Up starts at the first row, as Down does through -1 + 1.
        moveCurrent(current_ < 0 ? 0 : current_ - 1, event->modifiers());
        break;
    case Qt::Key_Down:
        moveCurrent(current_ + 1, event->modifiers());
        break;
    case Qt::Key_PageUp:
        moveCurrent(current_ - page, event->modifiers());
        break;
    case Qt::Key_PageDown:
        moveCurrent(current_ + page, event->modifiers());
        break;
    case Qt::Key_Home:
        moveCurrent(0, event->modifiers());
        break;
    case Qt::Key_End:
        moveCurrent(rows - 1, event->modifiers());
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void ListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The cached height was measured with the old font or style; zero makes rowHeight()
        // measure again.
        rowHeight_ = 0;
        relayout();
    }
    QAbstractScrollArea::changeEvent(event);
}

QSize ListView::sizeHint() const
{
    const int frame = 2 * frameWidth();
    // Room for six rows, with the frame counted on both sides: height 40 and frame width 1 give
    // 242.
    return {fontMetrics().averageCharWidth() * 50 + frame, rowHeight() * 6 + frame};
}

QSize ListView::minimumSizeHint() const
{
    const int frame = 2 * frameWidth();
    return {fontMetrics().averageCharWidth() * 20 + frame, rowHeight() * 2 + frame};
}

} // namespace ui
