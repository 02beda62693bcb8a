// The settings a fault is crossed with: v2c and SNMPv3 authPriv (the user bob, given to the
// cabinet agent as kBobUser), each asked one binding per request and in the bulk shape.
// Header-only, for any test.
#pragma once

#include <array>

namespace access_crossing {

inline constexpr char kBobUser[] = "bob:SHA-256:bob-auth-22:AES:bob-priv-333";  // CabinetAgent's v3_users
inline constexpr char kV2c[] = R"("community":"qondel")";
inline constexpr char kBobPriv[] = R"("snmp_version":"3","security_name":"bob","security_level":"authPriv",
    "auth_protocol":"SHA-256","auth_passphrase":"bob-auth-22","priv_protocol":"AES","priv_passphrase":"bob-priv-333")";

struct Setting {
  const char* what;
  const char* access;  // the device's access keys, without braces
  long repetitions;  // 0: one binding per request
};

// Both versions in both shapes, the bulk shape at `bulk` repetitions.
inline std::array<Setting, 4> VersionsAndShapes(long bulk) {
  return {{{"v2c, one binding", kV2c, 0},
           {"v2c, bulk shape", kV2c, bulk},
           {"SNMPv3 authPriv, one binding", kBobPriv, 0},
           {"SNMPv3 authPriv, bulk shape", kBobPriv, bulk}}};
}

}  // namespace access_crossing
