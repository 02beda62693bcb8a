// The device's own appSetting keys: the request shape and the access to the agent, and a line for
// each key it does not read. A missing key keeps what was; a refused one is named in one log line,
// without its value when it is a secret.
#include <variant>

#include "device/cabinet_table.h"
#include "device/settings_check.h"
#include "device/snmp_qiraoid.h"
#include "log_line.h"
#include "snmp/exchange/agent_host.h"
#include "snmp/settings/setting_rules.h"

using qiraoid::AccessRefusal;
using qiraoid::AccessSettings;
using qiraoid::ApplyAccess;
using qiraoid::HasAccessKeys;
using qiraoid::kMaxRepetitionsRule;
using qiraoid::kNotificationListenRule;
using qiraoid::ReadAccessSettings;
using qiraoid::SettingText;
using qiraoid::UnknownAppSettingKeys;
using qiraoid::UnknownKey;
using qiraoid::UnknownKeyText;

// The host may carry keys of its own in appSetting, so an unknown key is named, not refused.
void SNMP_QIRAOID::NameUnknownKeys(const Json::Value& app) {
  for (const UnknownKey& unknown : UnknownAppSettingKeys(app)) {
    LogLine("device ", data_id_, ": appSetting key ", UnknownKeyText(unknown));
  }
}

void SNMP_QIRAOID::ReadRequestShape(const Json::Value& app) {
  if (!app.isMember(kMaxRepetitionsRule.key)) return;
  const Json::Value& value = app[kMaxRepetitionsRule.key];
  const std::optional<long> repetitions = kMaxRepetitionsRule.read(value);
  if (!repetitions) {
    LogLine("device ", data_id_, ": max_repetitions ", SettingText(value), " refused (", kMaxRepetitionsRule.needs,
            "); asking for one binding per request");
  }
  poller_.SetMaxRepetitions(repetitions.value_or(0));
}

// Refused settings leave the previous ones in use; a device that never had usable ones does not
// poll until it gets them.
void SNMP_QIRAOID::ReadAccess(const Json::Value& app) {
  if (!HasAccessKeys(app)) {
    if (!poller_.has_access()) poller_.UseAccess(std::make_shared<const AccessSettings>());  // the defaults, then
    access_chosen_ = true;
    return;
  }
  auto read = ReadAccessSettings(app);
  if (auto* settings = std::get_if<AccessSettings>(&read)) {
    poller_.UseAccess(std::make_shared<const AccessSettings>(std::move(*settings)));
    access_chosen_ = true;
    return;
  }
  const auto& refusal = std::get<AccessRefusal>(read);
  LogLine("device ", data_id_, ": access setting ", refusal.key, " refused (", refusal.reason, "); ",
          access_chosen_ ? "keeping the previous access settings" : "not polling until the settings are usable");
  if (!access_chosen_) poller_.UseAccess(nullptr);
}

// A device listens while the key names an address; a new address, agent or device address joins
// anew, and a missing or refused key stops the listening.
void SNMP_QIRAOID::ReadNotificationListen(const Json::Value& app) {
  std::optional<qiraoid::NotificationAddress> address;
  if (app.isMember(kNotificationListenRule.key)) {
    const Json::Value& value = app[kNotificationListenRule.key];
    const std::optional<std::string> text = kNotificationListenRule.read(value);
    if (text) address = qiraoid::ReadNotificationAddress(*text);
    if (!address) {
      LogLine("device ", data_id_, ": notification_listen ", SettingText(value), " refused (",
              kNotificationListenRule.needs, "); not listening");
    }
  }
  if (listening_ && address && listening_->address() == address->text && listening_agent_ == peer_address_ &&
      listening_address_ == device_address_) {
    return;
  }
  listening_.reset();
  poller_.SetListening(address.has_value(), false);
  if (!address) return;
  qiraoid::ListeningDevice device;
  device.agent_host = qiraoid::AgentHostAddresses(peer_address_);
  device.table_root = CabinetTableRoot(device_address_);
  device.id = data_id_;
  device.poller = &poller_;
  device.log = [](const std::string& line) { WriteLogLine(line); };
  listening_ = qiraoid::NotificationHub::OfProcess().Join(*address, std::move(device));
  listening_agent_ = peer_address_;
  listening_address_ = device_address_;
  poller_.SetListening(true, listening_->open());
}
