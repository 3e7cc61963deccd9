#pragma once

#include <QString>

#include <memory>
#include <stdexcept>

namespace services::attribution {
class AttributionClient;
}

namespace tapstream {

// The attribution client's configuration, starting from its defaults.
struct Config {
    QString installEventName;
    QString openEventName;
    bool collectAppSpecificHardwareId = true;
    QString hardware;
    bool fireAutomaticInstallEvent = true;
    bool fireAutomaticOpenEvent = true;
};

class Event {
public:
    Event(QString name, bool oneTimeOnly) : name_(std::move(name)), oneTimeOnly_(oneTimeOnly) {}
    const QString& Name() const { return name_; }
    bool OneTimeOnly() const { return oneTimeOnly_; }

private:
    QString name_;
    bool oneTimeOnly_;
};

// Instance() before Create().
class NotCreatedError : public std::logic_error {
public:
    NotCreatedError() : std::logic_error("the attribution client has not been created") {}
};

// The process's one attribution client. Create reads the package name from
// the local setting "TS_PACKAGENAME" and the delivery endpoint from the
// deployment; without an endpoint events stay queued on disk.
class Tapstream {
public:
    // Creates the shared instance; a second call keeps the first and logs a warning.
    static void Create(const QString& accountName, const QString& developerSecret, const Config& config);
    // Throws NotCreatedError before Create.
    static Tapstream& Instance();

    void FireEvent(const Event& event);

    const services::attribution::AttributionClient& client() const { return *client_; }

    ~Tapstream();

private:
    explicit Tapstream(std::unique_ptr<services::attribution::AttributionClient> client);
    std::unique_ptr<services::attribution::AttributionClient> client_;
};

} // namespace tapstream
