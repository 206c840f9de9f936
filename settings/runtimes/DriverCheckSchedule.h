#pragma once
// When the periodic driver update check runs: one check per period of
// SoftwareUpdateDays (14 when 0), counted from the stored start of the period,
// which a newly installed package restarts.
#include <QByteArray>
#include <QDateTime>

#include <cstdint>
#include <optional>

namespace Runtime {

constexpr uint32_t kDefaultCheckDays = 14;
constexpr uint32_t kDefaultCheckSeconds = kDefaultCheckDays * 86400;
// The longest period a timer event takes: its milliseconds must fit a signed
// 32-bit count. A longer wait is made of several such periods.
constexpr uint32_t kLongestTimerSeconds = 2147483;

uint32_t CheckPeriodSeconds(uint32_t softwareUpdateDays);

// Seconds until the next check. Without a known period start (or after a
// package change) the caller stores now as the start and waits 14 days.
uint32_t CheckDelaySeconds(const std::optional<QDateTime>& periodStart, const QDateTime& nowUtc,
                           uint32_t softwareUpdateDays);

// The stored period start: the 16 bytes of a Windows SYSTEMTIME in UTC.
QByteArray EncodeSystemTime(const QDateTime& utc);
// Up to 260 bytes of data are accepted; the first 16 are read. Fewer bytes or
// an impossible date give none.
std::optional<QDateTime> DecodeSystemTime(const QByteArray& data);

} // namespace Runtime
