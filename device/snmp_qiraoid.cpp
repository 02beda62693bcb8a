/*
 * Ties the device's life to its poller and sampling thread: InitSetting reads the settings and
 * starts the thread, which stays in Poller::Run, calling do_sample, until StopSampling.
 */
#include "device/snmp_qiraoid.h"

using qiraoid::kSamplingStackBytes;
using qiraoid::SamplingThread;

namespace {

// The machine's clock and Net-SNMP's sessions: stateless, shared by every device.
qiraoid::RealPollClock real_clock;
qiraoid::NetSnmpOpener net_snmp;

}  // namespace

SNMP_QIRAOID::SNMP_QIRAOID() : poller_(real_clock, net_snmp) { device_type_ = "snmp_qiraoid"; }

SNMP_QIRAOID::~SNMP_QIRAOID() { StopSampling(); }

void SNMP_QIRAOID::StopSampling() {
  poller_.Stop();
  // Stop must come before the join, which waits for Run to return; without InitSetting there is no
  // thread.
  if (sample_thread_) sample_thread_->join();
  listening_.reset();
}

int SNMP_QIRAOID::InitSetting(const Json::Value& config) {
  const int result = ReadSettings(config);
  // Started after the first read, so no pass runs before it; later calls only read settings again.
  std::call_once(thread_started_, [this] {
    sample_thread_ = std::make_unique<SamplingThread>([this] { sample_data(nullptr); }, kSamplingStackBytes);
  });
  return result;
}

int SNMP_QIRAOID::ReadSettings(const Json::Value& config) {
  const Json::Value& app = config["appSetting"];
  const Json::Value none(Json::objectValue);
  NameUnknownKeys(app.isObject() ? app : none);
  ReadRequestShape(app.isObject() ? app : none);
  ReadAccess(app.isObject() ? app : none);
  // Only the host's result is returned; the device's own refused keys are just logged.
  const int result = UniDataDevice::InitSetting(config);
  ReadNotificationListen(app.isObject() ? app : none);
  return result;
}

int SNMP_QIRAOID::process_data(int, unsigned char*, int) { return 0; }

int SNMP_QIRAOID::RefreshStatus() { return 0; }

void SNMP_QIRAOID::sample_data(void*) {
  poller_.Run([this] { do_sample(); });
}
