// A records view cell written through a column's script setter, on the real engine: the change is
// told with the value the setter settles with, once its completion arrives.
#include "desktop/ui/tests/UIAttributesMaskRecordFixture.h"

#include "desktop/ui/records/UI.RecordsView.h"

namespace {

using AttributesMaskTests::AttributesMask;

TEST_F(AttributesMask, ARecordsViewCellWithAScriptSetterIsToldWhatTheSetterSettledWith) {
    const TRef<TDataRecord> order = Record(Orders.get());
    const TRef<TUIAttribute> doubled = Attribute(QStringLiteral("AMOUNT"));
    doubled->SetType(dtInteger);
    doubled->SetValueGetter(TUIScriptFunction(Eval("(function (record) { return record.amount; })")));
    // Being async, the setter hands back a promise, so the final value isn't known when the call
    // returns. It doubles its input so that the typed value and the settled one differ: 21 typed
    // gives 42.
    doubled->SetValueSetter(
        TUIScriptFunction(Eval("(async function (record, v) { record.amount = v * 2; return v * 2; })")));
    TDataRecordsView view;
    view.Options().SetReadOnly(false);
    view.Options().SetAlwaysShowEditor(false);
    TVariant fields = TVariant::CreateArray(varVariant, 0, 0);
    fields.PutElement(0, Variant(doubled.get()));
    view.SetFields(fields);
    TVariant rows = TVariant::CreateArray(varVariant, 0, 0);
    rows.PutElement(0, Variant(order.get()));
    view.SetSource(rows);
    // Collects each change as "field=value", so one comparison checks the field, the value and how
    // many times the handler ran.
    QStringList changes;
    view.OnRecordsChange = [&](TDataRecordsView*, TDataRecordsView_DataView*, const TVariant& ARecord,
                               const QString& AField, const TVariant& AValue) {
        EXPECT_EQ(TRecord::FromVariant(ARecord), static_cast<TRecord*>(order.get()));
        changes << AField + u'=' + V2Str(AValue);
    };
    view.resize(400, 200);
    view.show();
    TDataRecordsView_DataView* data = view.GetFocusedDataView();
    ASSERT_TRUE(data);
    // The editor opens on the current cell, so the cell is chosen before ActivateEditor, and the
    // column's EditControl is read only after it.
    data->GridView()->setCurrentIndex(data->Model()->index(0, 0));
    data->ActivateEditor();
    TRecordsView_Column* column = data->GetViewStructure()->Columns[0].get();
    QWidget* editor = column->EditControl;
    ASSERT_TRUE(editor);
    auto* line = editor->findChild<QLineEdit*>();
    ASSERT_TRUE(line);
    // Selects the text already there so that the typed digits replace it instead of joining it.
    line->selectAll();
    QTest::keyClicks(line, QStringLiteral("21"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Waiting runs the event loop, which lets the promise's completion arrive; a check right after
    // Return could come too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, 5000));
    EXPECT_EQ(changes, QStringList{QStringLiteral("AMOUNT=42")}) << "told once, with the setter's value";
    // The script also stored the doubled amount in the record itself, so record and notification
    // must agree.
    EXPECT_EQ(order->GetValueByName(QStringLiteral("AMOUNT")).AsInteger(), 42);
}

} // namespace
