#pragma once

#include "platform/appmodel/activation_args.h"
#include "platform/ui/page.h"

#include <QCoroTask>

#include <memory>

namespace velmor {

// The app's only page. (Placeholder: the page's elements and panels come next.)
class MainPage : public ui::Page {
    Q_OBJECT
public:
    explicit MainPage(QWidget* parent = nullptr);

    // The arguments of the latest file activation, read by NavigateToFilePage.
    std::shared_ptr<appmodel::FileActivatedEventArgs> _fileEventArgs;

    // Takes the activated files as the archives to unpack.
    void NavigateToFilePage();
    // Acts on a launch's arguments ("lastfolder" opens the remembered folder).
    QCoro::Task<void> handleTileActivation(QString arguments);

    void OnNavigatedTo(const ui::NavigationEventArgs& e) override;
};

} // namespace velmor
