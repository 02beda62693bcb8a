// SNMP_QIRAOIDProvider: creates cabinet devices. Each create() returns a new device that the
// caller owns; the provider keeps nothing.
#pragma once

#include "device/snmp_qiraoid.h"
#include "provider.h"

class SNMP_QIRAOIDProvider : public ZRMSocketDeviceProvider {
 public:
  ~SNMP_QIRAOIDProvider() override = default;
  ZRMSocketDevice* create() const override { return new SNMP_QIRAOID(); }
};
