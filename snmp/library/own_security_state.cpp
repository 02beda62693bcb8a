/*
 * Moves one device's SNMPv3 keys and engine clock between its own storage and the library's
 * process-wide lists, so that devices whose agents share an engine ID and user name can take turns
 * there with different values. Localize builds a private user for one engine, and Install copies
 * its protocols and keys into the shared user list. InstallClock writes the device's boots and
 * time over the shared entry, and LearnClock reads back what the library holds after an exchange.
 * Install dereferences the private user unchecked, so Localize must have succeeded first. Callers
 * hold security_state_mutex around whatever touches the shared lists.
 */
#include "snmp/library/own_security_state.h"

#include <cstdlib>
#include <cstring>

namespace qiraoid {

namespace {

// Lengths count elements of T, not bytes, so OIDs and keys compare alike. Two empty arrays are
// equal whatever their pointers, and memcmp never sees a null from them.
template <typename T>
bool SameBytes(const T* a, size_t a_length, const T* b, size_t b_length) {
  return a_length == b_length && (a_length == 0 || std::memcmp(a, b, a_length * sizeof(T)) == 0);
}

template <typename T>
T* Duplicate(const T* data, size_t length) {
  if (data == nullptr) return nullptr;
  return static_cast<T*>(netsnmp_memdup(data, length * sizeof(T)));
}

// Replaces a key, wiping the old one first as the library does when it frees a user.
void ReplaceKey(u_char** key, size_t* length, const u_char* with, size_t with_length) {
  if (*key != nullptr) {
    // The wipe needs the old length, so it comes before *length is overwritten.
    std::memset(*key, 0, *length);
    std::free(*key);
  }
  *key = Duplicate(with, with_length);
  *length = *key != nullptr ? with_length : 0;
}

// `with` must not point into the old protocol, which is freed before the copy is made. If the copy
// fails, the length becomes 0 along with the null pointer.
void ReplaceProtocol(oid** protocol, size_t* length, const oid* with, size_t with_length) {
  std::free(*protocol);
  *protocol = Duplicate(with, with_length);
  *length = *protocol != nullptr ? with_length : 0;
}

bool SameKeys(const usmUser& a, const usmUser& b) {
  return SameBytes(a.authProtocol, a.authProtocolLen, b.authProtocol, b.authProtocolLen) &&
         SameBytes(a.authKey, a.authKeyLen, b.authKey, b.authKeyLen) &&
         SameBytes(a.privProtocol, a.privProtocolLen, b.privProtocol, b.privProtocolLen) &&
         SameBytes(a.privKey, a.privKeyLen, b.privKey, b.privKeyLen);
}

// Deep copies: each user goes on owning its own buffers, and can be freed without the other.
void CopyKeys(const usmUser& from, usmUser* to) {
  ReplaceProtocol(&to->authProtocol, &to->authProtocolLen, from.authProtocol, from.authProtocolLen);
  ReplaceKey(&to->authKey, &to->authKeyLen, from.authKey, from.authKeyLen);
  ReplaceProtocol(&to->privProtocol, &to->privProtocolLen, from.privProtocol, from.privProtocolLen);
  ReplaceKey(&to->privKey, &to->privKeyLen, from.privKey, from.privKeyLen);
}

// A device's user, active as the users the library makes from a session are.
usmUser* NewUser(const char* name, const u_char* engine_id, size_t engine_id_length) {
  usmUser* user = NewUsmUser(name, engine_id, engine_id_length);
  if (user == nullptr) return nullptr;
  user->userStatus = RS_ACTIVE;
  user->userStorageType = ST_READONLY;
  return user;
}

// generate_kul into a buffer of `size` bytes, as the library does for the users it makes.
bool LocalizeKey(const usmUser& user, const u_char* ku, size_t ku_length, size_t size, u_char** key,
                 size_t* key_length) {
  *key = static_cast<u_char*>(std::calloc(1, size));
  *key_length = size;
  // key_length goes in as the buffer's capacity and comes back as the localized key's length. The
  // hash is the auth protocol's for a privacy key too, so the user's auth protocol and engine must
  // be set beforehand.
  return *key != nullptr &&
         generate_kul(user.authProtocol, static_cast<u_int>(user.authProtocolLen), user.engineID,
                      static_cast<u_int>(user.engineIDLen), ku, ku_length, *key, key_length) == SNMPERR_SUCCESS;
}

}  // namespace

usmUser* NewUsmUser(const char* name, const u_char* engine_id, size_t engine_id_length) {
  auto* user = static_cast<usmUser*>(std::calloc(1, sizeof(usmUser)));
  if (user == nullptr) return nullptr;
  user->name = strdup(name);
  user->secName = strdup(name);
  if (engine_id_length != 0) {
    user->engineID = Duplicate(engine_id, engine_id_length);
    user->engineIDLen = engine_id_length;
  }
  ReplaceProtocol(&user->authProtocol, &user->authProtocolLen, usmNoAuthProtocol, OID_LENGTH(usmNoAuthProtocol));
  ReplaceProtocol(&user->privProtocol, &user->privProtocolLen, usmNoPrivProtocol, OID_LENGTH(usmNoPrivProtocol));
  // A null engineID is a failure only when an engine was asked for; the discovery user has none.
  if (user->name == nullptr || user->secName == nullptr || (engine_id_length != 0 && user->engineID == nullptr) ||
      user->authProtocol == nullptr || user->privProtocol == nullptr) {
    usm_free_user(user);
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): usm_free_user freed it, unseen by the analyzer
    return nullptr;
  }
  return user;
}

