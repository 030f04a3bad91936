// The maker's public key the update trusts (a minisign public key line). The build defines it from a key file: the
// program carries the maker's key; a test build carries a key of the tests' own instead.
#pragma once

namespace mj::blocks {

const char* UpdatePublicKey();

}  // namespace mj::blocks
