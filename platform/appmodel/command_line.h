#pragma once

#include "activation_args.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <variant>

namespace appmodel {

// What a command line asks for, before any file is opened.
struct LaunchRequest {
    QString arguments;
    bool prelaunch = false;
};
struct FileRequest {
    // Absolute paths, in the order given.
    QStringList paths;
};
struct ProtocolRequest {
    QString uri;
};
struct CommandLineError {
    QString message;
};
using ActivationRequest = std::variant<LaunchRequest, FileRequest, ProtocolRequest>;
using ParsedCommandLine = std::variant<ActivationRequest, CommandLineError>;

// The command line (without the program name) as an activation:
//   (nothing)          a launch with empty arguments
//   --arguments TEXT   a launch with those arguments (the Start tile's entry)
//   --prelaunch        a pre-launch
//   SCHEME:...         a protocol activation (one address, nothing else)
//   PATH... / file:URL a file activation, relative paths taken from workDir
// "--" ends the options: everything after it is a path.
ParsedCommandLine parseCommandLine(const QStringList& arguments, const QString& workDir, const QString& scheme);

// The activation's arguments: files are opened here, and a path that is no
// regular file becomes a folder item or a MissingItem at its place.
std::shared_ptr<IActivatedEventArgs> makeActivation(const ActivationRequest& request);

// One line for the log: the kind and what it carries.
QString describeActivation(const IActivatedEventArgs& args);

QString usageText();

} // namespace appmodel
