#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace services {

// The address a service may send to: only an absolute https address. None for
// an empty setting (nothing configured) and for anything else, which is
// refused with a log line, so nothing ever travels unencrypted.
std::optional<QUrl> httpsEndpoint(const QString& configured, const char* serviceName);

} // namespace services
