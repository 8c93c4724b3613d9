// The image lists of the icons users keep on the server (records of SYS$ICON): controls ask for an
// image by the icon's name. All lists of one client share one image collection, one item per icon
// record decoded once; a list follows the saves of the icon records, and gives the icon of a file
// type for a name "file.<ext>" on demand. GUI thread only.
#pragma once

#include "Client/model/Client.Data.EventDispatcher.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QVector>

class TIcon;
class TIcons;
class TYRClient;

// The images of one client: an item per icon, named after it, and the file-type icons asked for.
class TImageCollection : public QObject {
    Q_OBJECT
public:
    struct TItem {
        QString Name;
        // Null when the item's bytes did not decode.
        QImage Image;
    };

    int Count() const { return int(fItems.size()); }
    const TItem& Item(int AIndex) const { return fItems[AIndex]; }
    int Add(const QString& AName, const QImage& AImage);
    void Set(int AIndex, const QString& AName, const QImage& AImage);
    // Every list of the collection redraws that item.
    void NotifyChanged(int AIndex) { emit Changed(AIndex); }

signals:
    void Changed(int AIndex);

private:
    QVector<TItem> fItems;
};

class TIconsImageList : public QObject,
                        public virtual IOnRecordsDestroy,
                        public virtual IOnRecordAfterDelete,
                        public virtual IOnRecordAfterSave,
                        public virtual IOnRecordBeforeSave {
    Q_OBJECT
public:
    explicit TIconsImageList(QObject* AOwner = nullptr, QSize ASize = QSize(16, 16));
    ~TIconsImageList() override;

    // Binds the list to the client's icons, building the client's collection on first use; none
    // only unbinds (entries and collection stay).
    void InitForClient(TYRClient* AClient);
    // Frees the client's collection; nothing for a client without one.
    static void UninitForClient(TYRClient* AClient);

    // The entry of that name; for a name "file.<ext>" (any case) missed, a new entry with the
    // icon of the extension's MIME type (the style's file icon when the theme has none); else -1.
    int GetIndexByName(const QString& AName);
    // The owner's pixels per inch when the owner is a widget, else 96.
    int GetSourceDPI() const;

    TYRClient* yrClient() const { return fClient; }
    TImageCollection* Collection() const { return fCollection; }
    QSize Size() const { return fSize; }
    int Count() const { return int(fEntries.size()); }
    QString Name(int AIndex) const { return fEntries[AIndex].Name; }
    int CollectionIndex(int AIndex) const { return fEntries[AIndex].CollectionIndex; }
    // The entry's image at the list's size; null when it has none.
    QPixmap Pixmap(int AIndex) const;

    // How many icon pictures the process has decoded.
    static int Decodes();

    int32_t _AddRef() noexcept override { return -1; }
    int32_t _Release() noexcept override { return -1; }
    void OnRecordsDestroy(TRecords* ARecords) override;
    void OnRecordAfterDelete(TRecord*) override {}
    void OnRecordAfterSave(TRecord* ARecord) override;
    void OnRecordBeforeSave(TRecord*) override {}

signals:
    // The entries that show the collection item changed.
    void Changed(int AIndex);

private:
    struct TEntry {
        QString Name;
        int CollectionIndex;
    };
    void Update(TIcon* AIcon);
    void AttachCollection(TImageCollection* ACollection);
    void Unsubscribe();

    TYRClient* fClient = nullptr;
    TIcons* fIcons = nullptr;
    QPointer<TImageCollection> fCollection;
    QSize fSize;
    QVector<TEntry> fEntries;
};
