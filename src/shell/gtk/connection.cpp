/*
 * Ties a signal handler to the lifetime of a C++ object: construction connects, destruction
 * disconnects, and a move hands the handler over. GLib nulls instance_ through a weak pointer if
 * the GObject dies first, so null means nothing is left to disconnect.
 */
#include "shell/gtk/backend.hpp"

#include <utility>

namespace pelu::shell::gtk {

Connection::Connection(gpointer instance, const char* signal, GCallback handler, gpointer data)
    : instance_(G_OBJECT(instance)), id_(g_signal_connect(instance, signal, handler, data)) {
  g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
}

Connection::~Connection() { disconnect(); }

// The weak pointer is registered by its address, so a move registers it anew.
Connection::Connection(Connection&& other) noexcept : instance_(other.instance_), id_(std::exchange(other.id_, 0)) {
  if (!instance_) return;
  g_object_remove_weak_pointer(instance_, reinterpret_cast<gpointer*>(&other.instance_));
  other.instance_ = nullptr;
  g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this == &other) return *this;
  // Must precede the overwrite, or the old handler would stay connected with its id lost.
  disconnect();
  instance_ = other.instance_;
  id_ = std::exchange(other.id_, 0);
  if (instance_) {
    g_object_remove_weak_pointer(instance_, reinterpret_cast<gpointer*>(&other.instance_));
    other.instance_ = nullptr;
    g_object_add_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
  }
  return *this;
}

void Connection::disconnect() {
  if (!instance_) return;
  g_signal_handler_disconnect(instance_, id_);
  // Otherwise GLib would write null to this address when the object dies, perhaps after the
  // Connection is gone.
  g_object_remove_weak_pointer(instance_, reinterpret_cast<gpointer*>(&instance_));
  instance_ = nullptr;
}

}  // namespace pelu::shell::gtk
