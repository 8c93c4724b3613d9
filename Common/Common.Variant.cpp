// The variant of the system: the COM type codes, currency, day-number dates, counted interface
// values and one-dimensional arrays with bounds.
#include "Common/Common.Variant.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

// ---------------------------------------------------------------------------------------------
// Errors

constexpr const char* SVarTypeCouldNotConvert = "Could not convert variant of type (%s) into type (%s)";
// The first %s takes the source type's name and the second the target's; CastError and
// OverflowError pass them in that order.
constexpr const char* SVarTypeConvertOverflow =
    "Overflow while converting variant of type (%s) into type (%s)";
constexpr const char* SVarArrayBounds = "Variant or safe array index out of bounds";
constexpr const char* SVarArrayCreate = "Error creating variant or safe array";
constexpr const char* SVarNotArray = "Variant is not an array";
constexpr const char* SVarInvalidOp = "Invalid variant operation";
constexpr const char* SVarBadType = "Invalid variant type";
constexpr const char* SInvalidFloat = "'%s' is not a valid floating point value";
constexpr const char* SInvalidInteger = "'%s' is not a valid integer value";
constexpr const char* SInvalidDateTime = "'%s' is not a valid date and time";
constexpr const char* SInvalidBoolean = "'%s' is not a valid Boolean value";

// Marked noreturn, like the three helpers below, so that a function with a result may end in a
// call to it without a return statement.
[[noreturn]] void CastError(TVarType from, TVarType to) {
    throw EVariantTypeCastError(Format(QString::fromLatin1(SVarTypeCouldNotConvert), TVariant::TypeName(from),
                                       TVariant::TypeName(to)));
}

[[noreturn]] void OverflowError(TVarType from, TVarType to) {
    throw EVariantOverflowError(Format(QString::fromLatin1(SVarTypeConvertOverflow), TVariant::TypeName(from),
                                       TVariant::TypeName(to)));
}

[[noreturn]] void ConvertError(const char* format, const QString& text) {
    throw EConvertError(Format(QString::fromLatin1(format), text));
}

[[noreturn]] void InvalidOperation() {
    throw EVariantError(QString::fromLatin1(SVarInvalidOp));
}

// Script values count as interfaces too: they hold a reference-counted pointer and are copied,
// released and compared like one. Object references (varObject) are not in this set, because their
// pointer is not counted.
constexpr bool IsInterfaceType(TVarType t) noexcept {
    return t == varUnknown || t == varDispatch || VarTypeIsScript(t);
}

// ---------------------------------------------------------------------------------------------
// Conversion locale

// What the conversions need of the locale, worked out once per locale.
struct TLocaleFacts {
    QLocale Locale;
    // Stays "." when the locale's decimal point is not exactly one UTF-16 unit, since the parsers
    // compare a single character.
    QChar DecimalPoint;
    QString ShortDateFormat; // a Qt date format, always with four-digit years
    // Holds three different letters once MakeFacts is done; ParseLocaleDateTime indexes all three
    // without checking.
    char DateOrder[3];       // 'd', 'm' and 'y' in the order the short format writes them
    QChar DateSeparator;
};

// Two-digit years would not read back into the same date, so the short format keeps four.
QString WithFourDigitYears(const QString& format) {
    // A run of exactly two "y" grows to four and a run of another length is kept: "d/M/yy" becomes
    // "d/M/yyyy", while "dd.MM.yyyy" passes unchanged.
    QString result;
    result.reserve(format.size() + 2);
    bool quoted = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format[i];
        // Text in single quotes is literal in a Qt format, so a "y" inside it is copied as it
        // stands. A doubled quote toggles twice and leaves the state as it was.
        if (c == u'\'') quoted = !quoted;
        if (quoted || c != u'y') {
            result += c;
            ++i;
            continue;
        }
        // The whole run of "y" is measured before anything is written, because its length decides
        // whether it is widened.
        qsizetype run = 0;
        while (i + run < format.size() && format[i + run] == u'y')
            ++run;
        result += QString(run == 2 ? 4 : run, u'y');
        i += run;
    }
    return result;
}

// Derives the parsing facts from the format text itself. "M/d/yyyy" gives the order m, d, y and
// the separator "/"; "dd.MM.yyyy" gives d, m, y and ".".
TLocaleFacts MakeFacts(const QLocale& locale) {
    TLocaleFacts facts{
        locale, QChar(u'.'), WithFourDigitYears(locale.dateFormat(QLocale::ShortFormat)), {0, 0, 0}, QChar()};
    const QString point = locale.decimalPoint();
    if (point.size() == 1) facts.DecimalPoint = point[0];

    int found = 0;
    bool quoted = false;
    for (const QChar c : facts.ShortDateFormat) {
        if (c == u'\'') quoted = !quoted;
        if (quoted || c == u'\'') continue;
        const char field = c == u'd' ? 'd' : c == u'M' ? 'm' : c == u'y' ? 'y' : 0;
        if (field) {
            // Only the first letter of a field counts, so "dd" or "MMMM" registers once and the
            // index stays below three.
            if (found < 3 &&
                std::find(facts.DateOrder, facts.DateOrder + found, field) == facts.DateOrder + found)
                facts.DateOrder[found++] = field;
        } else if (found > 0 && facts.DateSeparator.isNull() && !c.isLetter()) {
            // The separator is the first character after a field that is neither a letter nor
            // quoted. For "d MMM yyyy" that is the blank; a month name then fails in
            // ParseLocaleDateTime and the text goes on to QLocale's own parser.
            facts.DateSeparator = c;
        }
    }
    // A format without all three fields has its partial order replaced as a whole, so no entry is
    // left at 0.
    if (found < 3) std::memcpy(facts.DateOrder, "mdy", 3);
    if (facts.DateSeparator.isNull()) facts.DateSeparator = u'/';
    return facts;
}

// Readers take the current facts without a lock. A snapshot is never changed once published, and
// earlier ones stay alive because a reader may still hold a reference to one; the locale changes
// a handful of times in a process's life.
class TLocaleStore {
public:
    // Publishing a first snapshot here is what allows Current to dereference the pointer without a
    // null test.
    TLocaleStore() { Set(QLocale::system()); }

    // The acquire load pairs with the release store in Set, so a reader that sees a new pointer
    // also sees the finished facts behind it.
    const TLocaleFacts& Current() const noexcept { return *fCurrent.load(std::memory_order_acquire); }

    void Set(const QLocale& locale) {
        // Worked out before the lock is taken; the lock covers only the publishing and the list of
        // kept snapshots.
        auto facts = std::make_unique<const TLocaleFacts>(MakeFacts(locale));
        const std::lock_guard<std::mutex> guard(fLock);
        fCurrent.store(facts.get(), std::memory_order_release);
        fKept.push_back(std::move(facts));
    }

private:
    std::mutex fLock;
    // Owns the snapshots published so far. Removing an entry would leave references handed out by
    // Current dangling.
    std::vector<std::unique_ptr<const TLocaleFacts>> fKept;
    std::atomic<const TLocaleFacts*> fCurrent{nullptr};
};

// Created on first use, so conversions also work when they run during the initialization of other
// static objects. The language makes that first construction thread-safe.
TLocaleStore& LocaleStore() {
    static TLocaleStore store;
    return store;
}

// A caller that needs several facts takes this reference once and keeps it; two calls could return
// different snapshots if the locale changes in between.
const TLocaleFacts& Facts() {
    return LocaleStore().Current();
}

// ---------------------------------------------------------------------------------------------
// Text to values

