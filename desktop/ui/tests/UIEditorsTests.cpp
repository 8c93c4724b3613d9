// The editors by field type: the editor and value type of every data type (one table), the check
// box's value rules, date-times between UTC and the local time of a time zone set per case, the
// refused value, the static lookups and the pick-list items.
#include "desktop/ui/tests/UITestSupport.h"

#include "desktop/ui/framework/UI.Editors.h"
#include "desktop/ui/framework/UI.Types.h"

#include "Client/model/Client.Attributes.h"

#include "Common/Common.Utils.h"

#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>

#include <ctime>
#include <optional>

namespace {

using namespace UITests;
using enum TEditorKind;

// Takes each row through the whole chain: value type, editor definition, then the widget built
// from it. A row without a Kind expects no definition at all, and the loop leaves it before the
// widget checks, so its null Widget is not read.
TEST(Editors, ByDataType) {
    struct TRow {
        TDataClassField::DataType Type;
        std::optional<TEditorKind> Kind;
        TEditValueType ValueType;
        const char* Widget;
    };
    using V = TEditValueType;
    const TRow rows[] = {
        {dtSpec, std::nullopt, V::Variant, nullptr},
        {dtBoolean, CheckBox, V::Boolean, "TcxCheckBoxEx"},
        {dtInteger, SpinEdit, V::Integer, "TSpinEditEx"},
        {dtLargeint, SpinEdit, V::LargeInt, "TSpinEditEx"},
        {dtNumeric, SpinEdit, V::Currency, "TSpinEditEx"},
        {dtCurrency, CurrencyEdit, V::Currency, "TCurrencyEdit"},
        {dtFloat, SpinEdit, V::Single, "TSpinEditEx"},
        {dtDouble, SpinEdit, V::Double, "TSpinEditEx"},
        {dtFMTBcd, std::nullopt, V::Variant, nullptr},
        {dtDate, DateEdit, V::DateTime, "TDateEditEx"},
        {dtTime, TimeEdit, V::DateTime, "TDateEditEx"},
        {dtDateTime, DateEdit, V::DateTime, "TDateEditEx"},
        {dtFixString, MaskEdit, V::Text, "TTextEditEx"},
        {dtVarString, MaskEdit, V::Text, "TTextEditEx"},
        {dtPassword, TextEdit, V::Text, "TTextEditEx"},
        {dtHyperLink, HyperLinkEdit, V::Text, "TTextEditEx"},
        {dtMemo, Memo, V::Text, "QPlainTextEdit"},
        {dtRichText, RichEdit, V::Text, "QTextEdit"},
        {dtBlob, PopupEdit, V::Variant, "TPopupEditEx"},
        {dtImage, Image, V::Variant, "TImageEditEx"},
        {dtObject, std::nullopt, V::Variant, nullptr},
    };
    // The data types serve as a dense range ending at dtObject, so 21 rows match dtObject being
    // 20. A type inserted before dtObject fails here until it gets a row of its own.
    ASSERT_EQ(std::size(rows), size_t(dtObject) + 1);
    QWidget parent;
    for (const TRow& row : rows) {
        const QString name = DataTypeToStr(row.Type);
        EXPECT_EQ(FieldDataTypeToValueTypeClass(row.Type, false), row.ValueType) << name.toStdString();
        const std::unique_ptr<TEditProperties> properties =
            CreateEditorControl(row.Type, 5, Qt::AlignRight, QString(), {});
        // Both sides must agree on whether there is an editor. This is an ASSERT because the lines
        // below dereference both the definition and the Kind.
        ASSERT_EQ(properties != nullptr, row.Kind.has_value()) << name.toStdString();
        if (!properties) continue;
        EXPECT_EQ(properties->Kind, *row.Kind) << name.toStdString();
        QWidget* editor = CreateValueEditor(&parent, *properties);
        ASSERT_NE(editor, nullptr) << name.toStdString();
        // inherits compares class names along the meta-object chain, so a subclass of the named
        // widget passes as well. The names are strings, which a rename in the code does not
        // update.
        EXPECT_TRUE(editor->inherits(row.Widget))
            << name.toStdString() << " is " << editor->metaObject()->className();
        // The editor comes back explicitly hidden; showing it is left to the caller, as the
        // refused-value test does with show().
        EXPECT_TRUE(editor->isHidden());
        // The definition's alignment is just the starting value; the widget's own replaces it for
        // line edits and spin boxes, and other widgets are left out of the check below.
        Qt::Alignment alignment = properties->HorzAlignment;
        if (auto* line = qobject_cast<QLineEdit*>(editor)) alignment = line->alignment();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(editor)) alignment = spin->alignment();
        // This range relies on the order of the enumeration: dtInteger up to dtDateTime covers the
        // numbers and dates, which keep the right alignment asked for above. The strings that
        // follow are expected on the left although AlignRight was passed. dtFMTBcd lies inside the
        // range but was skipped for want of an editor.
        const bool keeps = row.Type >= dtInteger && row.Type <= dtDateTime;
        if (qobject_cast<QLineEdit*>(editor) || qobject_cast<QAbstractSpinBox*>(editor)) {
            EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, keeps ? Qt::AlignRight : Qt::AlignLeft)
                << name.toStdString() << ": editing keeps the alignment or switches to the left";
        }
        EXPECT_EQ(editor->parentWidget(), &parent);
    }
    // With the second argument true, a boolean is treated as text, the counterpart of the Boolean
    // result in the table.
    EXPECT_EQ(FieldDataTypeToValueTypeClass(dtBoolean, true), V::Text);
}

