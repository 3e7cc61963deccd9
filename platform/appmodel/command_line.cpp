/*
 * Turns command-line words into an activation in two stages. parseCommandLine() sorts the words
 * into launch options, addresses and paths and rejects mixtures, without opening a file.
 * makeActivation() then builds the matching event arguments and opens the paths. Errors in the
 * words come back as a CommandLineError value, while a path that cannot be opened still yields an
 * item.
 */
#include "command_line.h"

#include "missing_item.h"
#include "platform/storage/storage_file.h"
#include "platform/storage/storage_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace appmodel {

namespace {

// The size test keeps at() in range and demands at least the colon after the scheme: for "velmor",
// the argument "velmor:" matches, but "velmor" and "velmorx:" do not.
bool hasScheme(const QString& argument, const QString& scheme)
{
    return !scheme.isEmpty() && argument.size() > scheme.size() &&
           argument.startsWith(scheme, Qt::CaseInsensitive) && argument.at(scheme.size()) == QLatin1Char(':');
}

// An argument that is already absolute ignores workDir; "../a.zip" with workDir "/data/in" gives
// "/data/a.zip". A "file:" argument that QUrl does not see as a local file falls through and is
// treated as a plain path.
QString absolutePath(const QString& argument, const QString& workDir)
{
    if (argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(argument);
        if (url.isLocalFile()) {
            return QDir::cleanPath(url.toLocalFile());
        }
    }
    return QDir::cleanPath(QDir(workDir).absoluteFilePath(argument));
}

// Does not let a std::exception from opening escape, so one bad path cannot cost the caller the
// other items or shift their order.
std::shared_ptr<storage::IStorageItem> openItem(const QString& path)
{
    const QFileInfo info(path);
    try {
        if (info.isFile()) {
            return storage::StorageFile::fromPath(path);
        }
        if (info.isDir()) {
            return storage::StorageFolder::fromPath(path);
        }
    } catch (const std::exception&) {
        // Unreadable: it stays in the list as an item that is not a file.
    }
    return std::make_shared<MissingItem>(info.fileName(), path);
}

} // namespace

QString usageText()
{
    // The scheme is spelled out here, while parseCommandLine() gets it from its caller; the two
    // have to agree.
    return QStringLiteral("usage: velmor [--prelaunch | --arguments TEXT | velmor:ADDRESS | [--] FILE...]");
}

ParsedCommandLine parseCommandLine(const QStringList& arguments, const QString& workDir, const QString& scheme)
{
    std::optional<QString> launchArguments;
    bool prelaunch = false;
    QStringList paths;
    QStringList uris;
    bool optionsEnded = false;

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Only the first "--" is consumed; a second one is taken as a path.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument == QLatin1String("--arguments")) {
            if (i + 1 >= arguments.size()) {
                return CommandLineError{QStringLiteral("--arguments needs a value")};
            }
            if (launchArguments) {
                return CommandLineError{QStringLiteral("--arguments given twice")};
            }
            // The next word is taken as it is, even if it is empty or starts with "--"; the
            // increment keeps the loop from reading it again.
            launchArguments = arguments.at(++i);
        } else if (!optionsEnded && argument == QLatin1String("--prelaunch")) {
            // Repeating this option changes nothing, unlike "--arguments".
            prelaunch = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1String("--"))) {
            // Has to come after the known options, which share the prefix. A word with a single
            // dash, such as "-x", is not caught and becomes a path.
            return CommandLineError{QStringLiteral("unknown option %1").arg(argument)};
        } else if (!optionsEnded && hasScheme(argument, scheme)) {
            // Tested before the path branch, which would otherwise resolve the address against
            // workDir. After "--" the same word is a file name.
            uris << argument;
        } else if (argument.isEmpty()) {
            // Refused also after "--", since an empty path would resolve to workDir itself.
            return CommandLineError{QStringLiteral("an empty path")};
        } else {
            paths << absolutePath(argument, workDir);
        }
    }

    // Counts the groups in use: "--prelaunch a.zip" gives 1 + 1 = 2 and is refused. Both launch
    // options fall into one group, so giving them together needs the separate test below. An empty
    // "--arguments" value still counts, because the optional is set.
    const int kinds = (launchArguments || prelaunch ? 1 : 0) + (paths.isEmpty() ? 0 : 1) + (uris.isEmpty() ? 0 : 1);
    if (kinds > 1 || (launchArguments && prelaunch)) {
        return CommandLineError{QStringLiteral("launch options, addresses and files cannot be mixed")};
    }
    if (uris.size() > 1) {
        return CommandLineError{QStringLiteral("only one address can be opened at a time")};
    }
    if (!uris.isEmpty()) {
        return ActivationRequest{ProtocolRequest{uris.first()}};
    }
    if (!paths.isEmpty()) {
        return ActivationRequest{FileRequest{paths}};
    }
    // Also the result when there are no words at all, or only "--".
    return ActivationRequest{LaunchRequest{launchArguments.value_or(QString()), prelaunch}};
}

std::shared_ptr<IActivatedEventArgs> makeActivation(const ActivationRequest& request)
{
    if (const auto* launch = std::get_if<LaunchRequest>(&request)) {
        return std::make_shared<LaunchActivatedEventArgs>(launch->arguments, launch->prelaunch);
    }
    if (const auto* protocol = std::get_if<ProtocolRequest>(&request)) {
        return std::make_shared<ProtocolActivatedEventArgs>(protocol->uri);
    }
    // The last alternative left; std::get would throw if the variant gained another one not
    // handled above.
    const auto& files = std::get<FileRequest>(request);
    std::vector<std::shared_ptr<storage::IStorageItem>> items;
    items.reserve(static_cast<std::size_t>(files.paths.size()));
    for (const QString& path : files.paths) {
        items.push_back(openItem(path));
    }
    return std::make_shared<FileActivatedEventArgs>(std::move(items));
}

QString describeActivation(const IActivatedEventArgs& args)
{
    switch (args.Kind()) {
    case ActivationKind::Launch: {
        const auto& launch = static_cast<const LaunchActivatedEventArgs&>(args);
        // Both values go into one arg() call, so a "%2" inside the launch arguments is not
        // mistaken for the second placeholder.
        return QStringLiteral("launch arguments=\"%1\" prelaunch=%2")
            .arg(launch.Arguments(), launch.PrelaunchActivated() ? QStringLiteral("true") : QStringLiteral("false"));
    }
    case ActivationKind::File: {
        QStringList paths;
        for (const auto& item : static_cast<const FileActivatedEventArgs&>(args).Files()) {
            paths << item->Path();
        }
        return QStringLiteral("file ") + paths.join(QLatin1Char(' '));
    }
    case ActivationKind::Protocol:
        return QStringLiteral("protocol ") + static_cast<const ProtocolActivatedEventArgs&>(args).Uri();
    case ActivationKind::ToastNotification:
        return QStringLiteral("toast ") + static_cast<const ToastNotificationActivatedEventArgs&>(args).Argument();
    }
    // Reached for a number outside the enumeration: 5 prints "activation of kind 5".
    return QStringLiteral("activation of kind %1").arg(static_cast<int>(args.Kind()));
}

} // namespace appmodel
