/*
 * Converts between SNMP datagrams and the plain structs that scripts work with. The FakeBinding
 * factories set a kind together with the one value field that EncodeValue later reads for that
 * kind. DecodeRequest opens one Reader per nesting level, from message to PDU to binding list, and
 * gives up at the first element that does not match. EncodeResponse works from the inside out,
 * because each length can be written only once its contents are complete.
 */
#include "tests/support/fake_agent_message.h"

#include <cstring>
#include <iterator>
#include <utility>

#include "tests/support/fake_agent_ber.h"

namespace ber = fake_agent_ber;

namespace {

// Value fields the kind does not use keep their defaults. The tests rely on this when they compare
// all of text, integer and number for each kind.
FakeBinding Make(std::vector<uint32_t> name, FakeBinding::Kind kind) {
  FakeBinding b;
  b.name = std::move(name);
  b.kind = kind;
  return b;
}

// Use this only for kinds that EncodeValue reads from `number`; with any other kind the value
// would not reach the wire.
FakeBinding MakeNumber(std::vector<uint32_t> name, FakeBinding::Kind kind, uint64_t value) {
  FakeBinding b = Make(std::move(name), kind);
  b.number = value;
  return b;
}

FakeBinding MakeSigned(std::vector<uint32_t> name, FakeBinding::Kind kind, int64_t value) {
  FakeBinding b = Make(std::move(name), kind);
  b.integer = value;
  return b;
}

// A float widens to double without loss, so narrowing it again in EncodeValue restores the same
// value.
FakeBinding MakeReal(std::vector<uint32_t> name, FakeBinding::Kind kind, double value) {
  FakeBinding b = Make(std::move(name), kind);
  b.real = value;
  return b;
}

// IEEE 754 bytes in network order, as Opaque floats and doubles carry them.
template <typename Real>
std::string BigEndian(Real value) {
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  // Reversing gives network order on a host that stores the lowest byte first: 1.0f lies in memory
  // as 00 00 80 3F and is sent as 3F 80 00 00.
  return std::string(std::rbegin(bytes), std::rend(bytes));
}

std::string EncodeValue(const FakeBinding& b) {
  using Kind = FakeBinding::Kind;
  // There is no default case, so compilers that check enum switches can point out a newly added
  // kind that has no encoding here.
  switch (b.kind) {
    case Kind::kOctetString: return ber::Encode(ber::kOctetString, b.text);
    case Kind::kInteger: return ber::EncodeInteger(b.integer);
    case Kind::kCounter32: return ber::EncodeUnsigned(ber::kCounter32, b.number);
    case Kind::kGauge32:
    // Both kinds share one tag, so a client cannot tell them apart.
    case Kind::kUnsigned32: return ber::EncodeUnsigned(ber::kGauge32, b.number);
    case Kind::kTimeTicks: return ber::EncodeUnsigned(ber::kTimeTicks, b.number);
    case Kind::kCounter64: return ber::EncodeUnsigned(ber::kCounter64, b.number);
    // NULL and the three exception values carry no contents, just a tag and a zero length, such as
    // 05 00.
    case Kind::kNull: return ber::Encode(ber::kNull, {});
    case Kind::kEndOfMibView: return ber::Encode(ber::kEndOfMibView, {});
    case Kind::kNoSuchObject: return ber::Encode(ber::kNoSuchObject, {});
    case Kind::kNoSuchInstance: return ber::Encode(ber::kNoSuchInstance, {});
    // The cast picks the four-byte form; passing the double itself would put eight bytes under the
    // float tag.
    case Kind::kOpaqueFloat: return ber::EncodeOpaque(ber::kOpaqueFloat, BigEndian(static_cast<float>(b.real)));
    case Kind::kOpaqueDouble: return ber::EncodeOpaque(ber::kOpaqueDouble, BigEndian(b.real));
    // Only the bare contents are passed, since EncodeOpaque writes the inner tag and length
    // itself.
    case Kind::kOpaqueI64: return ber::EncodeOpaque(ber::kOpaqueI64, ber::IntegerContents(b.integer));
    case Kind::kOpaqueU64: return ber::EncodeOpaque(ber::kOpaqueU64, ber::UnsignedContents(b.number));
  }
  return ber::Encode(ber::kNull, {});
}

}  // namespace