TEST(Editors, StringsAreCappedAtTheSizeAndPasswordsEchoStars) {
    QWidget parent;
    QWidget* text =
        CreateValueEditor(&parent, *CreateEditorControl(dtVarString, 5, Qt::AlignLeft, QString(), {}));
    // Real key events are sent because a line edit applies its validator to typed input but not to
    // setText. With a size of 5, the last two of the seven letters are dropped.
    QTest::keyClicks(text, QStringLiteral("abcdefg"));
    EXPECT_EQ(static_cast<QLineEdit*>(text)->text(), QStringLiteral("abcde"));

    QWidget* masked = CreateValueEditor(
        &parent, *CreateEditorControl(dtVarString, 0, Qt::AlignLeft, QStringLiteral("\\d+"), {}));
    // A size of 0 sets no cap here, and the mask \d+ refuses the "a" key by itself, so typing goes
    // on with the 3 and ends at "123".
    QTest::keyClicks(masked, QStringLiteral("12a3"));
    EXPECT_EQ(static_cast<QLineEdit*>(masked)->text(), QStringLiteral("123")) << "the format is the mask";

    QWidget* password =
        CreateValueEditor(&parent, *CreateEditorControl(dtPassword, 0, Qt::AlignLeft, QString(), {}));
    // The definition passed to CreateValueEditor was a temporary and is already gone, so the
    // properties are taken from the editor, which keeps its own.
    SetEditorControlValue(password, *EditorProperties(password), QStringLiteral("secret"), dtPassword);
    // displayText is what the user sees, one star for each of the six letters; text() would give
    // the password itself.
    EXPECT_EQ(static_cast<QLineEdit*>(password)->displayText(), QStringLiteral("******"));
}

TEST(Editors, CurrencyDecimalPlacesFollowTheFormatsEnding) {
    struct TRow {
        const char* Format;
        int Places;
        const char* Shown;
    };
    // The count is that of the zeros after the point when they end the format: "#,##0.0" gives 1
    // and ".0000" gives 4. In "0.0 €" the zeros are not at the end, so it falls back to 2 places
    // like the empty format.
    const TRow rows[] = {
        {"", 2, "1,234.50"},        {"#,##0.0", 1, "1,234.5"}, {".00", 2, "1,234.50"},
        {".0000", 4, "1,234.5000"}, {"0.0 €", 2, "1,234.50"},
    };
    const QLocale before = TVariant::ConversionLocale();
    // The conversion locale is shared by the whole process, and the expected texts need the C
    // locale's comma and point. The previous one is put back at the end, so a check that returns
    // early from the loop would leave the C locale to later tests.
    TVariant::SetConversionLocale(QLocale::c());
    QWidget parent;
    for (const TRow& row : rows) {
        const std::unique_ptr<TEditProperties> properties =
            CreateEditorControl(dtCurrency, 0, Qt::AlignRight, QString::fromUtf8(row.Format), {});
        EXPECT_EQ(properties->DecimalPlaces, row.Places) << row.Format;
        QWidget* editor = CreateValueEditor(&parent, *properties);
        SetEditorControlValue(editor, *properties, TVariant(1234.5), dtCurrency);
        EXPECT_EQ(static_cast<QLineEdit*>(editor)->text(), QString::fromUtf8(row.Shown)) << row.Format;
        TVariant value;
        QString display;
        GetEditorControlValue(editor, *properties, value, display, dtCurrency);
        EXPECT_EQ(value.VType(), varCurrency);
        // A currency is held as a whole number of ten-thousandths, so 1234.5 is 12345000. The
        // number of places shown changes the text but not this value.
        EXPECT_EQ(value.RawCurrency().Value, 12345000);
    }
    TVariant::SetConversionLocale(before);
}

