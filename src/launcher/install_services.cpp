/*
 * The default services set only the platform, to the host's game platform.
 */
#include "launcher/install_pipeline.hpp"

namespace quarn {

InstallServices default_install_services() {
    InstallServices services;
    services.platform = &host_game_platform();
    return services;
}

}  // namespace quarn
