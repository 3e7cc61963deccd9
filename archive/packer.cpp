/*
 * Provides the small helpers that the packing and unpacking operations share: size texts, progress
 * output and the result folder. The progress controls are optional, and without them the calls do
 * nothing.
 */
#include "packer.h"


#include <QLocale>

namespace Compress {

Packer::Packer() = default;
Packer::~Packer() = default;

QString Packer::sizeToString(std::uint64_t size)
{
    const QLocale locale;
    if (size < 1024) {
        return locale.toString(static_cast<qulonglong>(size)) + QStringLiteral(" B");
    }
    // Single precision throughout, as the size texts have always been made.
    constexpr float kStep = 1.0f / 1024.0f;
    float value = static_cast<float>(size) * kStep;
    // 1536 bytes times 1/1024 gives 1.5, shown with two decimals as 1.50 in the C locale. Each
    // larger unit multiplies once more.
    if (size < 1048576) {
        return locale.toString(static_cast<double>(value), 'f', 2) + QStringLiteral(" KB");
    }
    value *= kStep;
    if (size < 1073741824) {
        return locale.toString(static_cast<double>(value), 'f', 2) + QStringLiteral(" MB");
    }
    value *= kStep;
    return locale.toString(static_cast<double>(value), 'f', 2) + QStringLiteral(" GB");
}

void Packer::addResultFolderName(StorageFolderPtr storageFolder)
{
    // A null folder is ignored, so a failed file does not erase the folder an earlier one
    // reported.
    if (storageFolder) {
        resultFolder = std::move(storageFolder);
    }
}

bool Packer::setProgressText(const QString& text)
{
    if (progressLabel) {
        progressLabel->setText(text);
    }
    return true;
}

bool Packer::setProgressBar(std::int32_t percent)
{
    if (progressBar) {
        progressBar->setValue(static_cast<double>(percent));
    }
    return true;
}

void Packer::archive_EntryExtractionBegin(const formats::Entry& entry)
{
    _entryTotal = entry.size;
}

void Packer::archive_CompressedBytesRead(std::int64_t bytesRead)
{
    // The zero check keeps an entry of unknown or no size from dividing by zero. With 512 of 2048
    // bytes read the bar shows 25.
    if (_entryTotal != 0 && progressBar) {
        progressBar->setValue(static_cast<double>(bytesRead * 100 / _entryTotal));
    }
}

} // namespace Compress
