// What own-painted controls and image combo boxes take their icons from: an index by name and the
// picture at an index. The server's icon lists are one such source; tests give their own.
#pragma once

#include <QPixmap>
#include <QString>

class TIconsImageList;

class IIconSource {
public:
    virtual ~IIconSource() = default;
    // -1 for a name the source does not know.
    virtual int GetIndexByName(const QString& AName) = 0;
    virtual QPixmap Pixmap(int AIndex) const = 0;
};

// The icons of the server's icon store as a source.
class TIconsImageListSource : public IIconSource {
public:
    explicit TIconsImageListSource(TIconsImageList* AList) : fList(AList) {}
    int GetIndexByName(const QString& AName) override;
    QPixmap Pixmap(int AIndex) const override;

private:
    TIconsImageList* fList;
};
