/*
 * Turns the device list into the compact JSON array that Prometheus fetches; an empty list still
 * gives "[]".
 */
#include "runner/prometheus/discovery_page.h"

#include <json/value.h>
#include <json/writer.h>

namespace qiraoid {

namespace {

Json::Value TargetGroup(const DeviceMetrics& device) {
  Json::Value group;
  group["targets"].append(std::to_string(device.id));
  Json::Value& labels = group["labels"];
  labels = Json::Value(Json::objectValue);
  for (const auto& [name, value] : device.labels) labels[name] = value;
  // Written after the configuration's labels, so these two win if the configuration uses the same
  // name.
  labels["__meta_qiraoid_agent"] = device.agent;
  labels["__meta_qiraoid_address"] = device.address;
  return group;
}

}  // namespace

std::string DiscoveryPage(const std::vector<DeviceMetrics>& devices) {
  Json::Value groups(Json::arrayValue);
  for (const DeviceMetrics& device : devices) groups.append(TargetGroup(device));
  Json::StreamWriterBuilder writer;
  // An empty indentation keeps the whole list on one line.
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  return Json::writeString(writer, groups) + "\n";
}

}  // namespace qiraoid
