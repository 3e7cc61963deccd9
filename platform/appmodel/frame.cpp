/*
 * Holds a single page widget in a layout without margins and swaps it on navigation. The new page
 * is constructed before the old one is touched, so a failed construction leaves the old page on
 * screen.
 */
#include "frame.h"

#include "platform/services/crash_report.h"

#include <QLocale>
#include <QLoggingCategory>
#include <QVBoxLayout>

namespace appmodel {

Q_LOGGING_CATEGORY(lcFrame, "velmor.appmodel", QtInfoMsg)

Frame::Frame(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

void Frame::Language(const QString& language)
{
    language_ = language;
    if (!language.isEmpty()) {
        // "en-US" becomes "en_US" for QLocale; an empty tag is stored but leaves the widget's
        // locale as it is.
        setLocale(QLocale(QString(language).replace(QLatin1Char('-'), QLatin1Char('_'))));
    }
}

bool Frame::Navigate(const PageType& pageType, std::optional<QString> parameter)
{
    std::unique_ptr<ui::Page> page;
    try {
        if (!pageType.Create) {
            throw std::logic_error("the page type cannot be constructed");
        }
        page = pageType.Create();
    } catch (...) {
        // The handler's own message names the page only: the cause goes to the log first.
        qCWarning(lcFrame).noquote() << "cannot construct the page" << pageType.FullName << "-"
                                     << services::crash::describe(std::current_exception());
        NavigationFailedEventArgs failed{pageType.FullName, std::current_exception(), false};
        NavigationFailed.raise(*this, failed);
        return false;
    }
    if (content_) {
        delete content_.data();
    }
    // addWidget makes the frame the page's parent, so Qt owns the page from then on and the
    // unique_ptr has to let go.
    content_ = page.release();
    layout()->addWidget(content_);
    content_->show();

    ui::NavigationEventArgs navigated{std::move(parameter)};
    content_->OnNavigatedTo(navigated);
    Navigated.raise(*this, navigated);
    return true;
}

} // namespace appmodel
