#pragma once

#include <QLayout>
#include <QList>

namespace ui {

// Lays its items out as cells of one width in lines that wrap: as many
// columns as the width holds (at most MaximumRowsOrColumns when that is set,
// and never more than the items of a run), the cells sharing the whole width
// and every cell of a line taking the line's height. An item whose widget has
// the property fullRow set gets a line of its own: the whole width when it
// expands horizontally, else its preferred width. Without Uniform, items keep
// their preferred widths and simply flow.
class WrapLayout : public QLayout {
    Q_OBJECT
    Q_PROPERTY(int MaximumRowsOrColumns READ MaximumRowsOrColumns WRITE setMaximumRowsOrColumns)
    Q_PROPERTY(bool Uniform READ Uniform WRITE setUniform)
public:
    explicit WrapLayout(QWidget* parent = nullptr);
    ~WrapLayout() override;

    int MaximumRowsOrColumns() const { return maxColumns_; }
    void setMaximumRowsOrColumns(int columns);
    bool Uniform() const { return uniform_; }
    void setUniform(bool uniform);

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    void invalidate() override;

private:
    int gap() const;
    int cellWidthHint() const;
    // Places the items in rect (only measures unless apply) and returns the
    // height used, margins included.
    int arrange(const QRect& rect, bool apply) const;
    int flow(const QList<QLayoutItem*>& run, const QRect& area, int y, bool apply) const;

    QList<QLayoutItem*> items_;
    int maxColumns_ = 0;
    bool uniform_ = true;
    mutable int cachedWidth_ = -1;
    mutable int cachedHeight_ = -1;
};

} // namespace ui
