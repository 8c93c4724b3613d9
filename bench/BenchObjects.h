// Reflected classes of the serializer benchmark: one wide object and a list of small ones.
#pragma once

#include "Common/Common.Classes.h"

#include <memory>
#include <vector>

// 200 published properties of five types in turn.
class TWide : public TYRPersistent {
    // Q_GADGET gives the class a static meta-object of its own without making it a QObject, and
    // each MEMBER property below reads and writes the field of the same name directly, with no
    // getter or setter between. A field and its Q_PROPERTY line go together: a field alone
    // compiles but stays invisible to reflection, while a property whose field is gone fails to
    // compile in the moc output. Properties are enumerated in the order of these lines.
    Q_GADGET
    QV_OBJECT(TWide)
    Q_PROPERTY(int I000 MEMBER I000)
    Q_PROPERTY(double D001 MEMBER D001)
    Q_PROPERTY(QString S002 MEMBER S002)
    Q_PROPERTY(bool B003 MEMBER B003)
    Q_PROPERTY(qint64 L004 MEMBER L004)
    Q_PROPERTY(int I005 MEMBER I005)
    Q_PROPERTY(double D006 MEMBER D006)
    Q_PROPERTY(QString S007 MEMBER S007)
    Q_PROPERTY(bool B008 MEMBER B008)
    Q_PROPERTY(qint64 L009 MEMBER L009)
    Q_PROPERTY(int I010 MEMBER I010)
    Q_PROPERTY(double D011 MEMBER D011)
    Q_PROPERTY(QString S012 MEMBER S012)
    Q_PROPERTY(bool B013 MEMBER B013)
    Q_PROPERTY(qint64 L014 MEMBER L014)
    Q_PROPERTY(int I015 MEMBER I015)
    Q_PROPERTY(double D016 MEMBER D016)
    Q_PROPERTY(QString S017 MEMBER S017)
    Q_PROPERTY(bool B018 MEMBER B018)
    Q_PROPERTY(qint64 L019 MEMBER L019)
    Q_PROPERTY(int I020 MEMBER I020)
    Q_PROPERTY(double D021 MEMBER D021)
    Q_PROPERTY(QString S022 MEMBER S022)
    Q_PROPERTY(bool B023 MEMBER B023)
    Q_PROPERTY(qint64 L024 MEMBER L024)
    Q_PROPERTY(int I025 MEMBER I025)
    Q_PROPERTY(double D026 MEMBER D026)
    Q_PROPERTY(QString S027 MEMBER S027)
    Q_PROPERTY(bool B028 MEMBER B028)
    Q_PROPERTY(qint64 L029 MEMBER L029)
    Q_PROPERTY(int I030 MEMBER I030)
    Q_PROPERTY(double D031 MEMBER D031)
    Q_PROPERTY(QString S032 MEMBER S032)
    Q_PROPERTY(bool B033 MEMBER B033)
    Q_PROPERTY(qint64 L034 MEMBER L034)
    Q_PROPERTY(int I035 MEMBER I035)
    Q_PROPERTY(double D036 MEMBER D036)
    Q_PROPERTY(QString S037 MEMBER S037)
    Q_PROPERTY(bool B038 MEMBER B038)
    Q_PROPERTY(qint64 L039 MEMBER L039)
    Q_PROPERTY(int I040 MEMBER I040)
    Q_PROPERTY(double D041 MEMBER D041)
    Q_PROPERTY(QString S042 MEMBER S042)
    Q_PROPERTY(bool B043 MEMBER B043)
    Q_PROPERTY(qint64 L044 MEMBER L044)
    Q_PROPERTY(int I045 MEMBER I045)
    Q_PROPERTY(double D046 MEMBER D046)
    Q_PROPERTY(QString S047 MEMBER S047)
    Q_PROPERTY(bool B048 MEMBER B048)
    Q_PROPERTY(qint64 L049 MEMBER L049)
    Q_PROPERTY(int I050 MEMBER I050)
    Q_PROPERTY(double D051 MEMBER D051)
    Q_PROPERTY(QString S052 MEMBER S052)
    Q_PROPERTY(bool B053 MEMBER B053)
    Q_PROPERTY(qint64 L054 MEMBER L054)
    Q_PROPERTY(int I055 MEMBER I055)
    Q_PROPERTY(double D056 MEMBER D056)
    Q_PROPERTY(QString S057 MEMBER S057)
    Q_PROPERTY(bool B058 MEMBER B058)
    Q_PROPERTY(qint64 L059 MEMBER L059)
    Q_PROPERTY(int I060 MEMBER I060)
    Q_PROPERTY(double D061 MEMBER D061)
    Q_PROPERTY(QString S062 MEMBER S062)
    Q_PROPERTY(bool B063 MEMBER B063)
    Q_PROPERTY(qint64 L064 MEMBER L064)
    Q_PROPERTY(int I065 MEMBER I065)
    Q_PROPERTY(double D066 MEMBER D066)
    Q_PROPERTY(QString S067 MEMBER S067)
    Q_PROPERTY(bool B068 MEMBER B068)
    Q_PROPERTY(qint64 L069 MEMBER L069)
    Q_PROPERTY(int I070 MEMBER I070)
    Q_PROPERTY(double D071 MEMBER D071)
    Q_PROPERTY(QString S072 MEMBER S072)
    Q_PROPERTY(bool B073 MEMBER B073)
    Q_PROPERTY(qint64 L074 MEMBER L074)
    Q_PROPERTY(int I075 MEMBER I075)
    Q_PROPERTY(double D076 MEMBER D076)
    Q_PROPERTY(QString S077 MEMBER S077)
    Q_PROPERTY(bool B078 MEMBER B078)
    Q_PROPERTY(qint64 L079 MEMBER L079)
    Q_PROPERTY(int I080 MEMBER I080)
    Q_PROPERTY(double D081 MEMBER D081)
    Q_PROPERTY(QString S082 MEMBER S082)
    Q_PROPERTY(bool B083 MEMBER B083)
    Q_PROPERTY(qint64 L084 MEMBER L084)
    Q_PROPERTY(int I085 MEMBER I085)
    Q_PROPERTY(double D086 MEMBER D086)
    Q_PROPERTY(QString S087 MEMBER S087)
    Q_PROPERTY(bool B088 MEMBER B088)
    Q_PROPERTY(qint64 L089 MEMBER L089)
    Q_PROPERTY(int I090 MEMBER I090)
    Q_PROPERTY(double D091 MEMBER D091)
    Q_PROPERTY(QString S092 MEMBER S092)
    Q_PROPERTY(bool B093 MEMBER B093)
    Q_PROPERTY(qint64 L094 MEMBER L094)
    Q_PROPERTY(int I095 MEMBER I095)
    Q_PROPERTY(double D096 MEMBER D096)
    Q_PROPERTY(QString S097 MEMBER S097)
    Q_PROPERTY(bool B098 MEMBER B098)
    Q_PROPERTY(qint64 L099 MEMBER L099)
    Q_PROPERTY(int I100 MEMBER I100)
    Q_PROPERTY(double D101 MEMBER D101)
    Q_PROPERTY(QString S102 MEMBER S102)
    Q_PROPERTY(bool B103 MEMBER B103)
    Q_PROPERTY(qint64 L104 MEMBER L104)
    Q_PROPERTY(int I105 MEMBER I105)
    Q_PROPERTY(double D106 MEMBER D106)
    Q_PROPERTY(QString S107 MEMBER S107)
    Q_PROPERTY(bool B108 MEMBER B108)
    Q_PROPERTY(qint64 L109 MEMBER L109)
    Q_PROPERTY(int I110 MEMBER I110)
    Q_PROPERTY(double D111 MEMBER D111)
    Q_PROPERTY(QString S112 MEMBER S112)
    Q_PROPERTY(bool B113 MEMBER B113)
    Q_PROPERTY(qint64 L114 MEMBER L114)
    Q_PROPERTY(int I115 MEMBER I115)
    Q_PROPERTY(double D116 MEMBER D116)
    Q_PROPERTY(QString S117 MEMBER S117)
    Q_PROPERTY(bool B118 MEMBER B118)
    Q_PROPERTY(qint64 L119 MEMBER L119)
    Q_PROPERTY(int I120 MEMBER I120)
    Q_PROPERTY(double D121 MEMBER D121)
    Q_PROPERTY(QString S122 MEMBER S122)
    Q_PROPERTY(bool B123 MEMBER B123)
    Q_PROPERTY(qint64 L124 MEMBER L124)
    Q_PROPERTY(int I125 MEMBER I125)
    Q_PROPERTY(double D126 MEMBER D126)
    Q_PROPERTY(QString S127 MEMBER S127)
    Q_PROPERTY(bool B128 MEMBER B128)
    Q_PROPERTY(qint64 L129 MEMBER L129)
    Q_PROPERTY(int I130 MEMBER I130)
    Q_PROPERTY(double D131 MEMBER D131)
    Q_PROPERTY(QString S132 MEMBER S132)
    Q_PROPERTY(bool B133 MEMBER B133)
    Q_PROPERTY(qint64 L134 MEMBER L134)
    Q_PROPERTY(int I135 MEMBER I135)
    Q_PROPERTY(double D136 MEMBER D136)
    Q_PROPERTY(QString S137 MEMBER S137)
    Q_PROPERTY(bool B138 MEMBER B138)
    Q_PROPERTY(qint64 L139 MEMBER L139)
    Q_PROPERTY(int I140 MEMBER I140)
    Q_PROPERTY(double D141 MEMBER D141)
    Q_PROPERTY(QString S142 MEMBER S142)
    Q_PROPERTY(bool B143 MEMBER B143)
    Q_PROPERTY(qint64 L144 MEMBER L144)
    Q_PROPERTY(int I145 MEMBER I145)
    Q_PROPERTY(double D146 MEMBER D146)
    Q_PROPERTY(QString S147 MEMBER S147)
    Q_PROPERTY(bool B148 MEMBER B148)
    Q_PROPERTY(qint64 L149 MEMBER L149)
    Q_PROPERTY(int I150 MEMBER I150)
    Q_PROPERTY(double D151 MEMBER D151)
    Q_PROPERTY(QString S152 MEMBER S152)
    Q_PROPERTY(bool B153 MEMBER B153)
    Q_PROPERTY(qint64 L154 MEMBER L154)
    Q_PROPERTY(int I155 MEMBER I155)
    Q_PROPERTY(double D156 MEMBER D156)
    Q_PROPERTY(QString S157 MEMBER S157)
    Q_PROPERTY(bool B158 MEMBER B158)
    Q_PROPERTY(qint64 L159 MEMBER L159)
    Q_PROPERTY(int I160 MEMBER I160)
    Q_PROPERTY(double D161 MEMBER D161)
    Q_PROPERTY(QString S162 MEMBER S162)
    Q_PROPERTY(bool B163 MEMBER B163)
    Q_PROPERTY(qint64 L164 MEMBER L164)
    Q_PROPERTY(int I165 MEMBER I165)
    Q_PROPERTY(double D166 MEMBER D166)
    Q_PROPERTY(QString S167 MEMBER S167)
    Q_PROPERTY(bool B168 MEMBER B168)
    Q_PROPERTY(qint64 L169 MEMBER L169)
    Q_PROPERTY(int I170 MEMBER I170)
    Q_PROPERTY(double D171 MEMBER D171)
    Q_PROPERTY(QString S172 MEMBER S172)
    Q_PROPERTY(bool B173 MEMBER B173)
    Q_PROPERTY(qint64 L174 MEMBER L174)
    Q_PROPERTY(int I175 MEMBER I175)
    Q_PROPERTY(double D176 MEMBER D176)
    Q_PROPERTY(QString S177 MEMBER S177)
    Q_PROPERTY(bool B178 MEMBER B178)
    Q_PROPERTY(qint64 L179 MEMBER L179)
    Q_PROPERTY(int I180 MEMBER I180)
    Q_PROPERTY(double D181 MEMBER D181)
    Q_PROPERTY(QString S182 MEMBER S182)
    Q_PROPERTY(bool B183 MEMBER B183)
    Q_PROPERTY(qint64 L184 MEMBER L184)
    Q_PROPERTY(int I185 MEMBER I185)
    Q_PROPERTY(double D186 MEMBER D186)
    Q_PROPERTY(QString S187 MEMBER S187)
    Q_PROPERTY(bool B188 MEMBER B188)
    Q_PROPERTY(qint64 L189 MEMBER L189)
    Q_PROPERTY(int I190 MEMBER I190)
    Q_PROPERTY(double D191 MEMBER D191)
    Q_PROPERTY(QString S192 MEMBER S192)
    Q_PROPERTY(bool B193 MEMBER B193)
    Q_PROPERTY(qint64 L194 MEMBER L194)
    Q_PROPERTY(int I195 MEMBER I195)
    Q_PROPERTY(double D196 MEMBER D196)
    Q_PROPERTY(QString S197 MEMBER S197)
    Q_PROPERTY(bool B198 MEMBER B198)
    Q_PROPERTY(qint64 L199 MEMBER L199)
public:
    // The number N in a field's name fixes both its type and its starting value. N modulo 5 picks
    // the type: 0 is int, 1 double, 2 QString, 3 bool, 4 qint64, which makes 40 fields of each
    // over 000 to 199. An int starts at N + 1, so I000 is 1 and I195 is 196. No field starts at
    // its type's zero, so a new object already has a distinct value to show in every property.
    int I000 = 1;
    // A double starts at N + 1.5, here 1 + 1.5 = 2.5. The half is exact in binary, so these values
    // survive a round trip through text without a rounding difference, yet they still need a
    // fraction written.
    double D001 = 2.5;
    // A string starts as "value N", with N itself and not N + 1. QStringLiteral lays the
    // characters out at compile time, so making a TWide allocates no heap memory for its 40
    // strings; the first change to one of them makes it a copy of its own.
    QString S002 = QStringLiteral("value 2");
    // Each bool starts true, since false is what a bool that was never read back would commonly
    // show.
    bool B003 = true;
    // A qint64 starts at (N + 1) * 1,000,000,000. The smallest is this one, 5,000,000,000, already
    // above the 4,294,967,295 that 32 unsigned bits hold, so a path that narrows to 32 bits
    // changes every one of these fields.
    qint64 L004 = 5000000000LL;
    // The cycle of five starts again here: 5 modulo 5 is 0, so an int, with the value 5 + 1 = 6.
    int I005 = 6;
    double D006 = 7.5;
    QString S007 = QStringLiteral("value 7");
    bool B008 = true;
    qint64 L009 = 10000000000LL;
    int I010 = 11;
    double D011 = 12.5;
    QString S012 = QStringLiteral("value 12");
    bool B013 = true;
    qint64 L014 = 15000000000LL;
    int I015 = 16;
    double D016 = 17.5;
    QString S017 = QStringLiteral("value 17");
    bool B018 = true;
    qint64 L019 = 20000000000LL;
    int I020 = 21;
    double D021 = 22.5;
    QString S022 = QStringLiteral("value 22");
    bool B023 = true;
    qint64 L024 = 25000000000LL;
    int I025 = 26;
    double D026 = 27.5;
    QString S027 = QStringLiteral("value 27");
    bool B028 = true;
    qint64 L029 = 30000000000LL;
    int I030 = 31;
    double D031 = 32.5;
    QString S032 = QStringLiteral("value 32");
    bool B033 = true;
    qint64 L034 = 35000000000LL;
    int I035 = 36;
    double D036 = 37.5;
    QString S037 = QStringLiteral("value 37");
    bool B038 = true;
    qint64 L039 = 40000000000LL;
    int I040 = 41;
    double D041 = 42.5;
    QString S042 = QStringLiteral("value 42");
    bool B043 = true;
    qint64 L044 = 45000000000LL;
    int I045 = 46;
    double D046 = 47.5;
    QString S047 = QStringLiteral("value 47");
    bool B048 = true;
    qint64 L049 = 50000000000LL;
    int I050 = 51;
    double D051 = 52.5;
    QString S052 = QStringLiteral("value 52");
    bool B053 = true;
    qint64 L054 = 55000000000LL;
    int I055 = 56;
    double D056 = 57.5;
    QString S057 = QStringLiteral("value 57");
    bool B058 = true;
    qint64 L059 = 60000000000LL;
    int I060 = 61;
    double D061 = 62.5;
    QString S062 = QStringLiteral("value 62");
    bool B063 = true;
    qint64 L064 = 65000000000LL;
    int I065 = 66;
    double D066 = 67.5;
    QString S067 = QStringLiteral("value 67");
    bool B068 = true;
    qint64 L069 = 70000000000LL;
    int I070 = 71;
    double D071 = 72.5;
    QString S072 = QStringLiteral("value 72");
    bool B073 = true;
    qint64 L074 = 75000000000LL;
    int I075 = 76;
    double D076 = 77.5;
    QString S077 = QStringLiteral("value 77");
    bool B078 = true;
    qint64 L079 = 80000000000LL;
    int I080 = 81;
    double D081 = 82.5;
    QString S082 = QStringLiteral("value 82");
    bool B083 = true;
    qint64 L084 = 85000000000LL;
    int I085 = 86;
    double D086 = 87.5;
    QString S087 = QStringLiteral("value 87");
    bool B088 = true;
    qint64 L089 = 90000000000LL;
    int I090 = 91;
    double D091 = 92.5;
    QString S092 = QStringLiteral("value 92");
    bool B093 = true;
    qint64 L094 = 95000000000LL;
    int I095 = 96;
    double D096 = 97.5;
    QString S097 = QStringLiteral("value 97");
    bool B098 = true;
    qint64 L099 = 100000000000LL;
    int I100 = 101;
    double D101 = 102.5;
    QString S102 = QStringLiteral("value 102");
    bool B103 = true;
    qint64 L104 = 105000000000LL;
    int I105 = 106;
    double D106 = 107.5;
    QString S107 = QStringLiteral("value 107");
    bool B108 = true;
    qint64 L109 = 110000000000LL;
    int I110 = 111;
    double D111 = 112.5;
    QString S112 = QStringLiteral("value 112");
    bool B113 = true;
    qint64 L114 = 115000000000LL;
    int I115 = 116;
    double D116 = 117.5;
    QString S117 = QStringLiteral("value 117");
    bool B118 = true;
    qint64 L119 = 120000000000LL;
    int I120 = 121;
    double D121 = 122.5;
    QString S122 = QStringLiteral("value 122");
    bool B123 = true;
    qint64 L124 = 125000000000LL;
    int I125 = 126;
    double D126 = 127.5;
    QString S127 = QStringLiteral("value 127");
    bool B128 = true;
    qint64 L129 = 130000000000LL;
    int I130 = 131;
    double D131 = 132.5;
    QString S132 = QStringLiteral("value 132");
    bool B133 = true;
    qint64 L134 = 135000000000LL;
    int I135 = 136;
    double D136 = 137.5;
    QString S137 = QStringLiteral("value 137");
    bool B138 = true;
    qint64 L139 = 140000000000LL;
    int I140 = 141;
    double D141 = 142.5;
    QString S142 = QStringLiteral("value 142");
    bool B143 = true;
    qint64 L144 = 145000000000LL;
    int I145 = 146;
    double D146 = 147.5;
    QString S147 = QStringLiteral("value 147");
    bool B148 = true;
    qint64 L149 = 150000000000LL;
    int I150 = 151;
    double D151 = 152.5;
    QString S152 = QStringLiteral("value 152");
    bool B153 = true;
    qint64 L154 = 155000000000LL;
    int I155 = 156;
    double D156 = 157.5;
    QString S157 = QStringLiteral("value 157");
    bool B158 = true;
    qint64 L159 = 160000000000LL;
    int I160 = 161;
    double D161 = 162.5;
    QString S162 = QStringLiteral("value 162");
    bool B163 = true;
    qint64 L164 = 165000000000LL;
    int I165 = 166;
    double D166 = 167.5;
    QString S167 = QStringLiteral("value 167");
    bool B168 = true;
    qint64 L169 = 170000000000LL;
    int I170 = 171;
    double D171 = 172.5;
    QString S172 = QStringLiteral("value 172");
    bool B173 = true;
    qint64 L174 = 175000000000LL;
    int I175 = 176;
    double D176 = 177.5;
    QString S177 = QStringLiteral("value 177");
    bool B178 = true;
    qint64 L179 = 180000000000LL;
    int I180 = 181;
    double D181 = 182.5;
    QString S182 = QStringLiteral("value 182");
    bool B183 = true;
    qint64 L184 = 185000000000LL;
    int I185 = 186;
    double D186 = 187.5;
    QString S187 = QStringLiteral("value 187");
    bool B188 = true;
    qint64 L189 = 190000000000LL;
    int I190 = 191;
    double D191 = 192.5;
    QString S192 = QStringLiteral("value 192");
    bool B193 = true;
    qint64 L194 = 195000000000LL;
    int I195 = 196;
    double D196 = 197.5;
    QString S197 = QStringLiteral("value 197");
    bool B198 = true;
    // The last of the 200: 199 modulo 5 is 4, so a qint64, and (199 + 1) * 1,000,000,000 gives the
    // largest value in the object.
    qint64 L199 = 200000000000LL;
};

