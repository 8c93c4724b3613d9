// Element-by-element comparison of two texts (character by character) or two lists of 32-bit
// numbers: which elements match, were added, deleted or changed.
#include "desktop/ui/documents/UI.Diff.h"

#include "Common/Common.SysUtils.h"

#include <QCoreApplication>
#include <QLocale>

#include <zlib.h>

namespace {

constexpr int32_t SFrontF = -2147483647; // 0x80000001
constexpr int32_t SFrontB = 2147483647;  // 0x7FFFFFFF

} // namespace

// One sequence as the engine reads it: its elements and the position of its first one (1 for
// texts, 0 for lists).
template <class T> struct TNPDiff::TSequence {
    const T* Data;
    int32_t Length;
    int32_t Base;
    T At(int32_t APosition) const { return Data[APosition - Base]; }
    // 0 outside the sequence.
    uint32_t ElementAt(int32_t APosition) const {
        const int32_t i = APosition - Base;
        return i >= 0 && i < Length ? uint32_t(Data[i]) : 0;
    }
};

TNPDiff::TNPDiff(QObject* AOwner) : QObject(AOwner) {}

TNPDiff::~TNPDiff() = default;

void TNPDiff::Clear() {
    FCompareList.clear();
    FDiffStats = TDiffStats();
    FLastCompareRec = TCompareRec();
    FLastCompareRec.oldIndex1 = -1;
    FLastCompareRec.oldIndex2 = -1;
}

TCompareRec TNPDiff::GetCompare(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) throw EListError(Format("List index out of bounds (%d)", AIndex));
    return FCompareList[size_t(AIndex)];
}

bool TNPDiff::Execute(const QString& AStr1, const QString& AStr2) {
    if (FExecuting) return false;
    FStr1 = AStr1;
    FStr2 = AStr2;
    FCompareInts = false;
    const auto* s1 = reinterpret_cast<const char16_t*>(FStr1.constData());
    const auto* s2 = reinterpret_cast<const char16_t*>(FStr2.constData());
    const bool done = Run(TSequence<char16_t>{s1, int32_t(FStr1.size()), 1},
                          TSequence<char16_t>{s2, int32_t(FStr2.size()), 1});
    FStr1.clear();
    FStr2.clear();
    return done;
}

bool TNPDiff::Execute(const QList<uint32_t>& AList1, const QList<uint32_t>& AList2) {
    if (FExecuting) return false;
    FList1 = AList1;
    FList2 = AList2;
    FCompareInts = true;
    const bool done = Run(TSequence<uint32_t>{FList1.constData(), int32_t(FList1.size()), 0},
                          TSequence<uint32_t>{FList2.constData(), int32_t(FList2.size()), 0});
    FList1.clear();
    FList2.clear();
    return done;
}

template <class T> bool TNPDiff::Run(const TSequence<T>& A1, const TSequence<T>& A2) {
    FCancelled = false;
    // The flag is cleared when the comparison ends, also by an exception.
    FExecuting = true;
    const TScopeGuard executing([this] { FExecuting = false; });
    Clear();
    const int32_t len1 = A1.Length;
    const int32_t len2 = A2.Length;
    FCompareList.reserve(size_t(len1) + size_t(len2));
    FDiffList.clear();
    if (!FCompareInts) FDiffList.reserve(1024);
    // One pair of buffers for every sub-comparison: diagonals -(len1 + 1) .. len2 + 1.
    const size_t diagonals = size_t(len1) + size_t(len2) + 3;
    DiagBufferF.assign(diagonals, SFrontF);
    DiagBufferB.assign(diagonals, SFrontB);
    DiagF = DiagBufferF.data() + len1 + 1;
    DiagB = DiagBufferB.data() + len1 + 1;
    const TScopeGuard release([this] {
        DiagBufferF = {};
        DiagBufferB = {};
        DiagF = DiagB = nullptr;
        FDiffList = {};
    });

    FDiffList.push_back({A1.Base, A2.Base, len1, len2});
    while (!FDiffList.empty()) {
        const TDiffVars vars = FDiffList.back();
        FDiffList.pop_back();
        Compare(A1, A2, vars);
    }
    if (FCancelled) {
        Clear();
        return false;
    }
    for (size_t i = 1; i < FCompareList.size(); ++i) {
        TCompareRec& rec = FCompareList[i];
        const bool same = FCompareInts ? rec.int1 == rec.int2 : rec.chr1 == rec.chr2;
        if (rec.Kind != ckModify || !same) continue;
        rec.Kind = ckNone;
        --FDiffStats.modifies;
        ++FDiffStats.matches;
    }
    // The matches after the last position consumed.
    if (!FCompareInts && FLastCompareRec.oldIndex1 < 0) FLastCompareRec.oldIndex1 = 0;
    const int32_t last = A1.Base + len1 - 1;
    AddChange(A1, A2, FLastCompareRec.oldIndex1 + 1, last - FLastCompareRec.oldIndex1, ckNone);
    return true;
}