TEST(Editors, TheCheckBoxWritesBackInTheKindItWasFed) {
    // Fed is the value loaded, Then the state set afterwards as a user would, with nullopt for a
    // box left alone, and Written what must be read back, including its type.
    struct TRow {
        TVariant Fed;
        std::optional<Qt::CheckState> Then;
        TVariant Written;
        bool Checked;
    };
    // A box fed a string answers "T" or "F", one fed a boolean answers a boolean. The untouched
    // rows show that reading normalizes: "t" comes back as "T", and Null counts as unchecked and
    // comes back as the string "F". The partly checked state is written as an empty value.
    const TRow rows[] = {
        {QStringLiteral("T"), Qt::Unchecked, QStringLiteral("F"), false},
        {true, Qt::Unchecked, false, false},
        {false, Qt::Checked, true, true},
        {true, Qt::PartiallyChecked, TVariant(), false},
        {QStringLiteral("t"), std::nullopt, QStringLiteral("T"), true},
        {TVariant::Null(), std::nullopt, QStringLiteral("F"), false},
    };
    QWidget parent;
    const std::unique_ptr<TEditProperties> properties =
        CreateEditorControl(dtBoolean, 0, Qt::AlignLeft, QString(), {});
    // The flag starts out false in the definition; it is feeding a value that decides between
    // string and boolean.
    EXPECT_FALSE(properties->PreferString);
    for (const TRow& row : rows) {
        auto* box = static_cast<TcxCheckBoxEx*>(CreateValueEditor(&parent, *properties));
        SetEditorControlValue(box, *properties, row.Fed, dtBoolean);
        if (row.Then) {
            box->setTristate(true);
            box->setCheckState(*row.Then);
        }
        EXPECT_EQ(box->checkState() == Qt::Checked, row.Checked) << V2Str(row.Fed).toStdString();
        TVariant written;
        QString display;
        GetEditorControlValue(box, *properties, written, display, dtBoolean);
        // The type is compared apart from the value, so a string in place of a boolean fails
        // whatever IsSame makes of the two.
        EXPECT_EQ(written.VType(), row.Written.VType()) << V2Str(row.Fed).toStdString();
        EXPECT_TRUE(TVarUtils::IsSame(written, row.Written)) << V2Str(written).toStdString();
        // A second editor is built from the first one's properties and must carry the same flag,
        // otherwise a copied editor could write the other kind.
        EXPECT_TRUE(EditorProperties(CreateValueEditor(&parent, box->Properties()))->PreferString ==
                    box->Properties().PreferString)
            << "copying the definition copies the flag";
    }
    auto* box = static_cast<TcxCheckBoxEx*>(CreateValueEditor(&parent, *properties));
    // Toggling starts from a fresh box and must go from unchecked to checked and back, without
    // passing through the partly checked state that the rows above set by hand.
    ToggleCheckBox(box);
    EXPECT_EQ(box->checkState(), Qt::Checked) << "no grayed state";
    ToggleCheckBox(box);
    EXPECT_EQ(box->checkState(), Qt::Unchecked);
}

