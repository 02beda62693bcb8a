// The SNMP v2c messages between a client and the fake agent: a request as the agent reads it, the
// answer a script gives, and their encoding in BER (fake_agent_ber.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Net-SNMP's types.h turns `non_repeaters` and `max_repetitions` into macros for other field names.
// Taking it in here lets FakeRequest's fields be spelled the same in every file, whatever the
// order of includes there.
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/types.h>

// One variable binding the fake agent answers with.
struct FakeBinding {
  enum class Kind {
    kOctetString,
    kInteger,
    kCounter32,
    kGauge32,
    kTimeTicks,
    kCounter64,
    kUnsigned32,
    kNull,
    kEndOfMibView,
    kNoSuchObject,
    kNoSuchInstance,
    kOpaqueFloat,
    kOpaqueDouble,
    kOpaqueI64,
    kOpaqueU64
  };
  std::vector<uint32_t> name;  // OID sub-identifiers
  Kind kind = Kind::kOctetString;
  std::string text;  // for kOctetString (raw bytes)
  int64_t integer = 0;  // for kInteger (signed 32-bit range) and kOpaqueI64
  uint64_t number = 0;  // for the unsigned kinds, kCounter64 and kOpaqueU64
  double real = 0.0;  // for kOpaqueFloat and kOpaqueDouble
  // Values are sent as given, not clamped to their type's range, so a test can also send
  // an out-of-range one.

  static FakeBinding Text(std::vector<uint32_t> name, std::string text);
  static FakeBinding Integer(std::vector<uint32_t> name, int64_t value);
  static FakeBinding Counter32(std::vector<uint32_t> name, uint64_t value);
  static FakeBinding Gauge32(std::vector<uint32_t> name, uint64_t value);
  static FakeBinding TimeTicks(std::vector<uint32_t> name, uint64_t value);
  static FakeBinding Counter64(std::vector<uint32_t> name, uint64_t value);
  static FakeBinding Unsigned32(std::vector<uint32_t> name, uint64_t value);
  static FakeBinding Null(std::vector<uint32_t> name);
  static FakeBinding EndOfMibView(std::vector<uint32_t> name = {});
  static FakeBinding NoSuchObject(std::vector<uint32_t> name = {});
  static FakeBinding NoSuchInstance(std::vector<uint32_t> name = {});
  static FakeBinding OpaqueFloat(std::vector<uint32_t> name, float value);
  static FakeBinding OpaqueDouble(std::vector<uint32_t> name, double value);
  static FakeBinding OpaqueI64(std::vector<uint32_t> name, int64_t value);
  static FakeBinding OpaqueU64(std::vector<uint32_t> name, uint64_t value);
};

struct FakeRequest {
  int pdu_type = 0;  // e.g. 0xA5 for GETBULK
  int64_t version = 0;  // 1 for v2c
  std::string community;
  int64_t request_id = 0;
  // For PDUs other than GETBULK these two hold the error-status and error-index fields.
  int64_t non_repeaters = 0;
  int64_t max_repetitions = 0;
  std::vector<std::vector<uint32_t>> names;
};

struct FakeAnswer {
  int error_status = 0;
  int error_index = 0;
  std::vector<FakeBinding> bindings;
  // What a hostile or confused responder changes; by default the answer matches the request.
  std::optional<std::string> community = std::nullopt;  // instead of the request's
  uint8_t pdu_type = 0xA2;  // Response; 0xA8 is a Report
  int64_t request_id_shift = 0;  // added to the request's request-id
};

// The request a datagram carries; nothing when it is not an SNMP message of a PDU type the agent
// knows.
std::optional<FakeRequest> DecodeRequest(std::string_view datagram);
// The datagram answering `request` as `answer` says: version 1, and the request's request-id and
// community unless the answer changes them.
std::string EncodeResponse(const FakeRequest& request, const FakeAnswer& answer);