template <class T> void TNPDiff::Compare(const TSequence<T>& A1, const TSequence<T>& A2, TDiffVars AVars) {
    int32_t start1 = AVars.offset1, start2 = AVars.offset2, len1 = AVars.len1, len2 = AVars.len2;
    while (len1 > 0 && len2 > 0 && A1.At(start1) == A2.At(start2)) {
        ++start1;
        ++start2;
        --len1;
        --len2;
    }
    while (len1 > 0 && len2 > 0 && A1.At(start1 + len1 - 1) == A2.At(start2 + len2 - 1)) {
        --len1;
        --len2;
    }
    if (len1 == 0) {
        AddChange(A1, A2, start1, len2, ckAdd);
        return;
    }
    if (len2 == 0) {
        AddChange(A1, A2, start1, len1, ckDelete);
        return;
    }
    if (len1 == 1 && len2 == 1) {
        AddChange(A1, A2, start1, 1, ckDelete);
        AddChange(A1, A2, start1, 1, ckAdd);
        return;
    }

    // The middle snake; positions x and y are 0-based within this sub-comparison.
    const T* s1 = A1.Data + (start1 - A1.Base);
    const T* s2 = A2.Data + (start2 - A2.Base);
    int32_t* F = DiagF;
    int32_t* B = DiagB;
    const int32_t delta = len2 - len1;
    for (int32_t k = -(len1 + 1); k <= len2 + 1; ++k) {
        F[k] = SFrontF;
        B[k] = SFrontB;
    }
    F[1] = -1;
    B[delta + 1] = len2;
    // Both push the part after the meeting point first, so that the part up to it is compared
    // first and the results come out in sequence order.
    const auto meet = [&](int32_t x, int32_t y) {
        FDiffList.push_back({start1 + x + 1, start2 + y + 1, len1 - x - 1, len2 - y - 1});
        FDiffList.push_back({start1, start2, x + 1, y + 1});
    };
    const auto forward = [&](int32_t k) {
        int32_t y = F[k - 1] >= F[k + 1] ? F[k - 1] + 1 : F[k + 1];
        int32_t x = y - k;
        while (x < len1 - 1 && y < len2 - 1 && s1[x + 1] == s2[y + 1]) {
            ++x;
            ++y;
        }
        F[k] = y;
        if (y < B[k]) return false;
        meet(x, y);
        return true;
    };
    const auto backward = [&](int32_t k) {
        int32_t y = B[k - 1] >= B[k + 1] ? B[k + 1] - 1 : B[k - 1];
        int32_t x = y - k;
        while (x >= 0 && y >= 0 && s1[x] == s2[y]) {
            --x;
            --y;
        }
        B[k] = y;
        if (F[k] < y) return false;
        meet(x, y);
        return true;
    };
    // Every pass widens both fronts by one diagonal at each side; after len1 + len2 passes they
    // have met on any input.
    for (int32_t p = 0; p <= len1 + len2; ++p) {
        if (p % 1024 == 1023) {
            QCoreApplication::processEvents();
            if (FCancelled) return;
        }
        if (delta < 0) {
            for (int32_t k = p; k >= delta + 1; --k)
                if (forward(k)) return;
            for (int32_t k = delta - p; k <= delta - 1; ++k)
                if (forward(k)) return;
            for (int32_t k = delta - p; k <= -1; ++k)
                if (backward(k)) return;
            for (int32_t k = p; k >= 1; --k)
                if (backward(k)) return;
        } else {
            for (int32_t k = -p; k <= delta - 1; ++k)
                if (forward(k)) return;
            for (int32_t k = delta + p; k >= delta + 1; --k)
                if (forward(k)) return;
            for (int32_t k = delta + p; k >= 1; --k)
                if (backward(k)) return;
            for (int32_t k = -p; k <= -1; ++k)
                if (backward(k)) return;
        }
        if (forward(delta) || backward(0)) return;
    }
    // Not reached: the fronts meet within len1 + len2 passes. Should they not, the part is one
    // change rather than lost.
    AddChange(A1, A2, start1, len1, ckDelete);
    AddChange(A1, A2, start1, len2, ckAdd);
}

void TNPDiff::Append(const TCompareRec& ARecord) {
    FCompareList.push_back(ARecord);
    FLastCompareRec = ARecord;
}