// A text edit turns its content into a complete HTML document when asked for it, so reading an
// unchanged field that way would alter the record. The test demands the fed text back until the
// document is edited.
TEST(Editors, AnUntouchedRichEditGivesBackTheTextItWasFed) {
    QWidget parent;
    const std::unique_ptr<TEditProperties> properties = CreateEditorControl(dtRichText, 0, Qt::AlignLeft, QString(), {});
    ASSERT_FALSE(properties->PlainText);
    auto* editor = qobject_cast<QTextEdit*>(CreateValueEditor(&parent, *properties));
    ASSERT_NE(editor, nullptr);
    // The inputs are plain text with characters that mean something in HTML, a fragment of markup,
    // and nothing. They go through one editor in turn, so each feed must replace what was
    // remembered from the one before. None has outer blanks, so trimmed() leaves them as they are.
    for (const QString& fed : {QStringLiteral("a < b & c"), QStringLiteral("<p>Stored <b>rich</b> text</p>"), QString()}) {
        SetEditorControlValue(editor, *properties, fed, dtRichText);
        TVariant written;
        QString display;
        GetEditorControlValue(editor, *properties, written, display, dtRichText);
        EXPECT_EQ(V2Str(written), fed.trimmed()) << fed.toStdString();
    }
    // Typed into, it writes what it holds.
    SetEditorControlValue(editor, *properties, QStringLiteral("plain"), dtRichText);
    // Inserting through a cursor changes the document as typing does, which ends the give-back of
    // the fed text.
    QTextCursor cursor(editor->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" more"));
    TVariant written;
    QString display;
    GetEditorControlValue(editor, *properties, written, display, dtRichText);
    EXPECT_TRUE(V2Str(written).contains(QStringLiteral("plain more"))) << V2Str(written).toStdString();
    // The "<html" shows that an edited field is written as the complete document and no longer as
    // the short text that was fed.
    EXPECT_TRUE(V2Str(written).contains(QStringLiteral("<html"))) << V2Str(written).toStdString();
}

TEST(Editors, DateTimesAreUniversalInRecordsAndLocalInTheEditor) {
    struct TRow {
        const char* Zone;
        TDateTime Universal;
        const char* Shown;
    };
    // The same 10:00 universal time is shown as 12:00 in Berlin's summer (two hours ahead), 11:00
    // in its winter (one hour ahead) and 06:00 in New York's summer (four hours behind). Two
    // Berlin rows are needed because a fixed offset would pass with either one alone.
    const TRow rows[] = {
        {"Europe/Berlin", EncodeDateTime(2024, 7, 1, 10, 0), "2024-07-01 12:00"},
        {"Europe/Berlin", EncodeDateTime(2024, 1, 15, 10, 0), "2024-01-15 11:00"},
        {"America/New_York", EncodeDateTime(2024, 7, 1, 10, 0), "2024-07-01 06:00"},
        {"UTC", EncodeDateTime(2024, 7, 1, 10, 0), "2024-07-01 10:00"},
    };
    QWidget parent;
    const std::unique_ptr<TEditProperties> properties =
        CreateEditorControl(dtDateTime, 0, Qt::AlignLeft, QString(), {});
    for (const TRow& row : rows) {
        // The zone object lives for the whole row, so the conversion into the editor and the one
        // back out of it use the same zone.
        const UITests::TTimeZone zone(row.Zone);
        QWidget* editor = CreateValueEditor(&parent, *properties);
        SetEditorControlValue(editor, *properties, TVariant::FromDate(row.Universal), dtDateTime);
        EXPECT_EQ(static_cast<QLineEdit*>(editor)->text(), QString::fromUtf8(row.Shown)) << row.Zone;
        TVariant value;
        QString display;
        GetEditorControlValue(editor, *properties, value, display, dtDateTime);
        ASSERT_EQ(value.VType(), varDate) << row.Zone;
        // Dates are floating-point days, and going to local time and back can disturb the last
        // bits, so the two are compared as whole milliseconds.
        EXPECT_EQ(DateTimeToUnixMilliseconds(value.RawDouble()), DateTimeToUnixMilliseconds(row.Universal))
            << row.Zone;
    }

    const UITests::TTimeZone berlin("Europe/Berlin");
    QWidget* editor = CreateValueEditor(&parent, *properties);
    SetEditorControlValue(editor, *properties, TVariant(), dtDateTime);
    EXPECT_EQ(static_cast<QLineEdit*>(editor)->text(), QString()) << "no value shows empty";
    SetEditorControlValue(editor, *properties, TVariant::FromDate(NoDate), dtDateTime);
    EXPECT_EQ(static_cast<QLineEdit*>(editor)->text(), QString());
    // A real date is shown first, so the empty text after the bad value proves that the editor was
    // cleared and not merely left empty by the cases above.
    SetEditorControlValue(editor, *properties, TVariant::FromDate(EncodeDateTime(2024, 7, 1, 10, 0)),
                          dtDateTime);
    SetEditorControlValue(editor, *properties, QStringLiteral("no date at all"), dtDateTime);
    EXPECT_EQ(static_cast<QLineEdit*>(editor)->text(), QString())
        << "a value that does not convert is no date";
    TVariant value;
    QString display;
    GetEditorControlValue(editor, *properties, value, display, dtDateTime);
    EXPECT_EQ(value.VType(), varDate);
    // The result is still of the date type and carries NoDate, so a caller has to compare with
    // that constant; testing for an empty variant would miss it.
    EXPECT_EQ(value.RawDouble(), NoDate) << "an empty editor reads the no-date value";
}

