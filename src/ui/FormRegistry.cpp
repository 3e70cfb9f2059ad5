/*
 * Keeps one current form per type key and the factories that make forms by name. A name leads
 * through its factory to the type key, and the key to the form in the list. The list holds weak
 * pointers, so a form deleted elsewhere reads as null and is skipped until put or forget drops its
 * entry.
 */
#include "ui/FormRegistry.h"

#include <QHash>
#include <QPointer>
#include <map>
#include <vector>

namespace ui {

namespace {
struct Entry {
    std::type_index key;
    QPointer<Form> form;
};
struct Factory {
    std::type_index key;
    std::function<Form*()> make;
};

std::vector<Entry>& loaded()
{
    static std::vector<Entry> v;
    return v;
}

QHash<QString, Factory>& factories()
{
    static QHash<QString, Factory> h;
    return h;
}
}

Form* FormRegistry::findKey(const std::type_index& key)
{
    for (const Entry& e : loaded())
        if (e.key == key && e.form && !e.form->isUnloaded())
            return e.form;
    return nullptr;
}

void FormRegistry::put(const std::type_index& key, Form* f)
{
    auto& v = loaded();
    // An older form under the same key only leaves the list; it is not deleted here.
    std::erase_if(v, [&](const Entry& e) { return e.key == key || !e.form; });
    f->registryOwned_ = true;
    v.push_back({key, f});
}

void FormRegistry::forget(Form* f)
{
    std::erase_if(loaded(), [&](const Entry& e) { return !e.form || e.form == f; });
}

void FormRegistry::registerFactory(const QString& name, const std::type_index& key,
                                   std::function<Form*()> make)
{
    factories().insert(name, Factory{key, std::move(make)});
}

bool FormRegistry::isRegistered(const QString& name) { return factories().contains(name); }

QStringList FormRegistry::registeredNames()
{
    QStringList names = factories().keys();
    names.sort();
    return names;
}

Form* FormRegistry::load(const QString& name)
{
    auto it = factories().constFind(name);
    if (it == factories().constEnd())
        return nullptr;
    if (Form* f = findKey(it->key))
        return f;
    // Copied before make() runs, since that call could register factories and invalidate the
    // iterator.
    const std::type_index key = it->key;
    Form* f = it->make();
    put(key, f);
    return f;
}

Form* FormRegistry::find(const QString& name)
{
    auto it = factories().constFind(name);
    return it == factories().constEnd() ? nullptr : findKey(it->key);
}

bool FormRegistry::isLoaded(const QString& name) { return find(name) != nullptr; }

bool FormRegistry::unload(const QString& name)
{
    Form* f = find(name);
    // A form that is not loaded counts as unloaded; false means that unload() kept it open.
    return f ? f->unload() : true;
}

QList<Form*> FormRegistry::loadedForms()
{
    QList<Form*> r;
    for (const Entry& e : loaded())
        if (e.form && !e.form->isUnloaded())
            r.append(e.form);
    return r;
}

void FormRegistry::clear()
{
    std::vector<Entry> v;
    // Each delete below reaches forget() through ~Form, which erases from loaded(); walking a
    // separate list keeps this loop's iterators valid.
    v.swap(loaded());
    for (Entry& e : v)
        if (e.form) {
            e.form->unloaded_ = true;
            delete e.form.data();
        }
}

}
