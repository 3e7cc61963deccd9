#pragma once

#include <QCoroTask>
#include <QString>

namespace Common {

// The service hub every part of the app reaches without holding an object.
class Globals {
public:
    // Product values, set by the page when it is constructed.
    static inline QString appName;
    static inline QString appPrefix;
    static inline QString legacyPrefix;
    // Read by setupServices; the empty string on Linux.
    static inline QString advertisingID;

    // legacyPrefix when it is not empty, otherwise appPrefix.
    static QString eventPrefix();

    // A resource key's text in the user's language; the empty string when the
    // strings cannot be loaded or the key has no text.
    static QString localize(const QString& key);

    // Writes the first-start marker "priorRun" = "1" when it is absent.
    // Never throws.
    static void GetXml();

    // Starts the attribution client and registers with the store engagement
    // service. Returns at its first wait; nobody awaits the rest, and an error
    // there reaches the crash-reporting client.
    static void setupServices();
    // The same as a task, for code that wants to await its end.
    static QCoro::Task<void> setupServicesAsync();

    // Fires the attribution event prefix + "-" + name; does nothing when the
    // client is missing or the event cannot be handed over.
    static void logEvent(const QString& name);
};

} // namespace Common