template <class T>
void TNPDiff::AddChange(const TSequence<T>& A1, const TSequence<T>& A2, int32_t AStart1, int32_t ACount,
                        TChangeKind AKind) {
    TCompareRec& last = FLastCompareRec;
    if (!FCompareInts) {
        if (last.oldIndex1 < 0) last.oldIndex1 = 0;
        if (last.oldIndex2 < 0) last.oldIndex2 = 0;
    }
    const auto record = [&](TChangeKind AKindOf, uint32_t AElement1, uint32_t AElement2) {
        TCompareRec rec;
        rec.Kind = AKindOf;
        rec.oldIndex1 = last.oldIndex1;
        rec.oldIndex2 = last.oldIndex2;
        if (FCompareInts) {
            rec.int1 = AElement1;
            rec.int2 = AElement2;
        } else {
            rec.chr1 = char16_t(AElement1);
            rec.chr2 = char16_t(AElement2);
        }
        Append(rec);
    };
    const auto match = [&] {
        ++last.oldIndex1;
        ++last.oldIndex2;
        record(ckNone, A1.ElementAt(last.oldIndex1), A2.ElementAt(last.oldIndex2));
        ++FDiffStats.matches;
    };
    // An addition pairs with the first record of the unbroken run of deletions at the end of the
    // list, a deletion with that of a run of additions; the record becomes a change.
    const auto pairs = [&](TChangeKind AOther) {
        if (last.Kind != AOther) return false;
        size_t at = FCompareList.size();
        while (at > 0 && FCompareList[at - 1].Kind == AOther)
            --at;
        TCompareRec& paired = FCompareList[at];
        paired.Kind = ckModify;
        ++FDiffStats.modifies;
        if (AOther == ckDelete) {
            --FDiffStats.deletes;
            paired.oldIndex2 = ++last.oldIndex2;
            const uint32_t element = A2.ElementAt(last.oldIndex2);
            FCompareInts ? void(paired.int2 = element) : void(paired.chr2 = char16_t(element));
        } else {
            --FDiffStats.adds;
            paired.oldIndex1 = ++last.oldIndex1;
            const uint32_t element = A1.ElementAt(last.oldIndex1);
            FCompareInts ? void(paired.int1 = element) : void(paired.chr1 = char16_t(element));
        }
        if (at + 1 == FCompareList.size()) last.Kind = ckModify;
        return true;
    };

    while (last.oldIndex1 < AStart1 - 1)
        match();
    for (int32_t n = 0; n < ACount; ++n) {
        if (AKind == ckNone) {
            match();
        } else if (AKind == ckAdd) {
            if (pairs(ckDelete)) continue;
            ++last.oldIndex2;
            record(ckAdd, 0, A2.ElementAt(last.oldIndex2));
            ++FDiffStats.adds;
        } else if (AKind == ckDelete) {
            if (pairs(ckAdd)) continue;
            ++last.oldIndex1;
            record(ckDelete, A1.ElementAt(last.oldIndex1), 0);
            ++FDiffStats.deletes;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// TDiff

TDiff::TDiff(QObject* AOwner) : QObject(AOwner), FDiff_NP(new TNPDiff(this)) {}

TDiff::~TDiff() = default;

template <class S> bool TDiff::Run(const S& A1, const S& A2) {
    if (FExecuting) return false;
    FCancelled = false;
    // The flag is cleared when the comparison ends, also by an exception.
    FExecuting = true;
    const TScopeGuard executing([this] { FExecuting = false; });
    FDiff_NP->Execute(A1, A2);
    return true;
}

bool TDiff::Execute(const QString& AStr1, const QString& AStr2) {
    return Run(AStr1, AStr2);
}

bool TDiff::Execute(const QList<uint32_t>& AList1, const QList<uint32_t>& AList2) {
    return Run(AList1, AList2);
}

void TDiff::Cancel() {
    FCancelled = true;
    FDiff_NP->Cancel();
}

uint32_t CalcCRC32(const QChar* AText, int32_t ACount) {
    if (ACount <= 0) return 0;
    // QChar is one UTF-16 unit in the machine's order: little-endian on every target we build.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(AText), uInt(ACount) * 2));
}

uint32_t TDiff::HashLine(const QString& ALine, bool AIgnoreCase, bool AIgnoreBlanks) {
    if (!AIgnoreCase && !AIgnoreBlanks) return CalcCRC32(ALine.constData(), int32_t(ALine.size()));
    QString line = ALine;
    if (AIgnoreBlanks) line.removeIf([](QChar c) { return c.isSpace(); });
    if (AIgnoreCase) line = QLocale::system().toUpper(line);
    return CalcCRC32(line.constData(), int32_t(line.size()));
}
