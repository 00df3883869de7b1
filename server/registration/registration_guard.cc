/*
 * Keeps the failure counters behind RegistrationGuard. RecordFailure adds each failure to a
 * per-device count and to a per-address deque of timestamps. Check reads both under the same mutex
 * without changing them, and NewSecret erases a device's count. Each public method holds mutex_
 * for its whole body, and the private Drop helpers run inside RecordFailure with that lock held.
 * Both maps stay within kMaxTracked entries because eviction runs before a new key is inserted
 * into a full map.
 */
#include "server/registration/registration_guard.h"

#include <algorithm>

namespace mg {
namespace {

// Failures older than the window no longer count against an address.
void Expire(std::deque<int64_t>& times, int64_t now_ms) {
  // Times are appended in call order, so the front is the oldest and popping stops at the first
  // time still inside the window; a failure exactly 120000 ms old is already expired.
  while (!times.empty() && now_ms - times.front() >= RegistrationGuard::kAddressWindowMs) {
    times.pop_front();
  }
}

size_t RecentFailures(const std::deque<int64_t>& times, int64_t now_ms) {
  // Counts instead of trimming because Check is const; for times in order this equals what Expire
  // followed by size() would give.
  return static_cast<size_t>(std::count_if(times.begin(), times.end(), [now_ms](int64_t t) {
    return now_ms - t < RegistrationGuard::kAddressWindowMs;
  }));
}

}  // namespace

RegistrationGuard::Verdict RegistrationGuard::Check(const std::string& device_id,
                                                    const std::string& address,
                                                    DateTime now) const {
  std::lock_guard lock(mutex_);
  auto device = devices_.find(device_id);
  // A device with no entry has no failures; from a count of 5 upward the check is refused without
  // touching the count.
  if (device != devices_.end() && device->second.count >= kDeviceFailures) {
    return Verdict::kDeviceVoid;
  }
  // An empty address skips only the address limit; the device limit above still applies and is
  // reported first.
  if (!address.empty()) {
    // Stale times can remain in the deque until the next RecordFailure for this address, so only
    // those inside the window are counted.
    auto failures = addresses_.find(address);
    if (failures != addresses_.end() &&
        RecentFailures(failures->second, now.ms()) >= kAddressFailures) {
      return Verdict::kAddressSuspended;
    }
  }
  return Verdict::kAllowed;
}

RegistrationGuard::Verdict RegistrationGuard::RecordFailure(const std::string& device_id,
                                                            const std::string& address,
                                                            DateTime now) {
  std::lock_guard lock(mutex_);
  Verdict reached = Verdict::kAllowed;
  // Evicts only when a new identifier would enter a full map, so a known device is never dropped
  // to make room for itself.
  if (!devices_.contains(device_id) && devices_.size() >= kMaxTracked) {
    DropStalestDevice();
  }
  DeviceFailures& device = devices_[device_id];
  device.last_ms = now.ms();
  // With == only the fifth failure reports kDeviceVoid; later ones still raise the count but leave
  // the verdict to the address check.
  if (++device.count == kDeviceFailures) {
    reached = Verdict::kDeviceVoid;
  }
  if (!address.empty()) {
    if (!addresses_.contains(address) && addresses_.size() >= kMaxTracked) {
      DropQuietAddresses(now.ms());
    }
    std::deque<int64_t>& times = addresses_[address];
    Expire(times, now.ms());
    times.push_back(now.ms());
    // Expiring first and then trimming keeps at most 20 times, all recent, since only the newest
    // 20 decide the limit.
    if (times.size() > kAddressFailures) {
      times.pop_front();
    }
    // Holds for every failure that leaves 20 recent times, not just the first; a device verdict
    // from this same failure takes precedence.
    if (times.size() == kAddressFailures && reached == Verdict::kAllowed) {
      reached = Verdict::kAddressSuspended;
    }
  }
  return reached;
}

void RegistrationGuard::NewSecret(const std::string& device_id) {
  std::lock_guard lock(mutex_);
  devices_.erase(device_id);
}

void RegistrationGuard::DropStalestDevice() {
  // Linear scan for the smallest last_ms over up to 10000 entries, run only when inserting into a
  // full map.
  auto stalest = std::min_element(
      devices_.begin(), devices_.end(),
      [](const auto& a, const auto& b) { return a.second.last_ms < b.second.last_ms; });
  if (stalest != devices_.end()) {
    devices_.erase(stalest);
  }
}

void RegistrationGuard::DropQuietAddresses(int64_t now_ms) {
  for (auto it = addresses_.begin(); it != addresses_.end();) {
    Expire(it->second, now_ms);
    it = it->second.empty() ? addresses_.erase(it) : std::next(it);
  }
  // Every remembered address failed recently: forget the one whose last failure is oldest.
  if (addresses_.size() >= kMaxTracked) {
    // Every remaining deque is non-empty after the loop above, so back(), its newest time, is
    // valid.
    auto oldest = std::min_element(
        addresses_.begin(), addresses_.end(),
        [](const auto& a, const auto& b) { return a.second.back() < b.second.back(); });
    addresses_.erase(oldest);
  }
}

RegistrationGuard& RegistrationGuard::Process() {
  // Function-local static: initialized once on first call, with thread-safe initialization
  // guaranteed by the language, and shared by every connection.
  static RegistrationGuard guard;
  return guard;
}

}  // namespace mg
