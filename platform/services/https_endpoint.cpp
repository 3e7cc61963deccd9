/*
 * Turns a configured address into a URL a service may send to, or into nothing. Blank text is
 * passed over silently, while a rejected address logs a warning with the service's name but not
 * the address.
 */
#include "https_endpoint.h"

#include <QLoggingCategory>

namespace services {

Q_LOGGING_CATEGORY(lcEndpoint, "velmor.services", QtInfoMsg)

std::optional<QUrl> httpsEndpoint(const QString& configured, const char* serviceName)
{
    if (configured.trimmed().isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(configured.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) {
        qCWarning(lcEndpoint).noquote() << "refusing the" << serviceName
                                        << "endpoint: only an https address is allowed; nothing is sent";
        return std::nullopt;
    }
    return url;
}

} // namespace services
