// Texts handed to the driver libraries, which read them as NUL-terminated UTF-16 in place.
#pragma once

#include <QString>

#include <vector>

// A text as a driver library reads it: NUL-terminated UTF-16 in place. A literal has no buffer of
// its own, and QString::utf16() would make one by writing to the string where it stands, which
// other threads read at the same time (the server's texts are shared constants). Such a text is
// read from a copy kept here; any other text is read where it is, without a copy.
inline const char16_t* DriverUnits(const QString& AText, QString& AKeep) {
    const QString* text = &AText;
    if (!AText.data_ptr().isMutable()) {
        AKeep = AText;
        text = &AKeep;
    }
    return reinterpret_cast<const char16_t*>(text->utf16());
}

// One text passed to one driver call, alive for the call's full expression.
class TDriverText {
public:
    explicit TDriverText(const QString& AText) : fUnits(DriverUnits(AText, fKeep)) {}
    TDriverText(const TDriverText&) = delete;
    TDriverText& operator=(const TDriverText&) = delete;
    operator const char16_t*() const noexcept { return fUnits; } // NOLINT(google-explicit-constructor)

private:
    QString fKeep;
    const char16_t* fUnits;
};

// The texts of one call's parameter records: literals among them are copied here, once each.
class TDriverTexts {
public:
    const char16_t* operator()(const QString& AText) {
        if (AText.data_ptr().isMutable()) return reinterpret_cast<const char16_t*>(AText.utf16());
        // A copy's characters stay where they are when the list grows.
        fKept.emplace_back();
        return DriverUnits(AText, fKept.back());
    }

private:
    std::vector<QString> fKept;
};
