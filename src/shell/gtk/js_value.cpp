// Values between the shell and JavaScriptCore. Replies are built as JavaScript values directly:
// a large pack parsed from one JSON text takes the page several times longer.
#include <string>
#include <utility>

#include "shell/gtk/backend.hpp"

namespace pelu::shell::gtk {
namespace {

// A structured-cloned message may hold cycles; nothing the page sends legitimately nests this deep.
constexpr int MAX_DEPTH = 64;

// As bytes, since the plain conversion ends a string at its first NUL: a path cut short there names
// another file.
std::string string_from_js(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string result(data ? data : "", size);
  g_bytes_unref(bytes);
  return result;
}

Value from_js_at(JSCValue* value, int depth) {
  if (!value || depth > MAX_DEPTH || jsc_value_is_null(value) || jsc_value_is_undefined(value)) return nullptr;
  if (jsc_value_is_boolean(value)) return jsc_value_to_boolean(value) != FALSE;
  if (jsc_value_is_number(value)) return jsc_value_to_double(value);
  if (jsc_value_is_string(value)) return string_from_js(value);
  if (jsc_value_is_array(value)) {
    JSCValue* length = jsc_value_object_get_property(value, "length");
    const int count = jsc_value_to_int32(length);
    g_object_unref(length);
    Array items;
    for (int i = 0; i < count; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(value, static_cast<guint>(i));
      items.push_back(from_js_at(item, depth + 1));
      g_object_unref(item);
    }
    return items;
  }
  if (jsc_value_is_object(value) && !jsc_value_is_function(value)) {
    Object members;
    char** names = jsc_value_object_enumerate_properties(value);
    for (char** name = names; name && *name; ++name) {
      JSCValue* item = jsc_value_object_get_property(value, *name);
      members.emplace_back(*name, from_js_at(item, depth + 1));
      g_object_unref(item);
    }
    g_strfreev(names);
    return members;
  }
  return nullptr;
}

// JavaScriptCore copies the text into its own string, after which the GBytes frees ours at once.
JSCValue* string_to_js(JSCContext* context, std::string text) {
  auto* owned = new std::string(std::move(text));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
  JSCValue* result = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return result;
}

}  // namespace

Value from_js(JSCValue* value) { return from_js_at(value, 0); }

JSCValue* to_js(JSCContext* context, Value value) {
  return std::visit(
      [context]<typename T>(T& item) -> JSCValue* {
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return jsc_value_new_null(context);
        } else if constexpr (std::is_same_v<T, bool>) {
          return jsc_value_new_boolean(context, item);
        } else if constexpr (std::is_same_v<T, double>) {
          return jsc_value_new_number(context, item);
        } else if constexpr (std::is_same_v<T, std::string>) {
          return string_to_js(context, std::move(item));
        } else if constexpr (std::is_same_v<T, Array>) {
          GPtrArray* items = g_ptr_array_new_full(static_cast<guint>(item.size()), g_object_unref);
          for (Value& element : item) g_ptr_array_add(items, to_js(context, std::move(element)));
          JSCValue* result = jsc_value_new_array_from_garray(context, items);
          g_ptr_array_unref(items);
          return result;
        } else {
          JSCValue* result = jsc_value_new_object(context, nullptr, nullptr);
          GPtrArray* order = g_ptr_array_new_full(static_cast<guint>(item.size()), g_object_unref);
          for (auto& [name, element] : item) {
            JSCValue* js = to_js(context, std::move(element));
            jsc_value_object_set_property(result, name.c_str(), js);
            g_object_unref(js);
            g_ptr_array_add(order, jsc_value_new_string(context, name.c_str()));
          }
          JSCValue* keys = jsc_value_new_array_from_garray(context, order);
          jsc_value_object_set_property(result, KEY_ORDER_PROPERTY, keys);
          g_object_unref(keys);
          g_ptr_array_unref(order);
          return result;
        }
      },
      value.data);
}

}  // namespace pelu::shell::gtk
