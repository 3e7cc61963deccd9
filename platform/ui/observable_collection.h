#pragma once

#include <QObject>

#include <cstddef>
#include <vector>

namespace ui {

// The notifications of an observable list, for views that show it.
class CollectionNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::size_t count() const = 0;

signals:
    void inserted(int index);
    void cleared();
};

// A list that announces every insertion and every clearing.
template <typename T>
class ObservableCollection : public CollectionNotifier {
public:
    using CollectionNotifier::CollectionNotifier;

    std::size_t count() const override { return items_.size(); }
    std::size_t Size() const { return items_.size(); }
    const T& at(std::size_t index) const { return items_.at(index); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

    void Append(T item)
    {
        items_.push_back(std::move(item));
        emit inserted(static_cast<int>(items_.size() - 1));
    }

    void Clear()
    {
        items_.clear();
        emit cleared();
    }

private:
    std::vector<T> items_;
};

} // namespace ui