// The length comes from the string's size, so zero bytes inside the text are sent too.
FakeBinding FakeBinding::Text(std::vector<uint32_t> name, std::string text) {
  FakeBinding b = Make(std::move(name), Kind::kOctetString);
  b.text = std::move(text);
  return b;
}
// 2147483648, one past the signed 32-bit range, would go out as the five bytes 00 80 00 00 00.
FakeBinding FakeBinding::Integer(std::vector<uint32_t> name, int64_t value) {
  return MakeSigned(std::move(name), Kind::kInteger, value);
}
FakeBinding FakeBinding::Counter32(std::vector<uint32_t> name, uint64_t value) {
  return MakeNumber(std::move(name), Kind::kCounter32, value);
}
FakeBinding FakeBinding::Gauge32(std::vector<uint32_t> name, uint64_t value) {
  return MakeNumber(std::move(name), Kind::kGauge32, value);
}
FakeBinding FakeBinding::TimeTicks(std::vector<uint32_t> name, uint64_t value) {
  return MakeNumber(std::move(name), Kind::kTimeTicks, value);
}
FakeBinding FakeBinding::Counter64(std::vector<uint32_t> name, uint64_t value) {
  return MakeNumber(std::move(name), Kind::kCounter64, value);
}
FakeBinding FakeBinding::Unsigned32(std::vector<uint32_t> name, uint64_t value) {
  return MakeNumber(std::move(name), Kind::kUnsigned32, value);
}
FakeBinding FakeBinding::Null(std::vector<uint32_t> name) { return Make(std::move(name), Kind::kNull); }
// TableScript fills in an empty name when this is its ending. Encoded directly, an empty name
// would go out as 0.0.
FakeBinding FakeBinding::EndOfMibView(std::vector<uint32_t> name) { return Make(std::move(name), Kind::kEndOfMibView); }
FakeBinding FakeBinding::NoSuchObject(std::vector<uint32_t> name) { return Make(std::move(name), Kind::kNoSuchObject); }
FakeBinding FakeBinding::NoSuchInstance(std::vector<uint32_t> name) {
  return Make(std::move(name), Kind::kNoSuchInstance);
}
FakeBinding FakeBinding::OpaqueFloat(std::vector<uint32_t> name, float value) {
  return MakeReal(std::move(name), Kind::kOpaqueFloat, value);
}
FakeBinding FakeBinding::OpaqueDouble(std::vector<uint32_t> name, double value) {
  return MakeReal(std::move(name), Kind::kOpaqueDouble, value);
}
FakeBinding FakeBinding::OpaqueI64(std::vector<uint32_t> name, int64_t value) {
  return MakeSigned(std::move(name), Kind::kOpaqueI64, value);
}
FakeBinding FakeBinding::OpaqueU64(std::vector<uint32_t> name, uint64_t value) {
  return MakeNumber(std::move(name), Kind::kOpaqueU64, value);
}


// message = SEQUENCE { version, community, PDU { request-id, int, int, SEQUENCE OF { name, value } } }
std::optional<FakeRequest> DecodeRequest(std::string_view datagram) {
  ber::Reader outer(datagram);
  std::string_view message;
  if (!outer.Expect(ber::kSequence, &message)) return std::nullopt;

  FakeRequest request;
  ber::Reader fields(message);
  ber::Tlv pdu;
  // The reads run left to right in wire order, and the first failure stops the chain. The version
  // is stored without being checked.
  if (!fields.ReadInteger(&request.version) || !fields.ReadOctetString(&request.community) || !fields.Next(&pdu) ||
      pdu.tag < ber::kGetRequest || pdu.tag > ber::kLastPdu) {
    return std::nullopt;
  }
  request.pdu_type = pdu.tag;

  // This reader sees only the PDU's contents, so no inner length can reach past the PDU.
  ber::Reader pdu_fields(pdu.contents);
  std::string_view bindings;
  if (!pdu_fields.ReadInteger(&request.request_id) || !pdu_fields.ReadInteger(&request.non_repeaters) ||
      !pdu_fields.ReadInteger(&request.max_repetitions) || !pdu_fields.Expect(ber::kSequence, &bindings)) {
    return std::nullopt;
  }
  ber::Reader list(bindings);
  // Next returns false both at the end and on bad input, so AtEnd has to tell a finished list from
  // a broken one. An empty list is accepted and leaves `names` empty.
  while (!list.AtEnd()) {
    std::string_view binding;
    ber::Tlv value;
    std::vector<uint32_t> name;
    if (!list.Expect(ber::kSequence, &binding)) return std::nullopt;
    ber::Reader pair(binding);
    // Next must still succeed, so a binding that has a name but no value rejects the whole
    // datagram.
    if (!pair.ReadOid(&name) || !pair.Next(&value)) return std::nullopt;  // the value is ignored
    request.names.push_back(std::move(name));
  }
  return request;
}

std::string EncodeResponse(const FakeRequest& request, const FakeAnswer& answer) {
  std::string bindings;
  for (const FakeBinding& b : answer.bindings) {
    bindings += ber::Encode(ber::kSequence, ber::EncodeOid(b.name) + EncodeValue(b));
  }
  // With a shift of zero the client gets its own id back and can match the answer to its request.
  const std::string pdu = ber::EncodeInteger(request.request_id + answer.request_id_shift) +
                          ber::EncodeInteger(answer.error_status) + ber::EncodeInteger(answer.error_index) +
                          ber::Encode(ber::kSequence, bindings);
  // An answer holding an empty community still replaces the request's; only an unset one falls
  // back to it.
  return ber::Encode(ber::kSequence, ber::EncodeInteger(1) +
                                         ber::Encode(ber::kOctetString, answer.community.value_or(request.community)) +
                                         ber::Encode(answer.pdu_type, pdu));
}