TEST(Editors, ALocalTimeThatOccursTwiceIsTheEarlierInstantOneInTheGapTheFirstAfterIt) {
    const UITests::TTimeZone berlin("Europe/Berlin");
    struct TRow {
        TDateTime Local;
        TDateTime Universal;
    };
    // On 27 October 02:30 occurs at 00:30 and again at 01:30 universal time, and the earlier is
    // taken. On 31 March the clock jumps from 02:00 to 03:00, so 02:30 does not exist and becomes
    // 01:00 universal, the same instant as the 03:00 of the next row. The last row is the first
    // unambiguous time after the autumn change, one hour ahead of universal time again.
    const TRow rows[] = {
        {EncodeDateTime(2024, 10, 27, 2, 30), EncodeDateTime(2024, 10, 27, 0, 30)},
        {EncodeDateTime(2024, 3, 31, 2, 30), EncodeDateTime(2024, 3, 31, 1, 0)},
        {EncodeDateTime(2024, 3, 31, 3, 0), EncodeDateTime(2024, 3, 31, 1, 0)},
        {EncodeDateTime(2024, 10, 27, 3, 0), EncodeDateTime(2024, 10, 27, 2, 0)},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(DateToISO8601(LocalTimeToUniversal(row.Local)), DateToISO8601(row.Universal))
            << DateToISO8601(row.Local).toStdString();
}

TEST(Editors, ARefusedValueRaisesInvalidValueWithTheEditorFocusedAndModified) {
    QWidget window;
    window.resize(200, 60);
    const std::unique_ptr<TEditProperties> properties =
        CreateEditorControl(dtDateTime, 0, Qt::AlignLeft, QString(), {});
    QWidget* editor = CreateValueEditor(&window, *properties);
    editor->show();
    auto* other = new QLineEdit(&window);
    other->move(0, 30);
    window.show();
    window.activateWindow();
    // Keyboard focus is given only inside an active window, so the hasFocus check further down
    // would mean nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The focus is put elsewhere first, so finding it on the editor afterwards shows that the
    // validation moved it there.
    other->setFocus();
    // setText clears a line edit's modified flag, so the flag checked at the end must have been
    // set by the refusal.
    static_cast<QLineEdit*>(editor)->setText(QStringLiteral("the 31st of February"));
    TVariant value;
    QString display;
    // Reading does not raise for text that is no date; the value it returns is refused by the
    // validation below, which gets the expected type.
    GetEditorControlValue(editor, *properties, value, display, dtDateTime);
    const TEditValueType type = FieldDataTypeToValueTypeClass(dtDateTime, false);
    try {
        ValidateGetEditorControlValue(editor, value, &type);
        ADD_FAILURE() << "the text was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Invalid Value"));
    }
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(static_cast<QLineEdit*>(editor)->isModified());

    TVariant good = TVariant::FromDate(EncodeDateTime(2024, 1, 1));
    EXPECT_NO_THROW(ValidateGetEditorControlValue(editor, good, &type));
    // Here the value refused above is passed again: with a null type even that one goes through.
    EXPECT_NO_THROW(ValidateGetEditorControlValue(editor, value, nullptr)) << "no value type checks nothing";
}

// An icon source with two known names. Any other name, the empty one included, gives -1 for no
// icon. The pixmaps are filled with one colour, so a single pixel tells which icon was drawn.
class TTwoIcons : public IIconSource {
public:
    int GetIndexByName(const QString& AName) override {
        return AName == QLatin1String("red") ? 0 : AName == QLatin1String("blue") ? 1 : -1;
    }
    QPixmap Pixmap(int AIndex) const override {
        QPixmap pixmap(16, 16);
        pixmap.fill(AIndex == 0 ? Qt::red : Qt::blue);
        return pixmap;
    }
};

