#pragma once

#include <QLoggingCategory>

namespace formats::rar {

// Warnings about damaged but readable archives (tolerated header CRC
// mismatches, truncated archives, unknown blocks).
Q_DECLARE_LOGGING_CATEGORY(lcRar)

} // namespace formats::rar
