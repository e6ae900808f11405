#pragma once
// Owning pointers for GObject-based engine objects, so no path that returns early leaks one.

#include <glib-object.h>

#include <memory>

namespace shell::gtk {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

}  // namespace shell::gtk
