#pragma once

#include <QString>
#include <QWidget>

namespace ui {

// A named look for elements of one kind, never shown itself. Setters is Qt
// style-sheet text in which the word `this` stands for the styled elements:
// with a name (the object name), the elements of TargetType whose styleName
// property holds that name; without one, every element of TargetType.
// The markup loader adds each style to the page's style sheet.
class Style : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString TargetType READ TargetType WRITE setTargetType)
    Q_PROPERTY(QString Setters READ Setters WRITE setSetters)
public:
    explicit Style(QWidget* parent = nullptr);

    QString TargetType() const { return targetType_; }
    void setTargetType(const QString& type) { targetType_ = type; }
    QString Setters() const { return setters_; }
    void setSetters(const QString& setters) { setters_ = setters; }

    // The selector that `this` stands for, e.g. ui--Button[styleName="Main"].
    QString selector() const;
    // The setters with `this` replaced by the selector.
    QString styleSheet() const;

    void setVisible(bool visible) override;

private:
    QString targetType_;
    QString setters_;
};

} // namespace ui
