/*
 * Defines the lcRar logging category that rar_log.h declares.
 */
#include "formats/rar/rar_log.h"

namespace formats::rar {

Q_LOGGING_CATEGORY(lcRar, "velmor.formats.rar")

} // namespace formats::rar
