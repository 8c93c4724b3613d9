// The translatable captions of the system fields and the two messages of protected archives.
#include "Common/Common.Resources.h"

#include <utility>

namespace {

// Pairs each global caption with its English text, and lets Init run through the pairs to fill the
// captions with whatever the given function returns for that text.
struct TCaption {
    QString* Text;
    const char* English;
};

// The pointers lead to the inline variables themselves, so writing through them changes what every
// reader sees. A caption without a row here stays empty after Init.
const TCaption Captions[] = {
    {&rsId, "Id"},
    {&rsName, "Name"},
    {&rsJavascriptName, "Javascript Name"},
    {&rsLabel, "Label"},
    {&rsDescription, "Description"},
    {&rsVisible, "Visible"},
    {&rsSort, "Sort"},
    {&rsUrl, "Url"},
    {&rsVersion, "Version"},
    {&rsAccessUser, "Access User"},
    {&rsAccessTime, "Access Time"},
    {&rsAccessStatus, "Access Status"},
    {&rsVersionCreatorId, "Version Creator Id"},
    {&rsVersionCreated, "Version Created"},
    {&rsWorkingVersion, "Working Version"},
    {&rsWorkingVersionId, "Working Version Id"},
    {&rsWorkingVersionCreatorId, "Working Version Creator Id"},
    {&rsWorkingVersionCreated, "Working Version Created"},
    {&rsVersionId, "Version Id"},
    {&rsDataClasses, "Data Classes"},
    {&rsType, "Type"},
    {&rsReadOnly, "Read Only"},
    {&rsVersionCreator, "Version Creator"},
    {&rsVersionMajor, "Version Major"},
    {&rsVersionMinor, "Version Minor"},
    {&rsVersionBuild, "Version Build"},
    {&rsComment, "Comment"},
    {&rsInvalidArchivePassword, "Invalid archive password!"},
    {&rsArchiveRequiresPassword, "Archive requires password!"},
};

} // namespace

namespace CommonResources {

// Calling it again overwrites every caption, for example after a change of language. An empty
// function object throws std::bad_function_call at the first caption.
void Init(const TTranslateFunc& translate) {
    for (const TCaption& caption : Captions)
        *caption.Text = translate(QString::fromLatin1(caption.English));
}

} // namespace CommonResources
