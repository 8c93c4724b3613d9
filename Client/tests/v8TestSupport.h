// What the host-side script engine tests share: the product object as far as the module loader's
// start needs it (its root folder).
#pragma once

#include "Client/v8/v8.h"

#include <utility>

// Publishes a script class Quorvane whose one static property, rootDir, reads fRoot back through
// the data pointer. Publish has to run before a context is made, since the loader asks for the
// class at its start, and the object has to stay in place while scripts can read it. Release frees
// the template while the engine still lives.
class TProductDouble {
public:
    void Publish(Tv8Engine& engine, const QString& root) {
        fRoot = root;
        fClass._name = u"Quorvane";
        fClass._id = 1;
        fClass._new_args_count = -1;
        fClass._template = v8_class_template_new(engine.Isolate(), &fClass);
        fRootDir._name = u"rootDir";
        fRootDir._get = (void*)&RootDir;
        fRootDir._data = this;
        v8_class_template_static_property(engine.Isolate(), fClass._template, &fRootDir);
        v8_global_add_class(engine.Isolate(), engine.GlobalTemplate(), u"Quorvane", fClass._template);
    }
    void Release() {
        // Null is left behind, so a second call does nothing.
        if (fClass._template) v8_class_template_free(std::exchange(fClass._template, nullptr));
    }

private:
    static void RootDir(V8PropertyCallbackInfo info, void* context_data, void* data) {
        auto* context = static_cast<Tv8Context*>(context_data);
        TArg<QString> result;
        result.set(context, static_cast<TProductDouble*>(data)->fRoot);
        v8_property_value_set(context->Isolate(), context->Handle(), info, result.Slot());
    }
    QString fRoot;
    TClassTemplateClassData fClass{};
    TClassTemplateStaticPropertyData fRootDir{};
};
