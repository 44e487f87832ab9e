/*
 * Defines the category the header declares, once for the whole library.
 */
#include "engine/run/EngineLog.h"

namespace mv {

Q_LOGGING_CATEGORY(engineLog, "marrowvale.engine")

} // namespace mv
