/*
 * Carries what activated the app as objects behind one base type, each kind paired with one class.
 * Application::activate() and describeActivation() read Kind() and then downcast without a runtime
 * check. The payload is moved in at construction and has no setters; the text and list accessors
 * return references that live no longer than the object.
 */
#pragma once

#include "platform/storage/storage_item.h"

#include <QString>

#include <memory>
#include <vector>

namespace appmodel {

// Activation kinds, numbered as the app model has always numbered them.
enum class ActivationKind : int {
    Launch = 0,
    File = 3,
    Protocol = 4,
    // Application::activate() has no case of its own for this kind or for Protocol, so both reach
    // OnActivated().
    ToastNotification = 1010,
};

class IActivatedEventArgs {
public:
    virtual ~IActivatedEventArgs() = default;
    // Must match the concrete class: receivers static_cast on this value, and a wrong one makes
    // the cast undefined behaviour.
    virtual ActivationKind Kind() const = 0;
};

class LaunchActivatedEventArgs final : public IActivatedEventArgs {
public:
    LaunchActivatedEventArgs(QString arguments, bool prelaunch)
        : arguments_(std::move(arguments)), prelaunch_(prelaunch) {}
    ActivationKind Kind() const override { return ActivationKind::Launch; }
    const QString& Arguments() const { return arguments_; }
    bool PrelaunchActivated() const { return prelaunch_; }

private:
    QString arguments_;
    bool prelaunch_;
};

// The items a file activation hands over, in the order given: files, and
// items that are not files (a folder, a path that names nothing).
class FileActivatedEventArgs final : public IActivatedEventArgs {
public:
    // Elements must not be null, because describeActivation() dereferences each one.
    explicit FileActivatedEventArgs(std::vector<std::shared_ptr<storage::IStorageItem>> files)
        : files_(std::move(files)) {}
    ActivationKind Kind() const override { return ActivationKind::File; }
    const std::vector<std::shared_ptr<storage::IStorageItem>>& Files() const { return files_; }

private:
    std::vector<std::shared_ptr<storage::IStorageItem>> files_;
};

class ProtocolActivatedEventArgs final : public IActivatedEventArgs {
public:
    explicit ProtocolActivatedEventArgs(QString uri) : uri_(std::move(uri)) {}
    ActivationKind Kind() const override { return ActivationKind::Protocol; }
    const QString& Uri() const { return uri_; }

private:
    QString uri_;
};

class ToastNotificationActivatedEventArgs final : public IActivatedEventArgs {
public:
    explicit ToastNotificationActivatedEventArgs(QString argument) : argument_(std::move(argument)) {}
    ActivationKind Kind() const override { return ActivationKind::ToastNotification; }
    const QString& Argument() const { return argument_; }

private:
    QString argument_;
};

} // namespace appmodel
