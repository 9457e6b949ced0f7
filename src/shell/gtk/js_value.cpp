// Replies are built as JavaScript values directly: a large pack parsed from one JSON text takes the
// page several times longer.
#include "shell/gtk/js_value.hpp"

#include <algorithm>
#include <expected>
#include <utility>

#include "shell/arguments.hpp"
#include "shell/operations.hpp"

namespace pelu::shell::gtk {
namespace {

// What the GLib API cannot tell without copying: a string's length in UTF-16 units and whether it is
// well-formed (its UTF-8 conversion would end at an unpaired surrogate), and an object's members,
// counted as they are listed and taken by key value (a C string would end a key at a NUL). A fresh
// object per request: kept on the context, it would keep the context alive.
constexpr const char* HELPERS = R"js(({
  measure: (text, most) => (text.length > most ? -1 : text.isWellFormed() ? text.length : -2),
  entries: (object, most) => {
    // A typed array's items are listed one by one, and all of them before the first.
    if (ArrayBuffer.isView(object) && !(object.length <= most)) return null;
    const entries = [];
    for (const key in object) if (entries.push([key, object[key]]) > most) return null;
    return entries;
  },
  shown: (text, most) => (text.length > most ? text.slice(0, most) + "\u2026" : text).toWellFormed(),
}))js";

enum class Fault { malformed, too_large };

// One JSCValue reference, dropped with the scope.
class Held {
 public:
  explicit Held(JSCValue* value) : value_(value) {}
  ~Held() {
    if (value_) g_object_unref(value_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  JSCValue* get() const { return value_; }

 private:
  JSCValue* value_;
};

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

double number_property(JSCValue* object, const char* name) {
  const Held property(jsc_value_object_get_property(object, name));
  return jsc_value_to_double(property.get());
}

// Reads one request, counting its values and text against the request's limits as it goes.
class Reader {
 public:
  explicit Reader(JSCContext* context) : helpers_(jsc_context_evaluate(context, HELPERS, -1)) {}

  // At most `most` units, and within what is left of the request's text.
  std::expected<std::string, Fault> text(JSCValue* value, std::size_t most = REQUEST_MAX_TEXT_UNITS) {
    most = std::min(most, units_left_);
    const Held measured(call("measure", value, most));
    const double units = measured.get() ? jsc_value_to_double(measured.get()) : -1;
    if (units == -2) return std::unexpected(Fault::malformed);
    if (units < 0) return std::unexpected(Fault::too_large);
    units_left_ -= static_cast<std::size_t>(units);
    return string_from_js(value);
  }

  std::expected<Value, Fault> value(JSCValue* value) {
    if (values_left_ == 0) return std::unexpected(Fault::too_large);
    --values_left_;
    if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) return nullptr;
    if (jsc_value_is_boolean(value)) return jsc_value_to_boolean(value) != FALSE;
    if (jsc_value_is_number(value)) return jsc_value_to_double(value);
    if (jsc_value_is_string(value)) return text(value);
    if (jsc_value_is_array(value)) return array(value);
    if (jsc_value_is_object(value) && !jsc_value_is_function(value)) {
      Fault fault{};
      auto object = members(value, [&](Fault found, const std::string&) { fault = found; });
      if (!object) return std::unexpected(fault);
      return std::move(*object);
    }
    return nullptr;
  }

  // Each member under its key; `on_fault` hears the fault and the key it was found under.
  template <typename OnFault>
  std::optional<Object> members(JSCValue* object, OnFault on_fault) {
    const Held entries(call("entries", object, values_left_));
    if (!entries.get() || !jsc_value_is_array(entries.get())) {
      on_fault(Fault::too_large, std::string());
      return std::nullopt;
    }
    Object result;
    for (guint i = 0, count = static_cast<guint>(number_property(entries.get(), "length")); i < count; ++i) {
      const Held entry(jsc_value_object_get_property_at_index(entries.get(), i));
      const Held key(jsc_value_object_get_property_at_index(entry.get(), 0));
      auto name = text(key.get());
      if (!name) {
        on_fault(name.error(), shown(key.get()));
        return std::nullopt;
      }
      const Held item(jsc_value_object_get_property_at_index(entry.get(), 1));
      auto converted = value(item.get());
      if (!converted) {
        on_fault(converted.error(), *name);
        return std::nullopt;
      }
      result.emplace_back(std::move(*name), std::move(*converted));
    }
    return result;
  }

  // The text as the page would print it: unpaired surrogates replaced, cut after `most` units.
  std::string shown(JSCValue* value, std::size_t most = COMMAND_MAX_UNITS) {
    const Held text(call("shown", value, most));
    return text.get() ? string_from_js(text.get()) : std::string();
  }

 private:
  JSCValue* call(const char* helper, JSCValue* value, std::size_t most) {
    return jsc_value_object_invoke_method(helpers_.get(), helper, JSC_TYPE_VALUE, value, G_TYPE_DOUBLE,
                                          static_cast<double>(most), G_TYPE_NONE);
  }

  std::expected<Value, Fault> array(JSCValue* value) {
    // A sparse array's length says nothing of its size in memory; it is checked before any item.
    const double count = number_property(value, "length");
    if (!(count <= static_cast<double>(values_left_))) return std::unexpected(Fault::too_large);
    Array items;
    items.reserve(static_cast<std::size_t>(count));
    for (guint i = 0; i < static_cast<guint>(count); ++i) {
      const Held item(jsc_value_object_get_property_at_index(value, i));
      auto converted = this->value(item.get());
      if (!converted) return std::unexpected(converted.error());
      items.push_back(std::move(*converted));
    }
    return items;
  }

  Held helpers_;
  std::size_t values_left_ = REQUEST_MAX_VALUES;
  std::size_t units_left_ = REQUEST_MAX_TEXT_UNITS;
};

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

PageRequest read_request(JSCValue* message) {
  PageRequest request;
  if (!jsc_value_is_object(message)) return request;
  Reader reader(jsc_value_get_context(message));
  const Held command(jsc_value_object_get_property(message, "cmd"));
  if (jsc_value_is_string(command.get())) {
    auto name = reader.text(command.get(), COMMAND_MAX_UNITS);
    if (!name) {
      request.refusal = unknown_command_text(reader.shown(command.get()));
      return request;
    }
    request.command = std::move(*name);
  }
  const Held args(jsc_value_object_get_property(message, "args"));
  if (!jsc_value_is_object(args.get()) || jsc_value_is_array(args.get()) || jsc_value_is_function(args.get()))
    return request;
  auto members = reader.members(args.get(), [&](Fault fault, const std::string& key) {
    request.refusal =
        fault == Fault::malformed ? malformed_text(request.command, key) : too_large_text(request.command);
  });
  if (members) request.args = std::move(*members);
  return request;
}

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
          for (auto& [name, element] : item) {
            JSCValue* js = to_js(context, std::move(element));
            jsc_value_object_set_property(result, name.c_str(), js);
            g_object_unref(js);
          }
          return result;
        }
      },
      value.data);
}

}  // namespace pelu::shell::gtk
