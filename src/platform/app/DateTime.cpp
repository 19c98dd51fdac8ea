#include "platform/app/DateTime.h"
#include <cmath>

namespace platform::app {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
}

TDateTime EncodeDate(int year, int month, int day) { return ToDateTime(QDate(year, month, day)); }

TDateTime EncodeTime(int hour, int minute, int second, int msec)
{
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / kMsPerDay;
}

TDateTime ToDateTime(const QDate& d) { return static_cast<double>(kEpoch.daysTo(d)); }

TDateTime ToDateTime(const QDateTime& dt)
{
    const QTime t = dt.time();
    return ToDateTime(dt.date()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

QDateTime ToQDateTime(TDateTime value)
{
    // Negative values count days backwards but the fraction still moves forward in the day.
    const double days = std::trunc(value);
    double frac = std::fabs(value - days);
    qint64 ms = std::llround(frac * kMsPerDay);
    QDate d = kEpoch.addDays(static_cast<qint64>(days));
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        d = d.addDays(1);
        ms -= static_cast<qint64>(kMsPerDay);
    }
    // A calendar value: in the local zone some days have no midnight.
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

QDateTime CalendarDateTime(const QDate& date, const QTime& time) { return QDateTime(date, time, Qt::UTC); }

QDateTime CalendarDateTime(const QDateTime& dt)
{
    // The wall-clock fields survive even where the local zone has no such time (then isValid() is false).
    return dt.timeSpec() == Qt::UTC ? dt : QDateTime(dt.date(), dt.time(), Qt::UTC);
}

QDate ToQDate(TDateTime value) { return ToQDateTime(value).date(); }

namespace {
std::function<TDateTime()>& LocalClock()
{
    static std::function<TDateTime()> clock;
    return clock;
}
}

void SetLocalClockForTesting(std::function<TDateTime()> clock) { LocalClock() = std::move(clock); }

TDateTime Now() { return LocalClock() ? LocalClock()() : ToDateTime(QDateTime::currentDateTime()); }
TDateTime Date() { return LocalClock() ? DateOf(LocalClock()()) : ToDateTime(QDate::currentDate()); }

}   // namespace platform::app
