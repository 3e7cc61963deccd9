// Why an operation failed: the storage or format layer's message, kept for the
// log and for tools; the page shows only its own failure texts.

#include "packer.h"

#include <QLoggingCategory>

#include <exception>

namespace Compress {

namespace {

Q_LOGGING_CATEGORY(lcEngine, "velmor.engine", QtInfoMsg)

} // namespace

void Packer::noteFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(std::move(error));
    } catch (const std::exception& e) {
        noteFailure(QString::fromUtf8(e.what()));
    } catch (...) {
        noteFailure(QStringLiteral("an unexpected error"));
    }
}

void Packer::noteFailure(const QString& reason)
{
    // The first failure is the cause; what fails after it mostly follows from it.
    if (_failureReason.isEmpty()) {
        _failureReason = reason;
    }
}

bool Packer::finishOperation(bool result, const char* operation) const
{
    // The layers' messages name files and entries, never a password.
    if (!result && !_failureReason.isEmpty()) {
        qCWarning(lcEngine).noquote() << operation << "failed:" << _failureReason;
    }
    return result;
}

} // namespace Compress