// Sign and magnitude of [+|-]digits; false for any other text or a magnitude beyond 64 bits.
bool ParseDecimal(QStringView text, bool& negative, uint64_t& magnitude) {
    // The sign is kept apart from the magnitude so that one parser serves both 64-bit ranges; the
    // caller decides what fits. Blanks are not accepted here, so callers trim first.
    qsizetype i = 0;
    negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // Catches the empty text as well as a lone "+" or "-".
    if (i == text.size()) return false;
    magnitude = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return false;
        const unsigned digit = c - u'0';
        // Tested before multiplying, so the magnitude cannot wrap. With 1844674407370955161 read
        // so far, a next digit 5 gives exactly the largest 64-bit value and passes; a 6 lowers the
        // limit to 1844674407370955160 and is refused.
        if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

// Checks the grammar itself and copies the text to an ASCII buffer with "." as the point, because
// std::from_chars knows no locale. With a decimal comma "1,5" is handed on as "1.5", while "1.5"
// is refused. `value` is written only on success.
bool ParseFloat(QStringView text, QChar decimalPoint, double& value) {
    QVarLengthArray<char, 64> buffer;
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Includes the bounds test, so it may be asked about the position just past the end.
    const auto isDigit = [&](qsizetype at) { return at < n && text[at] >= u'0' && text[at] <= u'9'; };
    // A leading "+" is dropped because std::from_chars does not accept one there; in the exponent
    // it does, so that sign is copied.
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') buffer.append('-');
        ++i;
    }
    // Counts the digits on both sides of the point together: "5." and ".5" pass, a point alone
    // does not.
    int digits = 0;
    for (; isDigit(i); ++i, ++digits)
        buffer.append(char(text[i].unicode()));
    if (i < n && text[i] == decimalPoint) {
        buffer.append('.');
        for (++i; isDigit(i); ++i, ++digits)
            buffer.append(char(text[i].unicode()));
    }
    if (digits == 0) return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        buffer.append('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) buffer.append(char(text[i++].unicode()));
        // An "e" must be followed by at least one digit, so "1e" and "1e+" are no numbers.
        if (!isDigit(i)) return false;
        for (; isDigit(i); ++i)
            buffer.append(char(text[i].unicode()));
    }
    if (i != n) return false;
    double result = 0;
    const char* end = buffer.data() + buffer.size();
    const auto [ptr, ec] = std::from_chars(buffer.data(), end, result);
    // A number outside the range of a double, such as "1e999", ends here as unreadable instead of
    // becoming infinity.
    if (ec != std::errc() || ptr != end) return false;
    value = result;
    return true;
}

// The run-time library reads two-digit years into the hundred years that end 50 years after now.
int ExpandTwoDigitYear(int year) {
    // Slides with the current year. In 2030 the base is 1980: 80 becomes 1980, while 79 first
    // becomes 1979, lies below the base and moves on to 2079.
    const int centuryBase = QDate::currentDate().year() - 50;
    year += centuryBase / 100 * 100;
    return year < centuryBase ? year + 100 : year;
}

// A cursor over a text that it does not own; the text must outlive the reader. The Accept methods
// move on only when they match, so alternatives can be tried one after the other from the same
// position.
class TDateTextReader {
public:
    explicit TDateTextReader(QStringView text) : fText(text) {}

    bool AtEnd() const { return fPos == fText.size(); }
    // Gives a null character at the end, which spares callers a separate end test before they
    // compare.
    QChar Peek() const { return AtEnd() ? QChar() : fText[fPos]; }
    bool Accept(QChar c) {
        if (AtEnd() || fText[fPos] != c) return false;
        ++fPos;
        return true;
    }
    bool AcceptWord(QStringView word) {
        // An empty word is refused because every text starts with it: a locale without AM or PM
        // texts would otherwise match anywhere.
        if (word.isEmpty() || !fText.mid(fPos).startsWith(word, Qt::CaseInsensitive)) return false;
        fPos += word.size();
        return true;
    }
    // Tells whether there was a blank at all; ParseLocaleDateTime uses that to demand a gap
    // between date and time.
    bool SkipBlanks() {
        const qsizetype start = fPos;
        while (!AtEnd() && fText[fPos].isSpace())
            ++fPos;
        return fPos > start;
    }
    // Up to maxDigits decimal digits; `count` tells how many there were.
    bool Number(int& value, int& count, int maxDigits) {
        value = 0;
        count = 0;
        // Digits beyond maxDigits stay unread and make the next step fail: of "12345" with a limit
        // of 4, the 5 is left where a separator or the end is expected. The limits used here, at
        // most 4, also keep the value far from overflowing.
        while (!AtEnd() && count < maxDigits && fText[fPos] >= u'0' && fText[fPos] <= u'9') {
            value = value * 10 + (fText[fPos++].unicode() - u'0');
            ++count;
        }
        return count > 0;
    }

private:
    QStringView fText;
    qsizetype fPos = 0;
};

// "h:mm[:ss[.zzz]] [AM|PM]" up to the end of the text, as milliseconds since midnight.
bool ReadTime(TDateTextReader& r, const QLocale& locale, int64_t& msecOfDay) {
    // Seconds and milliseconds keep 0 when the text leaves them out. `count` is reused for each
    // number, and only the one of the milliseconds matters.
    int hour, minute, second = 0, msec = 0, count;
    if (!r.Number(hour, count, 2) || !r.Accept(u':') || !r.Number(minute, count, 2)) return false;
    if (r.Accept(u':')) {
        if (!r.Number(second, count, 2)) return false;
        if (r.Accept(u'.')) {
            if (!r.Number(msec, count, 3)) return false;
            // The digits after the point are a fraction, so they are padded to thousandths: ".5"
            // is read as 5 with count 1 and becomes 500.
            for (; count < 3; ++count)
                msec *= 10;
        }
    }
    r.SkipBlanks();
    // The English words are accepted under every locale, besides the locale's own.
    const bool am = r.AcceptWord(u"AM") || r.AcceptWord(locale.amText());
    const bool pm = !am && (r.AcceptWord(u"PM") || r.AcceptWord(locale.pmText()));
    if (am || pm) {
        // With AM or PM the hour must be one of a 12-hour clock, so "13:00 PM" and "0:30 AM" are
        // refused.
        if (hour < 1 || hour > 12) return false;
        // The remainder turns 12 into 0 first: 12 AM is hour 0, 12 PM is hour 12 and 1 PM is hour
        // 13.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    r.SkipBlanks();
    // Number limits only the count of digits, so 99 gets this far; the ranges are checked here,
    // together with the rule that nothing may follow the time.
    if (!r.AtEnd() || hour > 23 || minute > 59 || second > 59) return false;
    // 13:45:30.5 gives ((13 * 60 + 45) * 60 + 30) * 1000 + 500 = 49530500.
    msecOfDay = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
    return true;
}

// A date in the order and with the separator of the locale's short format, optionally followed by
// a time; or a time alone, which is a time on day 0.
bool ParseLocaleDateTime(QStringView text, const TLocaleFacts& facts, TDateTime& value) {
    TDateTextReader r(text);
    int parts[3], digits[3];
    // The first number belongs to a date or to a time; the character behind it decides which.
    if (!r.Number(parts[0], digits[0], 4)) return false;
    if (r.Peek() == u':') {
        // A second reader starts over at the beginning, since `r` has already consumed the hour.
        TDateTextReader timeOnly(text);
        int64_t msecOfDay;
        if (!ReadTime(timeOnly, facts.Locale, msecOfDay)) return false;
        value = double(msecOfDay) / double(MSecsPerDay);
        return true;
    }
    // Exactly three numbers with the separator between them; a month name or another separator
    // fails here and leaves the text to the later attempts of TryTextToDateTime.
    for (int i = 1; i < 3; ++i)
        if (!r.Accept(facts.DateSeparator) || !r.Number(parts[i], digits[i], 4)) return false;

    int day = 0, month = 0, year = 0, yearDigits = 0;
    // The position gets its meaning from the locale's order: "3/4/2024" is 4 March with m, d, y
    // and 3 April with d, m, y.
    for (int i = 0; i < 3; ++i) {
        switch (facts.DateOrder[i]) {
        case 'd':
            day = parts[i];
            break;
        case 'm':
            month = parts[i];
            break;
        default:
            year = parts[i];
            yearDigits = digits[i];
        }
    }
    // Decided by the digits written, not by the value: "99" is expanded, "0099" stays the year 99.
    if (yearDigits <= 2) year = ExpandTwoDigitYear(year);
    // Refuses impossible dates such as 30 February, so EncodeDateTime sees only dates that exist.
    if (year < 1 || !QDate::isValid(year, month, day)) return false;

    int64_t msecOfDay = 0;
    // What follows the date must begin with a blank, and whatever comes after the blanks must be a
    // complete time. Without a time the date stands at midnight.
    if (!r.AtEnd() && (!r.SkipBlanks() || (!r.AtEnd() && !ReadTime(r, facts.Locale, msecOfDay))))
        return false;
    value = EncodeDateTime(year, month, day) + double(msecOfDay) / double(MSecsPerDay);
    return true;
}

// Tries the readings in a fixed order, and the first that fits wins: ISO 8601, the numeric form of
// the locale, then QLocale with and without a time. A text that several of them could read takes
// its meaning from this order.
bool TryTextToDateTime(const QString& text, TDateTime& value) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return false;
    if (TryISO8601ToDate(trimmed, value)) return true;
    // One reference serves all the remaining attempts, so they agree on the format even if the
    // locale is changed meanwhile.
    const TLocaleFacts& facts = Facts();
    if (ParseLocaleDateTime(trimmed, facts, value)) return true;
    // Short formats with month names ("d MMM yyyy") are left to the locale.
    const QDateTime withTime =
        facts.Locale.toDateTime(trimmed, facts.ShortDateFormat + QStringLiteral(" HH:mm:ss"));
    if (withTime.isValid()) {
        // Built in UTC, so no daylight-saving change of the local zone can shift the time that was
        // read.
        value = QDateTimeToDateTime(QDateTime(withTime.date(), withTime.time(), Qt::UTC));
        return true;
    }
    const QDate date = facts.Locale.toDate(trimmed, facts.ShortDateFormat);
    // QDate also knows years before 1, which the other readings refuse as well.
    if (!date.isValid() || date.year() < 1) return false;
    value = EncodeDateTime(date.year(), date.month(), date.day());
    return true;
}

