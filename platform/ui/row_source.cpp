/*
 * Keeps one table of row factories, keyed by context type and path, that resolveItemsSource
 * searches by the context's exact type.
 */
#include "row_source.h"

#include <map>
#include <utility>

namespace ui {

namespace {

std::map<std::pair<std::type_index, QString>, RowSourceFactory>& registry()
{
    // Created on first use, so registering during static initialisation works.
    static std::map<std::pair<std::type_index, QString>, RowSourceFactory> factories;
    return factories;
}

} // namespace

void registerItemsSource(std::type_index contextType, const QString& path, RowSourceFactory factory)
{
    // Registering a pair again replaces its factory.
    registry()[{contextType, path}] = std::move(factory);
}

std::shared_ptr<RowSource> resolveItemsSource(const std::any& context, const QString& path)
{
    if (!context.has_value()) {
        return nullptr;
    }
    const auto found = registry().find({std::type_index(context.type()), path});
    return found == registry().end() ? nullptr : found->second(context);
}

} // namespace ui