TEST(Editors, StaticLookups) {
    TTwoIcons icons;
    QWidget parent;
    // Values with neither label nor icon give an ordinary combo that also takes free text, and the
    // number 7 is listed as the text "7".
    const TRef<TUIAttributeValues> plain = MakeRef<TUIAttributeValues>();
    plain->Add(QStringLiteral("north"), QString());
    plain->Add(TVariant(7), QString());
    std::unique_ptr<TEditProperties> properties =
        CreateStaticLookupEditorControl(dtVarString, 10, Qt::AlignLeft, QString(), plain.get(), &icons, {});
    EXPECT_EQ(properties->Kind, ComboBox);
    EXPECT_EQ(properties->Items, QStringList({QStringLiteral("north"), QStringLiteral("7")}));
    auto* combo = static_cast<QComboBox*>(CreateValueEditor(&parent, *properties));
    EXPECT_TRUE(combo->isEditable()) << "free text";
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->maxVisibleItems(), 16);

    // Labels turn the same call into an image combo, where the description is shown and the value
    // is kept behind it. The icon names are listed in the reverse of their index order, so a
    // position mistaken for an icon index shows up.
    const TRef<TUIAttributeValues> labelled = MakeRef<TUIAttributeValues>();
    labelled->Add(
        MakeRef<TUIAttributeValue>(TVariant(1), QStringLiteral("Open"), QStringLiteral("blue")).get());
    labelled->Add(
        MakeRef<TUIAttributeValue>(TVariant(2), QStringLiteral("Closed"), QStringLiteral("red")).get());
    labelled->Add(MakeRef<TUIAttributeValue>(TVariant(3), QStringLiteral("Unknown"), QString()).get());
    properties =
        CreateStaticLookupEditorControl(dtInteger, 0, Qt::AlignLeft, QString(), labelled.get(), &icons, {});
    EXPECT_EQ(properties->Kind, ImageComboBox);
    EXPECT_TRUE(properties->ShowDescriptions);
    EXPECT_EQ(properties->Images, &icons);
    ASSERT_EQ(properties->ImageItems.size(), 3);
    EXPECT_EQ(properties->ImageItems[0].Description, QStringLiteral("Open"));
    // "blue" resolves to index 1 and "red" to 0 through the icon source, and the value without an
    // icon name gets -1.
    EXPECT_EQ(properties->ImageItems[0].ImageIndex, 1);
    EXPECT_EQ(properties->ImageItems[1].ImageIndex, 0);
    EXPECT_EQ(properties->ImageItems[2].ImageIndex, -1);
    combo = static_cast<QComboBox*>(CreateValueEditor(&parent, *properties));
    EXPECT_EQ(combo->itemText(1), QStringLiteral("Closed"));
    // The middle pixel of the drawn icon proves that the index was used to fetch the red pixmap,
    // not just stored.
    EXPECT_EQ(combo->itemIcon(1).pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
    // The value 2 selects the second entry; reading returns the number as the value and "Closed"
    // as the display text.
    SetEditorControlValue(combo, *properties, TVariant(2), dtInteger);
    TVariant value;
    QString display;
    GetEditorControlValue(combo, *properties, value, display, dtInteger);
    EXPECT_EQ(V2Int(value), 2);
    EXPECT_EQ(display, QStringLiteral("Closed"));

    // The existing definition is refilled in place. The two plain values replace the three
    // labelled ones, and the kind is not chosen again, so they land in ImageItems. The icon source
    // is passed but dropped, since neither value names an icon.
    InitStaticLookupEditorControl(*properties, plain.get(), &icons);
    EXPECT_EQ(properties->ImageItems.size(), 2) << "refilled as an image combo";
    EXPECT_EQ(properties->Images, nullptr) << "values without icons";
}

