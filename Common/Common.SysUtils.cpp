// The run-time library layer that the rest of the system is written against.
#include "Common/Common.SysUtils.h"

#include <QFile>
#include <QTime>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

// ---------------------------------------------------------------------------------------------
// Root object and errors

void TObject::Free() {
    // Runs while the object is still whole; inside the destructor of TObject the derived parts
    // would already be gone.
    BeforeDestruction();
    delete this;
}

const char* Exception::what() const noexcept {
    try {
        // The UTF-8 text is made on the first call and kept in the exception, so the returned
        // pointer outlives this call.
        if (fWhat.isEmpty() && !fMessage.isEmpty()) fWhat = fMessage.toUtf8();
        return fWhat.constData();
    } catch (...) {
        // The conversion can run out of memory, and an exception leaving a noexcept function would
        // end the program.
        return ClassName();
    }
}

// ---------------------------------------------------------------------------------------------
// Date-times
//
// The calendar arithmetic works on days relative to 1970-01-01 in the proleptic Gregorian calendar
// with a year 0, which keeps every day number (the no-date value included) representable and avoids
// QDate's missing year 0 on the way to and from texts.

namespace {

constexpr int64_t DayNumberOfUnixEpoch = 25569; // 1970-01-01 as a day number

// Counts years from March, so that the leap day is the last day of a year. 1970-01-01 becomes year
// 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 = 0.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) noexcept {
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted first: year -1 gives era -1
    // and yoe 399, not era 0 and yoe -1.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // With March as month 0, (153 * month + 2) / 5 is the number of days before that month: 31 for
    // April, 61 for May.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

struct TCivilDate {
    int64_t year;
    int month;
    int day;
};

// The inverse of DaysFromCivil, using the same March-based years and eras of 400 years, which have
// 146097 days each.
constexpr TCivilDate CivilFromDays(int64_t z) noexcept {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term matters only on the last day
    // of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = int(doy - (153 * mp + 2) / 5 + 1);
    const int m = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February were counted with the March-based year before, so they get the year
    // back here.
    return {yoe + era * 400 + (m <= 2), m, d};
}

static_assert(DaysFromCivil(1899, 12, 30) == -DayNumberOfUnixEpoch);
static_assert(CivilFromDays(-DayNumberOfUnixEpoch).year == 1899);

constexpr bool IsLeapYear(int64_t y) noexcept {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// The month must be 1 to 12, since it indexes the table unchecked; both callers test it earlier in
// the same condition.
constexpr int DaysInMonth(int64_t y, int m) noexcept {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Rounds toward negative infinity, where plain division truncates: one millisecond before day 0
// belongs to day -1, not to day 0.
int64_t FloorDiv(int64_t a, int64_t b) noexcept {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Milliseconds since 1899-12-30 00:00 of a day number. The integer part is the day even for
// negative values; the fraction always counts forward from that day's midnight.
int64_t DayNumberToMSecs(TDateTime value) noexcept {
    // Day numbers arrive from outside too; keep the arithmetic defined for any of them (about
    // 27 million years either side, NaN as day 0).
    constexpr double Limit = 1e10;
    // NaN needs its own test because clamp passes it through, and converting it to an integer is
    // undefined. At the limit the product is about 8.64e17, well within 64 bits.
    value = std::isnan(value) ? 0.0 : std::clamp(value, -Limit, Limit);
    const double day = std::trunc(value);
    // For -1.25 the day is -1 and the fraction 0.25, which means 06:00 on 1899-12-29, or -64800000
    // ms. A fraction just below 1 may round up to the next midnight, so callers split the result
    // again with FloorDiv.
    const double fraction = std::fabs(value - day);
    return int64_t(day) * MSecsPerDay + std::llround(fraction * double(MSecsPerDay));
}

TDateTime MSecsToDayNumber(int64_t msecs) noexcept {
    const int64_t day = FloorDiv(msecs, MSecsPerDay);
    const double fraction = double(msecs - day * MSecsPerDay) / double(MSecsPerDay);
    // Undoes DayNumberToMSecs: -64800000 ms lies in day -1 with 0.25 of it gone, and as the
    // fraction counts forward it is subtracted from a negative day, giving -1.25.
    return day < 0 ? double(day) - fraction : double(day) + fraction;
}

// Checks nothing. A msecOfDay of a full day or more simply runs into the next date, which
// TryISO8601ToDate relies on when a fraction rounds up at 23:59:59.
int64_t EncodeMSecs(int64_t year, int month, int day, int64_t msecOfDay) noexcept {
    return (DaysFromCivil(year, month, day) + DayNumberOfUnixEpoch) * MSecsPerDay + msecOfDay;
}

} // namespace

TDateTime QDateTimeToDateTime(const QDateTime& value) {
    if (!value.isValid()) return NoDate;
    const QDate date = value.date();
    // Takes date and clock time as the value shows them, without converting its time zone. QDate's
    // year -1 becomes year 0 here.
    return MSecsToDayNumber(EncodeMSecs(date.year() < 0 ? date.year() + 1 : date.year(), date.month(),
                                        date.day(), value.time().msecsSinceStartOfDay()));
}

// The spec only labels the result; the clock reading is the same for UTC and local time.
QDateTime DateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec) {
    const int64_t msecs = DayNumberToMSecs(value);
    const int64_t days = FloorDiv(msecs, MSecsPerDay);
    const TCivilDate civil = CivilFromDays(days - DayNumberOfUnixEpoch);
    // QDate counts the year before 1 as -1.
    const int year = int(civil.year <= 0 ? civil.year - 1 : civil.year);
    return QDateTime(QDate(year, civil.month, civil.day),
                     QTime::fromMSecsSinceStartOfDay(int(msecs - days * MSecsPerDay)), spec);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
    // The month is tested before DaysInMonth uses it as an index. 2023-02-29 is refused,
    // 2024-02-29 passes.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    const int64_t msecOfDay = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return MSecsToDayNumber(EncodeMSecs(year, month, day, msecOfDay));
}

TDateTime NowUTC() {
    return MSecsToDayNumber(DayNumberOfUnixEpoch * MSecsPerDay + QDateTime::currentMSecsSinceEpoch());
}

namespace {
constexpr double UnixEpochDays = 25569.0;
} // namespace

int64_t DateTimeToUnixMilliseconds(TDateTime value) {
    // Rounds to microseconds before cutting to milliseconds. A present-day day number is only
    // exact to about 0.6 microseconds, so cutting at once could turn a whole millisecond into the
    // one before.
    const auto micro = std::llround((value - UnixEpochDays) * double(MSecsPerDay) * 1000.0);
    // Rounds down on both sides of 1970: -1 microsecond gives -(1000 / 1000) = -1 ms, and -1000
    // gives -(1999 / 1000) = -1 ms as well.
    return micro >= 0 ? micro / 1000 : -((-micro + 999) / 1000);
}

TDateTime UnixMillisecondsToDateTime(int64_t value) {
    return UnixEpochDays + double(value) / double(MSecsPerDay);
}

bool FileLastWriteTime(const QString& path, int64_t& milliseconds) {
    struct stat st {};
    // On failure the caller's milliseconds stay untouched, so the result must be checked before
    // they are used.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return false;
    milliseconds = int64_t(st.st_mtim.tv_sec) * 1000 + int64_t(st.st_mtim.tv_nsec) / 1000000;
    return true;
}

void SetFileLastWriteTime(const QString& path, TDateTime value) {
    const int64_t ms = DateTimeToUnixMilliseconds(value);
    int64_t seconds = ms / 1000;
    int64_t rest = ms % 1000;
    // tv_nsec must not be negative, so times before 1970 borrow a second: -1 ms becomes second -1
    // plus 999 ms.
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    timespec times[2]{};
    // Leaves the access time of the file as it is; only the modification time in times[1] is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(seconds);
    times[1].tv_nsec = long(rest * 1000000);
    if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
        throw EInOutError(QStringLiteral("Cannot set the time of %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

// Not a time of day: the clock starts at an arbitrary point and ignores changes to the system
// time, so only the difference of two readings means something.
uint64_t MonotonicMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

// Writes no terminating zero and returns the length, 24 for years 0 to 9999, as in
// 2024-03-05T06:07:08.090Z. The buffer must hold ISO8601MaxChars. The value is taken as UTC;
// nothing is converted.
size_t DateToISO8601Chars(TDateTime value, char* out) {
    const int64_t msecs = DayNumberToMSecs(value);
    const int64_t days = FloorDiv(msecs, MSecsPerDay);
    const TCivilDate civil = CivilFromDays(days - DayNumberOfUnixEpoch);
    // Within the day, so every field below is non-negative.
    int64_t rest = msecs - days * MSecsPerDay;
    const int ms = int(rest % 1000);
    rest /= 1000;
    const int second = int(rest % 60);
    rest /= 60;
    const int minute = int(rest % 60);
    const int hour = int(rest / 60);
    char* o = out;
    // Four digits written by hand cover the usual years. The terminating zero that snprintf adds
    // for the others is overwritten by the following dash.
    if (civil.year >= 0 && civil.year <= 9999) {
        const int y = int(civil.year);
        *o++ = char('0' + y / 1000);
        *o++ = char('0' + y / 100 % 10);
        *o++ = char('0' + y / 10 % 10);
        *o++ = char('0' + y % 10);
    } else {
        // Far outside the calendar's use: the year as printf's "%04lld" gives it.
        o += std::snprintf(o, 24, "%04lld", static_cast<long long>(civil.year));
    }
    const auto two = [&o](int v) {
        *o++ = char('0' + v / 10);
        *o++ = char('0' + v % 10);
    };
    *o++ = '-';
    two(civil.month);
    *o++ = '-';
    two(civil.day);
    *o++ = 'T';
    two(hour);
    *o++ = ':';
    two(minute);
    *o++ = ':';
    two(second);
    *o++ = '.';
    *o++ = char('0' + ms / 100);
    two(ms % 100);
    *o++ = 'Z';
    return size_t(o - out);
}

QString DateToISO8601(TDateTime value) {
    char text[ISO8601MaxChars];
    return QString::fromLatin1(text, qsizetype(DateToISO8601Chars(value, text)));
}

namespace {

// A cursor over the text, which it holds by reference, so the text must outlive the parser. Accept
// and Number advance only when they succeed, which lets the caller try alternatives in turn.
class TISO8601Parser {
public:
    explicit TISO8601Parser(const QString& text) : fText(text) {}

    bool AtEnd() const { return fPos == fText.size(); }
    bool Accept(char16_t c) {
        if (AtEnd() || fText[fPos] != c) return false;
        ++fPos;
        return true;
    }
    // Exactly `digits` decimal digits.
    bool Number(int digits, int& value) {
        // Checked once for the whole field, so the loop can index without further tests. A failed
        // Number may still have changed the value.
        if (fPos + digits > fText.size()) return false;
        value = 0;
        for (int i = 0; i < digits; ++i) {
            const char16_t c = fText[fPos + i].unicode();
            if (c < u'0' || c > u'9') return false;
            value = value * 10 + (c - u'0');
        }
        fPos += digits;
        return true;
    }
    // The digits of a decimal fraction of any length, as milliseconds rounded to the nearest.
    bool Fraction(int64_t& msecs) {
        double scale = 100.0;
        double sum = 0.0;
        const qsizetype start = fPos;
        for (; !AtEnd(); ++fPos) {
            const char16_t c = fText[fPos].unicode();
            if (c < u'0' || c > u'9') break;
            // Each digit adds its share of a millisecond: "0905" gives 0 + 90 + 0 + 0.5, rounded
            // to 91. "9996" gives 1000, a full second, which the caller's sum carries on.
            sum += (c - u'0') * scale;
            scale /= 10.0;
        }
        msecs = std::llround(sum);
        return fPos > start;
    }

private:
    const QString& fText;
    qsizetype fPos = 0;
};

} // namespace

// Accepts a date alone (midnight), or a date with hours and minutes, optional seconds and
// fraction, and an optional zone. The value is written only on success; malformed text returns
// false instead of throwing.
bool TryISO8601ToDate(const QString& text, TDateTime& value) {
    TISO8601Parser p(text);
    int year, month, day;
    if (!p.Number(4, year) || !p.Accept(u'-') || !p.Number(2, month) || !p.Accept(u'-') || !p.Number(2, day))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return false;

    int64_t msecOfDay = 0;
    int64_t offsetMinutes = 0;
    if (!p.AtEnd()) {
        int hour, minute, second = 0;
        if (!p.Accept(u'T') || !p.Number(2, hour) || !p.Accept(u':') || !p.Number(2, minute)) return false;
        if (hour > 23 || minute > 59) return false;
        int64_t fraction = 0;
        if (p.Accept(u':')) {
            if (!p.Number(2, second) || second > 59) return false;
            // The fraction is tried only after seconds, and a point or comma without digits behind
            // it is refused.
            if ((p.Accept(u'.') || p.Accept(u',')) && !p.Fraction(fraction)) return false;
        }
        msecOfDay = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + fraction;

        // A time without a zone is read as UTC, just like one ending in Z.
        if (!p.AtEnd() && !p.Accept(u'Z')) {
            const int sign = p.Accept(u'+') ? 1 : p.Accept(u'-') ? -1 : 0;
            int offsetHour, offsetMinute;
            if (sign == 0 || !p.Number(2, offsetHour)) return false;
            // The result is ignored on purpose, as the colon is optional: +0200 and +02:00 mean
            // the same.
            p.Accept(u':');
            if (!p.Number(2, offsetMinute) || offsetHour > 23 || offsetMinute > 59) return false;
            offsetMinutes = sign * (int64_t(offsetHour) * 60 + offsetMinute);
        }
        if (!p.AtEnd()) return false;
    }
    // The text gives local time, so the offset is subtracted: 00:30+02:00 becomes 22:30 of the day
    // before. Working in milliseconds makes the change of date come out by itself.
    value = MSecsToDayNumber(EncodeMSecs(year, month, day, msecOfDay) - offsetMinutes * 60000);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Format

namespace {

[[noreturn]] void RaiseFormatError(const QString& format) {
    throw EConvertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
}

// Decimal digits of an unsigned value, at least `minDigits` of them.
void AppendDigits(QString& out, uint64_t v, int minDigits, int base = 10) {
    // Enough for 64 bits, which take at most 20 decimal or 16 hexadecimal digits.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, v, base);
    const int n = int(result.ptr - digits);
    for (int i = n; i < minDigits; ++i)
        out += u'0';
    // to_chars writes hexadecimal letters in lower case; they are raised here.
    for (int i = 0; i < n; ++i)
        out += QChar(base == 16 ? char16_t(std::toupper(digits[i])) : char16_t(digits[i]));
}

// The exponent as the library writes it: "E", a sign only when negative (or always with
// `forceSign`), and at least `minDigits` digits.
void AppendExponent(QString& out, int exponent, bool forceSign, int minDigits) {
    out += u'E';
    if (exponent < 0)
        out += u'-';
    else if (forceSign)
        out += u'+';
    AppendDigits(out, uint64_t(std::abs(exponent)), minDigits);
}

// The decimal digits of |v| rounded to `count` significant digits, halves away from zero as the
// library rounds (not to even as the C library does). The first digit stands at 10^exponent; a
// count of 0 or less keeps only what rounding carries into the first position.
struct TDecimal {
    char digits[64];
    int count = 0;
    int exponent = 0;

    char Digit(int i) const { return i >= 0 && i < count ? digits[i] : '0'; }
};

// The value must be finite, because the fixed places read from the buffer exist only then;
// AppendFloat deals with NaN and infinity first.
TDecimal RoundedDecimal(double v, int count) {
    // Sixty digits are far more than a double needs before its exact expansion tells a true half
    // from a near one at any position the formats ask for.
    constexpr int ExactDigits = 60;
    char buffer[96];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(v),
                                      std::chars_format::scientific, ExactDigits);
    char mantissa[ExactDigits + 1];
    // The buffer reads digit, point, sixty digits, "e", exponent. Leaving out the point puts the
    // digits side by side, so that mantissa[count] is the first one dropped.
    mantissa[0] = buffer[0];
    std::memcpy(mantissa + 1, buffer + 2, ExactDigits);
    const char* e = buffer + 2 + ExactDigits;
    TDecimal d;
    // from_chars takes a minus but no plus, so a plus is skipped.
    std::from_chars(e + 1 + (e[1] == '+'), result.ptr, d.exponent);
    // AppendFixed passes -1 to learn the exponent alone. A value too small for its decimals also
    // ends here, and Digit then supplies only zeros.
    if (count < 0) return d;
    d.count = std::min(count, ExactDigits);
    std::memcpy(d.digits, mantissa, size_t(d.count));
    if (mantissa[d.count] < '5') return d;
    // Carries through nines: 9.96 to two digits is 99 with a 6 dropped, both nines turn to 0, and
    // the result is 10 with the exponent raised to 1. With a count of 0 there is no digit to raise
    // and a single 1 is made.
    int i = d.count - 1;
    while (i >= 0 && d.digits[i] == '9')
        d.digits[i--] = '0';
    if (i >= 0) {
        ++d.digits[i];
        return d;
    }
    d.digits[0] = '1';
    d.count = std::max(d.count, 1);
    ++d.exponent;
    return d;
}

bool IsNegative(double v) {
    // Negative zero is not below zero, so it prints without a sign.
    return v < 0.0;
}

// Fixed notation with `decimals` digits after the point, optionally with thousands separators.
void AppendFixed(QString& out, double v, int decimals, bool thousands) {
    // The number of significant digits depends on the size of the value, so the exponent is
    // fetched first. 1234.567 with 2 decimals has exponent 3 and needs 3 + 1 + 2 = 6 digits,
    // giving 1234.57.
    const int exponent = RoundedDecimal(v, -1).exponent;
    const TDecimal d = RoundedDecimal(v, exponent + 1 + decimals);
    if (IsNegative(v)) out += u'-';
    const int intDigits = std::max(d.exponent + 1, 1);
    for (int i = 0; i < intDigits; ++i) {
        if (thousands && i > 0 && (intDigits - i) % 3 == 0) out += u',';
        // For values of 1 and more the index is just i. Below 1 it is negative and yields the
        // leading zero: 0.05 has exponent -2 and asks for Digit(-2).
        out += QChar(char16_t(d.Digit(i - (intDigits - d.exponent - 1))));
    }
    if (decimals == 0) return;
    out += u'.';
    for (int i = 0; i < decimals; ++i)
        out += QChar(char16_t(d.Digit(d.exponent + 1 + i)));
}

void AppendFloat(QString& out, double v, char16_t type, int precision) {
    if (std::isnan(v)) {
        out += u"NAN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? u"-INF" : u"INF";
        return;
    }
    // One precision, two readings: decimals after the point for f, n and m, 2 when missing;
    // significant digits for e and g, 15 when missing or 0.
    const int decimals = precision < 0 ? 2 : std::min(precision, 18);
    const int digits = precision < 1 ? 15 : std::min(precision, 18);
    switch (type) {
    case u'f':
        return AppendFixed(out, v, decimals, false);
    case u'n':
        return AppendFixed(out, v, decimals, true);
    case u'm':
        out += IsNegative(v) ? u"(\u00A4" : u"\u00A4";
        // The parentheses already mark a negative amount, so the absolute value is passed to keep
        // AppendFixed from adding a minus: -1234.5 becomes (¤1,234.50).
        AppendFixed(out, std::fabs(v), decimals, true);
        if (IsNegative(v)) out += u')';
        return;
    case u'e': {
        const TDecimal d = RoundedDecimal(v, digits);
        if (IsNegative(v)) out += u'-';
        out += QChar(char16_t(d.Digit(0)));
        if (digits > 1) out += u'.';
        for (int i = 1; i < digits; ++i)
            out += QChar(char16_t(d.Digit(i)));
        return AppendExponent(out, v == 0.0 ? 0 : d.exponent, true, 3);
    }
    default: { // 'g': the shorter of fixed and scientific, without trailing zeros
        if (v == 0.0) {
            out += u'0';
            return;
        }
        TDecimal d = RoundedDecimal(v, digits);
        while (d.count > 1 && d.digits[d.count - 1] == '0')
            --d.count;
        if (IsNegative(v)) out += u'-';
        // With 15 digits, 0.00001 (exponent -5) stays fixed while 0.000001 becomes 1E-6, and 1E15
        // is the first power of ten written with an exponent.
        if (d.exponent < -5 || d.exponent >= digits) {
            out += QChar(char16_t(d.Digit(0)));
            if (d.count > 1) out += u'.';
            for (int i = 1; i < d.count; ++i)
                out += QChar(char16_t(d.Digit(i)));
            return AppendExponent(out, d.exponent, false, 1);
        }
        const int intDigits = std::max(d.exponent + 1, 1);
        for (int i = 0; i < intDigits; ++i)
            out += QChar(char16_t(d.Digit(i - (intDigits - d.exponent - 1))));
        // Digits left after the integer part: 1234.5 has 5 digits and exponent 3, so one. 1200 is
        // trimmed to 2 digits, which gives -2 and no point; Digit fills in its zeros.
        const int fractionDigits = d.count - (d.exponent + 1);
        if (fractionDigits <= 0) return;
        out += u'.';
        for (int i = 0; i < fractionDigits; ++i)
            out += QChar(char16_t(d.Digit(d.exponent + 1 + i)));
        return;
    }
    }
}

// Goes through the format once, copying plain text in runs and handing each % to Directive, which
// moves fPos past the whole directive. Format and arguments are held by reference and must live
// until Run returns.
class TFormatter {
public:
    TFormatter(const QString& format, std::initializer_list<const TFormatArg*> args)
        : fFormat(format), fArgs(args.begin()), fArgCount(int(args.size())) {}

    QString Run() {
        QString out;
        out.reserve(fFormat.size() + qsizetype(16) * fArgCount);
        const qsizetype n = fFormat.size();
        const QChar* f = fFormat.constData();
        qsizetype literalStart = 0;
        for (fPos = 0; fPos < n;) {
            if (f[fPos] != u'%') {
                ++fPos;
                continue;
            }
            out.append(f + literalStart, fPos - literalStart);
            ++fPos;
            Directive(out);
            literalStart = fPos;
        }
        out.append(f + literalStart, n - literalStart);
        return out;
    }

private:
    const QString& fFormat;
    const TFormatArg* const* fArgs;
    int fArgCount;
    int fNextArg = 0;
    qsizetype fPos = 0;

    [[noreturn]] void Fail() const { RaiseFormatError(fFormat); }

    // The zero returned past the end matches no directive character, so the parsing code needs no
    // bounds checks of its own.
    char16_t Peek() const { return fPos < fFormat.size() ? fFormat[fPos].unicode() : u'\0'; }

    const TFormatArg& NextArg() {
        if (fNextArg >= fArgCount) Fail();
        return *fArgs[fNextArg++];
    }

    // A count written as digits or "*" (taken from the next argument, which must be an integer);
    // -1 when neither is there.
    int64_t Count() {
        if (Peek() == u'*') {
            ++fPos;
            const TFormatArg& a = NextArg();
            if (a.fKind == TFormatArg::Kind::Int) return std::max<int64_t>(a.fInt, 0);
            if (a.fKind == TFormatArg::Kind::UInt) return int64_t(std::min<uint64_t>(a.fUInt, INT32_MAX));
            Fail();
        }
        int64_t value = -1;
        while (Peek() >= u'0' && Peek() <= u'9') {
            value = std::max<int64_t>(value, 0) * 10 + (Peek() - u'0');
            // Tested after every digit, so a long row of digits fails before the 64-bit value can
            // overflow.
            if (value > INT32_MAX) Fail();
            ++fPos;
        }
        return value;
    }

    void Directive(QString& out) {
        if (Peek() == u'%') {
            ++fPos;
            out += u'%';
            return;
        }
        // The first number is either a width or, before a colon, a zero-based argument index; only
        // the next character tells.
        int64_t width = Count();
        if (Peek() == u':') {
            if (width < 0 || width >= fArgCount) Fail();
            ++fPos;
            // Later directives continue from here: "%1:s %s" takes argument 1 and then argument 2.
            fNextArg = int(width);
            width = -1;
        }
        bool left = false;
        if (Peek() == u'-') {
            ++fPos;
            left = true;
        }
        // After an index or a minus the width is still to be read, as in "%0:-8s".
        if (width < 0) width = Count();
        int64_t precision = -1;
        if (Peek() == u'.') {
            ++fPos;
            // A point without digits means precision 0, while -1 stands for no precision at all.
            precision = std::max<int64_t>(Count(), 0);
        }
        const char16_t type = char16_t(QChar::toLower(char32_t(Peek())));
        if (type == u'\0') Fail();
        ++fPos;

        const qsizetype start = out.size();
        Convert(out, type, NextArg(), int(precision));
        // Measured on the converted text alone. A missing width gives a negative padding, and text
        // longer than the width is kept whole.
        const qsizetype padding = width - (out.size() - start);
        if (padding <= 0) return;
        if (left)
            out.resize(out.size() + padding, u' ');
        else
            out.insert(start, QString(padding, u' '));
    }

    // The argument's kind must fit the type letter; an integer given to "%f", for example, raises
    // an error instead of being converted.
    void Convert(QString& out, char16_t type, const TFormatArg& a, int precision) {
        using Kind = TFormatArg::Kind;
        switch (type) {
        case u'd':
        case u'u':
        case u'x': {
            if (a.fKind != Kind::Int && a.fKind != Kind::UInt) Fail();
            uint64_t magnitude = a.fUInt;
            if (a.fKind == Kind::Int && a.fInt < 0 && type == u'd') {
                out += u'-';
                // Relies on fUInt holding the same bits as fInt. Subtracting from zero without a
                // sign gives 5 for -5 and also works for the smallest 64-bit value, which has no
                // positive counterpart. Types u and x print the bits as they are.
                magnitude = uint64_t(0) - a.fUInt;
            }
            return AppendDigits(out, magnitude, precision, type == u'x' ? 16 : 10);
        }
        case u'e':
        case u'f':
        case u'g':
        case u'n':
        case u'm':
            if (a.fKind != Kind::Float) Fail();
            return AppendFloat(out, a.fFloat, type, precision);
        case u's':
            if (a.fKind != Kind::Text) Fail();
            // For text the precision is a maximum length: "%.3s" turns "summary" into "sum".
            if (precision >= 0 && precision < a.fText->size())
                out.append(a.fText->constData(), precision);
            else
                out += *a.fText;
            return;
        case u'p':
            if (a.fKind != Kind::Pointer) Fail();
            return AppendDigits(out, a.fUInt, int(sizeof(void*) * 2), 16);
        default:
            Fail();
        }
    }
};

} // namespace

QString FormatArgs(const QString& format, std::initializer_list<const TFormatArg*> args) {
    return TFormatter(format, args).Run();
}

// Applies to the whole process: writing to a pipe or socket whose reader is gone then fails with
// EPIPE instead of ending the program, so writers must check their results.
void IgnoreBrokenPipeSignal() noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

#include "moc_Common.SysUtils.cpp"
