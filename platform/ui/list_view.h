#pragma once

#include "data_package.h"
#include "data_template.h"
#include "element.h"
#include "row_source.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QPointer>

#include <any>
#include <memory>
#include <set>
#include <vector>

namespace ui {

class TextBlock;

struct DragItemsStartingEventArgs {
    std::vector<std::any> Items;  // the dragged rows' data contexts, in list order
    std::shared_ptr<DataPackage> Data;
    bool Cancel = false;
};

// A scrolling list of rows. The rows come from the list's data context
// through the ItemsSource path (see registerItemsSource); each row on screen
// is an instance of the item template whose data context is the row, and its
// text blocks with a TextBinding show that path's text. Only the rows in view
// have an instance; instances are reused as the list scrolls. With
// CanDragItems, dragging selected rows raises DragItemsStarting, whose
// handlers fill the drag's data.
class ListView : public Element<QAbstractScrollArea> {
    Q_OBJECT
    Q_PROPERTY(QString ItemsSource READ ItemsSource WRITE setItemsSource)
    Q_PROPERTY(bool CanDragItems READ CanDragItems WRITE setCanDragItems)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor)
public:
    explicit ListView(QWidget* parent = nullptr);
    ~ListView() override;

    QString ItemsSource() const { return itemsPath_; }
    void setItemsSource(const QString& path);
    bool CanDragItems() const { return canDrag_; }
    void setCanDragItems(bool canDrag) { canDrag_ = canDrag; }
    QColor selectionColor() const { return selectionColor_; }
    void setSelectionColor(const QColor& color);

    // Builds one instance at once, so a template that does not load fails here.
    void setItemTemplate(DataTemplate itemTemplate);

    int count() const;
    std::vector<int> selectedIndexes() const { return {selection_.begin(), selection_.end()}; }
    void setSelectedIndexes(const std::vector<int>& rows);
    // The instance showing that row, or null when the row is not in view.
    QWidget* ContainerFromIndex(int row) const;
    void ScrollIntoView(int row);

    // What dragging these rows offers: raises DragItemsStarting with their data
    // contexts; null when a handler cancels or nothing is offered.
    std::shared_ptr<DataPackage> prepareDrag(const std::vector<int>& rows);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void DragItemsStarting(QObject* sender, ui::DragItemsStartingEventArgs& e);

protected:
    void dataContextChanged() override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Slot {
        QWidget* container = nullptr;
        std::vector<QPointer<TextBlock>> bound;
        int row = -1;
    };

    void bindSource(std::shared_ptr<RowSource> source);
    void onInserted(int row);
    void onCleared();
    void relayout();
    Slot& newSlot();
    void bindSlot(Slot& slot, int row);
    int rowHeight() const;
    int rowAt(int viewportY) const;
    QRect rowRect(int row) const;
    void moveCurrent(int row, Qt::KeyboardModifiers modifiers);
    void startDrag();

    QString itemsPath_;
    bool canDrag_ = false;
    QColor selectionColor_;
    DataTemplate template_;
    std::shared_ptr<RowSource> source_;
    std::vector<Slot> slots_;
    std::set<int> selection_;
    int current_ = -1;
    int anchor_ = -1;
    int pressedRow_ = -1;
    bool collapseOnRelease_ = false;
    QPoint pressPos_;
    mutable int rowHeight_ = 0;
};

} // namespace ui
