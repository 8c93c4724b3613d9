// Rights and access lists: what a user may do with a data class or one of its records. The right
// codes and the table of rights a class offers, the right list, the text form of an access list,
// and the evaluator that reads an access list and answers with a user's effective rights. The
// client and the server each derive an evaluator that supplies the access-list text and the group
// membership test.
//
// Access-list text: entries separated by ";", each a grantee name, ":" and right codes separated
// by ","; a code with a leading "-" is denied, one with a leading "+" or no sign is allowed:
// "Users:c,w,-d;Smith:Full". A code beginning with an upper-case letter names a rights group,
// which stands for the codes of its effective list ("Full" for every right of the class).
#pragma once

#include "Common/Common.Classes.h"
#include "Common/Common.Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class IDataClass;
class IGrantee;
class TRightInfos;

// The built-in root administrator account's user name: its access-list entries always grant
// "Full", as do those of the grantee "admin".
inline constexpr const char* RootUserName = "root";
inline constexpr const char* AdminGranteeName = "admin";

// The right codes.
inline constexpr const char* RightFull = "Full";
inline constexpr const char* RightCreate = "c";
inline constexpr const char* RightChange = "w";
inline constexpr const char* RightDelete = "d";
inline constexpr const char* RightExecute = "x";
inline constexpr const char* RightExecuteSQL = "sql";
inline constexpr const char* RightExecuteAI = "ai";
inline constexpr const char* RightSavePasswordLocally = "spl";
inline constexpr const char* RightFinalize = "f";
inline constexpr const char* RightManageRights = "m";
inline constexpr const char* RightManageOwnership = "o";
inline constexpr const char* RightManageStorages = "s";
inline constexpr const char* RightManagePasswords = "p";
inline constexpr const char* RightFileChange = "fw";
inline constexpr const char* RightFileAccess = "fa";
inline constexpr const char* RightFileCreate = "fc";
inline constexpr const char* RightFileDelete = "fd";
inline constexpr const char* RightFileExport = "fe";
inline constexpr const char* RightFileImport = "fi";
inline constexpr const char* RightFilePrint = "fp";

// A list of right codes separated by commas ("c,w,fw"). Codes are compared exactly and as whole
// codes.
struct TRights {
    QString _Rights;

    TRights() = default;
    TRights(const QString& text) : _Rights(text) {}
    TRights(const char* text) : _Rights(QString::fromUtf8(text)) {}
    // An 8-bit text (UTF-8).
    static TRights FromAnsi(const QByteArray& text) { return TRights(QString::fromUtf8(text)); }

    const QString& ToString() const { return _Rights; }
    bool IsClear() const { return _Rights.isEmpty(); }
    // Split at every comma once the commas at both ends are gone; two commas in a row give an
    // empty code, an empty text none.
    QStringList ToArray() const;
    static TRights FromArray(const QStringList& codes);

    bool Have(const QString& code) const;
    bool Check(const QString& code) const { return Have(code); }
    bool CheckAny(const QStringList& codes) const;
    // The codes of this list, in order, that the other holds.
    TRights Intersect(const TRights& other) const;

    // The left list, then each code of the right one it does not hold yet.
    friend TRights operator+(const TRights& a, const TRights& b);
    friend TRights operator+(const TRights& a, const QString& code);
    // The codes of the left list that the right one does not hold.
    friend TRights operator-(const TRights& a, const TRights& b);
    friend TRights operator-(const TRights& a, const QString& code) { return a - TRights(code); }
    // The same length, and every code of the right list held by the left.
    friend bool operator==(const TRights& a, const TRights& b);

    static bool IsRightsGroup(const QString& code) { return !code.isEmpty() && code[0].isUpper(); }

    // The empty list and the list that holds "Full" alone.
    static const TRights None;
    static const TRights Full;

private:
    void Append(const QString& code);
};

// One right a class offers: its label, its code and the codes it stands for.
class TRightInfo : public TObject {
    Q_GADGET
    QV_OBJECT(TRightInfo)
    Q_PROPERTY(QString Label READ GetLabel WRITE SetLabel)
    Q_PROPERTY(QString Right READ GetRight WRITE SetRight)
    Q_PROPERTY(QString Effective READ GetEffective WRITE SetEffective)
public:
    explicit TRightInfo(TRightInfos* owner) : fRightInfos(owner) {}

    TRightInfos* RightInfos() const { return fRightInfos; }
    const QString& GetLabel() const { return fLabel; }
    void SetLabel(const QString& value) { fLabel = value; }
    const QString& GetRight() const { return fRight; }
    void SetRight(const QString& value) { fRight = value; }
    const TRights& EffectiveRights() const { return fEffectiveRights; }
    void SetEffectiveRights(const TRights& value) { fEffectiveRights = value; }
    QString GetEffective() const { return fEffectiveRights.ToString(); }
    void SetEffective(const QString& value) { fEffectiveRights = TRights(value); }
    bool IsRightsGroup() const { return TRights::IsRightsGroup(fRight); }

private:
    TRightInfos* fRightInfos;
    QString fLabel;
    QString fRight;
    TRights fEffectiveRights;
};

// The rights a data class offers, "Full" first. In a text it is the bare list of its entries.
class TRightInfos : public TInterfacedObject, public virtual IListSerialization {
    Q_GADGET
    QV_OBJECT(TRightInfos)
public:
    TRightInfos() = default;

