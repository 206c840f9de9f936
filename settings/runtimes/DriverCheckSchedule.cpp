/*
 * Turns the stored start of a check period into the seconds still to wait, and packs that start
 * into 16 bytes and back; reading the clock and the registry is left to the caller.
 */
#include "DriverCheckSchedule.h"

#include <QtEndian>

namespace Runtime {

uint32_t CheckPeriodSeconds(uint32_t softwareUpdateDays) {
    const uint64_t days = softwareUpdateDays == 0 ? kDefaultCheckDays : softwareUpdateDays;
    const uint64_t seconds = days * 86400;
    // Computed in 64 bits, since 49,711 days are 4,295,030,400 seconds, more than 32 bits hold;
    // such a period is cut to UINT32_MAX.
    return seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
}

uint32_t CheckDelaySeconds(const std::optional<QDateTime>& periodStart, const QDateTime& nowUtc,
                           uint32_t softwareUpdateDays) {
    if (!periodStart) return kDefaultCheckSeconds;
    const qint64 elapsedSigned = periodStart->secsTo(nowUtc);
    // A start in the future (a clock set back) counts as a period just begun.
    const uint64_t elapsed = elapsedSigned < 0 ? 0 : static_cast<uint64_t>(elapsedSigned);
    const uint32_t period = CheckPeriodSeconds(softwareUpdateDays);
    // An overdue check still waits 30 seconds. With 14 days the period is 1,209,600 seconds, so
    // 1,000,000 elapsed leave 209,600.
    if (elapsed > period) return 30;
    return period - static_cast<uint32_t>(elapsed);
}

QByteArray EncodeSystemTime(const QDateTime& utc) {
    const QDateTime t = utc.toUTC();
    // Qt counts Sunday as day 7 and SYSTEMTIME as 0, hence the remainder.
    const quint16 fields[8] = {static_cast<quint16>(t.date().year()),          static_cast<quint16>(t.date().month()),
                               static_cast<quint16>(t.date().dayOfWeek() % 7), static_cast<quint16>(t.date().day()),
                               static_cast<quint16>(t.time().hour()),          static_cast<quint16>(t.time().minute()),
                               static_cast<quint16>(t.time().second()),        static_cast<quint16>(t.time().msec())};
    QByteArray data(16, '\0');
    for (int i = 0; i < 8; ++i) qToLittleEndian(fields[i], data.data() + 2 * i);
    return data;
}

std::optional<QDateTime> DecodeSystemTime(const QByteArray& data) {
    if (data.size() < 16 || data.size() > 260) return std::nullopt;
    quint16 f[8];
    for (int i = 0; i < 8; ++i) f[i] = qFromLittleEndian<quint16>(data.constData() + 2 * i);
    // Field 2, the weekday, is skipped because the date determines it.
    const QDate date(f[0], f[1], f[3]);
    const QTime time(f[4], f[5], f[6], f[7]);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace Runtime
