// Rights and access lists: what a user may do with a data class or one of its records.
#include "Common/Common.Security.h"

#include "Common/Common.Interfaces.h"
#include "Common/Common.Utils.h"

#include <QSet>

// Computes what a user may do from access-list text. TRights does set arithmetic on
// comma-separated codes, TRightInfos turns group codes into the codes they stand for, and
// TSecurity parses the text into entries and adds them up along its chain of parents. Load has to
// run before the questions are asked, since the entries are empty until then. Each entry keeps its
// codes both as written and expanded: the effective rights come from the expanded ones, with
// denials subtracted last.
const TRights TRights::None;
const TRights TRights::Full(QString::fromLatin1(RightFull));

// ---------------------------------------------------------------------------------------------
// TRights

QStringList TRights::ToArray() const {
    // ",c,,w," is trimmed to "c,,w" and gives "c", "" and "w", which is why callers test for empty
    // codes. The check for an empty text is needed because split would return one empty code for
    // it.
    const QString trimmed = TrimEx(_Rights, u",");
    if (trimmed.isEmpty()) return {};
    return trimmed.split(u',');
}

TRights TRights::FromArray(const QStringList& codes) {
    TRights result;
    // The first element is taken over as it stands; the later ones go through operator+, which
    // skips empty and repeated codes. "c", "w", "c" gives "c,w".
    for (qsizetype i = 0; i < codes.size(); ++i)
        result = i == 0 ? TRights(codes[i]) : result + codes[i];
    return result;
}

bool TRights::Have(const QString& code) const {
    return ToArray().contains(code);
}

bool TRights::CheckAny(const QStringList& codes) const {
    const QStringList held = ToArray();
    for (const QString& code : codes)
        if (held.contains(code)) return true;
    return false;
}

TRights TRights::Intersect(const TRights& other) const {
    const QStringList theirs = other.ToArray();
    TRights result;
    for (const QString& code : ToArray())
        if (!code.isEmpty() && theirs.contains(code)) result.Append(code);
    return result;
}

// Does not look for duplicates; callers that want none test beforehand. A comma already at the end
// serves as the separator, so "c," and "w" give "c,w".
void TRights::Append(const QString& code) {
    if (!_Rights.isEmpty() && !_Rights.endsWith(u',')) _Rights += u',';
    _Rights += code;
}

// Treats the right side as one code. A list such as "w,d" has to be passed as TRights, so that the
// overload below splits it.
TRights operator+(const TRights& a, const QString& code) {
    TRights result = a;
    if (!code.isEmpty() && !result.Have(code)) result.Append(code);
    return result;
}

TRights operator+(const TRights& a, const TRights& b) {
    TRights result = a;
    // Grows along with the result, so a code repeated in the right list is added once: "c,w" plus
    // "w,d,d" gives "c,w,d".
    QStringList held = a.ToArray();
    for (const QString& code : b.ToArray()) {
        if (code.isEmpty() || held.contains(code)) continue;
        result.Append(code);
        held.append(code);
    }
    return result;
}

// Compares codes only and knows nothing of groups: "Full" less "d" is still "Full". Groups must be
// expanded on both sides before a denial can take single rights away.
TRights operator-(const TRights& a, const TRights& b) {
    const QStringList removed = b.ToArray();
    TRights result;
    for (const QString& code : a.ToArray())
        if (!code.isEmpty() && !removed.contains(code)) result.Append(code);
    return result;
}

