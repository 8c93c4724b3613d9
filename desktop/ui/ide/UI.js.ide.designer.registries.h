// The page designer's registries of code it keeps but does not parse: the handler code of each
// view's events and the code of a few custom properties (a combo box's "texts", any view's "source"),
// keyed "this." + view + "." + name (exact, case-sensitive). Each registry owns its entries: an entry
// removed, replaced under its key or dropped by clearing is freed. GUI thread only.
#pragma once

#include "Common/Common.Containers.h"

#include <QString>

// One event handler of a view as code.
class TControlEvent {
public:
    QString view;
    QString event;
    QString code;

    // The handler's method name: the trimmed code without its leading "this."; the empty text for
    // inline code (an arrow function or a function expression).
    QString func() const;
};

// The value code of one custom property of a view.
class TControlProperty {
public:
    QString view;
    QString prop;
    QString code;
};

// What both registries share; TEntry names its second key part through TName.
template <class TEntry, QString TEntry::*TName> class TControlCodeRegistry : public TObjectDictionary<QString, TEntry> {
public:
    TControlCodeRegistry() : TObjectDictionary<QString, TEntry>(true) {}

    static QString Key(const QString& AView, const QString& AName) {
        return QStringLiteral("this.") + AView + u'.' + AName;
    }
    // Stored under its key; an entry the key held before is freed.
    TEntry* AddEntry(const QString& AView, const QString& AName, const QString& ACode) {
        auto* entry = new TEntry();
        entry->view = AView;
        entry->*TName = AName;
        entry->code = ACode;
        this->AddOrSetValue(Key(AView, AName), entry);
        return entry;
    }
    TEntry* Find(const QString& AView, const QString& AName) const {
        TEntry* entry = nullptr;
        return this->TryGetValue(Key(AView, AName), entry) ? entry : nullptr;
    }
    void RemoveEntry(const QString& AView, const QString& AName) { this->Remove(Key(AView, AName)); }
    // The entries of the old view move to the new one; an entry the new key held before is freed.
    // Views whose names only begin or end like the old one keep theirs.
    void Rename(const QString& AOldView, const QString& ANewView) {
        const QString prefix = QStringLiteral("this.") + AOldView + u'.';
        std::vector<QString> keys;
        for (const auto& [key, entry] : *this)
            if (key.startsWith(prefix)) keys.push_back(key);
        for (const QString& key : keys) {
            TEntry* entry = this->ExtractPair(key).second;
            entry->view = ANewView;
            this->AddOrSetValue(Key(ANewView, entry->*TName), entry);
        }
    }
};

class TControlsEvents : public TControlCodeRegistry<TControlEvent, &TControlEvent::event> {
public:
    TControlEvent* Add(const QString& AView, const QString& AEvent, const QString& ACode) {
        return AddEntry(AView, AEvent, ACode);
    }
    TControlEvent* Event(const QString& AView, const QString& AEvent) const { return Find(AView, AEvent); }
    void Remove(const QString& AView, const QString& AEvent) { RemoveEntry(AView, AEvent); }
};

class TControlProperties : public TControlCodeRegistry<TControlProperty, &TControlProperty::prop> {
public:
    TControlProperty* Add(const QString& AView, const QString& AProp, const QString& ACode) {
        return AddEntry(AView, AProp, ACode);
    }
    TControlProperty* Prop(const QString& AView, const QString& AProp) const { return Find(AView, AProp); }
    void Remove(const QString& AView, const QString& AProp) { RemoveEntry(AView, AProp); }
};