void InstallClock(const AgentClock& clock) {
  if (clock.engine_id.empty()) return;
  const auto* id = reinterpret_cast<const u_char*>(clock.engine_id.data());
  const auto length = static_cast<u_int>(clock.engine_id.size());
  Enginetime entry = search_enginetime_list(id, length);
  if (entry == nullptr) {
    set_enginetime(id, length, clock.boots, clock.time, clock.authenticated);
    entry = search_enginetime_list(id, length);
    if (entry == nullptr) return;
  }
  if (entry->engineBoot == clock.boots && entry->engineTime == clock.time &&
      entry->lastReceivedEngineTime == clock.learned_at && entry->authenticatedFlag == clock.authenticated) {
    return;
  }
  entry->engineBoot = clock.boots;
  entry->engineTime = clock.time;
  // The library adds the time elapsed since this stamp to engineTime. With time 5000 learned at
  // local second 1000, it reckons 5060 at second 1060; stamped at installation instead, it would
  // reckon 5000 and lag by a minute.
  entry->lastReceivedEngineTime = clock.learned_at;
  entry->authenticatedFlag = clock.authenticated;
}

void LearnClock(const u_char* engine_id, size_t length, AgentClock* clock) {
  const Enginetime entry = search_enginetime_list(engine_id, static_cast<u_int>(length));
  // An engine the library has no entry for leaves the device's clock as it was.
  if (entry == nullptr) return;
  if (!SameBytes(clock->engine_id.data(), clock->engine_id.size(), reinterpret_cast<const char*>(engine_id), length)) {
    clock->engine_id.assign(reinterpret_cast<const char*>(engine_id), length);
  }
  clock->boots = entry->engineBoot;
  clock->time = entry->engineTime;
  clock->learned_at = entry->lastReceivedEngineTime;
  clock->authenticated = entry->authenticatedFlag;
}

void ForgetTime(AgentClock* clock) {
  clock->boots = 0;
  clock->time = 0;
  // The engine ID is kept, and the stamp is now, so that the zero time counts up from here. A
  // stamp of 0 at local second 1000 would already be reckoned as 1000.
  clock->learned_at = static_cast<time_t>(snmpv3_local_snmpEngineTime());
  clock->authenticated = 0;
}

// The steps of usm_create_user_from_session for a user it makes, from the session's protocols
// (the library's defaults when the settings name none) and keys.
bool LocalizedUser::Localize(const netsnmp_session& session) {
  // Dropped first, so a failure below leaves no user rather than one localized for an earlier
  // engine.
  user_.reset();
  if (session.securityName == nullptr || session.securityEngineIDLen == 0) return false;
  user_.reset(NewUser(session.securityName, session.securityEngineID, session.securityEngineIDLen));
  if (!user_) return false;
  usmUser& user = *user_;
  // A protocol the session leaves unnamed (as a device's settings do below its level) stays none,
  // as in the users the library makes: the key extension below needs a protocol to look up.
  if (session.securityAuthProtoLen != 0) {
    ReplaceProtocol(&user.authProtocol, &user.authProtocolLen, session.securityAuthProto, session.securityAuthProtoLen);
  }
  if (session.securityPrivProtoLen != 0) {
    ReplaceProtocol(&user.privProtocol, &user.privProtocolLen, session.securityPrivProto, session.securityPrivProtoLen);
  }
  bool made = true;
  if (session.securityAuthKeyLen != 0) {
    made = LocalizeKey(user, session.securityAuthKey, session.securityAuthKeyLen, USM_LENGTH_KU_HASHBLOCK,
                       &user.authKey, &user.authKeyLen);
  }
  if (made && session.securityPrivKeyLen != 0) {
    made = LocalizeKey(user, session.securityPrivKey, session.securityPrivKeyLen, USM_PRIV_KU_LEN, &user.privKey,
                       &user.privKeyLen);
  }
  // Lengthens a privacy key the hash left too short, as SHA-1's 20 bytes are for a 32-byte AES-256
  // key. The size given here must match the one privKey was allocated with above.
  if (!made || usm_extend_user_kul(&user, USM_PRIV_KU_LEN) != SNMPERR_SUCCESS) {
    user_.reset();
    return false;
  }
  return true;
}

void LocalizedUser::Install() const {
  usmUser* shared = usm_get_user(user_->engineID, user_->engineIDLen, user_->name);
  if (shared == nullptr) {
    usmUser* added = NewUser(user_->name, user_->engineID, user_->engineIDLen);
    if (added == nullptr) return;
    CopyKeys(*user_, added);
    usm_add_user(added);
    // NOLINTNEXTLINE(clang-analyzer-unix.Malloc): usm_add_user gave it to the library's user list
    return;
  }
  // The entry is changed in place and stays linked in the library's list. Matching keys, the usual
  // case for a device alone with its user and engine, cost a comparison and no allocation.
  if (!SameKeys(*shared, *user_)) CopyKeys(*user_, shared);
}

}  // namespace qiraoid