bool operator==(const TRights& a, const TRights& b) {
    if (a._Rights.size() != b._Rights.size()) return false;
    const QStringList held = a.ToArray();
    for (const QString& code : b.ToArray())
        if (!held.contains(code)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// TRightInfos

TRightInfo* TRightInfos::Add(const QString& label, const QString& code, const TRights& effective) {
    return Insert(Count(), label, code, effective.IsClear() ? TRights(code) : effective);
}

// The list owns the entry. The returned pointer stays good when other entries are added, because
// the vector moves only the unique_ptrs, and ends with Clear or Assign.
TRightInfo* TRightInfos::Insert(int32_t index, const QString& label, const QString& code,
                                const TRights& effective) {
    auto info = std::make_unique<TRightInfo>(this);
    info->SetLabel(label);
    info->SetRight(code);
    info->SetEffectiveRights(effective);
    // An index out of range is moved to the nearer end: with 5 entries, -3 becomes 0 and 99
    // becomes 5.
    index = std::clamp(index, 0, Count());
    return fList.insert(fList.begin() + index, std::move(info))->get();
}

TRightInfo* TRightInfos::GetByRight(const QString& code) const {
    for (const auto& info : fList)
        if (info->GetRight() == code) return info.get();
    return nullptr;
}

void TRightInfos::Assign(const TRightInfos* source) {
    // Without this test, Clear would destroy the very entries that are to be copied.
    if (source == this) return;
    Clear();
    if (!source) return;
    for (const auto& info : source->fList)
        Add(info->GetLabel(), info->GetRight(), info->EffectiveRights());
}

TRights TRightInfos::FullRights() const {
    TRights result;
    for (const auto& info : fList)
        result = result + info->EffectiveRights();
    return result;
}

namespace {
// Walks the codes depth first. With a group "Edit" standing for "c,w", "Edit,d" becomes "c,w,d".
// The set is shared by the whole walk, so a group met a second time is skipped there too; its
// codes reach the result through the first meeting. A group code missing from the table is kept as
// a plain code.
TRights ExpandGroups(const TRightInfos& infos, const TRights& rights, QSet<QString>& expanded) {
    TRights result;
    for (const QString& code : rights.ToArray()) {
        TRightInfo* group = TRights::IsRightsGroup(code) ? infos.GetByRight(code) : nullptr;
        if (!group) {
            result = result + code;
            continue;
        }
        // A group that holds itself, directly or through others, is expanded once.
        if (expanded.contains(code)) continue;
        // Must be noted before the descent, or a group that contains its own code would recurse
        // without end.
        expanded.insert(code);
        result = result + ExpandGroups(infos, group->EffectiveRights(), expanded);
    }
    return result;
}
} // namespace

TRights TRightInfos::GetEffectiveRight(const TRights& rights) const {
    QSet<QString> expanded;
    return ExpandGroups(*this, rights, expanded);
}

TRights TRightInfos::MaximumRights() const {
    // The emptiness test comes first because front() on an empty vector is undefined.
    Assert(!fList.empty() && fList.front()->GetRight() == QLatin1String(RightFull),
           "Full right group must be first in AvailableRights list.");
    return fList.front()->EffectiveRights();
}

// Appends without emptying the list, so it expects an empty one, and dataClass must not be null.
// For SYS$APP without additional rights the codes are "c,w,d,x,m,o", and that same list becomes
// the effective list of "Full".
void TRightInfos::Init(IDataClass* dataClass, const TRightInfos* additional) {
    const QString label = dataClass->GetLabel();
    const QString name = dataClass->GetName();
    const bool isApp = name == QLatin1String("SYS$APP");
    const bool isGrantee = name == QLatin1String("SYS$GRANTEE");
    Add(QStringLiteral("Create ") + label, RightCreate);
    Add(QStringLiteral("Change ") + label, RightChange);
    Add(QStringLiteral("Delete ") + label, RightDelete);
    if (isApp) {
        Add(QStringLiteral("Execute"), RightExecute);
    } else if (isGrantee) {
        Add(QStringLiteral("Execute SQL/DDL"), RightExecuteSQL);
        Add(QStringLiteral("Execute AI"), RightExecuteAI);
        Add(QStringLiteral("Save Password Locally"), RightSavePasswordLocally);
    } else {
        Add(QStringLiteral("Finalize ") + label, RightFinalize);
    }
    Add(QStringLiteral("Manage rights"), RightManageRights);
    Add(QStringLiteral("Manage ownership"), RightManageOwnership);
    if (isGrantee) {
        Add(QStringLiteral("Manage storages"), RightManageStorages);
        Add(QStringLiteral("Manage paswords"), RightManagePasswords);
    }
    if (dataClass->IsDocumentClass() && !isApp) {
        Add(QStringLiteral("File Change (Check in/out)"), RightFileChange);
        Add(QStringLiteral("File Access"), RightFileAccess);
        Add(QStringLiteral("File Create"), RightFileCreate);
        Add(QStringLiteral("File Delete"), RightFileDelete);
        Add(QStringLiteral("File Export"), RightFileExport);
        Add(QStringLiteral("File Import"), RightFileImport);
        Add(QStringLiteral("File Print"), RightFilePrint);
    }
    if (additional)
        for (int32_t i = 0; i < additional->Count(); ++i) {
            const TRightInfo* extra = additional->Get(i);
            Add(extra->GetLabel(), extra->GetRight(), extra->EffectiveRights());
        }
    // Has to be the last step: FullRights is evaluated before the insertion and so covers all the
    // entries above, but not "Full" itself. Entries added later are not included in it.
    Insert(0, QStringLiteral("Full rights"), RightFull, FullRights());
}

// ---------------------------------------------------------------------------------------------
// TAclUtils

TAce* TAclUtils::AceFind(TAcl& entries, const QString& grantee) {
    // The result points into the vector, so adding an entry may leave it dangling.
    for (TAce& entry : entries)
        if (entry.Grantee == grantee) return &entry;
    return nullptr;
}

// Does not check whether the grantee already has an entry; call AceFind first where a second one
// is unwanted. The pointer holds only until the vector next grows.
TAce* TAclUtils::AceAdd(TAcl& entries, const QString& grantee) {
    entries.push_back(TAce{grantee, {}, {}, {}, {}});
    return &entries.back();
}

// ---------------------------------------------------------------------------------------------
// TSecurity

TRights TSecurity::Expand(const TRights& codes) const {
    // Without a table of rights, group codes stay as written and stand for nothing but themselves.
    return fAvailableRights ? fAvailableRights->GetEffectiveRight(codes) : codes;
}

void TSecurity::Load() {
    const QString text = QString::fromUtf8(Acl());
    // Splitting an empty text would give one empty part, and with it an entry without a grantee.
    const QStringList parts = text.isEmpty() ? QStringList() : text.split(u';');
    // Every entry is read afresh: a part that has become malformed must not keep the rights it
    // granted before.
    fAcl.assign(size_t(parts.size()), TAce{});
    // Both results are kept between calls, and an empty list means "not computed yet", so clearing
    // them forces a new computation from the new entries.
    fEffectiveRights = TRights();
    fMaximumRights = TRights();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringList pieces = parts[i].split(u':');
        // A part without a colon keeps its place as an empty entry, so entries and parts share the
        // same index. "Users:c,-d;bad" gives Users with "c" allowed and "d" denied, then an entry
        // without a name.
        if (pieces.size() < 2) continue;
        TAce& entry = fAcl[size_t(i)];
        entry.Grantee = pieces[0];
        // For the root and admin names the written codes are ignored: even "admin:-d" yields
        // "Full".
        QStringList codes;
        if (entry.Grantee == QLatin1String(RootUserName) || entry.Grantee == QLatin1String(AdminGranteeName))
            codes = QStringList{QString::fromLatin1(RightFull)};
        else
            codes = TRights(pieces[1]).ToArray();
        for (const QString& code : codes) {
            if (code.isEmpty()) continue;
            if (code.startsWith(u'-')) {
                const QString denied = TrimEx(code, u"-");
                entry.Deny = entry.Deny + denied;
                entry.DenyEffective = entry.DenyEffective + Expand(TRights(denied));
            } else {
                const QString allowed = TrimEx(code, u"+");
                entry.Allow = entry.Allow + allowed;
                entry.AllowEffective = entry.AllowEffective + Expand(TRights(allowed));
            }
        }
    }
}

// The member pointer picks which of the four lists is added up, so one walk serves all of them.
// Every entry with the grantee's own name counts here, whereas OwnEntry stops at the first.
// Nameless entries are kept away from the group test.
TRights TSecurity::Collect(IGrantee* grantee, TRights TAce::*side, bool groups, bool own) {
    TRights result;
    if (!grantee) return result;
    if (groups)
        for (const TAce& entry : fAcl)
            if (!entry.Grantee.isEmpty() && IsMemberOf(grantee, entry.Grantee)) result = result + entry.*side;
    if (own) {
        const QString name = grantee->GetName();
        for (const TAce& entry : fAcl)
            if (entry.Grantee == name) result = result + entry.*side;
    }
    return result;
}

TRights TSecurity::EffectiveAllowedRights(IGrantee* grantee) {
    // The grantee asked about decides, so that an administrator looking at somebody else's rights
    // sees that user's rights, not his own.
    if (grantee && grantee->IsAdministrator()) return MaximumRights();
    const TRights inherited = fParent ? fParent->EffectiveAllowedRights(grantee) : TRights();
    return inherited + Collect(grantee, &TAce::AllowEffective, true, true);
}

// Denials do not touch administrators, so nothing is taken from their maximum rights when the two
// lists are subtracted.
TRights TSecurity::EffectiveDeniedRights(IGrantee* grantee) {
    if (grantee && grantee->IsAdministrator()) return TRights();
    const TRights inherited = fParent ? fParent->EffectiveDeniedRights(grantee) : TRights();
    return inherited + Collect(grantee, &TAce::DenyEffective, true, true);
}

// A denial wins wherever it stands. If the parent allows Users "c,w,d" and this list denies Smith,
// a member of Users, "d", Smith keeps "c,w"; a right denied by the parent cannot be granted again
// here.
TRights TSecurity::EffectiveRights(IGrantee* grantee) {
    return EffectiveAllowedRights(grantee) - EffectiveDeniedRights(grantee);
}

TRights TSecurity::EffectiveRights() {
    // The stored result belongs to fGrantee alone. A later change in the parent's entries or in
    // group membership does not show until Load runs on this object.
    if (fEffectiveRights.IsClear()) fEffectiveRights = EffectiveRights(fGrantee);
    return fEffectiveRights;
}

TRights TSecurity::MaximumRights() {
    if (fMaximumRights.IsClear() && fAvailableRights) fMaximumRights = fAvailableRights->MaximumRights();
    return fMaximumRights;
}

bool TSecurity::CheckRight(const QString& code) {
    if (fGrantee && fGrantee->IsAdministrator()) return true;
    return EffectiveRights().Have(code);
}

bool TSecurity::CheckAnyRight(const QStringList& codes) {
    if (fGrantee && fGrantee->IsAdministrator()) return true;
    return EffectiveRights().CheckAny(codes);
}

// The pointer leads into fAcl and must not be kept across a Load.
const TAce* TSecurity::OwnEntry(IGrantee* grantee) const {
    if (!grantee) return nullptr;
    const QString name = grantee->GetName();
    for (const TAce& entry : fAcl)
        if (entry.Grantee == name) return &entry;
    return nullptr;
}

// Gives the codes as written, with groups not expanded and the parent's list left out.
TRights TSecurity::AllowedRights(IGrantee* grantee) const {
    const TAce* entry = OwnEntry(grantee);
    return entry ? entry->Allow : TRights();
}

TRights TSecurity::DeniedRights(IGrantee* grantee) const {
    const TAce* entry = OwnEntry(grantee);
    return entry ? entry->Deny : TRights();
}

TRights TSecurity::InheritedAllowedRights(IGrantee* grantee) {
    // Inherited here means through groups named in this list; the parent is not asked, and the
    // grantee's own entry is left out.
    return Collect(grantee, &TAce::Allow, true, false);
}

TRights TSecurity::InheritedDeniedRights(IGrantee* grantee) {
    return Collect(grantee, &TAce::Deny, true, false);
}

// One name for each entry in order, so repeated names appear again and a malformed part gives an
// empty one.
QStringList TSecurity::GranteesInACL() const {
    QStringList names;
    for (const TAce& entry : fAcl)
        names.append(entry.Grantee);
    return names;
}

TAce TSecurity::ACE(const QString& name) const {
    for (const TAce& entry : fAcl)
        if (entry.Grantee == name) return entry;
    return TAce{};
}

// With a group "Edit" standing for "c,w", "Edit,c,w,d" becomes "Edit,d". The group's own code is
// taken out of the list to be removed, since otherwise a group whose effective list names itself
// would vanish from the result.
TRights TSecurity::CondenseRights(const TRights& rights) const {
    TRights result = rights;
    if (!fAvailableRights) return result;
    for (const QString& code : rights.ToArray())
        if (TRights::IsRightsGroup(code))
            if (TRightInfo* group = fAvailableRights->GetByRight(code))
                result = result - (group->EffectiveRights() - code);
    return result;
}

#include "moc_Common.Security.cpp"
