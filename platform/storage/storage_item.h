#pragma once

#include <QString>

namespace storage {

enum class CreationCollisionOption {
    GenerateUniqueName,
    ReplaceExisting,
    FailIfExists,
    OpenIfExists,
};

// What every file and folder offers: its name and where it lives.
class IStorageItem {
public:
    virtual ~IStorageItem() = default;
    virtual QString Name() const = 0;
    virtual QString Path() const = 0;
};

// Everything before the last dot, or the whole name when it has none
// ("archive.part1.rar" gives "archive.part1", ".profile" gives "").
QString nameWithoutExtension(const QString& name);

// Throws storage::Error for names no folder may hold: "", ".", "..", and any
// name with "/" or NUL in it.
void checkName(const QString& name);

} // namespace storage
