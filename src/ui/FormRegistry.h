#pragma once
// One instance per screen.
//
// load<T>() creates the screen (its constructor is the load handler) or returns the instance
// already loaded; find<T>() gives the instance or nullptr; isLoaded<T>(); unload<T>() unloads
// it (see Form::unload). Screens that the menu opens by name are registered once at start-up:
//
//   ui::FormRegistry::registerScreen<ms_frm>("ms_frm");
//   ui::Form* f = ui::FormRegistry::load("ms_frm");      // nullptr for an unknown name
//
// load("ms_frm") and load<ms_frm>() give the same instance. An unloaded screen is dropped from
// the registry at once (it is deleted when the event loop next runs); the next load creates a
// fresh one.
#include "ui/Form.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <typeindex>

namespace ui {

class FormRegistry {
public:
    template <class T>
    static T* load()
    {
        if (Form* f = findKey(typeid(T)))
            return static_cast<T*>(f);
        T* f = new T();
        put(typeid(T), f);
        return f;
    }
    template <class T>
    static T* find()
    {
        return static_cast<T*>(findKey(typeid(T)));
    }
    template <class T>
    static bool isLoaded()
    {
        return findKey(typeid(T)) != nullptr;
    }
    // True when the screen was not loaded or was unloaded; false when it cancelled.
    template <class T>
    static bool unload()
    {
        Form* f = findKey(typeid(T));
        return f ? f->unload() : true;
    }
    template <class T>
    static void registerScreen(const QString& name)
    {
        registerFactory(name, typeid(T), [] { return static_cast<Form*>(new T()); });
    }

    static bool isRegistered(const QString& name);
    static QStringList registeredNames();   // sorted
    static Form* load(const QString& name);
    static Form* find(const QString& name);
    static bool isLoaded(const QString& name);
    static bool unload(const QString& name);

    // Every loaded screen, in the order they were loaded.
    static QList<Form*> loadedForms();
    // Unloads every screen without running its handlers and deletes it at once (tests'
    // tear-down; not for use inside a screen's own handler).
    static void clear();

private:
    friend class Form;
    static Form* findKey(const std::type_index& key);
    static void put(const std::type_index& key, Form* f);
    static void forget(Form* f);
    static void registerFactory(const QString& name, const std::type_index& key,
                                std::function<Form*()> make);
};

}
