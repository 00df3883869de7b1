#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "common/datetime.h"

namespace mg {

// Bounds the guessing of pairing codes and device keys, in memory, for the whole process.
//
// Per device identifier: failed checks since its current secret was issued (a pairing request or
// the last successful check). After kDeviceFailures the secret is void: later checks fail without
// being tried until a new pairing request. Per peer address: kAddressFailures failed checks within
// kAddressWindowMs suspend every check from that address until the window has passed.
// Checks refused by a limit do not count as failures. The table row is never touched, and the
// counters start empty when the server starts. Thread-safe.
class RegistrationGuard {
 public:
  static constexpr int kDeviceFailures = 5;
  static constexpr size_t kAddressFailures = 20;
  static constexpr int64_t kAddressWindowMs = 2 * 60 * 1000;
  // Most identifiers and addresses remembered; beyond it the stalest are forgotten.
  static constexpr size_t kMaxTracked = 10000;

  enum class Verdict {
    kAllowed,
    kDeviceVoid,        // too many failures for this device's current secret
    kAddressSuspended,  // too many recent failures from this address
  };

  // Whether a check for `device_id` from `address` (empty: unknown, no address limit) may run.
  Verdict Check(const std::string& device_id, const std::string& address, DateTime now) const;
  // Counts a failed check; returns the limit this failure reached (kAllowed when none).
  Verdict RecordFailure(const std::string& device_id, const std::string& address, DateTime now);
  // A new secret for the device (successful check, or pairing request): its count starts over.
  void NewSecret(const std::string& device_id);

  // The guard the server uses.
  static RegistrationGuard& Process();

 private:
  struct DeviceFailures {
    int count = 0;
    int64_t last_ms = 0;
  };
  void DropStalestDevice();
  void DropQuietAddresses(int64_t now_ms);

  mutable std::mutex mutex_;
  std::map<std::string, DeviceFailures> devices_;
  std::map<std::string, std::deque<int64_t>> addresses_;  // failure times, oldest first
};

}  // namespace mg
