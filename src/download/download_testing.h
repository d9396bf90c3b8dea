#pragma once
// A hook for the tests' own TLS server. The player always checks certificates against the system's store;
// no setting of a game or of Game.ini reaches this.
#include <string>

namespace download_testing {

// Downloads trust only the certificates of this PEM text; an empty text goes back to the system's store.
void TrustOnlyCertificates(const std::string& pem);

}  // namespace download_testing