// The item of TSmallList: four properties, one each of QString, int, double and bool. Unlike
// TWide's fields they start empty or zero, so whoever fills a list has to set the values that its
// items are to carry.
class TSmall : public TYRPersistent {
    Q_GADGET
    QV_OBJECT(TSmall)
    Q_PROPERTY(QString Name MEMBER Name)
    Q_PROPERTY(int Rank MEMBER Rank)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(bool Flag MEMBER Flag)
public:
    // Starts as a null QString, for which isEmpty() is true as well; its own constructor sees to
    // that, so it needs no initializer.
    QString Name;
    // The initializers here and on the next two fields matter: without them a plain local TSmall
    // would hold indeterminate numbers and an indeterminate flag.
    int Rank = 0;
    double Ratio = 0;
    bool Flag = false;
};

// A list that owns its TSmall items and shows them through the list interface as TObject pointers.
// It can be filled in two ways: item by item with _Add, which puts a new item in the list at once,
// or in bulk, with items made by _NewItem outside the list and handed over together by _Adopt.
class TSmallList : public TYRPersistent, public IListSerialization {
    // moc takes the first base as the parent of the meta-object, so TYRPersistent has to stay
    // ahead of the interface in the base list.
    Q_GADGET
    QV_OBJECT(TSmallList)
public:
    // No references are counted: both calls return a constant and touch no state, so holding the
    // interface does not keep the list alive. Whoever owns the object decides when it goes, and an
    // interface pointer must not outlive it.
    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    // Appends a default item and returns it for the caller to fill in. The list keeps ownership,
    // so the caller must not delete it.
    TObject* _Add() override {
        fItems.push_back(std::make_unique<TSmall>());
        // The pointer stays good while the list grows: a reallocation of the vector moves the
        // unique_ptrs, not the objects they point to. It ends with _Clear, _Adopt or the list
        // itself.
        return fItems.back().get();
    }
    // The index must lie in 0 to _Count() - 1, as operator[] checks no range. The returned item is
    // borrowed, as with _Add.
    TObject* _Items(int32_t index) override { return fItems[size_t(index)].get(); }
    int32_t _Count() override { return int32_t(fItems.size()); }
    // Destroys every item, so pointers got from _Add or _Items end here. The vector keeps its
    // capacity, and a refill to the same size needs no new pointer array.
    void _Clear() override { fItems.clear(); }
    // The new item is not in the list and _Count() does not change. The caller owns it until it
    // passes it to _Adopt, and must delete it if it never does.
    TObject* _NewItem() override { return new TSmall(); }
    // A constant yes, backed by the _Adopt below; the two have to change together.
    bool _CanAdopt() override { return true; }
    // Replaces the contents and does not append: a list of 3 items that adopts 2 ends with 2, and
    // a count of 0 leaves it empty. Each pointer must be a TSmall made with new, as _NewItem
    // gives, because the cast is unchecked. Each may occur only once and must not already be in
    // this list, since it gets a single owner here. The array of pointers itself stays the
    // caller's.
    void _Adopt(TObject* const* items, int32_t count) override {
        std::vector<std::unique_ptr<TSmall>> adopted;
        // Reserving first means that the loop never reallocates. If memory runs out it does so
        // here, before any item has changed hands, and both the caller's items and the old list
        // are as they were.
        adopted.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) adopted.emplace_back(static_cast<TSmall*>(items[i]));
        // The old items are destroyed at this assignment, once all the new ones have their owners.
        // The new pointer array is taken over whole, with no item copied.
        fItems = std::move(adopted);
    }
    // The class declares no Q_PROPERTY of its own, so the items are all the state it adds to its
    // bases.
    bool _IsSimpleList() override { return true; }

private:
    // Sole owner of the items, in the order they were added or adopted. Because unique_ptr cannot
    // be copied, code that copies a TSmallList does not compile.
    std::vector<std::unique_ptr<TSmall>> fItems;
};
