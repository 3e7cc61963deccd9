#pragma once

#include <QString>

#include <exception>

namespace services {

// The crash-reporting client. Once configured it records unhandled errors,
// std::terminate, fatal signals and errors of tasks nobody awaited as reports
// in the app's state folder, and at start sends the reports of earlier runs
// when the deployment names an HTTPS endpoint.
class HockeyClient {
public:
    static HockeyClient& Current();

    // Takes the application identifier (32 hexadecimal digits). A second call
    // changes nothing but the identifier written into later reports.
    void Configure(const QString& identifier);
    bool isConfigured() const { return configured_; }

    // An error that left the app's code (an activation or suspension handler):
    // recorded; the caller decides whether the process goes on.
    void recordUnhandled(std::exception_ptr error, const QString& where);
    // An error of a task that nobody awaited: recorded; the process goes on.
    void recordUnobserved(std::exception_ptr error);

    static bool isValidIdentifier(const QString& identifier);

private:
    void uploadEarlierReports();

    bool configured_ = false;
    QString identifier_;
    QString folder_;
    QString header_;
};

} // namespace services