// ---------------------------------------------------------------------------------------------
// Values to text

// The general format of the run-time library over the digits of a scientific text ("-d.ddde+XX"):
// fixed notation unless the decimal exponent is above 15 or the value is below 0.0001.
QString GeneralFloatText(const char* buffer, const char* end, QChar decimalPoint) {
    // Works on the digits alone. 1234.5 arrives as "1.23450000000000e+03": the digits become
    // 12345, the exponent is 3, the point goes after 4 digits, and the text is "1234.5".
    constexpr int precision = 15;
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative) ++p;
    // Wide enough for the 15 digits that FloatToText requests for a double and for the at most 9
    // of the shortest form of a single.
    char digits[20];
    int count = 0;
    // Relies on an "e" being there and has no other end test; FloatToText therefore handles NaN
    // and the infinities before it calls this.
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exponent = 0;
    // Steps over the "e" and a "+", which std::from_chars would refuse; a "-" is left for it to
    // read.
    std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    // Drops trailing zeros but keeps one digit, because the code below reads digits[0].
    while (count > 1 && digits[count - 1] == '0')
        --count;

    QString text;
    text.reserve(count + 8);
    if (negative) text += u'-';
    const int pointPos = exponent + 1; // digits before the decimal point
    // 999999999999999 has 15 digits before the point and stays fixed; 1e15 would need 16 and
    // becomes "1E15". At the low end 0.0001 gives pointPos -3 and stays fixed, while 0.00001 gives
    // -4 and becomes "1E-5".
    if (pointPos > precision || pointPos < -3) {
        text += QLatin1Char(digits[0]);
        if (count > 1) {
            text += decimalPoint;
            text += QLatin1String(digits + 1, count - 1);
        }
        text += u'E';
        text += QString::number(exponent);
        return text;
    }
    // 0.05 has exponent -2 and pointPos -1: "0", the point, one zero, then the digit 5.
    if (pointPos <= 0) {
        text += u'0';
        text += decimalPoint;
        text += QString(-pointPos, u'0');
        text += QLatin1String(digits, count);
        return text;
    }
    text += QLatin1String(digits, std::min(count, pointPos));
    // Puts back zeros that were trimmed but stand before the point: 1200 has the digits 12 and
    // pointPos 4, so two zeros follow.
    if (count < pointPos) text += QString(pointPos - count, u'0');
    if (count > pointPos) {
        text += decimalPoint;
        text += QLatin1String(digits + pointPos, count - pointPos);
    }
    return text;
}

// The type parameter matters: a single must arrive as float, not widened to double, to get its
// short form. The single nearest to 0.1 then shows as "0.1" instead of "0.100000001490116".
template <class T> QString FloatToText(T value, QChar decimalPoint) {
    if (std::isnan(value)) return QStringLiteral("NAN");
    if (std::isinf(value)) return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    // Also catches negative zero, which would otherwise show a minus sign.
    if (value == 0) return QStringLiteral("0");
    char buffer[40];
    // Doubles show 15 significant digits; singles the fewest digits that read back as the same single.
    const auto result =
        std::is_same_v<T, double>
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 14)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return GeneralFloatText(buffer, result.ptr, decimalPoint);
}

QString CurrencyToText(int64_t value, QChar decimalPoint) {
    const bool negative = value < 0;
    // Negated as an unsigned number, because the smallest 64-bit value has no positive counterpart
    // in the signed type.
    const uint64_t magnitude = negative ? 0 - uint64_t(value) : uint64_t(value);
    QString text = negative ? QStringLiteral("-") : QString();
    text += QString::number(magnitude / 10000);
    unsigned fraction = unsigned(magnitude % 10000);
    if (fraction == 0) return text;
    // Starts with the four decimals of a currency and loses one for each trailing zero. For 12.05
    // the stored value is 120500 and the fraction 500; it shrinks to 5 with width 2, and the
    // padding restores the zero in "05".
    int width = 4;
    for (; fraction % 10 == 0; fraction /= 10)
        --width;
    text += decimalPoint;
    text += QString::number(fraction).rightJustified(width, u'0');
    return text;
}

// The day numbers of 0001-01-01 and of the day after 9999-12-31.
constexpr double MinDayNumber = -693593.0;
constexpr double EndDayNumber = 2958466.0;

