// What own-painted controls and image combo boxes take their icons from: an index by name and the
// picture at an index.
#include "desktop/ui/framework/UI.IconSource.h"

#include "desktop/ui/framework/UI.IconsImageList.h"

int TIconsImageListSource::GetIndexByName(const QString& AName) {
    return fList ? fList->GetIndexByName(AName) : -1;
}

QPixmap TIconsImageListSource::Pixmap(int AIndex) const {
    return fList ? fList->Pixmap(AIndex) : QPixmap();
}
