// Size limits on what one request or file may bring, and the text that refuses an item over its
// limit. A limit keeps one oversized item from making a program hold many times its size while it
// is parsed or compiled.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

// The largest layout code of a data class, in UTF-8 bytes: the server stores none larger and the
// desktop reads none larger.
inline constexpr int64_t SClassLayoutLimit = int64_t(16) << 20;

// "The <what> is too large: 51 MB, at most 16 MB", the size in whole megabytes rounded up.
inline QString TooLargeText(const QString& AWhat, int64_t ASize, int64_t ALimit) {
    return QStringLiteral("The %1 is too large: %2 MB, at most %3 MB")
        .arg(AWhat)
        .arg((ASize + (int64_t(1) << 20) - 1) >> 20)
        .arg(ALimit >> 20);
}

// The length of the text in UTF-8 bytes, counted without converting it.
inline int64_t Utf8Size(QStringView AText) {
    int64_t size = 0;
    // A surrogate pair is four bytes: two for each half.
    for (const QChar c : AText) size += c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 || c.isSurrogate() ? 2 : 3;
    return size;
}
