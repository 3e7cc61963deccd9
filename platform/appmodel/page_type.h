#pragma once

#include "platform/ui/page.h"

#include <QString>

#include <functional>
#include <memory>

namespace appmodel {

// What a frame navigates to: the page's full type name ("velmor.MainPage")
// and how to construct it.
struct PageType {
    QString FullName;
    std::function<std::unique_ptr<ui::Page>()> Create;

    template <typename P>
    static PageType of(QString fullName)
    {
        return {std::move(fullName), [] { return std::unique_ptr<ui::Page>(std::make_unique<P>()); }};
    }
};

} // namespace appmodel
