// What the host-view library of the tests records, read by the tests through its
// "HostViewTestRecord" export.
#pragma once

#include "desktop/ui/UI.PluginInterface.h"

#include <QSize>
#include <QStringList>
#include <QWidget>

struct THostViewTestRecord {
    // The theme texts in the order they came.
    QStringList Themes;
    QString CreatedName;
    QWidget* CreateParent = nullptr;
    QWidget* Widget = nullptr;
    int Destroyed = 0;
    QWidget* Parent = nullptr;
    QSize Size;
    // The last call: its method, whether the argument pointer was null, the count and the values.
    QString Method;
    bool ArgumentsNull = false;
    int32_t Count = -1;
    QList<TVariant> Arguments;
    // Every call's method in order.
    QStringList Methods;
    // What the calls answer; a refusal's text makes them fail (not "raise" and "raiseForeign").
    TVariant Answer;
    QString Refusal;
    // The subscriptions: the events' names, the callback and the data received.
    QStringList Events;
    THostViewEventCallback Callback = nullptr;
    void* Data = nullptr;
    // Whether the widget takes left clicks, and how many it took.
    bool TakeClicks = false;
    int Clicks = 0;
};

using THostViewTestRecordFunction = THostViewTestRecord* (*)();