// The short date, then the time when there is one; the time alone on day 0.
QString DateToText(TDateTime value, TVarType from, TVarType to) {
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // The two type codes serve only the error text.
    if (!(value > MinDayNumber - 1 && value < EndDayNumber)) CastError(from, to);
    const TLocaleFacts& facts = Facts();
    const QDateTime moment = DateTimeToQDateTime(value, Qt::UTC);
    const QTime time = moment.time();
    // 1899-12-30 is day number 0. The value 0.0 thus gives "00:00:00" and not an empty text.
    const bool dayZero = moment.date() == QDate(1899, 12, 30);
    QString timeText;
    // The test looks at milliseconds, while the text stops at whole seconds: a date half a second
    // after midnight still shows "00:00:00" behind it.
    if (dayZero || time.msecsSinceStartOfDay() != 0) {
        char buffer[16];
        const int length =
            std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time.hour(), time.minute(), time.second());
        timeText = QString::fromLatin1(buffer, length);
    }
    if (dayZero) return timeText;
    // ShortDateFormat has its two-digit years widened, so the year written here reads back into
    // the same century.
    QString text = facts.Locale.toString(moment.date(), facts.ShortDateFormat);
    if (!timeText.isEmpty()) {
        text += u' ';
        text += timeText;
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Conversions between the types

// Wide enough for every value of both 64-bit integer types.
using TWide = __int128;

// The range is tested before the cast, because casting a double that the integer type cannot hold
// is undefined. The limits of the actual target type are left to the caller.
TWide RoundToWide(double value, TVarType from, TVarType to) {
    // Beyond 2^64 no integer type of a variant can take the value; NaN fails the test as well.
    if (!(std::fabs(value) < 18446744073709551616.0)) OverflowError(from, to);
    // 2.5 becomes 2 and 3.5 becomes 4 in the default rounding mode.
    return TWide(std::nearbyint(value)); // half to even, as the run-time rounds
}

TWide CurrencyToWide(int64_t value) {
    // The same half-to-even rounding as for doubles, but in exact integer arithmetic. Division
    // truncates toward zero, so the rest carries the sign: 25000 (2.5) stays 2, 35000 (3.5) goes
    // to 4, and -35000 goes from -3 to -4.
    TWide quotient = value / 10000;
    const int64_t rest = value % 10000;
    if (rest > 5000 || (rest == 5000 && quotient % 2 != 0)) ++quotient;
    if (rest < -5000 || (rest == -5000 && quotient % 2 != 0)) --quotient;
    return quotient;
}

// Only for text variants: whatever is not varString is read as UTF-16. The 8-bit texts count as
// UTF-8.
QString TextOf(const TVariant& v) {
    return v.VType() == varString ? QString::fromUtf8(v.RawAnsi()) : v.RawString();
}

TWide TextToWide(const QString& text, TVarType from, TVarType to) {
    bool negative;
    uint64_t magnitude;
    // Whole numbers are read as integers first because a double has 53 bits: 9007199254740993
    // would come back as 9007199254740992.
    if (ParseDecimal(QStringView(text).trimmed(), negative, magnitude))
        return negative ? -TWide(magnitude) : TWide(magnitude);
    double number;
    // Lets texts such as "1e3" or "2.5" through, rounded like any other float: 1000 and 2.
    if (TryVarStrToFloat(text, number)) return RoundToWide(number, from, to);
    ConvertError(SInvalidInteger, text);
}

// The common way from any simple value to an integer, wide enough that range checks can follow
// afterwards. Null, arrays, interfaces, objects and error codes end in the cast error. `to` does
// not affect the result; it only names the target in messages.
TWide ToWide(const TVariant& v, TVarType to) {
    switch (v.VType()) {
    case varEmpty:
        return 0;
    case varSmallint:
        return v.RawSmallint();
    case varInteger:
        return v.RawInt32();
    case varShortInt:
        return v.RawShortInt();
    case varByte:
        return v.RawByte();
    case varWord:
        return v.RawWord();
    case varUInt32:
        return v.RawUInt32();
    case varInt64:
        return v.RawInt64();
    case varUInt64:
        return v.RawUInt64();
    case varSingle:
        return RoundToWide(v.RawSingle(), v.VType(), to);
    case varDouble:
    case varDate:
        return RoundToWide(v.RawDouble(), v.VType(), to);
    case varCurrency:
        return CurrencyToWide(v.RawCurrency().Value);
    case varBoolean:
        // True is -1, so it becomes -1 in every signed integer type and in a double.
        return v.RawBool() ? -1 : 0;
    case varOleStr:
    case varUString:
    case varString:
        return TextToWide(TextOf(v), v.VType(), to);
    default:
        CastError(v.VType(), to);
    }
}

template <class T> T ToIntegral(const TVariant& v, TVarType to) {
    const TWide value = ToWide(v, to);
    // Compared in the wide type, where the limits of both signed and unsigned targets can be
    // represented: 300 for a Byte or -1 for a Cardinal raises instead of wrapping.
    if (value < TWide(std::numeric_limits<T>::min()) || value > TWide(std::numeric_limits<T>::max()))
        OverflowError(v.VType(), to);
    return T(value);
}

double ToDouble(const TVariant& v, TVarType to) {
    switch (v.VType()) {
    case varSingle:
        return v.RawSingle();
    case varDouble:
    case varDate:
        return v.RawDouble();
    case varCurrency:
        return v.RawCurrency().ToDouble();
    case varOleStr:
    case varUString:
    case varString: {
        const QString text = TextOf(v);
        double value;
        if (!TryVarStrToFloat(text, value)) ConvertError(SInvalidFloat, text);
        return value;
    }
    default:
        // Integers, Booleans and empty take this way, and unsuitable types raise inside ToWide.
        // Integers beyond 2^53 may lose their lowest digits here.
        return double(ToWide(v, to));
    }
}

int64_t DoubleToCurrencyValue(double value, TVarType from, TVarType to) {
    // Currency counts ten-thousandths: 1.23456 is scaled to 12345.6 and rounded to 12346, that is
    // 1.2346.
    const double scaled = std::nearbyint(value * 10000.0);
    // The upper limit is exclusive because 2^63 itself does not fit into the signed type, while
    // -2^63 does. NaN fails the test as well.
    if (!(scaled >= -9223372036854775808.0 && scaled < 9223372036854775808.0)) OverflowError(from, to);
    return int64_t(scaled);
}

// Currency is passed on unchanged, without a detour through double that could alter large amounts.
// Texts are read as floating-point numbers.
int64_t ToCurrencyValue(const TVariant& v, TVarType to) {
    switch (v.VType()) {
    case varCurrency:
        return v.RawCurrency().Value;
    case varSingle:
    case varDouble:
    case varDate:
    case varOleStr:
    case varUString:
    case varString:
        return DoubleToCurrencyValue(ToDouble(v, to), v.VType(), to);
    default: {
        // At most 2^64 times 10000, which is far inside 128 bits, so the product is exact and can
        // be checked afterwards. The largest whole amount that passes is 922337203685477.
        const TWide value = ToWide(v, to) * 10000;
        if (value < std::numeric_limits<int64_t>::min() || value > std::numeric_limits<int64_t>::max())
            OverflowError(v.VType(), to);
        return int64_t(value);
    }
    }
}

TDateTime ToDate(const TVariant& v, TVarType to) {
    // Everything but text is taken as a number of days, so an integer 1 is the day after day 0 and
    // empty is day 0.
    if (!v.IsString()) return ToDouble(v, to);
    const QString text = TextOf(v);
    TDateTime value;
    if (!TryTextToDateTime(text, value)) ConvertError(SInvalidDateTime, text);
    return value;
}

// Whatever is not zero is true. Currency and floats are tested as they are, because going through
// ToWide would round 0.4 to 0 and make it false.
bool ToBool(const TVariant& v, TVarType to) {
    switch (v.VType()) {
    case varBoolean:
        return v.RawBool();
    case varCurrency:
        return v.RawCurrency().Value != 0;
    case varSingle:
    case varDouble:
    case varDate:
        return ToDouble(v, to) != 0;
    case varOleStr:
    case varUString:
    case varString: {
        const QString text = TextOf(v);
        bool value;
        if (!TryVarStrToBool(text, value)) ConvertError(SInvalidBoolean, text);
        return value;
    }
    default:
        return ToWide(v, to) != 0;
    }
}

// Null has no case here and raises the cast error, while empty gives the empty text. The results
// for floats, currency and dates depend on the conversion locale.
QString ToText(const TVariant& v, TVarType to) {
    switch (v.VType()) {
    case varEmpty:
        return QString();
    case varSmallint:
        return QString::number(v.RawSmallint());
    case varInteger:
        return QString::number(v.RawInt32());
    case varShortInt:
        return QString::number(v.RawShortInt());
    case varByte:
        return QString::number(v.RawByte());
    case varWord:
        return QString::number(v.RawWord());
    case varUInt32:
        return QString::number(v.RawUInt32());
    case varInt64:
        return QString::number(v.RawInt64());
    case varUInt64:
        return QString::number(v.RawUInt64());
    case varSingle:
        return FloatToText(v.RawSingle(), Facts().DecimalPoint);
    case varDouble:
        return FloatToText(v.RawDouble(), Facts().DecimalPoint);
    case varCurrency:
        return CurrencyToText(v.RawCurrency().Value, Facts().DecimalPoint);
    case varDate:
        return DateToText(v.RawDouble(), v.VType(), to);
    case varBoolean:
        return v.RawBool() ? QStringLiteral("True") : QStringLiteral("False");
    case varOleStr:
    case varUString:
        return v.RawString();
    case varString:
        return QString::fromUtf8(v.RawAnsi());
    default:
        CastError(v.VType(), to);
    }
}

// ---------------------------------------------------------------------------------------------
// Array elements

constexpr bool IsStringType(TVarType t) noexcept {
    return t == varOleStr || t == varUString || t == varString;
}

// Fixed-size element types live in Raw; variants, strings and interfaces in Items.
bool IsRawElementType(TVarType t) {
    // Both tests are needed: interfaces have an element size too, but their references must be
    // counted, so they cannot live as plain bytes.
    return VarTypeElementSize(t) > 0 && !IsInterfaceType(t);
}

bool IsArrayElementType(TVarType t) {
    return IsRawElementType(t) || t == varVariant || IsStringType(t) || IsInterfaceType(t);
}

TVariant InitialElement(TVarType elementType) {
    // A new slot already has the array's element type, so reading one that was never written gives
    // a null interface or an empty text of the right type. Arrays of variants start with Empty.
    if (IsInterfaceType(elementType)) return TVariant(static_cast<IUnknown*>(nullptr), elementType);
    if (elementType == varOleStr) return TVariant::FromOleStr(QString());
    if (elementType == varString) return TVariant::FromAnsi(QByteArray());
    if (elementType == varUString) return TVariant(QString());
    return TVariant();
}

// Copies bytes instead of dereferencing a cast pointer, so the buffer needs no alignment and no
// aliasing rule is broken.
template <class T> T Load(const char* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <class T> void Store(char* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

TVariant LoadElement(TVarType type, const char* p) {
    switch (type) {
    case varSmallint:
        return TVariant::FromSmallint(Load<int16_t>(p));
    case varInteger:
        return TVariant(Load<int32_t>(p));
    case varSingle:
        return TVariant(Load<float>(p));
    case varDouble:
        return TVariant(Load<double>(p));
    case varCurrency:
        return TVariant(TCurrency{Load<int64_t>(p)});
    case varDate:
        return TVariant::FromDate(Load<double>(p));
    case varError:
        return TVariant::FromError(Load<int32_t>(p));
    case varBoolean:
        // Any non-zero pattern reads as true, although StoreElement writes only -1 and 0; a buffer
        // filled through ArrayDataForWrite may hold other values.
        return TVariant(Load<int16_t>(p) != 0);
    case varShortInt:
        return TVariant::FromShortInt(Load<int8_t>(p));
    case varByte:
        return TVariant::FromByte(Load<uint8_t>(p));
    case varWord:
        return TVariant::FromWord(Load<uint16_t>(p));
    case varUInt32:
        return TVariant(Load<uint32_t>(p));
    case varInt64:
        return TVariant(Load<int64_t>(p));
    default:
        // UInt64 is the only raw element type without a case of its own above.
        return TVariant(Load<uint64_t>(p));
    }
}

// `value` already has the element type.
void StoreElement(char* p, const TVariant& value) {
    // The type of the value decides how many bytes are written. A value that was not converted to
    // the element type first could overwrite the neighbouring element.
    switch (value.VType()) {
    case varSmallint:
        return Store(p, value.RawSmallint());
    case varInteger:
    case varError:
        return Store(p, value.RawInt32());
    case varSingle:
        return Store(p, value.RawSingle());
    case varDouble:
    case varDate:
        return Store(p, value.RawDouble());
    case varCurrency:
        return Store(p, value.RawCurrency().Value);
    case varBoolean:
        return Store(p, int16_t(value.RawBool() ? -1 : 0)); // stored 16 bits wide, true is -1
    case varShortInt:
        return Store(p, value.RawShortInt());
    case varByte:
        return Store(p, value.RawByte());
    case varWord:
        return Store(p, value.RawWord());
    case varUInt32:
        return Store(p, value.RawUInt32());
    case varInt64:
        return Store(p, value.RawInt64());
    default:
        return Store(p, value.RawUInt64());
    }
}

void CheckArray(const TVariant& v) {
    // Has to run before fArray is touched: the variant's values share one storage, so in any other
    // variant those bytes are no array pointer.
    if (!v.IsArray()) throw EVariantError(QString::fromLatin1(SVarNotArray));
}

qsizetype ElementOffset(const TVarArrayData& data, int32_t index) {
    // Computed in 64 bits, because an index minus a negative low bound can exceed 32 bits. With
    // bounds 5 to 7, index 6 gives offset 1; index 8 gives 3, which equals the count, and raises.
    const int64_t offset = int64_t(index) - data.LowBound;
    if (offset < 0 || offset >= data.Count) throw EVariantBadIndexError(QString::fromLatin1(SVarArrayBounds));
    return qsizetype(offset);
}

void DetachArrayData(TVarArrayData*& data) {
    // A count of one means that this variant is the only holder and may write in place.
    if (data->ref.loadAcquire() == 1) return;
    auto* copy = new TVarArrayData(*data);
    // The fresh copy starts with a count of zero; this takes the caller's reference.
    copy->ref.ref();
    // Another holder may have let go since the test above, so this can turn out to be the last
    // reference, and the old data must then be freed here.
    if (!data->ref.deref()) delete data;
    data = copy;
}

// ---------------------------------------------------------------------------------------------
// Comparison

constexpr int Unordered = 2;

template <class T> int Order(const T& a, const T& b) {
    // For numbers all three tests fail only when NaN is involved, which is what the fourth result
    // reports.
    return a < b ? -1 : b < a ? 1 : a == b ? 0 : Unordered;
}

// The groups that comparison distinguishes; the widths of integers and floats and the encodings of
// texts fall together within a group.
enum class TKind { Empty, Null, Integer, Real, Currency, Date, Boolean, Text, Other };

TKind KindOf(TVarType t) {
    if (VarTypeIsInteger(t)) return TKind::Integer;
    switch (t) {
    case varEmpty:
        return TKind::Empty;
    case varNull:
        return TKind::Null;
    case varSingle:
    case varDouble:
        return TKind::Real;
    case varCurrency:
        return TKind::Currency;
    case varDate:
        return TKind::Date;
    case varBoolean:
        return TKind::Boolean;
    case varOleStr:
    case varUString:
    case varString:
        return TKind::Text;
    default:
        return TKind::Other;
    }
}

// Interfaces, objects and error codes compare only with their own type, by identity.
int CompareOther(const TVariant& a, const TVariant& b) {
    // Also reached when just one side is of such a type; the types then differ and the comparison
    // raises.
    if (a.VType() != b.VType()) InvalidOperation();
    if (a.VType() == varError) return Order(a.RawInt32(), b.RawInt32());
    // Compared as integers, because "<" between pointers to unrelated objects has no specified
    // result. The order means nothing beyond being consistent.
    if (a.VType() == varObject) return Order(uintptr_t(a.RawObject()), uintptr_t(b.RawObject()));
    if (IsInterfaceType(a.VType())) return Order(uintptr_t(a.RawInterface()), uintptr_t(b.RawInterface()));
    InvalidOperation();
}

// The text read as the kind of value it is compared with.
TVariant TextAs(const TVariant& text, TKind kind) {
    switch (kind) {
    case TKind::Boolean:
        return TVariant(ToBool(text, varBoolean));
    case TKind::Date:
        return TVariant::FromDate(ToDate(text, varDate));
    default:
        break;
    }
    // An exact 64-bit reading comes first, so that long whole numbers compare to the last digit.
    // Texts with a fraction or beyond the signed range are compared as doubles, and one that is no
    // number raises EConvertError.
    int64_t value;
    if (kind == TKind::Integer && TryVarStrToInt64(TextOf(text), value)) return TVariant(value);
    return TVariant(ToDouble(text, varDouble));
}

// Expects an integer, currency, float or date; CompareVariants has dealt with the other kinds
// before it calls this.
long double NumberOf(const TVariant& v) {
    switch (KindOf(v.VType())) {
    case TKind::Integer:
        return (long double)ToWide(v, varDouble);
    case TKind::Currency:
        return (long double)v.RawCurrency().Value / 10000.0L;
    case TKind::Real:
        // A single is widened, not rounded to match, so the single nearest to 0.1 is not equal to
        // the double 0.1.
        return v.VType() == varSingle ? v.RawSingle() : v.RawDouble();
    default:
        return v.RawDouble(); // date
    }
}

// -1, 0, 1, or Unordered for NaN.
int CompareVariants(const TVariant& a, const TVariant& b) {
    // Settles the cases from the most special to the most general, and the later lines rely on the
    // earlier ones. Mixed kinds are converted to a common one and compared again.
    const TKind ka = KindOf(a.VType()), kb = KindOf(b.VType());
    // Null is below every value and equal only to null.
    if (ka == TKind::Null || kb == TKind::Null) return ka == kb ? 0 : ka == TKind::Null ? -1 : 1;
    // Comes after the null test: an array can be compared with null, but with nothing else, not
    // even with another array.
    if (a.IsArray() || b.IsArray()) InvalidOperation();
    if (ka == TKind::Empty && kb == TKind::Empty) return 0;
    if (ka == TKind::Other || kb == TKind::Other) return CompareOther(a, b);
    // Empty stands for the zero of the other side: 0, false or the empty text.
    if (ka == TKind::Empty || kb == TKind::Empty) {
        const TKind other = ka == TKind::Empty ? kb : ka;
        const TVariant zero = other == TKind::Text      ? TVariant(QString())
                              : other == TKind::Boolean ? TVariant(false)
                                                        : TVariant(int32_t(0));
        // Recurses only once, since the substitute is not Empty.
        return ka == TKind::Empty ? CompareVariants(zero, b) : CompareVariants(a, zero);
    }
    if (ka == TKind::Text && kb == TKind::Text) {
        // Two 8-bit texts are compared byte by byte without decoding. Order reduces the result to
        // -1, 0 or 1, because a raw compare result of 2 would be taken for Unordered.
        if (a.VType() == varString && b.VType() == varString)
            return Order(a.RawAnsi().compare(b.RawAnsi()), 0);
        return Order(QString::compare(TextOf(a), TextOf(b), Qt::CaseSensitive), 0);
    }
    // The text takes the kind of the other side, so "12" equals 12. TextAs does not return a text,
    // which ends the recursion.
    if (ka == TKind::Text) return CompareVariants(TextAs(a, kb), b);
    if (kb == TKind::Text) return CompareVariants(a, TextAs(b, ka));
    // With a Boolean on either side only the truth value counts: True equals 5. False sorts below
    // True, although True converts to -1 elsewhere.
    if (ka == TKind::Boolean || kb == TKind::Boolean)
        return Order(int(ToBool(a, varBoolean)), int(ToBool(b, varBoolean)));
    // In the wide type a negative Int64 and a large UInt64 compare correctly, without a
    // signed-unsigned conversion.
    if (ka == TKind::Integer && kb == TKind::Integer) return Order(ToWide(a, varInt64), ToWide(b, varInt64));
    if (ka == TKind::Currency && kb == TKind::Currency)
        return Order(a.RawCurrency().Value, b.RawCurrency().Value);
    // The integer is scaled up instead of the currency down, which keeps the comparison exact: 2.5
    // against 2 becomes 25000 against 20000.
    if (ka == TKind::Currency && kb == TKind::Integer)
        return Order(TWide(a.RawCurrency().Value), ToWide(b, varInt64) * 10000);
    if (ka == TKind::Integer && kb == TKind::Currency)
        return Order(ToWide(a, varInt64) * 10000, TWide(b.RawCurrency().Value));
    return Order(NumberOf(a), NumberOf(b));
}

// ---------------------------------------------------------------------------------------------
// Boundary record

template <class T> void Put(TVarData& data, T value) {
    // VBytes is plain memory inside the record; as many bytes are written as the type of the value
    // has, so callers fix that type exactly.
    std::memcpy(data.VBytes, &value, sizeof value);
}

// The caller picks T from VType; the record itself does not tell whether the two agree.
template <class T> T Get(const TVarData& data) {
    T value;
    std::memcpy(&value, data.VBytes, sizeof value);
    return value;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Text parsing shared with the forgiving conversions

bool TryVarStrToFloat(QStringView text, double& value) {
    // Accepts surrounding blanks and the decimal point of the conversion locale only; thousands
    // separators are refused.
    return ParseFloat(text.trimmed(), Facts().DecimalPoint, value);
}

bool TryVarStrToInt64(QStringView text, int64_t& value) {
    bool negative;
    uint64_t magnitude;
    if (!ParseDecimal(text.trimmed(), negative, magnitude)) return false;
    // The negative side reaches one further: "-9223372036854775808" passes, the same digits
    // without the sign do not.
    if (magnitude > uint64_t(std::numeric_limits<int64_t>::max()) + (negative ? 1 : 0)) return false;
    // Negated while still unsigned, because negating the smallest signed value would overflow.
    value = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
    return true;
}

bool TryVarStrToBool(QStringView text, bool& value) {
    const QStringView trimmed = text.trimmed();
    if (trimmed.compare(u"True", Qt::CaseInsensitive) == 0 ||
        trimmed.compare(u"False", Qt::CaseInsensitive) == 0) {
        // Only the two words get here, and their lengths tell them apart: four letters are "True".
        value = trimmed.size() == 4;
        return true;
    }
    double number;
    // Otherwise any number will do, so "0" is false and "2" or "0.5" is true.
    if (!TryVarStrToFloat(trimmed, number)) return false;
    value = number != 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TCurrency, TVarArrayData

TCurrency TCurrency::FromDouble(double v) {
    return TCurrency{DoubleToCurrencyValue(v, varDouble, varCurrency)};
}

// A copy starts with a count of its own: the base is made fresh, not copied.
TVarArrayData::TVarArrayData(const TVarArrayData& other) // NOLINT(bugprone-copy-constructor-init)
    : QSharedData(), ElementType(other.ElementType), LowBound(other.LowBound), Count(other.Count),
      Raw(other.Raw), Items(other.Items ? new QList<TVariant>(*other.Items) : nullptr) {}

TVarArrayData::~TVarArrayData() {
    // Arrays with raw elements have no Items, and deleting a null pointer does nothing.
    delete Items;
}

// The bytes one element takes in Raw. Variants and texts give -1, which IsRawElementType uses to
// send them to Items. The 2 for a Boolean has to match the 16-bit value that StoreElement writes.
int VarTypeElementSize(TVarType elementType) {
    switch (elementType) {
    case varShortInt:
    case varByte:
        return 1;
    case varSmallint:
    case varWord:
    case varBoolean:
        return 2;
    case varInteger:
    case varUInt32:
    case varSingle:
    case varError:
        return 4;
    case varDouble:
    case varCurrency:
    case varDate:
    case varInt64:
    case varUInt64:
        return 8;
    default:
        return IsInterfaceType(elementType) ? 8 : -1;
    }
}

// ---------------------------------------------------------------------------------------------
// TVariant: construction and lifetime

TVariant& TVariant::operator=(const TVariant& other) {
    if (this == &other) return *this;
    // When neither side owns anything, copying the eight value bytes and the type is enough, with
    // nothing to count or free.
    if (!IsManagedType(fType) && !IsManagedType(other.fType)) {
        std::memcpy(static_cast<void*>(&fUInt64), &other.fUInt64, sizeof fUInt64);
        fType = other.fType;
        return *this;
    }
    // `other` may live inside what this variant releases (an element of its array, say).
    TVariant copy(other);
    Clear();
    MoveFrom(copy);
    return *this;
}

TVariant& TVariant::operator=(TVariant&& other) noexcept {
    if (this == &other) return *this;
    // Taken out first for the same reason as in the copy assignment: Clear may free the very
    // object that `other` is part of.
    TVariant taken(std::move(other));
    Clear();
    MoveFrom(taken);
    return *this;
}

TVariant::TVariant(const QString& v) : fType(varUString) {
    new (&fStr) QString(v);
}

TVariant::TVariant(QString&& v) noexcept : fType(varUString) {
    new (&fStr) QString(std::move(v));
}

TVariant::TVariant(IUnknown* intf, TVarType type) {
    // Checked before a pointer is stored or counted, so a refused type takes no reference.
    if (!IsInterfaceType(type)) throw EVariantError(QString::fromLatin1(SVarBadType));
    fIntf = intf;
    fType = type;
    // The variant holds a reference of its own, which ClearManaged gives back. A null interface is
    // a valid value and counts nothing.
    if (fIntf) fIntf->_AddRef();
}

// Expects a variant that holds nothing to release, because the members are constructed over the
// existing storage. Arrays are shared by raising their count; PutElement and ArrayDataForWrite
// copy them before writing.
void TVariant::CopyManaged(const TVariant& other) {
    if (other.fType == varUString || other.fType == varOleStr) {
        new (&fStr) QString(other.fStr);
    } else if (other.fType == varString) {
        new (&fAnsi) QByteArray(other.fAnsi);
    } else if (other.IsArray()) {
        fArray = other.fArray;
        fArray->ref.ref();
    } else if (other.IsInterface()) {
        fIntf = other.fIntf;
        if (fIntf) fIntf->_AddRef();
    } else {
        std::memcpy(static_cast<void*>(&fUInt64), &other.fUInt64, sizeof fUInt64);
    }
    fType = other.fType;
}

void TVariant::ClearManaged() noexcept {
    // The type goes first: releasing an interface may run code that looks at this variant again.
    const TVarType type = std::exchange(fType, varEmpty);
    if (type == varUString || type == varOleStr) {
        // The members were built with placement new in shared storage, so the one in use has to be
        // destroyed by hand.
        fStr.~QString();
    } else if (type == varString) {
        fAnsi.~QByteArray();
    } else if (type & varArray) {
        // Frees the elements only when the last variant sharing them lets go.
        if (!fArray->ref.deref()) delete fArray;
    } else if (IsInterfaceType(type)) {
        if (fIntf) fIntf->_Release();
    }
}

TVariant TVariant::Null() noexcept {
    TVariant v;
    v.fType = varNull;
    return v;
}

TVariant TVariant::FromDate(TDateTime v) noexcept {
    TVariant result;
    result.fType = varDate;
    result.fDouble = v;
    return result;
}

TVariant TVariant::FromSmallint(int16_t v) noexcept {
    TVariant result;
    result.fType = varSmallint;
    result.fInt16 = v;
    return result;
}

TVariant TVariant::FromShortInt(int8_t v) noexcept {
    TVariant result;
    result.fType = varShortInt;
    result.fInt8 = v;
    return result;
}

TVariant TVariant::FromByte(uint8_t v) noexcept {
    TVariant result;
    result.fType = varByte;
    result.fUInt8 = v;
    return result;
}

TVariant TVariant::FromWord(uint16_t v) noexcept {
    TVariant result;
    result.fType = varWord;
    result.fUInt16 = v;
    return result;
}

TVariant TVariant::FromError(int32_t code) noexcept {
    TVariant result;
    result.fType = varError;
    result.fInt32 = code;
    return result;
}

// The bytes are kept as given; the conversions and comparisons that need characters decode them as
// UTF-8.
TVariant TVariant::FromAnsi(const QByteArray& v) {
    TVariant result;
    new (&result.fAnsi) QByteArray(v);
    result.fType = varString;
    return result;
}

TVariant TVariant::FromOleStr(const QString& v) {
    TVariant result;
    new (&result.fStr) QString(v);
    result.fType = varOleStr;
    return result;
}

// Keeps the bare pointer without counting or owning it, so whoever owns the object must keep it
// alive while the variant or a copy may still be used.
TVariant TVariant::FromObject(TObject* obj) noexcept {
    TVariant result;
    result.fType = varObject;
    result.fObj = obj;
    return result;
}

// ---------------------------------------------------------------------------------------------
// TVariant: conversions

QString TVariant::AsString() const {
    // Null raises the cast error; V2Str is the conversion that falls back instead.
    return ToText(*this, varUString);
}

QByteArray TVariant::AsAnsiString() const {
    // Returned without going through ToText, so bytes that are not valid UTF-8 survive unchanged.
    if (fType == varString) return fAnsi;
    return ToText(*this, varString).toUtf8();
}

int32_t TVariant::AsInteger() const {
    if (fType == varInteger) return fInt32;
    return ToIntegral<int32_t>(*this, varInteger);
}

int64_t TVariant::AsInt64() const {
    return ToIntegral<int64_t>(*this, varInt64);
}

uint64_t TVariant::AsUInt64() const {
    return ToIntegral<uint64_t>(*this, varUInt64);
}

double TVariant::AsDouble() const {
    if (fType == varDouble) return fDouble;
    return ToDouble(*this, varDouble);
}

TCurrency TVariant::AsCurrency() const {
    return TCurrency{ToCurrencyValue(*this, varCurrency)};
}

TDateTime TVariant::AsDateTime() const {
    return ToDate(*this, varDate);
}

bool TVariant::AsBoolean() const {
    return ToBool(*this, varBoolean);
}

TVariant TVariant::AsType(TVarType type) const {
    // Returning the value itself makes arrays, objects and script values acceptable when the type
    // already matches; converting them to another value type raises.
    if (type == fType) return *this;
    switch (type) {
    // Asking for empty or null drops the value, whatever it was, and does not raise.
    case varEmpty:
        return TVariant();
    case varNull:
        return Null();
    case varSmallint:
        return FromSmallint(ToIntegral<int16_t>(*this, type));
    case varInteger:
        return TVariant(ToIntegral<int32_t>(*this, type));
    case varShortInt:
        return FromShortInt(ToIntegral<int8_t>(*this, type));
    case varByte:
        return FromByte(ToIntegral<uint8_t>(*this, type));
    case varWord:
        return FromWord(ToIntegral<uint16_t>(*this, type));
    case varUInt32:
        return TVariant(ToIntegral<uint32_t>(*this, type));
    case varInt64:
        return TVariant(ToIntegral<int64_t>(*this, type));
    case varUInt64:
        return TVariant(ToIntegral<uint64_t>(*this, type));
    case varSingle: {
        const double value = ToDouble(*this, type);
        // Only finite values too large for a single raise. Infinity and NaN exist in a single as
        // well and pass.
        if (std::isfinite(value) && std::fabs(value) > FLT_MAX) OverflowError(fType, type);
        return TVariant(float(value));
    }
    case varDouble:
        return TVariant(ToDouble(*this, type));
    case varCurrency:
        return TVariant(TCurrency{ToCurrencyValue(*this, type)});
    case varDate:
        return FromDate(ToDate(*this, type));
    case varBoolean:
        return TVariant(ToBool(*this, type));
    case varOleStr:
        return FromOleStr(ToText(*this, type));
    case varUString:
        return TVariant(ToText(*this, type));
    case varString:
        return FromAnsi(ToText(*this, type).toUtf8());
    case varUnknown:
    case varDispatch:
        // Empty becomes a null interface, and an existing interface keeps its pointer under the
        // new type code with one more reference. The object itself is not asked whether it
        // supports the other interface.
        if (IsEmpty()) return TVariant(static_cast<IUnknown*>(nullptr), type);
        if (IsInterface()) return TVariant(fIntf, type);
        CastError(fType, type);
    default:
        CastError(fType, type);
    }
}

// ---------------------------------------------------------------------------------------------
// TVariant: arrays

TVariant TVariant::CreateArray(TVarType elementType, int32_t low, int32_t high) {
    // Computed in 64 bits because high - low can exceed 32. Bounds 0 to -1 give an empty array; 0
    // to -2 give a negative count and raise.
    const int64_t count = int64_t(high) - low + 1;
    if (count < 0 || !IsArrayElementType(elementType))
        throw EVariantError(QString::fromLatin1(SVarArrayCreate));
    // Owned by the unique_ptr until the variant takes it, so a failing allocation below leaks
    // nothing.
    auto data = std::make_unique<TVarArrayData>();
    data->ElementType = elementType;
    data->LowBound = low;
    data->Count = int32_t(count);
    // Fills one of the two stores only. Zero bytes read as 0, 0.0 or false for the raw types; the
    // others need properly constructed elements.
    if (IsRawElementType(elementType))
        data->Raw = QByteArray(qsizetype(count) * VarTypeElementSize(elementType), '\0');
    else
        data->Items = new QList<TVariant>(qsizetype(count), InitialElement(elementType));
    // New data starts with a count of zero; this is the reference of the variant returned below.
    data->ref.ref();
    TVariant result;
    result.fArray = data.release();
    result.fType = varArray | elementType;
    return result;
}

int32_t TVariant::ArrayLowBound() const {
    CheckArray(*this);
    return fArray->LowBound;
}

int32_t TVariant::ArrayHighBound() const {
    CheckArray(*this);
    // An empty array gives the low bound minus one, so a loop from the low to the high bound runs
    // zero times.
    return int32_t(int64_t(fArray->LowBound) + fArray->Count - 1);
}

int32_t TVariant::ArrayCount() const {
    CheckArray(*this);
    return fArray->Count;
}

TVarType TVariant::ArrayElementType() const {
    CheckArray(*this);
    return fArray->ElementType;
}

TVariant TVariant::GetElement(int32_t index) const {
    CheckArray(*this);
    const qsizetype offset = ElementOffset(*fArray, index);
    // Returns a copy, so changing the result does not change the array; PutElement writes it back.
    if (fArray->Items) return fArray->Items->at(offset);
    return LoadElement(fArray->ElementType,
                       fArray->Raw.constData() + offset * VarTypeElementSize(fArray->ElementType));
}

void TVariant::PutElement(int32_t index, const TVariant& value) {
    CheckArray(*this);
    // A bad index or a failing conversion raises before anything is detached or written, which
    // leaves the array as it was.
    const qsizetype offset = ElementOffset(*fArray, index);
    const TVarType elementType = fArray->ElementType;
    // Converted before the array is detached: `value` may share this array, and a copy taken after
    // the detach would make the array hold itself.
    TVariant stored = elementType == varVariant ? value : value.AsType(elementType);
    // Other variants that share the array keep their old elements; only this one sees the change.
    DetachArrayData(fArray);
    if (fArray->Items)
        (*fArray->Items)[offset] = std::move(stored);
    else
        StoreElement(fArray->Raw.data() + offset * VarTypeElementSize(elementType), stored);
}

const void* TVariant::ArrayData() const {
    // Null when the elements are variants, texts or interfaces, since there is no block of plain
    // bytes to point at. The pointer is good only as long as the array data is neither changed nor
    // released.
    if (!IsArray() || fArray->Items) return nullptr;
    return fArray->Raw.constData();
}

void* TVariant::ArrayDataForWrite() {
    if (!IsArray() || fArray->Items) return nullptr;
    // Detached first so that writing through the pointer reaches only this variant. Copying the
    // variant afterwards shares the data again, so a pointer taken earlier must not be written
    // through any more.
    DetachArrayData(fArray);
    return fArray->Raw.data();
}

// ---------------------------------------------------------------------------------------------
// TVariant: comparison, names, locale

bool TVariant::Equals(const TVariant& other) const {
    // NaN is unordered and therefore equal to nothing, itself included. Kinds that cannot be
    // compared raise; SameValue is the form without exceptions.
    return CompareVariants(*this, other) == 0;
}

bool TVariant::SameValue(const TVariant& other) const noexcept {
    // Unlike "=", empty and null are the same only as themselves.
    if (fType == varEmpty || fType == varNull || other.fType == varEmpty || other.fType == varNull)
        return fType == other.fType;
    // The function is noexcept, so an escaping exception would end the program. Comparing "abc"
    // with 5, for instance, raises EConvertError and means "not the same" here.
    try {
        return Equals(other);
    } catch (...) {
        return false;
    }
}

int TVariant::Compare(const TVariant& other) const {
    const int order = CompareVariants(*this, other);
    // Callers get only -1, 0 or 1; a comparison with NaN gives 1 whichever side it is on.
    return order == Unordered ? 1 : order;
}

QString TVariant::TypeName(TVarType type) {
    // Indexed by the type code, so the order is fixed. The two null entries stand for codes 14 and
    // 15, which have no name, and keep "ShortInt" at 16.
    static constexpr const char* BaseNames[] = {
        "Empty",    "Null",     "Smallint", "Integer",  "Single",  "Double",  "Currency", "Date",
        "OleStr",   "Dispatch", "Error",    "Boolean",  "Variant", "Unknown", nullptr,    nullptr,
        "ShortInt", "Byte",     "Word",     "Cardinal", "Int64",   "UInt64"};
    // Script values are custom variant types, named after their classes without the "T".
    static constexpr const char* ScriptNames[] = {
        "v8JsObject", "v8ClassConstructor", "v8Promise", "v8PromiseResolver",
        "v8Function", "v8ModuleNamespace",  "V8Array"};
    // Strips the array and by-reference flags, which come back as prefixes below.
    const TVarType base = type & varTypeMask;
    QString name;
    if (base < std::size(BaseNames) && BaseNames[base])
        name = QString::fromLatin1(BaseNames[base]);
    else if (base == varString)
        name = QStringLiteral("String");
    else if (base == varUString)
        name = QStringLiteral("UnicodeString");
    else if (VarTypeIsScript(base))
        name = QString::fromLatin1(ScriptNames[base - varV8JsObject]);
    else
        name = QStringLiteral("$") + QString::number(base, 16).toUpper().rightJustified(4, u'0');
    // The order of the two prefixes matters: by-reference is put in front last, which gives "ByRef
    // Array Integer".
    if (type & varArray) name.prepend(QStringLiteral("Array "));
    if (type & varByRef) name.prepend(QStringLiteral("ByRef "));
    return name;
}

const QLocale& TVariant::ConversionLocale() {
    // The reference stays valid after SetConversionLocale, because earlier snapshots are kept.
    return Facts().Locale;
}

void TVariant::SetConversionLocale(const QLocale& locale) {
    // Applies to the whole process: later conversions on every thread use the new locale, while
    // one that already holds the old facts finishes with them.
    LocaleStore().Set(locale);
}

// ---------------------------------------------------------------------------------------------
// Boundary record

TVarData VariantToVarData(const TVariant& value, QString& keep) {
    // The record only borrows. A text pointer leads into `keep` and an interface pointer is passed
    // without a reference of its own, so `keep` must stay unchanged, and the interface held, for
    // as long as the record is used.
    TVarData data{};
    data.VType = value.VType();
    switch (value.VType()) {
    case varEmpty:
    case varNull:
        break;
    case varSmallint:
        Put(data, value.RawSmallint());
        break;
    case varInteger:
    case varError:
        Put(data, value.RawInt32());
        break;
    case varSingle:
        Put(data, value.RawSingle());
        break;
    case varDouble:
    case varDate:
        Put(data, value.RawDouble());
        break;
    case varCurrency:
        Put(data, value.RawCurrency().Value);
        break;
    case varBoolean:
        Put(data, int16_t(value.RawBool() ? -1 : 0));
        break;
    case varShortInt:
        Put(data, value.RawShortInt());
        break;
    case varByte:
        Put(data, value.RawByte());
        break;
    case varWord:
        Put(data, value.RawWord());
        break;
    case varUInt32:
        Put(data, value.RawUInt32());
        break;
    case varInt64:
        Put(data, value.RawInt64());
        break;
    case varUInt64:
        Put(data, value.RawUInt64());
        break;
    case varOleStr:
    case varUString:
    case varString:
        // All three text types leave as varOleStr, a pointer to UTF-16 ended by a NUL. The record
        // carries no length, so a reader such as VarDataToVariant stops at a NUL inside the text.
        keep = TextOf(value);
        data.VType = varOleStr;
        data.VPointer = const_cast<void*>(static_cast<const void*>(keep.utf16()));
        break;
    default:
        // Interfaces and script values keep their own type code. Arrays and object references have
        // no form in the record and cross as Empty.
        if (value.IsInterface())
            data.VPointer = value.RawInterface();
        else
            data.VType = varEmpty;
    }
    return data;
}

// The counterpart of VariantToVarData: texts are copied and interfaces get a reference of their
// own, so the record's memory is not needed afterwards. A text sent as varUString or varString
// comes back as varOleStr.
TVariant VarDataToVariant(const TVarData& data) {
    switch (data.VType) {
    case varNull:
        return TVariant::Null();
    case varSmallint:
        return TVariant::FromSmallint(Get<int16_t>(data));
    case varInteger:
        return TVariant(Get<int32_t>(data));
    case varError:
        return TVariant::FromError(Get<int32_t>(data));
    case varSingle:
        return TVariant(Get<float>(data));
    case varDouble:
        return TVariant(Get<double>(data));
    case varDate:
        return TVariant::FromDate(Get<double>(data));
    case varCurrency:
        return TVariant(TCurrency{Get<int64_t>(data)});
    case varBoolean:
        // Any non-zero value is true, so both 1 and -1 from the other side are understood.
        return TVariant(Get<int16_t>(data) != 0);
    case varShortInt:
        return TVariant::FromShortInt(Get<int8_t>(data));
    case varByte:
        return TVariant::FromByte(Get<uint8_t>(data));
    case varWord:
        return TVariant::FromWord(Get<uint16_t>(data));
    case varUInt32:
        return TVariant(Get<uint32_t>(data));
    case varInt64:
        return TVariant(Get<int64_t>(data));
    case varUInt64:
        return TVariant(Get<uint64_t>(data));
    case varOleStr:
        return TVariant::FromOleStr(QString::fromUtf16(static_cast<const char16_t*>(data.VPointer)));
    case varUString:
        return TVariant(QString::fromUtf16(static_cast<const char16_t*>(data.VPointer)));
    case varString:
        // Reads up to the first NUL; a null pointer gives an empty text, here and in the two
        // UTF-16 cases above.
        return TVariant::FromAnsi(QByteArray(static_cast<const char*>(data.VPointer)));
    default:
        if (IsInterfaceType(data.VType)) return TVariant(static_cast<IUnknown*>(data.VPointer), data.VType);
        // Empty itself ends here, and so do arrays, by-reference values and unknown type codes,
        // whose content is ignored.
        return TVariant();
    }
}