TEST(Editors, ALookupDescriptionJoinsWithSingleBlanks) {
    struct TRow {
        QStringList Texts;
        const char* Joined;
    };
    // A blank is put before a text as soon as the result so far is not empty. Leading empty texts
    // therefore add nothing, while one in the middle leaves two blanks ("a", then "a ", then "a
    // b") and one at the end leaves a trailing blank.
    const TRow rows[] = {
        {{QStringLiteral("a"), QStringLiteral("b")}, "a b"},
        {{QString(), QStringLiteral("a"), QStringLiteral("b")}, "a b"},
        {{QStringLiteral("a"), QString(), QStringLiteral("b")}, "a  b"},
        {{QStringLiteral("a"), QString()}, "a "},
        {{QString(), QString()}, ""},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(JoinLookupDescription(row.Texts), QString::fromUtf8(row.Joined)) << row.Joined;
}

TEST(Editors, PickListLinesBecomeImageComboItems) {
    QVector<TImageComboItem> items;
    // A pick-list line is a description, a tab and a number. The number becomes both the item's
    // value and its image index, and the list is ordered by data type, so dtBoolean can serve as
    // an index into it.
    FillImageComboBoxItemValue(items, DataTypePickList());
    ASSERT_EQ(items.size(), DataTypePickList().size());
    const TImageComboItem& boolean = items[dtBoolean];
    EXPECT_EQ(boolean.Description, DataTypePickList()[dtBoolean].section(u'\t', 0, 0));
    EXPECT_EQ(V2Int(boolean.Value), int(dtBoolean));
    EXPECT_EQ(boolean.ImageIndex, int(dtBoolean));
    // The numbers need not match the positions: the second line carries 42, and the value must
    // come from the text after the tab.
    FillImageComboBoxItemValue(items, {QStringLiteral("One\t1"), QStringLiteral("Forty-two\t42")});
    ASSERT_EQ(items.size(), 2) << "cleared first";
    EXPECT_EQ(items[1].Description, QStringLiteral("Forty-two"));
    EXPECT_EQ(V2Int(items[1].Value), 42);
    // A line without a tab and number is an error and raises, instead of becoming an item with a
    // made-up value.
    EXPECT_THROW(FillImageComboBoxItemValue(items, {QStringLiteral("no number")}), EConvertError);
}

} // namespace

namespace {

TEST(Editors, AMaskThatDoesNotCompileGoesToTheErrorProcedure) {
    QStringList errors;
    // The procedure stores the messages instead of raising, so creation carries on after a bad
    // mask and the test can look at what was made.
    const auto collect = [&](const QString& AMessage) { errors << AMessage; };
    // The opening bracket is never closed, so the expression does not compile. The definition is
    // still returned with its kind and the size limit of 10, but with an empty mask, so the field
    // can be edited without one.
    const std::unique_ptr<TEditProperties> text =
        CreateEditorControl(dtVarString, 10, Qt::AlignLeft, QStringLiteral("(\\d"), collect);
    ASSERT_NE(text, nullptr) << "what exists so far";
    EXPECT_EQ(text->Kind, TEditorKind::MaskEdit);
    EXPECT_EQ(text->MaxLength, 10);
    EXPECT_TRUE(text->EditMask.isEmpty());
    const TRef<TUIAttributeValues> values = MakeRef<TUIAttributeValues>();
    values->Add(QStringLiteral("a"), QString());
    // The static lookup takes the same path with an unclosed character class. No icon source is
    // given, which is allowed when the values name no icons.
    const std::unique_ptr<TEditProperties> combo = CreateStaticLookupEditorControl(
        dtVarString, 0, Qt::AlignLeft, QStringLiteral("[a-"), values.get(), nullptr, collect);
    EXPECT_EQ(combo->Kind, TEditorKind::ComboBox);
    // Two bad masks give exactly two messages, so none is lost and none is reported twice. The
    // size is asserted before the first message is read.
    ASSERT_EQ(errors.size(), 2);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("(\\d")));

    QWidget parent;
    QWidget* editor = CreateValueEditor(
        &parent, *CreateStaticLookupEditorControl(dtVarString, 0, Qt::AlignLeft, QStringLiteral("[a-c]+"),
                                                  values.get(), nullptr, collect));
    // The "x" lies outside a to c and is refused key by key. The keys go to the combo itself,
    // which passes them to its line edit.
    QTest::keyClicks(editor, QStringLiteral("abxc"));
    EXPECT_EQ(static_cast<QComboBox*>(editor)->currentText(), QStringLiteral("abc"))
        << "the combo takes the mask";
}

