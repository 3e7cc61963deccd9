#pragma once

#include <QCoroTask>
#include <QString>

namespace services {

struct StoreServicesNotificationChannelRegistrationResult {
    bool succeeded = false;
};

// No store exists on Linux: registration and launch tracking are recorded in a
// small bounded log in the app's state folder, and complete.
class StoreServicesEngagementManager {
public:
    static StoreServicesEngagementManager& GetDefault();

    QCoro::Task<StoreServicesNotificationChannelRegistrationResult> RegisterNotificationChannelAsync();
    // Records a launch from a notification; gives the arguments back unchanged.
    QString ParseArgumentsAndTrackAppLaunch(const QString& arguments);

    // Where the records go.
    static QString recordFile();

private:
    bool record(const QString& event, const QString& argument);
};

} // namespace services