    // Fills the list with the rights the class offers: the standard ones for its name and kind,
    // the additional ones of its definition (its RightsAdditional, passed by the caller so that the
    // rights do not depend on the definition that holds them), and "Full" for all of them in front.
    void Init(IDataClass* dataClass, const TRightInfos* additional);
    // An entry whose effective list is the code itself when none is given.
    TRightInfo* Add(const QString& label, const QString& code, const TRights& effective = TRights());
    // An entry with exactly that effective list, empty or not.
    TRightInfo* Insert(int32_t index, const QString& label, const QString& code, const TRights& effective);
    int32_t Count() const { return int32_t(fList.size()); }
    TRightInfo* Get(int32_t index) const { return fList.at(size_t(index)).get(); }
    void Clear() { fList.clear(); }
    TRightInfo* GetByRight(const QString& code) const;
    // Empties the list and adds a copy of every entry of the source.
    void Assign(const TRightInfos* source);

    // The union of the effective lists of all entries.
    TRights FullRights() const;
    // The list with every group it knows expanded into its codes; a group met again inside its own
    // expansion adds nothing more.
    TRights GetEffectiveRight(const TRights& rights) const;
    // The effective list of the first entry, which must be "Full" (EAssertionFailed otherwise).
    TRights MaximumRights() const;

    TObject* _Add() override { return Add(QString(), QString()); }
    TObject* _Items(int32_t index) override { return Get(index); }
    int32_t _Count() override { return Count(); }
    void _Clear() override { Clear(); }
    bool _IsSimpleList() override { return true; }

private:
    std::vector<std::unique_ptr<TRightInfo>> fList;
};

// One entry of an access list: the grantee, the codes as written and the same codes with every
// group expanded.
struct TAce {
    QString Grantee;
    TRights Allow;
    TRights AllowEffective;
    TRights Deny;
    TRights DenyEffective;
};
using TAcl = std::vector<TAce>;

class TAclUtils {
public:
    TAclUtils() = delete;
    // The entry of that grantee (exact name), or none.
    static TAce* AceFind(TAcl& entries, const QString& grantee);
    // A new entry with that grantee and no rights, appended.
    static TAce* AceAdd(TAcl& entries, const QString& grantee);
};

// Reads an access list and answers with the effective rights of a grantee: the rights granted to
// the grantee's groups and to the grantee by name, in this list and in the parent's (the class's
// above a record's), less every right denied anywhere. Administrators have every right.
class TSecurity : public TObject {
    Q_GADGET
    QV_OBJECT(TSecurity)
public:
    // Neither the parent, the rights nor the grantee are owned; they outlive the object.
    TSecurity(TSecurity* parent, TRightInfos* availableRights, IGrantee* grantee)
        : fAvailableRights(availableRights), fGrantee(grantee), fParent(parent) {}
    ~TSecurity() override = default;

    // Whether the grantee belongs to the group of that name.
    virtual bool IsMemberOf(IGrantee* grantee, const QString& groupName) = 0;
    // The stored access-list text of the object (8-bit, UTF-8).
    virtual QByteArray Acl() = 0;
    // What the grantee may do here: allowed less denied.
    virtual TRights EffectiveRights(IGrantee* grantee);

    // Reads the access-list text into the entries and forgets the rights computed so far.
    void Load();

    TRights EffectiveAllowedRights(IGrantee* grantee);
    TRights EffectiveDeniedRights(IGrantee* grantee);
    // The effective rights of the object's own grantee, computed once (an empty result is computed
    // again on the next call).
    TRights EffectiveRights();
    TRights MaximumRights();
    // Administrators pass every check, also for codes the class does not offer.
    bool CheckRight(const QString& code);
    bool CheckAnyRight(const QStringList& codes);

    // Allow and Deny of the grantee's own entry; empty when it has none.
    TRights AllowedRights(IGrantee* grantee) const;
    TRights DeniedRights(IGrantee* grantee) const;
    // The union of Allow and Deny of the entries of the grantee's groups.
    TRights InheritedAllowedRights(IGrantee* grantee);
    TRights InheritedDeniedRights(IGrantee* grantee);

    QStringList GranteesInACL() const;
    // A copy of the grantee's entry, or an empty entry.
    TAce ACE(const QString& name) const;
    TRightInfos* AvailableRights() const { return fAvailableRights; }
    IGrantee* Grantee() const { return fGrantee; }
    TSecurity* Parent() const { return fParent; }
    const TAcl& Entries() const { return fAcl; }
    // The list without the codes that its groups already stand for; the groups stay.
    TRights CondenseRights(const TRights& rights) const;

protected:
    TRights Expand(const TRights& codes) const;
    // The first entry that names the grantee itself.
    const TAce* OwnEntry(IGrantee* grantee) const;
    // The union of one side (Allow or Deny, as written or expanded) of the grantee's entries:
    // those of its groups first, then its own.
    TRights Collect(IGrantee* grantee, TRights TAce::*side, bool groups, bool own);

    TAcl fAcl;
    TRights fEffectiveRights;
    TRights fMaximumRights;
    TRightInfos* fAvailableRights;
    IGrantee* fGrantee;
    TSecurity* fParent;
};
