// Element-by-element comparison of two texts (character by character) or two lists of 32-bit
// numbers: which elements match, were added, deleted or changed. Line-by-line comparison hashes
// every line with HashLine and compares the lists of hashes.
//
// The engine searches the middle snake of the O(NP) comparison from both ends at once, with an
// explicit stack instead of recursion and two diagonal buffers allocated once per comparison. Its
// diagonal order and the pairing of deletions with additions fix which of several equally short
// results comes out, and the callers' marks depend on it. A long search lets the GUI thread
// process its messages every 1,024th pass, which is where Cancel arrives. GUI thread only.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

enum TChangeKind : uint8_t { ckNone, ckAdd, ckDelete, ckModify };

// Positions are 1-based character positions for texts, 0-based indices for lists. An addition keeps
// in oldIndex1 the last position of the first sequence before it, a deletion in oldIndex2 that of
// the second sequence.
struct TCompareRec {
    TChangeKind Kind = ckNone;
    int32_t oldIndex1 = 0;
    int32_t oldIndex2 = 0;
    // The elements (0 where the entry has none): characters for texts, numbers for lists.
    union {
        char16_t chr1;
        uint32_t int1 = 0;
    };
    union {
        char16_t chr2;
        uint32_t int2 = 0;
    };
};

struct TDiffStats {
    int32_t matches = 0;
    int32_t adds = 0;
    int32_t deletes = 0;
    int32_t modifies = 0;
};

class TNPDiff : public QObject {
    Q_OBJECT
public:
    explicit TNPDiff(QObject* AOwner = nullptr);
    ~TNPDiff() override;

    // False when a comparison is already running (it is left alone) or when this one was
    // cancelled (its results are dropped). The sequences are held, not copied, while it runs.
    bool Execute(const QString& AStr1, const QString& AStr2);
    bool Execute(const QList<uint32_t>& AList1, const QList<uint32_t>& AList2);
    void Cancel() { FCancelled = true; }
    void Clear();

    // Raises EListError for an index outside 0 .. Count - 1.
    TCompareRec GetCompare(int32_t AIndex) const;
    TCompareRec Compares(int32_t AIndex) const { return GetCompare(AIndex); }
    const std::vector<TCompareRec>& CompareList() const { return FCompareList; }
    int32_t Count() const { return int32_t(FCompareList.size()); }
    bool Cancelled() const { return FCancelled; }
    TDiffStats DiffStats() const { return FDiffStats; }

private:
    struct TDiffVars {
        int32_t offset1, offset2, len1, len2;
    };
    template <class T> struct TSequence;
    template <class T> bool Run(const TSequence<T>& A1, const TSequence<T>& A2);
    template <class T> void Compare(const TSequence<T>& A1, const TSequence<T>& A2, TDiffVars AVars);
    template <class T>
    void AddChange(const TSequence<T>& A1, const TSequence<T>& A2, int32_t AStart1, int32_t ACount,
                   TChangeKind AKind);
    void Append(const TCompareRec& ARecord);

    std::vector<TCompareRec> FCompareList;
    std::vector<TDiffVars> FDiffList;
    bool FCancelled = false;
    bool FExecuting = false;
    bool FCompareInts = false;
    std::vector<int32_t> DiagBufferF;
    std::vector<int32_t> DiagBufferB;
    // The buffers addressed by diagonal number: DiagF[k] for k from -(len1 + 1) to len2 + 1.
    int32_t* DiagF = nullptr;
    int32_t* DiagB = nullptr;
    TDiffStats FDiffStats;
    TCompareRec FLastCompareRec;
    // Shared with the caller's containers (no element is copied).
    QList<uint32_t> FList1, FList2;
    QString FStr1, FStr2;
};

class TDiff : public QObject {
    Q_OBJECT
public:
    explicit TDiff(QObject* AOwner = nullptr);
    ~TDiff() override;

    // False only when a comparison is already running; a cancelled one answers true and Cancelled
    // tells it.
    bool Execute(const QString& AStr1, const QString& AStr2);
    bool Execute(const QList<uint32_t>& AList1, const QList<uint32_t>& AList2);
    // CRC-32 of the line's UTF-16LE bytes, after removing the Unicode white space and after upper
    // case under the user's locale when asked; an empty line gives 0.
    static uint32_t HashLine(const QString& ALine, bool AIgnoreCase, bool AIgnoreBlanks);
    void Cancel();
    void Clear() { FDiff_NP->Clear(); }

    TCompareRec GetCompare(int32_t AIndex) const { return FDiff_NP->GetCompare(AIndex); }
    TCompareRec Compares(int32_t AIndex) const { return GetCompare(AIndex); }
    const std::vector<TCompareRec>& CompareList() const { return FDiff_NP->CompareList(); }
    int32_t Count() const { return FDiff_NP->Count(); }
    TDiffStats DiffStats() const { return FDiff_NP->DiffStats(); }
    bool Cancelled() const { return FCancelled; }

private:
    template <class S> bool Run(const S& A1, const S& A2);

    bool FCancelled = false;
    bool FExecuting = false;
    TNPDiff* FDiff_NP;
};

// The CRC-32 (IEEE 802.3) of the text's first ACount characters as UTF-16LE bytes.
uint32_t CalcCRC32(const QChar* AText, int32_t ACount);
