#pragma once
// The certificates an HTTPS request trusts: the system's store plus the PEM file named by QUARN_EXTRA_CA.

#include <curl/curl.h>

namespace quarn {

// Points the handle's next connections at the trust store. The store behind it is read once per process (once
// for each value of QUARN_EXTRA_CA), not for every new connection. Never fails: a file that cannot be read adds
// no certificate, and verification then refuses what it cannot check.
void use_trust_store(CURL* handle);

}  // namespace quarn
