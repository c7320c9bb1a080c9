#include "platform/proxy_source.hpp"

namespace quarn {

// Linux keeps no per-user Internet Settings; curl's own defaults (proxy environment variables) apply.
ProxyRegistryValues read_proxy_registry() { return {}; }

}  // namespace quarn
