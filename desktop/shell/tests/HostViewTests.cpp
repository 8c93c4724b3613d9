// The host view over the host-view libraries of the tests, dlopened from the test program's
// folder: which names load and what a missing export says, the theme, the calls' arguments and
// answers, the events' callback data, sizes, clicks the library ignores, the screenshot and the
// library's release.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/shell/Calvenor.MainWindow.View.Host.h"
#include "desktop/shell/tests/hostviews/HostViewTest.h"

#include "desktop/ui/framework/UI.Style.h"

#include "Common/Common.Utils.h"

#include <QCoreApplication>
#include <QTest>

#include <dlfcn.h>

namespace {

using namespace CalvenorView;

QString Folder() {
    return QCoreApplication::applicationDirPath() + u'/';
}

// The handle of the loaded library of that file, or null when it is not loaded.
void* Loaded(const QString& AFile) {
    void* handle = ::dlopen(QFile::encodeName(Folder() + AFile).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle;
}

// The record of a loaded library.
THostViewTestRecord& RecordOf(const QString& AFile) {
    void* handle = ::dlopen(QFile::encodeName(Folder() + AFile).constData(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << AFile.toStdString();
    auto record = reinterpret_cast<THostViewTestRecordFunction>(::dlsym(handle, "HostViewTestRecord"));
    ::dlclose(handle);
    return *record();
}

QString Failure(const QString& ALibrary) {
    try {
        THostView view(ALibrary, QStringLiteral("TestView"));
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

TEST(HostView, OnlyTheProgramFolderLoadsUnderFourNamesAndAMissingExportReleasesTheLibrary) {
    // A failure names the library by the name the app gave, without the folder in front of it
    // (the script's own folder, which is not searched).
    const QString notFound = QStringLiteral("Library %1.so or %1.x64.so) does not exists!");
    const struct {
        QString Name, Named;
    } missing[] = {{QStringLiteral("hostview.missing"), QStringLiteral("hostview.missing")},
                   {QString(), QString()},
                   {QStringLiteral("."), QStringLiteral(".")},
                   {QStringLiteral(".."), QStringLiteral("..")},
                   {QStringLiteral("/usr/lib/hostview.missing"), QStringLiteral("hostview.missing")},
                   {QStringLiteral("libs/.."), QStringLiteral("..")}};
    for (const auto& m : missing) EXPECT_EQ(Failure(m.Name), notFound.arg(m.Named)) << m.Name.toStdString();

    // As given, with ".so", and the fourth name; a name with a folder (an app's script names its
    // library beside its own file) loads the program folder's library of its file name.
    for (const QString& name : {QStringLiteral("hostview.recorder.so"), QStringLiteral("hostview.recorder"),
                                QStringLiteral("hostview.win64"), QStringLiteral("./hostview.recorder"),
                                QStringLiteral("/elsewhere/Apps/My/hostview.recorder")})
        EXPECT_EQ(Failure(name), QString()) << name.toStdString();
    ASSERT_FALSE(QFile::exists(Folder() + QStringLiteral("hostview.win64.so")));

    for (const QString& name :
         {QStringLiteral("hostview.noevent"), QStringLiteral("/home/u/.cache/Quorvane/Apps/My/hostview.noevent")})
        EXPECT_EQ(Failure(name),
                  QStringLiteral("Library hostview.noevent does not have HostViewEvent(handle, method, ...args) method!"))
            << name.toStdString();
    EXPECT_EQ(Loaded(QStringLiteral("hostview.noevent.so")), nullptr) << "released";
    EXPECT_EQ(Failure(QStringLiteral("hostview.notheme")), QString());
    EXPECT_EQ(Loaded(QStringLiteral("hostview.recorder.so")), nullptr) << "released with its view";
}

TEST(HostView, TheThemeIsToldOnceAtLoad) {
    QWidget parent;
    THostView light(QStringLiteral("hostview.recorder"), QStringLiteral("TestView"), &parent);
    THostViewTestRecord& record = RecordOf(QStringLiteral("hostview.recorder.so"));
    record.Themes.clear();
    TStyleUtils::IsThemeLight = false;
    {
        THostView dark(QStringLiteral("hostview.recorder"), QStringLiteral("TestView"), &parent);
        dark.CreateHandle();
        dark.HostCall(QStringLiteral("x"), {});
    }
    TStyleUtils::IsThemeLight = true;
    EXPECT_EQ(record.Themes, QStringList{QStringLiteral("Dark")});
}

TEST(HostView, CallsPassTheirArgumentsConvertedAndAnswerOrRaiseWhatTheLibrarySays) {
    QWidget parent;
    parent.resize(400, 300);
    auto* host = new THostView(QStringLiteral("hostview.recorder"), QStringLiteral("testview"), &parent);
    THostViewTestRecord& record = RecordOf(QStringLiteral("hostview.recorder.so"));
    record = THostViewTestRecord();
    EXPECT_TRUE(host->HostCall(QStringLiteral("before"), {}).IsEmpty()) << "no view before the window";
    EXPECT_EQ(host->HostHandle(), -1);
    EXPECT_TRUE(record.Methods.isEmpty());

    host->setGeometry(0, 0, 200, 100);
    parent.show();
    host->CreateHandle();
    EXPECT_EQ(record.CreatedName, QStringLiteral("testview")) << "the script class name as given";
    EXPECT_EQ(record.CreateParent, host);
    EXPECT_EQ(record.Size, QSize(200, 100));
    EXPECT_EQ(host->HostWidget(), record.Widget);
    EXPECT_EQ(host->HostHandle(), int64_t(record.Widget->winId()));
    host->resize(320, 240);
    EXPECT_EQ(record.Size, QSize(320, 240)) << "resizes pass the size";
    EXPECT_EQ(record.Widget->geometry(), QRect(1, 1, 318, 238));

    record.Answer = TVariant(int32_t(42));
    EXPECT_EQ(host->HostCall(QStringLiteral("chart.count"), {}).AsInteger(), 42);
    EXPECT_EQ(record.Method, QStringLiteral("chart.count"));
    EXPECT_TRUE(record.ArgumentsNull);
    EXPECT_EQ(record.Count, 0);

    // Texts as OLE strings, arrays element by element with their bounds, script objects as
    // interface values; numbers as they are.
    const TRef<Tv8Object> function(new Tv8Object());
    TVariant texts = TVariant::CreateArray(varVariant, 1, 2);
    texts.PutElement(1, TVariant(QStringLiteral("a")));
    texts.PutElement(2, TVariant(QStringLiteral("b")));
    host->HostCall(QStringLiteral("set"),
                   {TVariant(QStringLiteral("x")), texts,
                    TVariant(static_cast<IUnknown*>(function.get()), varV8Function), TVariant(1.5)});
    ASSERT_EQ(record.Count, 4);
    EXPECT_FALSE(record.ArgumentsNull);
    EXPECT_EQ(record.Arguments[0].VType(), varOleStr);
    EXPECT_EQ(record.Arguments[0].AsString(), QStringLiteral("x"));
    ASSERT_TRUE(record.Arguments[1].IsArray());
    EXPECT_EQ(record.Arguments[1].ArrayLowBound(), 1);
    EXPECT_EQ(record.Arguments[1].ArrayCount(), 2);
    EXPECT_EQ(record.Arguments[1].GetElement(2).VType(), varOleStr);
    EXPECT_EQ(record.Arguments[1].GetElement(2).AsString(), QStringLiteral("b"));
    EXPECT_EQ(record.Arguments[2].VType(), varUnknown);
    EXPECT_EQ(record.Arguments[2].RawInterface(), static_cast<IUnknown*>(function.get()));
    EXPECT_EQ(record.Arguments[3].VType(), varDouble);

    record.Refusal = QStringLiteral("Unknown method: chart.set");
    try {
        host->HostCall(QStringLiteral("set"), {});
        ADD_FAILURE() << "no refusal";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unknown method: chart.set"));
    }
    record.Refusal.clear();

    // A screenshot: the library's answer, else the widget's pixels.
    record.Answer = TVariant::FromAnsi("picture");
    EXPECT_EQ(host->Screenshot().AsAnsiString(), QByteArray("picture"));
    EXPECT_EQ(record.Method, QStringLiteral("screenshot"));
    EXPECT_EQ(record.Count, 0);
    record.Answer = TVariant::Null();
    const QByteArray grab = TVarUtils::VariantArrayToBytes(host->Screenshot());
    EXPECT_TRUE(grab.startsWith("BM"));
    QImage image;
    ASSERT_TRUE(image.loadFromData(grab, "BMP"));
    EXPECT_EQ(image.size(), QSize(318, 238)) << "the library's widget";

    // Destroyed once with the panel, the widget with it, the library released.
    const QPointer<QWidget> widget(record.Widget);
    delete host;
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(Loaded(QStringLiteral("hostview.recorder.so")), nullptr);
}

TEST(HostView, ALibraryWithoutTheViewIsAnsweredAsNoView) {
    QWidget parent;
    THostView host(QStringLiteral("hostview.unknown"), QStringLiteral("TestView"), &parent);
    host.CreateHandle();
    THostViewTestRecord& record = RecordOf(QStringLiteral("hostview.unknown.so"));
    EXPECT_EQ(record.CreatedName, QStringLiteral("TestView"));
    EXPECT_EQ(host.Implementation(), HostViewNone);
    EXPECT_TRUE(host.HostCall(QStringLiteral("anything"), {TVariant(1)}).IsEmpty());
    EXPECT_EQ(host.HostHandle(), -1);
    host.HostEvent(QStringLiteral("click"));
    EXPECT_TRUE(record.Methods.isEmpty() && record.Events.isEmpty());
    const QByteArray grab = TVarUtils::VariantArrayToBytes(host.Screenshot());
    EXPECT_TRUE(grab.startsWith("BM")) << "the panel's own pixels";
}

TEST(HostView, EventsComeBackOnlyWithTheHostsDataAndIgnoredClicksReachThePanel) {
    QWidget parent;
    parent.resize(300, 200);
    auto* host = new THostView(QStringLiteral("hostview.recorder"), QStringLiteral("TestView"), &parent);
    host->setGeometry(0, 0, 300, 200);
    host->CreateHandle();
    THostViewTestRecord& record = RecordOf(QStringLiteral("hostview.recorder.so"));
    host->HostEvent(QStringLiteral("select"));
    EXPECT_EQ(record.Events, QStringList{QStringLiteral("select")});
    EXPECT_EQ(record.Data, static_cast<void*>(host));

    // Without a script view the host's data fires nothing and answers unassigned; other data is
    // refused with its text, which reaches the caller.
    EXPECT_TRUE(
        host->HostCall(QStringLiteral("raise"), {TVariant(QStringLiteral("select")), TVariant(3)}).IsEmpty());
    try {
        host->HostCall(QStringLiteral("raiseForeign"), {TVariant(QStringLiteral("select"))});
        ADD_FAILURE() << "foreign data taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("When fireing event callback from your library, please pass "
                                 "`event_callback_data` parameter value you received in HostViewEvent() "
                                 "method."));
    }

    // Left clicks the widget ignores go on to the panel; those it takes stay with it.
    struct TClicks : QObject {
        int Count = 0;
        bool eventFilter(QObject*, QEvent* AEvent) override {
            if (AEvent->type() == QEvent::MouseButtonRelease) ++Count;
            return false;
        }
    } clicks;
    host->installEventFilter(&clicks);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QTest::mouseClick(record.Widget, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks.Count, 1);
    record.TakeClicks = true;
    QTest::mouseClick(record.Widget, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks.Count, 1);
    EXPECT_EQ(record.Clicks, 1);
    record.TakeClicks = false;

    // A gone host view's data is foreign too.
    void* data = record.Data;
    delete host;
    TVariant result;
    QString error;
    EXPECT_FALSE(THostView::EventCallback(result, 0, QStringLiteral("select"), data, nullptr, 0, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("When fireing event callback")));
}

} // namespace