TEST(Editors, SpinEditsKeepSixtyFourBitsAndStepOnlyWithCtrl) {
    struct TRow {
        TDataClassField::DataType Type;
        const char* Typed;
        TVarType Read;
        bool Valid;
    };
    // The 32-bit limit is 2147483647, so 5000000000 fits dtLargeint but not dtInteger. There it is
    // read as the typed string, which keeps the input and lets the validity check refuse it, where
    // a truncated number would pass unnoticed. Empty input reads as an empty value and counts as
    // valid.
    const TRow rows[] = {
        {dtLargeint, "5000000000", varInt64, true},
        {dtInteger, "2147483647", varInteger, true},
        {dtInteger, "5000000000", varUString, false},
        {dtDouble, "2.5", varDouble, true},
        {dtInteger, "", varEmpty, true},
    };
    QWidget parent;
    for (const TRow& row : rows) {
        const std::unique_ptr<TEditProperties> properties =
            CreateEditorControl(row.Type, 0, Qt::AlignRight, QString(), {});
        auto* spin = static_cast<TSpinEditEx*>(CreateValueEditor(&parent, *properties));
        // Typing into a new editor adds to what it holds, so the display text checked below also
        // shows that it starts out empty.
        QTest::keyClicks(spin, QString::fromUtf8(row.Typed));
        TVariant value;
        QString display;
        GetEditorControlValue(spin, *properties, value, display, row.Type);
        EXPECT_EQ(value.VType(), row.Read) << row.Typed;
        EXPECT_EQ(IsValueValid(FieldDataTypeToValueTypeClass(row.Type, false), value), row.Valid)
            << row.Typed;
        EXPECT_EQ(display, QString::fromUtf8(row.Typed));
    }
    const std::unique_ptr<TEditProperties> properties =
        CreateEditorControl(dtLargeint, 0, Qt::AlignRight, QString(), {});
    auto* spin = static_cast<TSpinEditEx*>(CreateValueEditor(&parent, *properties));
    EXPECT_EQ(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
    // The start value is beyond 32 bits, so a step calculated in a plain int would not give
    // 9000000001.
    SetEditorControlValue(spin, *properties, TVariant(int64_t(9000000000)), dtLargeint);
    // A bare Up must leave the value alone; the same key with Ctrl then adds one. Both are sent to
    // the same editor, so the second check depends on the first having changed nothing.
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_EQ(V2Int64(spin->EditValue()), 9000000000) << "Up alone does not step";
    QTest::keyClick(spin, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(V2Int64(spin->EditValue()), 9000000001);
}

} // namespace

namespace {

// The desktop's opener is a program on PATH; the test puts one of its own first, which writes
// down the arguments it was given.
TEST(Editors, AltEnterOpensTheHyperLinkAsOneArgumentAndAPlainEnterDoesNot) {
    QTemporaryDir bin;
    const QString opened = bin.path() + QStringLiteral("/opened");
    QFile opener(bin.path() + QStringLiteral("/xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script records the number of its arguments and the first of them. It writes to a
    // temporary name and then renames, so once the test sees the file "opened" its content is
    // complete. The directory is taken from $0, which is the script's own path.
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$(dirname "
                 "\"$0\")/opened\"\n");
    // The file is closed before it is run: this writes out the buffered text, and Linux refuses to
    // execute a file that is still open for writing.
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The test's directory goes in front so its xdg-open is found first. The old entries stay
    // behind it because the script itself needs mv and dirname.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

    QWidget parent;
    const std::unique_ptr<TEditProperties> properties =
        CreateEditorControl(dtHyperLink, 0, Qt::AlignLeft, QString(), {});
    QWidget* editor = CreateValueEditor(&parent, *properties);
    // The link holds a blank and a semicolon. A shell command line would break it at the blank and
    // run the rest after the semicolon, so getting it back whole shows that it was passed directly
    // as one argument.
    const QString link = QStringLiteral("https://example.org/a b;touch x");
    SetEditorControlValue(editor, *properties, link, dtHyperLink);
    QTest::keyClick(editor, Qt::Key_Return);
    // The opener would run as a separate process, so its absence can be judged only after giving
    // it some time.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(opened)) << "Enter alone opens nothing";
    QTest::keyClick(editor, Qt::Key_Return, Qt::AltModifier);
    // Waits in steps of 20 ms for up to 5 seconds of waiting and stops as soon as the file is
    // there. qWait keeps the event loop running meanwhile.
    for (int waited = 0; waited < 5000 && !QFile::exists(opened); waited += 20)
        QTest::qWait(20);
    ASSERT_TRUE(QFile::exists(opened)) << "the opener did not run";
    QFile written(opened);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The first line is the argument count, 1, and the second is the link exactly as it was fed.
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QStringLiteral("1\n") + link + u'\n');
    qputenv("PATH", path);
}

} // namespace
