#pragma once
#include <QDate>
#include <QDateTime>
#include <functional>

namespace platform::app {

// Days since 30/12/1899; the fraction is the time of day.
using TDateTime = double;

TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
TDateTime ToDateTime(const QDateTime& dt);
TDateTime ToDateTime(const QDate& d);
// The calendar value as a QDateTime in UTC: never a local time, which does not exist on some days.
QDateTime ToQDateTime(TDateTime value);
QDateTime CalendarDateTime(const QDate& date, const QTime& time = QTime(0, 0));
// The wall-clock date and time of `dt` as such a calendar value.
QDateTime CalendarDateTime(const QDateTime& dt);
QDate ToQDate(TDateTime value);
TDateTime Now();
TDateTime Date();
// Whole-day part, for dates carried with a time of day.
inline TDateTime DateOf(TDateTime v)
{
    return v >= 0 ? static_cast<double>(static_cast<long long>(v)) : -static_cast<double>(static_cast<long long>(-v));
}

}   // namespace platform::app

namespace platform::app {
// Tests pin the local clock; nullptr puts the real clock back.
void SetLocalClockForTesting(std::function<TDateTime()> clock);
}
