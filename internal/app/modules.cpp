#include "internal/app/server.h"

namespace app {

void configureModules(const Settings& settings, const platform::Clock& clock) {
    (void)settings;
    (void)clock;
}

}  // namespace app
